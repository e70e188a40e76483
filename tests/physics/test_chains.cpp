// Chains of ball joints: long ones released horizontally, taut hanging ones
// nudged (one of them split into coupled partitions), and one with a heavy end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "api/foundation/zkthreadpool.h"
#include "api/foundation/zkthreadpoolworkers.h"
#include "kaglobals/include/kaconfig.h"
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

// Potential energy of a chain's links in gravity along -y (J, zero at y = 0).
double potentialEnergy(const Chain &c, double m)
{
    double e = 0;
    for (LokdBody *b : c.links) {
        KaVector3 x;
        KdtBodyGetPosition(b, x);
        e += m * kG * x[1];
    }
    return e;
}

// What a swing of a chain showed: the largest joint gap (m), the largest
// gap once the whip has passed (m), and the most mechanical energy above
// the released chain's (J).
struct Swing {
    double worst = 0, calm = 0, gain = -1e300;
};

// Releases the horizontal chain of `links` links (m kg, `link` m, spherical
// inertia i) with the given constraint solver and steps it for `seconds` at
// step h; `calmFrom` (s) starts the after-whip window.
Swing releaseChain(int links, double m, double link, double i, int solver, double h, double seconds,
                   double calmFrom, double tolerance = -1)
{
    Scene s(0, 128);
    s.w->korParameters.constraint_solver = solver;
    if (tolerance >= 0)
        s.w->korParameters.lcp.iterative_tolerance = tolerance;
    Chain c = makeChain(s, links, m, link, i);
    Swing r;
    const int steps = (int)std::lround(seconds / h);
    for (int n = 1; n <= steps; ++n) {
        s.step(h);
        const double gap = largestGap(c);
        r.worst = std::fmax(r.worst, gap);
        if (n * h > calmFrom)
            r.calm = std::fmax(r.calm, gap);
        r.gain = std::fmax(r.gain, kineticEnergy(c, m, i) + potentialEnergy(c, m));
    }
    return r;
}

// 100 boxes of 0.1 m and 1 kg (inertia m s^2 / 6) joined by ball joints,
// the first to the world, released horizontally. Near the pivot a link
// carries up to about 1 kN: pulled at its arm r = 5 cm it rocks about its
// centre of mass at w = sqrt(T r / I) ~ 170 rad/s, beyond what a step of
// 10 ms can follow explicitly (h w < 2). The joints' tension stiffness,
// taken into the links' effective inertia, keeps such a step stable: the
// chain never holds more energy than it had when released, to 1 % of the
// m g L / 2 = 4905 J its fall releases (it loses a little), and it no
// longer tears (before, the gaps reached 2.9 m and 9.1 m with the standard
// solver, 3.3 m and 7.3 m with the iterative one, at 10 ms and 1/60 s).
//
// What the joints still open by comes from the free end's whips, at 1.45 s
// and 4.4 s: the end links then turn at 100-240 rad/s, up to 2.4 rad in one
// 10 ms step, and a joint held by rows linearised at the start of the step
// misses such a turn by about |r| (1 - cos(h w)); the stabilisation takes a
// gap out a sixth to a ninth at a time. It shrinks with the step (for the
// standard solver: 0.36 m at 1/60 s, 0.15 m at 10 ms, 8 cm at 2 ms, 4.7 cm
// at 1 ms, 2.6 cm at 0.5 ms, while the whip's rate grows from 240 to
// 640 rad/s) and closes once the whip has passed. The whip is the chain's
// own: with smaller steps it grows and converges (the end link at about
// 1000 rad/s at 4.385 s), the coarse steps damp it; in one step of it a
// joint misses by more than 5 cm. The bounds are those gaps with a margin;
// the last second's gaps are those of the settled swing.
//
// The iterative solver stops sweeping once its residual changes by less
// than its tolerance (0.1 %) in a sweep. Links made heavy to turn by their
// pulls leave it little to change after a few sweeps, so at its default
// tolerance the joints near the pivot stretch while the chain falls (0.9 m
// at 10 ms, 1.5 m at 1/60 s) and close slowly afterwards; with a tolerance
// of 0 it takes all its 20 sweeps and holds the chain like the standard
// solver (0.10 m and 0.17 m during the whips).
TEST(Chain, HundredBoxesHoldTogetherAtLargeSteps)
{
    const int links = 100;
    const double m = 1.0, side = 0.1, i = m * side * side / 6;
    const double released = links * m * kG * links * side / 2;
    const double seconds = KA_DEBUG ? 3.0 : 10.0;  // the debug program runs under sanitizers
    struct Case {
        int solver;
        double h, tolerance, worst, settled;  // s, the iterative solver's (-1: its default), m, m
    } cases[] = {
        {0, 0.01, -1, 0.25, 0.03},
        {0, 1.0 / 60, -1, 0.45, 0.03},
        {1, 0.01, 0, 0.13, 0.09},
        {1, 1.0 / 60, 0, 0.22, 0.14},
        {1, 0.01, -1, 1.2, 0.3},
        {1, 1.0 / 60, -1, 2.0, 1.1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "solver " << c.solver << ", h " << c.h << ", tolerance " << c.tolerance);
        const Swing r = releaseChain(links, m, side, i, c.solver, c.h, seconds, seconds - 1, c.tolerance);
        std::printf("100 boxes, solver %d (tolerance %g), h = %.4f s, %.0f s: largest joint gap %.3e m, in the "
                    "last second %.3e m; energy gained %.2f J (%.3f %% of %.0f J released)\n",
                    c.solver, c.tolerance, c.h, seconds, r.worst, r.calm, r.gain, 100 * r.gain / released, released);
        EXPECT_LT(r.worst, c.worst);
        if (!KA_DEBUG) {  // the debug run's last second is the first whip's after-swing
            EXPECT_LT(r.calm, c.settled);
        }
        EXPECT_LT(r.gain, 0.01 * released);
    }
}

// What the joints open by in a whip closes at the rows' stabilisation rate:
// a point row asks its attachment points to close a gap xi by gamma xi in a
// step, gamma = 1 / (1 + ratio h0 / h) with the world's ratio 5 and
// reference step h0 = 1/60 s (in single precision), so an open joint with
// nothing else going on shrinks by the factor 1 - gamma every step (0.893
// at 10 ms, 5/6 at 1/60 s). Two links of a weightless chain, one joint
// opened along the links (its pull passes through both centres of mass, so
// nothing turns and the rows' linearisation is exact): the pivot's, by
// shifting both links, or the middle one, by shifting the end link.
TEST(Chain, OpenBallJointClosesByItsGammaEveryStep)
{
    const double h0 = static_cast<float>(1.0 / 60.0);
    for (double h : {0.01, 1.0 / 60, 0.002})
        for (int opened : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "h " << h << ", joint " << opened);
            Scene s(0, 4);
            KdtWorldSetGravity(s.w, 0, 0, 0);
            const double link = 0.1, m = 1.0, gap = 0.01;
            Chain c = makeChain(s, 2, m, link, m * link * link / 6);
            for (int i = opened; i < 2; ++i)
                KdtBodySetPosition(c.links[i], (i + 0.5) * link + gap, 0, 0);
            const double keep = 1 - 1 / (1 + 5 * h0 / h);
            double last = largestGap(c);
            ASSERT_NEAR(last, gap, 1e-12);
            for (int n = 0; n < 5; ++n) {
                s.step(h);
                const double now = largestGap(c);
                // The rows' softness (1e-10 m/N) moves the factor by 1e-6 at most.
                EXPECT_NEAR(now / last, keep, 1e-5);
                last = now;
            }
        }
}

// 1000 light links (0.1 m, 0.1 kg) released horizontally and stepped at
// 20 Hz with the standard solver: near the pivot they carry 1 kN and their
// added inertia h^2 K is over a thousand times their own. Were that inertia
// to carry the momentum of the links' own turns, the rows would hand it on
// to lighter neighbours each time the pulls change, and the chain gained
// energy without bound (800 kJ within 10 s, 100 m gaps); turning against
// the pulls' lines it holds together (0.14 m during the whip) and never
// holds more than it released (49 kJ for the straight-down chain). Before,
// the chain tore (gaps up to 32 m) and gained 5.2 kJ.
TEST(Chain, ThousandLightLinksAtTwentyHertzGainNoEnergy)
{
    const int links = 1000;
    const double m = 0.1, link = 0.1, i = 1e-4, h = 0.05;
    const double released = links * m * kG * links * link / 2;
    const Swing r = releaseChain(links, m, link, i, 0, h, KA_DEBUG ? 3.0 : 10.0, 0);
    std::printf("1000 links at 20 Hz: largest joint gap %.3e m; energy gained %.1f J of %.0f J released\n", r.worst,
                r.gain, released);
    EXPECT_LT(r.worst, 0.2);
    EXPECT_LT(r.gain, 0.01 * released);
}

// 100 light short links (0.1 m, 0.1 kg) released horizontally at 60 steps a
// second. Near the pivot the links carry the weight of the chain, about
// 100 N: such a taut link rocks about its centre of mass at
// w = sqrt(12 T / (m l)) ~ 340 rad/s, h w ~ 6 per step, so the joints must
// hold it without the step resolving it. At 1.4 s the free end whips: in a
// run at h = 0.25 ms the end links turn at up to 316 rad/s (5 rad in one
// 60 Hz step) and the joints open by 4 mm even there; at 60 Hz they open
// by about 6 cm during the whip (see above). The chain stays within one
// link, closes again to below 1 cm from 2.5 s to 3 s, and never holds more
// kinetic energy than it released, m g L/2 = 490.5 J for the straight-down
// chain (it used to open by 3 m and reach 2826 J).
TEST(Chain, HundredShortLightLinksKeepTheirJointsClosedAtSixtyHertz)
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
// stiff rocker (up to 340 rad/s, h w ~ 6 at 60 Hz). The nudge dies out or
// stays of its own size over 1000 steps, with both solvers and at both
// steps (it used to grow tenfold a step, to 2500 rad/s and 7 m sideways).
TEST(Chain, TautHangingChainOfLightLinksStaysStraight)
{
    const int links = 100, steps = KA_DEBUG ? 200 : 1000;
    const double m = 0.1, link = 0.1;
    for (int solver : {0, 1})
        for (double h : {0.01, 1.0 / 60}) {
            SCOPED_TRACE(testing::Message() << "solver " << solver << ", h " << h);
            Scene s(0, 128);
            s.w->korParameters.constraint_solver = solver;
            KdtPartitionParamsSetAutoDisable(&s.w->partitionParameters, 0);
            std::vector<LokdBody *> b;
            for (int i = 0; i < links; ++i) {
                LokdBody *x = s.body(m, 0, -(i + 0.5) * link, 0, m * link * link / 12);
                s.ball(x, i ? b.back() : nullptr, 0, -i * link, 0);
                b.push_back(x);
            }
            KdtBodySetAngularVelocity(b[links / 2], 0, 0, 1e-3);
            double rate = 0, sideways = 0;
            for (int n = 0; n < steps; ++n) {
                s.step(h);
                for (LokdBody *x : b) {
                    KaVector3 w, p;
                    KdtBodyGetAngularVelocity(x, w);
                    KdtBodyGetPosition(x, p);
                    rate = std::fmax(rate, std::fabs(w[2]));
                    sideways = std::fmax(sideways, std::fabs(p[0]));
                }
            }
            std::printf("taut hanging chain nudged at 1e-3 rad/s, solver %d, h = %.4f s: fastest link %.2e rad/s, "
                        "farthest sideways %.2e m\n",
                        solver, h, rate, sideways);
            EXPECT_LT(rate, 1e-2);
            EXPECT_LT(sideways, 1e-5);
        }
}

// The taut hanging chain of light links split by a weak joint in its middle:
// the two halves are solved as partitions of their own, coupled through a
// third that holds the weak joint and shares its two links with them. Those
// links take the tension stiffness of every joint on them, in whichever
// partition it is packed, before any of the three is set up, so the halves
// and the coupling passes see the same effective inertia: the nudge stays of
// its own size, and two solver threads give the same bits as one.
TEST(Chain, TautChainSplitByAWeakJointStaysStraightWithCouplingPasses)
{
    const int links = 100, steps = KA_DEBUG ? 120 : 600;
    const double m = 0.1, link = 0.1;
    std::vector<double> result[2];
    for (int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        std::unique_ptr<Zk::ZkThreadPool> pool;
        std::unique_ptr<Zk::ZkThreadPoolWorkers> workers;
        if (threads) {
            pool.reset(Zk::ZkThreadPool::createNew(threads, "chains"));
            workers.reset(new Zk::ZkThreadPoolWorkers(pool.get()));
            workers->install();
        }
        {
            Scene s(threads, 128);
            KdtPartitionParamsSetAutoDisable(&s.w->partitionParameters, 0);
            KdtPartitionParamsSetCrossGroupingEnabled(&s.w->partitionParameters, 1);
            std::vector<LokdBody *> b;
            for (int i = 0; i < links; ++i) {
                LokdBody *x = s.body(m, 0, -(i + 0.5) * link, 0, m * link * link / 12);
                LokdConstraintID j = s.ball(x, i ? b.back() : nullptr, 0, -i * link, 0);
                if (i == links / 2)
                    KdtConstraintSetWeak(j, 2);
                b.push_back(x);
            }
            KdtBodySetAngularVelocity(b[links / 4], 0, 0, 1e-3);
            double rate = 0, sideways = 0;
            for (int n = 0; n < steps; ++n) {
                s.step(1.0 / 60);
                ASSERT_EQ(s.w->partitionOutput.nPartitions, 3);
                for (LokdBody *x : b) {
                    KaVector3 w, p;
                    KdtBodyGetAngularVelocity(x, w);
                    KdtBodyGetPosition(x, p);
                    rate = std::fmax(rate, std::fabs(w[2]));
                    sideways = std::fmax(sideways, std::fabs(p[0]));
                    result[threads ? 1 : 0].insert(result[threads ? 1 : 0].end(), {w[2], p[0], p[1]});
                }
            }
            std::printf("taut chain split by a weak joint, %d threads: fastest link %.2e rad/s, farthest sideways "
                        "%.2e m\n",
                        threads, rate, sideways);
            EXPECT_LT(rate, 1e-2);
            EXPECT_LT(sideways, 1e-5);
        }
        if (workers)
            workers->uninstall();
    }
    ASSERT_EQ(result[0].size(), result[1].size());
    EXPECT_EQ(std::memcmp(result[0].data(), result[1].data(), result[0].size() * sizeof(double)), 0);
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
