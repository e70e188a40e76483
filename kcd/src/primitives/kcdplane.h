#ifndef KCDPLANE_H
#define KCDPLANE_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"

// The plane geometry (type id 0, "Plane"): the x-y plane of its model's frame,
// through the transform's translation with the transform's z axis (row 2) as
// its normal; the solid lies on the side opposite the normal. Every function
// accepts a null transform and then uses the plane z = 0 with normal (0, 0, 1).
// The record holds nothing but the type id.

struct LokcPlane : LokcGeometry {};

// A new plane; null when memory runs out.
LokcGeometry *LokcPlaneCreate(void);
// The normal: row 2 of the transform, (0, 0, 1) for a null transform. The
// plane is not read.
void LokcPlaneGetNormal(LokcGeometry *plane, const KaReal *transform, KaVector3 normal);
// Signed distance (m) of the world point from the plane, positive on the
// normal's side.
KaReal LokcPlaneGetDistanceToPoint(LokcGeometry *plane, const KaReal *transform, const KaVector3 point);

// The type's registered functions (arguments as the registry's function types).
void LokcPlaneDestroy(LokcGeometry *plane);
// Unbounded (+-DBL_MAX) on every axis except one cut at the translation when
// the normal lies within 0.9999995 of a world axis (x tested first, then y,
// then z): along +axis the plane's solid reaches up to t, along -axis from t.
void LokcPlaneGetBounds(LokcGeometry *plane, const KaReal *transform, KaVector3 min, KaVector3 max,
                        LokcInterval interval);
void LokcPlaneGetXYBounds(LokcGeometry *plane, const KaReal *transform, KaReal bounds[4]);
// Centre (0, 0, 0), radius DBL_MAX.
void LokcPlaneGetBSphere(LokcGeometry *plane, KaVector3 centre, KaReal *radius);
// The translation when the direction is within 0.9999995 of the normal
// (n . d >= 0.9999995), else d x DBL_MAX.
void LokcPlaneGetExtremePoint(LokcGeometry *plane, const KaReal *transform, const KaVector3 direction,
                              KaVector3 point);
// Identity centre-of-mass transform, identity inertia, volume 1; 1.
int16_t LokcPlaneGetMassProperties(LokcGeometry *plane, KaReal *comTransform, KaReal *inertia, KaReal *volume);

// Registers the type under id 0 and returns the id (-1 when refused);
// LokcPlaneGetTypeId returns it afterwards (-1 before).
int16_t LokcPlaneRegisterType(void);
int16_t LokcPlaneGetTypeId(void);

#endif
