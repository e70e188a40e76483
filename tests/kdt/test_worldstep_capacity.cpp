// A constraint inserted past the world's constraint capacity raises it at the
// next step. Raising it writes no constraint, so the step still trusts the
// last one's word that no constraint waits to be packed; a partitioner run by
// hand between steps leaves constraints waiting, and a raise in the same gap
// must not hide them: every joint of two hanging bodies carries its weight.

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

namespace test_worldstep_capacity {

namespace {

const double kG = 9.81; // m/s^2, along -y
const double kH = 0.01; // s
const double kMass = 2.0; // kg

// Bodies hanging from the world by ball joints 1 m above them, in a world
// sized for one constraint.
struct Hanging {
    LokdWorld *w = KdtWorldCreate(2, 1);
    LokdBody *bodies[2] = {nullptr, nullptr};
    LokdConstraintID joints[2] = {nullptr, nullptr};

    explicit Hanging(int threads)
    {
        KdtPartitionParamsInit(&w->partitionParameters);
        KdtKorSetThreadCount(w->constraintFrames, threads);
        KdtWorldSetGravity(w, 0, -kG, 0);
        hang(0);
    }
    ~Hanging()
    {
        KdtPartitionOutputFree(&w->partitionOutput, nullptr);
        KdtWorldDestroy(w);
    }
    Hanging(const Hanging &) = delete;
    Hanging &operator=(const Hanging &) = delete;

    void hang(int i)
    {
        LokdBody *b = KdtBodyCreate(w);
        KdtBodySetMass(b, kMass);
        KdtBodySetPosition(b, 3.0 * i, 0, 0);
        KdtBodyEnable(b);
        LokdConstraintID j = KdtBSJointCreate(w);
        KdtConstraintSetBodies(j, b, nullptr);
        KdtConstraintSetPosition(j, 3.0 * i, 1, 0);
        KdtConstraintEnable(j);
        bodies[i] = b;
        joints[i] = j;
    }
    // Joint i's force on its body along y after the last step, N.
    double force(int i) const
    {
        KaVector3 f;
        KdtConstraintGetForce(joints[i], 0, f);
        return f[1];
    }
};

struct Case {
    const char *name;
    bool partitionerByHand;
    int threads;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class CapacityRaise : public testing::TestWithParam<Case> {};

TEST_P(CapacityRaise, KeepsEveryJointCarryingItsBody)
{
    const Case &c = GetParam();
    Hanging s(c.threads);
    for (int n = 0; n < 3; ++n)
        KdtWorldStep(s.w, kH);
    ASSERT_NEAR(s.force(0), kMass * kG, kMass * kG * 1e-6);
    ASSERT_EQ(s.w->partitionOutput.waitingCleared, 1);

    if (c.partitionerByHand)
        KdtPartition(s.w->enabledBodies, &s.w->partitionOutput, &s.w->partitionParameters);
    s.hang(1);
    ASSERT_EQ(s.w->maxConstraints, 1);
    KdtWorldApplyCapacityChange(s.w);
    EXPECT_EQ(s.w->maxConstraints, 2);
    // The raise keeps what the last step (or the partitioner) left.
    EXPECT_EQ(s.w->partitionOutput.waitingCleared, c.partitionerByHand ? 0 : 1);

    for (int n = 0; n < 3; ++n) {
        KdtWorldStep(s.w, kH);
        for (int i = 0; i < 2; ++i)
            EXPECT_NEAR(s.force(i), kMass * kG, kMass * kG * 1e-6) << "step " << n << ", joint " << i;
    }
    for (LokdBody *b : s.bodies) {
        KaVector3 x;
        KdtBodyGetPosition(b, x);
        EXPECT_NEAR(x[1], 0.0, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Events, CapacityRaise,
                         testing::Values(Case{"AloneOneThread", false, 1}, Case{"AloneFourThreads", false, 4},
                                         Case{"AfterPartitionerByHand", true, 1},
                                         Case{"AfterPartitionerByHandFourThreads", true, 4}),
                         [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace

} // namespace test_worldstep_capacity
