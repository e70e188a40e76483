#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "collision_startup.h"
#include "kcd/kcd_test_support.h"
#include "settling_scene.h"
#include "support/allocation_counter.h"

// Boxes and spheres settling in a bin through a space (settling_scene.h), the
// world solving with its iterative solver and the bodies undamped: the heap
// stays in the bin, nothing tunnels or sinks deeper than the bound, no body
// is thrown out of the heap once it has landed, the heap comes to rest, the
// pairs that said hello all say goodbye when the models leave the space, a
// step allocates nothing once the buffers, pools and the solver's workspace
// have grown, and LokcTerm (after the world) gives back every block.

namespace {

using collisiontest::CollisionModule;
using collisiontest::SettlingScene;

#ifdef ZK_DEBUG
const int kBodies = 27;   // the sanitized configuration settles a smaller heap
#else
const int kBodies = 125;  // the benchmark drops 1 000
#endif
const int kSteps = 600;   // 10 s
const int kLanded = 120;  // 2 s: the heap has landed
// The last steps, counted at the memory hooks: by then the heap's contact
// count has reached its high within a few, and the arrays that grow with it
// hold half as much again as their last growth asked, so none of seeds 1-16
// allocates there (3 of them still grow once between 5 s and 9 s, where the
// largest partition compacts to a new high past that room).
const int kQuiet = 60;
// The deepest contact once the heap has landed (m): a body that slips off the
// heap and falls one body height (0.24 m) arrives at sqrt(2 g 0.24) = 2.2 m/s
// and moves 0.036 m in the step before its contact is found.
const double kDeepestBound = 0.04;
// The deepest resting contact over the last steps (m): a tenth of the
// smallest half-size. Undamped, the heap never quite stops: now and then a
// sphere rolls off or a box tips over and arrives at 0.3-2 m/s, moving v h =
// 5-33 mm in the step before its contact is found, and the position
// correction takes that depth back by about a sixth a step. Such arrivals
// come about 0.08 times a second in a heap, so the deepest contact of any
// one second crosses the bound in about one heap in ten (2 of seeds 1-16,
// 10.9 and 14.5 mm; the other 14 between 2.9 and 6.2 mm). A contact is
// resting when neither of its bodies moved faster than kArrivalSpeed in the
// last kSettleSteps steps (half a second: an arrival's depth is down to
// (5/6)^30, under 1 %, by then); the resting depth holds the bound at every
// seed (ZK_SETTLING_SEED replays another heap), the arrivals are held to
// kDeepestBound and kLargestKick.
const double kDeepestAtRest = 0.008;
const double kArrivalSpeed = 0.2; // m/s
const int kSettleSteps = 30;
// The most a body's speed may rise in one step once the heap has landed
// (m/s): a free fall gains g h = 0.16 m/s per step, a resting contact's
// position correction at most a few cm/s; a body thrown out of the heap
// gains metres per second.
const double kLargestKick = 0.5;
// At rest: the kinetic energy of the last step against the largest of the
// fall.
const double kRestRatio = 1e-3;

TEST(SettlingScene, BoxesAndSpheresSettleInABinAndEveryPairSaysGoodbye)
{
    kcdtest::CountingHooks hooks;
    {
        CollisionModule module;
        // ZK_SETTLING_SEED replays another heap.
        const char *seedText = std::getenv("ZK_SETTLING_SEED");
        const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 7u;
        SettlingScene scene(kBodies, SettlingScene::kIterativeSolver, seed);
        std::vector<double> speed(kBodies, 0.0);
        std::vector<int> lastFast(kBodies, 0); // the last step a body moved faster than kArrivalSpeed
        double deepest = 0, deepestAtRest = 0, farthest = 0, kick = 0, peak = 0;
        int kicked = -1, kickStep = -1, negative = 0;
        long allocations = 0;
        for (int step = 0; step < kSteps; ++step) {
            std::unique_ptr<zktest::AllocationCounter> counter;
            if (step >= kSteps - kQuiet)
                counter.reset(new zktest::AllocationCounter);
            scene.step();
            if (counter)
                allocations += zktest::AllocationCounter::calls();
            counter.reset();
            const double d = scene.takeDeepest();
            negative += scene.negativeNormalForces();
            // The contacts were found before this step moved the bodies:
            // resting when their bodies were slow over the steps before it.
            if (step >= kSteps - kQuiet) {
                const auto resting = [&](int i) { return i < 0 || lastFast[i] < step - kSettleSteps; };
                for (const SettlingScene::ContactDepth &c : scene.contactDepths())
                    if (resting(c.body1) && resting(c.body2))
                        deepestAtRest = std::max(deepestAtRest, c.depth);
            }
            for (int i = 0; i < kBodies; ++i) {
                KaVector3 v;
                KdtBodyGetLinearVelocity(scene.body(i), v);
                const double s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                if (step > kLanded && s - speed[i] > kick) {
                    kick = s - speed[i];
                    kicked = i;
                    kickStep = step;
                }
                speed[i] = s;
                if (s > kArrivalSpeed)
                    lastFast[i] = step;
            }
            if (step > kLanded)
                deepest = std::max(deepest, d);
            farthest = std::max(farthest, scene.farthestOutside());
            peak = std::max(peak, scene.kineticEnergy());
        }
        EXPECT_LT(farthest, 0.01) << "a body left the bin or passed through its floor";
        EXPECT_LT(deepest, kDeepestBound);
        EXPECT_LT(deepestAtRest, kDeepestAtRest);
        EXPECT_EQ(negative, 0) << "contacts pulled: a solve did not settle";
        EXPECT_LT(kick, kLargestKick) << "body " << kicked << " was thrown out of the heap at step " << kickStep;
        EXPECT_LT(scene.kineticEnergy(), kRestRatio * peak) << "the heap did not come to rest";
        EXPECT_LT(scene.highest(), 1.5);
        EXPECT_EQ(allocations, 0) << "a step allocates once warm";
        EXPECT_GT(scene.hellos(), kBodies);
        scene.removeAll();
        EXPECT_TRUE(scene.openPairs().empty()) << scene.openPairs().size() << " pairs said hello and no goodbye";
        EXPECT_EQ(scene.goodbyesWithoutHello(), 0);
    }
    EXPECT_EQ(hooks.live(), 0) << "blocks not given back after LokcTerm";
}

} // namespace
