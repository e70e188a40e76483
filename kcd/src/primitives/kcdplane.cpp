/*
 * Implements the plane type, whose record holds only its type id. All of its geometry comes from
 * the model transform: row 2 is the normal and offsets 12..14 are a point on the plane. A null
 * transform gives the plane z = 0. The normal helper feeds the distance and support queries, and
 * the x-y bounds reuse the full bounds.
 */
#include "kcd/src/primitives/kcdplane.h"

#include <cfloat>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

namespace {

// Stays -1 until LokcPlaneRegisterType stores the registry's answer.
int16_t sPlaneTypeId = -1;

// A normal within this cosine of a world axis counts as that axis.
const KaReal kAxisAligned = 0.9999995;

} // namespace

LokcGeometry *LokcPlaneCreate(void)
{
    LokcPlane *plane = static_cast<LokcPlane *>(KaMemoryAPI_create(sizeof(LokcPlane)));
    if (!plane)
        return nullptr;
    return LokcGeometryInitObject(plane, kLokcGeometryPlane);
}

void LokcPlaneGetNormal(LokcGeometry *, const KaReal *transform, KaVector3 normal)
{
    for (int i = 0; i < 3; ++i)
        normal[i] = transform ? transform[8 + i] : (i == 2 ? 1 : 0);
}

KaReal LokcPlaneGetDistanceToPoint(LokcGeometry *plane, const KaReal *transform, const KaVector3 point)
{
    if (!transform)
        return point[2];
    KaVector3 n;
    LokcPlaneGetNormal(plane, transform, n);
    // Computes (p - t) . n; e.g. t = (0, 0, 2), n = (0, 0, 1), p = (5, 5, 3) gives 1.
    return (point[0] - transform[12]) * n[0] + (point[1] - transform[13]) * n[1] + (point[2] - transform[14]) * n[2];
}

void LokcPlaneDestroy(LokcGeometry *plane) { KaMemoryAPI_destroy(plane); }

void LokcPlaneGetBounds(LokcGeometry *, const KaReal *transform, KaVector3 min, KaVector3 max, LokcInterval interval)
{
    for (int j = 0; j < 3; ++j) {
        interval[2 * j] = -DBL_MAX;
        interval[2 * j + 1] = DBL_MAX;
    }
    if (!transform) {
        // Index 5 is the z maximum, so the solid of z = 0 lies below it.
        interval[5] = 0;
    } else {
        const KaReal *n = transform + 8;
        for (int j = 0; j < 3; ++j) {
            if (n[j] > kAxisAligned) {
                interval[2 * j + 1] = transform[12 + j];
                // The first matching axis ends the search; e.g. n = (0, 0, 1), t.z = 2 leaves z
                // from -DBL_MAX to 2.
                break;
            }
            if (n[j] < -kAxisAligned) {
                // For a normal along the negative axis the solid lies above t, so the lower end
                // moves instead.
                interval[2 * j] = transform[12 + j];
                break;
            }
        }
    }
    LokcConvertBounds(interval, min, max);
}

void LokcPlaneGetXYBounds(LokcGeometry *plane, const KaReal *transform, KaReal bounds[4])
{
    KaVector3 min, max;
    LokcInterval interval;
    // Fills the full bounds into locals and keeps entries 0..3, which are the x and y low/high
    // pairs.
    LokcPlaneGetBounds(plane, transform, min, max, interval);
    for (int k = 0; k < 4; ++k)
        bounds[k] = interval[k];
}

void LokcPlaneGetBSphere(LokcGeometry *, KaVector3 centre, KaReal *radius)
{
    centre[0] = centre[1] = centre[2] = 0;
    *radius = DBL_MAX;
}

void LokcPlaneGetExtremePoint(LokcGeometry *plane, const KaReal *transform, const KaVector3 direction,
                              KaVector3 point)
{
    KaVector3 n;
    LokcPlaneGetNormal(plane, transform, n);
    // This is the raw dot product, so the direction's length counts: (0, 0, 2) against n = (0, 0,
    // 1) passes, while (0, 0, 0.5) does not.
    const bool alongNormal = n[0] * direction[0] + n[1] * direction[1] + n[2] * direction[2] >= kAxisAligned;
    for (int i = 0; i < 3; ++i) {
        if (alongNormal)
            point[i] = transform ? transform[12 + i] : 0;
        else
            point[i] = direction[i] * DBL_MAX;
    }
}

// These are fixed values, the same for every plane.
int16_t LokcPlaneGetMassProperties(LokcGeometry *, KaReal *comTransform, KaReal *inertia, KaReal *volume)
{
    LokcWriteIdentity(comTransform);
    LokcWriteDiagonalInertia(inertia, 1, 1, 1);
    *volume = 1;
    return 1;
}

int16_t LokcPlaneRegisterType(void)
{
    sPlaneTypeId = LokcGeometryRegisterType(kLokcGeometryPlane, "Plane", LokcPlaneDestroy, LokcPlaneGetBounds,
                                            LokcPlaneGetXYBounds, LokcPlaneGetBSphere, LokcPlaneGetExtremePoint,
                                            LokcPlaneGetMassProperties);
    return sPlaneTypeId;
}

int16_t LokcPlaneGetTypeId(void) { return sPlaneTypeId; }
