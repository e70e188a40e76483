// A box sunk into a tilted planar height field, over a few cells and over
// more than the box test maps into the box's frame once per call (its grid
// samples are then mapped triangle by triangle): both get the deepest
// corner's depth below the plane, along the plane's normal. A sample mapped
// to the wrong grid place bends the cell triangles out of the plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kcd/kcd_pair_contract.h"
#include "kcd/heightfield_pair_fixture.h"
#include "kcd/kcd_test_support.h"
#include "kcd/placed_model_support.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/ixheightfieldpairs.h"
#include "kcd/src/primitives/ixprimitiveinteractions.h"
#include "kcd/src/primitives/kcdbox.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_boxfieldsamples {

namespace {

using kcdtest::PlacedModel;
using kcdtest::ResultStorage;

class BoxOnTiltedField : public kcdtest::HeightFieldPairTest {};

// Heights z = a x + b y over samples 0.05 m apart from the origin; the box
// (half extents h, h, 0.2) axis-aligned, centred at (1.2, 1.1), its corner
// (+h, -h, -0.2) the deepest below the plane (a > 0, b < 0): the signed
// distance of that corner, (z - a x - b y) / sqrt(1 + a^2 + b^2), is the depth the contacts
// must carry, and every contact carries the plane's upward unit normal.
TEST_F(BoxOnTiltedField, ABoxOverFewOrManyCellsGetsItsDeepestCornerDepthAlongThePlaneNormal)
{
    const KaReal a = 0.1, b = -0.05, cell = 0.05;
    const int n = 50;
    std::vector<KaReal> heights;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col)
            heights.push_back(a * col * cell + b * row * cell);
    const KaReal L = std::sqrt(1 + a * a + b * b);
    const lsVec3 up(-a / L, -b / L, 1 / L);
    const struct {
        const char *name;
        KaReal half;  // m: 0.3 spans 12 x 12 cells, 0.6 spans 24 x 24
        KaReal depth; // m, of the deepest corner below the plane
    } cases[] = {{"few cells", 0.3, 0.02}, {"many cells", 0.6, 0.035}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PlacedModel field(LokcRGHeightFieldCreate(heights.data(), n, n, cell, cell, 0, 0));
        // Only the cell triangles' contacts (no lowest-corner contact).
        LokcRGHeightFieldSetUseExtendedBounds(field.geometry.get(), 0);
        LokcRGHeightFieldSetSurfaceThickness(field.geometry.get(), 0);
        PlacedModel box(LokcBoxCreate(2 * c.half, 2 * c.half, 0.4));
        const KaReal x = 1.2, y = 1.1;
        // The deepest corner (x + h, y - h, z - 0.2) lies c.depth below the plane.
        const KaReal z = 0.2 + a * (x + c.half) + b * (y - c.half) - c.depth * L;
        box.at(x, y, z);
        LokcModelPair pair;
        ResultStorage storage(16);
        intersect(box.model, field.model, 0.001, pair, storage);
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair, storage.result));
        ASSERT_TRUE(storage.result.touch);
        ASSERT_GT(storage.result.contactCount, 0);
        KaReal deepest = 0;
        for (int k = 0; k < storage.result.contactCount; ++k) {
            const LokcContact &contact = storage.result.contacts[k];
            deepest = std::min(deepest, contact.separation);
            EXPECT_NEAR(contact.normal.dot(up), 1, 1e-12);
            // On the plane, within the box's footprint (a corner's foot on
            // the plane lies up to its depth beside it).
            EXPECT_NEAR(contact.position.z, a * contact.position.x + b * contact.position.y, 1e-9);
            EXPECT_LE(std::fabs(contact.position.x - x), c.half + c.depth);
            EXPECT_LE(std::fabs(contact.position.y - y), c.half + c.depth);
        }
        EXPECT_NEAR(deepest, -c.depth, 1e-9);
    }
}

} // namespace

} // namespace test_boxfieldsamples
