// A box corner under a triangle of a surface, a few millimetres inside an
// edge that has a neighbour: the box-triangle contacts give it its depth
// below the triangle, not the overlap of the axis across that edge (which
// takes the triangle as a thin sheet and would push the box over onto the
// neighbour). A lone triangle's free edge keeps the thin sheet's answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kcd/kcd_pair_contract.h"
#include "kcd/heightfield_pair_fixture.h"
#include "kcd/kcd_test_support.h"
#include "kcd/placed_model_support.h"
#include "kcd/src/mesh/cxtriangle.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/ixdeepestpoint.h"
#include "kcd/src/primitives/ixheightfieldpairs.h"
#include "kcd/src/primitives/ixprimitiveinteractions.h"
#include "kcd/src/primitives/ixtrianglegenerators.h"
#include "kcd/src/primitives/kcdbox.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_boxsurfacedepth {

namespace {

using kcdtest::PlacedModel;
using kcdtest::ResultStorage;

// The box of half extents 0.2 m at the origin; a level triangle 0.023 m
// above its bottom face (z = -0.177) whose edge 2 runs along the line
// x - y = k, k set so that the bottom corner (0.2, -0.2, -0.2) lies 5 mm
// inside that edge, the triangle reaching away from the box beyond it. The
// overlaps of box and triangle: 0.023 along the triangle's normal, 5 mm
// along the horizontal axis across edge 2 (edge x box z), which therefore
// wins the separating-axis test.
struct CornerUnderEdge {
    static constexpr KaReal kDepth = 0.023, kInside = 0.005, kHalf = 0.2;
    lsVec3 p[3];
    CxTriangle t;
    CornerUnderEdge()
    {
        const KaReal k = 2 * kHalf - kInside * std::sqrt(2.0), z = -kHalf + kDepth;
        p[0] = lsVec3(k / 2 - 0.5, -k / 2 - 0.5, z);
        p[1] = lsVec3(k / 2 + 1, -k / 2 - 1, z);
        p[2] = lsVec3(k / 2 + 0.5, -k / 2 + 0.5, z);
        for (int i = 0; i < 3; ++i)
            t.vertex[i] = &p[i];
        t.update();
    }
};

TEST(BoxSurfaceDepth, ACornerUnderAnEdgeWithANeighbourGetsItsDepthAlongTheNormalTheContactsCarry)
{
    const KaReal tilt = 10 * M_PI / 180;
    const KaReal d = CornerUnderEdge::kDepth, w = CornerUnderEdge::kInside;
    // Edge 2's values (cosine, sine) and what the contacts must carry: the
    // deepest separation and the normal's z component (the in-plane part
    // points across edge 2, away from the triangle: (-1, 1, 0) / sqrt 2).
    struct Case {
        const char *name;
        KaReal c, s;
        KaReal deepest, normalZ;
        KaReal within; // of the deepest point's separation
    } cases[] = {
        // A lone triangle: the box slides 5 mm sideways off it (the edge's
        // point reports its whole depth; the search keeps 1e-7 of the edge
        // from its ends).
        {"free edge", -2, 0, -w, 0, 1e-6},
        // A flat neighbour: the corner's depth below the plane, pushing up.
        {"flat neighbour", 1, 0, -d, 1, 1e-12},
        // A crest of 10 degrees: the normal turns onto the crest's limit
        // (sin along the outward in-plane normal, cos along the triangle's
        // normal), along which the overlap is w sin + d cos; the deepest
        // point is the edge's, found by a search of 16 steps.
        {"crest of 10 degrees", std::cos(tilt), std::sin(tilt), -(w * std::sin(tilt) + d * std::cos(tilt)),
         std::cos(tilt), 0.01 * d},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CornerUnderEdge scene;
        const KaReal cosines[3] = {-2, -2, c.c}, sines[3] = {0, 0, c.s};
        scene.t.setEdgeData(cosines, sines);
        LokcBoxTriangleContacts box;
        const lsVec3 half(0.2, 0.2, 0.2);
        ASSERT_TRUE(box.generate(0.002, half, scene.t));
        const KaReal deepest = *std::min_element(box.separations, box.separations + box.count);
        EXPECT_NEAR(deepest, c.deepest, c.within);
        EXPECT_NEAR(box.separation, c.deepest, 1e-12);
        EXPECT_NEAR(box.normal.z, c.normalZ, 1e-12);
        EXPECT_NEAR(box.normal.x, -box.normal.y, 1e-12);
        EXPECT_LE(box.normal.x, 0);
    }
}

// The same in a height field, at a box's pose on the acceptance hills
// (heights 0.6 sin 0.45x cos 0.4y + 0.25 sin 0.21(x + y), cells of 0.5 m)
// where it came to rest 2.3e-2 m deep: corner (+, -, -) lies 2.3e-2 m under
// the upper triangle of its cell, 5 mm inside the cell's top edge, and the
// lowest corner lies on the surface. The cell triangles of a box carry their
// edges as flat; the corner gets its depth below that triangle.
class BoxFieldDepth : public kcdtest::HeightFieldPairTest {
protected:
    // The box's pair test against the field (no lowest-corner contact: only
    // the cell triangles), each model with the tolerance 0.001; the deepest
    // separation, or +1 without touch.
    KaReal deepest(PlacedModel &box, PlacedModel &field)
    {
        LokcRGHeightFieldSetUseExtendedBounds(field.geometry.get(), 0);
        LokcRGHeightFieldSetSurfaceThickness(field.geometry.get(), 0);
        LokcModelPair pair;
        ResultStorage storage(16);
        intersect(box.model, field.model, 0.001, pair, storage);
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair, storage.result));
        if (!storage.result.touch)
            return 1;
        KaReal d = 0;
        for (int k = 0; k < storage.result.contactCount; ++k)
            d = std::min(d, storage.result.contacts[k].separation);
        return d;
    }
};

TEST_F(BoxFieldDepth, ABoxOnTheHillsGetsItsCornerDepthUnderACellTriangleNearItsEdge)
{
    {
        // Samples (37..40, 24..27) of the hills' 65 x 65 grid from (-16, -16).
        const int n = 4;
        const KaReal cell = 0.5, x0 = -16 + 37 * cell, y0 = -16 + 24 * cell;
        std::vector<KaReal> heights;
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n; ++col) {
                const KaReal x = x0 + col * cell, y = y0 + row * cell;
                heights.push_back(0.6 * std::sin(0.45 * x) * std::cos(0.4 * y) + 0.25 * std::sin(0.21 * (x + y)));
            }
        PlacedModel field(LokcRGHeightFieldCreate(heights.data(), n, n, cell, cell, x0, y0));
        // No lowest-corner contact: only the cell triangles.
        LokcRGHeightFieldSetUseExtendedBounds(field.geometry.get(), 0);
        LokcRGHeightFieldSetSurfaceThickness(field.geometry.get(), 0);
        PlacedModel box(LokcBoxCreate(0.4, 0.4, 0.4));
        const KaReal pose[12] = {0.99992276690945303,  -0.0075853126936388203, 0.0098449605119822654,
                                 0.0041735330368330818, 0.95108639709647269,   0.30889682238579352,
                                 -0.011706487010765917, -0.30883187706159765,  0.95104459930776963,
                                 3.0408655740524071,    -2.8751870196892453,   0.45233924933350417};
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 3; ++k)
                box.tm[4 * r + k] = pose[3 * r + k];

        // The corner's depth below the plane of the triangle it lies under:
        // the upper triangle of cell (1, 1), corners (2, 1), (2, 2), (1, 2).
        lsVec3 corner;
        for (int k = 0; k < 3; ++k)
            corner[k] = 0.2 * (pose[k] - pose[3 + k] - pose[6 + k]) + pose[9 + k];
        auto sample = [&](int col, int row) {
            return lsVec3(x0 + col * cell, y0 + row * cell, heights[col + n * row]);
        };
        const lsVec3 a = sample(2, 1), b = sample(2, 2), c = sample(1, 2);
        lsVec3 up;
        (b - a).cross(c - b, up);
        up.normalize();
        const KaReal depth = up.dot(corner - a);
        ASSERT_LT(depth, -0.02);
        ASSERT_GT(corner.y - c.y, -0.006); // 5 mm inside the cell's top edge

        EXPECT_NEAR(deepest(box, field), depth, 1e-9);
    }
}

// A ridge 0.02 m high with a flat top between two crests (samples 0.1 m
// apart, heights 0, 0.02, 0.02, 0 across x): a box lying across it, its
// bottom 0.01 m below the top and its corners over the slopes, and the same
// ridge lying wholly inside a box of half extents 1 (its bottom face 0.5 m
// under the ridge's foot). The box must rise by the ridge's depth in it:
// 0.01 m and 0.52 m. The crest folds between the cells carry their edges'
// deepest points in the box; a box that took every cell edge as flat got
// contacts of separation 0 across the ridge (box edges piercing the
// slopes), and in the large box, where no box edge or corner meets a
// triangle, no contact at all.
TEST_F(BoxFieldDepth, ARidgeGivesABoxTheDepthOfItsCrests)
{
    std::vector<KaReal> heights;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            heights.push_back(col == 1 || col == 2 ? 0.02 : 0);
    PlacedModel field(LokcRGHeightFieldCreate(heights.data(), 4, 4, 0.1, 0.1, -0.15, -0.15));
    struct Case {
        const char *name;
        KaReal half[3], z, depth;
    } cases[] = {
        {"across the ridge", {0.16, 0.02, 0.05}, 0.02 + 0.05 - 0.01, 0.01},
        {"the ridge inside", {1, 1, 1}, 0.5, 0.52},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlacedModel box(LokcBoxCreate(2 * c.half[0], 2 * c.half[1], 2 * c.half[2]));
        box.at(0, 0, c.z);
        EXPECT_NEAR(deepest(box, field), -c.depth, 1e-9); // the whole depth, not 0.9999 of it
    }
}

} // namespace

} // namespace test_boxsurfacedepth
