// The newest objects together under failing memory: a scene with a cable
// paying out over a fluid, fastened by a ball joint to a floating ball, a
// wheel rolling on a tire model and a controller graph of two connected
// controllers, built, stepped 50 times and torn down while allocation n
// fails (once, and then from n on), for every n the run reaches. Every case
// must end clean: no crash, no sanitizer finding, and no block left with the
// memory hooks.
//
// The frame (whose profiler calibrates the clock with a busy wait of 0.1 s
// each time one is made) is made once, outside the hooks: its own failures
// are the concern of the FailingMemory test. What the frame keeps across
// scenes (the registered materials, the tire parameters of their pair, the
// controller graph and its working lists) is made by a first run without the
// hooks, so that a run owns every block it allocates.

#include <gtest/gtest.h>

#include "api/cables/zkcable.h"
#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkdynamicscontactinput.h"
#include "api/collision/zkfrictiondirectionaxissub.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zksphere.h"
#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkcontrollergraph.h"
#include "api/controllers/zksteppingcontroller.h"
#include "api/data/zkinputoutput.h"
#include "api/fluids/zkfluidstate.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api/vehicles/zktiremodelparamsfiala.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"
#include "failing_runs.h"

namespace test_failing_memory_scene {

using failing_hooks::Messages;
using failing_hooks::Mode;
using namespace Zk;

const double kRadius = 0.3, kWidth = 0.2; // m, the wheel

// A controller that counts: its output is its input plus one.
class Counter : public ZkSteppingController {
public:
    Counter() : in(0.0, "In", this, true), out(0.0, "Out", this) {}
    const char *getClassName() const override { return "Counter"; }
    void update() override { out = in.getValue() + 1; }
    void preStep() override {}
    void step() override {}
    void postStep() override {}
    ZkInput<double> in;
    ZkOutput<double> out;
};

// The host's way to the perpendicular-axis friction direction.
struct AxisSub : ZkFrictionDirectionPerpendicularToAxisSub {
    explicit AxisSub(const ZkVector3 &axis) : ZkFrictionDirectionPerpendicularToAxisSub(axis) {}
};

// A part of mass m (static when 0) carrying shape at (x, y, z) with the
// material, added to the universe; null when it could not be made or added
// (the host then deletes what it made).
ZkPart *addPart(ZkUniverse *universe, double m, ZkGeometry *shape, ZkMaterial *material, const ZkTransform &tm)
{
    return failing_hooks::addPart(universe, m > 0 ? new ZkPart(m) : new ZkPart(), shape, material,
                                  [&tm](ZkPart *part) { part->setTransform(tm); });
}

ZkTransform at(double x, double y, double z)
{
    ZkTransform tm;
    tm.setTranslation(x, y, z);
    return tm;
}

struct Scene {
    ZkMaterial *tire = nullptr, *road = nullptr;
    ZkTireModelParamsFiala fiala;
};

// The scene in the universe of the frame: build, 50 steps of 10 ms with the
// tire subscriber's hooks around each. The host checks what the library
// hands back and leaves out what it did not get.
void liveScene(Scene &scene, ZkFrame *frame, ZkUniverse *universe)
{
    // Ground (top face at z = 0) and a wheel resting on it, its axis along y.
    ZkPart *ground = addPart(universe, 0, new ZkBox(20, 20, 1), scene.road, at(0, 0, -0.5));
    ZkTransform wheelAt;
    wheelAt.setRotationFromEulerAngles(-3.141592653589793 / 2, 0, 0, ZkEulerAngles::kXYZs);
    wheelAt.setTranslation(0, 0, kRadius - 0.001);
    ZkPart *wheel = addPart(universe, 20, new ZkCylinder(kRadius, kWidth), scene.tire, wheelAt);
    ZkWheelTireModelSubscriber *tireModel = nullptr;
    if (wheel && ground) {
        wheel->setFrictionDirectionSubscriber(new AxisSub(ZkVector3(0, 0, 1)));
        const double v[3] = {2, 0, 0}, w[3] = {0, 2 / kRadius, 0};
        wheel->setLinearVelocity(v);
        wheel->setAngularVelocity(w);
        tireModel = new ZkWheelTireModelSubscriber(ZkVector3(1, 0, 0), ZkVector3(0, 0, 1), ZkVector3(0, 1, 0), wheel,
                                                   kRadius, kWidth, nullptr, 0);
        const int id = wheel->getNewResponseID();
        if (tireModel && id >= 0 && wheel->setResponseID(id))
            for (ZkIntersectEventType e : {kIntersectNewTouching, kIntersectStillTouching})
                universe->addIntersectSubscriber(id, ground->getResponseID(), e, tireModel, 0);
    }

    // A fluid up to z = 2 with a ball floating in it.
    ZkPlanarFluidState *water = new ZkPlanarFluidState(2.0);
    if (water) {
        universe->addFluidState(water);
        bool listed = false;
        for (int i = 0; i < universe->getFluidStateCount(); ++i)
            listed = listed || universe->getFluidState(i) == water;
        if (!listed)
            delete water;
    }
    ZkPart *ball = addPart(universe, 100, new ZkSphere(0.3), scene.road, at(4, 0, 2));
    if (ball && ball->getCollisionGeometryCount() > 0)
        ball->getCollisionGeometry(0)->setDefaultFluidInteractionForceFn();

    // A capsule cable in the fluid, paying out, with its distance joint.
    ZkCable *cable = new ZkCable("rope", 1.0, ZkCableProperties::kGeometryCapsule, 0.02, 0.1, 0.5, 1.2, 5,
                                 ZkVector3(-3, 0, 1.5), ZkVector3(1, 0, 0), 12, true);
    if (cable && !universe->addAssembly(cable)) {
        delete cable;
        cable = nullptr;
    }
    if (cable) {
        cable->setSelfCollide(ZkAssemblyBase::kSelfCollideEnabled);
        if (ZkCableProperties *p = cable->getProperties())
            p->setFluidInteraction(true, 1.0, 1.0);
        cable->setElongationVelocity(0.3);
        // Its end fastened to the floating ball by a ball joint the cable
        // makes (in its registered-constraints assembly).
        if (ball) {
            ZkCable::Attachment a;
            a.setPart(ball);
            a.setType(ZkConstraintAttachment::kAttachmentRelativePart);
            a.setTransform(at(3.7, 0, 2));
            a.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
            cable->setAttachment(a, 1);
        }
    }

    // Two counters, the first feeding the second, in the universe's graph.
    ZkCompositeController *root = universe->getControllerInterface();
    Counter *first = nullptr;
    if (root) {
        Counter *counters[2] = {new Counter, new Counter};
        for (Counter *&c : counters) {
            if (!c)
                continue;
            root->addController(c);
            if (c->getOwner() != root) {
                delete c;
                c = nullptr;
            }
        }
        if (counters[0] && counters[1])
            root->createConnection(counters[0]->getOutput(ZkID("Out")), counters[1]->getInput(ZkID("In")), false);
        first = counters[0];
    }

    for (int i = 0; i < 50; ++i) {
        if (first)
            first->setDirty(true);
        if (tireModel)
            tireModel->preStep();
        frame->step();
        if (tireModel)
            tireModel->postStep();
    }

    delete tireModel;
}

// The whole life of the scene in the frame: build, steps, tear-down.
void runScene(Scene &scene)
{
    failing_hooks::inUniverse([&scene](ZkFrame *frame, ZkUniverse *universe) { liveScene(scene, frame, universe); });
}

class FailingMemoryScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ZkFrame::currentInstance(), nullptr);
        ZkFrame *frame = ZkFrame::instance();
        // The steps run on the caller's thread alone: the worker pool, made
        // at the first solve of two partitions at once and kept by the
        // frame, would otherwise be made by whichever run first splits the
        // scene so.
        frame->setMaxThreadCount(0);
        ZkFrameRegisterAllInteractions(frame);
        frame->setTimeStep(0.01);
        ZkMaterialTable *table = frame->getMaterialTable();
        scene.tire = table->registerMaterial("tire");
        scene.road = table->registerMaterial("road");
        table->getContactMaterial(scene.tire, scene.road)->setTireModelParams(&scene.fiala);
        // The table makes a pair's contact material when a contact first
        // meets it and keeps it with the frame: every pair of the scene's
        // materials (the default one, 0, the cable's) is made now.
        const int materials[3] = {0, scene.tire->getIndex(), scene.road->getIndex()};
        for (int a : materials)
            for (int b : materials)
                table->getContactMaterial(a, b);
        // So is the class-id list of a contact's response input, which the
        // cable's subscriber asks for at its first contact.
        ZkDynamicsContactInput::getIDVector();
        // And the full identifier of the invalid field that a port lookup
        // answers when the port could not be listed.
        ZkData::FieldBase::getInvalidField().getFullID();
        // The frame's lists reach their working sizes.
        runScene(scene);
    }
    void TearDown() override
    {
        ZkFrame::release();
        delete ZkControllerGraph::currentInstance();
    }

    // Every allocation of the scene's life fails in turn.
    void failEveryAllocationInTurn(Mode mode)
    {
        failing_hooks::failEachAllocation(
            "scene", "the scene's life", mode, [this](const Messages &) { runScene(scene); },
            [](long, const failing_hooks::Outcome &) {});
    }

    Scene scene;
};

TEST_F(FailingMemoryScene, EveryAllocationFailingOnceEndsClean) { failEveryAllocationInTurn(Mode::kOnce); }

TEST_F(FailingMemoryScene, EveryAllocationFailingFromThereOnEndsClean) { failEveryAllocationInTurn(Mode::kFromOn); }

} // namespace test_failing_memory_scene
