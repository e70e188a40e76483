// A grown world steps without allocating: neither through the memory hooks
// nor behind their back in the C library (a qsort buffer, a std container).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamemory.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"
#include "kdtkor/src/kdtkorframe.h"
#include "malloc_counter.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/hanging_chain.h"

namespace {

using HookCounter = zktest::AllocationCounter;

TEST(NoAllocation, CountingTheCLibraryWorks)
{
    EXPECT_TRUE(malloc_counter::active());
}

// A chain of ball joints hanging straight down from the world, its end pushed
// sideways: one partition of every link, which the step packs and sorts (a partition of 64
// bodies or more once went through the C library's qsort and its buffer).
// After the first steps have grown every workspace, the rest allocate nothing
// at all. The debug configuration runs a shorter chain for fewer steps.
// The step is 1 ms: near the top, links this light under the pull of the
// whole chain rock at about 1 000 rad/s, which a 60 Hz step does not resolve
// (the chain would come apart, a limit of the stepper).
TEST(NoAllocation, LongChainStepsWithoutAnyAllocation)
{
#if KA_DEBUG
    const int links = 100, warmUp = 20, steps = 100;
#else
    const int links = 1000, warmUp = 20, steps = 1000;
#endif
    const double link = 0.1, mass = 0.1, h = 1e-3;
    HookCounter hooks;
    LokdWorldID w = KdtWorldCreate(links, links);
    ASSERT_NE(w, nullptr);
    KdtKorSetThreadCount(w->constraintFrames, 0);
    KdtWorldSetGravity(w, 0, -9.81, 0);
    // The chain sleeps once it hangs still; it must stay awake for the count.
    KdtWorldSetAutoDisableMode(w, 0);
    std::vector<LokdBodyID> bodies;
    for (int i = 0; i < links; ++i) {
        bodies.push_back(zktest::addHangingLink(w, bodies.empty() ? nullptr : bodies.back(), i, link, mass));
    }
    KdtBodySetLinearVelocity(bodies.back(), 0.5, 0, 0);
    for (int i = 0; i < warmUp; ++i)
        KdtWorldStep(w, h);
    const long grown = HookCounter::calls();
    EXPECT_GT(grown, 0);
    malloc_counter::start();
    for (int i = 0; i < steps; ++i)
        KdtWorldStep(w, h);
    const long library = malloc_counter::stop();
    EXPECT_EQ(HookCounter::calls() - grown, 0) << "allocations through the hooks";
    EXPECT_EQ(library, 0) << "allocations at the C library";
    // And the steps did move the chain: the pushed end swung and stayed on it.
    KaVector3 end;
    KdtBodyGetPosition(bodies.back(), end);
    EXPECT_NE(end[0], 0.0);
    EXPECT_NEAR(end[1], -(links - 0.5) * link, 0.05 * links * link);
    KdtWorldDestroy(w);
}

} // namespace
