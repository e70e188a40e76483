// The demo's universe (samples/demo: a falling stack of four boxes, a
// pendulum on a hinge, a wheel spun up by a hinge motor), built as the demo
// builds it, snapshot mid-fall, restored and stepped twice: both runs give
// the same trajectories bit for bit. The snapshot keeps its contacts'
// history (last forces, anchors, the order the world solves in), which the
// restore gives back to the contacts it makes anew: the run that went on
// without a restore is the same bit for bit too.
//
// The demo's winch scene (samples/demo/winchscene.*, compiled in here as the
// demo compiles it) likewise, snapshot once the buoy rests in the pond. The
// universe's snapshot holds each cable's own state (the rest length each
// segment keeps in the cable's record among it); the host still sets those
// lengths back here, which changes nothing. It keeps its tire subscribers
// (their loads measured after the step before) with the snapshot; this
// scene's runs come out the same without them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acceptance_scene.h"
#include "api/collision/zkcylinder.h"
#include "api/constraints/zkhinge.h"
#include "api/recording/zkstateuniverse.h"
#include "samples/demo/winchscene.cpp"

namespace test_demorestore {

using namespace Zk;

// Appends each part's position, orientation quaternion, linear and angular
// velocity (13 values a part).
void appendPartStates(std::vector<double> &out, const std::vector<ZkPart *> &parts)
{
    for (ZkPart *p : parts) {
        ZkReal q[4], v[3], w[3];
        const ZkVector3 &x = p->getPosition();
        p->getOrientationQuaternion(q);
        p->getLinearVelocity(v);
        p->getAngularVelocity(w);
        out.insert(out.end(), {x[0], x[1], x[2], q[0], q[1], q[2], q[3], v[0], v[1], v[2], w[0], w[1], w[2]});
    }
}

struct DemoUniverse : acceptance::Scene {
    DemoUniverse()
    {
        ZkMaterial *rough = material("rough", 0.5);
        ground(rough);
        for (int i = 0; i < 4; ++i)
            parts.push_back(box(0.5, 1, 0, 0, 0.75 + 0.7 * i, rough));
        const double a = M_PI / 6;
        ZkPart *rod = new ZkPart(1);
        ZkTransform tilt;
        tilt.setRotation(ZkVector3(std::cos(a), 0, -std::sin(a)), ZkVector3(0, 1, 0),
                         ZkVector3(std::sin(a), 0, std::cos(a)));
        rod->setTransform(tilt);
        rod->setPosition(3 + 0.5 * std::sin(a), 0, 3 - 0.5 * std::cos(a));
        rod->addGeometry(new ZkBox(0.1, 0.1, 1), nullptr, nullptr, 1);
        universe->addEntity(rod);
        const ZkReal pivot[3] = {3, 0, 3}, yAxis[3] = {0, 1, 0};
        universe->addConstraint(new ZkHinge(rod, nullptr, pivot, yAxis));
        parts.push_back(rod);
        ZkPart *wheel = new ZkPart(10);
        wheel->setPosition(6, 0, 1);
        wheel->addGeometry(new ZkCylinder(0.5, 0.2), nullptr, nullptr, 1);
        universe->addEntity(wheel);
        const ZkReal hub[3] = {6, 0, 1}, zAxis[3] = {0, 0, 1};
        ZkHinge *motor = new ZkHinge(wheel, nullptr, hub, zAxis);
        motor->setControl(ZkHinge::kAngularCoordinate, ZkConstraint::kControlMotorized);
        motor->setMotorParameters(ZkHinge::kAngularCoordinate, 10, 2, 0);
        universe->addConstraint(motor);
        parts.push_back(wheel);
    }

    // Steps n times and returns every part's position, orientation and
    // velocities after each step, in order.
    std::vector<double> run(int n)
    {
        std::vector<double> out;
        for (int i = 0; i < n; ++i) {
            step();
            appendPartStates(out, parts);
        }
        return out;
    }

    std::vector<ZkPart *> parts;
};

TEST(DemoRestore, RestoredTwiceTheDemoUniverseRunsBitIdentically)
{
    acceptance::MessageCount messages;
    DemoUniverse demo;
    // Mid-fall: the lowest box has landed, the others are still falling.
    demo.step(40);
    ZkStateUniverse snapshot(demo.universe);
    const int n = acceptance::scaled(300, 100);
    const std::vector<double> straight = demo.run(n);
    snapshot.restore(false);
    const std::vector<double> first = demo.run(n);
    snapshot.restore(false);
    const std::vector<double> second = demo.run(n);
    ASSERT_EQ(first.size(), second.size());
    ASSERT_EQ(first.size(), straight.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
    size_t differing = 0;
    for (size_t i = 0; i < first.size(); ++i)
        differing += first[i] != second[i];
    EXPECT_EQ(differing, 0u);
    // Against the run without a restore: the same motion (positions and
    // unit quaternions), the contacts' warm start included.
    double worst = 0;
    const size_t stride = 13;
    for (size_t i = 0; i < first.size(); i += stride)
        for (size_t k = 0; k < 7; ++k)
            worst = std::fmax(worst, std::fabs(first[i + k] - straight[i + k]));
    EXPECT_EQ(worst, 0.0);
    std::printf("demo universe restored twice: %zu of %zu values differ; the run without a restore within %.2e\n",
                differing, first.size(), worst);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// The debug configuration's report that the pivoting solve stopped at its
// iteration limit (its last iterate stands: a recorded limit of the standard
// solver, which the soft soil's contacts, the soil-resistance motor and the
// wheel's hinge reach on most steps of the winch scene): counted apart.
const char *const kSolverLimit = "cycle detect LCP solver: maximum iteration exceeded";

// The winch scene's moving parts after each step: chassis, wheels, drum,
// buoy and every cable part (position, orientation, velocities).
std::vector<double> runWinch(demo::WinchScene &s, int n)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i) {
        s.step();
        std::vector<ZkPart *> parts = {s.chassis, s.wheels[0], s.wheels[1], s.wheels[2], s.wheels[3], s.drum, s.buoy};
        for (int k = 0; k < s.cable->getCablePartCount(0); ++k)
            parts.push_back(s.cable->getCablePart(0, k));
        appendPartStates(out, parts);
    }
    return out;
}

TEST(DemoRestore, RestoredTwiceTheWinchSceneRunsBitIdentically)
{
    acceptance::MessageCount messages(kSolverLimit);
    ZkFrame *frame = ZkFrame::instance();
    ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(demo::WinchScene::kStep);
    {
        // The debug configuration starts the vehicle 1 m before the stop and
        // pays out 2.2 m.
        const double payOut = acceptance::kDebugConfiguration ? 2.2 : demo::WinchScene::kPayOut;
        demo::WinchScene scene(frame, acceptance::scaled(0, 7), payOut);
        ASSERT_TRUE(scene.isValid());
        int frames = 0;
        while (scene.getPhase() != demo::WinchScene::kRest && frames++ < 4000)
            scene.step();
        ASSERT_EQ(scene.getPhase(), demo::WinchScene::kRest);
        // The buoy is in the pond, the cable paid out, the drum and the
        // wheels held.
        EXPECT_GT(scene.getBuoyDepth(), 0.0);
        EXPECT_GE(scene.getPaidOut(), payOut);
        for (int i = 0; i < acceptance::scaled(50, 20); ++i)
            scene.step();

        // The snapshot, with what the host holds besides the universe: the
        // tire subscribers (their loads) and the cable's segment rest lengths
        // (the cable's own record; the segment joints' states keep their
        // coordinates, not the length a segment rests at).
        ZkStateUniverse snapshot(scene.universe);
        std::vector<ZkWheelTireModelSubscriber> tires;
        for (auto &t : scene.tires)
            tires.push_back(*t);
        std::vector<double> segments;
        for (int i = 0; i + 1 < scene.cable->getCablePartCount(0); ++i)
            segments.push_back(ZkCableProperties::getConstraintLength(scene.cable->getCableConstraint(0, i)));
        auto restore = [&] {
            snapshot.restore(false);
            for (size_t w = 0; w < tires.size(); ++w)
                *scene.tires[w] = tires[w];
            for (size_t i = 0; i < segments.size(); ++i)
                scene.cable->setSegmentLength(0, static_cast<int>(i), segments[i]);
        };
        const int n = acceptance::scaled(200, 60);
        const int parts = scene.cable->getCablePartCount(0);
        const std::vector<double> straight = runWinch(scene, n);
        restore();
        const std::vector<double> first = runWinch(scene, n);
        restore();
        const std::vector<double> second = runWinch(scene, n);
        // Held: no part went in or out of the cable meanwhile.
        ASSERT_EQ(scene.cable->getCablePartCount(0), parts);
        ASSERT_EQ(first.size(), second.size());
        ASSERT_EQ(first.size(), straight.size());
        size_t differing = 0;
        for (size_t i = 0; i < first.size(); ++i)
            differing += std::memcmp(&first[i], &second[i], sizeof(double)) != 0;
        EXPECT_EQ(differing, 0u);
        // Against the run without a restore: the contacts' and joints' warm
        // start only. Where the pivoting solve ends at its iteration limit its
        // last iterate depends on where it started: 1.5e-8 to 3e-4 m after one
        // step, as the snapshot falls. That grows in the slack cable and the
        // buoy heaving in the water (2 to 7 cm in 2 s), which tug at the
        // vehicle held on its wheels (up to 1.1e-3 m).
        const size_t stride = 13, perStep = first.size() / static_cast<size_t>(n);
        double firstStep = 0, vehicle = 0, floating = 0;
        for (size_t i = 0; i < first.size(); i += stride) {
            const size_t body = (i % perStep) / stride;
            for (size_t k = 0; k < 3; ++k) {
                const double d = std::fabs(first[i + k] - straight[i + k]);
                if (i < perStep)
                    firstStep = std::fmax(firstStep, d);
                (body < 5 ? vehicle : floating) = std::fmax(body < 5 ? vehicle : floating, d);
            }
        }
        EXPECT_LT(firstStep, 1e-3);
        EXPECT_LT(vehicle, 5e-3);
        std::printf("winch scene restored twice: %zu of %zu values differ; the run without a restore within %.2e m "
                    "after one step, the vehicle within %.2e m, the buoy and the cable within %.2e m\n",
                    differing, first.size(), firstStep, vehicle, floating);
    }
    ZkFrame::release();
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
    if (acceptance::kDebugConfiguration)
        std::printf("winch scene: the pivoting solve stopped at its iteration limit on %d steps\n",
                    messages.apart);
}

} // namespace test_demorestore
