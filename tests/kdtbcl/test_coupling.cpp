/*
 * Tests the coupling constraints (gear ratio, screw, differential and winch) in two groups: the
 * rows one build produces, and the motion many steps produce. Each test makes a CouplingScene with
 * step kH, adds bodies and couples them with every primary axis along world x. Row tests call
 * scene.build once and read scene.input. Motion tests step the scene under applied loads and
 * compare velocities, angles and positions with closed forms for the coupled inertia. Some
 * settings, such as positional, backlash, motionAngular and distanceRateScale, are written
 * straight into the constraint structs through reinterpret_cast.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "coupling_scene.h"
#include "kdt/src/kdtdifferentialjoint.h"
#include "kdt/src/kdtgearratio.h"
#include "kdt/src/kdtscrewjoint.h"
#include "kdt/src/kdtwinchjoint.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_coupling {

namespace {

// One step size, 0.01, shared by every scene and by the closed-form expectations.
const double kH = 0.01;

// Sets the orientation to a rotation by angle about world x, scalar part first, replacing any
// previous orientation.
void turn(LokdBodyID b, double angle) { KdtBodySetQuaternion(b, std::cos(angle / 2), std::sin(angle / 2), 0, 0); }

// A coupling between the given part bodies (slots 0, 1, ...), every slot's
// primary axis along world x, enabled.
LokdConstraintID couple(LokdConstraintID c, LokdBodyID b0, LokdBodyID b1, LokdBodyID b2 = nullptr)
{
    // Slots 0 and 1 are set together; slot 2 is set only when a third body is given.
    KdtConstraintSetBodies(c, b0, b1);
    if (b2)
        KdtConstraintSetBody(c, 2, b2);
    KdtConstraintSetAxis(c, 1, 0, 0);
    KdtConstraintEnable(c);
    return c;
}

// Entry (row, column) of a packed block's Jacobian.
double jac(const KdtKorInput *in, int block, int row, int col) { return in->block_jacobian[block][row * 6 + col]; }

// ---- rows of one build ----------------------------------------------------------------

struct BacklashCase {
    double error;        // coupling error before the band is taken off
    // Expected row count: 0 inside the backlash band, 1 outside it.
    int rows;
    double c;            // expected velocity term, differential 0.2
    double lo, hi;
};

TEST(CouplingRowsTest, PositionalGearBacklashBandDecidesTheRowAndItsSide)
{
    // B is the backlash half-band. An error of 0.3 leaves 0.2 outside the band, giving c = 0.2 -
    // 0.2 / (1/6) = -1. An error inside the band, 0.05 or -0.05, builds no row.
    const double tau = 1.0 / 6.0, diff = 0.2, B = 0.1;
    const BacklashCase cases[] = {
        {0.05, 0, 0, 0, 0},
        {-0.05, 0, 0, 0, 0},
        {0.3, 1, diff - 0.2 / tau, -40, 0},
        {-0.3, 1, diff + 0.2 / tau, 0, 40},
    };
    for (const BacklashCase &k : cases) {
        SCOPED_TRACE(k.error);
        CouplingScene scene(kH);
        LokdBodyID a = scene.addBody(1, 1), b = scene.addBody(1, 1);
        LokdConstraintID c = couple(KdtGearRatioCreate(scene.world), a, b);
        auto *g = reinterpret_cast<LokdGearRatio *>(c);
        g->positional = 1;
        g->backlash = B;
        KdtGearRatioSetDifferential(c, diff);
        KdtGearRatioSetMaxTorque(c, 40);
        KdtGearRatioSetMinTorque(c, -40);
        // The offset advances by differential x h before the error is formed.
        turn(a, k.error - diff * kH);
        ASSERT_EQ(scene.build(c), k.rows);
        // After the build, the two stored reference terms add up to the error the test set up.
        EXPECT_NEAR(g->partReferencePosition[0] + g->differentialReferencePosition, k.error, 1e-12);
        if (!k.rows) {
            EXPECT_EQ(scene.input->num_rows, 0);
            continue;
        }
        EXPECT_NEAR(scene.input->c[0], k.c, 1e-9);
        // The single row is one-sided: positive errors get [-40, 0] and negative errors get [0,
        // 40].
        EXPECT_EQ(scene.input->lo[0], k.lo);
        EXPECT_EQ(scene.input->hi[0], k.hi);
        EXPECT_EQ(scene.input->row_flags[0], kLokdRowAngular | kLokdRowVelocity);
    }
}

// A zero or negative time constant is replaced by h. Error 0.3 then gives c = -0.3 / 0.01 = -30
// for both the gear and the differential.
TEST(CouplingRowsTest, DriftTimeConstantThatIsNotPositiveFallsBackToOneStep)
{
    CouplingScene scene(kH);
    LokdBodyID a = scene.addBody(1, 1), b = scene.addBody(1, 1), k = scene.addBody(1, 1);
    LokdConstraintID gear = couple(KdtGearRatioCreate(scene.world), a, b);
    LokdConstraintID diff = couple(KdtDifferentialJointCreate(scene.world), a, b, k);
    auto *g = reinterpret_cast<LokdGearRatio *>(gear);
    auto *d = reinterpret_cast<LokdDifferentialJoint *>(diff);
    g->positional = d->positional = 1;
    g->positionOffsetMeanLifeTime = 0;
    d->positionOffsetMeanLifeTime = -1;
    turn(a, 0.3);
    ASSERT_EQ(scene.build(gear), 1);
    EXPECT_NEAR(scene.input->c[0], -0.3 / kH, 1e-9);
    ASSERT_EQ(scene.build(diff), 1);
    EXPECT_NEAR(scene.input->c[0], -0.3 / kH, 1e-9);
}

// Body 1 starts at (0, 2, 0), yet its block has no angular part. Only its velocity along x enters,
// scaled by -ratio = -2.
TEST(CouplingRowsTest, ScrewRowTurnsBodyZeroAgainstTheTravelOfBodyOne)
{
    CouplingScene scene(kH);
    LokdBodyID a = scene.addBody(1, 1), b = scene.addBody(1, 1, 0, 2, 0);
    LokdConstraintID c = couple(KdtScrewJointCreate(scene.world), a, b);
    KdtScrewJointSetRatio(c, 2);
    KdtScrewJointSetDifferential(c, 0.7);
    ASSERT_EQ(scene.build(c), 1);
    const KdtKorInput *in = scene.input;
    ASSERT_EQ(in->num_blocks, 2);
    // (angular velocity of 0) . W0.0 - 2 (linear velocity of 1) . W1.0 = 0.7
    const double J0[6] = {0, 0, 0, 1, 0, 0}, J1[6] = {-2, 0, 0, 0, 0, 0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_DOUBLE_EQ(jac(in, 0, 0, k), J0[k]) << k;
        EXPECT_DOUBLE_EQ(jac(in, 1, 0, k), J1[k]) << k;
    }
    EXPECT_DOUBLE_EQ(in->c[0], 0.7);
    // The screw row has no force limit on either side.
    EXPECT_EQ(in->lo[0], -DBL_MAX);
    EXPECT_EQ(in->hi[0], DBL_MAX);
}

TEST(CouplingRowsTest, ReferenceSlotsOnOneBodyShareOneBlock)
{
    CouplingScene scene(kH);
    LokdBodyID a = scene.addBody(1, 1), b = scene.addBody(1, 1), frame = scene.addBody(5, 5);
    LokdConstraintID c = KdtGearRatioCreate(scene.world);
    KdtConstraintSetBodies(c, a, b);
    KdtConstraintSetBody(c, 2, frame);
    KdtConstraintSetBody(c, 3, frame);
    KdtConstraintSetAxis(c, 1, 0, 0);
    KdtConstraintEnable(c);
    KdtGearRatioUseIndependentReferenceAxes(c, 1);
    KdtGearRatioSetRatio(c, 3);
    ASSERT_EQ(scene.build(c), 1);
    // There is one block per slot, four in all, even though slots 2 and 3 are the same body.
    ASSERT_EQ(scene.input->num_blocks, 4);
    // Slot 2's block carries -W2.0 - 3 W3.0 in its angular columns; slot 3's
    // block, the same body again, carries nothing.
    EXPECT_DOUBLE_EQ(jac(scene.input, 1, 0, 3), 3);
    EXPECT_DOUBLE_EQ(jac(scene.input, 2, 0, 3), -4);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(jac(scene.input, 3, 0, k), 0) << k;
}

// A drum (slot 0) pays a cable out between a load (slot 1) at (0, -1, 0) and
// a fixed anchor (slot 2) at the origin; ratio 0.1 m/rad.
struct WinchRig {
    // The drum sits away from the load at (3, 0, 0), has inertia 0.01 and rotates about x. The
    // cable runs from the load's point (0, -1, 0) to a fixed point at the origin. Its starting
    // distance is 1, the same as that span.
    explicit WinchRig(CouplingScene &scene)
    {
        drum = scene.addBody(1, 0.01, 3, 0, 0);
        load = scene.addBody(1, 1, 0, -1, 0);
        c = KdtWinchJointCreate(scene.world);
        KdtConstraintSetBodies(c, drum, load);
        KdtConstraintSetAxis(c, 1, 0, 0);
        KdtConstraintBodySetPosition(c, 1, 0, -1, 0);
        KdtConstraintBodySetPosition(c, 2, 0, 0, 0);
        KdtConstraintEnable(c);
        KdtWinchJointSetRatio(c, 0.1);
        KdtWinchJointSetMaxTorque(c, 1000);
        KdtWinchJointSetDistance(c, 1);
        w = reinterpret_cast<LokdWinchJoint *>(c);
    }
    LokdBodyID drum, load;
    LokdConstraintID c;
    LokdWinchJoint *w;
};

TEST(CouplingRowsTest, WinchPastItsMaximumClampsAndStopsTheDrumOneWay)
{
    CouplingScene scene(kH);
    WinchRig rig(scene);
    // Turning the drum by -1 pays out 0.1 m, giving distance 1.1. The cable row's error is then 1
    // - 1.1 = -0.1, and its bounds [-1000, 0] let it only pull.
    KdtWinchJointSetMaxDistance(rig.c, 1.5);
    // Paying out is turning the drum backwards: -10 rad pays out 1 m.
    turn(rig.drum, -1);
    ASSERT_EQ(scene.build(rig.c), 1);
    EXPECT_NEAR(rig.w->distance, 1.1, 1e-12);
    EXPECT_NEAR(scene.input->xi[0], 1 - 1.1, 1e-12);
    EXPECT_EQ(scene.input->lo[0], -1000);
    EXPECT_EQ(scene.input->hi[0], 0);

    // At -3.5 rad the distance is 1.35, still within the maximum, so there is one row. At -6 rad
    // it would reach 1.6, so it is clamped to 1.5. A second row with bounds [0, 1000] and target 0
    // is then added.
    turn(rig.drum, -3.5);
    ASSERT_EQ(scene.build(rig.c), 1);
    turn(rig.drum, -6);
    ASSERT_EQ(scene.build(rig.c), 2);
    EXPECT_EQ(rig.w->distance, 1.5);
    EXPECT_EQ(scene.input->lo[1], 0);
    EXPECT_EQ(scene.input->hi[1], 1000);
    EXPECT_EQ(scene.input->c[1], 0);
}

// With ratio 0 the drum angle does not move the distance, which stays 1 even with a minimum of 2
// set. Only the cable row is built, with zero error.
TEST(CouplingRowsTest, WinchWithoutRatioKeepsItsDistanceAndOnlyHoldsTheCable)
{
    CouplingScene scene(kH);
    WinchRig rig(scene);
    KdtWinchJointSetRatio(rig.c, 0);
    KdtWinchJointSetMinDistance(rig.c, 2);
    turn(rig.drum, 2);
    ASSERT_EQ(scene.build(rig.c), 1);
    EXPECT_EQ(rig.w->distance, 1);
    EXPECT_NEAR(scene.input->xi[0], 0, 1e-12);
}

// motionAngular picks which rate of the drum is used: 3 takes the angular velocity about x, and 0
// takes the linear velocity along x. Both cases give rate 2, so distance = 1 - 3 x 0.1 x 0.01 x
// 0.5 = 0.9985.
TEST(CouplingRowsTest, RateWinchIntegratesItsDistanceFromTheDrumRate)
{
    struct {
        int motionAngular;
        double w[3], v[3];  // drum angular and linear velocity
    } const cases[] = {{3, {2, 0, 0}, {0, 0, 0}}, {0, {0, 0, 0}, {2, 0, 0}}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.motionAngular);
        CouplingScene scene(kH);
        WinchRig rig(scene);
        rig.w->positional = 0;
        rig.w->motionAngular = k.motionAngular;
        rig.w->distanceRateScale = 0.5;
        KdtWinchJointSetDifferential(rig.c, 1);
        KdtBodySetAngularVelocity(rig.drum, k.w[0], k.w[1], k.w[2]);
        KdtBodySetLinearVelocity(rig.drum, k.v[0], k.v[1], k.v[2]);
        ASSERT_EQ(scene.build(rig.c), 1);
        // distance += -(drum rate + differential) ratio h scale, the rate taken
        // along the drum's axis in the kind of motion the drum has.
        EXPECT_NEAR(rig.w->distance, 1 - (2 + 1) * 0.1 * kH * 0.5, 1e-12);
    }
}

// ---- motion over many steps -------------------------------------------------------------

struct GearCase {
    double ratio;
    double I0, I1;
};

// Torque 0.3 over 100 steps is an impulse of 0.3. For ratio 2 with I0 = 1 and I1 = 0.5, w0 = 0.3 /
// (1 + 0.5/4) ≈ 0.267.
TEST(CouplingMotionTest, GearedAxesTurnAtTheRatio)
{
    const GearCase cases[] = {{2, 1, 0.5}, {-0.5, 0.2, 1}, {1, 1, 1}};
    for (const GearCase &k : cases) {
        SCOPED_TRACE(k.ratio);
        CouplingScene scene(kH);
        LokdBodyID a = scene.addBody(1, k.I0), b = scene.addBody(1, k.I1, 0, 1, 0);
        LokdConstraintID c = couple(KdtGearRatioCreate(scene.world), a, b);
        KdtGearRatioSetRatio(c, k.ratio);
        const double tau = 0.3;
        const int n = 100;
        for (int i = 0; i < n; ++i) {
            KdtBodyAddTorque(a, tau, 0, 0);
            scene.step();
        }
        // w0 + r w1 = 0: the torque drives the inertia I0 + I1 / r^2 seen at axis 0.
        const double w0 = a->korBody.angularVelocity[0], w1 = b->korBody.angularVelocity[0];
        const double expected = tau * n * kH / (k.I0 + k.I1 / (k.ratio * k.ratio));
        EXPECT_NEAR(w0, expected, 1e-5 * expected);
        EXPECT_NEAR(w0 + k.ratio * w1, 0, 1e-6 * expected);
        // Nothing but the axes turns.
        EXPECT_NEAR(a->korBody.angularVelocity[1], 0, 1e-12);
        EXPECT_NEAR(b->korBody.linearVelocity[0], 0, 1e-12);
    }
}

// Both axle inertias are (Ixx + Iyy)/2 = 0.4, so w0 = 0.4 / (0.4 + 0.4/4) = 0.8. The hinges tie
// each wheel to the world at (0, 0, i).
TEST(CouplingMotionTest, GearedWheelsOnHingesKeepTheRatioAboutASlantedAxle)
{
    CouplingScene scene(kH);
    const double s = std::sqrt(0.5), u[3] = {s, s, 0}, ratio = -2;
    LokdBodyID wheel[2] = {scene.addBody(1, 1), scene.addBody(2, 1, 0, 0, 1)};
    const KaMatrix3 inertia[2] = {{0.5, 0, 0, 0, 0.3, 0, 0, 0, 0.4}, {0.2, 0, 0, 0, 0.6, 0, 0, 0, 0.3}};
    double axleInertia[2];
    for (int i = 0; i < 2; ++i) {
        KdtBodySetInertiaTensor(wheel[i], inertia[i]);
        axleInertia[i] = (inertia[i][0] + inertia[i][4]) / 2;  // u^T I u
        LokdConstraintID axle = KdtHingeCreate(scene.world);
        KdtConstraintSetBodies(axle, wheel[i], nullptr);
        KdtConstraintSetPosition(axle, 0, 0, i);
        KdtConstraintSetAxis(axle, u[0], u[1], u[2]);
        KdtConstraintEnable(axle);
    }
    LokdConstraintID gear = KdtGearRatioCreate(scene.world);
    KdtConstraintSetBodies(gear, wheel[0], wheel[1]);
    KdtConstraintSetAxis(gear, u[0], u[1], u[2]);
    KdtConstraintEnable(gear);
    KdtGearRatioSetRatio(gear, ratio);
    const double tau = 0.4;
    const int n = 100;
    for (int i = 0; i < n; ++i) {
        KdtBodyAddTorque(wheel[0], tau * u[0], tau * u[1], tau * u[2]);
        // Loads the axles must carry: a push on wheel 1 and a torque across it.
        KdtBodyAddForce(wheel[1], 0, 3, 1);
        KdtBodyAddTorque(wheel[1], 0, 0, 0.5);
        scene.step();
    }
    double w[2];
    for (int i = 0; i < 2; ++i) {
        const KaReal *omega = wheel[i]->korBody.angularVelocity;
        w[i] = omega[0] * u[0] + omega[1] * u[1] + omega[2] * u[2];
        // Turning about the axle only, and staying on it.
        EXPECT_NEAR(omega[0] * s - omega[1] * s, 0, 1e-6);
        EXPECT_NEAR(omega[2], 0, 1e-6);
        EXPECT_NEAR(wheel[i]->korBody.comTransform[14], i, 1e-6);
    }
    // The softened hinge rows and the stepper's gyroscopic treatment of the
    // unbalanced wheels leave about 1e-4 of the analytic rate.
    const double expected = tau * n * kH / (axleInertia[0] + axleInertia[1] / (ratio * ratio));
    EXPECT_NEAR(w[0], expected, 5e-4 * expected);
    EXPECT_NEAR(w[0] + ratio * w[1], 0, 1e-5 * expected);
}

// The applied torque is far above the limit, so the coupling force stays at its bound for the
// whole run. Over t = 0.5 this gives w0 = 9.5 x 0.5 = 4.75 and w1 = -1 x 0.5 / 2 = -0.25.
TEST(CouplingMotionTest, GearTorqueLimitLetsTheCouplingSlip)
{
    CouplingScene scene(kH);
    LokdBodyID a = scene.addBody(1, 1), b = scene.addBody(1, 2, 0, 1, 0);
    LokdConstraintID c = couple(KdtGearRatioCreate(scene.world), a, b);
    KdtGearRatioSetRatio(c, 2);
    KdtGearRatioSetMaxTorque(c, 0.5);
    KdtGearRatioSetMinTorque(c, -0.5);
    const double tau = 10;
    const int n = 50;
    for (int i = 0; i < n; ++i) {
        KdtBodyAddTorque(a, tau, 0, 0);
        scene.step();
    }
    // The row's force sits at its bound -0.5: body 0 feels tau - 0.5, body 1
    // the ratio times the bound.
    const double t = n * kH;
    EXPECT_NEAR(a->korBody.angularVelocity[0], (tau - 0.5) * t / 1, 1e-6);
    EXPECT_NEAR(b->korBody.angularVelocity[0], 2 * -0.5 * t / 2, 1e-6);
}

TEST(CouplingMotionTest, PositionalGearRemovesItsDriftWithItsTimeConstant)
{
    CouplingScene scene(kH);
    LokdBodyID a = scene.addBody(1, 1), b = scene.addBody(1, 1, 0, 1, 0);
    LokdConstraintID c = couple(KdtGearRatioCreate(scene.world), a, b);
    auto *g = reinterpret_cast<LokdGearRatio *>(c);
    g->positional = 1;
    KdtGearRatioSetRatio(c, 2);
    // The gear error is angle(a) + 2 angle(b). Body a is turned by 0.2 and b is left at 0, so e0 =
    // 0.2. tau is read from the gear itself.
    const double e0 = 0.2, tau = g->positionOffsetMeanLifeTime;
    turn(a, e0);
    const int n = 100;
    for (int i = 0; i < n; ++i)
        scene.step();
    // Each step asks de/dt = -e / tau, so e shrinks by (1 - h / tau) a step.
    const double e = CouplingScene::angleAboutX(a) + 2 * CouplingScene::angleAboutX(b);
    EXPECT_NEAR(e, e0 * std::pow(1 - kH / tau, n), 1e-4 * e0);
    EXPECT_LT(std::fabs(e), 0.01 * e0);
}

TEST(CouplingMotionTest, GearResetPositionsKeepsThePresentConfiguration)
{
    CouplingScene scene(kH);
    LokdBodyID a = scene.addBody(1, 1), b = scene.addBody(1, 1, 0, 1, 0);
    LokdConstraintID c = couple(KdtGearRatioCreate(scene.world), a, b);
    reinterpret_cast<LokdGearRatio *>(c)->positional = 1;
    KdtGearRatioSetRatio(c, -3);
    turn(a, 0.4);
    turn(b, -0.25);
    KdtGearRatioResetPositions(c);
    // Twenty free steps leave both angles in place. The present angles become the reference, so
    // drift removal pulls nothing back.
    for (int i = 0; i < 20; ++i)
        scene.step();
    EXPECT_NEAR(CouplingScene::angleAboutX(a), 0.4, 1e-9);
    EXPECT_NEAR(CouplingScene::angleAboutX(b), -0.25, 1e-9);
    // Driven afterwards, the axes keep the ratio from there on.
    for (int i = 0; i < 20; ++i) {
        KdtBodyAddTorque(a, 1, 0, 0);
        scene.step();
    }
    const double d0 = CouplingScene::angleAboutX(a) - 0.4, d1 = CouplingScene::angleAboutX(b) + 0.25;
    EXPECT_GT(d0, 0.01);
    // With ratio -3 the coupling is d0 - 3 d1 = 0, measured from the reset angles.
    EXPECT_NEAR(d0 - 3 * d1, 0, 1e-6);
}

TEST(CouplingMotionTest, ScrewAdvancesByItsRatio)
{
    CouplingScene scene(kH);
    // With r = 4, the torque sees 0.5 + 2/16 = 0.625, so w = 0.2 / 0.625 = 0.32.
    const double m1 = 2, I0 = 0.5, r = 4;  // rad per metre
    LokdBodyID nut = scene.addBody(1, I0), rod = scene.addBody(m1, 1, 0, 1, 0);
    LokdConstraintID c = couple(KdtScrewJointCreate(scene.world), nut, rod);
    KdtScrewJointSetRatio(c, r);
    const double tau = 0.2;
    const int n = 100;
    for (int i = 0; i < n; ++i) {
        KdtBodyAddTorque(nut, tau, 0, 0);
        scene.step();
    }
    // w = r v: the torque sees I0 + m1 / r^2.
    const double w = nut->korBody.angularVelocity[0], v = rod->korBody.linearVelocity[0];
    const double expected = tau * n * kH / (I0 + m1 / (r * r));
    EXPECT_NEAR(w, expected, 1e-5 * expected);
    EXPECT_NEAR(w - r * v, 0, 1e-6 * expected);
    // The rod starts at x = 0, so its x position must track the nut's angle / r. The r == 0 branch
    // is not taken here.
    EXPECT_NEAR(rod->korBody.comTransform[12], r == 0 ? 0 : CouplingScene::angleAboutX(nut) / r, 1e-4);
}

TEST(CouplingMotionTest, DifferentialSplitsTheCarrierTorque)
{
    CouplingScene scene(kH);
    const double I0 = 1, I1 = 2, I2 = 1;
    LokdBodyID left = scene.addBody(1, I0), right = scene.addBody(1, I1, 0, 1, 0),
               carrier = scene.addBody(1, I2, 0, 2, 0);
    LokdConstraintID c = couple(KdtDifferentialJointCreate(scene.world), left, right, carrier);
    KdtDifferentialJointSetRatios(c, 1, 1, -2);
    const double tau = 0.5;
    const int n = 100;
    for (int i = 0; i < n; ++i) {
        KdtBodyAddTorque(carrier, tau, 0, 0);
        scene.step();
    }
    // Row force l acts as l, l and -2 l on the three axes; w0 + w1 = 2 w2
    // gives l (1/I0 + 1/I1 + 4/I2) = 2 tau / I2.
    const double l = 2 * tau / I2 / (1 / I0 + 1 / I1 + 4 / I2), t = n * kH;
    const double w0 = left->korBody.angularVelocity[0], w1 = right->korBody.angularVelocity[0],
                 w2 = carrier->korBody.angularVelocity[0];
    EXPECT_NEAR(w0, l * t / I0, 1e-5);
    EXPECT_NEAR(w1, l * t / I1, 1e-5);
    EXPECT_NEAR(w2, (tau - 2 * l) * t / I2, 1e-5);
    EXPECT_NEAR(w0 + w1 - 2 * w2, 0, 1e-7);
}

TEST(CouplingMotionTest, DifferentialCouplesATranslationalAxisByItsTravel)
{
    CouplingScene scene(kH);
    const double m2 = 3, r2 = -0.5;  // a rack in slot 2, rad per metre
    LokdBodyID left = scene.addBody(1, 1), right = scene.addBody(1, 1, 0, 1, 0),
               rack = scene.addBody(m2, 1, 0, 2, 0);
    LokdConstraintID c = couple(KdtDifferentialJointCreate(scene.world), left, right, rack);
    auto *d = reinterpret_cast<LokdDifferentialJoint *>(c);
    // Slot 2 is switched to translation, so the rack's velocity along x enters with ratio r2
    // instead of its spin.
    d->motionAngular[2] = 0;
    d->positional = 1;
    KdtDifferentialJointSetRatios(c, 1, 1, r2);
    KdtDifferentialJointResetPositions(c);
    for (int i = 0; i < 100; ++i) {
        KdtBodyAddForce(rack, 1, 0, 0);
        scene.step();
    }
    // w0 + w1 + r2 v2 = 0 and the travel keeps the positions on the coupling.
    const double w0 = left->korBody.angularVelocity[0], w1 = right->korBody.angularVelocity[0],
                 v2 = rack->korBody.linearVelocity[0];
    EXPECT_GT(v2, 0.05);
    EXPECT_NEAR(w0 + w1 + r2 * v2, 0, 1e-6);
    EXPECT_NEAR(rack->korBody.angularVelocity[0], 0, 1e-12);
    const double x2 = rack->korBody.comTransform[12];
    // The rack starts at x = 0 and the left and right bodies at angle 0, so the positional
    // relation holds from zero.
    EXPECT_NEAR(CouplingScene::angleAboutX(left) + CouplingScene::angleAboutX(right) + r2 * x2, 0, 1e-5);
}

TEST(CouplingMotionTest, PositionalDifferentialHoldsAfterResetPositions)
{
    CouplingScene scene(kH);
    LokdBodyID left = scene.addBody(1, 1), right = scene.addBody(1, 1, 0, 1, 0), carrier = scene.addBody(1, 1, 0, 2, 0);
    LokdConstraintID c = couple(KdtDifferentialJointCreate(scene.world), left, right, carrier);
    reinterpret_cast<LokdDifferentialJoint *>(c)->positional = 1;
    KdtDifferentialJointSetRatios(c, 1, 1, -2);
    turn(left, 0.3);
    KdtDifferentialJointResetPositions(c);
    for (int i = 0; i < 100; ++i) {
        KdtBodyAddTorque(left, 0.2, 0, 0);
        scene.step();
    }
    const double p0 = CouplingScene::angleAboutX(left), p1 = CouplingScene::angleAboutX(right),
                 p2 = CouplingScene::angleAboutX(carrier);
    EXPECT_GT(p0 - 0.3, 0.05);
    // The reset made the turned angle 0.3 of the left body the reference, so the relation is
    // measured from it.
    EXPECT_NEAR((p0 - 0.3) + p1 - 2 * p2, 0, 1e-6);
}

TEST(CouplingMotionTest, WinchPaysOutCableAsTheDrumTurns)
{
    CouplingScene scene(kH);
    WinchRig rig(scene);
    const double F = 2, rho = 0.1, m = 1, I = 0.01;
    const int n = 50;
    for (int i = 0; i < n; ++i) {
        KdtBodyAddForce(rig.load, 0, -F, 0);
        scene.step();
    }
    // L + rho theta stays 1: the load falls against the mass m + I / rho^2.
    const double v = -rig.load->korBody.linearVelocity[1], w = rig.drum->korBody.angularVelocity[0];
    // F = 2 over t = 0.5 against 1 + 0.01 / 0.01 = 2 gives a load speed of 0.5.
    const double expected = F * n * kH / (m + I / (rho * rho));
    EXPECT_NEAR(v, expected, 1e-4 * expected);
    EXPECT_NEAR(v + rho * w, 0, 1e-4 * expected);
    // The load hangs from the origin, so its cable length is minus its y position, element 13 of
    // the transform.
    const double L = -rig.load->korBody.comTransform[13];
    EXPECT_NEAR(L + rho * CouplingScene::angleAboutX(rig.drum), 1, 1e-4);
}

TEST(CouplingMotionTest, WinchStopsPayingOutAtItsMaximumDistance)
{
    CouplingScene scene(kH);
    WinchRig rig(scene);
    KdtWinchJointSetMaxDistance(rig.c, 1.2);
    for (int i = 0; i < 300; ++i) {
        KdtBodyAddForce(rig.load, 0, -2, 0);
        scene.step();
    }
    // The load comes to rest with the cable at its maximum of 1.2. The stored distance is clamped
    // to exactly 1.2.
    EXPECT_NEAR(-rig.load->korBody.comTransform[13], 1.2, 2e-3);
    EXPECT_NEAR(rig.load->korBody.linearVelocity[1], 0, 1e-3);
    EXPECT_NEAR(rig.drum->korBody.angularVelocity[0], 0, 1e-2);
    EXPECT_EQ(rig.w->distance, 1.2);
}

} // namespace

} // namespace test_coupling
