// The standard solver's forces stay within their bounds on contact islands
// where its pivoting solve may fail (cycle or iteration limit): stacks and a
// pyramid of boxes, placed sunk into their contacts or exactly touching, and a
// pile of spheres. Every force of every step is checked against the bounds of
// the solve that returned it, read from the universe's solver slots after
// the step.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "acceptance_scene.h"
#include "kdt/src/kdtworld.h"
#include "kdtkor/src/kdtkorframe.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/kdtkorparameters.h"

namespace test_solverbounds {

using namespace acceptance;
using Zk::ZkPart;

// What the solves of a scene returned, summed over its steps.
struct Watch {
    long forces = 0;     // forces checked
    long outside = 0;    // forces beyond a bound by more than the LCP tolerance
    long failed = 0;     // steps whose solves counted a failed LCP
    double worst = 0;    // N: the largest excess over a bound
    int lastIterations = 0;

    // A successful pivoting solve holds a free row within its bounds up to
    // the LCP tolerance (a row is clamped once it passes a bound by more);
    // a clamped row sits exactly on its bound.
    void check(Scene &s)
    {
        LokdWorldID w = s.universe->getLokdWorld();
        const int slots = KdtKorConstraintFramesGetCount(w->constraintFrames);
        for (int k = 0; k < slots; ++k) {
            const KdtKorInput *in = KdtKorConstraintFramesGetInput(w->constraintFrames, k);
            const double tol = KdtKorConstraintFramesGetParameters(w->constraintFrames, k)->lcp.lcp_tolerance;
            for (int i = 0; i < in->num_rows; ++i) {
                const double x = in->lambda[i];
                const double excess = std::fmax(in->lo[i] - x, x - in->hi[i]);
                ++forces;
                if (!(excess <= tol)) {
                    ++outside;
                    worst = std::fmax(worst, std::isfinite(excess) ? excess : DBL_MAX);
                }
            }
        }
    }
};

// Boxes of 1 m and 1 kg (friction 0.5) in rows, each box sunk `sink` into
// what carries it (0: exactly touching).
struct Boxes {
    std::vector<ZkPart *> parts;
    std::vector<Zk::ZkVector3> placed;

    void add(Scene &s, double x, int row, double sink, Zk::ZkMaterial *m)
    {
        parts.push_back(s.box(1, 1, x, 0, 0.5 + row - (row + 1) * sink, m));
        placed.push_back(parts.back()->getPosition());
    }
    double largestMove() const
    {
        double worst = 0;
        for (size_t i = 0; i < parts.size(); ++i)
            worst = std::fmax(worst, distance(parts[i]->getPosition(), placed[i]));
        return worst;
    }
    double fastest() const
    {
        double v = 0;
        for (ZkPart *p : parts)
            v = std::fmax(v, speed(p));
        return v;
    }
};

struct Outcome {
    Watch watch;
    double largestMove = 0, fastest = 0, finalMove = 0;
    int warnings = 0;
};

Outcome stand(Scene &s, const Boxes &b, double seconds)
{
    Outcome out;
    const int steps = static_cast<int>(std::lround(seconds / kStep));
    for (int n = 0; n < steps; ++n) {
        s.step();
        out.watch.check(s);
        out.largestMove = std::fmax(out.largestMove, b.largestMove());
        out.fastest = std::fmax(out.fastest, b.fastest());
    }
    out.finalMove = b.largestMove();
    return out;
}

Outcome stack(int boxes, double sink, double seconds)
{
    MessageCount messages;
    Scene s;
    Zk::ZkMaterial *m = s.material("box", 0.5);
    s.ground(m);
    Boxes b;
    for (int i = 0; i < boxes; ++i)
        b.add(s, 0, i, sink, m);
    Outcome out = stand(s, b, seconds);
    out.warnings = messages.warnings + messages.fatals;
    return out;
}

Outcome pyramid(int base, double sink, double seconds, bool autoSleep = true)
{
    MessageCount messages;
    Scene s(base * (base + 1) / 2 + 8, 8 * base * base);
    s.universe->setAutoSleep(autoSleep);
    Zk::ZkMaterial *m = s.material("box", 0.5);
    s.ground(m);
    Boxes b;
    for (int row = 0; row < base; ++row)
        for (int i = 0; i < base - row; ++i)
            b.add(s, (i - 0.5 * (base - row - 1)) * 1.1, row, sink, m);
    Outcome out = stand(s, b, seconds);
    out.warnings = messages.warnings + messages.fatals;
    return out;
}

void report(const char *scene, const Outcome &o)
{
    std::printf("%s: %ld forces, %ld outside their bounds (worst by %.3e N); largest move %.3e m, fastest box "
                "%.3e m/s\n",
                scene, o.watch.forces, o.watch.outside, o.watch.worst, o.largestMove, o.fastest);
}

// Ten boxes stacked exactly touching: each box's contacts with what carries
// it exist from the first step (shapes that meet touch), so the stack stands
// as the sunk one does. Before, box contacts came only from overlaps: the
// stack fell together, one more step for each level before its contact
// appeared, and the top box fell freely for 8 steps (36 g h^2 = 3.53e-2 m)
// into a landing of failing solves. Now no box moves 1e-3 m over 10 s (2 s
// in the debug run) and no force leaves its bounds.
TEST(SolverBounds, ExactlyTouchingStackOfTenStandsFromTheFirstStep)
{
    const Outcome o = stack(10, 0, scaled(10, 2));
    report("exactly touching stack of 10", o);
    EXPECT_EQ(o.watch.outside, 0);
    EXPECT_LT(o.largestMove, 1e-3);
    EXPECT_EQ(o.warnings, 0);
}

// The stack built with its contacts in place (each box 0.1 mm into the one
// below) keeps every force within its bounds as it stands.
TEST(SolverBounds, SunkStackOfTenKeepsForcesInBounds)
{
    const Outcome o = stack(10, 1e-4, scaled(10, 2));
    report("sunk stack of 10", o);
    EXPECT_EQ(o.watch.outside, 0);
    EXPECT_LT(o.largestMove, 0.01);
}

// The pyramid built with its contacts in place stands with every force in
// bounds (20 boxes at the base, 210 in all; the debug run builds 4 rows).
TEST(SolverBounds, SunkPyramidKeepsForcesInBounds)
{
    const int base = scaled(20, 4);
    const Outcome o = pyramid(base, 1e-4, 1);
    report("sunk pyramid", o);
    EXPECT_EQ(o.watch.outside, 0);
    EXPECT_LT(o.largestMove, 0.01);
}

// The 210-box pyramid placed exactly touching stands like the sunk one, also
// awake (auto-sleep off, every step solving the whole pyramid): no box moves
// 0.01 m, every force within its bounds, for 5 s with auto-sleep as a host
// has it and for 1 s awake (the landing used to come from step 16 on). Placed
// so before its contacts existed from the first step, its top box fell
// 0.17 m into a landing whose pivoting solves failed step after step. The
// debug run builds 4 rows (10 boxes), 1 s each.
TEST(SolverBounds, ExactlyTouchingPyramidStands)
{
    const Outcome o = pyramid(scaled(20, 4), 0, scaled(5, 1));
    report("exactly touching pyramid", o);
    EXPECT_EQ(o.watch.outside, 0);
    EXPECT_LT(o.largestMove, 0.01);
    EXPECT_EQ(o.warnings, 0);

    const Outcome awake = pyramid(scaled(20, 4), 0, 1, false);
    report("exactly touching pyramid, awake", awake);
    EXPECT_EQ(awake.watch.outside, 0);
    EXPECT_LT(awake.largestMove, 0.01);
    EXPECT_EQ(awake.warnings, 0);
}

// Frictionless spheres of 0.1 m rained into a 3 m bin and piled up, solved by
// the standard solver: every force stays within its bounds (200 spheres for
// 3 s; the debug run 50 for 1.5 s).
TEST(SolverBounds, SpherePileKeepsForcesInBounds)
{
    const int count = scaled(200, 50);
    const double r = 0.1, half = 1.5, wallHeight = 4;
    Scene s(count + 16, 8 * count + 64);
    s.ground();
    s.wall(0.5, 2 * half + 1, wallHeight, -half - 0.25, 0, wallHeight / 2);
    s.wall(0.5, 2 * half + 1, wallHeight, half + 0.25, 0, wallHeight / 2);
    s.wall(2 * half, 0.5, wallHeight, 0, -half - 0.25, wallHeight / 2);
    s.wall(2 * half, 0.5, wallHeight, 0, half + 0.25, wallHeight / 2);
    for (int i = 0; i < count; ++i) {
        const int layer = i / 25, k = i % 25;
        const double shift = 0.05 * (layer % 2);
        s.sphere(r, 1, -1.2 + 0.6 * (k % 5) + shift, -1.2 + 0.6 * (k / 5), 0.5 + 0.4 * layer);
    }
    Watch watch;
    const int steps = scaled(300, 150);
    for (int n = 0; n < steps; ++n) {
        s.step();
        watch.check(s);
    }
    std::printf("sphere pile of %d: %ld forces, %ld outside their bounds (worst by %.3e N)\n", count, watch.forces,
                watch.outside, watch.worst);
    EXPECT_GT(watch.forces, 0);
    EXPECT_EQ(watch.outside, 0);
}

} // namespace test_solverbounds
