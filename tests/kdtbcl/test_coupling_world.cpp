#include <gtest/gtest.h>

#include <cmath>

#include "kaglobals/include/kamemory.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtdifferentialjoint.h"
#include "kdt/src/kdtgearratio.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtscrewjoint.h"
#include "kdt/src/kdtwinchjoint.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"
#include "kdtkor/src/kdtkorframe.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_coupling_world {

// Coupled axes carried by hinges and prismatic joints, stepped by the world
// under gravity. Axles run along world x; gravity pulls along -y.

namespace {

const double kG = -9.81, kH = 0.01;

class CouplingWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = KdtWorldCreate(8, 8);
        KdtPartitionParamsInit(&w->partitionParameters);
        KdtKorSetThreadCount(w->constraintFrames, 1);
        KdtWorldSetGravity(w, 0, kG, 0);
    }
    void TearDown() override
    {
        KdtPartitionOutputFree(&w->partitionOutput, nullptr);
        KdtWorldDestroy(w);
    }

    // A shaft of spherical inertia I (kg m^2) at (0, y, z), on a hinge to the
    // world about x through its centre.
    LokdBodyID shaft(double mass, double I, double y, double z = 0)
    {
        LokdBodyID b = body(mass, I, 0, y, z);
        LokdConstraintID axle = KdtHingeCreate(w);
        KdtConstraintSetBodies(axle, b, nullptr);
        KdtConstraintSetPosition(axle, 0, y, z);
        KdtConstraintSetAxis(axle, 1, 0, 0);
        KdtConstraintEnable(axle);
        return b;
    }
    LokdBodyID body(double mass, double I, double x, double y, double z)
    {
        LokdBodyID b = KdtBodyCreate(w);
        KdtBodySetMass(b, mass);
        KdtBodySetSphericalInertiaTensor(b, I);
        KdtBodySetPosition(b, x, y, z);
        KdtBodyEnable(b);
        return b;
    }
    // A coupling of part bodies, every slot's primary axis along x, enabled.
    LokdConstraintID couple(LokdConstraintID c, LokdBodyID b0, LokdBodyID b1, LokdBodyID b2 = nullptr)
    {
        KdtConstraintSetBodies(c, b0, b1);
        if (b2)
            KdtConstraintSetBody(c, 2, b2);
        KdtConstraintSetAxis(c, 1, 0, 0);
        KdtConstraintEnable(c);
        return c;
    }
    static double spin(LokdBodyID b)
    {
        KaVector3 omega;
        KdtBodyGetAngularVelocity(b, omega);
        return omega[0];
    }
    // Turn about x (rad), continued from the previous reading across whole turns.
    static double angle(LokdBodyID b, double previous = 0)
    {
        KaVector4 q;
        KdtBodyGetQuaternion(b, q);
        double a = 2 * std::atan2(q[1], q[0]);
        while (a - previous > M_PI)
            a -= 2 * M_PI;
        while (previous - a > M_PI)
            a += 2 * M_PI;
        return a;
    }
    static double positionOf(LokdBodyID b, int axis)
    {
        KaVector3 x;
        KdtBodyGetPosition(b, x);
        return x[axis];
    }
    LokdWorldID w = nullptr;
};

TEST_F(CouplingWorldTest, GearedShaftsTurnTogetherAtTheRatio)
{
    const double ratio = -2.5, I0 = 0.4, I1 = 1.5, tau = 0.3;
    LokdBodyID a = shaft(2, I0, 1), b = shaft(3, I1, 1, 0.5);
    LokdConstraintID gear = couple(KdtGearRatioCreate(w), a, b);
    KdtGearRatioSetRatio(gear, ratio);
    double p0 = 0, p1 = 0;
    const int n = 200;
    for (int i = 0; i < n; ++i) {
        KdtBodyAddTorque(a, tau, 0, 0);
        KdtWorldStep(w, kH);
        p0 = angle(a, p0);
        p1 = angle(b, p1);
    }
    // The drive sees I0 + I1 / ratio^2; the shafts stay on their hinges.
    const double expected = tau * n * kH / (I0 + I1 / (ratio * ratio));
    EXPECT_NEAR(spin(a), expected, 1e-4 * expected);
    EXPECT_NEAR(spin(a) + ratio * spin(b), 0, 1e-5 * expected);
    EXPECT_GT(p0, 0.5);
    EXPECT_NEAR(p0 + ratio * p1, 0, 1e-4);
    EXPECT_NEAR(positionOf(b, 1), 1, 1e-6);
}

TEST_F(CouplingWorldTest, SlippingGearPassesOnlyItsTorqueBound)
{
    const double ratio = 2, I0 = 1, I1 = 2, tau = 5, bound = 0.4;
    LokdBodyID a = shaft(1, I0, 1), b = shaft(1, I1, 1, 0.5);
    LokdConstraintID gear = couple(KdtGearRatioCreate(w), a, b);
    KdtGearRatioSetRatio(gear, ratio);
    KdtGearRatioSetMaxTorque(gear, bound);
    KdtGearRatioSetMinTorque(gear, -bound);
    const int n = 100;
    for (int i = 0; i < n; ++i) {
        KdtBodyAddTorque(a, tau, 0, 0);
        KdtWorldStep(w, kH);
    }
    const double t = n * kH;
    EXPECT_NEAR(spin(a), (tau - bound) * t / I0, 1e-5);
    EXPECT_NEAR(spin(b), -ratio * bound * t / I1, 1e-5);
}

TEST_F(CouplingWorldTest, PositionalGearHoldsItsResetConfigurationWhileDriven)
{
    LokdBodyID a = shaft(1, 1, 1), b = shaft(1, 1, 1, 0.5);
    LokdConstraintID gear = KdtGearRatioCreate(w);
    reinterpret_cast<LokdGearRatio *>(gear)->positional = 1;
    couple(gear, a, b);
    KdtGearRatioSetRatio(gear, 3);
    KdtWorldStep(w, kH);
    // Turn the input by hand, then accept the new configuration as the zero.
    KdtBodySetQuaternion(a, std::cos(0.25), std::sin(0.25), 0, 0);
    KdtGearRatioResetPositions(gear);
    double p0 = 0.5, p1 = 0;
    for (int i = 0; i < 300; ++i) {
        // Alternating drive: the rate row alone would let the positions drift.
        KdtBodyAddTorque(a, (i / 50) % 2 ? -1 : 1, 0, 0);
        KdtWorldStep(w, kH);
        p0 = angle(a, p0);
        p1 = angle(b, p1);
    }
    EXPECT_NEAR((p0 - 0.5) + 3 * p1, 0, 1e-4);
}

TEST_F(CouplingWorldTest, ScrewFeedsTheSlideByItsRatio)
{
    const double r = 5, I0 = 0.2, m1 = 4, tau = 0.5;  // r in rad per metre
    LokdBodyID nut = shaft(1, I0, 1);
    LokdBodyID slide = body(m1, 1, 0, 2, 0);
    LokdConstraintID rail = KdtPrismaticCreate(w);
    KdtConstraintSetBodies(rail, slide, nullptr);
    KdtConstraintSetPosition(rail, 0, 2, 0);
    KdtConstraintSetAxis(rail, 1, 0, 0);
    KdtConstraintEnable(rail);
    LokdConstraintID screw = couple(KdtScrewJointCreate(w), nut, slide);
    KdtScrewJointSetRatio(screw, r);
    double p = 0;
    const int n = 200;
    for (int i = 0; i < n; ++i) {
        KdtBodyAddTorque(nut, tau, 0, 0);
        KdtWorldStep(w, kH);
        p = angle(nut, p);
    }
    KaVector3 v;
    KdtBodyGetLinearVelocity(slide, v);
    const double expected = tau * n * kH / (I0 + m1 / (r * r));
    EXPECT_NEAR(spin(nut), expected, 1e-4 * expected);
    EXPECT_NEAR(spin(nut) - r * v[0], 0, 1e-5 * expected);
    EXPECT_NEAR(positionOf(slide, 0), p / r, 1e-3 * p / r);
    EXPECT_NEAR(positionOf(slide, 1), 2, 1e-6);
}

TEST_F(CouplingWorldTest, DifferentialCarrierTurnsAtTheMeanOfItsOutputs)
{
    const double I0 = 1, I1 = 2, I2 = 1, tau = 0.6;
    LokdBodyID left = shaft(1, I0, 1), right = shaft(1, I1, 1, 0.5), carrier = shaft(1, I2, 1, 1);
    LokdConstraintID diff = couple(KdtDifferentialJointCreate(w), left, right, carrier);
    KdtDifferentialJointSetRatios(diff, 1, 1, -2);
    const int n = 200;
    for (int i = 0; i < n; ++i) {
        // The carrier is driven, the right output braked by a torque of its own.
        KdtBodyAddTorque(carrier, tau, 0, 0);
        KdtBodyAddTorque(right, -0.1, 0, 0);
        KdtWorldStep(w, kH);
    }
    // Row force l acts as l, l, -2 l: I0 w0' = l, I1 w1' = l - 0.1,
    // I2 w2' = tau - 2 l, with w0' + w1' = 2 w2'.
    const double l = (2 * tau / I2 + 0.1 / I1) / (1 / I0 + 1 / I1 + 4 / I2), t = n * kH;
    EXPECT_NEAR(spin(left), l * t / I0, 1e-4);
    EXPECT_NEAR(spin(right), (l - 0.1) * t / I1, 1e-4);
    EXPECT_NEAR(spin(left) + spin(right), 2 * spin(carrier), 1e-6);
}

// A drum on a hinge at (0, 1, 0) and a load hanging by the winch's cable from
// the world anchor (0, 0, 0); ratio 0.1 m of cable per radian.
class WinchWorldTest : public CouplingWorldTest {
protected:
    void SetUp() override
    {
        CouplingWorldTest::SetUp();
        drum = shaft(1, I, 1);
        load = body(m, 1, 0, -1, 0);
        winch = KdtWinchJointCreate(w);
        KdtConstraintSetBodies(winch, drum, load);
        KdtConstraintSetAxis(winch, 1, 0, 0);
        KdtConstraintBodySetPosition(winch, 1, 0, -1, 0);
        KdtConstraintBodySetPosition(winch, 2, 0, 0, 0);
        KdtConstraintEnable(winch);
        KdtWinchJointSetRatio(winch, rho);
        KdtWinchJointSetMaxTorque(winch, 1e4);
        KdtWinchJointSetDistance(winch, 1);
    }
    const double m = 2, I = 0.01, rho = 0.1;
    LokdBodyID drum = nullptr, load = nullptr;
    LokdConstraintID winch = nullptr;
};

TEST_F(WinchWorldTest, HangingLoadUnwindsTheDrum)
{
    const int n = 50;
    double p = 0;
    for (int i = 0; i < n; ++i) {
        KdtWorldStep(w, kH);
        p = angle(drum, p);
    }
    // The cable length L = 1 - rho theta: the load falls against m + I / rho^2.
    KaVector3 v;
    KdtBodyGetLinearVelocity(load, v);
    const double expected = m * kG * n * kH / (m + I / (rho * rho));
    EXPECT_NEAR(v[1], expected, 1e-3 * std::fabs(expected));
    EXPECT_NEAR(v[1] - rho * spin(drum), 0, 1e-3 * std::fabs(expected));
    EXPECT_NEAR(-positionOf(load, 1), 1 - rho * p, 1e-3);
    // The winch measured its distance at the start of the last step.
    EXPECT_NEAR(KdtWinchJointGetDistance(winch), -positionOf(load, 1) + v[1] * kH, 1e-3);
}

TEST_F(WinchWorldTest, DrumStopsAtTheMaximumDistanceAndTheLoadHangsThere)
{
    KdtWinchJointSetMaxDistance(winch, 1.3);
    for (int i = 0; i < 400; ++i)
        KdtWorldStep(w, kH);
    KaVector3 v;
    KdtBodyGetLinearVelocity(load, v);
    EXPECT_EQ(KdtWinchJointGetDistance(winch), 1.3);
    EXPECT_NEAR(-positionOf(load, 1), 1.3, 5e-3);
    EXPECT_NEAR(v[1], 0, 1e-2);
    EXPECT_NEAR(spin(drum), 0, 1e-1);
}

TEST_F(WinchWorldTest, DrivenDrumReelsTheLoadIn)
{
    // Winding the drum forward shortens the cable by rho per radian: the
    // torque lifts the load against its weight with the inertia I + m rho^2.
    const double tau = 2.2;
    const int n = 100;
    for (int i = 0; i < n; ++i) {
        KdtBodyAddTorque(drum, tau, 0, 0);
        KdtWorldStep(w, kH);
    }
    KaVector3 v;
    KdtBodyGetLinearVelocity(load, v);
    const double expected = rho * (tau + m * kG * rho) / (I + m * rho * rho) * n * kH;
    EXPECT_GT(expected, 0.5);
    EXPECT_NEAR(v[1], expected, 1e-3 * expected);
    EXPECT_NEAR(spin(drum), expected / rho, 1e-3 * expected / rho);
}

} // namespace

} // namespace test_coupling_world
