#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "convex_test_support.h"
#include "kcd/src/convex/cnvhull.h"
#include "kcd/src/convex/gjkstats.h"
#include "kcd/src/convex/gjksup.h"
#include "kcd_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_gjk {

using convextest::Matrix;
using convextest::Random;
using convextest::WorldPolytope;
using kcdtest::CountingHooks;
using kcdtest::Message;
using kcdtest::MessageCapture;

namespace {

#ifdef ZK_DEBUG
const int kScale = 1; // the sanitized configuration runs fewer random cases
#else
const int kScale = 4;
#endif

struct PolyDeleter {
    void operator()(CnvPolyhedron *p) const { cnvDestroyPolyhedron(p); }
};
typedef std::unique_ptr<CnvPolyhedron, PolyDeleter> Poly;

Poly hullOf(const std::vector<KaReal> &points)
{
    return Poly(cnvComputeHull(int(points.size() / 3), points.data(), 1, nullptr));
}

Poly box(KaReal hx, KaReal hy, KaReal hz)
{
    std::vector<KaReal> points;
    for (int i = 0; i < 8; ++i)
        points.insert(points.end(), {i & 1 ? hx : -hx, i & 2 ? hy : -hy, i & 4 ? hz : -hz});
    return hullOf(points);
}

// One cached query with its own state and buffers, as a pair's cache holds them.
struct Query {
    GjkKaState state = {};
    GjkKaSupportBuffer bufferA = {}, bufferB = {};
    GjkKaShape a = {}, b = {};
    bool bufferedA = false, bufferedB = false;
    lsVec3 direction = lsVec3(0, 0, 0);

    KaReal run()
    {
        return GjkKaDistance(&a, &b, &state, bufferedA ? &bufferA : nullptr, bufferedB ? &bufferB : nullptr,
                             &direction);
    }
    void reset()
    {
        state = GjkKaState{};
        bufferA = bufferB = GjkKaSupportBuffer{};
    }
};

Query polyQuery(const CnvPolyhedron *a, const Matrix &ta, KaReal fatA, const CnvPolyhedron *b, const Matrix &tb,
                KaReal fatB)
{
    Query q;
    q.a = {a, ta.data(), fatA};
    q.b = {b, tb.data(), fatB};
    return q;
}

std::string figure(KaReal value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

void expectUnit(const lsVec3 &d) { EXPECT_NEAR(d.norm(), 1, 1e-12); }

TEST(Gjk, UnitCubesOverlappingByATenthGiveTheDepthAlongX)
{
    Poly cube = box(0.5, 0.5, 0.5);
    const Matrix ta = convextest::translation(lsVec3(0.9, 0, 0)), tb = convextest::translation(lsVec3(0, 0, 0));
    Query q = polyQuery(cube.get(), ta, 0, cube.get(), tb, 0);
    const KaReal d = q.run();
    EXPECT_NEAR(d, -0.1, 1e-12);
    EXPECT_NEAR(q.direction.x, 1, 1e-12);
    EXPECT_NEAR(q.direction.y, 0, 1e-12);
    EXPECT_NEAR(q.direction.z, 0, 1e-12);
    EXPECT_EQ(GjkKaLastQueryStats().initialised, 1);
    // Reversed, the first shape leaves along -x.
    Query r = polyQuery(cube.get(), tb, 0, cube.get(), ta, 0);
    EXPECT_NEAR(r.run(), -0.1, 1e-12);
    EXPECT_NEAR(r.direction.x, -1, 1e-12);
}

TEST(Gjk, InitialisationStartsFromTheFirstVerticesAlongTheCentreLine)
{
    Poly cube = box(1, 1, 1);
    GjkKaCylinderGeometry cylinder = {kLokcGeometryCylinder, 0.5, 2};
    struct Case {
        lsVec3 ta, tb, direction;
    } cases[] = {{lsVec3(1, 2, 3), lsVec3(1, 2, 3), lsVec3(1, 0, 0)}, // coincident: along x
                 {lsVec3(0, 0, 0), lsVec3(0, 0, 0), lsVec3(1, 0, 0)},
                 {lsVec3(0, 3, 4), lsVec3(0, 0, 0), lsVec3(0, 0.6, 0.8)}};
    for (const Case &c : cases) {
        const Matrix ta = convextest::translation(c.ta), tb = convextest::translation(c.tb);
        Query q = polyQuery(cube.get(), ta, 0, nullptr, tb, 0);
        q.b.geometry = &cylinder;
        q.bufferB.inUse[2] = 1;
        GjkKaInitState(&q.state, nullptr, &q.bufferB, &q.direction, &q.a, &q.b);
        EXPECT_NEAR((q.direction - c.direction).norm(), 0, 1e-15);
        EXPECT_EQ(q.state.count, 1);
        EXPECT_EQ(q.state.A[0], &cube->vertices.head[0].position.x);
        EXPECT_EQ(q.state.B[0], q.bufferB.slots[0]);
        EXPECT_EQ(q.state.currentA, q.state.A[0]);
        EXPECT_EQ(q.state.currentB, q.state.B[0]);
        const uint8_t inUse[4] = {1, 0, 0, 0};
        EXPECT_EQ(std::memcmp(q.bufferB.inUse, inUse, 4), 0);
        KaReal expected[3], value;
        GjkKaCylinderSupport(&cylinder, expected, &value, c.direction);
        EXPECT_EQ(q.bufferB.slots[0][0], expected[0]);
        EXPECT_EQ(q.bufferB.slots[0][2], expected[2]);
    }
}

// The rim point once the direction leans off the axis by more than 1e-4 of
// its own length, however short the direction: GJK asks along its
// unnormalised closest-point vector, and a short horizontal one still has
// the rim as its support.
TEST(Gjk, CylinderSupportPointsAreOnTheRimOrTheAxis)
{
    GjkKaCylinderGeometry cylinder = {kLokcGeometryCylinder, 2, 3};
    const KaReal s = std::sqrt(2.0);
    struct Case {
        lsVec3 direction, point;
    } cases[] = {{lsVec3(3, 4, 1), lsVec3(1.2, 1.6, 3)},     {lsVec3(1, 0, -1), lsVec3(2, 0, -3)},
                 {lsVec3(0, 0, -1), lsVec3(0, 0, -3)},       {lsVec3(5e-5, 5e-5, 0), lsVec3(s, s, 3)},
                 {lsVec3(2e-4, 0, 0), lsVec3(2, 0, 3)},      {lsVec3(0, 0, 0), lsVec3(0, 0, 3)},
                 {lsVec3(5e-5, 5e-5, 1), lsVec3(0, 0, 3)},   {lsVec3(2e-4, 0, -1), lsVec3(2, 0, -3)},
                 {lsVec3(1e-11, 0, -1e-6), lsVec3(0, 0, -3)}, {lsVec3(1e-9, 0, 1e-8), lsVec3(2, 0, 3)}};
    for (const Case &c : cases) {
        KaReal point[3], value;
        GjkKaCylinderSupport(&cylinder, point, &value, c.direction);
        EXPECT_NEAR(point[0], c.point.x, 1e-15);
        EXPECT_NEAR(point[1], c.point.y, 1e-15);
        EXPECT_EQ(point[2], c.point.z);
        EXPECT_NEAR(value, c.point.dot(c.direction), 1e-15);
    }
}

// Random hulls (8 to 40 points, about 1 m across) in random poses, with
// random fatness radii: separated pairs against the feature-pair distance,
// overlapping pairs against the separating-axis depth.
TEST(Gjk, RandomHullPairsMatchFeatureDistancesAndSeparatingAxisDepths)
{
    Random random(35);
    int near = 0, apart = 0, overlapping = 0;
    KaReal worstDepthError = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Poly a = hullOf(random.cloud(random.integer(8, 40), random.uniform(0.3, 1), random.uniform(0.3, 1), 0.6));
        Poly b = hullOf(random.cloud(random.integer(8, 40), 0.8, random.uniform(0.3, 1), random.uniform(0.3, 1)));
        ASSERT_TRUE(a && b);
        const Matrix ta = random.rigid(2.5), tb = random.rigid(0.5);
        const KaReal fatA = random.uniform(0, 0.4), fatB = round % 5 == 0 ? 0 : random.uniform(0, 0.4);
        const KaReal margin = fatA + fatB;
        Query q = polyQuery(a.get(), ta, fatA, b.get(), tb, fatB);
        const KaReal d = q.run();
        expectUnit(q.direction);
        const WorldPolytope wa = convextest::worldPolytope(a.get(), ta), wb = convextest::worldPolytope(b.get(), tb);
        const KaReal brute = convextest::polytopeDistance(wa, wb);
        lsVec3 axis;
        const KaReal depth = convextest::separatingAxisDepth(wa, wb, &axis);
        if (depth > 1e-9) {
            ++overlapping;
            // The polytope's depth is a lower bound of the true depth and
            // stops within 1e-7 of its support; these hulls converge well
            // inside 1e-6 m.
            EXPECT_NEAR(-d, depth, 1e-6);
            EXPECT_NEAR(convextest::overlapAlong(wa, wb, q.direction), depth, 1e-6);
            worstDepthError = std::max(worstDepthError, std::fabs(-d - depth));
        } else if (brute < margin - 1e-6) {
            ++near;
            EXPECT_NEAR(d, brute, 1e-9);
            // The direction separates the cores by that distance.
            EXPECT_NEAR(-convextest::overlapAlong(wa, wb, q.direction), brute, 1e-9);
        } else if (brute > margin + 1e-6) {
            ++apart;
            EXPECT_EQ(d, std::sqrt(margin * margin + 1));
        }
    }
    EXPECT_GT(near, 5);
    EXPECT_GT(apart, 5);
    EXPECT_GT(overlapping, 5);
    RecordProperty("worstDepthError", figure(worstDepthError));
}

// The distance from a point (world) to a solid cylinder placed by m.
KaReal cylinderPointDistance(const GjkKaCylinderGeometry &c, const Matrix &m, const lsVec3 &p)
{
    lsVec3 local;
    lsTransformFromMatrix(m.data())->inverseTransformPoint(p, local);
    const KaReal dr = std::max(std::sqrt(local.x * local.x + local.y * local.y) - c.radius, 0.0);
    const KaReal dz = std::max(std::fabs(local.z) - c.halfHeight, 0.0);
    return std::sqrt(dr * dr + dz * dz);
}

// The smallest of f over the surface of a cylinder placed by m, by sampling
// it finely (side, caps) and refining the best sample six times on ever
// finer local grids.
KaReal minimumOverCylinder(const GjkKaCylinderGeometry &c, const Matrix &m,
                           const std::function<KaReal(const lsVec3 &)> &f)
{
    const KaReal r = c.radius, h = c.halfHeight, twoPi = 2 * M_PI;
    // patch 0: side (theta, z); 1, 2: top and bottom caps (theta, rho).
    auto point = [&](int patch, KaReal theta, KaReal s) {
        lsVec3 local = patch == 0 ? lsVec3(r * std::cos(theta), r * std::sin(theta), s)
                                  : lsVec3(s * std::cos(theta), s * std::sin(theta), patch == 1 ? h : -h);
        return convextest::place(m, local);
    };
    KaReal best = 1e300, bestTheta = 0, bestS = 0;
    int bestPatch = 0;
    for (int patch = 0; patch < 3; ++patch) {
        const KaReal sLo = patch == 0 ? -h : 0, sHi = patch == 0 ? h : r;
        const int nTheta = 90, nS = 30;
        for (int i = 0; i < nTheta; ++i)
            for (int j = 0; j <= nS; ++j) {
                const KaReal theta = twoPi * i / nTheta, s = sLo + (sHi - sLo) * j / nS;
                const KaReal value = f(point(patch, theta, s));
                if (value < best)
                    best = value, bestTheta = theta, bestS = s, bestPatch = patch;
            }
        (void)sLo;
    }
    KaReal dTheta = twoPi / 90, dS = (bestPatch == 0 ? 2 * h : r) / 30;
    for (int level = 0; level < 6; ++level) {
        const int patch = bestPatch;
        const KaReal sLo = patch == 0 ? -h : 0, sHi = patch == 0 ? h : r;
        const KaReal centreTheta = bestTheta, centreS = bestS;
        for (int i = -10; i <= 10; ++i)
            for (int j = -10; j <= 10; ++j) {
                const KaReal theta = centreTheta + dTheta * i / 10;
                const KaReal s = std::min(std::max(centreS + dS * j / 10, sLo), sHi);
                const KaReal value = f(point(patch, theta, s));
                if (value < best)
                    best = value, bestTheta = theta, bestS = s;
            }
        dTheta /= 5;
        dS /= 5;
    }
    return best;
}

// Hulls against cylinders and cylinders against cylinders: distances below
// the margin against the finely sampled distance (within 1e-6 m: the
// sampling's own error is below 1e-8 m, the iteration stops when its gap is
// below 1e-8 m^2), farther pairs exactly sqrt(margin^2 + 1).
TEST(Gjk, CylinderPairsMatchSampledDistances)
{
    Random random(3535);
    int near = 0, apart = 0, inside = 0;
    KaReal worst = 0;
    for (int round = 0; round < 64; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool twoCylinders = round % 2 == 1;
        GjkKaCylinderGeometry cylB = {kLokcGeometryCylinder, random.uniform(0.2, 0.8), random.uniform(0.2, 1)};
        GjkKaCylinderGeometry cylA = {kLokcGeometryCylinder, random.uniform(0.2, 0.8), random.uniform(0.2, 1)};
        Poly hull = hullOf(random.cloud(random.integer(8, 24), 0.7, 0.5, 0.6));
        ASSERT_TRUE(hull);
        const Matrix ta = random.rigid(2.5), tb = random.rigid(0.3);
        const KaReal fatA = random.uniform(0, 0.5), fatB = random.uniform(0, 0.5), margin = fatA + fatB;
        Query q;
        q.a = {twoCylinders ? static_cast<const void *>(&cylA) : hull.get(), ta.data(), fatA};
        q.bufferedA = twoCylinders;
        q.b = {&cylB, tb.data(), fatB};
        q.bufferedB = true;
        const KaReal d = q.run();
        expectUnit(q.direction);
        const WorldPolytope wa = convextest::worldPolytope(hull.get(), ta);
        auto distanceToA = [&](const lsVec3 &p) {
            return twoCylinders ? cylinderPointDistance(cylA, ta, p) : convextest::pointDistance(p, wa);
        };
        const KaReal brute = minimumOverCylinder(cylB, tb, distanceToA);
        // A cylinder's support on an axis within 1e-4 (absolute, of a
        // direction as long as the distance) of its own is the cap's centre
        // rather than the rim: up to 1e-4 r too little, which can stop the
        // iteration early by about 1e-4 r / distance.
        const KaReal radii = cylB.radius + (twoCylinders ? cylA.radius : 0);
        if (brute < 1e-6) {
            ++inside; // the sampled surface reaches into the other shape
            EXPECT_LE(d, 1e-6);
        } else if (brute < margin - 1e-6) {
            ++near;
            EXPECT_NEAR(d, brute, 1e-6 + 1e-4 * radii / brute);
            worst = std::max(worst, std::fabs(d - brute));
        } else if (brute > margin + 1e-6) {
            ++apart;
            EXPECT_EQ(d, std::sqrt(margin * margin + 1));
        }
        // The buffers' in-use bytes match the references the simplex holds.
        for (int side = 0; side < 2; ++side) {
            const GjkKaSupportBuffer &buffer = side == 0 ? q.bufferA : q.bufferB;
            if (side == 0 && !twoCylinders)
                continue;
            for (int slot = 0; slot < 4; ++slot) {
                bool referenced = false;
                for (int i = 0; i < q.state.count; ++i)
                    referenced |= (side == 0 ? q.state.A[i] : q.state.B[i]) == buffer.slots[slot];
                EXPECT_EQ(buffer.inUse[slot] != 0, referenced) << "side " << side << " slot " << slot;
            }
        }
    }
    EXPECT_GT(near, 2);
    EXPECT_GT(apart, 2);
    RecordProperty("worstDistanceError", figure(worst));
}

TEST(Gjk, BareCoresApartByAnyPlaneGiveExactlyOne)
{
    Poly cube = box(0.5, 0.5, 0.5);
    const KaReal gaps[] = {1e-6, 0.01, 1, 100};
    for (KaReal gap : gaps) {
        const Matrix ta = convextest::translation(lsVec3(1 + gap, 0.2, -0.1)), tb = convextest::translation(lsVec3(0, 0, 0));
        Query q = polyQuery(cube.get(), ta, 0, cube.get(), tb, 0);
        EXPECT_EQ(q.run(), 1.0) << "gap " << gap;
        EXPECT_EQ(GjkKaLastQueryStats().result, 3);
    }
}

// Cores that touch (vertex, edge or face contact, or two points that
// coincide) are in contact: distance 0, not the 1.0 that reads as apart.
TEST(Gjk, TouchingCoresGiveZero)
{
    Poly cube = box(0.5, 0.5, 0.5);
    CnvPolyhedron *point = LokcConvexEmptyHull(nullptr);
    struct Case {
        const char *name;
        const CnvPolyhedron *a, *b;
        lsVec3 ta;
    } cases[] = {
        {"coinciding points", point, point, lsVec3(0, 0, 0)},
        {"corner on corner", cube.get(), cube.get(), lsVec3(1, 1, 1)},
        {"edge on edge", cube.get(), cube.get(), lsVec3(1, 1, 0.3)},
        {"face on face", cube.get(), cube.get(), lsVec3(1, 0.2, 0.3)},
        {"point on a face", point, cube.get(), lsVec3(0.5, 0.1, 0.2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix ta = convextest::translation(c.ta), tb = convextest::translation(lsVec3(0, 0, 0));
        Query q = polyQuery(c.a, ta, 0.25, c.b, tb, 0.25);
        q.direction.set(0, 0, 1);
        const KaReal d = q.run();
        EXPECT_LE(std::fabs(d), 1e-12);
        expectUnit(q.direction);
    }
    // A one-point simplex at the origin leaves the direction as it was.
    const Matrix at = convextest::translation(lsVec3(2, 3, 4));
    Query q = polyQuery(point, at, 1, point, at, 1);
    q.direction.set(0, 1, 0);
    EXPECT_EQ(q.run(), 0);
    EXPECT_EQ(q.direction.y, 1);
}

// Segments (capsule cores) whose difference is flat: collinear overlapping
// segments hand a segment simplex to the depth stage, crossing ones a
// triangle; either way the cores touch: 0 or less and a unit direction.
TEST(Gjk, FlatDifferencesGiveZeroDepthAndAUnitDirection)
{
    CountingHooks hooks;
    CnvPolyhedron *along = cnvCreateSegmentPolyhedron(lsVec3(-1, 0, 0), lsVec3(1, 0, 0));
    CnvPolyhedron *shortAlong = cnvCreateSegmentPolyhedron(lsVec3(-0.5, 0, 0), lsVec3(0.5, 0, 0));
    CnvPolyhedron *across = cnvCreateSegmentPolyhedron(lsVec3(0, -1, 0), lsVec3(0, 1, 0));
    const Matrix shifted = convextest::translation(lsVec3(0.3, 0, 0)), origin = convextest::translation(lsVec3(0, 0, 0));
    struct Case {
        const char *name;
        const CnvPolyhedron *a, *b;
        const Matrix *ta;
    } cases[] = {{"collinear", along, shortAlong, &shifted}, {"crossing", along, across, &shifted},
                 {"same segment", along, along, &origin}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Query q = polyQuery(c.a, *c.ta, 0.1, c.b, origin, 0.1);
        q.direction.set(0, 0, 1);
        const KaReal d = q.run();
        EXPECT_LE(d, 0);
        EXPECT_GE(d, -1e-12);
        expectUnit(q.direction);
    }
    cnvDestroyPolyhedron(along);
    cnvDestroyPolyhedron(shortAlong);
    cnvDestroyPolyhedron(across);
    EXPECT_EQ(hooks.live(), 0);
}

// A pair moving slowly keeps its simplex: every query after the first starts
// from it (no initialisation), agrees with a cold query, needs fewer
// iterations on average, and allocates nothing.
TEST(Gjk, WarmStartsFollowASlowMotionWithFewerIterations)
{
    Random random(99);
    Poly a = hullOf(random.cloud(300, 1, 0.7, 0.5));
    Poly b = hullOf(random.cloud(300, 0.6, 1, 0.8));
    GjkKaCylinderGeometry cylinder = {kLokcGeometryCylinder, 0.5, 0.7};
    ASSERT_TRUE(a && b);
    for (int withCylinder = 0; withCylinder < 2; ++withCylinder) {
        SCOPED_TRACE(withCylinder ? "hull and cylinder" : "two hulls");
        Query warm;
        long warmIterations = 0, coldIterations = 0;
        const int steps = 200;
        CountingHooks hooks;
        for (int step = 0; step < steps; ++step) {
            // Circles around the second shape at 1 m/s, turning, sampled at 100 Hz;
            // passes from apart to overlapping and back.
            const KaReal t = step * 0.01, angle = 0.5 * t;
            const Matrix ta = convextest::transform(std::cos(angle), 0.3 * std::sin(angle), std::sin(angle), 0.1,
                                                    lsVec3(1.6 * std::cos(t), 1.6 * std::sin(t), 0.2 * std::sin(3 * t)));
            const Matrix tb = convextest::transform(1, 0.1, 0.2, 0.3, lsVec3(0, 0, 0));
            Query cold = polyQuery(a.get(), ta, 0.05, b.get(), tb, 0.05);
            if (withCylinder) {
                cold.b.geometry = &cylinder;
                cold.bufferedB = true;
            }
            warm.a = cold.a;
            warm.b = cold.b;
            warm.bufferedB = cold.bufferedB;
            const KaReal dWarm = warm.run();
            const GjkKaQueryStats stats = GjkKaLastQueryStats();
            EXPECT_EQ(stats.initialised, step == 0 ? 1 : 0);
            warmIterations += stats.iterations;
            const KaReal dCold = cold.run();
            coldIterations += GjkKaLastQueryStats().iterations;
            EXPECT_NEAR(dWarm, dCold, 1e-6) << "step " << step;
        }
        EXPECT_EQ(hooks.allocations(), 0);
        EXPECT_LT(warmIterations, coldIterations);
        RecordProperty(withCylinder ? "cylinderWarmColdIterations" : "hullWarmColdIterations",
                       std::to_string(warmIterations) + "/" + std::to_string(coldIterations));
    }
}

// Large overlapping hulls (about 140 vertices each) outgrow the polytope's
// face budget (new faces are appended up to 59): the depth stage then stops
// at the last face it trusted. Its depth stays within 1 % of the
// separating-axis depth (measured: exact in most pairs, 0.3 % off in a few,
// on either side), and the fixed arrays are never overrun.
TEST(Gjk, LargeHullsStayWithinThePolytopesBudget)
{
    Random random(7);
    KaReal worst = 0;
    for (int round = 0; round < 2 * kScale; ++round) {
        Poly a = hullOf(random.cloud(1000, 1, 1, 1));
        Poly b = hullOf(random.cloud(1000, 1, 0.8, 1.2));
        ASSERT_TRUE(a && b);
        const Matrix ta = random.rigid(0.8), tb = random.rigid(0.2);
        Query q = polyQuery(a.get(), ta, 0, b.get(), tb, 0);
        const KaReal d = q.run();
        const WorldPolytope wa = convextest::worldPolytope(a.get(), ta), wb = convextest::worldPolytope(b.get(), tb);
        lsVec3 axis;
        const KaReal depth = convextest::separatingAxisDepth(wa, wb, &axis);
        ASSERT_GT(depth, 0.1);
        EXPECT_NEAR(-d, depth, 0.01 * depth);
        expectUnit(q.direction);
        worst = std::max(worst, std::fabs(-d - depth) / depth);
    }
    RecordProperty("worstRelativeDepthError", figure(worst));
}

TEST(Gjk, MissingShapesAreReportedAndReadAsApart)
{
    MessageCapture capture;
    Poly cube = box(1, 1, 1);
    const Matrix identity = convextest::translation(lsVec3(0, 0, 0));
    Query q = polyQuery(cube.get(), identity, 0.5, nullptr, identity, 0.5);
    q.direction.set(0, 0, 1);
    EXPECT_EQ(q.run(), std::sqrt(2.0));
    EXPECT_EQ(q.direction.z, 1);
    CnvPolyhedron empty = {};
    q.b.geometry = &empty;
    EXPECT_EQ(q.run(), std::sqrt(2.0));
    EXPECT_EQ(GjkKaDistance(nullptr, &q.b, &q.state, nullptr, nullptr, &q.direction), 1.0);
    ASSERT_EQ(capture.count(Message::kFatal), 3u);
    EXPECT_NE(capture.all()[0].text.find("null pointer"), std::string::npos);
    EXPECT_NE(capture.all()[0].text.find("GjkKaDistance"), std::string::npos);
}

// ---------------------------------------------------------------- model GJK

// Two types for the model GJK, placed by translation only: a ball (support
// centre + r d) and an axis-aligned box (support centre + sign(d) h).
struct TestShape {
    LokcGeometry head;
    KaReal size[3]; // ball: radius first; box: half extents
};
const int kTestBallType = kLokcGeometryReservedTypeCount;
const int kTestBoxType = kLokcGeometryReservedTypeCount + 1;

void ballSupport(LokcGeometry *geometry, const KaReal *transform, const KaVector3 direction, KaVector3 point)
{
    const KaReal r = reinterpret_cast<TestShape *>(geometry)->size[0];
    for (int i = 0; i < 3; ++i)
        point[i] = transform[12 + i] + r * direction[i];
}

void boxSupport(LokcGeometry *geometry, const KaReal *transform, const KaVector3 direction, KaVector3 point)
{
    const KaReal *h = reinterpret_cast<TestShape *>(geometry)->size;
    for (int i = 0; i < 3; ++i)
        point[i] = transform[12 + i] + (direction[i] < 0 ? -h[i] : h[i]);
}

void registerTestType(int id, const char *name, LokcGeometryGetExtremePointFn support)
{
    LokcGeometryRegisterType(
        id, name, [](LokcGeometry *) {}, [](LokcGeometry *, const KaReal *, KaVector3, KaVector3, LokcInterval) {},
        [](LokcGeometry *, const KaReal *, KaReal *) {}, [](LokcGeometry *, KaVector3, KaReal *) {}, support,
        [](LokcGeometry *, KaReal *, KaReal *, KaReal *) -> int16_t { return 1; });
}

class ModelGjk : public kcdtest::FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        registerTestType(kTestBallType, "TestBall", ballSupport);
        registerTestType(kTestBoxType, "TestBox", boxSupport);
        modelA.mGeometry = &shapeA.head;
        modelB.mGeometry = &shapeB.head;
        modelA.mGlobalTM = ta.data();
        modelB.mGlobalTM = tb.data();
    }
    void place(TestShape &shape, Matrix &m, int type, const lsVec3 &size, const lsVec3 &centre)
    {
        shape.head.mID = int16_t(type);
        shape.size[0] = size.x, shape.size[1] = size.y, shape.size[2] = size.z;
        m = convextest::translation(centre);
    }
    TestShape shapeA = {}, shapeB = {};
    LokcModel modelA = {}, modelB = {};
    Matrix ta = convextest::translation(lsVec3(0, 0, 0)), tb = ta;
};

// Touching means within a millionth of the models' size (here the unit
// ball's radius, so 1e-6 m): a gap of 5e-7 m still touches, 5e-5 m no longer
// does. The tolerance follows the models' size, so that millimetre models
// are not called touching across a tenth of their size nor kilometre ones
// across metres.
TEST_F(ModelGjk, BallsTouchWithinAMillionthOfTheirSize)
{
    struct Case {
        KaReal gap; // between the balls' surfaces, metres
        bool touching;
        bool grows; // the simplex grows before the answer
    } cases[] = {{-0.5, true, true},  {-1e-6, true, false}, {0, true, false},   {5e-7, true, false},
                 {5e-5, false, false}, {1e-3, false, false}, {2, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("gap " + std::to_string(c.gap));
        place(shapeA, ta, kTestBallType, lsVec3(1, 0, 0), lsVec3(0, 0, 0));
        place(shapeB, tb, kTestBallType, lsVec3(0.5, 0, 0), lsVec3(1.5 + c.gap, 0, 0));
        KaReal wa[3] = {9, 9, 9}, wb[3] = {9, 9, 9};
        EXPECT_EQ(GjkKaIntersectModels(&modelA, &modelB, nullptr, wa, wb), c.touching);
        // Balls apart or barely touching on the line of their centres finish
        // in the first iteration, which grows no simplex: the witnesses stay
        // as they were.
        EXPECT_EQ(wa[0] != 9, c.grows);
        EXPECT_EQ(wb[2] != 9, c.grows);
    }
}

TEST_F(ModelGjk, BallAndBoxApartGiveWitnessesAcrossTheGap)
{
    place(shapeA, ta, kTestBallType, lsVec3(1, 0, 0), lsVec3(0, 0, 0));
    struct Case {
        lsVec3 centre;
        bool touching;
        KaReal gap; // ball to box, metres
    } cases[] = {{lsVec3(2.2, 0.3, 0.2), false, 0.7},
                 {lsVec3(1.4, 0.3, 0.2), true, 0},
                 {lsVec3(2.0, 1.9, 0.1), false, std::hypot(1.5, 1.4) - 1}};
    for (const Case &c : cases) {
        place(shapeB, tb, kTestBoxType, lsVec3(0.5, 0.5, 0.5), c.centre);
        KaReal wa[3] = {9, 9, 9}, wb[3] = {9, 9, 9};
        EXPECT_EQ(GjkKaIntersectModels(&modelA, &modelB, nullptr, wa, wb), c.touching);
        if (!c.touching) {
            const KaReal across = (lsVec3(wb[0], wb[1], wb[2]) - lsVec3(wa[0], wa[1], wa[2])).norm();
            EXPECT_GE(across, c.gap - 1e-9);
            EXPECT_LE(across, c.gap + 0.2);
        }
    }
}

TEST_F(ModelGjk, MissingModelsAreReportedAndDoNotTouch)
{
    MessageCapture capture;
    EXPECT_FALSE(GjkKaIntersectModels(nullptr, &modelB, nullptr, nullptr, nullptr));
    modelB.mGlobalTM = nullptr;
    EXPECT_FALSE(GjkKaIntersectModels(&modelA, &modelB, nullptr, nullptr, nullptr));
    EXPECT_EQ(capture.count(Message::kFatal), 2u);
}

} // namespace

} // namespace test_gjk
