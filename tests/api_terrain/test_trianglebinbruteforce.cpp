// The triangle bin against brute force on seeded random ground (flat, hilly,
// with vertical cliffs, with loose tilted triangles; no sub-bins and one to
// three levels of them): every cell lists exactly the triangles whose
// projection meets its rectangle widened by the margin, its heights are the
// extremes of those triangles clamped to the box, and box and segment
// queries deliver, without duplicates, every triangle that meets the box or
// crosses the segment, and nothing whose bounds miss the query's box.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

#include "trianglebin_fixture.h"

namespace test_trianglebinbruteforce {

using namespace trianglebin_fixture;
using Zk::ZkSubTriBin;

#ifdef ZK_DEBUG
const int kGrid = 10, kQueries = 60; // sanitised build: a smaller run
#else
const int kGrid = 20, kQueries = 300;
#endif

// The listing and the heights of every cell of a bin and, recursively, of
// its sub-bins, from the candidates the bin was filled from; deepest gets
// the deepest level seen.
void checkCells(const ZkTriangleBin &bin, const std::vector<Tri> &tris, const std::vector<int> &candidates,
                int &deepest)
{
    const int a = bin.getAxisA(), b = bin.getAxisB(), up = bin.getUpAxis();
    const ZkReal margin = bin.getMargin();
    deepest = std::max(deepest, bin.getDepth());
    for (int row = 0; row < bin.getCellCountB(); ++row)
        for (int column = 0; column < bin.getCellCountA(); ++column) {
            const int cell = row * bin.getCellCountA() + column;
            ZkReal lo3[3], hi3[3];
            bin.getCellInfo(column, row, lo3, hi3);
            const ZkReal lo[2] = {lo3[a] - margin, lo3[b] - margin}, hi[2] = {hi3[a] + margin, hi3[b] + margin};
            std::set<int> expected;
            ZkReal lowest = 1.7976931348623157e308, highest = -1.7976931348623157e308;
            for (int t : candidates)
                if (projectionMeetsRectangle(tris[static_cast<size_t>(t)], a, b, lo, hi)) {
                    expected.insert(t);
                    const Tri &tri = tris[static_cast<size_t>(t)];
                    lowest = std::min({lowest, tri.a[up], tri.b[up], tri.c[up]});
                    highest = std::max({highest, tri.a[up], tri.b[up], tri.c[up]});
                }
            ASSERT_EQ(cellSet(bin, cell), expected) << "depth " << bin.getDepth() << " cell " << cell;
            if (!expected.empty()) {
                lowest = std::max(lowest, bin.getBoundingBoxMin()[up]);
                highest = std::min(highest, bin.getBoundingBoxMax()[up]);
            }
            ZkReal low, high;
            ASSERT_TRUE(bin.getCellHeight(cell, &low, &high));
            EXPECT_EQ(low, lowest);
            EXPECT_EQ(high, highest);
            if (const ZkSubTriBin *sub = bin.getSubBin(cell)) {
                EXPECT_GT(bin.getCellCount(cell), bin.getParameters()->getMaxTrianglesPerCell());
                checkCells(*sub, tris, std::vector<int>(expected.begin(), expected.end()), deepest);
                if (testing::Test::HasFatalFailure())
                    return;
            }
        }
}

bool boundsMeet(const Tri &t, const ZkReal m[3], const ZkReal M[3])
{
    for (int k = 0; k < 3; ++k)
        if (std::max({t.a[k], t.b[k], t.c[k]}) < m[k] || std::min({t.a[k], t.b[k], t.c[k]}) > M[k])
            return false;
    return true;
}

// Delivered: no duplicates, every required triangle, nothing whose bounds
// miss the box.
void checkDelivery(const std::vector<int> &ids, const std::vector<Tri> &tris, const std::vector<bool> &required,
                   const ZkReal m[3], const ZkReal M[3], const char *what, int query)
{
    const std::set<int> got(ids.begin(), ids.end());
    ASSERT_EQ(got.size(), ids.size()) << what << " " << query << ": a triangle came twice";
    for (size_t t = 0; t < tris.size(); ++t) {
        if (required[t]) {
            ASSERT_EQ(got.count(static_cast<int>(t)), 1u) << what << " " << query << " missed triangle " << t;
        }
    }
    for (int t : got)
        ASSERT_TRUE(boundsMeet(tris[static_cast<size_t>(t)], m, M)) << what << " " << query << " gave " << t;
}

struct Case {
    MeshKind kind;
    int maxDepth;
    ZkReal margin;
    int countA, countB;
};

class TriangleBinBruteForce : public testing::TestWithParam<Case> {};

TEST_P(TriangleBinBruteForce, CellsAndQueriesMatchBruteForce)
{
    const Case c = GetParam();
    const ZkReal w = 20, h = 14;
    const std::vector<Tri> tris = randomGround(c.kind, kGrid, w, h, 1234u + static_cast<unsigned>(c.kind) * 17u +
                                                                       static_cast<unsigned>(c.maxDepth));
    std::unique_ptr<ZkTriangleMeshData> mesh(makeMesh(tris));
    std::unique_ptr<ZkTriangleBin> bin(makeBin(mesh.get(), c.maxDepth, 4, 6));
    ASSERT_EQ(bin->build(c.margin, c.countA, c.countB), ZkTriangleBin::kSuccess);
    ASSERT_EQ(bin->getTriangleCount(), static_cast<int>(tris.size()));

    std::vector<int> all(tris.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    int deepest = 0;
    checkCells(*bin, tris, all, deepest);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(deepest, c.maxDepth) << "the meshes are dense enough to refine to the maximum depth";

    std::mt19937 rng(99u + static_cast<unsigned>(c.maxDepth));
    std::uniform_real_distribution<ZkReal> u(0, 1);
    const ZkReal zLo = bin->getBoundingBoxMin()[2] - 1, zHi = bin->getBoundingBoxMax()[2] + 1;
    auto point = [&] { return ZkVector3(-1 + u(rng) * (w + 2), -1 + u(rng) * (h + 2), zLo + u(rng) * (zHi - zLo)); };
    for (int q = 0; q < kQueries; ++q) {
        // Boxes from thin to a third of the ground, some flat, some tall.
        const ZkVector3 centre = point();
        const ZkReal size = std::pow(10.0, -2 + 2.8 * u(rng));
        ZkReal m[3], M[3];
        for (int k = 0; k < 3; ++k) {
            const ZkReal half = size * (0.05 + u(rng)) * (k == 2 && q % 3 == 0 ? 10 : 1);
            m[k] = centre[k] - half;
            M[k] = centre[k] + half;
        }
        std::vector<bool> required(tris.size());
        for (size_t t = 0; t < tris.size(); ++t)
            required[t] = triangleMeetsBox(tris[t], m, M);
        checkDelivery(queryBox(*bin, m, M), tris, required, m, M, "box", q);
        if (HasFatalFailure())
            return;

        // Segments: arbitrary, vertical (down onto the ground) and flat.
        ZkVector3 p = point(), e = point();
        if (q % 3 == 1) {
            e = p;
            e[2] = zLo;
            p[2] = zHi;
        } else if (q % 3 == 2) {
            e[2] = p[2];
        }
        const ZkReal sp[3] = {p[0], p[1], p[2]}, se[3] = {e[0], e[1], e[2]};
        ZkReal sm[3], sM[3];
        for (int k = 0; k < 3; ++k) {
            sm[k] = std::min(sp[k], se[k]);
            sM[k] = std::max(sp[k], se[k]);
        }
        for (size_t t = 0; t < tris.size(); ++t)
            required[t] = segmentClearlyCrosses(tris[t], p, e);
        checkDelivery(querySegment(*bin, sp, se), tris, required, sm, sM, "segment", q);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(RandomGround, TriangleBinBruteForce,
                         testing::Values(Case{kFlat, 0, 0.0, 7, 5}, Case{kHilly, 1, 0.0, 7, 5},
                                         Case{kCliffs, 2, 0.15, 5, 4}, Case{kLoose, 3, 0.05, 3, 3},
                                         Case{kCliffs, 0, 0.3, 9, 6}, Case{kFlat, 3, 0.1, 4, 3}));

} // namespace test_trianglebinbruteforce

namespace test_trianglebinbruteforce {

// Ground whose vertices lie on the cell edges (cell size 0.3, which has no
// exact binary form) queried by boxes flat against those edges and by
// vertical segments through the vertices: a triangle that only touches a
// cell edge must still come, whichever way rounding put the edge. The cells
// and the query ranges are widened by a few units in the last place for
// this; without it a box flat against the grid's far edge (x = 2.1) found no
// cell, and the triangles along that edge were lost.
TEST(TriangleBinEdges, QueriesAlongCellEdgesMissNothing)
{
    const int n = 21;
    const ZkReal w = 2.1;
    std::vector<Tri> tris;
    auto at = [&](int i) { return w * i / n; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const ZkReal z = 0.01 * ((i * 7 + j * 3) % 5);
            tris.push_back({ZkVector3(at(i), at(j), z), ZkVector3(at(i + 1), at(j), z), ZkVector3(at(i + 1), at(j + 1), z)});
            tris.push_back({ZkVector3(at(i), at(j), z), ZkVector3(at(i + 1), at(j + 1), z), ZkVector3(at(i), at(j + 1), z)});
        }
    for (int depth : {0, 2}) {
        std::unique_ptr<ZkTriangleMeshData> mesh(makeMesh(tris));
        std::unique_ptr<ZkTriangleBin> bin(makeBin(mesh.get(), depth, 3, 6));
        ASSERT_EQ(bin->build(0, 7, 7), ZkTriangleBin::kSuccess);
        int checked = 0;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; j += 3) {
                // A box of no width on the vertex column x = at(i), and the
                // vertical segment through the vertex (at(i), at(j)).
                const ZkReal m[3] = {at(i), at(j) - 0.05, -1}, M[3] = {at(i), at(j) + 0.05, 1};
                std::vector<bool> required(tris.size());
                for (size_t t = 0; t < tris.size(); ++t)
                    required[t] = triangleMeetsBox(tris[t], m, M);
                checkDelivery(queryBox(*bin, m, M), tris, required, m, M, "edge box", i * 100 + j);
                const ZkReal p[3] = {at(i) + 1e-3, at(j) + 2e-3, 1}, q[3] = {at(i) + 1e-3, at(j) + 2e-3, -1};
                for (size_t t = 0; t < tris.size(); ++t)
                    required[t] = segmentClearlyCrosses(tris[t], ZkVector3(p), ZkVector3(q));
                const ZkReal sm[3] = {p[0], p[1], -1}, sM[3] = {p[0], p[1], 1};
                checkDelivery(querySegment(*bin, p, q), tris, required, sm, sM, "edge segment", i * 100 + j);
                if (HasFatalFailure())
                    return;
                ++checked;
            }
        EXPECT_GT(checked, 100);
    }
}

} // namespace test_trianglebinbruteforce
