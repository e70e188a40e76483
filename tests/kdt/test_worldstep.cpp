#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "kaglobals/include/kamath.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"
#include "kdtkor/src/kdtkorframe.h"
#include "test_constraint_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_worldstep {

namespace {

const double g = -9.81;

int sDisableCalls = 0;
void countDisable(LokdBodyID) { ++sDisableCalls; }

struct StepWorld {
    LokdWorld *w = KdtWorldCreate(2, 2);
    explicit StepWorld(int threads = 1)
    {
        KdtPartitionParamsInit(&w->partitionParameters);
        KdtKorSetThreadCount(w->constraintFrames, threads);
        KdtWorldSetGravity(w, 0, g, 0);
    }
    ~StepWorld()
    {
        KdtPartitionOutputFree(&w->partitionOutput, nullptr);
        KdtWorldDestroy(w);
    }
    StepWorld(const StepWorld &) = delete;
    StepWorld &operator=(const StepWorld &) = delete;

    LokdBody *body(double mass, double x, double y, double z)
    {
        LokdBody *b = KdtBodyCreate(w);
        KdtBodySetMass(b, mass);
        KdtBodySetPosition(b, x, y, z);
        KdtBodyEnable(b);
        return b;
    }
    // A ball joint holding a at the world point p to b (null: the world).
    LokdConstraintID ball(LokdBody *a, LokdBody *b, double px, double py, double pz)
    {
        LokdConstraintID c = KdtBSJointCreate(w);
        KdtConstraintSetBodies(c, a, b);
        KdtConstraintSetPosition(c, px, py, pz);
        KdtConstraintEnable(c);
        return c;
    }
    // The partition output, sized for a batching check of n partitions.
    LokdPartitionOutput &output(int n)
    {
        LokdPartitionOutput &po = w->partitionOutput;
        KdtPartitionOutputResize(&po, n, 1, 1, &KaMemoryAPI);
        po.nPartitions = n;
        for (int p = 0; p < n; ++p) {
            po.rowCount[p] = 1;
            po.secondary[p] = 0;
            po.crossCount[p] = 0;
            po.pgroupIndex[p] = INT_MAX;
        }
        return po;
    }
    std::vector<std::vector<int>> batches(int n)
    {
        const int onePass = KdtWorldOrderPartitions(w, n);
        std::vector<std::vector<int>> out;
        for (int start = 0; start < n;) {
            const int end = KdtWorldBatchEnd(w, start, n, onePass);
            out.emplace_back(w->partitionOutput.order + start, w->partitionOutput.order + end);
            start = end;
        }
        return out;
    }
};

// The integrator is semi-implicit Euler: v' = v + h g, x' = x + h v'. After n
// steps from (x0, v0): v_n = v0 + n h g and x_n = x0 + n h v0 + h^2 g n(n+1)/2.
// Independent bodies are batched in every way the step can choose.
TEST(WorldStep, FallsExactlyAsTheIntegratorSays)
{
    struct Case {
        int threads, maxSolvers;
    } cases[] = {{1, INT_MAX}, {1, 2}, {2, 8}, {0, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "threads " << k.threads << " max solvers " << k.maxSolvers);
        StepWorld s(k.threads);
        s.w->maxSimultaneousSolvers = k.maxSolvers;
        const double h = 0.01;
        std::vector<LokdBody *> bodies;
        const double v0[3][3] = {{1, 2, 0}, {0, 0, -3}, {0.5, 0, 0}};
        for (int i = 0; i < 3; ++i) {
            bodies.push_back(s.body(1.0 + i, i, 10, 0));
            KdtBodySetLinearVelocity(bodies[i], v0[i][0], v0[i][1], v0[i][2]);
        }
        for (int n = 1; n <= 100; ++n) {
            KdtWorldStep(s.w, h);
            for (int i = 0; i < 3; ++i) {
                KaVector3 x, v, wv;
                KdtBodyGetPosition(bodies[i], x);
                KdtBodyGetLinearVelocity(bodies[i], v);
                KdtBodyGetAngularVelocity(bodies[i], wv);
                const double gy[3] = {0, g, 0};
                const double x0[3] = {double(i), 10, 0};
                for (int a = 0; a < 3; ++a) {
                    ASSERT_NEAR(v[a], v0[i][a] + n * h * gy[a], 1e-12) << "step " << n;
                    ASSERT_NEAR(x[a], x0[a] + n * h * v0[i][a] + h * h * gy[a] * n * (n + 1) / 2, 1e-12)
                        << "step " << n;
                    ASSERT_EQ(wv[a], 0.0);
                }
            }
        }
        EXPECT_EQ(KdtWorldTimeStep(s.w), h);
    }
}

TEST(WorldStep, LastForceHoldsGravityAndWhatWasAppliedAndAccumulatorsAreEmpty)
{
    StepWorld s;
    const double m = 2.0, h = 0.02;
    LokdBody *b = s.body(m, 0, 0, 0);
    KdtBodyAddForce(b, 3, 0, 1);
    KdtBodyAddTorque(b, 0, 0.5, 0);
    KdtBodyAddImpulse(b, 0.1, 0, 0);
    KdtWorldStep(s.w, h);

    KaVector3 f, t, lf, lt, v;
    KdtBodyGetForce(b, f);
    KdtBodyGetTorque(b, t);
    KdtBodyGetLastForces(b, lf, lt);
    KdtBodyGetLinearVelocity(b, v);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(f[a], 0.0);
        EXPECT_EQ(t[a], 0.0);
    }
    EXPECT_DOUBLE_EQ(lf[0], 3.0 + 0.1 / h);
    EXPECT_DOUBLE_EQ(lf[1], m * g);
    EXPECT_DOUBLE_EQ(lf[2], 1.0);
    EXPECT_DOUBLE_EQ(lt[1], 0.5);
    EXPECT_EQ(b->impulsePending, 0);
    // The impulse changed the momentum by exactly itself: dv = j/m.
    EXPECT_NEAR(v[0], h * 3.0 / m + 0.1 / m, 1e-15);
}

TEST(WorldStep, WorldWithoutEnabledBodiesOnlyRecordsTheStep)
{
    StepWorld s;
    LokdBody *b = KdtBodyCreate(s.w);
    KdtBodyAddForce(b, 1, 2, 3);
    KdtWorldStep(s.w, 0.05);
    EXPECT_EQ(KdtWorldTimeStep(s.w), 0.05);
    KaVector3 f;
    KdtBodyGetForce(b, f);
    EXPECT_EQ(f[1], 2.0);
    KdtWorldStep(nullptr, 0.05);
    KdtWorldStepStored(nullptr);
}

TEST(WorldStep, InvalidTimeStepIsRefusedWithAWarning)
{
    StepWorld s;
    LokdBody *b = s.body(1, 0, 5, 0);
    KdtWorldSetTimeStep(s.w, 0.01);
    for (double h : {-0.01, std::nan(""), HUGE_VAL}) {
        MessageCapture capture;
        KdtWorldStep(s.w, h);
        EXPECT_NE(MessageCapture::warnings().find("KdtWorldStep: invalid time step"), std::string::npos);
    }
    KaVector3 x;
    KdtBodyGetPosition(b, x);
    EXPECT_EQ(x[1], 5.0);
    EXPECT_EQ(KdtWorldTimeStep(s.w), 0.01);
}

// A body hanging from a ball joint 1 m above its centre: in equilibrium the
// joint pulls it up with m g, and the world joint of a two-body chain carries
// both weights. The rows are softened (compliance 1e-10 m/N), so the forces
// hold to a relative 1e-6.
TEST(WorldStep, HangingChainCarriesItsWeight)
{
    StepWorld s;
    const double m = 3.0;
    LokdBody *top = s.body(m, 0, 0, 0), *bottom = s.body(m, 0, -2, 0);
    LokdConstraintID upper = s.ball(top, nullptr, 0, 1, 0);
    LokdConstraintID lower = s.ball(bottom, top, 0, -1, 0);
    for (int n = 0; n < 5; ++n)
        KdtWorldStep(s.w, 0.01);
    KaVector3 f;
    KdtConstraintGetForce(upper, 0, f);
    EXPECT_NEAR(f[1], -2 * m * g, 2 * m * 9.81 * 1e-6);
    EXPECT_NEAR(f[0], 0.0, 1e-9);
    KdtConstraintGetForce(lower, 0, f);
    EXPECT_NEAR(f[1], -m * g, m * 9.81 * 1e-6);
    KdtConstraintGetForce(lower, 1, f);
    EXPECT_NEAR(f[1], m * g, m * 9.81 * 1e-6);
    KaVector3 x;
    KdtBodyGetPosition(bottom, x);
    EXPECT_NEAR(x[1], -2.0, 1e-6);
}

// A chain at rest stays awake for its alive window of packings, then the
// whole island goes to sleep in one step; the next step has nothing to do.
TEST(WorldStep, RestingIslandSleepsAfterItsAliveWindowAndWakesWhenPushed)
{
    StepWorld s;
    sDisableCalls = 0;
    KdtWorldSetDisableCallback(s.w, countDisable);
    LokdBody *top = s.body(1, 0, 0, 0), *bottom = s.body(1, 0, -2, 0);
    s.ball(top, nullptr, 0, 1, 0);
    s.ball(bottom, top, 0, -1, 0);
    const int window = KdtBodyGetAutoDisableAliveWindow(top);
    ASSERT_EQ(window, 10);
    for (int n = 1; n <= window; ++n) {
        KdtWorldStep(s.w, 0.01);
        ASSERT_TRUE(KdtBodyIsEnabled(top)) << n;
        ASSERT_EQ(KdtBodyGetEnabledTime(top), n);
    }
    KdtWorldStep(s.w, 0.01);
    EXPECT_FALSE(KdtBodyIsEnabled(top));
    EXPECT_FALSE(KdtBodyIsEnabled(bottom));
    EXPECT_EQ(sDisableCalls, 2);
    EXPECT_EQ(KdtWorldGetEnabledBodies(s.w), 0);
    KaVector3 x;
    KdtBodyGetPosition(bottom, x);
    KdtWorldStep(s.w, 0.01);
    KaVector3 still;
    KdtBodyGetPosition(bottom, still);
    EXPECT_EQ(still[1], x[1]);

    // Waking one body of the island wakes the other through the joint.
    KdtBodyEnable(bottom);
    KdtBodySetLinearVelocity(bottom, 1, 0, 0);
    KdtWorldStep(s.w, 0.01);
    EXPECT_TRUE(KdtBodyIsEnabled(top));
    KaVector3 v;
    KdtBodyGetLinearVelocity(top, v);
    EXPECT_NE(v[0], 0.0);
}

TEST(WorldStep, InsertionsRaiseTheCapacitiesAtTheNextStep)
{
    LokdWorld *w = KdtWorldCreate(0, 0);
    KdtPartitionParamsInit(&w->partitionParameters);
    for (int i = 0; i < 5; ++i)
        KdtBodyEnable(KdtBodyCreate(w));
    KdtWorldStep(w, 0.01);
    EXPECT_EQ(KdtWorldGetMaxBodies(w), 5);
    EXPECT_EQ(w->capacityChangePending, 0);
    EXPECT_EQ(w->partitionOutput.nPartitions, 5);
    KdtPartitionOutputFree(&w->partitionOutput, nullptr);
    KdtWorldDestroy(w);
}

TEST(WorldStep, SafeTimeShortensThePartitionsStep)
{
    StepWorld s;
    s.w->safeTimeOption = 1;
    LokdBody *b = s.body(1, 0, 0, 0);
    KdtBodySetSafeTime(b, 0.004);
    KdtWorldStep(s.w, 0.01);
    KaVector3 v;
    KdtBodyGetLinearVelocity(b, v);
    EXPECT_NEAR(v[1], 0.004 * g, 1e-15);
    EXPECT_EQ(KdtBodyGetSafeTime(b), DBL_MAX);
    EXPECT_EQ(KdtWorldPartitionSafeTime(nullptr, 0), DBL_MAX);
}

// --- batching ---------------------------------------------------------------

TEST(WorldStepBatches, IndependentPartitionsRunInBatchesOfMaxSolversLargestFirst)
{
    StepWorld s(1);
    s.w->maxSimultaneousSolvers = 2;
    LokdPartitionOutput &po = s.output(3);
    po.rowCount[0] = 3;
    po.rowCount[1] = 9;
    po.rowCount[2] = 6;
    EXPECT_EQ(s.batches(3), (std::vector<std::vector<int>>{{1, 2}, {0}}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.w->partitionRecords[i].batchIndex, i);

    // A limit below one still makes progress, one partition per batch.
    s.w->maxSimultaneousSolvers = 0;
    EXPECT_EQ(s.batches(3), (std::vector<std::vector<int>>{{1}, {2}, {0}}));
    // One partition: no ordering, one batch.
    StepWorld one(4);
    one.output(1);
    EXPECT_EQ(one.batches(1), (std::vector<std::vector<int>>{{0}}));
}

TEST(WorldStepBatches, OnePassDecision)
{
    struct Case {
        int threads, n, maxSolvers, rows0, rows1;
        bool onePass;
    } cases[] = {
        {2, 150, 8, 100, 1, false}, // 150 partitions are not below the count threshold 100
        {2, 50, 8, 100, 1, true},   // first partition below 128 rows
        {2, 50, 8, 300, 2, true},   // 2 x 128 < 300: the first dominates
        {2, 50, 8, 300, 3, false},  // 3 x 128 >= 300
        {2, 8, 8, 1000, 1000, true}, // no more partitions than solvers
        {1, 8, 8, 1, 1, false},     // a serial solver never takes one pass
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "threads " << k.threads << " n " << k.n << " rows " << k.rows0 << "/"
                                        << k.rows1);
        StepWorld s(k.threads);
        s.w->maxSimultaneousSolvers = k.maxSolvers;
        LokdPartitionOutput &po = s.output(k.n);
        po.rowCount[0] = k.rows0;
        po.rowCount[1] = k.rows1;
        // A larger partition elsewhere shows that the decision reads the
        // partitioner's first two partitions, not the sorted order.
        po.rowCount[k.n - 1] = 5000;
        const int onePass = KdtWorldOrderPartitions(s.w, k.n);
        EXPECT_EQ(onePass != 0, k.onePass);
        EXPECT_EQ(po.order[0], k.n - 1);
        EXPECT_EQ(KdtWorldBatchEnd(s.w, 0, k.n, onePass), onePass ? k.n : std::min(k.maxSolvers, k.n));
    }
}

TEST(WorldStepBatches, CoupledGroupIsOneBatchWithItsSecondaryPartitionsLast)
{
    StepWorld s(1);
    s.w->maxSimultaneousSolvers = 8;
    LokdPartitionOutput &po = s.output(6);
    // 1 and 3 are coupled by secondary 5; 0, 2 and 4 are independent.
    for (int p : {1, 3, 5})
        po.pgroupIndex[p] = 1;
    po.crossCount[1] = po.crossCount[3] = 1;
    po.secondary[5] = 1;
    po.rowCount[5] = 100; // the largest, yet after the group's primaries
    po.rowCount[3] = 4;
    po.rowCount[0] = 7;
    EXPECT_EQ(s.batches(6), (std::vector<std::vector<int>>{{3, 1, 5}, {0, 2, 4}}));

    // With one pass every partition is in one batch, secondaries at the end.
    StepWorld t(2);
    t.w->maxSimultaneousSolvers = 8;
    LokdPartitionOutput &pt = t.output(6);
    for (int p : {1, 3, 5})
        pt.pgroupIndex[p] = 1;
    pt.secondary[5] = 1;
    pt.rowCount[5] = 100;
    const std::vector<std::vector<int>> batches = t.batches(6);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].back(), 5);
}

// Weak links make secondary partitions: the coupled step still gives every
// body gravity once.
TEST(WorldStep, CoupledPartitionsFallTogether)
{
    StepWorld s;
    KdtPartitionParamsSetCrossGroupingEnabled(&s.w->partitionParameters, 1);
    LokdBody *a = s.body(1, 0, 0, 0), *b = s.body(2, 0, -2, 0);
    LokdConstraintID c = s.ball(a, b, 0, -1, 0);
    KdtConstraintSetWeak(c, 2);
    const double h = 0.01;
    for (int n = 1; n <= 10; ++n) {
        KdtWorldStep(s.w, h);
        ASSERT_EQ(s.w->partitionOutput.nPartitions, 3);
        for (LokdBody *body : {a, b}) {
            KaVector3 v;
            KdtBodyGetLinearVelocity(body, v);
            ASSERT_NEAR(v[1], n * h * g, 1e-9) << n;
        }
    }
}

} // namespace

} // namespace test_worldstep
