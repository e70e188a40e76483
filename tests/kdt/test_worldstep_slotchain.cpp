// Batches of independent partitions: a solver slot done with its partition
// takes one of the later batches' partitions without waiting for the rest of
// its batch. Which slot steps which partition, and when, must change no bit:
// chains of different lengths stepped in batches of two or three give the
// same positions, velocities and joint forces as all in one batch, serially
// and on threads.

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "kaglobals/include/kamath.h"
#include "kaglobals/include/kaworkers.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"
#include "kdtkor/src/kdtkorframe.h"

namespace test_worldstep_slotchain {

namespace {

const double kH = 0.01; // s

// Runs a wave on four threads, each claiming units in turn.
bool OnThreads(void *, const KaWorkUnit *units, int count, unsigned)
{
    std::atomic<int> next{0};
    auto drain = [&](unsigned worker) {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            units[i].function(units[i].argument, worker);
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < 4; ++t)
        helpers.emplace_back(drain, t);
    drain(0);
    for (std::thread &t : helpers)
        t.join();
    return true;
}

// Seven chains hanging from the world, chain k of k + 1 links of 1 kg (1 m
// apart along -y), each pushed sideways: seven independent partitions of
// different row counts.
struct Chains {
    LokdWorld *w = KdtWorldCreate(40, 40);
    std::vector<LokdBody *> bodies;
    std::vector<LokdConstraintID> joints;

    Chains(int threadCount, int maxSolvers)
    {
        KdtPartitionParamsInit(&w->partitionParameters);
        KdtKorSetThreadCount(w->constraintFrames, threadCount);
        KdtKorSetRowsPerThread(w->constraintFrames, 0);
        w->maxSimultaneousSolvers = maxSolvers;
        KdtWorldSetGravity(w, 0, -9.81, 0);
        for (int k = 0; k < 7; ++k) {
            LokdBody *above = nullptr;
            for (int i = 0; i <= k; ++i) {
                LokdBody *b = KdtBodyCreate(w);
                KdtBodySetMass(b, 1.0);
                KdtBodySetPosition(b, 3.0 * k, -1.0 - i, 0);
                KdtBodySetLinearVelocity(b, 0.1 * (i + 1), 0, 0.05 * k);
                KdtBodyEnable(b);
                LokdConstraintID j = KdtBSJointCreate(w);
                KdtConstraintSetBodies(j, b, above);
                KdtConstraintSetPosition(j, 3.0 * k, -0.5 - i, 0);
                KdtConstraintEnable(j);
                bodies.push_back(b);
                joints.push_back(j);
                above = b;
            }
        }
    }
    ~Chains()
    {
        KdtPartitionOutputFree(&w->partitionOutput, nullptr);
        KdtWorldDestroy(w);
    }
    Chains(const Chains &) = delete;
    Chains &operator=(const Chains &) = delete;

    // Every body's position and velocity and every joint's force on its
    // first body, in creation order.
    std::vector<double> state() const
    {
        std::vector<double> out;
        for (LokdBody *b : bodies) {
            KaVector3 x, v;
            KdtBodyGetPosition(b, x);
            KdtBodyGetLinearVelocity(b, v);
            out.insert(out.end(), {x[0], x[1], x[2], v[0], v[1], v[2]});
        }
        for (LokdConstraintID j : joints) {
            KaVector3 f;
            KdtConstraintGetForce(j, 0, f);
            out.insert(out.end(), {f[0], f[1], f[2]});
        }
        return out;
    }
};

struct Case {
    const char *name;
    int maxSolvers;
    bool onThreads;
};

class SlotChain : public testing::TestWithParam<Case> {};

TEST_P(SlotChain, GivesTheBitsOfOneBatch)
{
    const Case &c = GetParam();
    const KaWorkersAPIType threaded = {nullptr, 4, OnThreads};
    const KaWorkersAPIType previous = c.onThreads ? KaWorkersSetAPI(&threaded) : KaWorkersGetAPI();
    // Batches only: no one-pass choice by the partition count (the
    // thresholds are the process's; the default is put back below).
    KdtWorldSetOnePassPartitionCountThreshold(0);
    Chains one(2, INT_MAX), batched(2, c.maxSolvers);
    for (int n = 0; n < 40; ++n) {
        KdtWorldStep(one.w, kH);
        KdtWorldStep(batched.w, kH);
        ASSERT_EQ(one.w->partitionOutput.nPartitions, 7);
        ASSERT_EQ(KdtWorldOrderPartitions(batched.w, 7), 0); // not one pass
        const std::vector<double> a = one.state(), b = batched.state();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << "step " << n << ", value " << i;
    }
    // Sanity of the scene: the chains swing and the joints carry them.
    EXPECT_GT(one.state()[3], 0.0);
    KaVector3 f;
    KdtConstraintGetForce(one.joints[0], 0, f);
    EXPECT_GT(f[1], 5.0);
    KdtWorldSetOnePassPartitionCountThreshold(100);
    if (c.onThreads)
        KaWorkersSetAPI(&previous);
}

INSTANTIATE_TEST_SUITE_P(Batches, SlotChain,
                         testing::Values(Case{"OfTwoSerial", 2, false}, Case{"OfThreeSerial", 3, false},
                                         Case{"OfTwoOnThreads", 2, true}, Case{"OfThreeOnThreads", 3, true}),
                         [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace

} // namespace test_worldstep_slotchain
