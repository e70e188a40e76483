#include <gtest/gtest.h>

#include <cfloat>

#include "kcd/composite_support.h"
#include "kcd/placed_model_support.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/mesh/meshdistance.h"
#include "kcd/src/primitives/ixprimitivedistance.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/util/kcdcompositedistance.h"
#include "kcd_mesh/mesh_test_support.h"

namespace {

using kcdtest::Composite;
using kcdtest::Element;
using kcdtest::PlacedModel;

class CompositeDistanceTest : public kcdtest::CompositeTest {
protected:
    void SetUp() override
    {
        CompositeTest::SetUp();
        ASSERT_EQ(LokcTriangleMeshRegisterType(), kLokcGeometryTriangleMesh);
        LokcRegisterMeshPrimitiveApproximateDistances();
        LokcRegisterPrimitiveApproximateDistances();
        EXPECT_EQ(LokcCompositeRegisterDistance(), 1);
    }
    LokcDistanceResult measure(LokcModel *a, LokcModel *b)
    {
        LokcModelPairInit(&pair, a, b);
        LokcDistanceRequest request;
        LokcDistanceRequestInit(&request);
        LokcDistanceResult r{};
        r.distance = r.upperBound = DBL_MAX;
        r.triangle1 = r.triangle2 = -7;
        EXPECT_EQ(LokcApproximateDistance(&pair, &request, &r), 1);
        return r;
    }
    LokcModelPair pair;
};

// Two spheres in a composite against a box: the nearer sphere's distance,
// point 1 on it although its pair with the box runs box first.
TEST_F(CompositeDistanceTest, NearestElementGivesTheDistanceWithItsOwnPoint)
{
    Element left(LokcSphereCreate(1), -3, 0, 0), right(LokcSphereCreate(1), 3, 0, 0);
    Composite composite;
    ASSERT_EQ(composite.add(left), 1);
    ASSERT_EQ(composite.add(right), 2);
    composite.tm[13] = 10; // the composite at (0, 10, 0)
    composite.computeBounds();
    PlacedModel box(LokcBoxCreate(2, 2, 2));
    box.at(7, 10, 0);
    const LokcDistanceResult r = measure(composite.model, box.model);
    EXPECT_DOUBLE_EQ(r.distance, 2);
    EXPECT_DOUBLE_EQ(r.upperBound, 2);
    EXPECT_NEAR((r.point1 - lsVec3(4, 10, 0)).norm(), 0, 1e-12);
    EXPECT_NEAR((r.point2 - lsVec3(6, 10, 0)).norm(), 0, 1e-12);
    EXPECT_EQ(pair.model1, right.model); // the queried pair now holds the element
    EXPECT_EQ(pair.model2, box.model);
    // A disabled element is left out.
    right.model->mTemporaryDisabledStatus = 1;
    LokcModelPairInit(&pair, composite.model, box.model);
    EXPECT_DOUBLE_EQ(measure(composite.model, box.model).distance, 8);
}

// A box element against a triangle mesh, whose pair runs mesh first: the
// triangle index goes to triangle 2, point 1 stays on the box.
TEST_F(CompositeDistanceTest, SwappedElementPairHandsItsTriangleAcross)
{
    // The table's order for the mesh-box pair, as the mesh pair tests set it.
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    LokcInteractionTableSetElement(kLokcGeometryTriangleMesh, kLokcGeometryBox, &interactions, nullptr);
    LokcRegisterMeshPrimitiveApproximateDistances();
    meshtest::TestMesh mesh({{-5, -5, 0}, {5, -5, 0}, {0, 5, 0}}, {{0, 1, 2}});
    ASSERT_EQ(mesh.build(), 1);
    PlacedModel ground(mesh.geometry);
    mesh.geometry = nullptr; // the placed model's geometry pointer releases it
    Element block(LokcBoxCreate(1, 1, 1), 0, 0, 2);
    Composite composite(1);
    ASSERT_EQ(composite.add(block), 1);
    composite.computeBounds();
    const LokcDistanceResult r = measure(composite.model, ground.model);
    EXPECT_NEAR(r.distance, 1.5, 1e-12);
    EXPECT_NEAR(r.point1.z, 1.5, 1e-12);
    EXPECT_NEAR(r.point2.z, 0, 1e-12);
    EXPECT_EQ(r.triangle1, -1);
    EXPECT_EQ(r.triangle2, 0);
}

} // namespace
