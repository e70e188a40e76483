/*
 * Tests the car wheel and the wheel constraint through one fixture that runs once per type. Its
 * helpers pick the setter or getter that matches the parameter, so each test body reads the same
 * for both types. SetUp makes a world, a turned chassis, a wheel body and a spare body, and joins
 * chassis and wheel body before it sets the position and axes. The tests then read back the frames
 * in both attachment slots, the rates, the limits and the springs. They also follow the wheel
 * body's friction-direction callback through a body change, a reset, destruction and release.
 * Free-standing tests cover the spring setters of both types and the wheel table.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kaglobals/include/kamathvector.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtcarwheel.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtlimit.h"
#include "kdt/src/kdtwheel.h"
#include "kdt/src/kdtwheelconstraint.h"
#include "kdt/src/kdtworld.h"
#include "test_constraint_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_wheel {

namespace {

// A chassis turned 90 degrees about z at (0, 1, 0) and a wheel body at
// (1, 0, 0), joined at the wheel's centre with a vertical (y) steering axis
// and a lateral (z) spin axis. The turned chassis makes every frame
// conversion show.
class WheelTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // An ASSERT here ends SetUp and skips the test body, so no test runs against a null world.
        world = KdtWorldCreate(8, 8);
        ASSERT_NE(world, nullptr);
        chassis = KdtBodyCreate(world);
        wheelBody = KdtBodyCreate(world);
        spare = KdtBodyCreate(world);
        KdtBodySetPosition(chassis, 0, 1, 0);
        // h is both cos 45° and sin 45°, so (h, 0, 0, h) is the quarter turn about z that the
        // fixture comment describes, with the scalar part first.
        const KaReal h = std::sqrt(0.5);
        KdtBodySetQuaternion(chassis, h, 0, 0, h);
        KdtBodySetPosition(wheelBody, 1, 0, 0);
        KdtBodySetPosition(spare, 2, 0, 0);
        // Any parameter other than the car-wheel type makes a wheel constraint, so the helpers
        // below only need to test for the car wheel.
        wheel = GetParam() == kLokdConstraintTypeCarWheel2 ? KdtCarWheel2Create(world) : KdtWheelConstraintCreate(world);
        ASSERT_NE(wheel, nullptr);
        // The bodies are joined before the position and axes are set, and the tests read those
        // values back from both bodies' attachment slots.
        KdtConstraintSetBodies(wheel, chassis, wheelBody);
        setPosition(1, 0, 0);
        setSteeringAxis(0, 1, 0);
        setHingeAxis(0, 0, 1);
    }
    void TearDown() override { KdtWorldDestroy(world); }

    bool car() const { return GetParam() == kLokdConstraintTypeCarWheel2; }
    void setPosition(KaReal x, KaReal y, KaReal z)
    {
        // Each helper forwards to the car-wheel call or the wheel-constraint call, chosen by the
        // parameter through car().
        car() ? KdtCarWheel2SetPosition(wheel, x, y, z) : KdtWheelConstraintSetPosition(wheel, x, y, z);
    }
    void setSteeringAxis(KaReal x, KaReal y, KaReal z)
    {
        car() ? KdtCarWheel2SetSteeringAxis(wheel, x, y, z) : KdtWheelConstraintSetSteeringAxis(wheel, x, y, z);
    }
    void setHingeAxis(KaReal x, KaReal y, KaReal z)
    {
        car() ? KdtCarWheel2SetHingeAxis(wheel, x, y, z) : KdtWheelConstraintSetHingeAxis(wheel, x, y, z);
    }
    KaReal steeringRate()
    {
        return car() ? KdtCarWheel2GetSteeringAngleRate(wheel) : KdtWheelConstraintGetSteeringAngleRate(wheel);
    }
    KaReal hingeRate()
    {
        return car() ? KdtCarWheel2GetHingeAngleRate(wheel) : KdtWheelConstraintGetHingeAngleRate(wheel);
    }
    KaReal verticalRate()
    {
        return car() ? KdtCarWheel2GetSuspensionRate(wheel) : KdtWheelConstraintGetVerticalRate(wheel);
    }
    // Limit slots that the tests rely on: 0 is the suspension or vertical stop, 2 is steering for
    // both types, and the hinge sits at 1 on the car wheel but 3 on the wheel constraint.
    LokdLimitID limit(int i) { return KdtConstraintGetLimit(wheel, i); }
    LokdLimitID steering() { return limit(2); }
    LokdLimitID hinge() { return limit(car() ? 1 : 3); }

    LokdWorld *world = nullptr;
    LokdBody *chassis = nullptr, *wheelBody = nullptr, *spare = nullptr;
    LokdConstraintID wheel = nullptr;
};

// The name generator gives each instance a readable suffix instead of the parameter's number.
INSTANTIATE_TEST_SUITE_P(BothWheels, WheelTest,
                         ::testing::Values(int(kLokdConstraintTypeCarWheel2),
                                           int(kLokdConstraintTypeWheelConstraint)),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == kLokdConstraintTypeCarWheel2 ? "CarWheel"
                                                                                           : "WheelConstraint");
                         });

// The default tolerance of 1e-12 leaves room for the rounding in the turned chassis's frame
// conversions.
void expectVector(const KaReal *v, KaReal x, KaReal y, KaReal z, KaReal tol = 1e-12)
{
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

TEST_P(WheelTest, AxesAndPositionLandInBothSlotsInTheWorld)
{
    KaMatrix4 w0, w1;
    KdtConstraintGetWorldFrame(wheel, 0, w0);
    KdtConstraintGetWorldFrame(wheel, 1, w1);
    // Each 4x4 frame is read in columns of four: the steering axis, then the spin axis, then their
    // cross product, then the origin at the wheel's centre.
    for (const KaReal *w : {w0, w1}) {
        expectVector(w, 0, 1, 0);      // steering
        expectVector(w + 4, 0, 0, 1);  // spin
        expectVector(w + 8, 1, 0, 0);  // primary x secondary
        expectVector(w + 12, 1, 0, 0); // the wheel's centre
    }
    // The last entry of each attachment is the homogeneous 1, so both slots hold full transforms.
    EXPECT_EQ(wheel->bclH.attachment[0][15], 1);
    EXPECT_EQ(wheel->bclH.attachment[1][15], 1);

    KaVector3 axis;
    car() ? KdtCarWheel2GetSteeringAxis(wheel, axis) : KdtWheelConstraintGetSteeringAxis(wheel, axis);
    expectVector(axis, 0, 1, 0);
    car() ? KdtCarWheel2GetHingeAxis(wheel, axis) : KdtWheelConstraintGetHingeAxis(wheel, axis);
    expectVector(axis, 0, 0, 1);

    // A new steering axis keeps the spin axis, a zero one becomes (1, 0, 0),
    // and the normal follows primary x secondary in each body's frame.
    setSteeringAxis(0, 0, 0);
    // The worked case: (1, 0, 0) x (0, 0, 1) = (0, -1, 0), which is the normal expected below.
    KdtConstraintGetWorldFrame(wheel, 0, w0);
    expectVector(w0, 1, 0, 0);
    expectVector(w0 + 4, 0, 0, 1);
    expectVector(w0 + 8, 0, -1, 0);
}

TEST_P(WheelTest, HingeAxisMakesTheWheelSpinFastAboutIt)
{
    setHingeAxis(0, 0, -2); // the body takes the axis as given, the slots a unit one
    KaMatrix4 w1;
    KdtConstraintGetWorldFrame(wheel, 1, w1);
    // The slot holds the unit axis (0, 0, -1). The normal is then (0, 1, 0) x (0, 0, -1) = (-1, 0,
    // 0).
    expectVector(w1 + 4, 0, 0, -1);
    expectVector(w1 + 8, -1, 0, 0);
    // Setting the hinge axis turns on a fast spin axis on the wheel body only, never on the
    // chassis.
    EXPECT_TRUE(KdtBodyIsFastSpinAxisEnabled(wheelBody));
    KaVector3 spin;
    KdtBodyGetFastSpinAxis(wheelBody, spin);
    expectVector(spin, 0, 0, -1);
    EXPECT_FALSE(KdtBodyIsFastSpinAxisEnabled(chassis));
}

TEST_P(WheelTest, RatesFollowTheBodiesOnlyWhereTheySaySo)
{
    KdtBodySetAngularVelocity(chassis, 0.5, 2, 3);
    KdtBodySetAngularVelocity(wheelBody, 0, 7, 11);
    KdtBodySetLinearVelocity(chassis, 0, 4, 0);
    KdtBodySetLinearVelocity(wheelBody, 0, 1, 0);

    // Disabled: no solver bodies, so the steering and suspension rates are 0,
    // while the spin rate reads the bodies themselves.
    EXPECT_EQ(steeringRate(), 0);
    EXPECT_EQ(verticalRate(), 0);
    // While disabled, the spin rate is the difference of the z angular velocities: 11 - 3 = 8.
    EXPECT_DOUBLE_EQ(hingeRate(), 11 - 3);

    // Once enabled, the steering rate is the difference of the y angular velocities: 7 - 2 = 5.
    KdtConstraintEnable(wheel);
    ASSERT_TRUE(KdtConstraintIsEnabled(wheel));
    EXPECT_DOUBLE_EQ(steeringRate(), 7 - 2);
    // r = attachment - chassis centre = (1, -1, 0), a = (0, 1, 0):
    // (v0 - v1).a + w0.(r x a) = 3 + (0.5, 2, 3).(0, 0, 1) = 6.
    EXPECT_NEAR(verticalRate(), 6, 1e-12);
    KdtConstraintDisable(wheel);
}

TEST_P(WheelTest, SteeringLocksAtAnAngleOrWhereItIs)
{
    // A new steering limit already has the motor stop at lock set.
    EXPECT_EQ(KdtLimitGetMotorStopAtLock(steering()), 1);
    // Setting a steering angle locks the limit at that angle, with unbounded lock forces in both
    // directions.
    car() ? KdtCarWheel2SetSteeringAngle(wheel, 0.3) : KdtWheelConstraintSetSteeringAngle(wheel, 0.3);
    EXPECT_TRUE(car() ? KdtCarWheel2IsSteeringLocked(wheel) : KdtWheelConstraintIsSteeringLocked(wheel));
    EXPECT_EQ(car() ? KdtCarWheel2GetDesiredSteeringAngle(wheel) : KdtWheelConstraintGetDesiredSteeringAngle(wheel),
              0.3);
    EXPECT_EQ(KdtLimitGetLockMinForce(steering()), -DBL_MAX);
    EXPECT_EQ(KdtLimitGetLockMaxForce(steering()), DBL_MAX);

    car() ? KdtCarWheel2SetSteeringLimitedForceMotor(wheel, 1.5, 20, -10)
          : KdtWheelConstraintSetSteeringLimitedForceMotor(wheel, 1.5, 20, -10);
    EXPECT_TRUE(KdtLimitIsMotorized(steering()));
    EXPECT_EQ(car() ? KdtCarWheel2GetSteeringMotorDesiredVelocity(wheel)
                    : KdtWheelConstraintGetSteeringMotorDesiredVelocity(wheel),
              1.5);
    EXPECT_EQ(car() ? KdtCarWheel2GetSteeringMotorMaxForce(wheel) : KdtWheelConstraintGetSteeringMotorMaxForce(wheel),
              20);

    // Writing the limit's position directly stands in for a step's measurement. SetSteeringLock
    // then locks at that position rather than at the earlier 0.3.
    steering()->position = -0.25; // as the last step measured it
    car() ? KdtCarWheel2SetSteeringLock(wheel) : KdtWheelConstraintSetSteeringLock(wheel);
    EXPECT_TRUE(KdtLimitIsLocked(steering()));
    EXPECT_EQ(KdtLimitGetLockPosition(steering()), -0.25);

    car() ? KdtCarWheel2SetHingeLimitedForceMotor(wheel, -40, 0, 300)
          : KdtWheelConstraintSetHingeLimitedForceMotor(wheel, -40, 0, 300);
    EXPECT_TRUE(KdtLimitIsMotorized(hinge()));
    EXPECT_EQ(car() ? KdtCarWheel2GetHingeMotorDesiredVelocity(wheel)
                    : KdtWheelConstraintGetHingeMotorDesiredVelocity(wheel),
              -40);
    EXPECT_EQ(car() ? KdtCarWheel2GetHingeMotorMaxForce(wheel) : KdtWheelConstraintGetHingeMotorMaxForce(wheel), 300);
}

TEST_P(WheelTest, StopsAreWrittenAsGivenWithoutOrdering)
{
    // Both types share the signatures, so one pointer per role serves either branch.
    auto hi = car() ? KdtCarWheel2SetSuspensionHiLimit : KdtWheelConstraintSetVerticalHiLimit;
    auto lo = car() ? KdtCarWheel2SetSuspensionLoLimit : KdtWheelConstraintSetVerticalLoLimit;
    auto activate = car() ? KdtCarWheel2ActivateSuspensionLimit : KdtWheelConstraintActivateVerticalLimit;
    auto isActive = car() ? KdtCarWheel2SuspensionLimitIsActive : KdtWheelConstraintVerticalLimitIsActive;
    auto high = car() ? KdtCarWheel2GetSuspensionHighLimit : KdtWheelConstraintGetVerticalHighLimit;
    auto low = car() ? KdtCarWheel2GetSuspensionLowLimit : KdtWheelConstraintGetVerticalLowLimit;

    hi(wheel, -0.2, DBL_MAX, 5);
    // Neither setter orders the stops: a lower stop above the upper one is stored unchanged.
    lo(wheel, 0.1, 1000, 7); // above the upper stop: kept as given
    LokdLimitID s = limit(0);
    EXPECT_EQ(high(wheel), -0.2);
    EXPECT_EQ(low(wheel), 0.1);
    // Stiffness turns into compliance as its reciprocal, with DBL_MAX giving 0 and 1000 giving
    // 1e-3.
    EXPECT_EQ(s->upper.compliance, 0);
    EXPECT_EQ(s->upper.damping, 5);
    EXPECT_DOUBLE_EQ(s->lower.compliance, 1e-3);
    EXPECT_EQ(s->lower.damping, 7);
    lo(wheel, 0.1, 0, 0); // a limp stop, not a division by zero
    // Zero stiffness is stored as compliance DBL_MAX.
    EXPECT_EQ(s->lower.compliance, DBL_MAX);

    EXPECT_EQ(isActive(wheel), 0);
    EXPECT_EQ(activate(wheel, 5), 0);
    EXPECT_EQ(isActive(wheel), 1);

    auto steerHi = car() ? KdtCarWheel2SetSteeringHiLimit : KdtWheelConstraintSetSteeringHiLimit;
    auto steerActivate = car() ? KdtCarWheel2ActivateSteeringLimit : KdtWheelConstraintActivateSteeringLimit;
    auto steerActive = car() ? KdtCarWheel2SteeringLimitIsActive : KdtWheelConstraintSteeringLimitIsActive;
    // A stiffness of 200 is stored as compliance 1/200 = 0.005.
    steerHi(wheel, 0.6, 200, 1);
    EXPECT_EQ(steering()->upper.stop, 0.6);
    EXPECT_DOUBLE_EQ(steering()->upper.compliance, 1.0 / 200);
    steerActivate(wheel, 1);
    EXPECT_EQ(steerActive(wheel), 1);
}

// --- the friction-direction callback of the wheel body ------------------------------

const void *spinAxisOf(LokdConstraintID c) { return c->bclH.attachment[1] + 4; }

TEST_P(WheelTest, WheelBodyReadsItsSpinAxisFromTheRecord)
{
    // The wheel body's friction data points at the spin-axis column of attachment slot 1 inside
    // the joint record, so it follows later changes to the hinge axis. The chassis gets no
    // callback.
    EXPECT_EQ(wheelBody->frictionDirectionData, spinAxisOf(wheel));
    EXPECT_EQ(chassis->frictionDirectionData, nullptr);

    // A new wheel body takes the callback over from the old one.
    KdtConstraintSetBodies(wheel, chassis, spare);
    // Setting a new wheel body moves the data pointer to it and clears both the data and the
    // callback on the old one.
    EXPECT_EQ(spare->frictionDirectionData, spinAxisOf(wheel));
    EXPECT_EQ(wheelBody->frictionDirectionData, nullptr);
    EXPECT_EQ(wheelBody->frictionDirectionCallback, nullptr);
}

TEST_P(WheelTest, ResetTakesTheCallbackAwayFromTheWheelBody)
{
    // Reset also detaches body 1, so the callback cannot outlive the joint's hold on the body.
    car() ? KdtCarWheel2Reset(wheel) : KdtWheelConstraintReset(wheel);
    EXPECT_EQ(wheelBody->frictionDirectionData, nullptr);
    EXPECT_EQ(wheelBody->frictionDirectionCallback, nullptr);
    EXPECT_EQ(KdtConstraintGetBody(wheel, 1), nullptr);
}

TEST_P(WheelTest, DestroyTakesTheCallbackAwayFromTheWheelBody)
{
    KdtConstraintDestroy(wheel);
    EXPECT_EQ(wheelBody->frictionDirectionData, nullptr);
    EXPECT_EQ(wheelBody->frictionDirectionCallback, nullptr);
}

TEST_P(WheelTest, ReleaseLeavesCallbacksOfOtherRecordsAlone)
{
    // A second joint on the spare body checks that releasing one joint clears only its own wheel
    // body. The null release at the end only has to return.
    LokdConstraintID other = KdtCarWheel2Create(world);
    KdtConstraintSetBodies(other, chassis, spare);
    KdtWheelReleaseFrictionDirection(wheel);
    EXPECT_EQ(wheelBody->frictionDirectionData, nullptr);
    EXPECT_EQ(spare->frictionDirectionData, spinAxisOf(other));
    KdtWheelReleaseFrictionDirection(nullptr);
}

TEST_P(WheelTest, HandlesOfAnotherTypeAreRefused)
{
    MessageCapture capture;
    LokdConstraintID hingeJoint = KdtHingeCreate(world);
    LokdConstraintID other = car() ? KdtWheelConstraintCreate(world) : KdtCarWheel2Create(world);
    // Each bad handle must be refused: null, a hinge, and the other wheel type that shares the
    // constraint handle.
    for (LokdConstraintID bad : {static_cast<LokdConstraintID>(nullptr), hingeJoint, other}) {
        capture.clear();
        if (car()) {
            KdtCarWheel2SetSuspension(bad, 100, 1, 0.5);
            // A refused getter returns 0, and the refused setter changes nothing.
            EXPECT_EQ(KdtCarWheel2GetSuspensionKp(bad), 0);
        } else {
            KdtWheelConstraintSetVertical(bad, 100, 1, 0.5);
            EXPECT_EQ(KdtWheelConstraintGetVerticalKp(bad), 0);
        }
#if KA_DEBUG
        const char *name = car() ? "Invalid LokdCarWheel2ID detected in \"KdtCarWheel2GetSuspensionKp\"().\n"
                                 : "Invalid LokdWheelConstraintID detected in \"KdtWheelConstraintGetVerticalKp\"().\n";
        EXPECT_NE(MessageCapture::fatals().find(name), std::string::npos) << MessageCapture::fatals();
#endif
    }
    // The other records were left as they were.
    EXPECT_TRUE(KdtLimitIsFree(KdtConstraintGetLimit(hingeJoint, 0)));
    EXPECT_TRUE(KdtLimitIsFree(KdtConstraintGetLimit(other, 0)));
}

// --- springs --------------------------------------------------------------------------

struct SpringCase {
    const char *name;
    bool car;
    // Index of the limit that the spring drives, passed to KdtConstraintGetLimit.
    int limit;
    void (*set)(LokdConstraintID, KaReal, KaReal, KaReal);
    KaReal (*kp)(LokdConstraintID);
    KaReal (*kd)(LokdConstraintID);
    // Getter for the spring's reference position, or null where the spring has none, as for yaw.
    KaReal (*reference)(LokdConstraintID); // null: none
};

// Suspension and vertical use limit 0, lateral uses 1 and yaw uses 2. Only the first entry is
// built as a car wheel.
const SpringCase kSprings[] = {
    {"suspension", true, 0, KdtCarWheel2SetSuspension, KdtCarWheel2GetSuspensionKp, KdtCarWheel2GetSuspensionKd,
     KdtCarWheel2GetSuspensionReference},
    {"vertical", false, 0, KdtWheelConstraintSetVertical, KdtWheelConstraintGetVerticalKp,
     KdtWheelConstraintGetVerticalKd, KdtWheelConstraintGetVerticalReference},
    {"lateral", false, 1, KdtWheelConstraintSetLateral, KdtWheelConstraintGetLateralKp,
     KdtWheelConstraintGetLateralKd, KdtWheelConstraintGetLateralReference},
    {"yaw", false, 2, KdtWheelConstraintSetYaw, KdtWheelConstraintGetYawKp, KdtWheelConstraintGetYawKd, nullptr},
};

TEST(WheelSpringTest, SpringsAreLockSpringsAndAZeroKpFreesTheCoordinate)
{
    LokdWorld *world = KdtWorldCreate(2, 4);
    for (const SpringCase &s : kSprings) {
        SCOPED_TRACE(s.name);
        LokdConstraintID w = s.car ? KdtCarWheel2Create(world) : KdtWheelConstraintCreate(world);
        LokdLimitID l = KdtConstraintGetLimit(w, s.limit);
        // Before any setter runs, kp reads DBL_MAX, which is a rigid lock.
        EXPECT_EQ(s.kp(w), DBL_MAX); // a new lock spring is rigid

        s.set(w, 2000, 30, 0.25);
        EXPECT_DOUBLE_EQ(s.kp(w), 2000);
        EXPECT_EQ(s.kd(w), 30);
        if (s.reference) {
            EXPECT_EQ(s.reference(w), 0.25);
        }
        // A spring is a locked limit with unbounded lock forces. kp and kd set its softness, and
        // the reference sets its lock position.
        EXPECT_TRUE(KdtLimitIsLocked(l));
        EXPECT_EQ(KdtLimitGetLockMinForce(l), -DBL_MAX);
        EXPECT_EQ(KdtLimitGetLockMaxForce(l), DBL_MAX);

        // DBL_MAX comes back from the getter exactly, not through a rounded reciprocal.
        s.set(w, DBL_MAX, 0, 0);
        EXPECT_EQ(s.kp(w), DBL_MAX);

        // kp 0: free, but the reference and the damping are kept.
        s.set(w, 0, 12, -0.5);
        // With kp 0 the limit is freed, but the lock position and kd keep the new values.
        EXPECT_TRUE(KdtLimitIsFree(l));
        EXPECT_EQ(KdtLimitGetLockPosition(l), -0.5);
        EXPECT_EQ(s.kd(w), 12);
        EXPECT_EQ(s.kp(w), 0);
    }
    KdtWorldDestroy(world);
}

// --- the wheel table -------------------------------------------------------------------

TEST(WheelTableTest, TablesTheBuilderCannotReadAreRemoved)
{
    MessageCapture capture;
    LokdWorld *world = KdtWorldCreate(2, 4);
    LokdConstraintID w = KdtWheelConstraintCreate(world);
    // The constraint handle is read as the wheel-constraint record so the test can see the table
    // fields directly.
    auto *data = reinterpret_cast<LokdWheelConstraint *>(w);
    KaReal key[3] = {-1, 0, 1}, value[3] = {0, 0, 0};
    // The key column comes first, and the other five share one value column.
    KaReal *columns[6] = {key, value, value, value, value, value};

    KdtWheelConstraintSetTable(w, 3, columns);
    EXPECT_EQ(data->tableRows, 3);
    EXPECT_EQ(data->tableColumns[0], key);

    KaReal *missing[6] = {key, value, nullptr, value, value, value};
    const struct {
        int rows;
        KaReal *const *columns;
    } bad[] = {{1, columns}, {-2, columns}, {3, missing}, {2, nullptr}};
    for (const auto &b : bad) {
        // A valid table is installed before each bad call, so each case shows the bad call
        // removing the table rather than finding none.
        KdtWheelConstraintSetTable(w, 3, columns);
        KdtWheelConstraintSetTable(w, b.rows, b.columns);
        EXPECT_EQ(data->tableRows, 0) << b.rows;
        EXPECT_EQ(data->tableColumns[0], nullptr);
    }
#if KA_DEBUG
    EXPECT_NE(MessageCapture::warnings().find("needs at least two rows"), std::string::npos);
#endif

    // A constraint of another type keeps its data; null does nothing.
    LokdConstraintID car = KdtCarWheel2Create(world);
    // The whole union is compared byte by byte, so any write by the wheel-only setter into a car
    // wheel would show.
    const size_t size = size_t(getLokdConstraintUnionSize());
    std::vector<char> before(size);
    std::memcpy(before.data(), car, size);
    KdtWheelConstraintSetTable(car, 3, columns);
    EXPECT_EQ(std::memcmp(before.data(), car, size), 0);
    KdtWheelConstraintSetTable(nullptr, 3, columns);
    KdtWorldDestroy(world);
}

} // namespace

} // namespace test_wheel
