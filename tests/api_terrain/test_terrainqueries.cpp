// The terrain's surface queries: elevation against geometry worked out by
// hand and against a brute-force vertical ray cast, the height range over a
// box, and the smoothed surface normal.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "terrain_fixture.h"

namespace test_terrainqueries {

using namespace terrain_fixture;
using TerrainElevation = TerrainSuite;
using TerrainNormals = TerrainSuite;

bool inside(const Tri &t, double x, double y)
{
    int dummy;
    return bruteForceElevation({t}, x, y, DBL_MAX, &dummy) != -DBL_MAX;
}

TEST_F(TerrainElevation, FlatGroundIsAtZeroUnderAnyPointAndNowhereBelowIt)
{
    const std::vector<Tri> tris = gridTriangles(10, 10.0, flat);
    ZkTerrain *t = terrainOf(tris, 4);
    const double points[][2] = {{0.3, 0.7}, {5.5, 5.25}, {9.99, 0.01}, {2.0, 3.0}};
    for (const auto &p : points) {
        int tri = -7;
        double n[3] = {0, 0, 0};
        const double point[3] = {p[0], p[1], 50.0};
        EXPECT_EQ(t->getElevation(point, n, &tri, DBL_MAX), 0.0) << p[0] << " " << p[1];
        ASSERT_GE(tri, 0);
        EXPECT_TRUE(inside(tris[static_cast<size_t>(tri)], p[0], p[1])) << tri;
        EXPECT_EQ(n[2], 1.0);
        // No ground at or below -1: nothing, and normal and triangle say so.
        EXPECT_EQ(t->getElevation(point, n, &tri, -1.0), -DBL_MAX);
        EXPECT_EQ(tri, -1);
    }
    delete t;
}

// A road at 0 over the whole square and a bridge deck at 3 over the band
// 4 < y < 6: the upper surface wins unless maxHeight lies between them.
TEST_F(TerrainElevation, BridgeOverRoadGivesTheUpperDeckUnlessCappedBelowIt)
{
    std::vector<Tri> tris = gridTriangles(4, 10.0, flat);
    const ZkVector3 a(0, 4, 3), b(10, 4, 3), c(10, 6, 3), d(0, 6, 3);
    tris.push_back({a, b, c});
    tris.push_back({a, c, d});
    for (int depth : {0, 2}) {
        ZkTerrain *t = terrainOf(tris, 2, depth, 0, 4);
        int tri = -1;
        EXPECT_EQ(t->getElevation(5.0, 5.2, nullptr, &tri, DBL_MAX), 3.0);
        EXPECT_GE(tri, 32);
        EXPECT_EQ(t->getElevation(5.0, 5.2, nullptr, &tri, 3.0), 3.0);
        EXPECT_EQ(t->getElevation(5.0, 5.2, nullptr, &tri, 2.0), 0.0);
        EXPECT_LT(tri, 32);
        // Beside the deck only the road.
        EXPECT_EQ(t->getElevation(5.0, 2.0, nullptr, &tri, DBL_MAX), 0.0);
        delete t;
    }
}

// The column lookup takes the edge cell for a point outside the grid by
// less than 0.01 m: the cell is found (the triangle output says -1, no
// surface there), while 0.02 m outside no cell is and nothing is written.
TEST_F(TerrainElevation, PointJustOutsideTheGridFindsTheEdgeCell)
{
    ZkTerrain *t = terrainOf(gridTriangles(4, 4.0, flat), 2);
    int tri = 99;
    EXPECT_EQ(t->getElevation(-0.005, 1.0, nullptr, &tri, DBL_MAX), -DBL_MAX);
    EXPECT_EQ(tri, -1);
    tri = 99;
    EXPECT_EQ(t->getElevation(4.005, 1.0, nullptr, &tri, DBL_MAX), -DBL_MAX);
    EXPECT_EQ(tri, -1);
    tri = 99;
    EXPECT_EQ(t->getElevation(-0.02, 1.0, nullptr, &tri, DBL_MAX), -DBL_MAX);
    EXPECT_EQ(tri, 99);
    EXPECT_EQ(t->getElevation(NAN, 1.0, nullptr, &tri, DBL_MAX), -DBL_MAX);
    EXPECT_EQ(tri, 99);
    // On the grid's edge itself the surface is there.
    EXPECT_EQ(t->getElevation(4.0, 1.5, nullptr, &tri, DBL_MAX), 0.0);
    delete t;
}

TEST_F(TerrainElevation, HeightRangeOverTheWholeTerrainIsItsExtremes)
{
    const auto hills = [](double x, double y) { return 1.5 * std::sin(0.7 * x) * std::cos(0.9 * y); };
    const std::vector<Tri> tris = gridTriangles(30, 15.0, hills);
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (const Tri &t : tris)
        for (const ZkVector3 *v : {&t.a, &t.b, &t.c}) {
            lo = std::fmin(lo, (*v)[2]);
            hi = std::fmax(hi, (*v)[2]);
        }
    ZkTerrain *t = terrainOf(tris, 6);
    double low = 0, high = 0;
    const double m[3] = {-1, -1, 0}, M[3] = {16, 16, 0};
    EXPECT_EQ(t->getMinMaxElevation(m, M, &low, &high), hi);
    EXPECT_EQ(low, lo);
    EXPECT_EQ(high, hi);
    const double centre[3] = {7.5, 7.5, -100};
    EXPECT_EQ(t->getMinMaxElevation(centre, 20.0, &low, &high), hi);
    EXPECT_EQ(low, lo);
    // Off the terrain, or NaN: the starting values.
    const double far[3] = {100, 100, 0}, nan[3] = {NAN, 0, 0};
    EXPECT_EQ(t->getMinMaxElevation(far, 1.0, &low, &high), -DBL_MAX);
    EXPECT_EQ(low, DBL_MAX);
    EXPECT_EQ(t->getMinMaxElevation(nan, 1.0, &low, &high), -DBL_MAX);
    delete t;
}

// On random meshes (hilly, with vertical cliffs, and loose tilted triangles
// over them) the elevation is the highest crossing of the vertical line with
// any triangle at or below maxHeight, over flat and refined grids, with and
// without a margin.
TEST_F(TerrainElevation, EqualsABruteForceVerticalRayCastOnRandomMeshes)
{
    using trianglebin_fixture::randomGround;
    struct Case {
        trianglebin_fixture::MeshKind kind;
        int depth;
        double threshold;
    };
    const Case cases[] = {{trianglebin_fixture::kHilly, 0, 0.0},
                          {trianglebin_fixture::kHilly, 2, 0.3},
                          {trianglebin_fixture::kCliffs, 1, 0.0},
                          {trianglebin_fixture::kLoose, 2, 0.1}};
    const int points = kDebugConfiguration ? 150 : 600;
    unsigned seed = 11;
    for (const Case &c : cases) {
        const std::vector<Tri> tris = randomGround(c.kind, 16, 20.0, 20.0, seed++);
        ZkTerrain *t = terrainOf(tris, 5, c.depth, c.threshold, 12);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 20.0), h(-3.0, 4.0);
        int compared = 0;
        for (int k = 0; k < points; ++k) {
            const double x = u(rng), y = u(rng);
            const double cap = k % 3 == 0 ? h(rng) : DBL_MAX;
            int expectedTri = -1, tri = -1;
            const double expected = bruteForceElevation(tris, x, y, cap, &expectedTri);
            const double got = t->getElevation(x, y, nullptr, &tri, cap);
            if (expected == -DBL_MAX) {
                EXPECT_EQ(got, -DBL_MAX) << x << " " << y;
                continue;
            }
            ++compared;
            ASSERT_NEAR(got, expected, 1e-9) << "kind " << c.kind << " at " << x << " " << y << " cap " << cap;
            // Where two triangles meet at the hit the index may be either.
            ASSERT_GE(tri, 0);
            int dummy;
            EXPECT_NEAR(bruteForceElevation({tris[static_cast<size_t>(tri)]}, x, y, DBL_MAX, &dummy), expected, 1e-9);
        }
        EXPECT_GT(compared, points / 2);
        delete t;
    }
}

// ---- Normals ----

// Hills whose corner normals differ from the face normals (a sum of a
// function of x and one of y would make each square planar).
std::vector<Tri> hillTriangles()
{
    return gridTriangles(6, 6.0, [](double x, double y) { return 0.5 * std::sin(x) * std::cos(1.3 * y); });
}

TEST_F(TerrainNormals, AtAVertexTheSurfaceNormalIsThatCornersNormal)
{
    const std::vector<Tri> tris = hillTriangles();
    ZkTerrain *t = terrainOf(tris, 3);
    t->computeVerticesNormal(-1.0);
    // Triangle 2 (6 * 3 + 2) lies inside the grid; its corners are interior
    // vertices.
    const int i = 2 * (6 * 2 + 2);
    double c[3][3];
    ASSERT_TRUE(t->getVerticesNormal(i, c[0], c[1], c[2]));
    const ZkVector3 *corner[3] = {&tris[static_cast<size_t>(i)].a, &tris[static_cast<size_t>(i)].b,
                                  &tris[static_cast<size_t>(i)].c};
    for (int k = 0; k < 3; ++k) {
        double n[3];
        ASSERT_TRUE(t->getSurfaceNormal(i, corner[k]->data(), n, -1.0));
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(n[j], c[k][j], 1e-12) << k;
    }
    delete t;
}

TEST_F(TerrainNormals, SmoothAcrossEdgesWithThresholdMinusOneAndFlatAboveOne)
{
    const std::vector<Tri> tris = hillTriangles();
    ZkTerrain *t = terrainOf(tris, 3);
    t->computeVerticesNormal(-1.0);
    // Triangles 2k and 2k + 1 share the diagonal of square k; a point on it
    // gets one normal from both sides when every edge is smooth.
    const int square = 6 * 3 + 2;
    const Tri &lower = tris[static_cast<size_t>(2 * square)];
    const ZkVector3 mid = (lower.a + lower.c) * 0.5;
    double n0[3], n1[3];
    ASSERT_TRUE(t->getSurfaceNormal(2 * square, mid.data(), n0, -1.0));
    ASSERT_TRUE(t->getSurfaceNormal(2 * square + 1, mid.data(), n1, -1.0));
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(n0[j], n1[j], 1e-12);
    // Above 1 every edge is hard: the face normal everywhere, so the two
    // sides differ.
    double f0[3], f1[3];
    ASSERT_TRUE(t->getSurfaceNormal(2 * square, mid.data(), f0, 1.5));
    ASSERT_TRUE(t->getSurfaceNormal(2 * square + 1, mid.data(), f1, 1.5));
    const ZkVector3 &face0 = t->getMeshData()->getTriangleNormal(static_cast<unsigned>(2 * square));
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(f0[j], face0[j], 1e-12);
    EXPECT_GT(std::fabs(f0[0] - f1[0]) + std::fabs(f0[1] - f1[1]), 1e-3);
    // A unit vector between the two faces' normals in the smooth case.
    EXPECT_NEAR(n0[0] * n0[0] + n0[1] * n0[1] + n0[2] * n0[2], 1.0, 1e-12);
    delete t;
}

TEST_F(TerrainNormals, MissingNormalsAreComputedAndBadInputRefused)
{
    Capture capture;
    ZkTerrain *t = terrainOf(hillTriangles(), 3);
    double a[3], b[3], c[3], n[3] = {7, 7, 7};
    EXPECT_TRUE(t->getVerticesNormal(0, a, b, c));
    EXPECT_TRUE(capture.hasWarning("The vertex normals were not computed"));
    const double p[3] = {0.5, 0.2, 0};
    EXPECT_FALSE(t->getSurfaceNormal(-1, p, n, 0));
    EXPECT_FALSE(t->getSurfaceNormal(100000, p, n, 0));
    EXPECT_FALSE(t->getVerticesNormal(100000, a, b, c));
    EXPECT_EQ(n[0], 7.0);
    delete t;
}

} // namespace test_terrainqueries
