// The wheels' rows: a wheel on the world as chassis that suspends, steers and
// spins as told, the wheel table, and the row count that must fit the rows
// the packing reserves.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "kdt/src/kdtcarwheel.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtlimit.h"
#include "kdt/src/kdtrowbuilders.h"
#include "kdt/src/kdtwheelconstraint.h"
#include "test_wheel_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_wheel {

using namespace wheeltest;

namespace {

// A wheel of 20 kg at the origin under a chassis that is the world: steering
// axis up (y), spin axis across (z).
class WheelMotion : public ::testing::TestWithParam<int> {
protected:
    WheelMotion() : scene(0.01)
    {
        scene.gravity[1] = -g;
        body = scene.addBody(m, 0.5, 0, 0, 0);
        wheel = car() ? KdtCarWheel2Create(scene.world) : KdtWheelConstraintCreate(scene.world);
        KdtConstraintSetBodies(wheel, nullptr, body);
        if (car()) {
            KdtCarWheel2SetPosition(wheel, 0, 0, 0);
            KdtCarWheel2SetSteeringAxis(wheel, 0, 1, 0);
            KdtCarWheel2SetHingeAxis(wheel, 0, 0, 1);
        } else {
            KdtWheelConstraintSetPosition(wheel, 0, 0, 0);
            KdtWheelConstraintSetSteeringAxis(wheel, 0, 1, 0);
            KdtWheelConstraintSetHingeAxis(wheel, 0, 0, 1);
        }
    }
    bool car() const { return GetParam() == kLokdConstraintTypeCarWheel2; }

    const double m = 20, g = 9.81;
    Scene scene;
    LokdBody *body = nullptr;
    LokdConstraintID wheel = nullptr;
};

INSTANTIATE_TEST_SUITE_P(BothWheels, WheelMotion,
                         ::testing::Values(int(kLokdConstraintTypeCarWheel2),
                                           int(kLokdConstraintTypeWheelConstraint)),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == kLokdConstraintTypeCarWheel2 ? "CarWheel"
                                                                                           : "WheelConstraint");
                         });

// Suspension spring kp = 20000 N/m, critically damped: the wheel settles
// m g / kp = 9.81 mm below its rest travel. Steering locked at 0.3 rad, spin
// motor at 10 rad/s: the axle turns 0.3 rad about the steering axis, stays
// perpendicular to it, and the wheel spins at 10 rad/s about it.
TEST_P(WheelMotion, HoldsItsAxleSteersAndSuspends)
{
    const double kp = 20000, kd = 2 * std::sqrt(kp * m), steer = 0.3, spin = 10;
    if (car()) {
        KdtCarWheel2SetSuspension(wheel, kp, kd, 0);
        KdtCarWheel2SetSteeringAngle(wheel, steer);
        KdtCarWheel2SetHingeLimitedForceMotor(wheel, spin, -1000, 1000);
    } else {
        KdtWheelConstraintSetVertical(wheel, kp, kd, 0);
        KdtWheelConstraintSetLateral(wheel, DBL_MAX, 0, 0);
        KdtWheelConstraintSetSteeringAngle(wheel, steer);
        KdtWheelConstraintSetHingeLimitedForceMotor(wheel, spin, -1000, 1000);
    }
    scene.addConstraint(wheel);
    for (int i = 0; i < 300; ++i)
        scene.step();

    const double sag = m * g / kp;
    const double *x = centre(body);
    EXPECT_NEAR(-x[1], sag, 0.01 * sag);
    EXPECT_NEAR(x[0], 0, 1e-6);
    EXPECT_NEAR(x[2], 0, 1e-6);
    const double travel = car() ? KdtCarWheel2GetSuspensionHeight(wheel) : KdtWheelConstraintGetVerticalPosition(wheel);
    EXPECT_NEAR(travel, sag, 0.01 * sag);

    KaVector3 axle;
    car() ? KdtCarWheel2GetHingeAxis(wheel, axle) : KdtWheelConstraintGetHingeAxis(wheel, axle);
    const double up[3] = {0, 1, 0}, across[3] = {0, 0, 1};
    EXPECT_NEAR(dot(axle, up), 0, 1e-6);
    EXPECT_NEAR(std::acos(dot(axle, across)), steer, 1e-3);
    const double measured = car() ? KdtCarWheel2GetSteeringAngle(wheel) : KdtWheelConstraintGetSteeringAngle(wheel);
    EXPECT_NEAR(measured, steer, 1e-3);

    // The wheel turns about its axle only, at the motor's speed.
    const double *w = body->korBody.angularVelocity;
    const double along = dot(w, axle);
    EXPECT_NEAR(std::fabs(along), spin, 1e-3 * spin);
    const double across_axle[3] = {w[0] - along * axle[0], w[1] - along * axle[1], w[2] - along * axle[2]};
    EXPECT_NEAR(std::sqrt(dot(across_axle, across_axle)), 0, 1e-6);
    const double rate = car() ? KdtCarWheel2GetHingeAngleRate(wheel) : KdtWheelConstraintGetHingeAngleRate(wheel);
    EXPECT_NEAR(std::fabs(rate), spin, 1e-3 * spin);
}

// Stops at 5 cm below the rest travel: with a weak spring the wheel sags onto
// the stop and the stop carries what the spring does not.
TEST_P(WheelMotion, SuspensionStopCatchesAWeakSpring)
{
    const double kp = 500, stop = 0.05;
    if (car()) {
        KdtCarWheel2SetSuspension(wheel, kp, 200, 0);
        KdtCarWheel2SetSuspensionHiLimit(wheel, stop, DBL_MAX, 0);
        KdtCarWheel2ActivateSuspensionLimit(wheel, 1);
    } else {
        KdtWheelConstraintSetVertical(wheel, kp, 200, 0);
        KdtWheelConstraintSetLateral(wheel, DBL_MAX, 0, 0);
        KdtWheelConstraintSetVerticalHiLimit(wheel, stop, DBL_MAX, 0);
        KdtWheelConstraintActivateVerticalLimit(wheel, 1);
    }
    scene.addConstraint(wheel);
    for (int i = 0; i < 300; ++i)
        scene.step();
    EXPECT_NEAR(-centre(body)[1], stop, 1e-3); // free sag would be m g / kp = 0.39 m
}

// --- rows ---------------------------------------------------------------------------

// Every limit at a stop while locked and all six friction members on: the car
// wheel needs 14 rows, its maxRows. The wheel constraint would need 15 and
// builds its maxRows of 14, the packing's reserve: the last friction member
// (angular about axis 2, a turn its perpendicularity row holds) is left out,
// the others keep their rows.
TEST(WheelRows, EveryBuildFitsTheRowsThePackingReserves)
{
    for (int type : {int(kLokdConstraintTypeCarWheel2), int(kLokdConstraintTypeWheelConstraint)}) {
        SCOPED_TRACE(type);
        Scene scene(0.01);
        LokdBody *body = scene.addBody(1, 1, 0, 0, 0);
        LokdConstraintID w = type == kLokdConstraintTypeCarWheel2 ? KdtCarWheel2Create(scene.world)
                                                                  : KdtWheelConstraintCreate(scene.world);
        KdtConstraintSetBodies(w, nullptr, body);
        for (int i = 0; i < KdtConstraintGetLimitCount(w); ++i) {
            LokdLimitID l = KdtConstraintGetLimit(w, i);
            l->state = kLokdLimitActive;
            l->lower.stop = 0.5; // every coordinate is at 0: below its stop
            l->upper.stop = 1;
            KdtLimitSetLock(l, 0.75, -DBL_MAX, DBL_MAX);
        }
        for (LokdConstraintFriction &f : w->bclH.friction) {
            f.enabled = true;
            f.maxForce = 1;
        }
        scene.addConstraint(w);
        EXPECT_EQ(scene.pack(), 14);
        EXPECT_EQ(w->bclH.maxRows, 14);
        // Friction rows come last in the build.
        const int frictionRows = type == kLokdConstraintTypeCarWheel2 ? 6 : 5;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(w->bclH.friction[i].lastStepRow, i < frictionRows ? 14 - frictionRows + i : 0) << i;
    }
}

// A wheel table moves the wheel's frame with the suspension travel (the
// key): with the frames' axes on the world's, row 0 (the travel along W0.2)
// has the error -y2 and row 1 (W0.0 . W1.1) the error sin y5 (the third
// Euler angle turns the spin axis about W0.2). Below and above the keys the
// first and last segments are extended.
TEST(WheelRows, TableMovesTheWheelFrameByTheInterpolatedOffsets)
{
    Scene scene(0.01);
    LokdBody *body = scene.addBody(1, 1, 0, 0, 0);
    LokdConstraintID w = KdtWheelConstraintCreate(scene.world);
    KdtConstraintSetBodies(w, nullptr, body);
    KaReal key[3] = {-1, 0, 1}, zero[3] = {0, 0, 0}, lift[3] = {0.1, 0.3, 0.4}, yaw[3] = {0.2, 0, -0.1};
    KaReal *columns[6] = {key, zero, lift, zero, zero, yaw};
    KdtWheelConstraintSetTable(w, 3, columns);
    scene.addConstraint(w);

    const struct {
        double travel; // the wheel's position along W0.0 relative to a0: the key
        double y2, y5;
    } cases[] = {
        {-2, -0.1, 0.4},       // below: the first segment extended
        {-0.5, 0.2, 0.1},      // inside
        {0.5, 0.35, -0.05},    // inside
        {3, 0.6, -0.3},        // above: the last segment extended
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.travel);
        KdtConstraintBodySetPosition(w, 1, k.travel, 0, 0);
        ASSERT_GE(scene.pack(), 2);
        EXPECT_NEAR(scene.input()->xi[0], -k.y2, 1e-12);
        EXPECT_NEAR(scene.input()->xi[1], std::sin(k.y5), 1e-12);
    }

    // Without the table the same frames are aligned.
    KdtWheelConstraintSetTable(w, 0, nullptr);
    ASSERT_GE(scene.pack(), 2);
    EXPECT_EQ(scene.input()->xi[0], 0);
    EXPECT_EQ(scene.input()->xi[1], 0);
}

} // namespace

} // namespace test_wheel
