/*
 * Implements the convex mesh geometry: a record that owns a hull polyhedron and a fatness radius,
 * with the vertex mean and a bounding radius worked out once at creation. The registry gets the
 * destroy, box, axis extremes, centre and radius, extreme point and mass property functions of the
 * type. Boxes come from hill climbs along each world axis taken into the local frame, and each of
 * the six direction slots keeps its last answer as the next start, so repeated calls at a similar
 * orientation climb only a few steps. The type id getters give -1 until LokcConvexMeshRegisterType
 * has run, and the hull constructors destroy their polyhedron themselves when no record can be
 * made.
 */
#include "kcd/src/convex/cxconvex.h"

#include <cmath>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kcd/src/convex/cnvhull.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/mesh/cxmassproperties.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

namespace {

// Stays -1 until registration, then holds whatever LokcGeometryRegisterType returned.
int16_t sConvexTypeId = -1;

// No type check: callers must pass a geometry that really is a CxConvex.
CxConvex *asConvex(LokcGeometry *g) { return static_cast<CxConvex *>(g); }

// The extreme of the polyhedron along the local direction, climbing from the
// start vertex, which then moves to the vertex found (the next call with a
// nearby direction starts next to its answer).
KaReal climb(CxConvex *convex, int slot, const lsVec3 &direction)
{
    KaReal value = 0;
    CnvVertex *found = CnvPolyhedronHillClimb(convex->polyhedron, convex->startVertices[slot], direction, &value);
    // Only a found vertex replaces the start, so a climb that finds nothing keeps the previous
    // start vertex.
    if (found)
        convex->startVertices[slot] = found;
    return value;
}

// The interval record of the placed geometry for the first `axes` axes:
// min_i = t_i - h(-axis i) - fatness, max_i = t_i + h(+axis i) + fatness, h
// the polyhedron's extreme along the world axis taken into the local frame.
void computeIntervals(CxConvex *convex, const lsTransform &tm, int axes, KaReal *interval)
{
    // The slot 2i serves the -axis climb and 2i + 1 the +axis climb, matching the startVertices
    // order -x, +x, -y, +y, -z, +z; with axes 2 the z slots are untouched.
    for (int i = 0; i < axes; ++i) {
        // World axis i in the local frame: its components are column i of
        // the rotation.
        lsVec3 axis(tm.m[0][i], tm.m[1][i], tm.m[2][i]);
        // low is the extreme along -axis, which is minus the least projection, so t - low is the
        // minimum. Example: identity rotation, translation 5, local x from -1 to 2, fatness 0.1
        // gives low 1, high 2 and the interval 3.9 to 7.1.
        const KaReal low = climb(convex, 2 * i, -axis);
        const KaReal high = climb(convex, 2 * i + 1, axis);
        // m[3][i] is the translation component along world axis i.
        interval[2 * i] = tm.m[3][i] - low - convex->fatness;
        interval[2 * i + 1] = tm.m[3][i] + high + convex->fatness;
    }
}

// NaN, infinities and negatives are refused; zero is accepted.
bool fatnessAccepted(KaReal fatness)
{
    if (std::isfinite(fatness) && fatness >= 0)
        return true;
    KaWarning(0, "LokcConvexMeshCreateHull: Fatness must be a finite number of 0 or more.\n");
    return false;
}

} // namespace

int16_t LokcConvexMeshRegisterType(void)
{
    sConvexTypeId = LokcGeometryRegisterType(kLokcGeometryConvex, "Convex", CxConvexDestroy, CxConvexGetAABB,
                                             CxShapeComputeAxisExtremes, CxShapeGetCenterAndRadius,
                                             CxConvexGetExtremePoint, CxConvexGetMassProperties);
    return sConvexTypeId;
}

int16_t LokcConvexMeshGetTypeId(void) { return sConvexTypeId; }

int16_t LokcuConvexMeshGetTypeId(void) { return sConvexTypeId; }

LokcGeometry *CxConvexCreate(CnvPolyhedron *polyhedron, KaReal fatness)
{
    // Checked before anything is allocated, so on this error the polyhedron stays with the caller.
    if (!polyhedron || polyhedron->vertices.count < 1 || !polyhedron->vertices.head) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "CxConvexCreate");
        return nullptr;
    }
    CxConvex *convex = static_cast<CxConvex *>(KaMemoryAPI.createZeroed(sizeof(CxConvex)));
    if (!convex) {
        LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, "CxConvex");
        return nullptr;
    }
    LokcGeometryInitObject(convex, kLokcGeometryConvex);
    convex->polyhedron = polyhedron;
    convex->fatness = fatness;

    const int n = polyhedron->vertices.count;
    lsVec3 centroid(0, 0, 0);
    for (int i = 0; i < n; ++i)
        centroid += polyhedron->vertices.head[i].position;
    // n is at least 1 by the check above, so this never divides by zero.
    centroid /= KaReal(n);
    KaReal largest = 0;
    for (int i = 0; i < n; ++i) {
        const KaReal d2 = (polyhedron->vertices.head[i].position - centroid).square_norm();
        if (d2 > largest)
            largest = d2;
    }
    convex->centroid[0] = centroid.x;
    convex->centroid[1] = centroid.y;
    convex->centroid[2] = centroid.z;
    // The radius is taken about the vertex mean, not a smallest sphere. Example: vertices (0,0,0)
    // and (2,0,0) give centroid (1,0,0), largest 1 and radius 1 + fatness.
    convex->boundingRadius = std::sqrt(largest) + fatness;
    // All six climb slots start at the first vertex; later box queries move them.
    for (int k = 0; k < 6; ++k)
        convex->startVertices[k] = &polyhedron->vertices.head[0];
    return convex;
}

LokcGeometry *CxConvexCreateRoundedSegment(KaReal fatness, KaReal h)
{
    CnvPolyhedron *segment = cnvCreateAxisSegmentPolyhedron(h);
    if (!segment)
        return nullptr;
    LokcGeometry *convex = CxConvexCreate(segment, fatness);
    // CxConvexCreate leaves a refused polyhedron to its caller, so the segment is freed here.
    if (!convex)
        cnvDestroyPolyhedron(segment);
    return convex;
}

LokcGeometry *LokcConvexMeshCreateHull(const KaReal *points, int count, const char *options, KaReal fatness)
{
    if (!fatnessAccepted(fatness))
        return nullptr;
    CnvPolyhedron *hull = cnvComputeHull(count, points, 1, options);
    if (!hull)
        return nullptr;
    LokcGeometry *convex = CxConvexCreate(hull, fatness);
    // The hull is freed here when no record could be made, for the same reason.
    if (!convex)
        cnvDestroyPolyhedron(hull);
    return convex;
}

LokcGeometry *LokcuConvexMeshCreateHullFromPoints(const KaReal *points, int count, KaReal fatness)
{
    return LokcConvexMeshCreateHull(points, count, nullptr, fatness);
}

LokcGeometry *LokcuConvexMeshCreateHullWithOptions(const KaReal *points, int count, KaReal fatness,
                                                  const char *const *options)
{
    // Only the first option text is passed on.
    return LokcConvexMeshCreateHull(points, count, options ? *options : nullptr, fatness);
}

KaReal LokcuConvexMeshGetFatnessRadius(LokcGeometry *geometry) { return asConvex(geometry)->fatness; }

CnvPolyhedron *CxConvexGetPolyhedron(LokcGeometry *geometry) { return asConvex(geometry)->polyhedron; }

KaReal CxConvexGetFatness(LokcGeometry *geometry) { return asConvex(geometry)->fatness; }

int LokcuConvexMeshGetPolygonCount(LokcGeometry *geometry) { return asConvex(geometry)->polyhedron->facets.count; }

int LokcuConvexMeshGetPolygonVertexCount(LokcGeometry *geometry, int polygon)
{
    return asConvex(geometry)->polyhedron->facets.head[polygon].vertices.count;
}

void LokcuConvexMeshGetPolygonVertex(LokcGeometry *geometry, int polygon, int corner, KaVector3 position)
{
    // Goes through the pointer accessor, so the indices are no more checked than there.
    const KaReal *p = LokcuConvexMeshGetPolygonVertexPtr(geometry, polygon, corner);
    position[0] = p[0];
    position[1] = p[1];
    position[2] = p[2];
}

KaReal *LokcuConvexMeshGetPolygonVertexPtr(LokcGeometry *geometry, int polygon, int corner)
{
    lsVec3 &p = asConvex(geometry)->polyhedron->facets.head[polygon].vertices.head[corner].position;
    return &p.x;
}

void LokcuConvexMeshGetPolygonNormal(LokcGeometry *geometry, int polygon, KaVector3 normal)
{
    const lsVec3 &n = asConvex(geometry)->polyhedron->facets.head[polygon].normal;
    normal[0] = n.x;
    normal[1] = n.y;
    normal[2] = n.z;
}

void CxConvexDestroy(LokcGeometry *geometry)
{
    if (!geometry)
        return;
    // The polyhedron is freed first, while the record that points to it still exists.
    cnvDestroyPolyhedron(asConvex(geometry)->polyhedron);
    KaMemoryAPI.destroy(geometry);
}

void CxConvexGetAABB(LokcGeometry *geometry, const KaReal *transform, KaVector3 min, KaVector3 max,
                     LokcInterval interval)
{
    // A refused transform leaves min, max and interval unwritten.
    if (!LokcCheckTransform(transform))
        return;
    computeIntervals(asConvex(geometry), *lsTransformFromMatrix(transform), 3, interval);
    LokcConvertBounds(interval, min, max);
}

void CxShapeComputeAxisExtremes(LokcGeometry *geometry, const KaReal *transform, KaReal bounds[4])
{
    if (!LokcCheckTransform(transform))
        return;
    computeIntervals(asConvex(geometry), *lsTransformFromMatrix(transform), 2, bounds);
}

void CxShapeGetCenterAndRadius(LokcGeometry *geometry, KaVector3 centre, KaReal *radius)
{
    const CxConvex *convex = asConvex(geometry);
    centre[0] = convex->centroid[0];
    centre[1] = convex->centroid[1];
    centre[2] = convex->centroid[2];
    *radius = convex->boundingRadius;
}

void CxConvexGetExtremePoint(LokcGeometry *geometry, const KaReal *transform, const KaVector3 direction,
                             KaVector3 point)
{
    const lsTransform &tm = *lsTransformFromMatrix(transform);
    lsVec3 local;
    // Only the inverse rotation is applied, since a direction has no position.
    tm.inverseRotate(lsVec3(direction[0], direction[1], direction[2]), local);
    // No stored start vertex is passed, so the six bound slots are left as they are.
    const CnvVertex *v = CnvPolyhedronHillClimb(asConvex(geometry)->polyhedron, nullptr, local, nullptr);
    lsVec3 world;
    tm.transformPoint(v->position, world);
    point[0] = world.x;
    point[1] = world.y;
    point[2] = world.z;
}

int16_t CxConvexGetMassProperties(LokcGeometry *geometry, KaReal *comTransform, KaReal *inertia, KaReal *volume)
{
    if (!geometry) {
        // The error is reported only in the debug configuration; otherwise the null geometry just
        // gives 0.
        if (KA_DEBUG)
            LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "CxConvex");
        return 0;
    }
    const CxConvex *convex = asConvex(geometry);
    const CnvPolyhedron *poly = convex->polyhedron;
    const lsVec3 centroid(convex->centroid[0], convex->centroid[1], convex->centroid[2]);

    // Each polygon is cut into the fan of its first corner; the triangles,
    // taken as (0, j + 2, j + 1), turn counter-clockwise seen from outside
    // (the corner loops turn clockwise), so every tetrahedron with its apex at
    // the centroid has a positive volume.
    long count = 0;
    // Polygons of fewer than three corners give no triangle. Example: a square gives 2 triangles,
    // a hexagon 4.
    for (int f = 0; f < poly->facets.count; ++f)
        if (poly->facets.head[f].vertices.count > 2)
            count += poly->facets.head[f].vertices.count - 2;
    CxMassProperties *records =
        count > 0 ? static_cast<CxMassProperties *>(KaMemoryAPI.create(sizeof(CxMassProperties) * size_t(count)))
                  : nullptr;
    // With no triangles records stays null, and the sums below run over zero records.
    if (count > 0 && !records) {
        LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, "CxConvexGetMassProperties");
        return 0;
    }
    int k = 0;
    for (int f = 0; f < poly->facets.count; ++f) {
        const CnvFacet &facet = poly->facets.head[f];
        for (int j = 0; j + 2 < facet.vertices.count; ++j) {
            // Corners are taken relative to the centroid so that every tetrahedron has its apex at
            // the origin.
            const lsVec3 a = facet.vertices.head[0].position - centroid;
            const lsVec3 b = facet.vertices.head[j + 2].position - centroid;
            const lsVec3 c = facet.vertices.head[j + 1].position - centroid;
            const KaVector3 av = {a.x, a.y, a.z}, bv = {b.x, b.y, b.z}, cv = {c.x, c.y, c.z};
            CxTetrahedronMassProperties(&records[k++], av, bv, cv);
        }
    }
    CxMassProperties total;
    // k equals count here, every fan triangle having been recorded.
    CxTriangleMeshComputeMassProperties(records, k, &total);
    KaMemoryAPI.destroy(records);

    *volume = total.volume;
    LokcWriteIdentity(comTransform);
    // The summed centre is relative to the centroid, which is added back to give the geometry
    // frame.
    comTransform[12] = total.centre[0] + centroid.x;
    comTransform[13] = total.centre[1] + centroid.y;
    comTransform[14] = total.centre[2] + centroid.z;
    // The inertia is copied as nine values, a 3 by 3 matrix.
    for (int i = 0; i < 9; ++i)
        inertia[i] = total.inertia[i];
    return 1;
}
