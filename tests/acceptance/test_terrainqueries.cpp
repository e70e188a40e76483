// Queries over the hills of test_terrain.cpp: a 64 x 48 ray-cast sensor
// looking down on the mesh and on the height field, checked ray by ray
// against every triangle of the grid, and the elevation of the height field
// under random points against the triangle under each.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>

#include "acceptance_scene.h"
#include "api/collision/zkelevation.h"
#include "api/collision/zkraycastsensor.h"
#include "api/simulation/zkcollisionsensor.h"
#include "terrain_scene.h"

namespace test_terrainqueries {

using namespace acceptance;

const unsigned kSeed = 7573;
// A ray whose hit lies closer than this (in barycentric coordinates of the
// triangle hit) to a triangle's edge is not compared: there the segment
// test keeps a 1e-14 margin and may give the neighbour's face.
const double kEdgeMargin = 1e-6;

// The segment a -> b against every triangle of the grid: the smallest
// fraction t of the segment at a crossing (Moller-Trumbore), and in
// *nearEdge whether that crossing lies within kEdgeMargin of an edge.
// HUGE_VAL when the segment misses the surface.
double bruteForceHit(const Grid &g, const double a[3], const double b[3], bool *nearEdge, double normal[3])
{
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    double best = HUGE_VAL;
    *nearEdge = false;
    for (int t = 0; t < 2 * g.cellsX * g.cellsY; ++t) {
        double p[3], q[3], r[3];
        g.triangle(t, p, q, r);
        const double e1[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, e2[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
        const double h[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        const double det = dot3(e1, h);
        if (std::fabs(det) < 1e-300)
            continue;
        const double s[3] = {a[0] - p[0], a[1] - p[1], a[2] - p[2]};
        const double u = dot3(s, h) / det;
        const double c[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
        const double v = dot3(d, c) / det, f = dot3(e2, c) / det;
        if (u < -kEdgeMargin || v < -kEdgeMargin || u + v > 1 + kEdgeMargin || f < 0 || f > 1 || f >= best)
            continue;
        best = f;
        *nearEdge = u < kEdgeMargin || v < kEdgeMargin || u + v > 1 - kEdgeMargin;
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const double l = std::sqrt(dot3(n, n));
        for (int k = 0; k < 3; ++k)
            normal[k] = n[k] / l;
    }
    return best;
}

class RayCastOverTerrain : public ::testing::TestWithParam<TerrainForm> {};

// 64 x 48 rays from 6 m above the hills, fanning down over 24 m x 18 m at
// their 10 m range: each ray's distance and hit point match the nearest
// triangle crossing within 1e-9 m, its cosine the triangle's normal, and a
// ray that misses every triangle reports no hit.
TEST_P(RayCastOverTerrain, EveryRayMatchesTheNearestTriangle)
{
    MessageCount messages;
    Scene s;
    const Grid g = hills();
    Zk::ZkPart *ground = terrain(s, g, GetParam(), nullptr);
    Zk::ZkRayCastSensor *sensor = new Zk::ZkRayCastSensor(10, 0, 24, 18);
    sensor->setRayArrayDimensions(64, 48);
    ASSERT_NE(sensor->getOrCreateZkGeometry(), nullptr);
    // Rows: x across, y (the rays' axis) down, z = x cross y.
    Zk::ZkTransform look;
    look.setRotation(Zk::ZkVector3(1, 0, 0), Zk::ZkVector3(0, 0, -1), Zk::ZkVector3(0, 1, 0));
    sensor->getCollisionSensor()->setTransform(look);
    const double origin[3] = {0.123, -0.456, 6};
    sensor->getCollisionSensor()->setPosition(origin[0], origin[1], origin[2]);
    sensor->setUniverse(s.universe);
    s.step();
    sensor->scan();

    const Zk::ZkArray<Zk::ZkVector3> &far = sensor->getRayPoints();
    const Zk::ZkArray<Zk::ZkRayCastSensor::RayIntersectResult> &results = sensor->getRayIntersectResults();
    ASSERT_EQ(results.size(), 64u * 48u);
    int compared = 0, nearEdges = 0, hits = 0;
    double worst = 0, worstCosine = 0;
    for (size_t k = 0; k < results.size(); ++k) {
        // The far end in the world: x across, the sensor's y down, its z along world y.
        const double end[3] = {origin[0] + far[k][0], origin[1] + far[k][2], origin[2] - far[k][1]};
        bool nearEdge;
        double normal[3] = {0, 0, 1};
        const double t = bruteForceHit(g, origin, end, &nearEdge, normal);
        if (nearEdge) {
            ++nearEdges;
            continue;
        }
        ++compared;
        const Zk::ZkRayCastSensor::RayIntersectResult &r = results[k];
        if (t == HUGE_VAL) {
            EXPECT_EQ(r.geometry, nullptr) << "ray " << k;
            continue;
        }
        ++hits;
        const double d[3] = {end[0] - origin[0], end[1] - origin[1], end[2] - origin[2]};
        const double length = std::sqrt(dot3(d, d)), expected = t * length;
        EXPECT_NE(r.geometry, nullptr) << "ray " << k;
        worst = std::fmax(worst, std::fabs(r.distance - expected));
        for (int c = 0; c < 3; ++c)
            worst = std::fmax(worst, std::fabs(r.position[c] - (origin[c] + t * d[c])));
        worstCosine = std::fmax(worstCosine, std::fabs(r.cosine - dot3(d, normal) / length));
    }
    std::printf("%s: %d rays compared (%d hit), %d left out near an edge; worst distance or position %.2e m, "
                "cosine %.2e\n",
                formName(GetParam()), compared, hits, nearEdges, worst, worstCosine);
    EXPECT_LE(worst, 1e-9);
    EXPECT_LE(worstCosine, 1e-9);
    EXPECT_GT(hits, 3000);
    EXPECT_LT(nearEdges, 30);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
    (void)ground;
    delete sensor;
}

INSTANTIATE_TEST_SUITE_P(Forms, RayCastOverTerrain, ::testing::Values(kMeshFromObj, kHeightFieldFromBitmap),
                         [](const ::testing::TestParamInfo<TerrainForm> &i) {
                             return std::string(i.param == kMeshFromObj ? "MeshFromObj" : "HeightFieldFromBitmap");
                         });

// At 1 000 random points over the hills' height field (seeded), the
// elevation is the height of the cell triangle under the point and its
// normal that triangle's, within 1e-9.
TEST(ElevationOverTerrain, GivesTheTriangleUnderEachPoint)
{
    MessageCount messages;
    Scene s;
    const Grid g = hills();
    Zk::ZkCollisionSensor *const list[1] = {terrain(s, g, kHeightFieldFromBitmap, nullptr)};
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<double> coordinate(-15.9, 15.9);
    double worst = 0, worstNormal = 0;
    for (int n = 0; n < 1000; ++n) {
        double p[3] = {coordinate(random), coordinate(random), 10}, normal[3];
        const double h = Zk::ZkElevation::getObjectListPositionElevation(p, 2, list, 1, normal);
        double expected;
        ASSERT_TRUE(surfaceHeight(g, p[0], p[1], &expected));
        worst = std::fmax(worst, std::fabs(h - expected));
        // The triangle under the point: (P, Q, R) below the cell's diagonal.
        const double u = (p[0] - g.originX) / g.cell, v = (p[1] - g.originY) / g.cell;
        const int i = static_cast<int>(u), j = static_cast<int>(v);
        double ta[3], tb[3], tc[3];
        g.triangle(2 * (i + j * g.cellsX) + ((u - i) + (v - j) > 1), ta, tb, tc);
        const double e1[3] = {tb[0] - ta[0], tb[1] - ta[1], tb[2] - ta[2]};
        const double e2[3] = {tc[0] - ta[0], tc[1] - ta[1], tc[2] - ta[2]};
        const double up[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                              e1[0] * e2[1] - e1[1] * e2[0]};
        const double l = std::sqrt(dot3(up, up));
        for (int k = 0; k < 3; ++k)
            worstNormal = std::fmax(worstNormal, std::fabs(normal[k] - up[k] / l));
        if (std::fabs(h - expected) > 1e-9)
            std::printf("elevation at (%.6f, %.6f): %.12f, the triangle's %.12f (seed %u)\n", p[0], p[1], h, expected,
                        kSeed);
    }
    std::printf("elevation at 1 000 points: worst height %.2e m, normal %.2e\n", worst, worstNormal);
    EXPECT_LE(worst, 1e-9) << "seed " << kSeed;
    EXPECT_LE(worstNormal, 1e-9) << "seed " << kSeed;
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

} // namespace test_terrainqueries
