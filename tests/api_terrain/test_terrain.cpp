// The terrain shape: creation over its triangle bin, the buffer it sizes
// and grows, its collision queries, its triangles from files, host arrays
// and scene-graph nodes, and what an uncreated terrain answers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include "api/terrain/zkterrainqueries.h"
#include "support/fifo_watchdog.h"
#include "terrain_fixture.h"

namespace test_terrain {

using namespace terrain_fixture;
using Zk::ZkTerrainParameters;
using Zk::ZkTriangleBin;

using Terrain = TerrainSuite;
using TerrainFiles = TerrainSuite;
using TerrainArrays = TerrainSuite;
using TerrainNodes = TerrainSuite;

LokcTriangleList *listOf(ZkTerrain *t) { return static_cast<LokcTriangleList *>(t->getLokcGeometry()); }

// Reaches the process-wide node function, to put it back after a test.
struct NodeFnAccess : ZkTerrain {
    static InitFromNodeFn &fn() { return getInitFromNodeFn(); }
};

TEST_F(Terrain, CountAndUpAxisGiveASquareGridOverTheOtherTwoAxes)
{
    // Ground in the z-x plane with y up: createTerrain(count, 0, 1) must take
    // z as its first axis and x as its second.
    std::vector<Tri> tris = gridTriangles(8, 8.0, [](double x, double y) { return 0.1 * x + 0.2 * y; });
    for (Tri &t : tris)
        for (ZkVector3 *v : {&t.a, &t.b, &t.c})
            *v = ZkVector3((*v)[1], (*v)[2], (*v)[0]);
    ZkTerrain t;
    addTriangles(&t, tris);
    ASSERT_TRUE(t.createTerrain(4, 0, 1));
    EXPECT_EQ(t.getUpAxis(), 1);
    EXPECT_EQ(t.getTerrainParameters()->getFirstAxis(), 2);
    EXPECT_EQ(t.getTerrainParameters()->getSecondAxis(), 0);
    int first = 0, second = 0;
    t.getNumCellGrid(first, second);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 4);
    EXPECT_EQ(t.getTriangleCount(), 128);
    // The surface y = 0.1 z + 0.2 x under the point (x 3, z 5).
    const double p[3] = {3, 100, 5};
    EXPECT_NEAR(t.getElevation(p, nullptr, nullptr, DBL_MAX), 0.1 * 5 + 0.2 * 3, 1e-12);
}

TEST_F(Terrain, WithoutTrianglesCreationFails)
{
    Capture capture;
    ZkTerrain t;
    EXPECT_FALSE(t.createTerrain(0, 1, 4, 4, 0, 10, 20, 0));
    EXPECT_EQ(capture.hasWarning("no triangles found"), kDebugConfiguration);
    // Failed creation keeps the bin without cells: nothing is found.
    int first = -1, second = -1;
    t.getNumCellGrid(first, second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(t.getElevation(1.0, 1.0, nullptr, nullptr, 7.0), 7.0);
    EXPECT_TRUE(capture.hasWarning("ZkTerrain::getElevation: terrain not created."));
}

TEST_F(Terrain, BadGridParametersAreRefused)
{
    struct Case {
        int first, second, countFirst, countSecond;
        double threshold;
    };
    const Case cases[] = {
        {0, 1, 0, 4, 0.0},          // no cell along the first axis
        {0, 1, 4, -3, 0.0},         // negative count
        {0, 1, 70000, 70000, 0.0},  // more cells than an int counts
        {0, 0, 4, 4, 0.0},          // the same axis twice
        {0, 3, 4, 4, 0.0},          // an axis outside 0-2
        {0, 1, 4, 4, NAN},          // a margin that is not a number
    };
    for (const Case &c : cases) {
        Capture capture;
        ZkTerrain t;
        addTriangles(&t, gridTriangles(4, 4.0, flat));
        EXPECT_FALSE(t.createTerrain(c.first, c.second, c.countFirst, c.countSecond, 0, 10, 20, c.threshold))
            << c.first << " " << c.second << " " << c.countFirst << " " << c.countSecond;
        EXPECT_EQ(t.getElevation(1.0, 1.0, nullptr, nullptr, 5.0), 5.0);
        EXPECT_EQ(capture.hasWarning("ZkTerrain::createTerrain: bad parameters"), kDebugConfiguration);
    }
}

// Runaway grids are refused against the stated bound before any table is
// allocated (40 000 x 40 000 cells would ask for 12.8 GB in one block), with
// a warning in both configurations. A sub-bin grid past the bound is refused
// the same way, and its cell stays a leaf: the terrain is made without it.
TEST_F(Terrain, GridsPastTheCellBoundAreRefusedBeforeAllocating)
{
    struct Case {
        int countFirst, countSecond, subdivision, maxDepth;
        const char *warning;
        bool created;
    };
    const Case cases[] = {
        {40000, 40000, 10, 0, "ZkTriangleBin::build: a grid of 40000 x 40000 cells", false},
        {2147483647, 1, 10, 0, "ZkTriangleBin::build: a grid of 2147483647 x 1 cells", false},
        {4097, 4096, 10, 0, "ZkTriangleBin::build: a grid of 4097 x 4096 cells", false},
        {1, 1, 2147483647, 1, "ZkSubTriBin::init: a grid of 2147483647 x", true},
    };
    for (const Case &c : cases) {
        Capture capture;
        ZkTerrain t;
        addTriangles(&t, gridTriangles(4, 4.0, flat));
        EXPECT_EQ(t.createTerrain(0, 1, c.countFirst, c.countSecond, c.maxDepth, c.subdivision, 1, 0), c.created)
            << c.warning;
        EXPECT_TRUE(capture.hasWarning(c.warning)) << c.warning;
        EXPECT_EQ(t.getElevation(1.0, 1.0, nullptr, nullptr, 5.0), c.created ? 0.0 : 5.0);
    }
    EXPECT_EQ(ZkTriangleBin::kMaxCellCount, 4096LL * 4096);
}

// The buffer holds 1.2 times the fullest cell, at least the initial size.
TEST_F(Terrain, BufferHoldsTheFullestCellWithRoomToSpare)
{
    struct Case {
        int nx, ny;  // grid squares: 2 nx ny triangles, all in one cell
        int buffer;
    };
    for (const Case &c : {Case{100, 50, 12000}, Case{10, 5, 5000}}) {
        Capture capture;
        std::vector<Tri> tris;
        for (int j = 0; j < c.ny; ++j)
            for (int i = 0; i < c.nx; ++i) {
                const ZkVector3 a(i, j, 0), b(i + 1, j, 0), d(i + 1, j + 1, 0), e(i, j + 1, 0);
                tris.push_back({a, b, d});
                tris.push_back({a, d, e});
            }
        ZkTerrain *t = terrainOf(tris, 1);
        EXPECT_EQ(t->getCurrentTriangleBufferSize(), c.buffer) << c.nx;
        int capacity = 0;
        LokcTriangleListGetUserTriangles(t->getLokcGeometry(), nullptr, nullptr, &capacity);
        EXPECT_EQ(capacity, c.buffer);
        EXPECT_EQ(capture.hasWarning("Increasing BinMaxSize to 12000"), kDebugConfiguration && c.buffer == 12000);
        // Too late once created.
        t->setInitialTriangleBufferSize(3);
        EXPECT_EQ(t->getCurrentTriangleBufferSize(), c.buffer);
        delete t;
    }
}

TEST_F(Terrain, OversizedBoxQueryGrowsTheBufferAndWarnsOnce)
{
    Zk::ZkTerrainDetail::resetOnceWarnings();
    Capture capture;
    const std::vector<Tri> tris = gridTriangles(40, 40.0, flat);
    ZkTerrain t;
    t.setInitialTriangleBufferSize(10);
    addTriangles(&t, tris);
    ASSERT_TRUE(t.createTerrain(0, 1, 20, 20, 0, 10, 20, 0));
    const int initial = t.getCurrentTriangleBufferSize();
    ASSERT_LT(initial, 100);
    for (int round = 0; round < 2; ++round) {
        // Twice the terrain: every triangle, each once.
        const double m[3] = {-5, -5, -1}, M[3] = {45.0 + round * 10, 45, 1};
        Zk::ZkArray<int> found;
        ASSERT_EQ(t.intersectWithAABB(m, M, &found), 3200);
        std::set<int> unique(found.begin(), found.end());
        EXPECT_EQ(unique.size(), 3200u);
        EXPECT_EQ(*unique.begin(), 0);
        EXPECT_EQ(*unique.rbegin(), 3199);
    }
    int capacity = 0;
    LokcTriangleListGetUserTriangles(t.getLokcGeometry(), nullptr, nullptr, &capacity);
    EXPECT_GE(capacity, 3200);
    // A second, larger growth does not warn again.
    ZkTerrain bigger;
    addTriangles(&bigger, gridTriangles(60, 60.0, flat));
    bigger.setInitialTriangleBufferSize(10);
    ASSERT_TRUE(bigger.createTerrain(0, 1, 30, 30, 0, 10, 20, 0));
    const double m[3] = {-1, -1, -1}, M[3] = {61, 61, 1};
    EXPECT_EQ(bigger.intersectWithAABB(m, M, nullptr), 7200);
    int warned = 0;
    for (const std::string &w : capture.warnings)
        warned += w.find("Triangle buffer increased to") != std::string::npos;
    EXPECT_EQ(warned, kDebugConfiguration ? 1 : 0);
}

// The column query lists the one cell under the sphere's lowest point. The
// buffer always holds the fullest cell, unless the host installed a smaller
// one: then the buffer grows rather than cutting the cell's list, which
// would lose contacts.
TEST_F(Terrain, ColumnQueryDeliversTheWholeCellEvenPastTheBuffer)
{
    Zk::ZkTerrainDetail::resetOnceWarnings();
    Capture capture;
    ZkTerrain *t = terrainOf(gridTriangles(10, 10.0, flat), 2, 0, 0.5);
    LokcTriangleList *list = listOf(t);
    ASSERT_EQ(list->mSphereGenerator, Zk::ZkTerrainQueries::column);
    const int cellCount = t->getZkTriangleBin()->getCellCount(0);
    ASSERT_GT(cellCount, 50);
    const KaVector3 centre = {1.0, 1.0, 0.3};
    EXPECT_EQ(list->mSphereGenerator(nullptr, centre, 0.5, t->getLokcGeometry()), cellCount);
    EXPECT_EQ(list->mLastGeneratedCell, 0);
    // A host buffer of 5 triangles.
    LokcTriangleListSetUserTriangles(t->getLokcGeometry(), list->mUserTriangles, 0, 5);
    EXPECT_EQ(list->mSphereGenerator(nullptr, centre, 0.5, t->getLokcGeometry()), cellCount);
    EXPECT_GE(list->mUserTriangleCapacity, cellCount);
    EXPECT_EQ(capture.hasWarning("Terrain might not collide properly"), kDebugConfiguration);
    // A sphere above the cell's highest point finds nothing; so does a NaN.
    const KaVector3 high = {1.0, 1.0, 3.0}, nan = {NAN, 1.0, 0.0};
    EXPECT_EQ(list->mSphereGenerator(nullptr, high, 0.5, t->getLokcGeometry()), 0);
    EXPECT_EQ(list->mSphereGenerator(nullptr, nan, 0.5, t->getLokcGeometry()), 0);
    delete t;
}

TEST_F(Terrain, SegmentAndIndexQueriesDeliverWhatTheyCross)
{
    ZkTerrain *t = terrainOf(gridTriangles(10, 10.0, flat), 5);
    LokcTriangleList *list = listOf(t);
    // A segment along y = 0.5 in the ground's plane crosses the first row
    // of squares.
    const KaVector3 p = {0.1, 0.5, 0.0}, q = {9.9, 0.5, 0.0};
    const int n = list->mSegmentGenerator(nullptr, p, q, t->getLokcGeometry());
    std::set<int> got;
    for (int i = 0; i < n; ++i)
        got.insert(list->mUserTriangles[i].index);
    EXPECT_EQ(static_cast<int>(got.size()), n);
    for (int k = 0; k < 20; ++k)
        EXPECT_TRUE(got.count(k)) << k;
    // Dipping through the ground, it only meets the cells where it crosses
    // their (flat) height range: the cell of x 4 to 6, whose list holds the
    // squares touching it.
    const KaVector3 p2 = {0.1, 0.5, 0.1}, q2 = {9.9, 0.5, -0.1};
    const int m = list->mSegmentGenerator(nullptr, p2, q2, t->getLokcGeometry());
    ASSERT_GT(m, 0);
    for (int i = 0; i < m; ++i) {
        const int k = list->mUserTriangles[i].index;
        EXPECT_TRUE(k % 20 >= 6 && k % 20 <= 13) << k;
    }
    // By index: the valid ones, in order.
    const int indices[] = {7, -1, 200, 3};
    EXPECT_EQ(list->mIndexGenerator(nullptr, 4, indices, t->getLokcGeometry()), 2);
    EXPECT_EQ(list->mUserTriangles[0].index, 7);
    EXPECT_EQ(list->mUserTriangles[1].index, 3);
    EXPECT_EQ(list->mIndexGenerator(nullptr, 1, nullptr, t->getLokcGeometry()), 0);
    delete t;
}

// A buffer that cannot grow is kept as it was and the query delivers
// nothing: writing the triangles past its capacity would corrupt memory.
TEST_F(Terrain, FailedBufferGrowthDeliversNothingAndKeepsTheBuffer)
{
    Capture capture;
    ZkTerrain t;
    t.setInitialTriangleBufferSize(4);
    addTriangles(&t, gridTriangles(4, 4.0, flat));
    ASSERT_TRUE(t.createTerrain(0, 1, 4, 4, 0, 10, 20, 0));
    LokcTriangleList *list = listOf(&t);
    LokcUserTriangle *before = list->mUserTriangles;
    const int capacity = list->mUserTriangleCapacity;
    int indices[32];
    for (int i = 0; i < 32; ++i)
        indices[i] = i;
    ASSERT_GT(32, capacity);
    {
        std::set<void *> blocks;
        zktest::FailingHooks failing(1, blocks);
        EXPECT_EQ(list->mIndexGenerator(nullptr, 32, indices, t.getLokcGeometry()), 0);
    }
    EXPECT_EQ(list->mUserTriangles, before);
    EXPECT_EQ(list->mUserTriangleCapacity, capacity);
    EXPECT_EQ(list->mUserTriangleCount, 0);
    EXPECT_TRUE(capture.hasFatal("triBinTriListByIndexGeneratorCB: out of memory") ||
                capture.hasWarning("triBinTriListByIndexGeneratorCB: out of memory"));
    // With memory back, the same query delivers them all.
    EXPECT_EQ(list->mIndexGenerator(nullptr, 32, indices, t.getLokcGeometry()), 32);
}

// Creation with each of its allocations failing in turn: false or true,
// and never a leak or a crash (the sanitizers watch).
TEST_F(Terrain, CreationSurvivesEveryFailingAllocation)
{
    const std::vector<Tri> tris = gridTriangles(6, 6.0, flat);
    bool created = false;
    for (long failAt = 1; failAt < 200 && !created; ++failAt) {
        Capture capture;
        ZkTerrain *t = new ZkTerrain;
        addTriangles(t, tris);
        {
            std::set<void *> blocks;
            zktest::FailingHooks failing(failAt, blocks);
            created = t->createTerrain(0, 1, 3, 3, 1, 4, 4, 0.1);
        }
        if (created) {
            EXPECT_EQ(t->getElevation(2.2, 3.1, nullptr, nullptr, DBL_MAX), 0.0);
        }
        delete t;
    }
    EXPECT_TRUE(created);
}

TEST_F(Terrain, CloneSharesTheTerrain)
{
    Capture capture;
    ZkTerrain t;
    EXPECT_EQ(t.clone(), &t);
    EXPECT_TRUE(capture.hasWarning("cloning of a ZkTerrain is not implemented, it will be shared."));
    EXPECT_STREQ(t.getClassName(), "ZkTerrain");
    EXPECT_TRUE(t.isOfClassType(306));
    EXPECT_TRUE(t.isOfClassType(266));
    EXPECT_EQ(ZkTerrain::kDirtyAngle, Zk::ZkTriangleMeshData::kDirtyAngle);
}

TEST_F(Terrain, UncreatedTerrainAnswersEmpty)
{
    Capture capture;
    ZkTerrain t;
    int first = 7, second = 7;
    t.getNumCellGrid(first, second);
    EXPECT_EQ(first + second, 0);
    double a = 1, b = 1, lo[3], hi[3];
    t.getCellSize(&a, &b);
    EXPECT_EQ(a + b, 0.0);
    EXPECT_EQ(t.getCellInfo(0, 0, lo, hi), -1);
    EXPECT_EQ(t.getTriangleCount(), 0);
    EXPECT_EQ(t.getUpAxis(), -1);
    EXPECT_EQ(t.getMaxDepth(), -1);
    int avg = 1, mn = 1, mx = 1, cells = 1;
    t.getCellTriangleCountStatistics(&avg, &mn, &mx, &cells);
    EXPECT_EQ(mn, 2147483647);
    EXPECT_EQ(avg + mx + cells, 0);
    t.setMaxDepth(2);
    EXPECT_TRUE(capture.hasWarning("Terrain must be constructed before calling this method."));
    const double p[3] = {0, 0, 0};
    EXPECT_EQ(t.getElevation(p, nullptr, nullptr, 4.0), 4.0);
    EXPECT_EQ(t.intersectWithAABB(p, p, nullptr), 0);
    double low = 0, high = 0;
    EXPECT_EQ(t.getMinMaxElevation(p, 1.0, &low, &high), -DBL_MAX);
    EXPECT_EQ(low, DBL_MAX);
    t.deform();
    // The collision queries deliver nothing.
    LokcTriangleList *list = listOf(&t);
    EXPECT_EQ(list->mBoxGenerator(nullptr, p, p, t.getLokcGeometry()), 0);
}

TEST_F(Terrain, CreatingAgainReplacesTheGrid)
{
    ZkTerrain *t = terrainOf(gridTriangles(8, 8.0, flat), 4);
    ASSERT_TRUE(t->createTerrain(0, 1, 2, 3, 0, 10, 20, 0));
    int first = 0, second = 0;
    t->getNumCellGrid(first, second);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 3);
    double a = 0, b = 0;
    t->getCellSize(&a, &b);
    EXPECT_DOUBLE_EQ(a, 4.0);
    EXPECT_NEAR(b, 8.0 / 3, 1e-12);
    EXPECT_EQ(listOf(t)->mSegmentStep, b);
    EXPECT_EQ(t->getElevation(3.0, 3.0, nullptr, nullptr, DBL_MAX), 0.0);
    delete t;  // the sanitizers see that the first bin and buffer went
}

TEST_F(Terrain, StatisticsAndRemovalFollowTheBin)
{
    ZkTerrain *t = terrainOf(gridTriangles(4, 4.0, flat), 2);
    int avg = 0, mn = 0, mx = 0, cells = 0;
    t->getCellTriangleCountStatistics(&avg, &mn, &mx, &cells);
    EXPECT_EQ(cells, 4);
    EXPECT_GE(mn, 8);
    EXPECT_GE(mx, mn);
    const ZkTriangleBin *bin = t->getZkTriangleBin();
    EXPECT_EQ(avg, (bin->getCellCount(0) + bin->getCellCount(1) + bin->getCellCount(2) + bin->getCellCount(3)) / 4);
    // Without triangle 0 the point over it finds no ground.
    int tri = 5;
    EXPECT_EQ(t->getElevation(0.7, 0.2, nullptr, &tri, DBL_MAX), 0.0);
    EXPECT_EQ(tri, 0);
    t->removeTriangleFromGrid(0);
    EXPECT_EQ(t->getElevation(0.7, 0.2, nullptr, &tri, DBL_MAX), -DBL_MAX);
    EXPECT_EQ(tri, -1);
    double p[3], q[3], r[3], n[3];
    ASSERT_TRUE(t->getTriangle(1, p, q, r, n));
    EXPECT_EQ(n[2], 1.0);
    EXPECT_FALSE(t->getTriangle(32, p, q, r, n));
    delete t;
}

// ---- Triangles from files, host arrays and nodes ----

std::string writeFile(const std::string &name, const std::string &text)
{
    const std::string path = ::testing::TempDir() + "zk_terrain_" + std::to_string(getpid()) + "_" + name;
    std::ofstream(path) << text;
    return path;
}

// Every prefix of a valid file either gives ground or says why not (the
// prefixes before the first face read cleanly but hold no triangle); a named
// pipe is refused without blocking.
TEST_F(TerrainFiles, EveryPrefixGivesGroundOrAWarningAndPipesDoNotBlock)
{
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n";
    for (size_t n = 0; n <= text.size(); ++n) {
        Capture capture;
        const std::string path = writeFile("prefix.obj", text.substr(0, n));
        ZkTerrain t;
        const bool loaded = t.loadFromObjFile(path.c_str(), 1.0, 0, nullptr, nullptr);
        EXPECT_EQ(loaded, t.getMeshData()->getTriangleCount() > 0) << n;
        if (!loaded) {
            EXPECT_TRUE(capture.hasWarning("ZkTerrain::loadFromObjFile: no triangle read from")) << n;
        }
        std::remove(path.c_str());
    }
    zktest::FifoWatchdog fifo(::testing::TempDir() + "zk_terrain_" + std::to_string(getpid()) + "_pipe.obj");
    ASSERT_TRUE(fifo.made());
    Capture capture;
    ZkTerrain t;
    EXPECT_FALSE(t.loadFromObjFile(fifo.path().c_str(), 1.0, 0, nullptr, nullptr));
    EXPECT_TRUE(capture.hasWarning("is not a regular file"));
    EXPECT_FALSE(fifo.hung());
}

TEST_F(TerrainFiles, ObjFilesWithoutTrianglesGiveFalse)
{
    struct Case {
        const char *name, *text;
        bool loads;
    };
    const Case cases[] = {
        {"good.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n", true},
        {"empty.obj", "", false},
        {"points.obj", "v 0 0 0\nv 1 0 0\n", false},
        {"badindex.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", false},
        {"garbage.obj", "v 0 zero 0\nf 1 2 3\n", false},
    };
    for (const Case &c : cases) {
        Capture capture;
        const std::string path = writeFile(c.name, c.text);
        ZkTerrain t;
        EXPECT_EQ(t.loadFromObjFile(path.c_str(), 1.0, 0, nullptr, nullptr), c.loads) << c.name;
        if (c.loads) {
            ASSERT_TRUE(t.createTerrain(0, 1, 2, 2, 0, 10, 20, 0));
            EXPECT_EQ(t.getElevation(0.7, 0.2, nullptr, nullptr, DBL_MAX), 0.0);
        }
        std::remove(path.c_str());
    }
    Capture capture;
    ZkTerrain t;
    EXPECT_FALSE(t.loadFromObjFile("/nonexistent/zk_terrain.obj", 1.0, 0, nullptr, nullptr));
    EXPECT_FALSE(t.loadFromObjFile(nullptr, 1.0, 0, nullptr, nullptr));
}

TEST_F(TerrainArrays, HostArraysAreUsedInPlace)
{
    // Two triangles over the unit square, sharing an edge.
    double *vertices = static_cast<double *>(ZkMemory::create(4 * 3 * sizeof(double)));
    const double coords[12] = {0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1};
    std::copy(coords, coords + 12, vertices);
    double(*v)[3] = reinterpret_cast<double(*)[3]>(vertices);
    double *corners[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
    ZkTerrain t;
    t.setExternalVertices(v, corners, 4, 2);
    t.takeVertexOwnership();
    ASSERT_TRUE(t.createTerrain(0, 1, 1, 1, 0, 10, 20, 0));
    EXPECT_NEAR(t.getElevation(0.5, 0.75, nullptr, nullptr, DBL_MAX), 0.75, 1e-12);
    // Bad arrays are refused, and so is a second set on a created terrain.
    Capture capture;
    ZkTerrain u;
    u.setExternalVertices(nullptr, corners, 4, 2);
    u.setExternalVertices(v, nullptr, 4, 2);
    u.setExternalVertices(v, corners, 4, -1);
    EXPECT_EQ(u.getMeshData()->getTriangleCount(), 0u);
    EXPECT_EQ(capture.warnings.size(), 3u);
    t.setExternalVertices(v, corners, 4, 2);
    EXPECT_TRUE(capture.hasFatal("ZkTerrain::setExternalVertices: already created") ||
                capture.hasWarning("ZkTerrain::setExternalVertices: already created"));
    // A corner outside the array drops its triangle.
    double outside[3] = {5, 5, 5};
    double *bad[6] = {v[0], v[1], outside, v[0], v[2], v[3]};
    ZkTerrain w;
    w.setExternalVertices(v, bad, 4, 2);
    EXPECT_EQ(w.getMeshData()->getTriangleCount(), 1u);
}

// Two terrains on one mesh data: the last one deleted frees it, in either order.
TEST_F(TerrainArrays, SharedMeshDataIsFreedOnce)
{
    for (int order = 0; order < 2; ++order) {
        ZkTerrain *a = new ZkTerrain;
        addTriangles(a, gridTriangles(4, 4.0, flat));
        ZkTerrain *b = new ZkTerrain;
        b->setExternalVerticesFromTerrain(a);
        EXPECT_EQ(b->getMeshData(), a->getMeshData());
        ASSERT_TRUE(a->createTerrain(0, 1, 2, 2, 0, 10, 20, 0));
        ASSERT_TRUE(b->createTerrain(0, 1, 3, 3, 0, 10, 20, 0));
        ZkTerrain *first = order == 0 ? a : b, *second = order == 0 ? b : a;
        delete first;
        EXPECT_EQ(second->getElevation(1.3, 2.6, nullptr, nullptr, DBL_MAX), 0.0);
        delete second;
    }
}

// ---- Scene-graph nodes ----

int gFakeCalls = 0;
bool fakeFill(ZkTerrain *terrain, Zk::ZkNode, Zk::ZkTriangleSubscriber *subscriber)
{
    ++gFakeCalls;
    EXPECT_NE(subscriber, nullptr);
    for (const Tri &t : gridTriangles(4, 4.0, [](double, double) { return 2.0; }))
        terrain->getMeshData()->addTriangle(t.a, t.b, t.c, 0);
    return true;
}

// (The test registering a function below puts the initial one back.)
TEST_F(TerrainNodes, WithoutRegisteredFunctionCreationFromNodeFails)
{
    static int nodeObject = 0;
    const Zk::ZkNode node(&nodeObject);
    Capture capture;
    EXPECT_EQ(ZkTerrain::createFromNode(node, 0, 1, 2, 2, 0, 10, 20, nullptr, 0), nullptr);
    EXPECT_TRUE(capture.hasWarning("No ZkTerrain initialisation function was registered. Use "
                                   "ZkTerrain::registerInitFromNodeFn()"));
    EXPECT_TRUE(capture.hasWarning("ZkTerrain::initFromNode: an error occurred while trying to create terrain."));
}

TEST_F(TerrainNodes, RegisteredFunctionFillsTheTerrain)
{
    ZkTerrain::InitFromNodeFn saved = NodeFnAccess::fn();
    EXPECT_FALSE(ZkTerrain::registerInitFromNodeFn(nullptr));
    ASSERT_TRUE(ZkTerrain::registerInitFromNodeFn(fakeFill));
    static int nodeObject = 0;
    const Zk::ZkNode node(&nodeObject);
    gFakeCalls = 0;
    ZkTerrain *t = ZkTerrain::createFromNode(node, 0, 1, 2, 2, 0, 10, 20, nullptr, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(gFakeCalls, 1);
    EXPECT_EQ(t->getNode(), node);
    EXPECT_EQ(t->getElevation(1.0, 1.0, nullptr, nullptr, DBL_MAX), 2.0);
    delete t;
    {
        // A null node never reaches the function.
        Capture capture;
        EXPECT_EQ(ZkTerrain::createFromNode(Zk::ZkNode(), 0, 1, 2, 2, 0, 10, 20, nullptr, 0), nullptr);
        EXPECT_EQ(gFakeCalls, 1);
        EXPECT_TRUE(capture.hasWarning("an error occurred while trying to create terrain"));
    }
    {
        // The deprecated form maps the up axis to the two others.
        Capture capture;
        t = ZkTerrain::createFromNode(node, 2, 0.0, 2, 2, nullptr);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getUpAxis(), 2);
        EXPECT_EQ(capture.hasWarning("DEPRECATED"), kDebugConfiguration);
        delete t;
    }
    NodeFnAccess::fn() = saved;
}

} // namespace test_terrain
