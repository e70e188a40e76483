// Free motion and a single pendulum against their analytic solutions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "physics_scene.h"

using namespace physics;

namespace {

// y(t) = y0 - g t^2 / 2, v(t) = -g t. The integrator (semi-implicit Euler)
// gets the velocity exactly and lags the parabola by g h t / 2, a first-order
// error: halving the step halves it.
TEST(FreeFall, FollowsTheParabolaToFirstOrderInTheStep)
{
    const double t = 1.0, y0 = 10.0;
    double lag[2];
    const double steps[2] = {0.01, 0.005};
    for (int k = 0; k < 2; ++k) {
        Scene s;
        LokdBody *b = s.body(2.0, 0, y0, 0);
        KdtBodySetLinearVelocity(b, 1.5, 0, 0);
        const double h = steps[k];
        s.step(h, (int)std::lround(t / h));
        KaVector3 x, v;
        KdtBodyGetPosition(b, x);
        KdtBodyGetLinearVelocity(b, v);
        EXPECT_NEAR(v[1], -kG * t, 1e-12);
        EXPECT_NEAR(v[0], 1.5, 1e-12);
        EXPECT_NEAR(x[0], 1.5 * t, 1e-12);
        lag[k] = (y0 - kG * t * t / 2) - x[1];
        EXPECT_NEAR(lag[k], kG * h * t / 2, 1e-9);
    }
    EXPECT_NEAR(lag[0] / lag[1], 2.0, 1e-6);
}

// A 1 kg bob on a massless 1 m rod (a ball joint 1 m from its centre; the
// bob's own inertia 1e-4 kg m^2 lengthens the period by a factor
// sqrt(1 + 1e-4)). Released at 0.05 rad, the period is 2 pi sqrt(L/g) within
// 0.1% (the amplitude adds theta^2/16 = 0.016%).
struct Pendulum {
    Scene s;
    LokdBody *bob;
    double length = 1.0, start;
    explicit Pendulum(double angle) : start(angle)
    {
        bob = s.body(1.0, length * std::sin(angle), -length * std::cos(angle), 0, 1e-4);
        s.ball(bob, nullptr, 0, 0, 0);
    }
    double x() const
    {
        KaVector3 p;
        KdtBodyGetPosition(bob, p);
        return p[0];
    }
    // Kinetic plus potential energy (J), zero potential at the pivot.
    double energy() const
    {
        KaVector3 p;
        KdtBodyGetPosition(bob, p);
        return KdtBodyGetKineticEnergy(bob) + 1.0 * kG * p[1];
    }
};

TEST(Pendulum, SmallAmplitudePeriodIsTwoPiRootLOverG)
{
    Pendulum p(0.05);
    const double h = 0.002, expected = 2 * M_PI * std::sqrt(p.length / kG) * std::sqrt(1 + 1e-4);
    // Times of the downward crossings of x = 0 (linear interpolation in the step).
    std::vector<double> crossings;
    double previous = p.x();
    for (int n = 1; n <= 2600 && crossings.size() < 3; ++n) {
        p.s.step(h);
        const double now = p.x();
        if (previous > 0 && now <= 0)
            crossings.push_back((n - 1 + previous / (previous - now)) * h);
        previous = now;
    }
    ASSERT_EQ(crossings.size(), 3u);
    const double period = (crossings[2] - crossings[0]) / 2;
    std::printf("pendulum period %.6f s, 2 pi sqrt(L/g) %.6f s\n", period, expected);
    EXPECT_NEAR(period, expected, 1e-3 * expected);
}

// Without friction or damping the energy of a pendulum can only be lost to
// the integrator and the joint's stabilisation, never gained. Released at
// 1 rad the swing is far from linear. Within a swing the semi-implicit
// integrator trades a little energy back and forth (of order h, 0.3% of
// m g L at h = 0.01 s), so the energy is compared where that exchange
// vanishes, at the turning points (the bob's horizontal velocity changes
// sign): over five swings no turning point has more energy than the start or
// than the turning point before it (to 1e-9 m g L), and the swing does not
// drain away (less than 5% of m g L lost).
TEST(Pendulum, EnergyOfAFrictionlessSwingNeverGrows)
{
    Pendulum p(1.0);
    const double e0 = p.energy(), mgl = 1.0 * kG * p.length;
    std::vector<double> turns;
    KaVector3 v;
    KdtBodyGetLinearVelocity(p.bob, v);
    double previous = v[0];
    for (int n = 0; n < 1100; ++n) {
        p.s.step(0.01);
        KdtBodyGetLinearVelocity(p.bob, v);
        if ((previous < 0) != (v[0] < 0) && n > 0)
            turns.push_back(p.energy());
        previous = v[0];
    }
    ASSERT_GE(turns.size(), 9u);
    double last = e0;
    for (size_t k = 0; k < turns.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_LE(turns[k] - last, 1e-9 * mgl);
        last = turns[k];
    }
    std::printf("pendulum energy at turning points: start %.6f J, after %zu half swings %.6f J\n", e0, turns.size(),
                turns.back());
    EXPECT_GT(turns.back() - e0, -0.05 * mgl);
}

// A free body with principal moments 1 < 2 < 3 kg m^2 spinning at 5 rad/s
// about one principal axis, nudged by 1e-3 rad/s about the others. About the
// smallest and largest axes the spin is stable: the axis stays within a few
// nudges of the (fixed) angular momentum. About the middle axis the nudge
// grows like exp(5 sqrt(1/3) t) and the body tumbles, turning its axis by
// more than 1 rad (57 degrees) within five seconds. Angular momentum is
// conserved by the physics; the integrator keeps it to 1e-3 about the stable
// axes and, through the tumble (5 rad/s at h = 0.005 s), to 5%.
TEST(TorqueFreeSpin, MiddleAxisIsUnstableTheOthersAreNot)
{
    const double moments[3] = {1, 2, 3};
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        Scene s;
        KdtWorldSetGravity(s.w, 0, 0, 0);
        LokdBody *b = s.body(1.0, 0, 0, 0);
        const KaMatrix3 inertia = {moments[0], 0, 0, 0, moments[1], 0, 0, 0, moments[2]};
        KdtBodySetInertiaTensor(b, inertia);
        double w[3] = {1e-3, 1e-3, 1e-3};
        w[axis] = 5.0;
        KdtBodySetAngularVelocity(b, w[0], w[1], w[2]);
        double L0[3];
        for (int k = 0; k < 3; ++k)
            L0[k] = moments[k] * w[k];
        const double L0n = std::sqrt(L0[0] * L0[0] + L0[1] * L0[1] + L0[2] * L0[2]);
        double widest = 0, worstMomentum = 0;
        for (int n = 0; n < 1000; ++n) {
            s.step(0.005);
            KaMatrix3 R;
            KdtBodyGetOrientation(b, R);
            KaVector3 wv;
            KdtBodyGetAngularVelocity(b, wv);
            // World angular momentum R^T I R w with the row-vector convention
            // (world = local R): body-frame rate wb = R w, L = R^T (I wb).
            double wb[3], L[3];
            for (int i = 0; i < 3; ++i)
                wb[i] = R[3 * i] * wv[0] + R[3 * i + 1] * wv[1] + R[3 * i + 2] * wv[2];
            for (int j = 0; j < 3; ++j)
                L[j] = R[j] * moments[0] * wb[0] + R[3 + j] * moments[1] * wb[1] + R[6 + j] * moments[2] * wb[2];
            double dL = 0;
            for (int j = 0; j < 3; ++j)
                dL += (L[j] - L0[j]) * (L[j] - L0[j]);
            worstMomentum = std::fmax(worstMomentum, std::sqrt(dL) / L0n);
            // The body's spin axis in the world: row `axis` of R.
            const double c = (R[3 * axis] * L0[0] + R[3 * axis + 1] * L0[1] + R[3 * axis + 2] * L0[2]) / L0n;
            widest = std::fmax(widest, std::acos(std::fmin(1.0, std::fabs(c))));
        }
        std::printf("spin about axis %d: widest axis angle %.4f rad, momentum drift %.2e\n", axis, widest,
                    worstMomentum);
        if (axis == 1)
            EXPECT_GT(widest, 1.0);
        else
            EXPECT_LT(widest, 0.01);
        EXPECT_LT(worstMomentum, axis == 1 ? 0.05 : 1e-3);
    }
}

} // namespace
