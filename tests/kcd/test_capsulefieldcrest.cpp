// A capsule lying across the crest of a roof-shaped height field, the crest
// along either grid direction, over a few cells and over more than the
// height field keeps its cell edges' values for per call (the triangles
// then compute their own): the crest is a convex fold, so the capsule's axis
// makes an edge contact on it, as deep as the axis comes within the radius
// of it. An edge value taken from the wrong edge leaves the crest flat (no
// edge contact) or makes a flat edge convex.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kcd/kcd_pair_contract.h"
#include "kcd/heightfield_pair_fixture.h"
#include "kcd/kcd_test_support.h"
#include "kcd/placed_model_support.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/ixheightfieldpairs.h"
#include "kcd/src/primitives/ixprimitiveinteractions.h"
#include "kcd/src/primitives/kcdcapsule.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_capsulefieldcrest {

namespace {

using kcdtest::PlacedModel;
using kcdtest::ResultStorage;

class CapsuleAcrossACrest : public kcdtest::HeightFieldPairTest {};

// Heights -s |u - u0| (u the coordinate across the crest, u0 on a grid
// line); the capsule (radius r, axis 2 m long) lies level across the crest,
// its axis r - d above the crest line and crossing it 0.3 of a cell from a
// grid sample. Its ends are farther from the slopes than r, so the crest
// alone touches: the deepest contact is the edge contact (dims 257) at the
// crossing, d deep, with a vertical normal.
TEST_F(CapsuleAcrossACrest, TheAxisMakesAnEdgeContactOnTheCrestAsDeepAsItReaches)
{
    const KaReal s = 0.5, r = 0.2, d = 0.03;
    const struct {
        const char *name;
        KaReal cell;      // m
        bool crestAlongY; // the crest on a column line (else on a row line)
    } cases[] = {
        {"few cells, crest along y", 0.25, true},
        {"few cells, crest along x", 0.25, false},
        {"many cells, crest along y", 0.05, true}, // 48 cells under the axis
        {"many cells, crest along x", 0.05, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(std::lround(4 / c.cell)) + 1; // a 4 m square
        const int crest = (n - 1) / 2;
        const KaReal u0 = crest * c.cell;
        std::vector<KaReal> heights;
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n; ++col)
                heights.push_back(-s * std::fabs((c.crestAlongY ? col : row) * c.cell - u0));
        PlacedModel field(LokcRGHeightFieldCreate(heights.data(), n, n, c.cell, c.cell, 0, 0));
        // Only the cell triangles' contacts (no lowest-point contacts).
        LokcRGHeightFieldSetUseExtendedBounds(field.geometry.get(), 0);
        LokcRGHeightFieldSetSurfaceThickness(field.geometry.get(), 0);
        PlacedModel capsule(LokcCapsuleCreate(r, 2));
        // Along the crossing direction, 0.3 of a cell past a sample along
        // the crest.
        const KaReal along = u0 + 0.3 * c.cell, height = r - d;
        if (c.crestAlongY)
            capsule.placed(0, 1, 0, M_PI / 2, u0, along, height); // axis along x
        else
            capsule.placed(1, 0, 0, M_PI / 2, along, u0, height); // axis along y
        LokcModelPair pair;
        ResultStorage storage(16);
        intersect(capsule.model, field.model, 0.001, pair, storage);
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair, storage.result));
        ASSERT_TRUE(storage.result.touch);
        ASSERT_GT(storage.result.contactCount, 0);
        const LokcContact *deepest = &storage.result.contacts[0];
        for (int k = 0; k < storage.result.contactCount; ++k) {
            const LokcContact &contact = storage.result.contacts[k];
            if (contact.separation < deepest->separation)
                deepest = &contact;
            // Edge contacts on the crest alone: the other folds are flat.
            if (contact.dims == 257) {
                EXPECT_NEAR(c.crestAlongY ? contact.position.x : contact.position.y, u0, 1e-9);
            }
        }
        EXPECT_EQ(deepest->dims, 257);
        EXPECT_NEAR(deepest->separation, -d, 1e-9);
        EXPECT_NEAR(std::fabs(deepest->normal.z), 1, 1e-9);
        EXPECT_NEAR(deepest->position.x, c.crestAlongY ? u0 : along, 1e-9);
        EXPECT_NEAR(deepest->position.y, c.crestAlongY ? along : u0, 1e-9);
        EXPECT_NEAR(deepest->position.z, 0, 1e-9);
        LokcGoodbye(&pair);
    }
}

// A capsule lying on a field of random heights at several places and
// headings: every edge contact (dims 257) lies on a grid edge whose fold is
// a crest, checked from the heights alone: the far corner of one of the two
// triangles at the edge lies below the other's plane.
TEST_F(CapsuleAcrossACrest, EdgeContactsOnARandomFieldLieOnCrestsOnly)
{
    const int n = 13;
    const KaReal cell = 0.25, r = 0.15;
    std::vector<KaReal> heights;
    unsigned state = 12345;
    for (int k = 0; k < n * n; ++k) {
        state = state * 1103515245u + 12345u;
        heights.push_back(0.1 * ((state >> 16) % 1000) / 1000.0);
    }
    auto sample = [&](int col, int row) { return lsVec3(col * cell, row * cell, heights[row * n + col]); };
    PlacedModel field(LokcRGHeightFieldCreate(heights.data(), n, n, cell, cell, 0, 0));
    LokcRGHeightFieldSetUseExtendedBounds(field.geometry.get(), 0);
    LokcRGHeightFieldSetSurfaceThickness(field.geometry.get(), 0);
    int edgeContacts = 0;
    for (int place = 0; place < 24; ++place) {
        SCOPED_TRACE(place);
        PlacedModel capsule(LokcCapsuleCreate(r, 1));
        const KaReal heading = 0.7 * place, x = 1 + 0.04 * place, y = 2 - 0.035 * place;
        // Level, the axis along (cos, sin, 0), 0.03 m into the highest sample.
        capsule.placed(-std::sin(heading), std::cos(heading), 0, M_PI / 2, x, y, 0.1 + r - 0.03);
        LokcModelPair pair;
        ResultStorage storage(16);
        intersect(capsule.model, field.model, 0.001, pair, storage);
        // The contract but for the side of the normals: the result normal
        // is the sum of the triangles' normals, and an axis-against-edge
        // contact whose axis point lies within the radius of an end takes
        // the way out along the axis (a level normal), which may lie
        // against that sum (placement 19).
        kcdtest::ContractOptions options;
        options.checkNormalSide = false;
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair, storage.result, options));
        for (int k = 0; k < storage.result.contactCount; ++k) {
            const LokcContact &contact = storage.result.contacts[k];
            if (contact.dims != 257)
                continue;
            ++edgeContacts;
            // The grid edge through the contact: a column line, a row line
            // or a cell diagonal (from (col + 1, row) to (col, row + 1)).
            const KaReal u = contact.position.x / cell, v = contact.position.y / cell;
            const int col = static_cast<int>(std::floor(u)), row = static_cast<int>(std::floor(v));
            lsVec3 p, q, a, b; // the edge p-q, the far corners a and b
            if (std::fabs(u - std::round(u)) < 1e-6) {
                const int c = static_cast<int>(std::round(u));
                p = sample(c, row), q = sample(c, row + 1), a = sample(c - 1, row + 1), b = sample(c + 1, row);
            } else if (std::fabs(v - std::round(v)) < 1e-6) {
                const int rr = static_cast<int>(std::round(v));
                p = sample(col, rr), q = sample(col + 1, rr), a = sample(col + 1, rr - 1), b = sample(col, rr + 1);
            } else {
                ASSERT_NEAR(u - col + v - row, 1, 1e-6) << "an edge contact off every grid edge";
                p = sample(col + 1, row), q = sample(col, row + 1), a = sample(col, row), b = sample(col + 1, row + 1);
            }
            // The plane of p, q, a, normal turned up; b below it: a crest.
            lsVec3 normal;
            lsCross(q - p, a - p, normal);
            if (normal.z < 0)
                normal = -normal;
            EXPECT_LT((b - p).dot(normal), -1e-12 * normal.norm()) << "an edge contact on a fold that is no crest";
        }
        LokcGoodbye(&pair);
    }
    EXPECT_GT(edgeContacts, 0);
}

} // namespace

} // namespace test_capsulefieldcrest
