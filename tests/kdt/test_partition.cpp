#include <gtest/gtest.h>

#include <climits>

#include "test_constraint_support.h"
#include "test_partition_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_partition {

namespace {

using Bodies = std::set<LokdBody *>;
using Constraints = std::set<LokdConstraintID>;

int sEnableCalls = 0;
int sDisableCalls = 0;
void countEnable(LokdBodyID) { ++sEnableCalls; }
void countDisable(LokdBodyID) { ++sDisableCalls; }

// The index of the partition whose body run holds b (primary partitions only).
int primaryOf(const PartitionScene &s, LokdBody *b)
{
    for (int p = 0; p < s.out.nPartitions; ++p)
        if (!s.out.secondary[p] && s.bodiesOf(p).count(b))
            return p;
    return -1;
}

TEST(Partition, IslandsAreTheConnectedComponents)
{
    PartitionScene s;
    LokdBody *a = s.body(), *b = s.body(), *c = s.body(), *d = s.body(), *lone = s.body();
    LokdConstraintID ab = s.joint(a, b), bc = s.joint(b, c), dWorld = s.joint(d, nullptr);
    s.partition();

    ASSERT_EQ(s.out.nPartitions, 3);
    const int pa = primaryOf(s, a), pd = primaryOf(s, d), pl = primaryOf(s, lone);
    EXPECT_EQ(s.bodiesOf(pa), (Bodies{a, b, c}));
    EXPECT_EQ(s.constraintsOf(pa), (Constraints{ab, bc}));
    EXPECT_EQ(s.bodiesOf(pd), (Bodies{d}));
    EXPECT_EQ(s.constraintsOf(pd), (Constraints{dWorld}));
    EXPECT_EQ(s.bodiesOf(pl), (Bodies{lone}));
    EXPECT_EQ(s.out.constraintCount[pl], 0);
    EXPECT_EQ(s.out.totalBodies, 5);
    EXPECT_EQ(s.out.totalConstraints, 3);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(s.out.secondary[p], 0);
        EXPECT_EQ(s.out.pgroupIndex[p], INT_MAX);
        EXPECT_EQ(s.out.couplingIterations[p], 0);
        for (int i = 0; i < s.out.bodyCount[p]; ++i) {
            LokdBody *body = s.out.bodies[s.out.bodyStart[p] + i];
            EXPECT_EQ(s.out.korBodies[s.out.bodyStart[p] + i], &body->korBody);
            EXPECT_EQ(body->partition, p);
            EXPECT_EQ(body->korBody.partition_index, p);
        }
    }
    // Every placed constraint waits to be packed once; colours are clean again.
    for (LokdConstraintID k : {ab, bc, dWorld}) {
        EXPECT_EQ(k->bclH.gflag, 1);
        EXPECT_EQ(k->partitionData.color, 0);
        EXPECT_EQ(k->partitionData.pgroup, INT_MAX);
    }
    for (LokdBody *body : {a, b, c, d, lone})
        EXPECT_EQ(body->node_data.color, kLokdGraphNodeWhite);
}

TEST(Partition, RestingBodyJoinedToAMovingOneWakes)
{
    PartitionScene s;
    LokdBody *moving = s.body();
    LokdBody *asleep = s.body(false);
    LokdBody *asleepBeyond = s.body(false);
    s.joint(moving, asleep);
    s.joint(asleep, asleepBeyond);
    sEnableCalls = 0;
    KdtWorldSetEnableCallback(s.world, countEnable);
    KdtBodySetLinearVelocity(moving, 1, 0, 0);
    KdtPartitionParamsSetAutoDisable(&s.params, 1);
    s.partition();

    ASSERT_EQ(s.out.nPartitions, 1);
    EXPECT_EQ(s.bodiesOf(0), (Bodies{moving, asleep, asleepBeyond}));
    EXPECT_TRUE(KdtBodyIsEnabled(asleep));
    EXPECT_TRUE(KdtBodyIsEnabled(asleepBeyond));
    EXPECT_EQ(sEnableCalls, 2);
    EXPECT_EQ(KdtWorldGetEnabledBodies(s.world), 3);
}

TEST(Partition, RestingIslandsGoToSleepAndLeaveTheOutput)
{
    PartitionScene s;
    sDisableCalls = 0;
    KdtWorldSetDisableCallback(s.world, countDisable);
    KdtPartitionParamsSetAutoDisable(&s.params, 1);
    LokdBody *a = s.body(), *b = s.body(), *c = s.body(), *awake = s.body();
    s.joint(a, b);
    for (LokdBody *body : {a, b, c})
        PartitionScene::rest(body);
    KdtBodyAddForce(a, 1, 2, 3);
    s.partition();

    // Only the body still inside its alive window keeps a partition.
    ASSERT_EQ(s.out.nPartitions, 1);
    EXPECT_EQ(s.bodiesOf(0), (Bodies{awake}));
    EXPECT_EQ(s.out.totalBodies, 1);
    EXPECT_EQ(s.out.totalConstraints, 0);
    EXPECT_EQ(sDisableCalls, 3);
    for (LokdBody *body : {a, b, c}) {
        EXPECT_FALSE(KdtBodyIsEnabled(body));
        EXPECT_EQ(body->partition, -1);
    }
    KaVector3 f, t;
    KdtBodyGetForce(a, f);
    EXPECT_EQ(f[0], 0.0);
    KdtBodyGetLastForces(a, f, t);
    EXPECT_EQ(f[1], 2.0);

    // Once the last one rests too, nothing is left to step.
    PartitionScene::rest(awake);
    s.partition();
    EXPECT_EQ(s.out.nPartitions, 0);
    EXPECT_EQ(KdtWorldGetEnabledBodies(s.world), 0);
}

TEST(Partition, AMovingBodyKeepsItsWholeIslandAwake)
{
    PartitionScene s;
    KdtPartitionParamsSetAutoDisable(&s.params, 1);
    LokdBody *a = s.body(), *b = s.body();
    s.joint(a, b);
    PartitionScene::rest(a);
    PartitionScene::rest(b);
    KdtBodySetAngularVelocity(b, 0, 0, 1);
    s.partition();
    ASSERT_EQ(s.out.nPartitions, 1);
    EXPECT_TRUE(KdtBodyIsEnabled(a));
}

TEST(Partition, MergedBodyIsNoSeedButIsPlacedWhenReached)
{
    PartitionScene s;
    LokdBody *root = s.body(), *merged = s.body(), *mergedAlone = s.body();
    merged->node_data.mergeRoot = root;
    mergedAlone->node_data.mergeRoot = root;
    s.joint(root, merged);
    s.partition();
    ASSERT_EQ(s.out.nPartitions, 1);
    EXPECT_EQ(s.bodiesOf(0), (Bodies{root, merged}));
    EXPECT_EQ(mergedAlone->partition, -1);
}

// A constraint to a kinematic body: one dynamic body is reason enough to join.
TEST(Partition, KinematicPartnerJoinsTheDynamicBodysPartitionUnlessWeak)
{
    for (int crossGrouping = 0; crossGrouping < 2; ++crossGrouping) {
        SCOPED_TRACE(crossGrouping);
        PartitionScene s;
        KdtPartitionParamsSetCrossGroupingEnabled(&s.params, crossGrouping);
        LokdBody *dyn = s.body(), *kin = s.body();
        KdtBodyKinematic(kin);
        LokdConstraintID c = s.joint(dyn, kin);
        s.partition();
        ASSERT_EQ(s.out.nPartitions, 1);
        EXPECT_EQ(s.bodiesOf(0), (Bodies{dyn}));
        EXPECT_EQ(s.constraintsOf(0), (Constraints{c}));
    }

    PartitionScene s;
    KdtPartitionParamsSetCrossGroupingEnabled(&s.params, 1);
    LokdBody *dyn = s.body(), *kin = s.body();
    KdtBodyKinematic(kin);
    LokdConstraintID c = s.joint(dyn, kin, /*weak*/ true);
    s.partition();
    // The weak constraint is a cross constraint, stepped in a secondary
    // partition coupled to the dynamic body's primary one.
    ASSERT_EQ(s.out.nPartitions, 2);
    EXPECT_EQ(s.out.crossConstraintCount, 1);
    EXPECT_EQ(s.out.secondary[0], 0);
    EXPECT_EQ(s.out.constraintCount[0], 0);
    EXPECT_EQ(s.out.secondary[1], 1);
    EXPECT_EQ(s.constraintsOf(1), (Constraints{c}));
    EXPECT_EQ(s.bodiesOf(1), (Bodies{dyn}));
    EXPECT_EQ(s.out.pgroupIndex[0], 0);
    EXPECT_EQ(s.out.pgroupIndex[1], 0);
}

TEST(Partition, MovingKinematicBodyKeepsItsPartitionAwakeOnlyWithCrossGrouping)
{
    for (int crossGrouping = 0; crossGrouping < 2; ++crossGrouping) {
        SCOPED_TRACE(crossGrouping);
        PartitionScene s;
        KdtPartitionParamsSetAutoDisable(&s.params, 1);
        KdtPartitionParamsSetCrossGroupingEnabled(&s.params, crossGrouping);
        LokdBody *dyn = s.body(), *kin = s.body();
        KdtBodyKinematic(kin);
        KdtBodySetLinearVelocity(kin, 0, 1, 0);
        s.joint(dyn, kin);
        PartitionScene::rest(dyn);
        s.partition();
        EXPECT_EQ(s.out.nPartitions, crossGrouping);
        EXPECT_EQ(KdtBodyIsEnabled(dyn) != 0, crossGrouping == 1);
        if (crossGrouping) {
            EXPECT_EQ(s.out.touchesMovingKinematic[0], 1);
        }
    }
}

// A chain whose first body is of group 0 and the rest of group 1: the walk
// from the group-0 seed goes `depth` bodies into the other group and stops; the
// rest of the chain is a partition of its own, coupled through the crossing.
TEST(Partition, DepthLimitSplitsAChainOfTwoGroups)
{
    PartitionScene s;
    KdtPartitionParamsSetCrossGroupingEnabled(&s.params, 1);
    KdtPartitionParamsSetCrossGroupingDepth(&s.params, 5);
    std::vector<LokdBody *> chain;
    std::vector<LokdConstraintID> links;
    for (int i = 0; i < 20; ++i)
        chain.push_back(s.body(true, i == 0 ? 0 : 1));
    for (int i = 0; i + 1 < 20; ++i)
        links.push_back(s.joint(chain[i], chain[i + 1]));
    s.partition();

    ASSERT_EQ(s.out.nPartitions, 3);
    EXPECT_EQ(s.bodiesOf(0), Bodies(chain.begin(), chain.begin() + 6));
    EXPECT_EQ(s.constraintsOf(0), Constraints(links.begin(), links.begin() + 5));
    EXPECT_EQ(s.bodiesOf(1), Bodies(chain.begin() + 6, chain.end()));
    EXPECT_EQ(s.constraintsOf(1), Constraints(links.begin() + 6, links.end()));
    EXPECT_EQ(s.out.secondary[2], 1);
    EXPECT_EQ(s.constraintsOf(2), (Constraints{links[5]}));
    EXPECT_EQ(s.bodiesOf(2), (Bodies{chain[5], chain[6]}));
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(s.out.pgroupIndex[p], 0);
        EXPECT_GT(s.out.couplingIterations[p], 0);
    }
    EXPECT_EQ(s.out.crossCount[0], 1);
    EXPECT_EQ(s.out.crossCount[1], 1);
}

// Weak links cross every partition boundary: 20 single-body partitions joined
// by 19 cross constraints, gathered into secondary partitions of at most
// maxSecondarySize constraints, all in the group of the smallest partition.
TEST(Partition, CrossConstraintsFormBoundedSecondaryPartitionsOfOneGroup)
{
    PartitionScene s;
    KdtPartitionParamsSetCrossGroupingEnabled(&s.params, 1);
    KdtPartitionParamsSetAutoDisable(&s.params, 1);
    std::vector<LokdBody *> chain;
    for (int i = 0; i < 20; ++i)
        chain.push_back(s.body());
    for (int i = 0; i + 1 < 20; ++i)
        s.joint(chain[i], chain[i + 1], /*weak*/ true);
    for (LokdBody *b : chain)
        PartitionScene::rest(b); // coupled partitions are never put to sleep
    s.partition();

    ASSERT_EQ(s.out.nPartitions, 22);
    int secondaryConstraints = 0;
    for (int p = 0; p < 20; ++p) {
        EXPECT_EQ(s.out.secondary[p], 0);
        EXPECT_EQ(s.out.bodyCount[p], 1);
        EXPECT_EQ(s.out.constraintCount[p], 0);
    }
    for (int p = 20; p < 22; ++p) {
        EXPECT_EQ(s.out.secondary[p], 1);
        EXPECT_LE(s.out.constraintCount[p], 10);
        secondaryConstraints += s.out.constraintCount[p];
        // Each body of a secondary partition appears once in it.
        EXPECT_EQ((int)s.bodiesOf(p).size(), s.out.bodyCount[p]);
    }
    EXPECT_EQ(secondaryConstraints, 19);
    for (int p = 0; p < 22; ++p)
        EXPECT_EQ(s.out.pgroupIndex[p], 0) << p;
    for (LokdBody *b : chain)
        EXPECT_TRUE(KdtBodyIsEnabled(b));
}

// A cross constraint can reach a body that no walk would place: asleep beyond
// the depth limit. Such a body is woken and gets a partition of its own, so
// the grouping never works on a stale partition index.
TEST(Partition, SleepingBodyBeyondACrossConstraintIsWokenAndPlaced)
{
    PartitionScene s;
    KdtPartitionParamsSetCrossGroupingEnabled(&s.params, 1);
    KdtPartitionParamsSetCrossGroupingDepth(&s.params, 1);
    LokdBody *seed = s.body(true, 0), *near = s.body(true, 1), *far = s.body(false, 1);
    s.joint(seed, near);
    LokdConstraintID crossing = s.joint(near, far);
    far->korBody.partition_index = 1000; // stale from long ago
    s.partition();

    ASSERT_EQ(s.out.nPartitions, 3);
    EXPECT_EQ(s.bodiesOf(0), (Bodies{seed, near}));
    EXPECT_EQ(s.bodiesOf(1), (Bodies{far}));
    EXPECT_TRUE(KdtBodyIsEnabled(far));
    EXPECT_EQ(s.out.secondary[2], 1);
    EXPECT_EQ(s.constraintsOf(2), (Constraints{crossing}));
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(s.out.pgroupIndex[p], 0);
}

TEST(Partition, EmptyEnabledListGivesNoPartitionAndNullArgumentsAreIgnored)
{
    PartitionScene s;
    s.body(false);
    s.partition();
    EXPECT_EQ(s.out.nPartitions, 0);
    KdtPartition(nullptr, nullptr, &s.params);
    KdtPartition(nullptr, &s.out, nullptr);
    KdtPartitionParamsCallPartitioner(nullptr, &s.out, nullptr);
}

TEST(PartitionParams, DefaultsAndSetters)
{
    LokdPartitionParameters p;
    KdtPartitionParamsInit(&p);
    EXPECT_EQ(KdtPartitionParamsGetCrossGroupingEnabled(&p), 0);
    EXPECT_EQ(KdtPartitionParamsGetAutoDisable(&p), 1);
    EXPECT_EQ(p.maxSecondarySize, 10);
    EXPECT_EQ(KdtPartitionParamsGetPartitioner(&p), &KdtPartition);
    EXPECT_EQ(KdtPartitionParamsGetCallback(&p), &KdtWorldPartitionAutoDisable);
    EXPECT_EQ(KdtPartitionParamsGetCrossGroupingDepth(&p), 5);
    EXPECT_EQ(KdtPartitionParamsSetCrossGroupingDepth(&p, 7), 5);
    EXPECT_EQ(KdtPartitionParamsGetCrossGroupingDepth(&p), 7);
    KdtPartitionParamsSetAutoDisable(&p, 0);
    EXPECT_EQ(KdtPartitionParamsGetCallback(&p), nullptr);
    KdtPartitionParamsSetAutoDisable(&p, 1);
    EXPECT_EQ(KdtPartitionParamsGetCallback(&p), &KdtWorldPartitionAutoDisable);
    EXPECT_EQ(KdtPartitionParamsGetAutoDisable(nullptr), 0);
}

TEST(PartitionOutput, ResizeGrowsKeepsContentAndNeverShrinks)
{
    LokdPartitionOutput out;
    KdtPartitionOutputInit(&out);
    EXPECT_EQ(out.seedCount, -1);
    ASSERT_TRUE(KdtPartitionOutputResize(&out, 4, 8, 6, &KaMemoryAPI));
    EXPECT_EQ(out.maxPartition, 4);
    EXPECT_EQ(out.maxBodies, 8);
    EXPECT_EQ(out.maxConstraints, 6);
    out.bodyStart[3] = 42;
    out.seedCount = 3;
    ASSERT_TRUE(KdtPartitionOutputResize(&out, 40, 2, 2, nullptr));
    EXPECT_EQ(out.maxPartition, 40);
    EXPECT_EQ(out.maxBodies, 8);
    EXPECT_EQ(out.bodyStart[3], 42);
    EXPECT_EQ(out.seedCount, -1);
    KdtPartitionOutputFree(&out, nullptr);
    EXPECT_EQ(out.maxPartition, 0);
    EXPECT_EQ(out.bodies, nullptr);
}


// Solver-group records of the world for the partitioner: group 0 limits
// partitions to 3 bodies and allows 2 coupling iterations; group 1 walks at
// most 1 body deep into other groups.
struct GroupedScene : PartitionScene {
    ZkSolverParameters groups[2];
    ZkSolverParameters *table[2] = {&groups[0], &groups[1]};
    GroupedScene()
    {
        for (int i = 0; i < 2; ++i) {
            groups[i].world = world;
            groups[i].solverGroup = groups[i].secondarySolverGroup = i;
            groups[i].partitionCrossGroupingDepth = -1;
            groups[i].partitionPartMaxCount = -1;
        }
        groups[0].partitionPartMaxCount = 3;
        groups[0].korParameters.max_coupling_iterations = 2;
        groups[1].partitionCrossGroupingDepth = 1;
        world->solverGroups = table;
        world->solverGroupCount = 2;
        KdtPartitionParamsSetCrossGroupingEnabled(&params, 1);
    }
    ~GroupedScene()
    {
        world->solverGroups = nullptr;
        world->solverGroupCount = 0;
    }
};

TEST(Partition, SolverGroupLimitsThePartitionSizeAndItsCouplingIterations)
{
    GroupedScene s;
    std::vector<LokdBody *> chain;
    for (int i = 0; i < 7; ++i)
        chain.push_back(s.body(true, 0));
    for (int i = 0; i + 1 < 7; ++i)
        s.joint(chain[i], chain[i + 1]);
    s.partition();

    int primaryBodies = 0;
    ASSERT_GT(s.out.crossConstraintCount, 0);
    for (int p = 0; p < s.out.nPartitions; ++p) {
        if (!s.out.secondary[p]) {
            EXPECT_LE(s.out.bodyCount[p], 3);
            primaryBodies += s.out.bodyCount[p];
        }
        EXPECT_EQ(s.out.pgroupIndex[p], 0);
        EXPECT_EQ(s.out.couplingIterations[p], 2);
    }
    EXPECT_EQ(primaryBodies, 7);
}

TEST(Partition, SolverGroupOverridesTheDepthLimit)
{
    GroupedScene s;
    KdtPartitionParamsSetCrossGroupingDepth(&s.params, 5);
    // The seed of group 1 walks one body deep into group 2 (which the world
    // has no record of), then stops, although the world's depth is 5.
    LokdBody *seed = s.body(true, 1), *a = s.body(true, 2), *b = s.body(true, 2);
    s.joint(seed, a);
    LokdConstraintID crossing = s.joint(a, b);
    s.partition();
    ASSERT_EQ(s.out.nPartitions, 3);
    EXPECT_EQ(s.bodiesOf(0), (Bodies{seed, a}));
    EXPECT_EQ(s.bodiesOf(1), (Bodies{b}));
    EXPECT_EQ(s.constraintsOf(2), (Constraints{crossing}));
}

} // namespace

} // namespace test_partition
