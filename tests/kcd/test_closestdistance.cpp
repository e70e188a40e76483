#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <random>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/mesh/cxtriangle.h"
#include "kcd/src/primitives/ixcylinderdistance.h"
#include "kcd/src/primitives/ixrectanglepair.h"
#include "kcd/src/primitives/ixspheretriangledistance.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_closestdistance {

namespace {

// ---- References ----

double outsideCylinder(const lsVec3 &p, double R, double H)
{
    return std::hypot(std::max(0.0, std::hypot(p.x, p.y) - R), std::max(0.0, std::fabs(p.z) - H));
}

// The minimum of a convex function on [0, 1] by golden-section search.
double convexMinimum(const std::function<double(double)> &f, double *at = nullptr)
{
    double lo = 0, hi = 1;
    const double g = (std::sqrt(5.0) - 1) / 2;
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo), f1 = f(x1), f2 = f(x2);
    for (int i = 0; i < 80; ++i) {
        if (f1 < f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - g * (hi - lo);
            f1 = f(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + g * (hi - lo);
            f2 = f(x2);
        }
    }
    const double x = (lo + hi) / 2;
    if (at)
        *at = x;
    return std::min({f(x), f(0), f(1)});
}

// Brute-force distance of a convex point set's function over the triangle
// p0 p1 p2: nested golden sections over (u, v) with p = p0 + u (p1 - p0) +
// u v (p2 - p1), a parametrisation in which the distance stays convex along v
// and its minimum over v convex along u.
double triangleMinimum(const lsVec3 &p0, const lsVec3 &p1, const lsVec3 &p2,
                       const std::function<double(const lsVec3 &)> &distance)
{
    return convexMinimum([&](double u) {
        return convexMinimum([&](double v) { return distance(p0 + (p1 - p0) * u + (p2 - p1) * (u * v)); });
    });
}

lsVec3 randomPoint(std::mt19937 &random, double spread)
{
    std::uniform_real_distribution<double> coordinate(-spread, spread);
    return lsVec3(coordinate(random), coordinate(random), coordinate(random));
}

// ---- The triangle record ----

TEST(CxTriangleRecord, DefaultsUpdateAndEdgeOperations)
{
    lsVec3 p[3] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}};
    CxTriangle t;
    EXPECT_EQ(t.index, -1);
    EXPECT_EQ(t.edgeCosines.x, -2);
    EXPECT_EQ(t.edgeCosines.z, -2);
    EXPECT_EQ(t.edgeSines.y, 0);
    for (int i = 0; i < 3; ++i)
        t.vertex[i] = &p[i];
    EXPECT_NEAR(t.update(), 2, 1e-15); // twice the area
    EXPECT_NEAR(t.area(), 1, 1e-15);
    EXPECT_NEAR((t.normal - lsVec3(0, 0, 1)).norm(), 0, 1e-15);
    EXPECT_NEAR((t.edge[2] - lsVec3(0, -1, 0)).norm(), 0, 1e-15);

    // normal . d and edge_a . (n x d).
    KaReal along, up;
    t.projectDirection(lsVec3(0, -1, 0.5), 0, along, up);
    EXPECT_NEAR(up, 0.5, 1e-15);
    EXPECT_NEAR(along, 2, 1e-15); // n x d = (1, 0, 0), edge 0 = (2, 0, 0)
    // A 30 degree convex edge: d flattened, then sin d + cos n.
    const KaReal cosines[3] = {std::cos(0.5), 1, 1}, sines[3] = {std::sin(0.5), 0, 0};
    t.setEdgeData(cosines, sines);
    lsVec3 d(0, -3, 7);
    t.edgeSupportPoint(0, d);
    EXPECT_NEAR((d - lsVec3(0, -std::sin(0.5), std::cos(0.5))).norm(), 0, 1e-15);
    t.setEdgeFlags();
    EXPECT_EQ(t.edgeCosines.x, 1);
    EXPECT_EQ(t.edgeSines.x, 0);

    // A degenerate triangle keeps a zero normal.
    lsVec3 q[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    for (int i = 0; i < 3; ++i)
        t.vertex[i] = &q[i];
    EXPECT_EQ(t.update(), 0);
    EXPECT_EQ(t.normal.norm(), 0);
    EXPECT_NEAR(lsTripleProduct(lsVec3(1, 0, 0), lsVec3(0, 1, 0), lsVec3(0, 0, 1)), 1, 1e-15);
}

TEST(CxTriangleRecord, PointInPrism)
{
    lsVec3 p[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    CxTriangle t;
    for (int i = 0; i < 3; ++i)
        t.vertex[i] = &p[i];
    t.update();
    lsVec3 m[3];
    for (int i = 0; i < 3; ++i)
        t.normal.cross(t.edge[i], m[i]);
    EXPECT_TRUE(CxPointInTrianglePrism(lsVec3(0.5, 0.5, 7), t, m));
    EXPECT_TRUE(CxPointInTrianglePrism(lsVec3(1, 1, -3), t, m)); // on the long edge
    EXPECT_FALSE(CxPointInTrianglePrism(lsVec3(1.1, 1, 0), t, m));
    EXPECT_FALSE(CxPointInTrianglePrism(lsVec3(-0.1, 0.5, 0), t, m));
}

// ---- Quadrilaterals ----

TEST(RectanglePair, FaceToFaceIsVertexFaceAndCrossedEdgesAreEdgeEdge)
{
    // The driver's order: vertex-vertex, vertex-edge, edge-edge, vertex-face.
    auto run = [](RectanglePairDistance &r) {
        return quadVertexVertex(r) || quadVertexEdge(r) || quadEdgeEdge(r) || quadVertexFace(r);
    };
    RectanglePairDistance r;
    // A small square 0.5 above a large one, turned a little, within its
    // outline.
    const double c = std::cos(0.2), s = std::sin(0.2);
    RectanglePairDistanceInit(r, lsVec3(0.4, 0.3, 0.5), lsVec3(0.5 * c, 0.5 * s, 0), lsVec3(-0.5 * s, 0.5 * c, 0),
                              lsVec3(0, 0, 0), lsVec3(2, 0, 0), lsVec3(0, 2, 0));
    ASSERT_TRUE(run(r));
    EXPECT_EQ(r.feature, kRectangleVertexFace);
    EXPECT_NEAR(r.distance, 0.5, 1e-15);
    EXPECT_EQ(r.vertexQuad, 0);
    EXPECT_NEAR((r.point[1] - lsVec3(r.point[0].x, r.point[0].y, 0)).norm(), 0, 1e-15);

    // Two thin strips crossed at right angles, 0.3 apart.
    RectanglePairDistanceInit(r, lsVec3(-1, -0.1, 0.3), lsVec3(2, 0, 0), lsVec3(0, 0.2, 0), lsVec3(-0.1, -1, 0),
                              lsVec3(0.2, 0, 0), lsVec3(0, 2, 0));
    ASSERT_TRUE(run(r));
    EXPECT_EQ(r.feature, kRectangleEdgeEdge);
    EXPECT_NEAR(r.distance, 0.3, 1e-12);

    // Corner to corner along the diagonal.
    RectanglePairDistanceInit(r, lsVec3(0, 0, 0), lsVec3(1, 0, 0), lsVec3(0, 1, 0), lsVec3(2, 2, 1),
                              lsVec3(1, 0, 0), lsVec3(0, 1, 0));
    ASSERT_TRUE(run(r));
    EXPECT_EQ(r.feature, kRectangleVertexVertex);
    EXPECT_NEAR(r.distance, std::sqrt(3.0), 1e-12);
    EXPECT_NEAR((r.point[0] - lsVec3(1, 1, 0)).norm(), 0, 1e-15);

    // A corner of B over an edge of A.
    RectanglePairDistanceInit(r, lsVec3(0, 0, 0), lsVec3(1, 0, 0), lsVec3(0, 1, 0), lsVec3(0.5, 1.5, 1),
                              lsVec3(0.3, 0.3, 0), lsVec3(-0.3, 0.3, 0));
    ASSERT_TRUE(run(r));
    EXPECT_EQ(r.feature, kRectangleVertexEdge);
    EXPECT_EQ(r.vertexQuad, 1);
    EXPECT_NEAR(r.distance, std::sqrt(0.25 + 1), 1e-12);
    EXPECT_NEAR((r.point[1] - lsVec3(0.5, 1, 0)).norm(), 0, 1e-12);
}

// ---- Cylinder distances ----

TEST(CylinderDistance, PointDistanceIsTheClosedForm)
{
    const double R = 0.7, H = 1.1;
    lsVec3 closest;
    EXPECT_EQ(pointCylinderDistance(lsVec3(0.2, -0.3, 0.5), H, R, closest), 0);
    EXPECT_NEAR(pointCylinderDistance(lsVec3(0, 0, 3), H, R, closest), 3 - H, 1e-15);
    EXPECT_NEAR((closest - lsVec3(0, 0, H)).norm(), 0, 1e-15);
    std::mt19937 random(205);
    for (int i = 0; i < 2000; ++i) {
        const lsVec3 p = randomPoint(random, 3);
        const double d = pointCylinderDistance(p, H, R, closest);
        const double expected = outsideCylinder(p, R, H);
        if (expected > 1e-3) { // away from the 0.0001 band at the surface
            EXPECT_NEAR(d, expected, 1e-12);
            EXPECT_NEAR((p - closest).norm(), expected, 1e-12);
            EXPECT_LT(outsideCylinder(closest, R, H), 1e-12);
        }
    }
}

// Segments and triangles at random about a cylinder, against brute-force
// minimisation: within 1e-6 of the size, never below it.
TEST(CylinderDistance, SegmentAndTriangleDistancesAgainstBruteForce)
{
    const double R = 0.6, H = 0.9, size = 2 * H;
    std::mt19937 random(2051);
    const int trials = KA_DEBUG ? 600 : 1500;
    int segmentOff = 0, triangleOff = 0, triangleCount = 0, segmentUnder = 0, triangleUnder = 0;
    auto distanceTo = [&](const lsVec3 &p) { return outsideCylinder(p, R, H); };
    for (int trial = 0; trial < trials; ++trial) {
        const lsVec3 a = randomPoint(random, 2.5), b = randomPoint(random, 2.5), c = randomPoint(random, 2.5);
        lsVec3 cylinderPoint, segmentPoint;
        const double d = segmentCylinderDistance(a, b, H, R, cylinderPoint, segmentPoint, DBL_MAX);
        const double expected = convexMinimum([&](double t) { return distanceTo(a + (b - a) * t); });
        segmentOff += std::fabs(d - expected) > 1e-6 * size;
        segmentUnder += d < expected - 1e-6 * size; // never below the true distance
        EXPECT_NEAR(distanceTo(segmentPoint), d > 0 ? d : distanceTo(segmentPoint), 1e-6 * size)
            << "trial " << trial;

        lsVec3 corners[3] = {a, b, c};
        CxTriangle t;
        for (int i = 0; i < 3; ++i)
            t.vertex[i] = &corners[i];
        if (t.update() < 0.01)
            continue;
        ++triangleCount;
        lsVec3 trianglePoint;
        double distance;
        ASSERT_EQ(cylinderTriDist(R, H, std::hypot(R, H), t, trianglePoint, cylinderPoint, distance, DBL_MAX), 1);
        const double bruteForce = triangleMinimum(a, b, c, distanceTo);
        triangleOff += std::fabs(distance - bruteForce) > 1e-6 * size;
        triangleUnder += distance < bruteForce - 1e-6 * size;
    }
    EXPECT_EQ(segmentUnder, 0);
    EXPECT_EQ(triangleUnder, 0);
    EXPECT_EQ(segmentOff, 0) << segmentOff << " of " << trials;
    EXPECT_EQ(triangleOff, 0) << triangleOff << " of " << triangleCount;
}

// The branches that decide exactly: a corner inside, the face over a cap, an
// edge beside the side, the shared corner of two edges; and the bound.
TEST(CylinderDistance, TriangleCasesAndTheBound)
{
    const double R = 0.5, H = 1;
    struct Case {
        lsVec3 p[3];
        double distance; // -1: beyond the bound of 2
    } cases[] = {
        {{{0.1, 0.1, 0.5}, {3, 0, 0}, {0, 3, 0}}, 0},                    // a corner inside
        {{{-2, -2, 1.4}, {3, -2, 1.4}, {0, 3, 1.4}}, 0.4},                // face over the top cap
        {{{-2, -2, -1.3}, {0, 3, -1.3}, {3, -2, -1.3}}, 0.3},             // under the bottom cap (other winding)
        {{{0.8, -3, 0}, {0.8, 3, 0}, {3, 0, 0.5}}, 0.3},                  // an edge beside the side
        {{{1.2, 0, 0.2}, {3, -1, 0.2}, {3, 1, 0.2}}, 0.7},                // a corner pointing at the side
        {{{-2, -2, 0.3}, {3, -2, 0.3}, {0, 3, 0.3}}, 0},                  // the face cuts through
        {{{-20, -20, 9}, {30, -20, 9}, {0, 30, 9}}, -1},                  // plane beyond the bound
        {{{5, -3, 0}, {5, 3, 0}, {8, 0, 0}}, -1},                         // beyond an edge by more than the bound
    };
    for (const Case &c : cases) {
        lsVec3 p[3] = {c.p[0], c.p[1], c.p[2]};
        CxTriangle t;
        for (int i = 0; i < 3; ++i)
            t.vertex[i] = &p[i];
        t.update();
        lsVec3 trianglePoint, cylinderPoint;
        double distance = -5;
        const int found = cylinderTriDist(R, H, std::hypot(R, H), t, trianglePoint, cylinderPoint, distance, 2);
        if (c.distance < 0) {
            EXPECT_EQ(found, 0);
            EXPECT_EQ(distance, 2);
            continue;
        }
        ASSERT_EQ(found, 1);
        EXPECT_NEAR(distance, c.distance, 1e-12);
        EXPECT_NEAR((trianglePoint - cylinderPoint).norm(), distance, 1e-12);
        EXPECT_LT(outsideCylinder(cylinderPoint, R, H), 1e-12);
        EXPECT_NEAR(std::fabs((trianglePoint - p[0]).dot(t.normal)), 0, 1e-12); // on the triangle's plane
    }
}

// Spheres against random triangles match brute force. A centre whose
// projection lies outside two edges takes the nearer of their points: the
// first edge's alone overstated the distance, by up to 0.74 m here.
TEST(SphereTriangleDistance, AgainstTheClosedFormAndBruteForce)
{
    std::mt19937 random(2052);
    const int trials = KA_DEBUG ? 200 : 2000;
    const double R = 0.4;
    for (int trial = 0; trial < trials; ++trial) {
        lsVec3 p[3] = {randomPoint(random, 2), randomPoint(random, 2), randomPoint(random, 2)};
        CxTriangle t;
        for (int i = 0; i < 3; ++i)
            t.vertex[i] = &p[i];
        if (t.update() < 0.01)
            continue;
        LokcDistanceResult record = {};
        ASSERT_EQ(sphereTriDist(R, t, &record), 1);
        const double expected = triangleMinimum(p[0], p[1], p[2], [](const lsVec3 &q) { return q.norm(); }) - R;
        EXPECT_NEAR(record.distance, expected, 1e-6 * 4) << "trial " << trial;
        EXPECT_NEAR((record.point2 - record.point1).norm(), std::fabs(record.distance), 1e-9);
        EXPECT_NEAR(record.point1.norm(), R, 1e-12);
    }
}

// The wrappers carry the triangle into the primitive's frame, keep the result
// only when it is nearer than the record's, and put the primitive's point in
// point1.
class PrimitiveTriangleDistanceTest : public kcdtest::PrimitiveTest {};

TEST_F(PrimitiveTriangleDistanceTest, WrappersKeepTheNearerResultInTheWorld)
{
    kcdtest::GeometryPtr cylinder(LokcCylinderCreate(0.5, 2)), sphere(LokcSphereCreate(0.5));
    KaMatrix4 tm;
    kcdtest::rotationAbout(tm, 0, 1, 0, M_PI / 2, 1, 2, 3); // axis along world -x or +x
    const lsTransform &M = *lsTransformFromMatrix(tm);
    // A triangle 0.7 beyond the top cap (cylinder frame).
    lsVec3 local[3] = {{-1, -1, 1.7}, {2, -1, 1.7}, {-1, 2, 1.7}}, world[3];
    for (int i = 0; i < 3; ++i)
        M.transformPoint(local[i], world[i]);
    LokcDistanceResult record = {};
    record.distance = 5;
    LokcCylinderTriangleDistance(cylinder.get(), world, nullptr, tm, &record);
    EXPECT_NEAR(record.distance, 0.7, 1e-12);
    EXPECT_NEAR(record.upperBound, 0.7, 1e-12);
    lsVec3 p1, p2;
    M.inverseTransformPoint(record.point1, p1);
    M.inverseTransformPoint(record.point2, p2);
    EXPECT_NEAR(p1.z, 1, 1e-12);   // the cylinder's point on its cap
    EXPECT_NEAR(p2.z, 1.7, 1e-12); // the triangle's
    // A record already nearer stays.
    record.distance = 0.5;
    record.point1.set(9, 9, 9);
    LokcCylinderTriangleDistance(cylinder.get(), world, nullptr, tm, &record);
    EXPECT_EQ(record.distance, 0.5);
    EXPECT_EQ(record.point1.x, 9);

    record.distance = 5;
    LokcSphereTriangleDistance(sphere.get(), world, nullptr, tm, &record);
    EXPECT_NEAR(record.distance, 1.2, 1e-12);
    M.inverseTransformPoint(record.point1, p1);
    EXPECT_NEAR((p1 - lsVec3(0, 0, 0.5)).norm(), 0, 1e-12);
}

} // namespace

} // namespace test_closestdistance
