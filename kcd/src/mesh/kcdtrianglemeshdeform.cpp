/*
 * Refits the mesh's tree of boxes after the caller has moved vertices, and sets or reads the
 * tree's shape parameters. Both deform entry points share one check that needs a built tree and
 * finite vertices. They then refit boxes and recompute the local bounds. The whole-mesh refit also
 * recomputes every stored normal. The subtree height is only stored here, for the next build to
 * read.
 */
#include "kaglobals/include/kamessage.h"
#include "kcd/src/mesh/bvtree.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/mesh/kcdtrianglemeshinternal.h"

namespace {

// A deformation needs a tree and finite vertices; says why not otherwise.
CxTriangleMesh *deformableMesh(LokcGeometry *geometry, const char *operation)
{
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh");
    if (!mesh)
        return nullptr;
    if (!mesh->mTree) {
        KaWarning(0, "%s(): the mesh is not built; nothing refit.\n", operation);
        return nullptr;
    }
    // A bad vertex would spread non-finite values into every box above it, so the whole refit is
    // refused.
    const int bad = CxTriangleMeshFindBadVertex(mesh);
    if (bad >= 0) {
        KaWarning(0, "%s(): triangle %d has a vertex that is missing or not a finite number; nothing refit.\n",
                  operation, bad);
        return nullptr;
    }
    return mesh;
}

} // namespace

void CxTriangleMeshDeform(LokcGeometry *geometry)
{
    CxTriangleMesh *mesh = deformableMesh(geometry, "CxTriangleMeshDeform");
    if (!mesh)
        return;
    // Boxes are refit first. The local bounds and normals are then recomputed from the same moved
    // vertices.
    mesh->mTree->refit(mesh->mTree->root());
    CxTriangleMeshUpdateLocalBounds(mesh);
    // Normals are optional (null when the caller installed none); when present, the caller's array
    // is overwritten in place.
    if (mesh->mNormals)
        for (int t = 0; t < mesh->mTriangleCount; ++t)
            mesh->mNormals[t] = CxTriangleMeshComputeNormal(mesh, t);
}

void CxTriangleMeshDeformInBoundingBox(LokcGeometry *geometry, KaReal xMin, KaReal yMin, KaReal zMin, KaReal xMax,
                                       KaReal yMax, KaReal zMax)
{
    CxTriangleMesh *mesh = deformableMesh(geometry, "CxTriangleMeshDeformInBoundingBox");
    if (!mesh)
        return;
    // The corners (0,0,0) and (2,4,6) give half extents (1,2,3), a centre at (1,2,3) and a
    // translation of (-1,-2,-3).
    const lsVec3 halfExtents((xMax - xMin) / 2, (yMax - yMin) / 2, (zMax - zMin) / 2);
    lsTransform toBox;
    // Identity rotation, so the query box stays axis-aligned; only the translation row 3 moves the
    // mesh frame onto the box centre.
    toBox.setIdentity();
    toBox.m[3][0] = -(xMax + xMin) / 2;
    toBox.m[3][1] = -(yMax + yMin) / 2;
    toBox.m[3][2] = -(zMax + zMin) / 2;
    mesh->mTree->refitInBox(mesh->mTree->root(), halfExtents, toBox);
    CxTriangleMeshUpdateLocalBounds(mesh);
}

void CxTriangleMeshSetOBBSubtreeHeight(LokcGeometry *geometry, int height)
{
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh");
    if (mesh)
        mesh->mOBBSubtreeHeight = height;
}

void CxTriangleMeshGetOBBDepth(LokcGeometry *geometry, int *minDepth, int *maxDepth)
{
    *minDepth = *maxDepth = 0;
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh");
    // The root is passed depth 0.
    if (mesh && mesh->mTree)
        mesh->mTree->getDepth(mesh->mTree->root(), minDepth, maxDepth, 0);
}
