// Where the triangle-mesh pair tests are registered.

#include <gtest/gtest.h>

#include "api/collision/zkframeregisterallinteractions.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/convex/ixtrianglemeshconvex.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/mesh/ixtrianglemeshprimitives.h"
#include "kcd/src/mesh/ixtrianglemeshsurfaces.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/primitives/kcdtrianglelist.h"
#include "kcd/src/util/kcdcompositegeometry.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_meshpairregistration {

namespace {

// Checks which intersect functions the interaction table holds for triangle-mesh pairs, and how
// they are stored. Each Expected names a second geometry type and the function its pair should
// hold. expectElement looks up both orders of the pair and checks the function and the swap flag.
// For the mesh-first order it also checks that the other function slots are empty. The fixture
// registers the geometry types, and each test then installs the pairs its own way before checking.
struct Expected {
    int second;
    LokcIntersectFn intersect;
};
// The pairs that LokcTriangleMeshRegisterInteractions installs by itself.
const Expected kHub[] = {{kLokcGeometryPlane, LokcTriangleMeshPlaneIntersect},
                         {kLokcGeometrySphere, LokcTriangleMeshSphereIntersect},
                         {kLokcGeometryBox, LokcTriangleMeshBoxIntersect},
                         {kLokcGeometryCylinder, LokcTriangleMeshCylinderIntersect}};
// The pairs that the hub call leaves empty; each needs its own register call.
const Expected kDirect[] = {{kLokcGeometryCapsule, LokcTriangleMeshCapsuleIntersect},
                            {kLokcGeometryRGHeightField, LokcTriangleMeshRGHeightFieldIntersect},
                            {kLokcGeometryTriangleList, LokcTriangleMeshTriangleListIntersect}};

// The element (mesh, second) holds the intersect function alone; the element
// the other way round holds it too, with the models exchanged.
void expectElement(const Expected &e)
{
    const LokcInteractionTableElement *forward = LokcInteractionTableGetElement(kLokcGeometryTriangleMesh, e.second);
    const LokcInteractionTableElement *backward = LokcInteractionTableGetElement(e.second, kLokcGeometryTriangleMesh);
    EXPECT_EQ(forward->interactions.intersectFn, e.intersect) << e.second;
    // With swap 0 the mesh model goes first as stored. The reverse element, with swap 1, reuses
    // the same function with the models exchanged.
    EXPECT_EQ(forward->swap, 0);
    EXPECT_EQ(forward->interactions.helloFn, nullptr);
    EXPECT_EQ(forward->interactions.pathIntersectFn, nullptr);
    EXPECT_EQ(forward->interactions.safetimeFn, nullptr);
    EXPECT_EQ(backward->interactions.intersectFn, e.intersect);
    EXPECT_EQ(backward->swap, 1);
}

class MeshPairRegistration : public kcdtest::PrimitiveTest {
protected:
    // The triangle-mesh pairs checked here are not registered by the fixture. This lets the first
    // test see the direct pairs still empty before their own calls.
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        LokcTriangleMeshRegisterType();
        LokcConvexMeshRegisterType();
        LokcRGHeightFieldRegisterType();
        LokcTriangleMeshConvexRegister();
        LokcCompositeRegisterType();
    }
};

} // namespace

TEST_F(MeshPairRegistration, HubRegistersThePlaneSphereBoxAndCylinderPairsOnly)
{
    ASSERT_EQ(LokcTriangleMeshRegisterInteractions(), 1);
    for (const Expected &e : kHub)
        expectElement(e);
    // Before their own register calls, the direct pairs hold no intersect function.
    for (const Expected &e : kDirect)
        EXPECT_EQ(LokcInteractionTableGetElement(kLokcGeometryTriangleMesh, e.second)->interactions.intersectFn,
                  nullptr);
    EXPECT_EQ(LokcTriangleMeshCapsuleRegister(), 1);
    EXPECT_EQ(LokcTriangleMeshRGHeightFieldRegister(), 1);
    EXPECT_EQ(LokcTriangleMeshTriangleListRegister(), 1);
    for (const Expected &e : kDirect)
        expectElement(e);
}

TEST_F(MeshPairRegistration, FrameRegistrationInstallsEveryMeshPair)
{
    // This one frame-wide call must install all seven pairs, in both orders, with no other
    // registration.
    Zk::ZkFrameRegisterAllInteractions(nullptr);
    for (const Expected &e : kHub)
        expectElement(e);
    for (const Expected &e : kDirect)
        expectElement(e);
}

} // namespace test_meshpairregistration
