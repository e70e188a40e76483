#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision_startup.h"
#include "kcd/kcd_pair_contract.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/kcdcapsule.h"

// Faults the property test found in pair tests, each pinned by the smallest
// placement that shows it.

namespace {

using collisiontest::CollisionModule;

// A capsule standing upright on a flat height field with its lower end 5 cm
// deep: the end contact is the only contact (the triangles are culled by the
// capsule's extent along their normal, which leaves the end sphere out). Its
// normal is the surface's; so must be the result normal, which only the
// triangle contacts used to add to, leaving it zero and then the x axis.
TEST(PairFaults, CapsuleEndOnAHeightFieldGivesTheSurfaceNormalAsResultNormal)
{
    CollisionModule module;
    std::vector<KaReal> heights(16, 0.0);
    kcdtest::GeometryPtr field(LokcRGHeightFieldCreate(heights.data(), 4, 4, 1, 1, -1.5, -1.5));
    kcdtest::GeometryPtr capsule(LokcCapsuleCreate(0.3, 1.0));
    KaMatrix4 tf, tc;
    kcdtest::identity(tf);
    kcdtest::identity(tc);
    tc[14] = 0.5 + 0.3 - 0.05;
    LokcModel *c = LokcModelCreate(capsule.get());
    LokcModel *f = LokcModelCreate(field.get());
    LokcModelSetTransformPtr(c, tc);
    LokcModelSetTransformPtr(f, tf);
    LokcModelPair pair;
    LokcModelPairInit(&pair, c, f);
    LokcHello(&pair);
    kcdtest::ResultStorage storage(8);
    LokcIntersect(&pair, &storage.result);
    ASSERT_EQ(storage.result.touch, 1);
    ASSERT_GE(storage.result.contactCount, 1);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair, storage.result));
    EXPECT_NEAR(storage.result.contacts[0].separation, -0.05, 1e-12);
    EXPECT_NEAR(storage.result.normal.z, 1, 1e-12);
    LokcGoodbye(&pair);
    LokcModelDestroy(c);
    LokcModelDestroy(f);
}

} // namespace
