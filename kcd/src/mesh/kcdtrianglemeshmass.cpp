/*
 * Computes unit-density volume, centre of mass and inertia of the solid a triangle surface
 * encloses. Each triangle forms a tetrahedron with apex s, the mean of all corners. Each
 * tetrahedron's record is computed in coordinates relative to s, and the records are summed. The
 * combined centre is then shifted back by s. First, an area-weighted normal sum only warns when
 * the surface looks open.
 */
#include <cmath>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/mesh/cxmassproperties.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

// The solid the surface encloses, at unit density: one tetrahedron per
// triangle with its apex at the mean corner s, summed with signed volumes.
int16_t CxTriangleMeshGetMassProperties(LokcGeometry *geometry, KaReal *comTransform, KaReal *inertia,
                                        KaReal *volume)
{
    const CxTriangleMesh *mesh = static_cast<CxTriangleMesh *>(geometry);
    const int n = mesh->mTriangleCount;
    // Outputs are reset before any early return, so an empty mesh or a failed allocation leaves
    // identity, zero inertia and zero volume.
    LokcWriteIdentity(comTransform);
    LokcWriteDiagonalInertia(inertia, 0, 0, 0);
    *volume = 0;
    if (n < 1)
        return 0;

    lsVec3 s(0, 0, 0);
    for (long k = 0; k < 3 * static_cast<long>(n); ++k)
        s += *mesh->mHalfEdges[k].vertex;
    // Shared vertices count once per corner. For one triangle (0,0,0),(3,0,0),(0,3,0), s =
    // (1,1,0).
    s = s * (1.0 / (3.0 * n));

    // A closed surface's area-weighted normals cancel.
    lsVec3 g(0, 0, 0);
    KaReal totalArea = 0;
    for (int t = 0; t < n; ++t) {
        const KaReal area = CxTriangleMeshGetTriangleArea(mesh, t);
        // Stored normals are trusted only when built; otherwise each normal is computed from the
        // corners.
        const lsVec3 normal = CxTriangleMeshIsBuilt(mesh) ? mesh->mNormals[t] : CxTriangleMeshComputeNormal(mesh, t);
        g.addScaled(area, normal);
        totalArea += area;
    }
    g = g * (1 / totalArea);
    // For a closed cube the opposite faces cancel and g is 0. The check only informs and never
    // stops the computation.
    if (g.norm() > 1e-7)
        KaInfo(1, "TriangleMesh: mesh volume seems not to be closed. Mass properties might be inacurate.\n");

    // Scratch space holds one record per triangle and is freed right after combining.
    CxMassProperties *records = static_cast<CxMassProperties *>(KaMemoryAPI.create(n * sizeof(CxMassProperties)));
    if (!records) {
        LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, "CxMassProperties");
        return 0;
    }
    for (int t = 0; t < n; ++t) {
        const lsVec3 *p, *q, *r;
        CxTriangleMeshGetTriangleVertices(mesh, t, &p, &q, &r);
        const lsVec3 a = *p - s, b = *q - s, c = *r - s;
        const KaVector3 av = {a.x, a.y, a.z}, bv = {b.x, b.y, b.z}, cv = {c.x, c.y, c.z};
        CxTetrahedronMassProperties(&records[t], av, bv, cv);
    }
    CxMassProperties sum;
    CxTriangleMeshComputeMassProperties(records, n, &sum);
    KaMemoryAPI.destroy(records);

    *volume = sum.volume;
    for (int j = 0; j < 3; ++j)
        comTransform[12 + j] = s[j] + sum.centre[j];
    for (int k = 0; k < 9; ++k)
        inertia[k] = sum.inertia[k];
    return 1;
}
