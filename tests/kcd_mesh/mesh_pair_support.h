#ifndef MESH_PAIR_SUPPORT_H
#define MESH_PAIR_SUPPORT_H

// Scenes for the pair tests of triangle meshes against primitives, height
// fields and triangle lists: meshes with their neighbour (edge) values, the
// framework with every type and the mesh interactions registered, and models
// placed by transforms the test owns.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "kcd/kcd_pair_contract.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/mesh/ixtrianglemeshprimitives.h"
#include "kcd/src/mesh/ixtrianglemeshsurfaces.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/kcdtrianglelist.h"
#include "kcd_mesh/mesh_test_support.h"

namespace meshpair {

using meshtest::Face;
using meshtest::Point;

// The neighbour values of every shared edge: cosine n . n', sine
// (n x n') . unit(edge), positive at a convex edge; border edges keep -2.
inline void setEdgeValues(meshtest::TestMesh &mesh)
{
    for (int t = 0; t < mesh.count(); ++t)
        for (int j = 0; j < 3; ++j) {
            CxHalfEdge &h = mesh.halfEdges[3 * t + j];
            if (h.twin < 0)
                continue;
            const lsVec3 n = mesh.computedNormal(t), m = mesh.computedNormal(h.twin / 3);
            lsVec3 edge = mesh.points[mesh.faces[t][(j + 1) % 3]] - mesh.points[mesh.faces[t][j]], nm;
            edge.normalize();
            n.cross(m, nm);
            h.edgeCosine = static_cast<float>(n.dot(m));
            h.edgeSine = static_cast<float>(nm.dot(edge));
        }
}

// An n x n grid of squares of side `cell` centred on the origin, heights from
// h(x, y), two triangles a square, facing +z.
inline void gridSurface(int n, KaReal cell, const std::function<KaReal(KaReal, KaReal)> &h,
                        std::vector<Point> &points, std::vector<Face> &faces)
{
    points.clear();
    faces.clear();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const KaReal x = (i - n / 2.0) * cell, y = (j - n / 2.0) * cell;
            points.push_back({x, y, h(x, y)});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            faces.push_back({a, b, d});
            faces.push_back({a, d, c});
        }
}

inline KaReal flat(KaReal, KaReal) { return 0; }

// The framework with every built-in type and the interactions of the mesh
// against primitives, height fields and triangle lists.
class MeshPairTest : public kcdtest::PrimitiveTest {
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        LokcTriangleMeshRegisterType();
        LokcRGHeightFieldRegisterType();
        ASSERT_EQ(LokcTriangleMeshRegisterInteractions(), 1);
        ASSERT_EQ(LokcTriangleMeshCapsuleRegister(), 1);
        ASSERT_EQ(LokcTriangleMeshRGHeightFieldRegister(), 1);
        ASSERT_EQ(LokcTriangleMeshTriangleListRegister(), 1);
        kcdtest::identity(meshTm_);
        kcdtest::identity(otherTm_);
        LokcRequestInit(&request_);
    }
    void TearDown() override
    {
        if (meshModel_)
            LokcModelDestroy(meshModel_);
        if (otherModel_)
            LokcModelDestroy(otherModel_);
        other_.reset();
        mesh_.release();
        PrimitiveTest::TearDown();
    }

    // Builds the mesh (with edge values) from points and faces.
    void makeMesh(const std::vector<Point> &points, const std::vector<Face> &faces)
    {
        mesh_.assign(points, faces);
        ASSERT_EQ(mesh_.build(), 1);
        setEdgeValues(mesh_);
    }
    // The pair (mesh first) with the other geometry, which the fixture owns;
    // the mesh is placed by meshTm_, the other by otherTm_.
    void makePair(LokcGeometry *other)
    {
        other_.reset(other);
        if (meshModel_)
            LokcModelDestroy(meshModel_);
        if (otherModel_)
            LokcModelDestroy(otherModel_);
        meshModel_ = LokcModelCreate(mesh_.geometry);
        otherModel_ = LokcModelCreate(other);
        LokcModelSetTransformPtr(meshModel_, meshTm_);
        LokcModelSetTransformPtr(otherModel_, otherTm_);
        LokcModelPairInit(&pair_, meshModel_, otherModel_);
        LokcHelloWithRequest(&pair_, &request_);
    }
    // LokcIntersect into the result; its touch.
    int intersect(LokcIntersectResult &result)
    {
        EXPECT_EQ(LokcIntersect(&pair_, &result), 1);
        return result.touch;
    }
    lsVec3 up() const { return lsTransformFromMatrix(meshTm_)->axis(2); }

    meshtest::TestMesh mesh_;
    kcdtest::GeometryPtr other_;
    KaMatrix4 meshTm_, otherTm_;
    LokcModel *meshModel_ = nullptr, *otherModel_ = nullptr;
    LokcModelPair pair_;
    LokcRequest request_;
};

// otherTm = the mesh's transform followed by a local placement: the other
// model at `local` (mesh frame) with its axes rotated by `axes` (rows).
inline void placeInMesh(const KaMatrix4 meshTm, const lsVec3 &local, const KaReal axes[9], KaMatrix4 otherTm)
{
    const lsTransform &M = *lsTransformFromMatrix(meshTm);
    lsTransform &O = *lsTransformFromMatrix(otherTm);
    for (int i = 0; i < 3; ++i) {
        lsVec3 row(axes[3 * i], axes[3 * i + 1], axes[3 * i + 2]), world;
        M.transformVector(row, world);
        O.m[i][0] = world.x, O.m[i][1] = world.y, O.m[i][2] = world.z, O.m[i][3] = 0;
    }
    lsVec3 p;
    M.transformPoint(local, p);
    O.m[3][0] = p.x, O.m[3][1] = p.y, O.m[3][2] = p.z, O.m[3][3] = 1;
}

const KaReal kIdentityAxes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const KaReal kAxisAlongX[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0}; // local z along the mesh's x

} // namespace meshpair

#endif
