// Jointed bodies under gravity, their rows built by the joint builders and
// solved by the constraint solver directly (rows_support.h stands in for the
// world step): pendulum, stops, motor, hanging chains, checked against
// statics and geometry.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "kdt/src/kdtrprojoint.h"
#include "rows_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_joint_physics {

using rowtest::Dot;
using rowtest::Scene;

namespace {

const double kPi = 3.141592653589793;

// A 1 m pendulum: a 1 kg body at (x0, 0, 0) hung from a hinge at the origin
// about the world z axis.
LokdConstraintID addPendulum(Scene &s, double x0)
{
    LokdBodyID bob = s.addBody(1.0, 0.01, x0, 0.0, 0.0);
    return s.add(KdtHingeCreate(s.world), bob, nullptr, [](LokdConstraintID c) {
        KdtConstraintSetPosition(c, 0.0, 0.0, 0.0);
        KdtConstraintSetAxis(c, 0.0, 0.0, 1.0);
    });
}

double angleBetween(const double *a, const double *b)
{
    double c = Dot(a, b) / std::sqrt(Dot(a, a) * Dot(b, b));
    return std::acos(c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c));
}

} // namespace

TEST(JointPhysics, HingePendulumKeepsItsAxis)
{
    // The bob is kicked out of the swing plane (spin about x and y, speed
    // along z); the hinge must keep its axis on the world z axis and the bob
    // on its 1 m circle while it swings for 600 steps.
    Scene s(0.01);
    LokdConstraintID hinge = addPendulum(s, 1.0);
    LokdBodyID bob = s.bodies[0];
    KdtBodySetAngularVelocity(bob, 1.5, -2.0, 0.0);
    KdtBodySetLinearVelocity(bob, 0.0, 0.0, 0.7);
    double worstAxis = 0.0, worstRadius = 0.0, lowest = 0.0;
    for (int n = 0; n < 600; ++n) {
        s.step();
        KaMatrix4 w0, w1;
        rowtest::Frame(hinge, 0, w0);
        rowtest::Frame(hinge, 1, w1);
        worstAxis = std::fmax(worstAxis, angleBetween(w0, w1));
        const double *x = bob->korBody.comTransform + 12;
        worstRadius = std::fmax(worstRadius, std::fabs(std::sqrt(Dot(x, x)) - 1.0));
        lowest = std::fmin(lowest, x[1]);
    }
    EXPECT_LT(worstAxis, 1e-3);
    // The swing drifts off its circle by about v^2 h^2 / 2R per step and the
    // rows take back a share gamma = 1/6 of the error per step, so the radius
    // settles near 6 v^2 h^2 / 2R, about 6e-3 m at the bottom (v^2 ~ 20).
    EXPECT_LT(worstRadius, 1e-2);
    EXPECT_LT(lowest, -0.99); // it did swing through the bottom
}

TEST(JointPhysics, HingeStopsHoldTheSwing)
{
    // Stops at -0.5 and +0.5 rad. Started horizontally on either side, the bob
    // falls onto one stop (below the start: -0.5 on the +x side, +0.5 on the
    // -x side, the angle measured about +z) and must stay within 0.01 rad.
    struct Case {
        double x0, stop;
    } cases[] = {{1.0, -0.5}, {-1.0, 0.5}};
    for (const Case &k : cases) {
        Scene s(0.01);
        LokdConstraintID hinge = addPendulum(s, k.x0);
        LokdLimitID limit = KdtConstraintGetLimit(hinge, 0);
        LokdcSingleLimit stop;
        KdtSingleLimitReset(&stop);
        KdtSingleLimitSetStop(&stop, -0.5);
        KdtLimitSetLowerLimit(limit, &stop);
        KdtSingleLimitSetStop(&stop, 0.5);
        KdtLimitSetUpperLimit(limit, &stop);
        KdtLimitActivateLimits(limit, 1);
        const double start = std::atan2(0.0, k.x0);
        double worst = 0.0, reached = 0.0, a = 0.0;
        for (int n = 0; n < 600; ++n) {
            s.step();
            const double *x = s.bodies[0]->korBody.comTransform + 12;
            // The bob's own angle about +z from where it started.
            a = std::atan2(x[1], x[0]) - start;
            a -= 2.0 * kPi * std::floor((a + kPi) / (2.0 * kPi));
            worst = std::fmax(worst, std::fabs(a) - 0.5);
            reached = std::fmax(reached, std::fabs(a));
        }
        EXPECT_LT(worst, 0.01) << k.x0;
        EXPECT_GT(reached, 0.49) << k.x0;
        // At rest on the stop: the limit's measure of the body's turn and the
        // bob's direction agree.
        EXPECT_NEAR(a, k.stop, 0.01) << k.x0;
        EXPECT_NEAR(KdtLimitGetPosition(limit), a, 1e-4) << k.x0;
    }
}

TEST(JointPhysics, UnlimitedMotorReachesItsSpeedInOneStep)
{
    // A motor of unbounded force is a velocity constraint: after one step the
    // wheel turns at the target rate (to the velocity floor's softness).
    for (double target : {2.0, -7.5}) {
        Scene s(0.01);
        s.gravity = 0.0;
        LokdConstraintID hinge = addPendulum(s, 0.5);
        KdtLimitSetMotor(KdtConstraintGetLimit(hinge, 0), target, -DBL_MAX, DBL_MAX);
        s.step();
        EXPECT_NEAR(s.bodies[0]->korBody.angularVelocity[2], target, 0.01 * std::fabs(target));
        EXPECT_NEAR(KdtConstraintGetLimit(hinge, 0)->velocity, 0.0, 1e-12); // measured before the step
        s.step();
        EXPECT_NEAR(KdtConstraintGetLimit(hinge, 0)->velocity, target, 0.01 * std::fabs(target));
    }
}

namespace {

// A chain hanging straight down from a world anchor at the origin: body i
// (mass m_i) at y = -(i + 1) L, ball joint i at y = -i L joining body i to
// body i - 1 (the world for i = 0).
void hangChain(Scene &s, int links, double L, const double *masses)
{
    for (int i = 0; i < links; ++i) {
        LokdBodyID b = s.addBody(masses[i], 0.01 * masses[i], 0.0, -(i + 1) * L, 0.0);
        LokdBodyID above = i == 0 ? nullptr : s.bodies[i - 1];
        const double y = -i * L;
        s.add(KdtBSJointCreate(s.world), b, above, [y](LokdConstraintID c) { KdtConstraintSetPosition(c, 0, y, 0); });
    }
}

double worstGap(const Scene &s)
{
    double worst = 0.0;
    for (LokdConstraintID c : s.constraints) {
        KaMatrix4 w0, w1;
        rowtest::Frame(c, 0, w0);
        rowtest::Frame(c, 1, w1);
        const double d[3] = {w0[12] - w1[12], w0[13] - w1[13], w0[14] - w1[14]};
        worst = std::fmax(worst, std::sqrt(Dot(d, d)));
    }
    return worst;
}

} // namespace

TEST(JointPhysics, HangingChainAtRestCarriesItsWeight)
{
    // Statics: joint i holds up every link below it, (10 - i) m g; the top
    // one all ten. The world-axis point rows of a ball joint carry that force
    // in their y row (the force on body 0 is +lambda along y).
    const int links = 10;
    const double m = 2.0, g = 9.81;
    double masses[links];
    for (double &x : masses)
        x = m;
    Scene s(0.01);
    hangChain(s, links, 0.3, masses);
    for (int n = 0; n < 200; ++n) {
        s.step();
        ASSERT_LT(worstGap(s), 1e-6) << n;
    }
    EXPECT_NEAR(s.lambda(0, 1), links * m * g, 1e-6 * links * m * g);
    for (int i = 0; i < links; ++i) {
        EXPECT_NEAR(s.lambda(i, 1), (links - i) * m * g, 1e-6 * links * m * g) << i;
        EXPECT_NEAR(s.lambda(i, 0), 0.0, 1e-9);
        EXPECT_NEAR(s.lambda(i, 2), 0.0, 1e-9);
    }
    EXPECT_LT(std::fabs(s.bodies[links - 1]->korBody.linearVelocity[1]), 1e-6);
}

TEST(JointPhysics, ChainHoldsAnEndMassAThousandTimesALink)
{
    // The same chain with a 1000 kg weight on its end (links 1 kg): the joints
    // stay closed and the top joint carries 1009 g.
    const int links = 10;
    double masses[links];
    for (double &x : masses)
        x = 1.0;
    masses[links - 1] = 1000.0;
    Scene s(0.01);
    hangChain(s, links, 0.3, masses);
    for (int n = 0; n < 200; ++n) {
        s.step();
        ASSERT_LT(worstGap(s), 1e-5) << n;
    }
    EXPECT_NEAR(s.lambda(0, 1), 1009.0 * 9.81, 1e-5 * 1009.0 * 9.81);
    const double *x = s.bodies[links - 1]->korBody.comTransform + 12;
    EXPECT_NEAR(x[1], -links * 0.3, 1e-5);
}

TEST(JointPhysics, RPROHoldsTheRelativePoseTakenFromTheBodies)
{
    // Body 0 turned and given a turned attachment quaternion; the target taken
    // from the bodies must be what the rows hold: zero orientation error
    // before any step, and the pose kept (no gravity) afterwards.
    Scene s(0.01);
    s.gravity = 0.0;
    LokdBodyID a = s.addBody(1.0, 0.1, 0.0, 0.0, 0.0);
    KdtBodySetQuaternion(a, 0.9, 0.3, -0.2, 0.1);
    LokdConstraintID c = s.add(KdtRPROJointCreate(s.world), a, nullptr, [](LokdConstraintID j) {
        KdtConstraintSetPosition(j, 0.2, 0.0, 0.0);
        KdtRPROJointSetAttachmentQuaternion(j, 0.8, 0.0, 0.6, 0.0, 0);
        KdtRPROJointSetRelativeQuaternionFromBodies(j);
    });
    s.pack();
    ASSERT_EQ(s.rowCount[0], 6);
    for (int r = 0; r < 6; ++r)
        EXPECT_NEAR(s.part.input->xi[r], 0.0, 1e-14) << r;
    KaVector4 q0;
    KaVector4Copy(q0, a->korBody.quaternion);
    for (int n = 0; n < 50; ++n)
        s.step();
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(a->korBody.quaternion[k], q0[k], 1e-9);
    (void)c;
}

TEST(JointPhysics, RPROTargetsMoveAtTheirRelativeVelocities)
{
    // The joint holds body 1's attachment (here the world's) at a target
    // relative to body 0's; a target moving at vl, or turning at wa, makes
    // the world move so relative to the body: the body moves at -vl, or
    // turns at -wa. (Together the moving attachment point also swings with
    // the turn, so each is checked alone.)
    for (int turning = 0; turning < 2; ++turning) {
        Scene s(0.01);
        s.gravity = 0.0;
        LokdBodyID a = s.addBody(1.0, 0.1, 0.0, 0.0, 0.0);
        s.add(KdtRPROJointCreate(s.world), a, nullptr, [turning](LokdConstraintID j) {
            KdtConstraintSetPosition(j, 0.0, 0.0, 0.0);
            if (turning) {
                const KaVector3 w = {0.0, 0.0, 2.0};
                KdtRPROJointSetRelativeAngularVelocity(j, w);
            } else {
                KdtRPROJointSetRelativeVelocity(j, 0.5, 0.0, -0.25);
            }
        });
        for (int n = 0; n < 20; ++n)
            s.step();
        const KdtKorBody &k = a->korBody;
        if (turning) {
            EXPECT_NEAR(k.angularVelocity[2], -2.0, 2e-2);
            EXPECT_NEAR(k.linearVelocity[0], 0.0, 1e-6);
        } else {
            EXPECT_NEAR(k.linearVelocity[0], -0.5, 5e-3);
            EXPECT_NEAR(k.linearVelocity[2], 0.25, 2.5e-3);
            EXPECT_NEAR(k.comTransform[12], -0.5 * 0.2, 0.5 * 0.2 * 0.01);
        }
    }
}

} // namespace test_joint_physics
