// Line-segment queries: one geometry, the universe walk with its filter and
// first-hit rule, segment arrays, and the exact triangle and box tests.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "api/collision/zkcapsule.h"
#include "api/collision/zkconvexmesh.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zklinesegintersect.h"
#include "api/collision/zksphere.h"
#include "api/collision/zktrianglemesh.h"
#include "bridge_scene.h"
#include "query_scene.h"

namespace test_linesegintersect {

using namespace Zk;
using query_scene::QueryScene;

using LineSegTest = QueryScene;

// Answers 2 (stop) for one geometry, 1 (skip) for another, 0 otherwise.
struct ListFilter : ZkLineSegIntersectSub {
    // Geometries are compared by address; calls counts how often the walk asked the filter.
    ZkCollisionGeometry *stop = nullptr, *skip = nullptr;
    int calls = 0;
    int filter(ZkCollisionGeometry *g) override
    {
        ++calls;
        return g == stop ? 2 : g == skip ? 1 : 0;
    }
};

TEST_F(LineSegTest, SegmentEndingShortOfABoxLeavesTheResultAsItWas)
{
    // A box built with 2, 2, 2 reaches one unit from its centre, as the hit at distance 2 for a
    // box at y = 3 shows, so along y this one spans 4 to 6.
    ZkCollisionGeometry *box = addPart(new ZkBox(2, 2, 2), 0, 5, 0);
    ZkLineSegIntersectResult r;
    // Marker values are put in the record so a miss can be shown to change none of them.
    r.distance = 77;
    r.primitiveIndex = 5;
    r.position = ZkVector3(1, 2, 3);
    // The segment stops at y = 3.9, short of the face at y = 4, both for the universe walk and for
    // the single-geometry query.
    EXPECT_FALSE(ZkLineSegIntersect(universe, ZkVector3(0, 0, 0), ZkVector3(0, 3.9, 0), false, &r, nullptr));
    const double s[3] = {0, 0, 0}, e[3] = {0, 3.9, 0};
    EXPECT_FALSE(ZkLineSegIntersectWithCollisionGeometry(box, s, e, false, &r));
    EXPECT_EQ(r.distance, 77);
    EXPECT_EQ(r.primitiveIndex, 5);
    EXPECT_EQ(r.geometry, nullptr);
    EXPECT_EQ(r.position[2], 3);
    // A record is an input too: a hit at 4 is not nearer than 3.5.
    r.distance = 3.5;
    // With a record, a hit must also beat the record's distance; with nullptr any hit counts, so
    // the same segment answers true.
    EXPECT_FALSE(ZkLineSegIntersect(universe, ZkVector3(0, 0, 0), ZkVector3(0, 9, 0), false, &r, nullptr));
    EXPECT_TRUE(ZkLineSegIntersect(universe, ZkVector3(0, 0, 0), ZkVector3(0, 9, 0), false, nullptr, nullptr));
}

// Two boxes on the segment, added (and so visited) in either order: firstHit
// false reports the nearer, firstHit true the first one visited.
TEST_F(LineSegTest, NearerOfTwoBoxesOrFirstVisitedWithFirstHit)
{
    // TearDown and SetUp rebuild the universe, so each order starts from an empty scene.
    for (int nearFirst = 0; nearFirst < 2; ++nearFirst) {
        TearDown();
        SetUp();
        // a is always added first, at y = 3 or y = 7; b is a sensor, which the walk also reports.
        ZkCollisionGeometry *a = addPart(new ZkBox(2, 2, 2), 0, nearFirst ? 3 : 7, 0);
        ZkCollisionGeometry *b = addSensor(new ZkBox(2, 2, 2), 0, nearFirst ? 7 : 3, 0);
        ZkCollisionGeometry *nearBox = nearFirst ? a : b;
        ZkLineSegIntersectResult r;
        ASSERT_TRUE(ZkLineSegIntersect(universe, ZkVector3(0, 0, 0), ZkVector3(0, 10, 0), false, &r, nullptr));
        EXPECT_EQ(r.geometry, nearBox);
        // The near box's face is at 3 - 1 = 2, and the hit normal points back along -y toward the
        // start.
        EXPECT_NEAR(r.distance, 2.0, 1e-12);
        EXPECT_NEAR(r.position[1], 2.0, 1e-12);
        EXPECT_NEAR(r.normal[1], -1.0, 1e-12);
        ZkLineSegIntersectResult first;
        ASSERT_TRUE(ZkLineSegIntersect(universe, ZkVector3(0, 0, 0), ZkVector3(0, 10, 0), true, &first, nullptr));
        // With firstHit, a is reported even when it is the far box at y = 7, because it is visited
        // first.
        EXPECT_EQ(first.geometry, a);
    }
}

TEST_F(LineSegTest, FilterSkipsOrStopsTheWalk)
{
    ZkCollisionGeometry *nearBox = addPart(new ZkBox(2, 2, 2), 0, 3, 0);
    ZkCollisionGeometry *farBox = addPart(new ZkBox(2, 2, 2), 0, 7, 0);
    ListFilter filter;
    ZkLineSegIntersectResult r;
    filter.stop = nearBox;
    // The filter stops the walk at the first geometry it sees, the near box, after one call and
    // with no hit recorded.
    EXPECT_FALSE(ZkLineSegIntersect(universe, ZkVector3(0, 0, 0), ZkVector3(0, 10, 0), false, &r, &filter));
    EXPECT_EQ(filter.calls, 1);
    EXPECT_EQ(r.geometry, nullptr);
    filter.stop = nullptr;
    filter.skip = nearBox;
    // With the near box skipped, the far box is hit at its face, 7 - 1 = 6.
    ASSERT_TRUE(ZkLineSegIntersect(universe, ZkVector3(0, 0, 0), ZkVector3(0, 10, 0), false, &r, &filter));
    EXPECT_EQ(r.geometry, farBox);
    EXPECT_NEAR(r.distance, 6.0, 1e-12);
}

TEST_F(LineSegTest, BadArgumentsGiveFalse)
{
    bridge_scene::Messages messages;
    ZkCollisionGeometry *box = addPart(new ZkBox(2, 2, 2), 0, 0, 0);
    // The box at the origin spans -1 to 1, so the segment from y = -5 to y = 5 would cross it;
    // each call below spoils one argument.
    const double s[3] = {0, -5, 0}, e[3] = {0, 5, 0}, nan[3] = {NAN, 0, 0};
    ZkLineSegIntersectResult r;
    EXPECT_FALSE(ZkLineSegIntersectWithCollisionGeometry(nullptr, s, e, false, &r));
    EXPECT_FALSE(ZkLineSegIntersectWithCollisionGeometry(box, nan, e, false, &r));
    // A segment whose start equals its end has no direction and is refused.
    EXPECT_FALSE(ZkLineSegIntersectWithCollisionGeometry(box, s, s, false, &r));
    EXPECT_FALSE(ZkLineSegIntersect(nullptr, ZkVector3(s), ZkVector3(e), false, &r, nullptr));
    EXPECT_FALSE(ZkLineSegIntersect(universe, ZkVector3(nan), ZkVector3(e), false, &r, nullptr));
    EXPECT_FALSE(ZkLineSegIntersect(universe, ZkVector3(e), ZkVector3(e), false, &r, nullptr));
    const double starts[1][3] = {{0, -5, 0}}, ends[1][3] = {{0, 5, 0}};
    EXPECT_FALSE(ZkLineSegArrayIntersect(universe, starts, ends, 1, false, nullptr, nullptr));
    // On the array query a missing output record draws a fatal message. Negative or zero counts
    // and a null universe are refused as well, and r is never filled.
    EXPECT_EQ(bridge_scene::Messages::count(messages.fatals, "ZkLineSegArrayIntersect : outOverlap can't be NULL."), 1);
    EXPECT_FALSE(ZkLineSegArrayIntersect(universe, starts, ends, -1, false, &r, nullptr));
    EXPECT_FALSE(ZkLineSegArrayIntersect(universe, starts, ends, 0, false, &r, nullptr));
    EXPECT_FALSE(ZkLineSegArrayIntersect(nullptr, starts, ends, 1, false, &r, nullptr));
    EXPECT_EQ(r.geometry, nullptr);
    EXPECT_EQ(messages.warnings.size(), 6u);
    // A geometry outside any entity has a model and answers as well.
    ZkCollisionGeometry loose(new ZkSphere(1));
    EXPECT_TRUE(ZkLineSegIntersectWithCollisionGeometry(&loose, s, e, false, &r));
    EXPECT_NEAR(r.distance, 4.0, 1e-12);
}

TEST(LineSegTriangle, CrossingInsideOnlyAndNotDegenerate)
{
    // The triangle lies in z = 0 with its hypotenuse on x + y = 2, and the normal passed in is not
    // of unit length.
    const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 2, 0}, n[3] = {0, 0, 3};
    struct Case {
        double s[3], e[3];
        bool hit;
        double distance;
    };
    // Distances run from the start to the plane, so a start at z = -3 gives 3. The point (1, 1)
    // lies on the hypotenuse and counts as a hit.
    const Case cases[] = {
        {{0.5, 0.5, 1}, {0.5, 0.5, -1}, true, 1.0},
        {{0.5, 0.5, -3}, {0.5, 0.5, 1}, true, 3.0},   // from below
        {{1.5, 1.5, 1}, {1.5, 1.5, -1}, false, 0},    // outside the hypotenuse
        {{0.5, 0.5, 2}, {0.5, 0.5, 1}, false, 0},     // ends before the plane
        {{0.5, 0.5, 1}, {0.5, 0.5, 1}, false, 0},     // start = end
        {{-1, 0.5, 0}, {3, 0.5, 0}, false, 0},        // in the plane
        {{1, 1, 1}, {1, 1, -1}, true, 1.0},           // on an edge
    };
    for (const Case &k : cases) {
        // The outputs start at 9, so a miss can be shown to leave the distance untouched.
        double hit[3] = {9, 9, 9}, d = 9;
        EXPECT_EQ(ZkLineSegTriangleIntersect(a, b, c, n, k.s, k.e, hit, &d), k.hit) << k.s[0] << " " << k.s[2];
        if (k.hit) {
            EXPECT_NEAR(d, k.distance, 1e-12);
            EXPECT_NEAR(hit[2], 0, 1e-12);
        } else {
            EXPECT_EQ(d, 9);
        }
    }
}

TEST(LineSegAABB, WooTestIncludingAnOriginInside)
{
    // The cube spans -1 to 1, and each case gives an origin, a direction and the largest t
    // accepted.
    const double lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    struct Case {
        double o[3], d[3], maxT;
        bool hit;
    };
    // Along +x from x = -3 the cube is entered at x = -1, t = 2, so maxT 1.9 falls short. On the
    // diagonal, x and y both reach -1 at t = 2, so 2.01 just reaches the edge. The last case keeps
    // x = -3 and never enters.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, -5, true},     // origin inside: whatever maxT
        {{-3, 0, 0}, {1, 0, 0}, 2, true},     // enters at t = 2
        {{-3, 0, 0}, {1, 0, 0}, 1.9, false},
        {{-3, 0, 0}, {-1, 0, 0}, 100, false}, // points away
        {{-3, 3, 0}, {1, 0, 0}, 100, false},  // passes beside
        {{-3, -3, 0}, {1, 1, 0}, 2.01, true}, // through the edge region
        {{-3, 0.5, 0}, {0, 1, 0}, 100, false},
    };
    for (const Case &k : cases)
        EXPECT_EQ(ZkLineSegIntersectAABB(lo, hi, k.o, k.d, k.maxT), k.hit) << k.o[0] << " " << k.o[1] << " " << k.maxT;
}

// Random scenes of primitives, convex hulls, triangle meshes and a height
// field, turned and placed at random: the universe query answers the
// nearest of the per-geometry queries, and a row of segments through the
// array query answers what independent queries do.
struct RandomScene : QueryScene {
    // A fixed seed makes every run build the same scene and segments.
    std::mt19937 rng{12345};
    std::vector<ZkCollisionGeometry *> geometries;

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

    // Four normal samples scaled to unit length give a uniformly random unit quaternion, which is
    // then written out as a rotation matrix.
    void randomRotation(double R[3][3])
    {
        double q[4], n = 0;
        for (double &x : q) {
            x = std::normal_distribution<double>()(rng);
            n += x * x;
        }
        n = std::sqrt(n);
        const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
        const double M[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                                {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                                {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                R[i][j] = M[i][j];
    }

    // Kinds 0 to 4 give a box, a sphere, a capsule, a cylinder and a convex hull of random points;
    // any other kind gives a triangle mesh.
    ZkGeometry *randomShape(int kind)
    {
        switch (kind) {
        case 0:
            return new ZkBox(uniform(0.3, 2), uniform(0.3, 2), uniform(0.3, 2));
        case 1:
            return new ZkSphere(uniform(0.2, 1));
        case 2:
            return new ZkCapsule(uniform(0.2, 0.6), uniform(0.5, 2));
        case 3:
            return new ZkCylinder(uniform(0.2, 0.8), uniform(0.5, 2));
        case 4: {
            // Twelve random points inside a cube of side 1.6 centred on the origin.
            double points[12][3];
            for (auto &p : points)
                for (double &c : p)
                    c = uniform(-0.8, 0.8);
            return new ZkConvexMesh(points, 12, 0.0);
        }
        default: {
            // A bumpy sheet of 2 x 5 x 5 triangles.
            ZkTriangleMesh *mesh = new ZkTriangleMesh(50);
            auto height = [](int i, int j) { return 0.2 * std::sin(1.3 * i + 0.7 * j); };
            for (int i = 0; i < 5; ++i) {
                for (int j = 0; j < 5; ++j) {
                    const double p00[3] = {i * 0.4 - 1, j * 0.4 - 1, height(i, j)};
                    const double p10[3] = {i * 0.4 - 0.6, j * 0.4 - 1, height(i + 1, j)};
                    const double p01[3] = {i * 0.4 - 1, j * 0.4 - 0.6, height(i, j + 1)};
                    const double p11[3] = {i * 0.4 - 0.6, j * 0.4 - 0.6, height(i + 1, j + 1)};
                    mesh->addTriangleByVertexCopy(p00, p10, p11);
                    mesh->addTriangleByVertexCopy(p00, p11, p01);
                }
            }
            EXPECT_TRUE(mesh->build());
            return mesh;
        }
        }
    }

    void build(int count)
    {
        for (int k = 0; k < count; ++k) {
            double R[3][3];
            randomRotation(R);
            // With k % 6, 24 geometries give four of each kind.
            ZkGeometry *shape = randomShape(k % 6);
            const double x = uniform(-5, 5), y = uniform(-5, 5), z = uniform(-2, 4);
            // Every third geometry (k % 3 == 0) is a sensor and the rest are parts, so the queries
            // are compared on both.
            geometries.push_back(k % 3 ? addPart(shape, x, y, z, nullptr, R) : addSensor(shape, x, y, z, nullptr, R));
        }
        // A height field below everything: z = 0.3 sin(x) cos(y) - 3.
        ZkArray<double> heights;
        for (int j = 0; j <= 24; ++j)
            for (int i = 0; i <= 24; ++i)
                heights.push_back(0.3 * std::sin(-12 + i) * std::cos(-12 + j) - 3);
        geometries.push_back(addPart(new ZkHeightField(24, 24, 1, 1, -12, -12, heights), 0, 0, 0));
    }

    // The nearest of the per-geometry queries.
    ZkLineSegIntersectResult bruteForce(const double s[3], const double e[3])
    {
        // A fresh record's distance starts at DBL_MAX, as the array test checks on misses. Any hit
        // therefore replaces it, and a segment that misses everything leaves geometry null.
        ZkLineSegIntersectResult best;
        for (ZkCollisionGeometry *g : geometries) {
            ZkLineSegIntersectResult r;
            if (ZkLineSegIntersectWithCollisionGeometry(g, s, e, false, &r) && r.distance < best.distance)
                best = r;
        }
        return best;
    }
};

TEST_F(RandomScene, UniverseQueryIsTheNearestOfThePerGeometryQueries)
{
    build(24);
    int hits = 0;
    for (int k = 0; k < 300; ++k) {
        // The endpoints range a little beyond the scene, so some segments miss everything.
        const double s[3] = {uniform(-7, 7), uniform(-7, 7), uniform(-4, 6)};
        const double e[3] = {uniform(-7, 7), uniform(-7, 7), uniform(-4, 6)};
        const ZkLineSegIntersectResult expected = bruteForce(s, e);
        ZkLineSegIntersectResult r;
        const bool hit = ZkLineSegIntersect(universe, ZkVector3(s), ZkVector3(e), false, &r, nullptr);
        // Hit and miss must agree before the values are compared, and ASSERT stops the test at the
        // first disagreement.
        ASSERT_EQ(hit, expected.geometry != nullptr) << k;
        if (!hit)
            continue;
        ++hits;
        EXPECT_NEAR(r.distance, expected.distance, 1e-9) << k;
        EXPECT_EQ(r.geometry, expected.geometry) << k;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(r.position[c], expected.position[c], 1e-9) << k;
    }
    EXPECT_GT(hits, 100); // the scene is hit often enough to mean something
}

TEST_F(RandomScene, ArrayQueryEqualsIndependentQueries)
{
    build(24);
    for (int row = 0; row < 6; ++row) {
        // A fan of 40 segments from one point, as a scanner casts them.
        const int n = 40;
        double starts[n][3], ends[n][3];
        const double o[3] = {uniform(-6, 6), uniform(-6, 6), 6};
        const double target[3] = {uniform(-6, 6), uniform(-6, 6), -5};
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c)
                starts[i][c] = o[c];
            ends[i][0] = target[0] + 0.1 * i;
            ends[i][1] = target[1] - 0.05 * i;
            ends[i][2] = target[2];
        }
        std::vector<ZkLineSegIntersectResult> results(n);
        // One call fills all 40 records, and each is compared below with a separate single query.
        bool any = ZkLineSegArrayIntersect(universe, starts, ends, n, false, results.data(), nullptr);
        bool anyAlone = false;
        for (int i = 0; i < n; ++i) {
            ZkLineSegIntersectResult alone;
            const bool hit = ZkLineSegIntersect(universe, ZkVector3(starts[i]), ZkVector3(ends[i]), false, &alone, nullptr);
            anyAlone = anyAlone || hit;
            EXPECT_EQ(results[i].geometry, alone.geometry) << row << " " << i;
            if (hit)
                EXPECT_NEAR(results[i].distance, alone.distance, 1e-9) << row << " " << i;
            else
                EXPECT_EQ(results[i].distance, DBL_MAX);
        }
        // The array call returns true when any of its segments hit.
        EXPECT_EQ(any, anyAlone);
    }
}

} // namespace test_linesegintersect
