/*
 * Defines the cylinder geometry: creating it, its size accessors, and the functions the geometry
 * registry calls for it. The radius and half height are stored with a cached bounding radius,
 * which the two size setters recompute through a shared helper. Two contact-tuning fields are set
 * at creation; no function here reads them. The world-space functions read the transform's
 * elements 8 to 10 as the cylinder's axis and 12 to 14 as its position. Registration stores the
 * registry's id in file-level state, which LokcCylinderGetTypeId reads.
 */
#include "kcd/src/primitives/kcdcylinder.h"

#include <cmath>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

namespace {

// Holds -1 until LokcCylinderRegisterType stores what the registry returned.
int16_t sCylinderTypeId = -1;

// The downcast is unchecked; another geometry type would be read as a cylinder.
LokcCylinder *asCylinder(LokcGeometry *g) { return static_cast<LokcCylinder *>(g); }

void cylinderUpdateBoundingRadius(LokcCylinder *c)
{
    // This is the distance from the centre to the rim of a cap. Example: radius 3 and half height
    // 4 give 5.
    c->mBoundingRadius = std::sqrt(c->mRadius * c->mRadius + c->mHalfHeight * c->mHalfHeight);
}

} // namespace

LokcGeometry *LokcCylinderCreate(KaReal radius, KaReal height)
{
    LokcCylinder *c = static_cast<LokcCylinder *>(KaMemoryAPI_create(sizeof(LokcCylinder)));
    if (!c)
        return nullptr;
    LokcGeometryInitObject(c, kLokcGeometryCylinder);
    c->mRadius = radius;
    c->mHalfHeight = height / 2;
    cylinderUpdateBoundingRadius(c);
    // These defaults are set only here; only the edge-cosine field has a setter and a getter in
    // this file.
    c->MaxEdgeCosForEdgeContact = 0.9999999;
    c->CullContactAtFlatEdge = 1;
    return c;
}

void LokcCylinderSetRadius(LokcGeometry *g, KaReal radius)
{
    asCylinder(g)->mRadius = radius;
    // The field is written before the recompute, so the cached radius sees the new size.
    cylinderUpdateBoundingRadius(asCylinder(g));
}

void LokcCylinderSetHeight(LokcGeometry *g, KaReal height)
{
    asCylinder(g)->mHalfHeight = height / 2;
    cylinderUpdateBoundingRadius(asCylinder(g));
}

KaReal LokcCylinderGetRadius(LokcGeometry *g) { return asCylinder(g)->mRadius; }
KaReal LokcCylinderGetHalfHeight(LokcGeometry *g) { return asCylinder(g)->mHalfHeight; }
KaReal LokcCylinderGetHeight(LokcGeometry *g) { return 2 * asCylinder(g)->mHalfHeight; }
KaReal LokcCylinderGetBoundingRadius(LokcGeometry *g) { return asCylinder(g)->mBoundingRadius; }

void LokcCylinderSetMaxEdgeCosForEdgeContact(LokcGeometry *g, KaReal cosine)
{
    asCylinder(g)->MaxEdgeCosForEdgeContact = cosine;
}

KaReal LokcCylinderGetMaxEdgeCosForEdgeContact(LokcGeometry *g) { return asCylinder(g)->MaxEdgeCosForEdgeContact; }

void LokcCylinderGetCapCentres(LokcGeometry *g, const KaReal *transform, KaVector3 first, KaVector3 second)
{
    // The cap centres lie half the height along plus and minus the axis column, measured from the
    // position.
    const KaReal h = asCylinder(g)->mHalfHeight;
    for (int i = 0; i < 3; ++i) {
        first[i] = transform[12 + i] + h * transform[8 + i];
        second[i] = transform[12 + i] - h * transform[8 + i];
    }
}

void LokcCylinderGetLocalExtremePoint(LokcGeometry *g, const KaVector3 d, KaVector3 point)
{
    const LokcCylinder *c = asCylinder(g);
    // Only the sideways part of the direction picks the rim point; the sign of z alone picks the
    // cap.
    const KaReal l = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (l > 0.0001) {
        // Example: d = (3, 4, 1), radius 2, half height 1 gives l = 5 and the point (1.2, 1.6, 1).
        point[0] = d[0] * c->mRadius / l;
        point[1] = d[1] * c->mRadius / l;
    } else {
        // A direction that is nearly along the axis gets the cap centre, which avoids dividing by
        // a tiny length.
        point[0] = point[1] = 0;
    }
    point[2] = d[2] < 0 ? -c->mHalfHeight : c->mHalfHeight;
}

void LokcCylinderDestroy(LokcGeometry *g) { KaMemoryAPI_destroy(g); }

void LokcCylinderGetBounds(LokcGeometry *g, const KaReal *transform, KaVector3 min, KaVector3 max,
                           LokcInterval interval)
{
    if (!LokcCheckTransform(transform))
        return;
    const LokcCylinder *c = asCylinder(g);
    const lsTransform &tm = *lsTransformFromMatrix(transform);
    lsVec3 e;
    for (int j = 0; j < 3; ++j)
        e[j] = std::fabs(tm.m[2][j]) * c->mHalfHeight + LokcDiscHalfExtent(tm.m[2][j], c->mRadius);
    LokcWriteCentredBounds(tm.translation(), e, min, max, interval);
}

void LokcCylinderGetXYBounds(LokcGeometry *g, const KaReal *transform, KaReal bounds[4])
{
    KaVector3 min, max;
    LokcInterval interval;
    // Repeating the check keeps the copy below from reading an interval the bounds call left
    // unwritten.
    if (!LokcCheckTransform(transform))
        return;
    LokcCylinderGetBounds(g, transform, min, max, interval);
    for (int k = 0; k < 4; ++k)
        bounds[k] = interval[k];
}

void LokcCylinderGetBSphere(LokcGeometry *g, KaVector3 centre, KaReal *radius)
{
    centre[0] = centre[1] = centre[2] = 0;
    *radius = asCylinder(g)->mBoundingRadius;
}

void LokcCylinderGetExtremePoint(LokcGeometry *g, const KaReal *transform, const KaVector3 direction,
                                 KaVector3 point)
{
    const LokcCylinder *c = asCylinder(g);
    const lsTransform &tm = *lsTransformFromMatrix(transform);
    const lsVec3 d(direction[0], direction[1], direction[2]);
    const lsVec3 a = tm.axis(2);
    const KaReal along = a.dot(d);
    lsVec3 p = tm.translation();
    // A direction at right angles to the axis (along = 0) picks the upper cap.
    p.addScaled(along >= 0 ? c->mHalfHeight : -c->mHalfHeight, a);
    // The rim point in the direction's projection on the cap plane.
    const KaReal s = 1 - along * along;
    if (s > 0) {
        const KaReal scale = c->mRadius / std::sqrt(s);
        lsVec3 rim = tm.axis(0) * d.dot(tm.axis(0));
        rim.addScaled(d.dot(tm.axis(1)), tm.axis(1));
        // Example: axis z, position 0, radius 1, half height 2, d = (0.6, 0, 0.8) gives along =
        // 0.8, s = 0.36, rim (0.6, 0, 0) scaled by 1/0.6, so the point is (1, 0, 2).
        p.addScaled(scale, rim);
    }
    point[0] = p.x;
    point[1] = p.y;
    point[2] = p.z;
}

int16_t LokcCylinderGetMassProperties(LokcGeometry *g, KaReal *comTransform, KaReal *inertia, KaReal *volume)
{
    const LokcCylinder *c = asCylinder(g);
    const KaReal r2 = c->mRadius * c->mRadius;
    const KaReal L = 2 * c->mHalfHeight;
    // These are the unit-mass values for a solid cylinder of length L: r^2/4 + L^2/12 across the
    // axis and r^2/2 about it.
    const KaReal across = r2 / 4 + L * L / 12;
    LokcWriteIdentity(comTransform);
    LokcWriteDiagonalInertia(inertia, across, across, r2 / 2);
    *volume = 3.141592653589793 * r2 * L;
    return 1;
}

int16_t LokcCylinderRegisterType(void)
{
    // The returned id is kept for LokcCylinderGetTypeId.
    sCylinderTypeId = LokcGeometryRegisterType(kLokcGeometryCylinder, "Cylinder", LokcCylinderDestroy,
                                               LokcCylinderGetBounds, LokcCylinderGetXYBounds,
                                               LokcCylinderGetBSphere, LokcCylinderGetExtremePoint,
                                               LokcCylinderGetMassProperties);
    return sCylinderTypeId;
}

int16_t LokcCylinderGetTypeId(void) { return sCylinderTypeId; }
