// The edge values of a height field's cell triangles, kept per call by the
// capsule and cylinder tests (each inner edge computed once, by whichever of
// its two triangles asks first) and handed over from one triangle to the
// next by the box test's walk: in whatever order the triangles ask, every
// triangle gets bit for bit the values it computes alone. An edge kept in
// the wrong place gives a triangle its neighbour's edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "kcd/kcd_test_support.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/ixheightfieldedges.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_heightfieldedges {

namespace {

class CellEdgeValues : public kcdtest::FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        LokcRGHeightFieldRegisterType();
    }
};

bool sameBits(const lsVec3 &a, const lsVec3 &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// 20 x 20 samples, 0.3 by 0.2 m apart: random heights, with a planar patch
// (flat folds by rounding alone) and a crest along a column line.
TEST_F(CellEdgeValues, KeptOrWalkedValuesEqualEachTrianglesOwnInAnyOrder)
{
    const int n = 20;
    std::mt19937 rng(7);
    std::uniform_real_distribution<KaReal> height(-0.2, 0.2);
    std::vector<KaReal> heights(n * n);
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col)
            heights[row * n + col] = col < 6 && row < 6   ? 0.013 * col - 0.007 * row
                                     : col >= 14          ? -0.1 * (col - 16 < 0 ? 16 - col : col - 16)
                                                          : height(rng);
    kcdtest::GeometryPtr geometry(LokcRGHeightFieldCreate(heights.data(), n, n, 0.3, 0.2, 0, 0));
    ASSERT_TRUE(geometry);
    const LokcRGHeightField *f = static_cast<const LokcRGHeightField *>(geometry.get());
    const struct {
        int i0, i1, j0, j1;
    } ranges[] = {{0, 4, 0, 3}, {3, 9, 2, 10}, {12, 19, 14, 19}, {0, 19, 0, 19}, {5, 6, 7, 8}, {0, 16, 2, 18}};
    for (const auto &range : ranges) {
        SCOPED_TRACE(testing::Message() << range.i0 << ".." << range.i1 << " x " << range.j0 << ".." << range.j1);
        struct Triangle {
            int col, row, which;
        };
        std::vector<Triangle> triangles;
        for (int row = range.j0; row < range.j1; ++row)
            for (int col = range.i0; col < range.i1; ++col)
                for (int which = 0; which < 2; ++which)
                    triangles.push_back({col, row, which});
        // The box walk: in grid order, sharing with the triangle before.
        LokcLastCellEdges last;
        for (const Triangle &t : triangles) {
            CxTriangle alone, walked;
            LokcRGHeightFieldCellEdges(alone, f, t.col, t.row, t.which);
            LokcRGHeightFieldCellEdges(walked, f, t.col, t.row, t.which, &last);
            EXPECT_TRUE(sameBits(alone.edgeCosines, walked.edgeCosines) && sameBits(alone.edgeSines, walked.edgeSines))
                << t.col << " " << t.row << " " << t.which;
        }
        // The kept values, asked in grid order and in shuffled orders.
        for (int order = 0; order < 4; ++order) {
            if (order > 0)
                std::shuffle(triangles.begin(), triangles.end(), rng);
            LokcCellEdgeValues kept(f, range.i0, range.i1, range.j0, range.j1);
            for (const Triangle &t : triangles) {
                CxTriangle alone, asked;
                LokcRGHeightFieldCellEdges(alone, f, t.col, t.row, t.which);
                kept.fill(asked, t.col, t.row, t.which);
                EXPECT_TRUE(sameBits(alone.edgeCosines, asked.edgeCosines) &&
                            sameBits(alone.edgeSines, asked.edgeSines))
                    << "order " << order << ": " << t.col << " " << t.row << " " << t.which;
            }
        }
    }
    // The crest's edges are convex, the planar patch's flat.
    CxTriangle crest, flat;
    LokcRGHeightFieldCellEdges(crest, f, 16, 5, 0); // edge 2 on column 16
    EXPECT_GT(crest.edgeSines[2], 0);
    LokcRGHeightFieldCellEdges(flat, f, 2, 2, 1);
    EXPECT_EQ(flat.edgeCosines[0], 1);
    EXPECT_EQ(flat.edgeSines[0], 0);
}

} // namespace

} // namespace test_heightfieldedges
