// A terrain as the ground of a universe stepped by the frame: bodies dropped
// on it come to rest as on the same triangles given as a triangle mesh, and
// the class layer's line-segment, elevation and ray queries see its surface.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <set>

#include "acceptance/acceptance_scene.h"
#include "api/collision/zkcollisioncontact.h"
#include "api/collision/zkelevation.h"
#include "api/collision/zklinesegintersect.h"
#include "api/collision/zkraycastsensor.h"
#include "api/collision/zktrianglemesh.h"
#include "terrain_fixture.h"

namespace test_terrainscene {

using namespace terrain_fixture;
using acceptance::MessageCount;
using acceptance::Scene;
using Zk::ZkPart;

// The ground level of the drop scenes (m) and the squares' side.
const double kLevel = 0.25;
const double kSquare = 0.5;

// Flat ground at kLevel: n × n squares, 2 n^2 triangles (10^5 for n = 224).
std::vector<Tri> ground(int n)
{
    return gridTriangles(n, n * kSquare, [](double, double) { return kLevel; });
}

Zk::ZkGeometry *terrainShape(const std::vector<Tri> &tris, int n)
{
    ZkTerrain *t = new ZkTerrain;
    addTriangles(t, tris);
    EXPECT_TRUE(t->createTerrain(0, 1, n / 2, n / 2, 0, 10, 20, 0));
    return t;
}

Zk::ZkGeometry *meshShape(const std::vector<Tri> &tris)
{
    Zk::ZkTriangleMesh *m = new Zk::ZkTriangleMesh(static_cast<int>(tris.size()));
    for (const Tri &t : tris)
        m->addTriangleByVertexCopy(t.a.data(), t.b.data(), t.c.data());
    EXPECT_TRUE(m->build());
    return m;
}

struct Rest {
    double depth[2];            // m below the ground: box, sphere
    bool asleep[2];
    std::set<int> triangles[2]; // the ground triangles they touch
    int warnings;
};

// A 1 m box of 1 kg and a sphere of radius 0.5 and 1 kg dropped from 0.5 m
// above the ground, friction 0.5, stepped 4 s.
Rest drop(bool terrain, const std::vector<Tri> &tris, int n)
{
    Rest out;
    MessageCount messages;
    Scene s(16, 64);
    Zk::ZkMaterial *rough = s.material("rough", 0.5);
    ZkPart *floor = new ZkPart();
    Zk::ZkCollisionGeometry *ground = floor->addGeometry(terrain ? terrainShape(tris, n) : meshShape(tris), rough,
                                                         nullptr, 1);
    s.universe->addEntity(floor);
    // Over the middle of the ground, the box's corners and the sphere's
    // lowest point off the squares' edges and diagonals (a point on an edge
    // may be given to either triangle).
    const double c = n * kSquare / 2;
    ZkPart *bodies[2] = {s.box(1, 1, c + 0.13, c + 0.37, kLevel + 1.0, rough),
                         s.sphere(0.5, 1, c + 3.13, c - 1.63, kLevel + 1.0, rough)};
    s.step(400);
    for (int b = 0; b < 2; ++b) {
        out.depth[b] = kLevel + 0.5 - bodies[b]->getPosition()[2];
        out.asleep[b] = !bodies[b]->isDynamicsAwake();
        Zk::ZkIntersectResult result(16);
        s.frame->intersectPair(ground, bodies[b]->getCollisionGeometry(0), &result);
        for (auto it = result.collisionContactBegin(); it != result.collisionContactEnd(); ++it) {
            int i1 = -1, i2 = -1;
            (*it).getIndices(&i1, &i2);
            Zk::ZkCollisionGeometry *g1 = (*it).getCollisionGeometry1();
            out.triangles[b].insert(g1 == ground ? i1 : i2);
        }
    }
    out.warnings = messages.warnings + messages.fatals;
    return out;
}

TEST(TerrainScene, BoxAndSphereRestOnTheTerrainAsOnTheSameTriangleMesh)
{
    const int n = kDebugConfiguration ? 64 : 224;
    const std::vector<Tri> tris = ground(n);
    const Rest onTerrain = drop(true, tris, n), onMesh = drop(false, tris, n);
    for (int b = 0; b < 2; ++b) {
        std::printf("%s on %zu triangles: terrain depth %.3e m, mesh depth %.3e m, %zu triangles touched\n",
                    b == 0 ? "box" : "sphere", tris.size(), onTerrain.depth[b], onMesh.depth[b],
                    onTerrain.triangles[b].size());
        EXPECT_TRUE(onTerrain.asleep[b]) << b;
        EXPECT_LE(std::fabs(onTerrain.depth[b]), 2e-3) << b;
        EXPECT_NEAR(onTerrain.depth[b], onMesh.depth[b], 1e-4) << b;
        EXPECT_FALSE(onTerrain.triangles[b].empty());
        EXPECT_EQ(onTerrain.triangles[b], onMesh.triangles[b]) << b;
    }
    EXPECT_EQ(onTerrain.warnings, 0);
}

// A patch of ground raised 1 m after the terrain joined the universe carries
// a sphere dropped on it: the collision bounds the broad phase sees follow
// the deformation. With a margin the sphere's triangles come from the one
// cell under it (the column query), and it rests the same.
TEST(TerrainScene, SphereRestsOnGroundRaisedInTheUniverse)
{
    for (double margin : {0.0, 0.5}) {
        MessageCount messages;
        Scene s(8, 32);
        ZkTerrain *t = new ZkTerrain;
        addTriangles(t, gridTriangles(16, 8.0, flat));
        ASSERT_TRUE(t->createTerrain(0, 1, 4, 4, 0, 10, 20, margin));
        ZkPart *floor = new ZkPart();
        floor->addGeometry(t, static_cast<Zk::ZkMaterial *>(nullptr), nullptr, 1);
        s.universe->addEntity(floor);
        s.step(2);
        // Every triangle of the squares 6-9 along both axes goes to 1 m
        // (their neighbours become ramps).
        for (int j = 6; j < 10; ++j)
            for (int i = 6; i < 10; ++i)
                for (int k : {0, 1})
                    t->setTriangleHeightAndNormal(2 * (16 * j + i) + k, 1, 1, 1, nullptr);
        t->deform();
        // Over the raised patch, across a cell border (x = 4).
        ZkPart *ball = s.sphere(0.4, 1, 4.05, 3.9, 1.6);
        s.step(150);
        EXPECT_NEAR(ball->getPosition()[2], 1.4, 2e-3) << margin;
        EXPECT_NEAR(ball->getPosition()[0], 4.05, 1e-6) << margin;
        EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
    }
}

// ---- Queries through the class layer ----

double hills(double x, double y) { return 0.8 * std::sin(0.6 * x) * std::cos(0.45 * y) + 0.1 * x; }

struct QueryScene : ::testing::Test {
    Scene *scene = nullptr;
    ZkTerrain *terrain = nullptr;
    Zk::ZkCollisionGeometry *geometry = nullptr;
    ZkPart *floor = nullptr;
    // The terrain's frame in the world: moved by (3, -2, 1) and turned 30
    // degrees about z.
    const double kTurn = 0.5235987755982988;

    void SetUp() override
    {
        scene = new Scene(8, 32);
        terrain = new ZkTerrain;
        addTriangles(terrain, gridTriangles(24, 12.0, hills));
        ASSERT_TRUE(terrain->createTerrain(0, 1, 6, 6, 0, 10, 20, 0));
        floor = new ZkPart();
        const double c = std::cos(kTurn), s = std::sin(kTurn);
        Zk::ZkTransform tm;
        const double rows[4][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {3, -2, 1, 1}};
        tm.set(rows);
        floor->setTransform(tm);
        geometry = floor->addGeometry(terrain, static_cast<Zk::ZkMaterial *>(nullptr), nullptr, 1);
        scene->universe->addEntity(floor);
    }
    void TearDown() override { delete scene; }

    // The world point of terrain coordinates (x, y, z).
    Zk::ZkVector3 world(double x, double y, double z) const
    {
        const double c = std::cos(kTurn), s = std::sin(kTurn);
        return Zk::ZkVector3(3 + x * c - y * s, -2 + x * s + y * c, 1 + z);
    }
};

TEST_F(QueryScene, LineSegmentAndElevationHitTheTerrainsSurface)
{
    const double points[][2] = {{2.3, 4.1}, {7.7, 1.9}, {10.2, 10.9}, {5.55, 6.2}};
    for (const auto &p : points) {
        int tri = -1;
        double n[3];
        const double h = terrain->getElevation(p[0], p[1], n, &tri, DBL_MAX);
        const Zk::ZkVector3 top = world(p[0], p[1], 10), bottom = world(p[0], p[1], -10), at = world(p[0], p[1], h);
        Zk::ZkLineSegIntersectResult r;
        ASSERT_TRUE(Zk::ZkLineSegIntersect(scene->universe, top, bottom, false, &r, nullptr));
        EXPECT_EQ(r.geometry, geometry);
        EXPECT_EQ(r.primitiveIndex, tri);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(r.position[k], at[k], 1e-9) << k;
        // The position elevation through the part sees the same height and
        // the triangle's normal, turned into the world.
        double position[3] = {top[0], top[1], -50}, normal[3];
        Zk::ZkCollisionSensor *sensors[] = {floor};
        EXPECT_NEAR(Zk::ZkElevation::getObjectListPositionElevation(position, 2, sensors, 1, normal), at[2], 1e-9);
        const double c = std::cos(kTurn), s = std::sin(kTurn);
        EXPECT_NEAR(normal[0], n[0] * c - n[1] * s, 1e-12);
        EXPECT_NEAR(normal[1], n[0] * s + n[1] * c, 1e-12);
        EXPECT_NEAR(normal[2], n[2], 1e-12);
    }
    // Off the terrain: no ground, the lowest double.
    double far[3] = {100, 100, 0};
    Zk::ZkCollisionSensor *sensors[] = {floor};
    EXPECT_EQ(Zk::ZkElevation::getObjectListPositionElevation(far, 2, sensors, 1, nullptr), -DBL_MAX);
}

int gByIndexCalls = 0;
LokcTriangleListIndexGeneratorFn gByIndex = nullptr;
int32_t countingByIndex(LokcModelPair *pair, int count, const int *indices, LokcGeometry *list)
{
    ++gByIndexCalls;
    return gByIndex(pair, count, indices, list);
}

// A row of parallel segments across the terrain: each tries the triangle its
// neighbour hit first, and reports what an independent query reports.
TEST_F(QueryScene, SegmentRowReusesTheLastTriangleAndAgreesWithSingleQueries)
{
    LokcTriangleList *list = static_cast<LokcTriangleList *>(terrain->getLokcGeometry());
    gByIndex = list->mIndexGenerator;
    list->mIndexGenerator = countingByIndex;
    gByIndexCalls = 0;
    const int n = 40;
    std::vector<double> starts(3 * n), ends(3 * n);
    for (int i = 0; i < n; ++i) {
        const double x = 0.5 + 11.0 * i / n, y = 3.3 + 0.01 * i;
        const Zk::ZkVector3 a = world(x, y, 8), b = world(x + 0.2, y, -8);
        for (int k = 0; k < 3; ++k) {
            starts[3 * i + k] = a[k];
            ends[3 * i + k] = b[k];
        }
    }
    std::vector<Zk::ZkLineSegIntersectResult> results(n);
    ASSERT_TRUE(Zk::ZkLineSegArrayIntersect(scene->universe, reinterpret_cast<const double(*)[3]>(starts.data()),
                                            reinterpret_cast<const double(*)[3]>(ends.data()), n, false,
                                            results.data(), nullptr));
    // Every segment after the first asked for its neighbour's triangle.
    EXPECT_GE(gByIndexCalls, n - 1);
    list->mIndexGenerator = gByIndex;
    for (int i = 0; i < n; ++i) {
        Zk::ZkLineSegIntersectResult single;
        const Zk::ZkVector3 a(&starts[3 * i]), b(&ends[3 * i]);
        ASSERT_TRUE(Zk::ZkLineSegIntersect(scene->universe, a, b, false, &single, nullptr)) << i;
        EXPECT_EQ(results[i].geometry, geometry) << i;
        EXPECT_EQ(results[i].primitiveIndex, single.primitiveIndex) << i;
        EXPECT_NEAR(results[i].distance, single.distance, 1e-9) << i;
    }
}

// A ray-cast sensor looking down on the terrain reports, for each ray, the
// cosine with the terrain's smoothed surface normal at the hit (its corner
// normals blended, edges sharper than the sensor's threshold kept hard),
// not with the flat triangle's normal.
TEST_F(QueryScene, RayCastSensorSeesTheSmoothedTerrainNormal)
{
    terrain->computeVerticesNormal(-1.0);
    Zk::ZkRayCastSensor *sensor = new Zk::ZkRayCastSensor(10, 0, 6, 6);
    ASSERT_NE(sensor->getOrCreateZkGeometry(), nullptr);
    const Zk::ZkVector3 above = world(6.1, 5.9, 6);
    Zk::ZkTransform tm;
    const double rows[4][4] = {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {above[0], above[1], above[2], 1}};
    tm.set(rows);
    sensor->getCollisionSensor()->setTransform(tm);
    sensor->setUniverse(scene->universe);
    sensor->setRayArrayDimensions(5, 5);
    scene->frame->step();
    sensor->scan();
    const double c = std::cos(kTurn), s = std::sin(kTurn);
    int checked = 0, smoothed = 0;
    for (const Zk::ZkRayCastSensor::RayIntersectResult &r : sensor->getRayIntersectResults()) {
        ASSERT_EQ(r.geometry, geometry);
        Zk::ZkLineSegIntersectResult hit;
        const Zk::ZkVector3 start = r.position - r.direction * r.distance, end = r.position + r.direction;
        ASSERT_TRUE(Zk::ZkLineSegIntersectWithCollisionGeometry(geometry, start.data(), end.data(), false, &hit));
        // The hit in the terrain's frame, and the normal the sensor should use.
        const double w[3] = {r.position[0] - 3, r.position[1] + 2, r.position[2] - 1};
        const double local[3] = {w[0] * c + w[1] * s, -w[0] * s + w[1] * c, w[2]};
        double n[3];
        ASSERT_TRUE(terrain->getSurfaceNormal(hit.primitiveIndex, local, n, sensor->getHardEdgeThreshold()));
        const Zk::ZkVector3 nw(n[0] * c - n[1] * s, n[0] * s + n[1] * c, n[2]);
        EXPECT_NEAR(r.cosine, r.direction.dot(nw), 1e-9);
        smoothed += std::fabs(r.cosine - r.direction.dot(hit.normal)) > 1e-6;
        ++checked;
    }
    EXPECT_EQ(checked, 25);
    EXPECT_GT(smoothed, 0);
    delete sensor;
}

} // namespace test_terrainscene
