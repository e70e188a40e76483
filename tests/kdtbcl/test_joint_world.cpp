// The joint builders inside the world step (partitioning, packing, solving,
// integrating): a hinge pendulum keeps its axis, its stops hold, its motor
// reaches speed, and a hanging ball-joint chain carries its weight.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "kdt/src/kdtlimit.h"
#include "physics/physics_scene.h"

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
