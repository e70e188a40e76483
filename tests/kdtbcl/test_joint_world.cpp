// The joint builders inside the world step (partitioning, packing, solving,
// integrating): a hinge pendulum keeps its axis, its stops hold, its motor
// reaches speed, and a hanging ball-joint chain carries its weight.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "kdt/src/kdtconstraintfriction.h"
#include "kdt/src/kdtlimit.h"
#include "physics/physics_scene.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_joint_world {

namespace {

const double kPi = 3.141592653589793;

double axisError(LokdConstraintID c)
{
    KaMatrix4 w0, w1;
    KdtConstraintGetWorldFrame(c, 0, w0);
    KdtConstraintGetWorldFrame(c, 1, w1);
    double d = w0[0] * w1[0] + w0[1] * w1[1] + w0[2] * w1[2];
    return std::acos(d > 1.0 ? 1.0 : d);
}

} // namespace

TEST(JointWorld, HingePendulumKeepsItsAxisAndStopsHold)
{
    // A 1 m pendulum kicked out of its swing plane, free, then with stops at
    // +-0.5 rad (it falls onto -0.5 rad, measured about +z from horizontal).
    for (bool stops : {false, true}) {
        physics::Scene s;
        KdtPartitionParamsSetAutoDisable(&s.w->partitionParameters, 0);
        LokdBody *bob = s.body(1.0, 1.0, 0.0, 0.0, 0.01);
        KdtBodySetAngularVelocity(bob, 1.5, -2.0, 0.0);
        LokdConstraintID hinge = s.hinge(bob, nullptr, 0, 0, 0, 0, 0, 1);
        LokdLimitID limit = KdtConstraintGetLimit(hinge, 0);
        if (stops) {
            LokdcSingleLimit stop;
            KdtSingleLimitReset(&stop);
            KdtSingleLimitSetStop(&stop, -0.5);
            KdtLimitSetLowerLimit(limit, &stop);
            KdtSingleLimitSetStop(&stop, 0.5);
            KdtLimitSetUpperLimit(limit, &stop);
            KdtLimitActivateLimits(limit, 1);
        }
        double worstAxis = 0.0, lowestAngle = 0.0;
        for (int n = 0; n < 600; ++n) {
            s.step(0.01);
            worstAxis = std::fmax(worstAxis, axisError(hinge));
            KaVector3 x;
            KdtBodyGetPosition(bob, x);
            lowestAngle = std::fmin(lowestAngle, std::atan2(x[1], x[0]));
        }
        EXPECT_LT(worstAxis, 1e-3) << stops;
        if (stops)
            EXPECT_GT(lowestAngle, -0.5 - 0.01);
        else
            EXPECT_LT(lowestAngle, -kPi / 2 + 0.01);
    }
}

TEST(JointWorld, UnlimitedMotorReachesItsSpeedInOneStep)
{
    physics::Scene s;
    KdtWorldSetGravity(s.w, 0, 0, 0);
    LokdBody *wheel = s.body(3.0, 0.0, 0.0, 0.0, 0.2);
    LokdConstraintID hinge = s.hinge(wheel, nullptr, 0, 0, 0, 0, 0, 1);
    KdtLimitSetMotor(KdtConstraintGetLimit(hinge, 0), 4.0, -DBL_MAX, DBL_MAX);
    s.step(0.01);
    KaVector3 w;
    KdtBodyGetAngularVelocity(wheel, w);
    EXPECT_NEAR(w[2], 4.0, 0.04);
}

TEST(JointWorld, HangingChainCarriesItsWeight)
{
    physics::Scene s(0, 16);
    KdtPartitionParamsSetAutoDisable(&s.w->partitionParameters, 0);
    const int n = 10;
    const double m = 2.0;
    std::vector<LokdConstraintID> joints;
    LokdBody *above = nullptr;
    for (int i = 0; i < n; ++i) {
        LokdBody *b = s.body(m, 0, -(i + 1) * 0.3, 0, 0.01);
        joints.push_back(s.ball(b, above, 0, -i * 0.3, 0));
        above = b;
    }
    s.step(0.01, 200);
    for (LokdConstraintID c : joints) {
        KaMatrix4 w0, w1;
        KdtConstraintGetWorldFrame(c, 0, w0);
        KdtConstraintGetWorldFrame(c, 1, w1);
        EXPECT_LT(physics::distance(w0 + 12, w1 + 12), 1e-6);
    }
    KaVector3 f;
    KdtConstraintGetForce(joints[0], 0, f);
    EXPECT_NEAR(f[1], n * m * physics::kG, 1e-6 * n * m * physics::kG);
}

// An A2P3 joint with all five limits at a stop while locked and all six
// friction members on holds a 1 kg body 0.5 m below its world anchor against
// gravity, under the standard and the iterative solver alike: its build has
// 16 rows (the last friction member left out), every one solved. The stops
// sit 0.01 m (rad) past the locks with a push of at most 1 N (N m), so the
// coordinates stay at their stops and each limit keeps its stop and its lock
// row; the locks hold the body where it started.
TEST(JointWorld, FullyLockedA2P3HoldsItsBodyUnderBothSolvers)
{
    for (int solver : {0, 1}) {
        SCOPED_TRACE(solver);
        physics::Scene s;
        KdtPartitionParamsSetAutoDisable(&s.w->partitionParameters, 0);
        KdtWorldSetConstraintSolver(s.w, solver);
        LokdBody *b = s.body(1.0, 0.0, -0.5, 0.0, 0.02);
        LokdConstraintID j = KdtA2P3JointCreate(s.w);
        KdtConstraintSetBodies(j, b, nullptr);
        KdtConstraintSetPosition(j, 0, 0, 0);
        for (int i = 0; i < KdtConstraintGetLimitCount(j); ++i) {
            LokdLimitID l = KdtConstraintGetLimit(j, i);
            l->state = kLokdLimitActive;
            l->lower.stop = 0.01;
            l->lower.maxForce = 1.0;
            l->upper.stop = 1.0;
            KdtLimitSetLock(l, 0.0, -DBL_MAX, DBL_MAX);
        }
        for (LokdConstraintFriction &f : j->bclH.friction) {
            KdtConstraintFrictionSetEnabled(&f, true);
            f.maxForce = 5.0;
        }
        KdtConstraintEnable(j);
        double drift = 0.0, spin = 0.0;
        for (int n = 0; n < 120; ++n) {
            s.step(1.0 / 60);
            KaVector3 x, w;
            KdtBodyGetPosition(b, x);
            KdtBodyGetAngularVelocity(b, w);
            drift = std::fmax(drift, std::sqrt(x[0] * x[0] + (x[1] + 0.5) * (x[1] + 0.5) + x[2] * x[2]));
            spin = std::fmax(spin, std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
        }
        EXPECT_EQ(j->bclH.rowForce[16], kLokdRowForceEndMarker);  // 16 rows
        EXPECT_NE(j->bclH.friction[4].lastStepRow, 0);
        EXPECT_EQ(j->bclH.friction[5].lastStepRow, 0);
        for (int i = 0; i < KdtConstraintGetLimitCount(j); ++i)
            EXPECT_EQ(KdtConstraintGetLimit(j, i)->state, kLokdLimitAtStop) << i;
        EXPECT_LT(drift, 1e-6);
        EXPECT_LT(spin, 1e-6);
        // The joint carries the body's weight.
        KaVector3 f;
        KdtConstraintGetForce(j, 0, f);
        EXPECT_NEAR(f[1], physics::kG, 1e-6 * physics::kG);
    }
}

} // namespace test_joint_world
