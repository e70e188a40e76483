// The demo's universe (samples/demo: a falling stack of four boxes, a
// pendulum on a hinge, a wheel spun up by a hinge motor), built as the demo
// builds it, snapshot mid-fall, restored and stepped twice: both runs give
// the same trajectories bit for bit. A restore discards the contacts (the
// next step makes them again from the restored positions), so the run that
// went on without a restore differs from them by the solver's warm start
// only: a little, and the test bounds it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "acceptance_scene.h"
#include "api/collision/zkcylinder.h"
#include "api/constraints/zkhinge.h"
#include "api/recording/zkstateuniverse.h"

namespace test_demorestore {

using namespace Zk;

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
            for (ZkPart *p : parts) {
                ZkReal q[4], v[3], w[3];
                const ZkVector3 &x = p->getPosition();
                p->getOrientationQuaternion(q);
                p->getLinearVelocity(v);
                p->getAngularVelocity(w);
                out.insert(out.end(), {x[0], x[1], x[2], q[0], q[1], q[2], q[3], v[0], v[1], v[2], w[0], w[1], w[2]});
            }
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
    // Against the run without a restore: the same motion up to the warm
    // start of the contacts' solution (positions and unit quaternions).
    double worst = 0;
    const size_t stride = 13;
    for (size_t i = 0; i < first.size(); i += stride)
        for (size_t k = 0; k < 7; ++k)
            worst = std::fmax(worst, std::fabs(first[i + k] - straight[i + k]));
    EXPECT_LT(worst, 1e-3);
    std::printf("demo universe restored twice: %zu of %zu values differ; the run without a restore within %.2e\n",
                differing, first.size(), worst);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

} // namespace test_demorestore
