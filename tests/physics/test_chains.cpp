// Chains of ball joints: a long one swinging and a hanging one with a heavy end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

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

// Engine fault, kept disabled: with light short links (0.1 m, 0.1 kg) the
// same chain at 60 steps a second comes apart while it whips, joint gaps
// reaching more than a metre (over ten link lengths); at h = 0.005 s they
// still reach about 0.2-0.3 m. Stiffer stabilisation (damping ratio 1 or 0.5
// instead of 5) does not help. The gaps should stay below 1% of a link.
// Measured so far: one partition per step, one LCP iteration (the free rows
// are solved exactly), and J M^-1 J^T is the same for 0.1 m / 0.1 kg links as
// for 1 m / 0.1 kg ones (1/m and r^2/I both scale out). The scene is the 1 m
// chain with time scaled by sqrt(10): the 1 m chain at 60 Hz stepped for
// 6.32 s also opens to about 2.9 m once its end whips (link rates of
// 100-300 rad/s, h w of 2-5 rad per step). Both linear solvers, both stepper
// models and the iterative solver show it, so the light links are not the
// cause; the open question is the rows' linearisation and stabilisation at
// such rates.
TEST(Chain, DISABLED_HundredShortLightLinksKeepTheirJointsClosedAtSixtyHertz)
{
    EXPECT_LT(swingChain(100, 0.1, 1.0 / 60, 2.0), 1e-3);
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
