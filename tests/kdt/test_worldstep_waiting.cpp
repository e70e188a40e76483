// A constraint the partitioner placed waits to be packed until its partition
// packs it. A step that leaves one waiting (its island put to sleep unpacked,
// the partitioner run by hand between steps) must not make the next steps
// drop it: the joint of a hanging chain still carries the chain's weight.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "kaglobals/include/kamath.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"
#include "kdtkor/src/kdtkorframe.h"

namespace test_worldstep_waiting {

namespace {

const double kG = 9.81; // m/s^2, along -y
const double kH = 0.01; // s

// Two independent islands: a body of mass m hanging from the world by a ball
// joint 1 m above it, and a lone body falling freely beside it.
struct Islands {
    LokdWorld *w = KdtWorldCreate(2, 2);
    LokdBody *hanging = nullptr;
    LokdBody *falling = nullptr;
    LokdConstraintID joint = nullptr;
    const double m = 2.0;

    explicit Islands(int threads)
    {
        KdtPartitionParamsInit(&w->partitionParameters);
        KdtKorSetThreadCount(w->constraintFrames, threads);
        KdtWorldSetGravity(w, 0, -kG, 0);
        hanging = body(0);
        falling = body(5);
        joint = KdtBSJointCreate(w);
        KdtConstraintSetBodies(joint, hanging, nullptr);
        KdtConstraintSetPosition(joint, 0, 1, 0);
        KdtConstraintEnable(joint);
    }
    ~Islands()
    {
        KdtPartitionOutputFree(&w->partitionOutput, nullptr);
        KdtWorldDestroy(w);
    }
    Islands(const Islands &) = delete;
    Islands &operator=(const Islands &) = delete;

    LokdBody *body(double x)
    {
        LokdBody *b = KdtBodyCreate(w);
        KdtBodySetMass(b, m);
        KdtBodySetPosition(b, x, 0, 0);
        KdtBodyEnable(b);
        return b;
    }
    // The joint's force on the hanging body along y after one more step, N.
    double jointForceAfterStep()
    {
        KdtWorldStep(w, kH);
        KaVector3 f;
        KdtConstraintGetForce(joint, 0, f);
        return f[1];
    }
};

enum class Event { SleepWhileTheOtherIslandMoves, PartitionerRunByHand };

struct Case {
    const char *name;
    Event event;
    int threads;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class WaitingConstraint : public testing::TestWithParam<Case> {};

TEST_P(WaitingConstraint, IsPackedAgainInTheStepsThatFollow)
{
    const Case &c = GetParam();
    Islands s(c.threads);
    for (int n = 0; n < 3; ++n)
        ASSERT_NEAR(s.jointForceAfterStep(), s.m * kG, s.m * kG * 1e-6) << n;

    if (c.event == Event::SleepWhileTheOtherIslandMoves) {
        // The hanging body rests past its alive window: its island is placed
        // and then put to sleep whole, unpacked, while the falling one steps.
        KdtBodySetEnabledTime(s.hanging, 1000);
        KdtWorldStep(s.w, kH);
        ASSERT_FALSE(KdtBodyIsEnabled(s.hanging));
        ASSERT_TRUE(KdtBodyIsEnabled(s.falling));
        KdtWorldStep(s.w, kH);
        KdtBodyEnable(s.hanging);
    } else {
        // A host runs the partitioner on the world's output between steps.
        KdtPartition(s.w->enabledBodies, &s.w->partitionOutput, &s.w->partitionParameters);
    }
    for (int n = 0; n < 3; ++n)
        EXPECT_NEAR(s.jointForceAfterStep(), s.m * kG, s.m * kG * 1e-6) << n;
    KaVector3 x;
    KdtBodyGetPosition(s.hanging, x);
    EXPECT_NEAR(x[1], 0.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Events, WaitingConstraint,
                         testing::Values(Case{"SleepOneThread", Event::SleepWhileTheOtherIslandMoves, 1},
                                         Case{"SleepFourThreads", Event::SleepWhileTheOtherIslandMoves, 4},
                                         Case{"PartitionerByHand", Event::PartitionerRunByHand, 1}),
                         [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace

} // namespace test_worldstep_waiting
