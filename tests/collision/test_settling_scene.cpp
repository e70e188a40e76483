#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "collision_startup.h"
#include "kcd/kcd_test_support.h"
#include "settling_scene.h"
#include "support/allocation_counter.h"

// Boxes and spheres settling in a bin through a space (settling_scene.h): the
// heap stays in the bin, nothing tunnels or sinks deeper than the bound, the
// heap's height settles, the pairs that said hello all say goodbye when the
// models leave the space, the collision part of a step allocates nothing once
// the buffers and pools have grown (the world's solver workspace still grows
// when a step's island passes its largest size so far), and LokcTerm (after
// the world) gives back every block.
//
// The heap settles as a whole but single bodies keep popping out of it now
// and then (up to about 3 m/s in a heap of 64, the mean speed between 0.02 and
// 0.4 m/s after 8 s): the test holds the heap's height, not every body's
// speed.

namespace {

using collisiontest::CollisionModule;
using collisiontest::SettlingScene;

#ifdef ZK_DEBUG
const int kBodies = 27;   // the sanitized configuration settles a smaller heap
#else
const int kBodies = 64;   // the benchmark drops 1 000
#endif
const int kSteps = 480;   // 8 s
const double kDeepestBound = 0.15; // m, the deepest contact once the heap has landed (popping included)

TEST(SettlingScene, BoxesAndSpheresSettleInABinAndEveryPairSaysGoodbye)
{
    kcdtest::CountingHooks hooks;
    {
        CollisionModule module;
        SettlingScene scene(kBodies);
        double deepest = 0, farthest = 0, heightSecondLast = 0;
        long allocations = -1;
        const int quiet = 60; // the last steps, counted at the memory hooks
        for (int step = 0; step < kSteps; ++step) {
            std::unique_ptr<zktest::AllocationCounter> counter;
            if (step >= kSteps - quiet) {
                counter.reset(new zktest::AllocationCounter);
                if (allocations < 0)
                    allocations = 0;
            }
            scene.collide();
            if (counter)
                allocations += zktest::AllocationCounter::calls();
            counter.reset();
            scene.advance();
            const double d = scene.takeDeepest();
            if (step > 120)
                deepest = std::max(deepest, d);
            farthest = std::max(farthest, scene.farthestOutside());
            if (step == kSteps - 61)
                heightSecondLast = scene.highest();
        }
        EXPECT_LT(farthest, 0.01) << "a body left the bin or passed through its floor";
        EXPECT_LT(deepest, kDeepestBound);
        EXPECT_NEAR(scene.highest(), heightSecondLast, 0.05) << "the heap's height did not settle";
        EXPECT_LT(scene.highest(), 1.5);
        EXPECT_EQ(allocations, 0) << "the collision part of a step allocates once warm";
        EXPECT_GT(scene.hellos(), kBodies);
        scene.removeAll();
        EXPECT_TRUE(scene.openPairs().empty()) << scene.openPairs().size() << " pairs said hello and no goodbye";
        EXPECT_EQ(scene.goodbyesWithoutHello(), 0);
    }
    EXPECT_EQ(hooks.live(), 0) << "blocks not given back after LokcTerm";
}

} // namespace
