// Two wheels on hinges coupled by a gear, stepped through the world.
#include <gtest/gtest.h>

#include <cmath>

#include "kdt/src/kdtgearratio.h"
#include "physics_scene.h"

using namespace physics;

namespace {

// Wheels of inertia I0 and I1 (kg m^2) turn about world x on hinges; the gear
// keeps w0 + r w1 = 0. A torque tau on wheel 0 then sees the inertia
// I0 + I1 / r^2, so w0(t) = tau t / (I0 + I1 / r^2), and wheel 1 turns at
// -w0 / r. Both to a relative 1e-5 after 1 s.
TEST(GearedPair, TurnsAtItsRatioUnderADrivingTorque)
{
    struct Case {
        double ratio, I0, I1;
    } cases[] = {{2, 1, 0.5}, {-3, 0.2, 1}, {0.5, 1, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.ratio);
        Scene s;
        KdtWorldSetGravity(s.w, 0, 0, 0);
        LokdBody *a = s.body(1, 0, 0, 0, k.I0), *b = s.body(1, 0, 1, 0, k.I1);
        s.hinge(a, nullptr, 0, 0, 0, 1, 0, 0);
        s.hinge(b, nullptr, 0, 1, 0, 1, 0, 0);
        LokdConstraintID gear = KdtGearRatioCreate(s.w);
        KdtConstraintSetBodies(gear, a, b);
        KdtConstraintSetAxis(gear, 1, 0, 0);
        KdtGearRatioSetRatio(gear, k.ratio);
        KdtConstraintEnable(gear);
        const double tau = 0.3, h = 0.01;
        const int n = 100;
        for (int i = 0; i < n; ++i) {
            KdtBodyAddTorque(a, tau, 0, 0);
            s.step(h);
        }
        KaVector3 w0, w1;
        KdtBodyGetAngularVelocity(a, w0);
        KdtBodyGetAngularVelocity(b, w1);
        const double expected = tau * n * h / (k.I0 + k.I1 / (k.ratio * k.ratio));
        EXPECT_NEAR(w0[0], expected, 1e-5 * expected);
        EXPECT_NEAR(w1[0], -expected / k.ratio, 1e-5 * std::fabs(expected / k.ratio));
        EXPECT_NEAR(w0[1], 0, 1e-9);
        EXPECT_NEAR(w1[2], 0, 1e-9);
    }
}

} // namespace
