// The triangle bin's own edge cases: which cells list a triangle, how
// over-full cells are refined, removal, the column lookup, and the build's
// answers to bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "trianglebin_fixture.h"

namespace test_trianglebin {

using namespace trianglebin_fixture;
using Zk::ZkSubTriBin;

const ZkReal kNaN = std::numeric_limits<ZkReal>::quiet_NaN();
const ZkReal kInf = std::numeric_limits<ZkReal>::infinity();

// Two small corner triangles that fix the grid's box to [0, 2] × [0, 1].
std::vector<Tri> corners2x1()
{
    return {{ZkVector3(0, 0, 0), ZkVector3(0.1, 0, 0), ZkVector3(0, 0.1, 0)},
            {ZkVector3(2, 1, 0), ZkVector3(1.9, 1, 0), ZkVector3(2, 0.9, 0)}};
}

struct Owned {
    std::unique_ptr<ZkTriangleMeshData> mesh;
    std::unique_ptr<ZkTriangleBin> bin;
};

Owned build(const std::vector<Tri> &tris, ZkReal margin, int countA, int countB, int maxDepth = 0,
            int subdivision = 10, int maxPerCell = 20)
{
    Owned o;
    o.mesh.reset(makeMesh(tris));
    o.bin.reset(makeBin(o.mesh.get(), maxDepth, subdivision, maxPerCell));
    EXPECT_EQ(o.bin->build(margin, countA, countB), ZkTriangleBin::kSuccess);
    return o;
}

// A triangle whose edge lies on the line x = 1 between two cells is listed
// in both; one 0.1 off that line joins the far cell only through a margin
// above 0.1.
TEST(TriangleBin, CellBoundaryAndMarginDecideTheCellsOfATriangle)
{
    struct Case {
        ZkReal x0;     // nearest corner of the test triangle to x = 1
        ZkReal margin;
        bool inLeft, inRight;
    };
    const Case cases[] = {
        {1.0, 0.0, true, true},   // on the boundary
        {1.1, 0.0, false, true},  // right of it
        {1.1, 0.05, false, true}, // margin too small
        {1.1, 0.2, true, true},   // within the margin
    };
    for (const Case &c : cases) {
        std::vector<Tri> tris = corners2x1();
        tris.push_back({ZkVector3(c.x0, 0.2, 0), ZkVector3(c.x0, 0.8, 0), ZkVector3(c.x0 + 0.5, 0.5, 0)});
        Owned o = build(tris, c.margin, 2, 1);
        SCOPED_TRACE(testing::Message() << "x0 " << c.x0 << " margin " << c.margin);
        EXPECT_EQ(cellSet(*o.bin, 0).count(2) == 1, c.inLeft);
        EXPECT_EQ(cellSet(*o.bin, 1).count(2) == 1, c.inRight);
    }
}

// A triangle over the crossing of four cells is listed in all four and
// delivered once by a box over all of them; a box above every cell finds no
// cell at all.
TEST(TriangleBin, ATriangleInFourCellsComesOnceAndABoxAboveTheCellsFindsNone)
{
    std::vector<Tri> tris = {{ZkVector3(0, 0, 0), ZkVector3(0.1, 0, 0), ZkVector3(0, 0.1, 0)},
                             {ZkVector3(2, 2, 1), ZkVector3(1.9, 2, 1), ZkVector3(2, 1.9, 1)},
                             {ZkVector3(0.5, 0.5, 0.5), ZkVector3(1.5, 0.6, 0.5), ZkVector3(1, 1.5, 0.5)}};
    Owned o = build(tris, 0, 2, 2);
    for (int cell = 0; cell < 4; ++cell)
        EXPECT_EQ(cellSet(*o.bin, cell).count(2), 1u) << cell;
    const ZkReal m[3] = {-1, -1, -1}, M[3] = {3, 3, 3};
    std::vector<int> ids = queryBox(*o.bin, m, M);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));

    const ZkReal high[3] = {-1, -1, 1.01}, higher[3] = {3, 3, 5};
    Zk::ZkArray<int> cells;
    int sum = -1;
    EXPECT_EQ(o.bin->getBoxCells(high, higher, cells, &sum), 0);
    EXPECT_EQ(sum, 0);
    EXPECT_TRUE(queryBox(*o.bin, high, higher).empty());
}

// n × n triangles evenly over [0, w] × [0, h] at heights z(x) (a ramp when
// slope is not 0).
std::vector<Tri> patch(ZkReal w, ZkReal h, ZkReal slope, int n)
{
    std::vector<Tri> tris;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const ZkReal x0 = w * i / n, x1 = w * (i + 1) / n, y0 = h * j / n, y1 = h * (j + 1) / n;
            tris.push_back({ZkVector3(x0, y0, slope * x0), ZkVector3(x1, y0, slope * x1),
                            ZkVector3(x1, y1, slope * x1)});
            tris.push_back({ZkVector3(x0, y0, slope * x0), ZkVector3(x1, y1, slope * x1),
                            ZkVector3(x0, y1, slope * x0)});
        }
    return tris;
}

// The sub-bin of an over-full cell follows the cell's extents: a flat
// 10 × 5 cell gets 10 × 5 sub-cells over x and y with z up; a steep 2 × 2
// cell 8 high gets z as its longest axis, y next (y wins a tie with x) and
// 10 × 2 sub-cells. At maximum depth 0 nothing is refined.
TEST(TriangleBin, OverFullCellsAreRefinedAlongTheirOwnExtents)
{
    struct Case {
        ZkReal w, h, slope;
        int maxDepth;
        bool refined;
        int axisA, axisB, up, countA, countB;
    };
    const Case cases[] = {
        {10, 5, 0, 1, true, 0, 1, 2, 10, 5},
        {2, 2, 4, 1, true, 2, 1, 0, 10, 2},
        {10, 5, 0, 0, false, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        Owned o = build(patch(c.w, c.h, c.slope, 6), 0, 1, 1, c.maxDepth, 10, 20);
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " slope " << c.slope);
        ASSERT_EQ(o.bin->getCellCount(0), 72);
        ZkSubTriBin *sub = o.bin->getSubBin(0);
        ASSERT_EQ(sub != nullptr, c.refined);
        if (!sub)
            continue;
        EXPECT_EQ(sub->getAxisA(), c.axisA);
        EXPECT_EQ(sub->getAxisB(), c.axisB);
        EXPECT_EQ(sub->getUpAxis(), c.up);
        EXPECT_EQ(sub->getCellCountA(), c.countA);
        EXPECT_EQ(sub->getCellCountB(), c.countB);
        EXPECT_EQ(sub->getDepth(), 1);
        EXPECT_TRUE(sub->isOfExactClassType(308));
        // The sub-bin's two reserved operations change nothing.
        EXPECT_EQ(sub->reserved1(), 0);
        sub->reserved2();
        EXPECT_EQ(sub->getCellCountA() * sub->getCellCountB(), c.countA * c.countB);
    }
}

// Removal takes the triangle out of every list, sub-bins included, and
// keeps every other triangle listed; an index listed nowhere changes nothing.
TEST(TriangleBin, RemovalKeepsTheOtherTriangles)
{
    Owned o = build(patch(4, 4, 0, 4), 0.1, 2, 2, 1, 4, 8);
    ASSERT_NE(o.bin->getSubBin(0), nullptr);
    std::vector<std::set<int>> before;
    for (int cell = 0; cell < 4; ++cell)
        before.push_back(cellSet(*o.bin, cell));
    o.bin->removeTriangle(9999);
    o.bin->removeTriangle(-1);
    for (int cell = 0; cell < 4; ++cell)
        EXPECT_EQ(cellSet(*o.bin, cell), before[static_cast<size_t>(cell)]);

    const int victim = *before[0].begin();
    o.bin->removeTriangle(victim);
    for (int cell = 0; cell < 4; ++cell) {
        std::set<int> expected = before[static_cast<size_t>(cell)];
        expected.erase(victim);
        EXPECT_EQ(cellSet(*o.bin, cell), expected);
    }
    const ZkSubTriBin *sub = o.bin->getSubBin(0);
    for (int cell = 0; cell < sub->getCellCountA() * sub->getCellCountB(); ++cell)
        EXPECT_EQ(cellSet(*sub, cell).count(victim), 0u);
    const ZkReal m[3] = {-1, -1, -1}, M[3] = {5, 5, 1};
    const std::vector<int> ids = queryBox(*o.bin, m, M);
    EXPECT_EQ(ids.size(), 31u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), victim), 0);
}

// The column lookup: a point just off the grid within the margin takes the
// edge cell; farther off, or above the cell's highest point, there is none;
// a NaN coordinate finds nothing.
TEST(TriangleBin, ColumnLookupTakesTheEdgeCellWithinTheMargin)
{
    Owned o = build(corners2x1(), 0, 2, 1);
    struct Case {
        ZkReal a, b, h;
        int cell; // -1: none
    };
    const Case cases[] = {
        {0.5, 0.5, -1, 0}, {1.5, 0.5, -1, 1}, {-0.05, 0.5, -1, 0}, {2.05, 0.5, -1, 1},
        {0.5, 1.08, -1, 0}, {-0.2, 0.5, -1, -1}, {0.5, 0.5, 0.5, -1}, {kNaN, 0.5, -1, -1},
        {-kInf, 0.5, -1, -1},
    };
    for (const Case &c : cases) {
        int cell = -1, count = -1;
        const int *list = nullptr;
        const bool found = o.bin->getColumnCell(c.a, c.b, c.h, 0.1, &cell, &list, &count);
        EXPECT_EQ(found ? cell : -1, c.cell) << c.a << " " << c.b << " " << c.h;
        if (found) {
            EXPECT_EQ(list, o.bin->getCellList(cell));
            EXPECT_EQ(count, o.bin->getCellCount(cell));
        }
    }
}

// Build results: counts below 1 and unusable axes give 1, a mesh without
// usable triangles gives 3, and a failed bin answers every query with nothing.
TEST(TriangleBin, BadParametersAndEmptyMeshesAreRefused)
{
    std::unique_ptr<ZkTriangleMeshData> mesh(makeMesh(corners2x1()));
    std::unique_ptr<ZkTriangleBin> bin(makeBin(mesh.get()));
    EXPECT_EQ(bin->build(0, 0, 1), ZkTriangleBin::kBadParams);
    EXPECT_EQ(bin->build(0, 3, -2), ZkTriangleBin::kBadParams);
    EXPECT_EQ(bin->build(0, 65536, 65536), ZkTriangleBin::kBadParams); // more cells than an int counts
    EXPECT_EQ(bin->build(kNaN, 2, 2), ZkTriangleBin::kBadParams);
    EXPECT_FALSE(bin->isBuilt());
    EXPECT_EQ(bin->getLargestCellCount(), -1);
    ZkReal lo[3], hi[3];
    EXPECT_EQ(bin->getCellInfo(0, 0, lo, hi), -1);
    const ZkReal m[3] = {-1, -1, -1}, M[3] = {3, 3, 3};
    EXPECT_TRUE(queryBox(*bin, m, M).empty());
    EXPECT_TRUE(querySegment(*bin, m, M).empty());
    EXPECT_EQ(bin->build(0, 1, 1), ZkTriangleBin::kSuccess); // a failed build can be retried

    Zk::ZkTerrainParameters *same = new Zk::ZkTerrainParameters;
    {
        Capture capture; // the debug configuration warns about the axes
        same->setAxis(1, 1);
    }
    ZkTriangleBin sameAxes(same, mesh.get());
    EXPECT_EQ(sameAxes.build(0, 2, 2), ZkTriangleBin::kBadParams);

    ZkTriangleMeshData empty;
    std::unique_ptr<ZkTriangleBin> none(makeBin(&empty));
    EXPECT_EQ(none->build(0, 2, 2), ZkTriangleBin::kNoTriangles);
    EXPECT_TRUE(queryBox(*none, m, M).empty());
}

// Corners the host moves to NaN after adding them keep their triangle out of
// every cell and out of the box; coordinates so far apart that the grid's
// extent overflows are bad parameters; a wall seen edge-on (no extent along
// A) still sorts into cells.
TEST(TriangleBin, NonFiniteAndDegenerateGeometryStaysOffTheGrid)
{
    ZkVector3 v[6] = {ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), ZkVector3(0, 1, 0),
                      ZkVector3(1, 1, 1), ZkVector3(2, 1, 1), ZkVector3(1, 2, 1)};
    ZkTriangleMeshData mesh;
    ASSERT_EQ(mesh.addTriangle(&v[0], &v[1], &v[2], -1.0), 0);
    ASSERT_EQ(mesh.addTriangle(&v[3], &v[4], &v[5], -1.0), 1);
    v[4][0] = kNaN;
    std::unique_ptr<ZkTriangleBin> bin(makeBin(&mesh));
    ASSERT_EQ(bin->build(0, 2, 2), ZkTriangleBin::kSuccess);
    EXPECT_EQ(bin->getBoundingBoxMax()[0], 1.0);
    for (int cell = 0; cell < 4; ++cell)
        EXPECT_EQ(cellSet(*bin, cell).count(1), 0u);
    const ZkReal m[3] = {-kInf, -kInf, -kInf}, M[3] = {kInf, kInf, kInf};
    EXPECT_EQ(queryBox(*bin, m, M), std::vector<int>{0});
    v[0][0] = kNaN;
    EXPECT_EQ(bin->build(0, 2, 2), ZkTriangleBin::kNoTriangles);

    // (The mesh data refuses triangles that far apart, so the box is set.)
    std::unique_ptr<ZkTriangleMeshData> far(makeMesh(corners2x1()));
    std::unique_ptr<ZkTriangleBin> farBin(makeBin(far.get()));
    farBin->setBoundingBox(ZkVector3(-1e308, 0, 0), ZkVector3(1e308, 1, 1));
    EXPECT_EQ(farBin->build(0, 4, 4), ZkTriangleBin::kBadParams);
    farBin->setBoundingBox(ZkVector3(-1e300, 0, 0), ZkVector3(1e300, 1, 1));
    EXPECT_EQ(farBin->build(0, 4, 4), ZkTriangleBin::kSuccess);
    EXPECT_EQ(queryBox(*farBin, m, M).size(), 2u);

    // A wall in the plane x = 0 over a grid whose first axis is x.
    std::unique_ptr<ZkTriangleMeshData> wall(makeMesh(
        {{ZkVector3(0, 0, 0), ZkVector3(0, 2, 0), ZkVector3(0, 0, 3)}, {ZkVector3(0, 2.5, 0), ZkVector3(0, 4, 0),
                                                                           ZkVector3(0, 2.5, 3)}}));
    std::unique_ptr<ZkTriangleBin> wallBin(makeBin(wall.get()));
    ASSERT_EQ(wallBin->build(0, 3, 4), ZkTriangleBin::kSuccess);
    const ZkReal wm[3] = {-0.1, 0.5, 0.5}, wM[3] = {0.1, 1, 1};
    EXPECT_EQ(queryBox(*wallBin, wm, wM), std::vector<int>{0});
    const ZkReal p[3] = {-1, 3, 0.5}, q[3] = {1, 3, 0.5};
    EXPECT_EQ(querySegment(*wallBin, p, q), std::vector<int>{1});
}

// Inverted, NaN and zero-length queries find nothing; infinite boxes reach
// the whole grid; huge finite coordinates are no trouble.
TEST(TriangleBin, DegenerateQueriesFindNothingAndInfiniteOnesEverything)
{
    Owned o = build(patch(4, 4, 0.25, 4), 0, 3, 3);
    const int all = o.bin->getTriangleCount();
    struct Case {
        ZkReal m[3], M[3];
        int expected; // -1: all
    };
    const Case boxes[] = {
        {{3, 3, -1}, {1, 1, 2}, 0},
        {{kNaN, 0, 0}, {4, 4, 4}, 0},
        {{0, 0, 0}, {4, kNaN, 4}, 0},
        {{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}, -1},
        {{-1e300, -1e300, -1e300}, {1e300, 1e300, 1e300}, -1},
        {{1e300, 1e300, -1}, {2e300, 2e300, 2}, 0},
    };
    for (const Case &c : boxes) {
        const std::vector<int> ids = queryBox(*o.bin, c.m, c.M);
        EXPECT_EQ(static_cast<int>(ids.size()), c.expected < 0 ? all : c.expected) << c.m[0] << " " << c.M[0];
    }
    const ZkReal p[3] = {1, 1, -1};
    EXPECT_TRUE(querySegment(*o.bin, p, p).empty());
    const ZkReal nanEnd[3] = {1, kNaN, 1};
    EXPECT_TRUE(querySegment(*o.bin, p, nanEnd).empty());
}

} // namespace test_trianglebin

namespace test_trianglebin {

// An inconsistent subdivision keeps its cell as a leaf (queries still find
// every triangle); the debug configuration reports it as fatal first, with
// the messages the bin has always used.
TEST(TriangleBin, InconsistentSubdivisionsLeaveTheCellALeaf)
{
    struct Case {
        const char *message;
        int subdivision;
        ZkReal zLo, zHi; // the up range of a box set in place of the mesh's
    };
    const Case cases[] = {
        {"ZkTriangleBin::makeSubdivision  axe z a l'envers", 10, -2, -1}, // box below the triangles
        {"ZkSubTriBin::init  kBadParams", 0, -1, 10},                     // no sub-cells
    };
    for (const Case &c : cases) {
        std::unique_ptr<ZkTriangleMeshData> mesh(makeMesh(patch(4, 4, 0.5, 4)));
        std::unique_ptr<ZkTriangleBin> bin(makeBin(mesh.get(), 2, c.subdivision, 4));
        bin->setBoundingBox(ZkVector3(0, 0, c.zLo), ZkVector3(4, 4, c.zHi));
        Capture capture;
        ASSERT_EQ(bin->build(0, 2, 2), ZkTriangleBin::kSuccess) << c.message;
        for (int cell = 0; cell < 4; ++cell)
            EXPECT_EQ(bin->getSubBin(cell), nullptr) << c.message;
        const ZkReal m[3] = {-1, -1, -5}, M[3] = {5, 5, 5};
        EXPECT_EQ(queryBox(*bin, m, M).size(), 32u) << c.message;
#ifdef ZK_DEBUG
        EXPECT_TRUE(capture.hasFatal(c.message)) << c.message;
#else
        EXPECT_TRUE(capture.fatals.empty());
#endif
    }
    // A bin whose up axis is one of its horizontal axes.
    ZkTriangleBin wrong(1, 1, 0);
    Capture capture;
    wrong.setBoundingBox(ZkVector3(0, 0, 0), ZkVector3(1, 1, 1));
#ifdef ZK_DEBUG
    EXPECT_TRUE(capture.hasFatal("ZkTriangleBin::setBB  mUpAxis is not well defined"));
#endif
}

// Statistics replace a refined cell by its sub-cells; the largest count is
// that of the top-level cells.
TEST(TriangleBin, StatisticsCountTheLeafCells)
{
    Owned o = build(patch(4, 4, 0, 4), 0, 2, 2, 1, 2, 8);
    int sum = 0, cells = 0, minimum = 2147483647, maximum = 0;
    o.bin->getStatistics(&sum, &cells, &minimum, &maximum);
    int expectedSum = 0, expectedCells = 0, expectedMin = 2147483647, expectedMax = 0, largest = -1;
    for (int cell = 0; cell < 4; ++cell) {
        largest = std::max(largest, o.bin->getCellCount(cell));
        const ZkTriangleBin *leaves = o.bin->getSubBin(cell);
        ASSERT_NE(leaves, nullptr); // 8 triangles and more in each cell
        for (int sub = 0; sub < leaves->getCellCountA() * leaves->getCellCountB(); ++sub) {
            const int n = leaves->getCellCount(sub);
            if (n <= 0)
                continue;
            ++expectedCells;
            expectedSum += n;
            expectedMin = std::min(expectedMin, n);
            expectedMax = std::max(expectedMax, n);
        }
    }
    EXPECT_EQ(sum, expectedSum);
    EXPECT_EQ(cells, expectedCells);
    EXPECT_EQ(minimum, expectedMin);
    EXPECT_EQ(maximum, expectedMax);
    EXPECT_EQ(o.bin->getLargestCellCount(), largest);
    EXPECT_GT(largest, 8); // the triangles along the cell edges count on both sides
}

} // namespace test_trianglebin
