#ifndef KCDCAPSULE_H
#define KCDCAPSULE_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"

// The capsule geometry (type id 6, "Capsule"): the points within the radius of
// the segment from (0, 0, -half length) to (0, 0, +half length) of its own
// frame. Sizes (m) are stored unchecked. The accessors take a capsule geometry
// and do not check it.

struct LokcCapsule : LokcGeometry {
    KaReal mRadius;      // m
    KaReal mHalfLength;  // half the axis segment, m
};

// A capsule of the radius and axis-segment length (m); null when memory runs out.
LokcGeometry *LokcCapsuleCreate(KaReal radius, KaReal length);
void LokcCapsuleSetRadius(LokcGeometry *capsule, KaReal radius);
// Stores half the length.
void LokcCapsuleSetLength(LokcGeometry *capsule, KaReal length);
KaReal LokcCapsuleGetRadius(LokcGeometry *capsule);
KaReal LokcCapsuleGetHalfLength(LokcGeometry *capsule);
KaReal LokcCapsuleGetLength(LokcGeometry *capsule);
// Half length + radius.
KaReal LokcCapsuleGetBoundingRadius(LokcGeometry *capsule);
// Where the axis leaves the capsule: t +- (half length + radius) a (world).
void LokcCapsuleGetAxisTips(LokcGeometry *capsule, const KaReal *transform, KaVector3 first, KaVector3 second);
// The capsule point farthest along `direction`, both in its own frame; the end
// of the segment when the direction is shorter than 0.0001 (+ unless d.z < 0).
void LokcCapsuleGetLocalExtremePoint(LokcGeometry *capsule, const KaVector3 direction, KaVector3 point);

// The type's registered functions (arguments as the registry's function types).
void LokcCapsuleDestroy(LokcGeometry *capsule); // null is ignored
// The box of the cylinder of the capsule's radius and half height half length
// + radius: it contains the capsule, and is looser than its exact box when the
// capsule is tilted. Fatal error 18 for a null transform (nothing written).
void LokcCapsuleGetBounds(LokcGeometry *capsule, const KaReal *transform, KaVector3 min, KaVector3 max,
                          LokcInterval interval);
void LokcCapsuleGetXYBounds(LokcGeometry *capsule, const KaReal *transform, KaReal bounds[4]);
void LokcCapsuleGetBSphere(LokcGeometry *capsule, KaVector3 centre, KaReal *radius);
// The segment end on the direction's side (the upper one for a perpendicular
// direction) plus radius x d; d used as given.
void LokcCapsuleGetExtremePoint(LokcGeometry *capsule, const KaReal *transform, const KaVector3 direction,
                                KaVector3 point);
// Identity centre-of-mass transform; volume pi r^2 L + 4/3 pi r^3 (L the
// segment length); inertia for unit mass of the whole solid, cylinder and both
// hemispherical ends, each weighted by its share of the volume; 1.
int16_t LokcCapsuleGetMassProperties(LokcGeometry *capsule, KaReal *comTransform, KaReal *inertia,
                                     KaReal *volume);

// Registers the type under id 6 and returns the id (-1 when refused);
// LokcCapsuleGetTypeId returns it afterwards (-1 before).
int16_t LokcCapsuleRegisterType(void);
int16_t LokcCapsuleGetTypeId(void);

#endif
