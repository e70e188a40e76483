// Controllers end to end: an angle reader, a gain and a hinge motor, linked
// by connections in the universe's root composite, hold an arm on a hinge at
// its target against gravity. The graph orders them by their connections,
// whatever order they were added in; the gain is once the host's and once a
// plug-in's.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "acceptance_scene.h"
#include "api/constraints/zkhinge.h"
#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkcontrollerbase.h"
#include "api/controllers/zkcontrollerfactory.h"
#include "api/controllers/zkcontrollergraph.h"
#include "api/controllers/zkplugincontroller.h"
#include "api/data/zkinputoutput.h"
#include "api/plugins/zkpluginmanager.h"
#include "platform/plprocess.h"

namespace test_controllers {

using namespace Zk;
using Zk::ZkPluginSystem::ZkPluginManager;

const double kTarget = 0.5; // rad
const double kGain = 4.0;   // 1/s: the hinge turns at 4 rad/s per radian of error

// Writes the hinge's angle (rad) to "Angle" at every traversal: it marks
// itself dirty again, as a sensor must.
class AngleReader : public ZkControllerBase {
public:
    explicit AngleReader(ZkConstraint *hinge) : mHinge(hinge), angle(0.0, "Angle", this) { setName("reader"); }
    const char *getClassName() const override { return "AngleReader"; }
    void update() override
    {
        angle.setValue(mHinge->getCoordinateCurrentPosition(0));
        setDirty(true);
    }

private:
    ZkConstraint *mHinge;

public:
    ZkOutput<double> angle;
};

// "Command" = "Gain" × ("Target" − "Angle"), rerun when the angle changes.
class HostGain : public ZkControllerBase {
public:
    HostGain()
        : angle(0.0, "Angle", this, true), target(0.0, "Target", this), gain(1.0, "Gain", this),
          command(0.0, "Command", this)
    {
        setName("gain");
    }
    const char *getClassName() const override { return "HostGain"; }
    void update() override { command.setValue(gain.getValue() * (target.getValue() - angle.getValue())); }
    ZkInput<double> angle;
    ZkParameter<double> target, gain;
    ZkOutput<double> command;
};

// Drives the hinge's motor at the speed (rad/s) of its "Speed" input.
class HingeMotor : public ZkControllerBase {
public:
    explicit HingeMotor(ZkConstraint *hinge) : mHinge(hinge), speed(0.0, "Speed", this, true) { setName("motor"); }
    const char *getClassName() const override { return "HingeMotor"; }
    void update() override { mHinge->setMotorDesiredVelocity(0, speed.getValue()); }

private:
    ZkConstraint *mHinge;

public:
    ZkInput<double> speed;
};

// A 2 kg arm, 1 m long, on a horizontal hinge at its end, motorised up to
// 100 N m; gravity pulls it with up to 9.8 N m.
struct ArmScene {
    ArmScene()
    {
        scene.universe->setGravity(0, 0, -9.8);
        ZkPart *base = scene.wall(0.1, 0.1, 0.1, -3, 0, 2);
        arm = scene.body(new ZkBox(1.0, 0.1, 0.1), 2.0, 0.5, 0, 2);
        const ZkReal at[3] = {0, 0, 2}, axis[3] = {0, 1, 0};
        hinge = new ZkHinge(arm, base, at, axis);
        scene.universe->addConstraint(hinge);
        hinge->setControl(0, ZkConstraint::kControlMotorized);
        hinge->setMotorMinimumAndMaximumForce(0, -100, 100);
        hinge->setMotorDesiredVelocity(0, 0);
        root = scene.universe->getControllerInterface();
    }
    // The frame's release deletes the controller graph with its other
    // steppers; one taken off the frame would be left for the test to delete.
    ~ArmScene() = default;

    // Adds the reader and the motor around gain, motor first and reader
    // last, and links reader → gain → motor.
    void link(ZkControllerBase *gain)
    {
        reader = new AngleReader(hinge);
        motor = new HingeMotor(hinge);
        root->addController(motor);
        root->addController(gain);
        root->addController(reader);
        ASSERT_NE(root->createConnection(reader->getOutput(ZkID("Angle")), gain->getInput(ZkID("Angle")), false),
                  nullptr);
        ASSERT_NE(root->createConnection(gain->getOutput(ZkID("Command")), motor->getInput(ZkID("Speed")), false),
                  nullptr);
        setParameter(gain, "Target", kTarget);
        setParameter(gain, "Gain", kGain);
    }
    static void setParameter(ZkControllerBase *c, const char *name, double value)
    {
        static_cast<ZkData::Field<double> *>(c->getParameter(ZkID(name)).getField())->setValue(value);
    }

    // Steps 3 s (twelve time constants of the loop) and checks the angle
    // and the graph's order: the reader, then the gain, then the motor.
    void holdsTheTarget(ZkControllerBase *gain)
    {
        scene.step(300);
        EXPECT_NEAR(hinge->getCoordinateCurrentPosition(0), kTarget, 1e-3);
        std::printf("hinge held by %s: off its target by %.2e rad\n", gain->getClassName(),
                    hinge->getCoordinateCurrentPosition(0) - kTarget);
        EXPECT_NEAR(hinge->getCoordinateVelocity(0), 0.0, 1e-3);
        // The motor holds the arm against gravity: at 0.5 rad its weight
        // pulls with 2 × 9.8 × 0.5 × cos 0.5 N m.
        EXPECT_NEAR(std::fabs(hinge->getCoordinateForce(0)), 9.8 * std::cos(kTarget), 0.01 * 9.8);
        const ZkArray<ZkControllerBase *> &order = ZkControllerGraph::currentInstance()->getOrder();
        int r = -1, g = -1, m = -1;
        for (int i = 0; i < static_cast<int>(order.size()); ++i) {
            r = order[i] == reader ? i : r;
            g = order[i] == gain ? i : g;
            m = order[i] == motor ? i : m;
        }
        EXPECT_GE(r, 0);
        EXPECT_LT(r, g);
        EXPECT_LT(g, m);
    }

    acceptance::Scene scene;
    ZkPart *arm;
    ZkHinge *hinge;
    ZkCompositeController *root;
    AngleReader *reader = nullptr;
    HingeMotor *motor = nullptr;
};

TEST(Controllers, ConnectedReaderGainAndMotorHoldAHingeAtItsTarget)
{
    acceptance::MessageCount messages;
    ArmScene s;
    HostGain *gain = new HostGain;
    s.link(gain);
    s.holdsTheTarget(gain);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// The same loop with the gain from a plug-in library loaded by the manager.
TEST(Controllers, APluginsGainHoldsAHingeAsWell)
{
    acceptance::MessageCount messages;
    // The plug-in of this program's configuration, built beside it.
    char dir[4096];
    ASSERT_TRUE(PlGetExecutableDirectory(dir, sizeof dir));
#ifdef ZK_DEBUG
    const std::string path = std::string(dir) + "acceptance/fixtures/debug/libzkacceptanceplugin_gain.so";
#else
    const std::string path = std::string(dir) + "acceptance/fixtures/release/libzkacceptanceplugin_gain.so";
#endif
    ZkPluginManager *manager = ZkPluginManager::instance();
    {
        ArmScene s;
        manager->load(path, 0, nullptr);
        ASSERT_NE(manager->getPluginForPath(path), nullptr);
        ZkPluginSystem::ZkPluginController *gain = new ZkPluginSystem::ZkPluginController();
        ASSERT_TRUE(ZkControllerFactory::createPluginController(gain, ZkID("AcceptanceGroup"), ZkID("Gain")));
        ASSERT_NE(gain->getImplementation(), nullptr);
        s.link(gain);
        s.holdsTheTarget(gain);
    }
    ZkPluginManager::reset();
    EXPECT_TRUE(manager->getPlugins().empty());
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

} // namespace test_controllers
