/*
 * Implements the triangle-list type. Every shape query treats it as a solid axis-aligned box with
 * corners mMin and mMax in its own frame. The triangles themselves reach the pair tests only
 * through the host's generator callbacks. The half extents and bounding radius are derived from
 * the corners, and both box setters refresh them through the bounding-radius helper. The remaining
 * accessors store or return the host's pointers, generators and counts, and destruction frees only
 * the record.
 */
#include "kcd/src/primitives/kcdtrianglelist.h"

#include <cmath>
#include <cstring>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

namespace {

int16_t sTriangleListTypeId = -1;

// This is an unchecked downcast, so the caller must pass a triangle list.
LokcTriangleList *asList(LokcGeometry *g) { return static_cast<LokcTriangleList *>(g); }

void triangleListUpdateBoundingRadius(LokcTriangleList *list)
{
    const KaReal *h = list->mRadii;
    // This is half the box diagonal, measured from the box centre; e.g. half extents (3, 4, 0)
    // give 5.
    list->mBoundingRadius = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
}

} // namespace

LokcGeometry *LokcTriangleListCreate(KaReal dx, KaReal dy, KaReal dz, LokcTriangleListSphereGeneratorFn sphere,
                                     LokcTriangleListBoxGeneratorFn box, LokcTriangleListSegmentGeneratorFn segment)
{
    // The check comes before allocation, so a refusal leaves nothing to free.
    if (!sphere)
        return nullptr;
    LokcTriangleList *list = static_cast<LokcTriangleList *>(KaMemoryAPI_create(sizeof(LokcTriangleList)));
    if (!list)
        return nullptr;
    // The base is initialised first; SetDimensions then fills the corners, half extents and
    // bounding radius.
    LokcGeometryInitObject(list, kLokcGeometryTriangleList);
    LokcTriangleListSetDimensions(list, dx, dy, dz);
    list->mSegmentStep = 0;
    list->mUserTriangles = nullptr;
    list->mUserTriangleCount = 0;
    list->mUserTriangleCapacity = 0;
    list->mHostWord = 0;
    list->mTriangleBin = nullptr;
    list->mLastGeneratedCell = -1;
    list->mSphereGenerator = sphere;
    list->mBoxGenerator = box;
    list->mSegmentGenerator = segment;
    list->mIndexGenerator = nullptr;
    return list;
}

void LokcTriangleListSetDimensions(LokcGeometry *g, KaReal dx, KaReal dy, KaReal dz)
{
    LokcTriangleList *list = asList(g);
    const KaReal d[3] = {dx, dy, dz};
    for (int i = 0; i < 3; ++i) {
        // e.g. dx = 4 gives half extent 2 and corners -2 and 2; any off-centre box set earlier is
        // replaced.
        list->mRadii[i] = d[i] / 2;
        list->mMin[i] = -list->mRadii[i];
        list->mMax[i] = list->mRadii[i];
    }
    triangleListUpdateBoundingRadius(list);
}

void LokcTriangleListSetAABB(LokcGeometry *g, const KaVector3 min, const KaVector3 max)
{
    LokcTriangleList *list = asList(g);
    for (int i = 0; i < 3; ++i) {
        list->mMin[i] = min[i];
        list->mMax[i] = max[i];
        // e.g. min (0, 0, 0) and max (2, 4, 6) give half extents 1, 2, 3 and a bounding radius of
        // sqrt(14), about 3.74.
        list->mRadii[i] = (max[i] - min[i]) / 2;
    }
    triangleListUpdateBoundingRadius(list);
}

void LokcTriangleListGetDimensions(LokcGeometry *g, KaReal *dx, KaReal *dy, KaReal *dz)
{
    const LokcTriangleList *list = asList(g);
    *dx = list->mMax[0] - list->mMin[0];
    *dy = list->mMax[1] - list->mMin[1];
    *dz = list->mMax[2] - list->mMin[2];
}

KaReal LokcTriangleListGetBoundingRadius(LokcGeometry *g) { return asList(g)->mBoundingRadius; }

// Returns a pointer into the record; writing through it changes neither the corners nor the
// bounding radius.
KaReal *LokcTriangleListGetRadii(LokcGeometry *g) { return asList(g)->mRadii; }

void *LokcTriangleListGetTriangleBin(LokcGeometry *g) { return asList(g)->mTriangleBin; }

void LokcTriangleListSetTriangleBin(LokcGeometry *g, void *bin) { asList(g)->mTriangleBin = bin; }

void LokcTriangleListSetUserTriangles(LokcGeometry *g, LokcUserTriangle *triangles, int count, int capacity)
{
    LokcTriangleList *list = asList(g);
    // Only the pointer is stored; the array is not copied.
    list->mUserTriangles = triangles;
    list->mUserTriangleCount = count;
    list->mUserTriangleCapacity = capacity;
}

void LokcTriangleListGetUserTriangles(LokcGeometry *g, LokcUserTriangle **triangles, int *count, int *capacity)
{
    const LokcTriangleList *list = asList(g);
    if (triangles)
        *triangles = list->mUserTriangles;
    if (count)
        *count = list->mUserTriangleCount;
    if (capacity)
        *capacity = list->mUserTriangleCapacity;
}

void LokcTriangleListSetSphereGenerator(LokcGeometry *g, LokcTriangleListSphereGeneratorFn generator)
{
    // The sphere-list test calls it unchecked.
    if (!generator) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcTriangleListSphereGeneratorFn");
        return;
    }
    asList(g)->mSphereGenerator = generator;
}

void LokcTriangleListSetBoxGenerator(LokcGeometry *g, LokcTriangleListBoxGeneratorFn generator)
{
    // A null generator is accepted here, unlike the sphere generator.
    asList(g)->mBoxGenerator = generator;
}

void LokcTriangleListSetIndexGenerator(LokcGeometry *g, LokcTriangleListIndexGeneratorFn generator)
{
    asList(g)->mIndexGenerator = generator;
}

void LokcTriangleListQueryInit(LokcTriangleListQuery *query)
{
    if (query)
        std::memset(query, 0, sizeof(*query));
}

// The user triangles and the bin remain the host's and are not freed.
void LokcTriangleListDestroy(LokcGeometry *g) { KaMemoryAPI_destroy(g); }

void LokcTriangleListGetBounds(LokcGeometry *g, const KaReal *transform, KaVector3 min, KaVector3 max,
                               LokcInterval interval)
{
    if (!LokcCheckTransform(transform))
        return;
    const LokcTriangleList *list = asList(g);
    const lsTransform &tm = *lsTransformFromMatrix(transform);
    // The local box centre is min + half extents, which equals (min + max) / 2.
    lsVec3 centre(list->mRadii[0] + list->mMin[0], list->mRadii[1] + list->mMin[1], list->mRadii[2] + list->mMin[2]);
    tm.transformPoint(centre, centre);
    // e.g. identity rotation, t = (10, 0, 0), min (0, 0, 0), max (2, 2, 2): centre (11, 1, 1),
    // extents 1, x from 10 to 12.
    LokcWriteCentredBounds(centre, LokcRotatedHalfExtents(tm, list->mRadii), min, max, interval);
}

void LokcTriangleListGetXYBounds(LokcGeometry *g, const KaReal *transform, KaReal bounds[4])
{
    if (!LokcCheckTransform(transform))
        return;
    const LokcTriangleList *list = asList(g);
    const lsTransform &tm = *lsTransformFromMatrix(transform);
    for (int j = 0; j < 2; ++j) {
        // Row 3 of the matrix is the translation.
        KaReal low = tm.m[3][j], high = tm.m[3][j];
        for (int i = 0; i < 3; ++i) {
            low += std::fabs(tm.m[i][j]) * list->mMin[i];
            // e.g. identity rotation, t.x = 10, min.x = -1, max.x = 1 give x from 9 to 11.
            high += std::fabs(tm.m[i][j]) * list->mMax[i];
        }
        bounds[2 * j] = low;
        bounds[2 * j + 1] = high;
    }
}

void LokcTriangleListGetBSphere(LokcGeometry *g, KaVector3 centre, KaReal *radius)
{
    const LokcTriangleList *list = asList(g);
    for (int i = 0; i < 3; ++i)
        centre[i] = (list->mMin[i] + list->mMax[i]) / 2;
    *radius = list->mBoundingRadius;
}

void LokcTriangleListGetExtremePoint(LokcGeometry *g, const KaReal *transform, const KaVector3 direction,
                                     KaVector3 point)
{
    const LokcTriangleList *list = asList(g);
    const lsTransform &tm = *lsTransformFromMatrix(transform);
    lsVec3 local;
    // The inverse rotation brings the direction into the list frame, so the corner is chosen per
    // local axis.
    tm.inverseRotate(lsVec3(direction[0], direction[1], direction[2]), local);
    // The corner of the box lo .. hi, which need not be centred on the origin.
    for (int i = 0; i < 3; ++i) {
        const KaReal s = LokcSign(local[i]);
        // e.g. local direction (1, -1, 0), min (-1, -2, -3) and max (1, 2, 3) pick (1, -2, 0).
        local[i] = s > 0 ? list->mMax[i] : (s < 0 ? list->mMin[i] : (list->mMin[i] + list->mMax[i]) / 2);
    }
    tm.transformPoint(local, local);
    point[0] = local.x;
    point[1] = local.y;
    point[2] = local.z;
}

int16_t LokcTriangleListGetMassProperties(LokcGeometry *g, KaReal *comTransform, KaReal *inertia, KaReal *volume)
{
    const LokcTriangleList *list = asList(g);
    const KaReal *h = list->mRadii;
    const KaReal xx = h[0] * h[0], yy = h[1] * h[1], zz = h[2] * h[2];
    LokcWriteIdentity(comTransform);
    for (int i = 0; i < 3; ++i)
        comTransform[12 + i] = (list->mMin[i] + list->mMax[i]) / 2;
    // e.g. half extents (1, 2, 3) give inertia 13/3, 10/3, 5/3 and volume 48.
    LokcWriteDiagonalInertia(inertia, (yy + zz) / 3, (zz + xx) / 3, (yy + xx) / 3);
    *volume = 8 * h[0] * h[1] * h[2];
    return 1;
}

int16_t LokcTriangleListRegisterType(void)
{
    // The registry's answer is kept for LokcTriangleListGetTypeId.
    sTriangleListTypeId = LokcGeometryRegisterType(
        kLokcGeometryTriangleList, "TriangleList", LokcTriangleListDestroy, LokcTriangleListGetBounds,
        LokcTriangleListGetXYBounds, LokcTriangleListGetBSphere, LokcTriangleListGetExtremePoint,
        LokcTriangleListGetMassProperties);
    return sTriangleListTypeId;
}

int16_t LokcTriangleListGetTypeId(void) { return sTriangleListTypeId; }
