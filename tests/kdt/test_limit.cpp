/*
 * Checks the limit record of one joint coordinate: its two stops, each holding a stop position, a
 * stiffness kept as compliance, damping, restitution and velocity, plus its motor and lock
 * controls with their force bounds. The fixture gives the limit a type, axis and body and then
 * resets it, so every test starts from the reset state and can see what reset keeps. Setter calls
 * write fields, which the tests read back through the getters or straight from the struct.
 * Messages from refused null handles are captured, and their text is checked only when KA_DEBUG is
 * set.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "kdt/src/kdtlimit.h"
#include "test_constraint_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_limit {

namespace {

class LimitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These fields are set before the reset so that the first test can show the reset leaves
        // them as they are.
        limit.type = kLokdLimitAngular;
        limit.axis = 2;
        limit.axisBody = 1;
        KdtLimitReset(&limit);
    }
    LokdcLimit limit;
};

TEST_F(LimitTest, ResetGivesAFreeLimitWithOpenStopsAndRigidLock)
{
    // After a reset the stops are fully open at -DBL_MAX and DBL_MAX, the motor and lock force
    // bounds are ±DBL_MAX, and the lock spring is rigid at DBL_MAX stiffness.
    EXPECT_EQ(KdtSingleLimitGetStop(KdtLimitGetLowerLimit(&limit)), -DBL_MAX);
    EXPECT_EQ(KdtSingleLimitGetStop(KdtLimitGetUpperLimit(&limit)), DBL_MAX);
    EXPECT_TRUE(KdtLimitIsFree(&limit));
    EXPECT_FALSE(KdtLimitIsActive(&limit));
    EXPECT_EQ(KdtLimitGetMotorMaxForce(&limit), DBL_MAX);
    EXPECT_EQ(KdtLimitGetMotorMinForce(&limit), -DBL_MAX);
    EXPECT_EQ(KdtLimitGetLockMaxForce(&limit), DBL_MAX);
    EXPECT_EQ(KdtLimitGetLockMinForce(&limit), -DBL_MAX);
    EXPECT_EQ(KdtLimitGetLockSpringStiffness(&limit), DBL_MAX);
    EXPECT_EQ(limit.lower.maxForce, DBL_MAX);
    // The coordinate's kind belongs to the joint, not to the limit's state.
    EXPECT_EQ(limit.type, kLokdLimitAngular);
    EXPECT_EQ(limit.axis, 2);
    EXPECT_EQ(limit.axisBody, 1);
}

struct StiffnessCase {
    // One row of the table: the stiffness given, the compliance expected in the field, and the
    // stiffness expected from the getter.
    KaReal given, storedCompliance, readBack;
};

TEST_F(LimitTest, StopStiffnessIsStoredAsComplianceOfItsMagnitude)
{
    // -50 and 50 are both stored as 1/50 = 0.02, because only the magnitude counts; DBL_MAX is
    // stored as compliance 0, and 0 is stored as compliance DBL_MAX and reads back as 1/DBL_MAX,
    // not as 0.
    const StiffnessCase cases[] = {
        {-50, 0.02, 50},
        {50, 0.02, 50},
        {DBL_MAX, 0, DBL_MAX},
        {0, DBL_MAX, 1 / DBL_MAX},
    };
    LokdcSingleLimit stop;
    KdtSingleLimitReset(&stop);
    for (const StiffnessCase &c : cases) {
        KdtSingleLimitSetStiffness(&stop, c.given);
        EXPECT_DOUBLE_EQ(stop.compliance, c.storedCompliance) << c.given;
        EXPECT_DOUBLE_EQ(KdtSingleLimitGetStiffness(&stop), c.readBack) << c.given;
    }
}

TEST_F(LimitTest, StopDampingAndRestitutionAreKeptInRange)
{
    LokdcSingleLimit stop;
    KdtSingleLimitReset(&stop);
    const struct {
        KaReal given, stored;
    } restitution[] = {{1.5, 1}, {-0.2, 0}, {0.4, 0.4}, {NAN, 0.4}}; // NaN is refused: the last value stays
    for (const auto &r : restitution) {
        KdtSingleLimitSetRestitution(&stop, r.given);
        EXPECT_EQ(KdtSingleLimitGetRestitution(&stop), r.stored) << r.given;
    }
    // A negative damping is stored as its magnitude: -3 reads back as 3.
    KdtSingleLimitSetDamping(&stop, -3);
    EXPECT_EQ(KdtSingleLimitGetDamping(&stop), 3);
}

TEST_F(LimitTest, SettingAStopCopiesItsPropertiesButNotItsVelocity)
{
    LokdcSingleLimit stop;
    KdtSingleLimitReset(&stop);
    KdtSingleLimitSetStop(&stop, -0.5);
    KdtSingleLimitSetStiffness(&stop, 200);
    KdtSingleLimitSetDamping(&stop, 4);
    KdtSingleLimitSetRestitution(&stop, 0.3);
    KdtSingleLimitSetVelocity(&stop, 7);
    // The stop position, stiffness, damping and restitution are copied into the lower stop, but
    // the velocity 7 is not: the lower stop reads 0.
    KdtLimitSetLowerLimit(&limit, &stop);
    const LokdcSingleLimit *lower = KdtLimitGetLowerLimit(&limit);
    EXPECT_EQ(lower->stop, -0.5);
    EXPECT_DOUBLE_EQ(KdtSingleLimitGetStiffness(KdtLimitGetLowerLimit(&limit)), 200);
    EXPECT_EQ(lower->damping, 4);
    EXPECT_EQ(lower->restitution, 0.3);
    EXPECT_EQ(lower->stopVelocity, 0);
}

TEST_F(LimitTest, CrossingStopsDragTheOtherStopAndClampTheLockPosition)
{
    LokdcSingleLimit stop;
    KdtSingleLimitReset(&stop);
    // Lock position -5 stays as it is when the upper stop is set to 1, since -5 still lies between
    // the stops.
    KdtLimitSetLockPosition(&limit, -5);
    KdtSingleLimitSetStop(&stop, 1);
    KdtLimitSetUpperLimit(&limit, &stop);
    EXPECT_EQ(KdtLimitGetLockPosition(&limit), -5);

    KdtSingleLimitSetStop(&stop, 2); // lower above the upper stop of 1
    // Lower stop 2 above upper stop 1 drags the upper stop up to 2 and clamps the lock position -5
    // up to 2.
    KdtLimitSetLowerLimit(&limit, &stop);
    EXPECT_EQ(KdtLimitGetUpperLimit(&limit)->stop, 2);
    EXPECT_EQ(KdtLimitGetLockPosition(&limit), 2);

    KdtSingleLimitSetStop(&stop, -3); // upper below the lower stop of 2
    // Upper stop -3 below lower stop 2 drags the lower stop down to -3 and moves the lock position
    // to -3.
    KdtLimitSetUpperLimit(&limit, &stop);
    EXPECT_EQ(KdtLimitGetLowerLimit(&limit)->stop, -3);
    EXPECT_EQ(KdtLimitGetLockPosition(&limit), -3);
}

TEST_F(LimitTest, MotorForcesAreOrderedWhicheverWayTheyAreGiven)
{
    const KaReal pairs[][2] = {{10, -10}, {-10, 10}};
    for (const auto &p : pairs) {
        KdtLimitReset(&limit);
        // The force arguments are given in both orders, and each time the maximum reads 10 and the
        // minimum -10.
        KdtLimitSetMotor(&limit, 1.5, p[0], p[1]);
        EXPECT_TRUE(KdtLimitIsMotorized(&limit));
        EXPECT_EQ(KdtLimitGetMotorDesiredVelocity(&limit), 1.5);
        EXPECT_EQ(KdtLimitGetMotorMaxForce(&limit), 10);
        EXPECT_EQ(KdtLimitGetMotorMinForce(&limit), -10);
    }
    // Lock forces 3 and -4 are already in order, so they are stored as given.
    KdtLimitSetLock(&limit, 0.25, 3, -4);
    EXPECT_TRUE(KdtLimitIsLocked(&limit));
    EXPECT_EQ(KdtLimitGetLockPosition(&limit), 0.25);
    EXPECT_EQ(KdtLimitGetLockMaxForce(&limit), 3);
    EXPECT_EQ(KdtLimitGetLockMinForce(&limit), -4);
}

TEST_F(LimitTest, MotorWithoutForceCannotBeActivated)
{
    // With both motor forces 0 the activation is refused and the limit stays free.
    KdtLimitSetMotorParameters(&limit, 1, 0, 0);
    KdtLimitActivateMotor(&limit, 1);
    EXPECT_TRUE(KdtLimitIsFree(&limit));
    // One nonzero force bound, -2, is enough for the motor to be activated.
    KdtLimitSetMotorParameters(&limit, 1, 0, -2);
    KdtLimitActivateMotor(&limit, 1);
    EXPECT_TRUE(KdtLimitIsMotorized(&limit));
    // Either activation switch with 0 frees whatever control was set.
    KdtLimitActivateLock(&limit, 0);
    EXPECT_TRUE(KdtLimitIsFree(&limit));
    KdtLimitActivateLock(&limit, 1);
    KdtLimitActivateMotor(&limit, 0);
    EXPECT_TRUE(KdtLimitIsFree(&limit));
}

TEST_F(LimitTest, DriveToPositionIsAProportionalServoSaturatingAtFullSpeed)
{
    // e = reported position - target; band 0.1, maximum speed 2.
    const struct {
        KaReal error, velocity;
    } cases[] = {{0.05, -1}, {-0.3, 2}, {0.3, -2}, {0, 0}, {-0.1, 2}};
    for (const auto &c : cases) {
        limit.position = 1.0;
        limit.offset = 0.5; // the servo works on the reported position
        // The reported position is 1.0 + 0.5 = 1.5, so the target 1.5 - e leaves error e; the
        // velocity is -2 * e / 0.1, clamped to ±2, so 0.05 gives -1, and -0.3, and also -0.1 at
        // the band edge, give the full 2. Forces 5 and -5 become the motor bounds.
        KdtLimitDriveToPosition(&limit, 1.5 - c.error, 0.1, 2, 5, -5);
        EXPECT_NEAR(KdtLimitGetMotorDesiredVelocity(&limit), c.velocity, 1e-12) << c.error;
        EXPECT_TRUE(KdtLimitIsMotorized(&limit));
        EXPECT_EQ(KdtLimitGetMotorMaxForce(&limit), 5);
    }
}

TEST_F(LimitTest, DriveToPositionWithZeroBandNeverAsksForNaN)
{
    // With a band of 0, the test expects 0 for target 0 and the full speed 2 for target 1, never
    // NaN.
    KdtLimitDriveToPosition(&limit, 0, 0, 2, 1, -1);
    EXPECT_EQ(KdtLimitGetMotorDesiredVelocity(&limit), 0);
    KdtLimitDriveToPosition(&limit, 1, 0, 2, 1, -1);
    EXPECT_EQ(KdtLimitGetMotorDesiredVelocity(&limit), 2);
}

TEST_F(LimitTest, LockSpringReadsBackWithLimpAsZero)
{
    const struct {
        KaReal given, compliance, readBack;
    } cases[] = {{2000, 1 / 2000.0, 2000}, {DBL_MAX, 0, DBL_MAX}, {0, DBL_MAX, 0}, {-4, -0.25, -4}};
    for (const auto &c : cases) {
        KdtLimitSetLockSpring(&limit, c.given, 7);
        EXPECT_DOUBLE_EQ(limit.lockSpringCompliance, c.compliance) << c.given;
        EXPECT_DOUBLE_EQ(KdtLimitGetLockSpringStiffness(&limit), c.readBack) << c.given;
        EXPECT_EQ(KdtLimitGetLockSpringDamping(&limit), 7);
    }
}

TEST_F(LimitTest, ReportedPositionAddsTheOffset)
{
    limit.position = 0.75;
    KdtLimitSetOffset(&limit, -0.25);
    // The reported position is position plus offset: 0.75 + -0.25 = 0.5.
    EXPECT_EQ(KdtLimitGetPosition(&limit), 0.5);
    // Any nonzero argument activates the limits; 5 gives kLokdLimitActive.
    KdtLimitActivateLimits(&limit, 5);
    EXPECT_EQ(KdtLimitGetState(&limit), kLokdLimitActive);
    // The state is stored as given, even the value 7.
    KdtLimitSetState(&limit, 7);
    EXPECT_EQ(KdtLimitGetState(&limit), 7);
    KdtLimitActivateLimits(&limit, 0);
    EXPECT_FALSE(KdtLimitIsActive(&limit));
}

TEST_F(LimitTest, NullHandlesAreRefusedWithoutACrash)
{
    MessageCapture capture;
    // Each null handle gets a zero or null result instead of a crash.
    EXPECT_EQ(KdtLimitGetPosition(nullptr), 0);
    EXPECT_EQ(KdtLimitSetMotor(nullptr, 1, 2, 3), 0);
    EXPECT_EQ(KdtSingleLimitGetStiffness(nullptr), 0);
    EXPECT_EQ(KdtLimitGetLowerLimit(nullptr), nullptr);
#if KA_DEBUG
    EXPECT_NE(capture.fatals().find("Invalid LokdLimitID detected in \"KdtLimitGetPosition\"().\n"),
              std::string::npos);
    EXPECT_NE(capture.fatals().find("Invalid LokdSingleLimitID detected in \"KdtSingleLimitGetStiffness\"()."),
              std::string::npos);
#else
    // Without KA_DEBUG no fatal message is recorded at all.
    EXPECT_EQ(capture.fatals(), "");
#endif
}

} // namespace

} // namespace test_limit
