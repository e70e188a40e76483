#include <gtest/gtest.h>

#include <cmath>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtlimit.h"
#include "kdt/src/kdtworld.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_limit_position {

namespace {

// Coordinates measured from the bodies: a hinge about world z and a prismatic
// joint along world x between body 0 (fixed at the origin) and body 1.
class LimitPositionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = KdtWorldCreate(2, 2);
        b0 = KdtBodyCreate(world);
        b1 = KdtBodyCreate(world);
        hinge = KdtHingeCreate(world);
        KdtConstraintSetBodies(hinge, b0, b1);
        KdtConstraintSetAxis(hinge, 0, 0, 1);
        slider = KdtPrismaticCreate(world);
        KdtConstraintSetBodies(slider, b0, b1);
        KdtConstraintSetAxis(slider, 1, 0, 0);
    }
    void TearDown() override { KdtWorldDestroy(world); }

    // Turns body 1 by angle (rad) about world z.
    void turnBody1(KaReal angle) { KdtBodySetQuaternion(b1, std::cos(angle / 2), 0, 0, std::sin(angle / 2)); }

    LokdWorld *world;
    LokdBody *b0, *b1;
    LokdConstraintID hinge, slider;
};

TEST_F(LimitPositionTest, HingeAngleIsTheRelativeTurnAboutTheAxis)
{
    turnBody1(0.3);
    // The coordinate is body 0's angle seen from body 1: -0.3 rad.
    EXPECT_NEAR(KdtConstraintLimitGetCurrentPosition(hinge, 0), -0.3, 1e-12);
    // Measuring now leaves the stored coordinate alone.
    EXPECT_EQ(KdtConstraintLimitGetInternalPosition(hinge, 0), 0);
}

TEST_F(LimitPositionTest, AngleFollowedStepByStepDoesNotWrapAfterHalfATurn)
{
    const int steps = 60;
    const KaReal total = 3 * M_PI; // one and a half turns
    for (int i = 1; i <= steps; ++i) {
        turnBody1(total * i / steps);
        KdtConstraintLimitMeasure(hinge, 0);
    }
    EXPECT_NEAR(KdtConstraintLimitGetInternalPosition(hinge, 0), -total, 1e-9);
    EXPECT_NEAR(KdtConstraintGetLimit(hinge, 0)->previousPosition, -total * (steps - 1) / steps, 1e-9);
}

TEST_F(LimitPositionTest, SlidingCoordinateIsTheSeparationAlongTheAxis)
{
    KdtBodySetPosition(b1, -0.4, 7, 0); // (p0 - p1) . x
    EXPECT_NEAR(KdtConstraintLimitGetCurrentPosition(slider, 0), 0.4, 1e-12);
}

TEST_F(LimitPositionTest, SettingTheCurrentPositionOnlyMovesTheOffset)
{
    KdtBodySetPosition(b1, -0.4, 0, 0);
    KdtConstraintLimitSetCurrentPosition(slider, 0, 2.5);
    EXPECT_NEAR(KdtConstraintLimitGetCurrentPosition(slider, 0), 2.5, 1e-12);
    EXPECT_NEAR(KdtLimitGetOffset(KdtConstraintGetLimit(slider, 0)), 2.1, 1e-12);
    KdtBodySetPosition(b1, -1.4, 0, 0); // one metre further
    EXPECT_NEAR(KdtConstraintLimitGetCurrentPosition(slider, 0), 3.5, 1e-12);
}

TEST_F(LimitPositionTest, StoredPositionIsReportedWhileTheStopsAreActive)
{
    KdtBodySetPosition(b1, -0.4, 0, 0);
    KdtConstraintLimitSetInternalPosition(slider, 0, 0.1);
    EXPECT_NEAR(KdtConstraintLimitGetPosition(slider, 0), 0.4, 1e-12); // inactive: measured now
    KdtLimitActivateLimits(KdtConstraintGetLimit(slider, 0), 1);
    EXPECT_EQ(KdtConstraintLimitGetPosition(slider, 0), 0.1);
}

TEST_F(LimitPositionTest, LimitForceIsTheServingRowsForceOnlyWhileItActs)
{
    LokdLimitID l = KdtConstraintGetLimit(hinge, 0);
    l->row = 5;
    hinge->bclH.rowForce[5] = 42;
    EXPECT_EQ(KdtConstraintLimitGetForce(hinge, 0), 0);
    KdtLimitSetMotor(l, 1, 10, -10);
    EXPECT_EQ(KdtConstraintLimitGetForce(hinge, 0), 42);
    KdtLimitActivateMotor(l, 0);
    KdtLimitSetState(l, kLokdLimitAtStop);
    EXPECT_EQ(KdtConstraintLimitGetForce(hinge, 0), 42);
}

TEST_F(LimitPositionTest, ReplacingALimitNeedsTheSameKind)
{
    LokdcLimit replacement = *KdtConstraintGetLimit(slider, 0);
    replacement.lockPosition = 0.7;
    KdtConstraintSetLimit(slider, &replacement, 0);
    EXPECT_EQ(KdtLimitGetLockPosition(KdtConstraintGetLimit(slider, 0)), 0.7);
    KdtConstraintSetLimit(slider, &replacement, 1); // no such limit: nothing
}

} // namespace

} // namespace test_limit_position
