/*
 * Tests how a body's list of constraints is walked, disabled and destroyed, and how moving a body
 * while updating its attachments leaves a joint's world position and axes unchanged. The fixture
 * builds a fresh world with two bodies and two enabled ball-and-socket joints from body 0 to body
 * 1. Each test then acts through one body and checks both bodies' lists, the constraint pool or
 * the joint's frame. TearDown destroys the world, which takes the bodies and joints with it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kaglobals/include/kamath.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtworld.h"
#include "test_constraint_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_bodyconstraints {

namespace {

// Body 0 carries two enabled ball-and-socket joints to body 1.
class BodyConstraintsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = KdtWorldCreate(4, 4);
        b0 = KdtBodyCreate(world);
        b1 = KdtBodyCreate(world);
        KdtBodySetPosition(b1, 2, 0, 0);
        for (auto &c : joints) {
            c = KdtBSJointCreate(world);
            KdtConstraintSetBodies(c, b0, b1);
            KdtConstraintEnable(c);
        }
    }
    void TearDown() override { KdtWorldDestroy(world); }

    LokdWorld *world = nullptr;
    LokdBody *b0 = nullptr;
    LokdBody *b1 = nullptr;
    LokdConstraintID joints[2] = {};
};

void countVisit(LokdConstraintID c, void *data)
{
    // The walk marks each constraint as visited while the callback runs. The test then checks that
    // every mark is back to 0 afterwards.
    EXPECT_EQ(c->visited, 1);
    ++*static_cast<int *>(data);
}

TEST_F(BodyConstraintsTest, ForAllVisitsEachConstraintOnceAndClearsTheMarks)
{
    int visits = 0;
    KdtBodyForAllConstraints(b0, countVisit, &visits);
    EXPECT_EQ(visits, 2);
    for (auto c : joints)
        EXPECT_EQ(c->visited, 0);
}

TEST_F(BodyConstraintsTest, DisableEmptiesTheListAndDestroyGivesTheRecordsBack)
{
    KdtBodyDisableConstraints(b0);
    EXPECT_EQ(b0->constraints, nullptr);
    EXPECT_EQ(b1->constraints, nullptr);
    for (auto c : joints)
        EXPECT_FALSE(KdtConstraintIsEnabled(c));
    for (auto c : joints)
        KdtConstraintEnable(c);
    // Both joints are re-enabled before the count is taken. Destroying through body 1 must then
    // return both records to the pool and also empty body 0's list, since each joint links both
    // bodies.
    int before = LokPoolGetUsedCount(&world->constraintPool);
    KdtBodyDestroyConstraints(b1);
    EXPECT_EQ(b0->constraints, nullptr);
    EXPECT_EQ(LokPoolGetUsedCount(&world->constraintPool), before - 2);
}

TEST_F(BodyConstraintsTest, MovingWithUpdateKeepsTheWorldAttachment)
{
    KdtConstraintSetPosition(joints[0], 1, 0.5, 0);
    KaVector3 before, after;
    KdtConstraintGetPosition(joints[0], before);
    KaVector3 axisBefore, secondBefore;
    KdtConstraintBodyGetAxes(joints[0], 1, axisBefore, secondBefore);

    // Turn body 1 a quarter turn about z and move it: the joint stays put in
    // the world, so its position relative to body 1 changes.
    KaMatrix4 tm;
    KaMatrix4MakeIdentity(tm);
    // Row 0 becomes (0, 1, 0) and row 1 becomes (-1, 0, 0): for row vectors, local x maps to world
    // y, which is a quarter turn about z. The translation is (3, 1, 0).
    tm[0] = 0, tm[1] = 1, tm[4] = -1, tm[5] = 0;
    tm[12] = 3, tm[13] = 1;
    KdtBodySetTransformAndUpdateConstraintAttachments(b1, tm);
    KdtConstraintBodyGetPosition(joints[0], 1, after);
    // The world position read through body 1 must equal the one set before the move, so the stored
    // body-relative attachment was rewritten.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(after[i], before[i], 1e-12);
    KaVector3 axis, second;
    KdtConstraintBodyGetAxes(joints[0], 1, axis, second);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(axis[i], axisBefore[i], 1e-12);
        EXPECT_NEAR(second[i], secondBefore[i], 1e-12);
    }
    // The body's own transform took the new translation.
    EXPECT_NEAR(b1->transform[12], 3, 1e-15);
}

} // namespace

} // namespace test_bodyconstraints
