/*
 * Defines the capsule geometry: creating it, its size accessors, and the functions the geometry
 * registry calls for it. Only the radius and the half length are stored, so the setters just write
 * fields and the bounding radius is recomputed on each call. The world-space functions read the
 * transform's elements 8 to 10 as the capsule's axis and 12 to 14 as its position. Registration
 * stores the registry's id in file-level state, which LokcCapsuleGetTypeId reads.
 */
#include "kcd/src/primitives/kcdcapsule.h"

#include <cmath>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

namespace {

// Holds -1 until LokcCapsuleRegisterType stores what the registry returned.
int16_t sCapsuleTypeId = -1;

// The downcast is unchecked; another geometry type would be read as a capsule.
LokcCapsule *asCapsule(LokcGeometry *g) { return static_cast<LokcCapsule *>(g); }

} // namespace

LokcGeometry *LokcCapsuleCreate(KaReal radius, KaReal length)
{
    LokcCapsule *c = static_cast<LokcCapsule *>(KaMemoryAPI_create(sizeof(LokcCapsule)));
    if (!c)
        return nullptr;
    LokcGeometryInitObject(c, kLokcGeometryCapsule);
    c->mRadius = radius;
    c->mHalfLength = length / 2;
    return c;
}

void LokcCapsuleSetRadius(LokcGeometry *g, KaReal radius) { asCapsule(g)->mRadius = radius; }
void LokcCapsuleSetLength(LokcGeometry *g, KaReal length) { asCapsule(g)->mHalfLength = length / 2; }
KaReal LokcCapsuleGetRadius(LokcGeometry *g) { return asCapsule(g)->mRadius; }
KaReal LokcCapsuleGetHalfLength(LokcGeometry *g) { return asCapsule(g)->mHalfLength; }
KaReal LokcCapsuleGetLength(LokcGeometry *g) { return 2 * asCapsule(g)->mHalfLength; }
// The point farthest from the origin is the tip on the axis, at half length plus radius.
KaReal LokcCapsuleGetBoundingRadius(LokcGeometry *g) { return asCapsule(g)->mHalfLength + asCapsule(g)->mRadius; }

void LokcCapsuleGetAxisTips(LokcGeometry *g, const KaReal *transform, KaVector3 first, KaVector3 second)
{
    // Example: half length 1 and radius 0.5 put both tips 1.5 from the position, along plus and
    // minus the axis.
    const KaReal reach = LokcCapsuleGetBoundingRadius(g);
    for (int i = 0; i < 3; ++i) {
        first[i] = transform[12 + i] + reach * transform[8 + i];
        second[i] = transform[12 + i] - reach * transform[8 + i];
    }
}

void LokcCapsuleGetLocalExtremePoint(LokcGeometry *g, const KaVector3 d, KaVector3 point)
{
    const LokcCapsule *c = asCapsule(g);
    const KaReal l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Example: d = (0, 0, -2) with radius 0.5 and half length 1 gives l = 2 and scale 0.25, so the
    // point is (0, 0, -1.5), the lower tip.
    const KaReal scale = l > 0.0001 ? c->mRadius / l : 0;
    point[0] = scale * d[0];
    point[1] = scale * d[1];
    point[2] = scale * d[2] + (d[2] < 0 ? -c->mHalfLength : c->mHalfLength);
}

void LokcCapsuleDestroy(LokcGeometry *g) { KaMemoryAPI_destroy(g); }

void LokcCapsuleGetBounds(LokcGeometry *g, const KaReal *transform, KaVector3 min, KaVector3 max,
                          LokcInterval interval)
{
    if (!LokcCheckTransform(transform))
        return;
    const LokcCapsule *c = asCapsule(g);
    const lsTransform &tm = *lsTransformFromMatrix(transform);
    lsVec3 e;
    for (int j = 0; j < 3; ++j)
        e[j] = std::fabs(tm.m[2][j]) * (c->mHalfLength + c->mRadius) + LokcDiscHalfExtent(tm.m[2][j], c->mRadius);
    LokcWriteCentredBounds(tm.translation(), e, min, max, interval);
}

void LokcCapsuleGetXYBounds(LokcGeometry *g, const KaReal *transform, KaReal bounds[4])
{
    KaVector3 min, max;
    LokcInterval interval;
    // Repeating the check keeps the copy below from reading an interval the bounds call left
    // unwritten.
    if (!LokcCheckTransform(transform))
        return;
    LokcCapsuleGetBounds(g, transform, min, max, interval);
    for (int k = 0; k < 4; ++k)
        bounds[k] = interval[k];
}

void LokcCapsuleGetBSphere(LokcGeometry *g, KaVector3 centre, KaReal *radius)
{
    centre[0] = centre[1] = centre[2] = 0;
    *radius = LokcCapsuleGetBoundingRadius(g);
}

void LokcCapsuleGetExtremePoint(LokcGeometry *g, const KaReal *transform, const KaVector3 direction,
                                KaVector3 point)
{
    const LokcCapsule *c = asCapsule(g);
    // a is the capsule's axis in world space, taken from the transform.
    const KaReal *a = transform + 8;
    const KaReal along = a[0] * direction[0] + a[1] * direction[1] + a[2] * direction[2];
    // A direction at right angles to the axis (along = 0) picks the upper end.
    const KaReal h = along >= 0 ? c->mHalfLength : -c->mHalfLength;
    // Example: axis (0, 0, 1), position 0, half length 1, radius 0.5, direction (1, 0, 0) gives
    // (0.5, 0, 1).
    for (int i = 0; i < 3; ++i)
        point[i] = transform[12 + i] + h * a[i] + c->mRadius * direction[i];
}

int16_t LokcCapsuleGetMassProperties(LokcGeometry *g, KaReal *comTransform, KaReal *inertia, KaReal *volume)
{
    const LokcCapsule *c = asCapsule(g);
    const KaReal r = c->mRadius, r2 = r * r;
    const KaReal L = 2 * c->mHalfLength;
    // The straight part is pi r^2 L.
    const KaReal cylinderVolume = 3.141592653589793 * r2 * L;
    // Together the two hemispheres make a sphere, 4/3 pi r^3.
    const KaReal endsVolume = 4.1887902047863905 * r2 * r;
    const KaReal total = cylinderVolume + endsVolume;
    // Shares of the unit mass; a capsule without volume is its axis segment.
    const KaReal fc = total != 0 ? cylinderVolume / total : 1;
    const KaReal fs = total != 0 ? endsVolume / total : 0;
    // The two hemispheres together: 2/5 r^2 about the axis, as a sphere. Across
    // the axis each has 2/5 r^2 about its flat face's centre, and its centre of
    // mass lies 3r/8 beyond that face, which is L/2 from the middle:
    // I = 2/5 r^2 - (3r/8)^2 + (L/2 + 3r/8)^2 = 2/5 r^2 + L^2/4 + 3 L r / 8.
    const KaReal across = fc * (r2 / 4 + L * L / 12) + fs * (0.4 * r2 + L * L / 4 + 3 * L * r / 8);
    // About the axis, the straight part contributes r^2/2 and the ends 2/5 r^2. Example: a length
    // of 0 gives fc = 0 and fs = 1, so across and axial are both 0.4 r^2, as for a sphere. A
    // radius of 0 gives total 0 and fc = 1, so across is L^2/12 and axial is 0, as for a rod.
    const KaReal axial = fc * r2 / 2 + fs * 0.4 * r2;
    LokcWriteIdentity(comTransform);
    LokcWriteDiagonalInertia(inertia, across, across, axial);
    *volume = total;
    return 1;
}

int16_t LokcCapsuleRegisterType(void)
{
    // The returned id is kept for LokcCapsuleGetTypeId.
    sCapsuleTypeId = LokcGeometryRegisterType(kLokcGeometryCapsule, "Capsule", LokcCapsuleDestroy,
                                              LokcCapsuleGetBounds, LokcCapsuleGetXYBounds, LokcCapsuleGetBSphere,
                                              LokcCapsuleGetExtremePoint, LokcCapsuleGetMassProperties);
    return sCapsuleTypeId;
}

int16_t LokcCapsuleGetTypeId(void) { return sCapsuleTypeId; }
