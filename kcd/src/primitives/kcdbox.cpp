/*
 * Defines the box geometry: creating it, reading and changing its size, and the functions the
 * geometry registry calls for it. The size is stored as half extents together with a cached
 * bounding radius; LokcBoxSetDimensions recomputes the radius, so every size change must go
 * through it. Extreme points are found in the box's own frame and then mapped back through the
 * transform. Registration stores the registry's id in file-level state, which LokcBoxGetTypeId
 * reads.
 */
#include "kcd/src/primitives/kcdbox.h"

#include <cmath>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

namespace {

// Holds -1 until LokcBoxRegisterType stores what the registry returned.
int16_t sBoxTypeId = -1;

// The downcast is unchecked, so a geometry of another type would be read as a box.
LokcBox *asBox(LokcGeometry *g) { return static_cast<LokcBox *>(g); }

} // namespace

LokcGeometry *LokcBoxCreate(KaReal dx, KaReal dy, KaReal dz)
{
    LokcBox *box = static_cast<LokcBox *>(KaMemoryAPI_create(sizeof(LokcBox)));
    if (!box)
        return nullptr;
    LokcGeometryInitObject(box, kLokcGeometryBox);
    // Setting the size through the setter keeps the half extents and the cached bounding radius in
    // step.
    LokcBoxSetDimensions(box, dx, dy, dz);
    return box;
}

void LokcBoxSetDimensions(LokcGeometry *g, KaReal dx, KaReal dy, KaReal dz)
{
    LokcBox *box = asBox(g);
    box->mRadii[0] = dx / 2;
    box->mRadii[1] = dy / 2;
    box->mRadii[2] = dz / 2;
    // Example: dimensions 2, 4, 4 give half extents 1, 2, 2 and a bounding radius of 3, which is
    // the distance from the centre to a corner.
    box->mBoundingRadius = std::sqrt(box->mRadii[0] * box->mRadii[0] + box->mRadii[1] * box->mRadii[1] +
                                     box->mRadii[2] * box->mRadii[2]);
}

void LokcBoxGetDimensions(LokcGeometry *g, KaReal *dx, KaReal *dy, KaReal *dz)
{
    const LokcBox *box = asBox(g);
    *dx = 2 * box->mRadii[0];
    *dy = 2 * box->mRadii[1];
    *dz = 2 * box->mRadii[2];
}

KaReal *LokcBoxGetRadii(LokcGeometry *g) { return asBox(g)->mRadii; }

KaReal LokcBoxGetBoundingRadius(LokcGeometry *g) { return asBox(g)->mBoundingRadius; }

void LokcBoxGetLocalExtremePoint(LokcGeometry *g, const KaVector3 direction, KaVector3 point)
{
    const LokcBox *box = asBox(g);
    // Each axis picks, on its own, the face on the direction's side, so the result is a corner.
    // Example: direction (1, -2, 5) with half extents (1, 2, 3) gives (1, -2, 3).
    for (int i = 0; i < 3; ++i)
        point[i] = LokcSign(direction[i]) * box->mRadii[i];
}

void LokcBoxDestroy(LokcGeometry *g) { KaMemoryAPI_destroy(g); }

void LokcBoxGetBounds(LokcGeometry *g, const KaReal *transform, KaVector3 min, KaVector3 max, LokcInterval interval)
{
    if (!LokcCheckTransform(transform))
        return;
    const lsTransform &tm = *lsTransformFromMatrix(transform);
    // The bounds are centred on the transform's translation, using the half extents of the rotated
    // box.
    LokcWriteCentredBounds(tm.translation(), LokcRotatedHalfExtents(tm, asBox(g)->mRadii), min, max, interval);
}

void LokcBoxGetXYBounds(LokcGeometry *g, const KaReal *transform, KaReal bounds[4])
{
    KaVector3 min, max;
    LokcInterval interval;
    // The check is repeated here because the bounds call returns without writing when the
    // transform fails it; without this check, the copy below would read an unset interval.
    if (!LokcCheckTransform(transform))
        return;
    LokcBoxGetBounds(g, transform, min, max, interval);
    // Only the first four interval entries are copied out.
    for (int k = 0; k < 4; ++k)
        bounds[k] = interval[k];
}

void LokcBoxGetBSphere(LokcGeometry *g, KaVector3 centre, KaReal *radius)
{
    // The bounding sphere is centred on the box's own origin, which is also its centre.
    centre[0] = centre[1] = centre[2] = 0;
    *radius = asBox(g)->mBoundingRadius;
}

void LokcBoxGetExtremePoint(LokcGeometry *g, const KaReal *transform, const KaVector3 direction, KaVector3 point)
{
    const lsTransform &tm = *lsTransformFromMatrix(transform);
    lsVec3 local;
    // The direction is taken into the box's frame, the corner is found there, and the corner is
    // then placed in the world.
    tm.inverseRotate(lsVec3(direction[0], direction[1], direction[2]), local);
    KaVector3 localDirection = {local.x, local.y, local.z};
    KaVector3 localPoint;
    LokcBoxGetLocalExtremePoint(g, localDirection, localPoint);
    lsVec3 world;
    tm.transformPoint(lsVec3(localPoint[0], localPoint[1], localPoint[2]), world);
    point[0] = world.x;
    point[1] = world.y;
    point[2] = world.z;
}

int16_t LokcBoxGetMassProperties(LokcGeometry *g, KaReal *comTransform, KaReal *inertia, KaReal *volume)
{
    const KaReal *h = asBox(g)->mRadii;
    const KaReal xx = h[0] * h[0], yy = h[1] * h[1], zz = h[2] * h[2];
    LokcWriteIdentity(comTransform);
    // These are the unit-mass values for full sides 2h: (2hy)^2/12 + (2hz)^2/12 = (hy^2 + hz^2)/3.
    LokcWriteDiagonalInertia(inertia, (yy + zz) / 3, (zz + xx) / 3, (yy + xx) / 3);
    *volume = 8 * h[0] * h[1] * h[2];
    return 1;
}

int16_t LokcBoxRegisterType(void)
{
    // The returned id is kept for LokcBoxGetTypeId, even when it is -1.
    sBoxTypeId = LokcGeometryRegisterType(kLokcGeometryBox, "Box", LokcBoxDestroy, LokcBoxGetBounds,
                                          LokcBoxGetXYBounds, LokcBoxGetBSphere, LokcBoxGetExtremePoint,
                                          LokcBoxGetMassProperties);
    return sBoxTypeId;
}

int16_t LokcBoxGetTypeId(void) { return sBoxTypeId; }
