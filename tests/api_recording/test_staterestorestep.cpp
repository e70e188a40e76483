#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "api/constraints/zkhinge.h"
#include "api/recording/zkstateuniverse.h"
#include "recording_fixture.h"

namespace test_staterestorestep {

using namespace Zk;
using recording_fixture::Scene;

// A stack of five boxes falling onto the ground beside a hinged pendulum,
// stepped through the frame.
struct RestoreStep : Scene {
    std::vector<ZkPart *> parts;

    void SetUp() override
    {
        Scene::SetUp();
        universe->setGravity(0, 0, -9.81);
        ZkPart *ground = box("ground", 20, 0, 0, -10, false);
        universe->addEntity(ground);
        for (int i = 0; i < 5; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "box%d", i);
            // Slightly apart and staggered, so that the stack settles while it falls.
            parts.push_back(box(name, 1, 0.05 * i, 0.02 * i, 0.6 + 1.05 * i));
            universe->addEntity(parts.back());
        }
        ZkPart *bob = box("bob", 0.5, 5, 0, 3);
        universe->addEntity(bob);
        parts.push_back(bob);
        const ZkReal pivot[3] = {5, 0, 5}, axis[3] = {0, 1, 0};
        ZkHinge *hinge = new ZkHinge(bob, nullptr, pivot, axis);
        universe->addConstraint(hinge);
        const ZkReal push[3] = {2, 0, 0};
        bob->setLinearVelocity(push);
    }

    // Positions, rotations and velocities of every moving part after each step.
    std::vector<double> run(int steps)
    {
        std::vector<double> out;
        for (int s = 0; s < steps; ++s) {
            step();
            for (ZkPart *p : parts) {
                const ZkReal *tm = p->getTransform().data();
                out.insert(out.end(), tm, tm + 16);
                const ZkVector3 v = linearVelocity(p), w = angularVelocity(p);
                out.insert(out.end(), v.data(), v.data() + 3);
                out.insert(out.end(), w.data(), w.data() + 3);
            }
        }
        return out;
    }
};

double maxDifference(const std::vector<double> &a, const std::vector<double> &b)
{
    double m = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

// A universe state restored twice gives the same 200 steps bit for bit, and
// so does the run taken straight after the capture: the snapshot carries
// the contacts' history and the broad phase's side, the hinge's state its
// last force (the pendulum parted by 1.4e-5 over 200 steps while the
// restore dropped that force, the stack by 2e-13 while the contacts came
// back without their history).
TEST_F(RestoreStep, RestoredUniverseStepsTheSameTrajectoryEveryTime)
{
    run(30); // the stack in contact, the pendulum swinging
    ZkStateUniverse state(universe);
    const std::vector<double> straight = run(200);
    state.restore(false);
    const std::vector<double> first = run(200);
    state.restore(false);
    const std::vector<double> second = run(200);
    ASSERT_EQ(first.size(), second.size());
    ASSERT_EQ(first.size(), straight.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0)
        << "largest difference " << maxDifference(first, second);
    // Per part: the stack's boxes, then the pendulum's bob.
    for (size_t k = 0; k < parts.size(); ++k) {
        double m = 0;
        int firstStep = -1;
        for (size_t s = 0; s < 200; ++s)
            for (size_t j = 0; j < 22; ++j) {
                const size_t at = (s * parts.size() + k) * 22 + j;
                const double d = std::fabs(straight[at] - first[at]);
                if (d > 0 && firstStep < 0)
                    firstStep = static_cast<int>(s);
                m = std::max(m, d);
            }
        EXPECT_EQ(firstStep, -1) << parts[k]->getName() << " parts from the straight run by up to " << m;
    }
}

// Deleting a part between capture and restore: its state is purged, the
// rest comes back (the sanitizers watch the debug run).
TEST_F(RestoreStep, DeletedPartIsPurgedAndTheRestIsRestored)
{
    run(10);
    ZkStateUniverse state(universe);
    const ZkVector3 kept = parts[5]->getPosition();
    run(20);
    universe->removeEntity(parts[4]);
    delete parts[4];
    parts.erase(parts.begin() + 4);
    state.restore(true);
    EXPECT_EQ(parts[4]->getPosition(), kept);
    run(20);
}

} // namespace test_staterestorestep
