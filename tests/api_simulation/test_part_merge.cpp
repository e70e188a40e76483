#include <gtest/gtest.h>

#include <cmath>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/simulation/zkmassproperties.h"
#include "api/simulation/zkpart.h"
#include "entity_fixture.h"
#include "kdt/src/kdtbody.h"
#include "part_fixture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_part_merge {

using namespace Zk;
using entity_fixture::Capture;
using part_fixture::kG;
using part_fixture::PartScene;

namespace {

void expectSameRecord(const ZkMassProperties &a, const ZkMassProperties &b, double tol)
{
    EXPECT_NEAR(a.getMass(), b.getMass(), tol * b.getMass());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a.getCOMPositionLocal()[i], b.getCOMPositionLocal()[i], tol) << i;
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a.getInertiaTensorLocal()[i][j], b.getInertiaTensorLocal()[i][j], tol) << i << "," << j;
    }
}

} // namespace

struct MergeTest : PartScene {
    // Two dynamic boxes in the universe: A at the origin (1 x 1 x 1, 1000
    // kg), B 2 m along x (0.5 x 0.5 x 0.5, 125 kg).
    ZkPart *a = nullptr;
    ZkPart *b = nullptr;
    void SetUp() override
    {
        PartScene::SetUp();
        const double pa[3] = {0, 0, 0}, pb[3] = {2, 0, 0};
        a = boxPart(1, 1, 1, pa, true, 1000);
        b = boxPart(0.5, 0.5, 0.5, pb, true, 1000);
        ASSERT_TRUE(universe->addEntity(a));
        ASSERT_TRUE(universe->addEntity(b));
    }
};

TEST_F(MergeTest, MergedChildGivesItsMassAndFollowsItsParent)
{
    Capture capture;
    ZkMassProperties ownA(a);
    ownA.copy(a->getMassProperties());
    ASSERT_TRUE(b->setMergeParent(a));
    EXPECT_FALSE(b->setMergeParent(a));
    EXPECT_EQ(b->getMergeParent(), a);
    EXPECT_EQ(b->getMergeRoot(), a);
    EXPECT_FALSE(b->isMergeRoot());
    EXPECT_TRUE(a->isMergeRoot());
    EXPECT_EQ(b->getRootLokdBody(), a->getLokdBody());
    // The body of A carries both: 1125 kg, centre at 250/1125 m along x.
    EXPECT_NEAR(KdtBodyGetMass(a->getLokdBody()), 1125.0, 1e-9);
    EXPECT_NEAR(a->getMergedMassProperties()->getCOMPositionLocal()[0], 250.0 / 1125.0, 1e-12);
    EXPECT_EQ(a->getMass(), 1000.0); // the own record
    EXPECT_NEAR(b->getMergeRootRelativeTransform()[3][0], 2.0, 1e-15);

    // A merged child refuses to change control; forces go to the root.
    b->setControl(ZkEntity::kControlNode);
    EXPECT_TRUE(capture.hasWarning("ZkPart::setControl: part must be separated from its parent"));
    EXPECT_TRUE(b->isControlledByDynamics());
    const ZkReal up[3] = {0, 0, 1125.0};
    b->addForce(up); // at B's origin: lifts the group and turns it about y
    step();
    const double h = 0.01;
    ZkReal v[3], w[3];
    a->getLinearVelocity(v);
    EXPECT_NEAR(v[2], h, 1e-12);
    a->getAngularVelocity(w);
    EXPECT_LT(w[1], 0.0);
    // After the step B stands where the group put it, with its velocity.
    ZkTransform expected;
    expected.compound(b->getMergeData()->relativeTransform, a->getTransform());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(b->getPosition()[i], expected[3][i], 1e-14) << i;
    ZkReal vb[3], va[3];
    b->getLinearVelocity(vb);
    KdtBodyGetVelocityAtPoint(a->getLokdBody(), b->getPosition().data(), va);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(vb[i], va[i], 1e-14);

    // Detaching the only child gives A back its own mass properties exactly.
    ASSERT_TRUE(b->setMergeParent(nullptr));
    expectSameRecord(*a->getMergedMassProperties(), ownA, 0);
    EXPECT_EQ(KdtBodyGetMass(a->getLokdBody()), 1000.0);
    EXPECT_EQ(b->getRootLokdBody(), b->getLokdBody());
}

TEST_F(MergeTest, MergeIsRefusedForFrozenParentsNodeDrivenChildrenAndLoops)
{
    Capture capture;
    ZkPart *node = new ZkPart();
    ASSERT_TRUE(universe->addEntity(node));
    EXPECT_FALSE(node->setMergeParent(a));
    EXPECT_TRUE(capture.hasWarning("Only dynamically controlled part can be merged"));
    a->freeze(true);
    EXPECT_FALSE(b->setMergeParent(a));
    EXPECT_TRUE(capture.hasWarning("Cannot merge to a frozen parent part"));
    a->freeze(false);
    ASSERT_TRUE(b->setMergeParent(a));
    EXPECT_FALSE(a->setMergeParent(b));
    EXPECT_TRUE(capture.hasWarning("a loop is not allowed"));
    EXPECT_TRUE(a->isMergeRoot());
    // Removing the root from the universe takes the tree apart.
    ASSERT_TRUE(universe->removeEntity(a));
    EXPECT_TRUE(b->isMergeRoot());
    delete a;
    a = nullptr;
}

// C merged to B merged to A: the root's merged record is the three bodies
// combined in A's frame, at every depth of the tree.
TEST_F(MergeTest, DeepTreesCombineExactly)
{
    const double pc[3] = {2, 1, 0.5};
    ZkPart *c = boxPart(0.2, 0.4, 0.6, pc, true, 500);
    c->setOrientationEulerXYZ(0.3, -0.2, 0.9);
    b->setOrientationEulerXYZ(0.1, 0.4, 0.0);
    ASSERT_TRUE(universe->addEntity(c));
    ASSERT_TRUE(b->setMergeParent(a));
    ASSERT_TRUE(c->setMergeParent(b));

    ZkMassProperties direct(a);
    direct.copy(a->getMassProperties());
    ZkMassProperties mb(b), mc(c);
    mb.copy(b->getMassProperties());
    mc.copy(c->getMassProperties());
    direct += mb;
    direct += mc;
    expectSameRecord(*a->getMergedMassProperties(), direct, 1e-12);

    // A mass change of the leaf reaches the root the same way.
    c->setMass(50.0);
    ZkMassProperties again(a);
    again.copy(a->getMassProperties());
    mc.copy(c->getMassProperties());
    again += mb;
    again += mc;
    expectSameRecord(*a->getMergedMassProperties(), again, 1e-12);
    EXPECT_NEAR(KdtBodyGetMass(a->getLokdBody()), again.getMass(), 1e-9);

    // Unmerging the middle part keeps C on B.
    b->unMerge();
    EXPECT_TRUE(b->isMergeRoot());
    EXPECT_TRUE(c->isMergeRoot());
}

// Followers of a node-driven leader move before the step, followers of a
// dynamic one after it: an update subscriber (between the two) sees the
// first at the leader's new place and the second still at its old one.
TEST_F(MergeTest, FollowersMoveBeforeOrAfterTheStepWithTheirLeader)
{
    struct Probe : ZkUniverse::UpdateSubscriber {
        ZkEntity *follower = nullptr;
        double x = 0;
        void update(ZkUniverse *) override { x = follower->getPosition()[0]; }
    } probe;
    universe->addUpdateSubscriber(&probe);

    ZkPart *leader = new ZkPart();
    ZkCollisionSensor *follower = new ZkCollisionSensor();
    ASSERT_TRUE(universe->addEntity(leader));
    ASSERT_TRUE(universe->addEntity(follower));
    follower->followEntity(leader, true, nullptr);
    probe.follower = follower;
    leader->setPosition(3, 0, 0);
    step();
    EXPECT_EQ(probe.x, 3.0);
    EXPECT_EQ(follower->getPosition()[0], 3.0);

    // A dynamic leader moving at 1 m/s along x.
    ZkCollisionSensor *dynamicFollower = new ZkCollisionSensor();
    ASSERT_TRUE(universe->addEntity(dynamicFollower));
    dynamicFollower->followEntity(a, true, nullptr);
    probe.follower = dynamicFollower;
    a->setLinearVelocity(1, 0, 0);
    step();
    EXPECT_EQ(probe.x, 0.0);
    EXPECT_NEAR(dynamicFollower->getPosition()[0], 0.01, 1e-15);
    EXPECT_EQ(dynamicFollower->getPosition()[0], a->getPosition()[0]);
    universe->removeUpdateSubscriber(&probe);
}

} // namespace test_part_merge
