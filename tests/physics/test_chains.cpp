// Chains of ball joints: a long one swinging and a hanging one with a heavy end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "physics_scene.h"

using namespace physics;

namespace {

// A chain of `links` links of `link` metres and 0.1 kg (inertia of a thin
// rod, m l^2 / 12) released horizontally from a world pivot and stepped for
// `seconds` at step h. Returns the largest joint gap seen (m) and prints it.
double swingChain(int links, double link, double h, double seconds)
{
    Scene s(0, 128);
    const double m = 0.1;
    Chain c = makeChain(s, links, m, link, m * link * link / 12);
    double worst = 0;
    const int steps = (int)std::lround(seconds / h);
    for (int n = 0; n < steps; ++n) {
        s.step(h);
        worst = std::fmax(worst, largestGap(c));
    }
    KaVector3 end;
    KdtBodyGetPosition(c.links.back(), end);
    std::printf("%d-link chain of %.2f m links at h = %.4f s: largest joint gap over %.1f s %.3e m; free end at "
                "(%.3f, %.3f)\n",
                links, link, h, seconds, worst, end[0], end[1]);
    return worst;
}

// 100 links of 1 m at 60 steps a second, two seconds of fall and swing: the
// ball joints hold their points together to within 1 cm (1% of a link).
TEST(Chain, HundredLinksReleasedHorizontallyKeepTheirJointsClosed)
{
    EXPECT_LT(swingChain(100, 1.0, 1.0 / 60, 2.0), 0.01);
}

// Kinetic energy of a chain's links (J): translation and the spherical
// rotational inertia i of every link.
double kineticEnergy(const Chain &c, double m, double i)
{
    double e = 0;
    for (LokdBody *b : c.links) {
        KaVector3 v, w;
        KdtBodyGetLinearVelocity(b, v);
        KdtBodyGetAngularVelocity(b, w);
        e += 0.5 * m * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) + 0.5 * i * (w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    }
    return e;
}

// 100 light short links (0.1 m, 0.1 kg) released horizontally at 60 steps a
// second. Near the pivot the links carry the weight of the chain, about
// 100 N: such a taut link rocks about its centre of mass at
// w = sqrt(12 T / (m l)) ~ 340 rad/s, h w ~ 6 per step, so the joints must
// hold it without the step resolving it. At 1.4 s the free end whips: in a
// run at h = 0.25 ms the end links turn at up to 316 rad/s (5 rad in one
// 60 Hz step) and the joints open by 4 mm even there. What the scene asks
// for: the chain stays within one link length (0.1 m), closes again to below
// 1 cm from 2.5 s to 3 s, and never holds more kinetic energy than it
// released, m g L/2 = 490.5 J for the straight-down chain.
//
// A limit of the stepper, kept disabled: the joint rows see the pull of a
// taut link only through the Jacobian of the start of the step, so its
// rocking mode is integrated explicitly and grows once h w > 2. Measured at
// 60 Hz: largest gap 0.10 m at 0.5 s, 0.44 m at 1 s, 1.6 m at 2 s, 3.0 m at
// 2.67 s (still 3.0 m from 2.5 s to 3 s), kinetic energy up to 2826 J. At
// h = 5 ms the gaps reach 0.47 m (energy 472 J); at h = 1 ms 1.6 cm during
// the whip and 7e-5 m from 2.5 s to 3 s (energy 483 J).
TEST(Chain, DISABLED_HundredShortLightLinksKeepTheirJointsClosedAtSixtyHertz)
{
    Scene s(0, 128);
    const int links = 100;
    const double m = 0.1, link = 0.1, inertia = m * link * link / 12, h = 1.0 / 60;
    Chain c = makeChain(s, links, m, link, inertia);
    const double released = links * m * kG * links * link / 2;
    double worst = 0, calm = 0, mostEnergy = 0;
    for (int n = 1; n <= 180; ++n) {
        s.step(h);
        const double gap = largestGap(c);
        worst = std::fmax(worst, gap);
        if (n > 150)  // 2.5 .. 3.0 s
            calm = std::fmax(calm, gap);
        mostEnergy = std::fmax(mostEnergy, kineticEnergy(c, m, inertia));
    }
    std::printf("100 links of 0.1 m at 60 Hz: largest joint gap %.3e m, after the whip %.3e m; most kinetic "
                "energy %.1f J of %.1f J released\n",
                worst, calm, mostEnergy, released);
    EXPECT_LT(worst, link);
    EXPECT_LT(calm, 0.01);
    EXPECT_LT(mostEnergy, released);
}

// The same links hanging straight down at rest, one of them nudged at
// 1e-3 rad/s: the pull of the chain below (up to 98 N) makes every link a
// stiff rocker (up to 340 rad/s, h w ~ 6 at 60 Hz). What the scene asks for:
// the nudge dies out or stays of its own size.
//
// The same limit of the stepper as above, kept disabled: the rocking modes
// with h w > 2 grow about tenfold a step at first. Measured at 60 Hz: the
// fastest link turns at 5 rad/s after 5 steps, 100 rad/s with the chain
// 0.1 m sideways after 1 s, and 2500 rad/s with 7 m sideways after 10 s.
TEST(Chain, DISABLED_TautHangingChainOfLightLinksStaysStraightAtSixtyHertz)
{
    Scene s(0, 128);
    KdtPartitionParamsSetAutoDisable(&s.w->partitionParameters, 0);
    const int links = 100;
    const double m = 0.1, link = 0.1;
    std::vector<LokdBody *> b;
    for (int i = 0; i < links; ++i) {
        LokdBody *x = s.body(m, 0, -(i + 0.5) * link, 0, m * link * link / 12);
        s.ball(x, i ? b.back() : nullptr, 0, -i * link, 0);
        b.push_back(x);
    }
    KdtBodySetAngularVelocity(b[links / 2], 0, 0, 1e-3);
    double rate = 0, sideways = 0;
    for (int n = 0; n < 600; ++n) {
        s.step(1.0 / 60);
        for (LokdBody *x : b) {
            KaVector3 w, p;
            KdtBodyGetAngularVelocity(x, w);
            KdtBodyGetPosition(x, p);
            rate = std::fmax(rate, std::fabs(w[2]));
            sideways = std::fmax(sideways, std::fabs(p[0]));
        }
    }
    std::printf("taut hanging chain nudged at 1e-3 rad/s: fastest link %.2e rad/s, farthest sideways %.2e m\n", rate,
                sideways);
    EXPECT_LT(rate, 1e-2);
    EXPECT_LT(sideways, 1e-5);
}

// Ten 1 kg links hanging straight down with a 1000 kg mass at the end. The
// direct solver has to carry a mass ratio of 1 : 1000 without drifting: at
// rest, joint k (counted from the top) carries the weight of everything below
// it, to a relative 1e-6, and the chain stays straight and still.
TEST(Chain, HangingChainWithThousandfoldEndMassCarriesItsWeight)
{
    Scene s(0, 16);
    KdtPartitionParamsSetAutoDisable(&s.w->partitionParameters, 0);  // measured at rest, awake
    const int n = 10;
    const double link = 0.5, m = 1.0, M = 1000.0;
    std::vector<LokdBody *> links;
    std::vector<LokdConstraintID> joints;
    for (int i = 0; i < n; ++i) {
        const double mass = i == n - 1 ? M : m;
        LokdBody *b = s.body(mass, 0, -(i + 0.5) * link, 0, mass * link * link / 12);
        joints.push_back(s.ball(b, i ? links.back() : nullptr, 0, -i * link, 0));
        links.push_back(b);
    }
    s.step(0.01, 200);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const double below = (n - 1 - i) * m + M;
        KaVector3 f;
        KdtConstraintGetForce(joints[i], 0, f);
        EXPECT_NEAR(f[1], below * kG, 1e-6 * below * kG);
        EXPECT_NEAR(f[0], 0.0, 1e-6 * below * kG);
        KaVector3 x, v;
        KdtBodyGetPosition(links[i], x);
        KdtBodyGetLinearVelocity(links[i], v);
        // Stretch of the softened joints (1e-10 m/N each, 1e4 N) is a few um.
        EXPECT_NEAR(x[1], -(i + 0.5) * link, 1e-4);
        EXPECT_NEAR(x[0], 0.0, 1e-9);
        EXPECT_LT(std::fabs(v[1]), 1e-6);
    }
}

} // namespace
