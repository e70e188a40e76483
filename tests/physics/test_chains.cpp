// Chains of ball joints: a long one swinging and a hanging one with a heavy end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "physics_scene.h"

using namespace physics;

namespace {

// 100 links of 0.1 m and 0.1 kg (inertia of a thin rod, m l^2 / 12) released
// horizontally from a world pivot. Through the whole fall and swing the ball
// joints must hold their points together: the largest gap stays below 1 mm
// (1% of a link), and the chain stays its length (the free end never farther
// than 10 m from the pivot).
TEST(Chain, HundredLinksReleasedHorizontallyKeepTheirJointsClosed)
{
    Scene s(0, 128);
    const double link = 0.1, m = 0.1;
    Chain c = makeChain(s, 100, m, link, m * link * link / 12);
    double worst = 0, reach = 0;
    for (int n = 0; n < 300; ++n) {
        s.step(1.0 / 60);
        worst = std::fmax(worst, largestGap(c));
        KaVector3 x;
        KdtBodyGetPosition(c.links.back(), x);
        reach = std::fmax(reach, std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]));
    }
    KaVector3 end;
    KdtBodyGetPosition(c.links.back(), end);
    std::printf("100-link chain: largest joint gap over 5 s: %.3e m; free end at (%.3f, %.3f)\n", worst, end[0],
                end[1]);
    EXPECT_LT(worst, 1e-3);
    EXPECT_LT(reach, 100 * link);
    EXPECT_LT(end[1], -1.0);   // it fell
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
