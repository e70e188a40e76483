// Limit, motor and friction rows: the angle carried across turns, the motor
// handing over to the lock, stop, lock and motor rows, and friction bounds.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "kdtbcl/src/kdtbcllimitrows.h"
#include "rows_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_rows_limits {

using rowtest::Scene;

namespace {

// Frames of two slots: slot 1 the identity, slot 0 turned by theta about
// the common primary axis x.
void turnedFrames(KaMatrix4 frames[2], double theta)
{
    KaMatrix4MakeIdentity(frames[0]);
    KaMatrix4MakeIdentity(frames[1]);
    const double c = std::cos(theta), s = std::sin(theta);
    // Rows are axes: secondary (0, c, s), normal (0, -s, c).
    frames[0][5] = c, frames[0][6] = s;
    frames[0][9] = -s, frames[0][10] = c;
}

LokdcLimit freshLimit(int type, int axisBody)
{
    LokdcLimit l;
    std::memset(&l, 0, sizeof l);
    KdtLimitReset(&l);
    l.type = type;
    l.axis = 0;
    l.axisBody = axisBody;
    return l;
}

void setStops(LokdcLimit &l, double lower, double upper)
{
    LokdcSingleLimit s;
    KdtSingleLimitReset(&s);
    KdtSingleLimitSetStop(&s, upper);
    KdtLimitSetUpperLimit(&l, &s);
    KdtSingleLimitSetStop(&s, lower);
    KdtLimitSetLowerLimit(&l, &s);
    KdtLimitActivateLimits(&l, 1);
}

// A row view over plain arrays.
struct Rows {
    double xi[4] = {}, c[4] = {}, lo[4] = {}, hi[4] = {}, eps[4] = {}, gamma[4] = {};
    int flags[4] = {};
    KdtKorJacobianBuffer J[2] = {};
    KdtKorRowView view{xi, c, lo, hi, eps, gamma, J, flags};
};

} // namespace

TEST(LimitRows, AngleRunsOnAcrossHalfATurn)
{
    // The measured angle follows the turn both ways (slot 0 turned by +theta
    // about the primary axis reads +theta, for either axisBody) and carries
    // on past +-pi instead of jumping by 2 pi.
    for (int axisBody : {0, 1}) {
        LokdcLimit l = freshLimit(kLokdLimitAngular, axisBody);
        KaMatrix4 frames[2];
        const double path[] = {0.3, 3.1, 3.2, 4.5, 6.5, 4.0, 1.0, -2.0, -3.2, -6.0};
        for (double theta : path) {
            turnedFrames(frames, theta);
            KdtBclUpdateRotationalPosition(&l, frames);
            EXPECT_NEAR(l.position, theta, 1e-12) << axisBody << " " << theta;
        }
    }
    KaVector3 p = {std::cos(3.2), 0.0, std::sin(3.2)}, q = {1, 0, 0}, r = {0, 0, 1};
    EXPECT_NEAR(KdtBclUnwrapAngle(3.1, p, q, r), 3.2, 1e-12);
    EXPECT_NEAR(KdtBclUnwrapAngle(3.1 - 4 * M_PI, p, q, r), 3.2 - 4 * M_PI, 1e-12);
}

TEST(LimitRows, MotorPassingItsLockTargetLocks)
{
    LokdcLimit l = freshLimit(kLokdLimitAngular, 0);
    KdtLimitSetMotor(&l, 1.0, -5.0, 5.0);
    KdtLimitSetLockPosition(&l, 0.25);
    KdtLimitSetMotorStopAtLock(&l, 1);
    l.previousPosition = 0.2, l.position = 0.22; // not there yet
    EXPECT_EQ(KdtBclLimitNeedsRow(&l), 1);
    EXPECT_EQ(l.control, kLokdLimitMotorized);
    l.previousPosition = 0.22, l.position = 0.27; // passed it during the step
    EXPECT_EQ(KdtBclLimitNeedsRow(&l), 1);
    EXPECT_EQ(l.control, kLokdLimitLocked);
    // Without the flag the motor runs on.
    LokdcLimit m = freshLimit(kLokdLimitAngular, 0);
    KdtLimitSetMotor(&m, 1.0, -5.0, 5.0);
    KdtLimitSetLockPosition(&m, 0.25);
    m.previousPosition = 0.22, m.position = 0.27;
    KdtBclLimitNeedsRow(&m);
    EXPECT_EQ(m.control, kLokdLimitMotorized);
}

TEST(LimitRows, StopRowVelocityTermByMotorAndBounce)
{
    // Coordinate 0.6 past the upper stop 0.5, moving up at 2 with restitution
    // 0.5: the stop row pushes down only ([-maxForce, 0]); its target
    // velocity is the stop's speed less the bounce (0 - 0.5 x 2 = -1), or
    // the motor's when the motor drives down, away from the stop.
    const LokdConstraintParameters p = rowtest::Parameters(0.01);
    struct Case {
        double motor;
        double c;
    } cases[] = {{0.0, -1.0}, {3.0, -1.0}, {-0.7, -0.7}};
    for (const Case &k : cases) {
        LokdcLimit l = freshLimit(kLokdLimitLinear, 0);
        setStops(l, -0.5, 0.5);
        l.upper.restitution = 0.5;
        l.upper.maxForce = 40.0;
        if (k.motor != 0.0)
            KdtLimitSetMotor(&l, k.motor, -1.0, 1.0);
        l.position = 0.6;
        l.velocity = 2.0;
        KdtBclComputeLimitOvershoot(&l);
        ASSERT_EQ(KdtBclLimitNeedsRow(&l), 1);
        ASSERT_EQ(l.state, kLokdLimitAtStop);
        Rows r;
        KdtBclAddLimitRow(&r.view, &p, 0, &l);
        EXPECT_NEAR(r.xi[0], 0.1, 1e-15);
        EXPECT_NEAR(r.c[0], k.c, 1e-15) << k.motor;
        EXPECT_EQ(r.lo[0], -40.0);
        EXPECT_EQ(r.hi[0], 0.0);
        EXPECT_TRUE(r.flags[0] & kLokdRowSoftnessGiven);
    }
}

TEST(LimitRows, AtAStopWhileLockedTwoRowsStopFirst)
{
    Scene s;
    LokdBodyID b = s.addBody(1.0, 0.1, 0.0, 0.0, 0.0);
    LokdConstraintID c = s.add(KdtPrismaticCreate(s.world), b, nullptr, [](LokdConstraintID j) {
        KdtConstraintSetPosition(j, 0.0, 0.0, 0.0);
        KdtConstraintSetAxis(j, 1.0, 0.0, 0.0);
    });
    LokdLimitID l = KdtConstraintGetLimit(c, 0);
    setStops(*l, 0.2, 0.4);
    KdtLimitSetLock(l, 0.3, -7.0, 7.0);
    s.pack();
    ASSERT_EQ(s.rowCount[0], 7);
    const KdtKorInput *in = s.part.input;
    // Row 5: the stop row, one-sided (lower stop: pushes up only), error -0.2.
    EXPECT_NEAR(in->xi[5], -0.2, 1e-15);
    EXPECT_EQ(in->lo[5], 0.0);
    EXPECT_EQ(in->hi[5], DBL_MAX);
    // Row 6: the lock row to 0.3 within the lock's forces.
    EXPECT_NEAR(in->xi[6], -0.3, 1e-15);
    EXPECT_EQ(in->lo[6], -7.0);
    EXPECT_EQ(in->hi[6], 7.0);
    EXPECT_EQ(l->state, kLokdLimitAtStop);
}

TEST(LimitRows, MotorStopsShortOfAnActiveStop)
{
    // A motor whose next step would carry the coordinate past an active stop
    // asks for zero speed; otherwise for its own, as a velocity row of
    // softness loss / h.
    const LokdConstraintParameters p = rowtest::Parameters(0.01);
    for (double position : {0.45, 0.2}) {
        LokdcLimit l = freshLimit(kLokdLimitAngular, 0);
        setStops(l, -0.5, 0.5);
        KdtLimitSetMotor(&l, 10.0, -3.0, 4.0);
        KdtLimitSetMotorLoss(&l, 0.02);
        l.position = position;
        Rows r;
        r.flags[0] = kLokdRowAngular | kLokdRowPosition;
        KdtBclSetMotorRow(&r.view, &p, 0, &l);
        EXPECT_EQ(r.c[0], position + 0.01 * 10.0 > 0.5 ? 0.0 : 10.0) << position;
        EXPECT_EQ(r.lo[0], -3.0);
        EXPECT_EQ(r.hi[0], 4.0);
        EXPECT_NEAR(r.eps[0], 2.0, 1e-12);
        EXPECT_EQ(r.flags[0], kLokdRowAngular | kLokdRowVelocity | kLokdRowSoftnessGiven);
    }
}

TEST(LimitRows, MovingStopsAndLockTarget)
{
    // Stops moving at +1 and +2 per second over a 0.1 s step; a lock target
    // driven past the upper stop is put just inside it and stops moving.
    LokdConstraintParameters p = rowtest::Parameters(0.1);
    LokdcLimit l = freshLimit(kLokdLimitLinear, 0);
    setStops(l, 0.0, 1.0);
    KdtLimitSetLock(&l, 0.9, -1.0, 1.0);
    l.lower.stopVelocity = 1.0;
    l.upper.stopVelocity = 2.0;
    l.lockVelocity = 5.0;
    KdtBclMoveLimitStops(&l, &p);
    EXPECT_NEAR(l.lower.stop, 0.1, 1e-15);
    EXPECT_NEAR(l.upper.stop, 1.2, 1e-15);
    EXPECT_EQ(l.lockPosition, l.upper.stop - 1e-14); // just inside
    EXPECT_EQ(l.lockVelocity, 0.0);
    // Stops that would cross stay where they are.
    KdtLimitActivateLock(&l, 0);
    l.lower.stopVelocity = 30.0;
    l.upper.stopVelocity = 0.0;
    KdtBclMoveLimitStops(&l, &p);
    EXPECT_NEAR(l.lower.stop, 0.1, 1e-15);
}

TEST(FrictionRows, BoundsFollowTheMembersAndTheirLastStep)
{
    // Member 0: enabled, last step's row stuck (not at a bound): bounds
    // scaled by its static friction scale. Member 1: enabled, last row hit
    // its bound: full bounds. Member 2: maximum force 0: no row, forgets its
    // row. Member 3 (angular): enabled, no previous row.
    Scene s;
    LokdBodyID b = s.addBody(1.0, 0.1, 0.0, 0.0, 0.0);
    LokdConstraintID c = s.add(KdtBSJointCreate(s.world), b, nullptr, [](LokdConstraintID j) {
        KdtConstraintSetPosition(j, 0.0, 1.0, 0.0);
    });
    LokdBclHeader &h = c->bclH;
    for (int i = 0; i < 4; ++i) {
        KdtConstraintFrictionSetEnabled(&h.friction[i], true);
        h.friction[i].maxForce = 10.0;
        h.friction[i].staticFrictionScale = 1.5;
        h.friction[i].loss = 0.02;
    }
    h.friction[2].maxForce = 0.0;
    h.friction[0].lastStepRow = 3, h.rowFlags[3] = 0;
    h.friction[1].lastStepRow = 4, h.rowFlags[4] = 1 | 2;
    h.friction[2].lastStepRow = 5;
    s.pack();
    ASSERT_EQ(s.rowCount[0], 6);
    const KdtKorInput *in = s.part.input;
    const double bound[3] = {15.0, 10.0, 10.0};
    for (int r = 3; r < 6; ++r) {
        EXPECT_EQ(in->hi[r], bound[r - 3]) << r;
        EXPECT_EQ(in->lo[r], -bound[r - 3]) << r;
        EXPECT_NEAR(in->epsilon[r], 0.02 / 0.01, 1e-12);
        EXPECT_EQ(in->gamma[r], 0.0);
        EXPECT_EQ(in->xi[r], 0.0);
        EXPECT_TRUE(in->row_flags[r] & kLokdRowVelocity);
    }
    EXPECT_TRUE(in->row_flags[5] & kLokdRowAngular);
    EXPECT_EQ(h.friction[0].lastStepRow, 3);
    EXPECT_EQ(h.friction[1].lastStepRow, 4);
    EXPECT_EQ(h.friction[2].lastStepRow, 0);
    EXPECT_EQ(h.friction[3].lastStepRow, 5);
}

} // namespace test_rows_limits
