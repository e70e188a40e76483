// A capsule lying level over a flat height field, its axis rolled so that
// the triangles' normal is not along one of its own axes, at a gap from the
// surface just within or just beyond the pair's contact tolerance: within
// it the end spheres touch with the gap as separation (a triangle skipped
// because the capsule's reach left out the tolerance loses them); beyond
// it nothing touches.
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
namespace test_capsulefieldreach {

namespace {

using kcdtest::PlacedModel;
using kcdtest::ResultStorage;

class CapsuleOverAFlatField : public kcdtest::HeightFieldPairTest {};

TEST_F(CapsuleOverAFlatField, RolledItTouchesWithinTheToleranceOnly)
{
    const KaReal r = 0.2, tolerance = 0.002; // the two models' 0.001 each
    const struct {
        KaReal gap;  // m, between the capsule's lowest points and the surface
        KaReal roll; // rad, about the capsule's own axis
        bool touch;
    } cases[] = {
        // Unrolled, the field's up is one of the capsule's own axes and the
        // test's first, coarse reach (the capsule's box, without the
        // tolerance) passes no triangle at any gap above 0.
        {0.5 * tolerance, 0, false},
        {0.5 * tolerance, M_PI / 4, true},
        {0.5 * tolerance, 0.3, true},
        {1.5 * tolerance, M_PI / 4, false},
    };
    const int n = 9;
    const KaReal cell = 0.5;
    std::vector<KaReal> heights(n * n, 0.0);
    PlacedModel field(LokcRGHeightFieldCreate(heights.data(), n, n, cell, cell, 0, 0));
    LokcRGHeightFieldSetUseExtendedBounds(field.geometry.get(), 0);
    LokcRGHeightFieldSetSurfaceThickness(field.geometry.get(), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap << " roll " << c.roll);
        PlacedModel capsule(LokcCapsuleCreate(r, 1.5));
        // The axis along x (a quarter turn about y), then rolled about it,
        // Rx(roll) Ry(pi/2) as an axis and angle through the product of the
        // two quaternions.
        const KaReal qw = std::cos(c.roll / 2) * std::cos(M_PI / 4), qx = std::sin(c.roll / 2) * std::cos(M_PI / 4),
                     qy = std::cos(c.roll / 2) * std::sin(M_PI / 4), qz = std::sin(c.roll / 2) * std::sin(M_PI / 4);
        const KaReal half = std::acos(qw), s = std::sin(half);
        capsule.placed(qx / s, qy / s, qz / s, 2 * half, 2.1, 1.9, r + c.gap);
        LokcModelPair pair;
        ResultStorage storage(16);
        intersect(capsule.model, field.model, tolerance / 2, pair, storage);
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair, storage.result));
        EXPECT_EQ(storage.result.touch != 0, c.touch);
        for (int k = 0; k < storage.result.contactCount; ++k) {
            const LokcContact &contact = storage.result.contacts[k];
            // The lowest points of a level capsule lie on its whole length:
            // every contact is as far from the surface as the capsule.
            EXPECT_NEAR(contact.separation, c.gap, 1e-9);
            EXPECT_NEAR(contact.normal.z, 1, 1e-9);
        }
        if (c.touch) {
            EXPECT_GT(storage.result.contactCount, 0);
        }
        LokcGoodbye(&pair);
    }
}

} // namespace

} // namespace test_capsulefieldreach
