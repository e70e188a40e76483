#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "collision_startup.h"
#include "kcd/kcd_pair_contract.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdcompositemodel.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd_mesh/mesh_test_support.h"
#include "pair_intersect.h"
#include "pair_placement.h"

// A triangle mesh against a plane: only triangles crossing the plane give
// contact points, so a mesh sunk wholly below the plane used to touch with
// no contact at all and fall on through it. Its lowest corner, the mesh's
// deepest point, now stands in: one contact there, at its own signed height
// (negative), with the plane's normal. A mesh crossing the plane keeps its
// crossing points alone.

namespace test_mesh_below_plane {

typedef long double Wide;

// A closed, outward-facing tetrahedron (m).
const std::vector<meshtest::Point> kCorners = {{0.3, -0.2, -0.25}, {-0.35, 0.1, -0.1}, {0.05, 0.4, 0.05},
                                               {0.02, -0.05, 0.45}};
const std::vector<meshtest::Face> kFaces = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};

// The mesh (alone or as a composite's one element) and a tilted plane.
struct MeshAndPlane {
    meshtest::TestMesh mesh{kCorners, kFaces};
    KaMatrix4 meshTm, planeTm, elementRelative, elementGlobal;
    LokcModel *meshModel = nullptr, *composite = nullptr, *plane = nullptr;
    LokcGeometry *planeGeometry = nullptr;

    MeshAndPlane(const lsTransform &meshPlacement, const lsTransform &planePlacement, bool inComposite)
    {
        mesh.build();
        for (int k = 0; k < 16; ++k) {
            meshTm[k] = meshPlacement.elements()[k];
            planeTm[k] = planePlacement.elements()[k];
        }
        kcdtest::identity(elementRelative);
        kcdtest::identity(elementGlobal);
        meshModel = LokcModelCreate(mesh.geometry);
        if (inComposite) {
            LokcModelSetTransformPtr(meshModel, elementGlobal);
            composite = LokcCompositeModelCreate(1);
            LokcModelSetTransformPtr(composite, meshTm);
            LokcCompositeModelAddElement(composite, meshModel, elementRelative);
            LokcCompositeModelUpdateTransforms(composite);
        } else {
            LokcModelSetTransformPtr(meshModel, meshTm);
        }
        planeGeometry = LokcPlaneCreate();
        plane = LokcModelCreate(planeGeometry);
        LokcModelSetTransformPtr(plane, planeTm);
        KaVector3 min, max;
        LokcModelComputeAABB(first(), min, max);
        LokcModelComputeAABB(plane, min, max);
    }
    ~MeshAndPlane()
    {
        LokcModelDestroy(plane);
        LokcGeometryDestroy(planeGeometry);
        if (composite)
            LokcCompositeModelDestroy(composite);
        LokcModelDestroy(meshModel);
    }
    MeshAndPlane(const MeshAndPlane &) = delete;
    MeshAndPlane &operator=(const MeshAndPlane &) = delete;

    LokcModel *first() const { return composite ? composite : meshModel; }
    // The corners in the world, and their signed heights over the plane (its
    // z axis through its origin), in long double.
    lsVec3 corner(int i) const
    {
        lsVec3 c;
        lsTransformFromMatrix(meshTm)->transformPoint(mesh.points[i], c);
        return c;
    }
    Wide height(const lsVec3 &p) const
    {
        return static_cast<Wide>(planeTm[8]) * (static_cast<Wide>(p.x) - planeTm[12]) +
               static_cast<Wide>(planeTm[9]) * (static_cast<Wide>(p.y) - planeTm[13]) +
               static_cast<Wide>(planeTm[10]) * (static_cast<Wide>(p.z) - planeTm[14]);
    }
    lsVec3 planeNormal() const { return lsVec3(planeTm[8], planeTm[9], planeTm[10]); }
};

// A placement: the plane tilted about an axis through the origin, the mesh
// turned and carried so that its highest corner lies `top` above the plane
// (negative: below) and its middle `lateral` metres along the plane.
struct Placement {
    const char *what;
    lsVec3 planeAxis;
    KaReal planeTilt; // rad
    lsVec3 meshAxis;
    KaReal meshTurn; // rad
    KaReal top;      // m
    KaReal lateral;  // m
    bool inComposite;
};

lsTransform place(const Placement &p, lsTransform &planeOut)
{
    lsVec3 a = p.planeAxis, b = p.meshAxis;
    a.normalize();
    b.normalize();
    planeOut = collisiontest::rotation(a, p.planeTilt);
    lsTransform mesh = collisiontest::rotation(b, p.meshTurn);
    const lsVec3 n(planeOut.elements()[8], planeOut.elements()[9], planeOut.elements()[10]);
    const lsVec3 along(planeOut.elements()[0], planeOut.elements()[1], planeOut.elements()[2]);
    KaReal highest = -1e300;
    for (const meshtest::Point &q : kCorners) {
        lsVec3 c;
        mesh.transformPoint(lsVec3(q[0], q[1], q[2]), c);
        highest = std::max(highest, n.dot(c));
    }
    const lsVec3 shift = n * (p.top - highest) + along * p.lateral;
    KaReal *m = const_cast<KaReal *>(mesh.elements());
    m[12] = shift.x;
    m[13] = shift.y;
    m[14] = shift.z;
    return mesh;
}

class MeshBelowPlane : public ::testing::Test {
protected:
    collisiontest::CollisionModule module_;
};

// Wholly below, tilted, at depths from a hair to far down, the mesh alone and
// as a composite's element: touch, and the deepest contact at the lowest
// corner (on the mesh), its separation that corner's signed height to 1e-12
// of it, its normal the plane's.
TEST_F(MeshBelowPlane, SunkMeshGivesItsLowestCorner)
{
    const Placement cases[] = {
        {"level plane, just under", {1, 0, 0}, 0, {1, 2, 3}, 0.7, -1e-6, 0, false},
        {"tilted plane, a hand below", {1, 1, 0}, 0.4, {-1, 0, 2}, 1.9, -0.15, 0.3, false},
        {"steep plane, far below", {0, 1, 1}, 1.2, {2, -1, 1}, -2.4, -40, -3, false},
        {"plane upside down, below its side", {1, 0, 0.2}, 3.0, {0, 1, 0}, 0.9, -2.5, 1, false},
        {"composite's mesh, tilted, below", {1, 1, 0}, 0.4, {-1, 0, 2}, 1.9, -0.6, 0.3, true},
    };
    for (const Placement &c : cases) {
        SCOPED_TRACE(c.what);
        lsTransform planePlacement;
        const lsTransform meshPlacement = place(c, planePlacement);
        MeshAndPlane scene(meshPlacement, planePlacement, c.inComposite);
        int lowest = 0;
        for (int i = 1; i < 4; ++i)
            if (scene.height(scene.corner(i)) < scene.height(scene.corner(lowest)))
                lowest = i;
        const Wide depth = scene.height(scene.corner(lowest));
        ASSERT_LT(depth, 0);
        for (int capacity : {1, 4}) {
            LokcRequest request;
            LokcRequestInit(&request);
            request.contactMaxCount = capacity;
            collisiontest::Intersect run(scene.first(), scene.plane, capacity, &request);
            const LokcIntersectResult &r = run.result();
            EXPECT_EQ(r.touch, 1);
            ASSERT_GE(r.contactCount, 1);
            const LokcContact &k = r.contacts[0];
            const KaReal slack = 1e-12 * static_cast<KaReal>(std::fabs(depth));
            EXPECT_NEAR(k.separation, static_cast<KaReal>(depth), slack);
            EXPECT_NEAR((k.position - scene.corner(lowest)).norm(), 0, slack);
            EXPECT_NEAR((k.normal - scene.planeNormal()).norm(), 0, 1e-12);
            EXPECT_NEAR((r.normal - scene.planeNormal()).norm(), 0, 1e-12);
            EXPECT_EQ(k.dims, 2); // the plane's face, the mesh's vertex
        }
    }
}

// Crossing the plane (one corner below, or two): the contacts are the
// crossing points on the plane, each with the depth of its triangle's lowest
// corner; no corner below the plane is a contact.
TEST_F(MeshBelowPlane, CrossingMeshKeepsItsCrossingPoints)
{
    const Placement cases[] = {
        {"one corner below a tilted plane", {1, 1, 0}, 0.4, {-1, 0, 2}, 1.9, 0.42, 0.3, false},
        {"half sunk under a steep plane", {0, 1, 1}, 1.2, {2, -1, 1}, -2.4, 0.25, -3, false},
    };
    for (const Placement &c : cases) {
        SCOPED_TRACE(c.what);
        lsTransform planePlacement;
        const lsTransform meshPlacement = place(c, planePlacement);
        MeshAndPlane scene(meshPlacement, planePlacement, c.inComposite);
        std::vector<Wide> below; // the depths of the corners below the plane
        for (int i = 0; i < 4; ++i)
            if (scene.height(scene.corner(i)) < 0)
                below.push_back(scene.height(scene.corner(i)));
        ASSERT_FALSE(below.empty());
        ASSERT_LT(below.size(), 4u);
        LokcRequest request;
        LokcRequestInit(&request);
        request.contactMaxCount = 8;
        collisiontest::Intersect run(scene.first(), scene.plane, 8, &request);
        const LokcIntersectResult &r = run.result();
        EXPECT_EQ(r.touch, 1);
        ASSERT_GE(r.contactCount, 3);
        for (int i = 0; i < r.contactCount; ++i) {
            const LokcContact &k = r.contacts[i];
            EXPECT_NEAR(static_cast<KaReal>(scene.height(k.position)), 0, 1e-12) << "contact " << i;
            bool aCornersDepth = false;
            for (Wide d : below)
                aCornersDepth = aCornersDepth || std::fabs(static_cast<Wide>(k.separation) - d) <= 1e-12L * -d;
            EXPECT_TRUE(aCornersDepth) << "contact " << i << " separation " << k.separation;
        }
    }
}

} // namespace test_mesh_below_plane
