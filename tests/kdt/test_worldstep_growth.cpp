// A world whose constraint count reaches a new high at every step: a chain
// hanging from the world that gains a link before each step, one partition
// whose bodies, constraints and rows all grow. Every array the step grows
// for it (the partition output's, the packed input's, the solver's
// workspace) grows with room to spare, so the steps that allocate are a
// few growths, each at a count well above the last one's, and not one per
// new high.

#include <gtest/gtest.h>

#include <vector>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"
#include "kdtkor/src/kdtkorframe.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/hanging_chain.h"

namespace test_worldstep_growth {

TEST(WorldStepGrowth, AChainThatGainsALinkEveryStepAllocatesOnlyAtGrowths)
{
    const int links = 200;
    const double link = 0.1, mass = 0.1, h = 1e-3;
    LokdWorldID w = KdtWorldCreate(1, 1);
    ASSERT_NE(w, nullptr);
    KdtPartitionParamsInit(&w->partitionParameters);
    KdtKorSetThreadCount(w->constraintFrames, 0);
    KdtWorldSetGravity(w, 0, -9.81, 0);
    KdtWorldSetAutoDisableMode(w, 0);
    std::vector<LokdBodyID> bodies;
    std::vector<int> growths; // the link counts of the steps that allocated
    for (int i = 0; i < links; ++i) {
        bodies.push_back(zktest::addHangingLink(w, bodies.empty() ? nullptr : bodies.back(), i, link, mass));
        long calls = 0;
        {
            zktest::AllocationCounter counter;
            KdtWorldStep(w, h);
            calls = zktest::AllocationCounter::calls();
        }
        if (calls > 0)
            growths.push_back(i + 1);
    }
    // A growth of one array can take two steps (a workspace that spilled is
    // grown at the next step), so the growths come in runs of consecutive
    // steps; each run starts at a high well above the last run's start.
    std::vector<int> runs;
    for (size_t k = 0; k < growths.size(); ++k)
        if (k == 0 || growths[k] != growths[k - 1] + 1)
            runs.push_back(growths[k]);
    for (size_t k = 1; k < runs.size(); ++k)
        if (runs[k - 1] >= 10) {
            EXPECT_GE(runs[k], 1.3 * runs[k - 1]) << "a growth at " << runs[k] << " links after one at "
                                                  << runs[k - 1];
        }
    // Half as much again from 1 to 200: about 13 growths of each array.
    EXPECT_LE(growths.size(), size_t(links / 8)) << "of " << links << " steps, each a new high";
    KdtPartitionOutputFree(&w->partitionOutput, nullptr);
    KdtWorldDestroy(w);
}

} // namespace test_worldstep_growth
