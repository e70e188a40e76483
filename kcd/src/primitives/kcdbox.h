#ifndef KCDBOX_H
#define KCDBOX_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"

// The box geometry (type id 2, "Box"): a box centred on its own origin, given
// by its half extents (m). Sizes are stored unchecked; zero or negative ones
// are used unchanged by every formula. The accessors take a box geometry and
// do not check it.

struct LokcBox : LokcGeometry {
    KaVector3 mRadii;        // half extents x, y, z (m)
    KaReal mBoundingRadius;  // |half extents| (m)
};

// A box of full dimensions dx, dy, dz (m); null when memory runs out.
LokcGeometry *LokcBoxCreate(KaReal dx, KaReal dy, KaReal dz);
// Half extents = half of each dimension (m); the bounding radius follows.
void LokcBoxSetDimensions(LokcGeometry *box, KaReal dx, KaReal dy, KaReal dz);
// Twice each half extent (m).
void LokcBoxGetDimensions(LokcGeometry *box, KaReal *dx, KaReal *dy, KaReal *dz);
// The three half extents, in place.
KaReal *LokcBoxGetRadii(LokcGeometry *box);
KaReal LokcBoxGetBoundingRadius(LokcGeometry *box);
// The box point farthest along `direction`, both in the box's frame: component
// i is sign(direction i) x half extent i (a zero component gives 0).
void LokcBoxGetLocalExtremePoint(LokcGeometry *box, const KaVector3 direction, KaVector3 point);

// The type's registered functions (arguments as the registry's function types).
void LokcBoxDestroy(LokcGeometry *box); // null is ignored
// Fatal error 18 for a null transform (nothing written).
void LokcBoxGetBounds(LokcGeometry *box, const KaReal *transform, KaVector3 min, KaVector3 max,
                      LokcInterval interval);
void LokcBoxGetXYBounds(LokcGeometry *box, const KaReal *transform, KaReal bounds[4]);
void LokcBoxGetBSphere(LokcGeometry *box, KaVector3 centre, KaReal *radius);
void LokcBoxGetExtremePoint(LokcGeometry *box, const KaReal *transform, const KaVector3 direction,
                            KaVector3 point);
// Identity centre-of-mass transform; inertia for unit mass
// ((hy^2 + hz^2)/3, (hz^2 + hx^2)/3, (hy^2 + hx^2)/3); volume 8 hx hy hz; 1.
int16_t LokcBoxGetMassProperties(LokcGeometry *box, KaReal *comTransform, KaReal *inertia, KaReal *volume);

// Registers the type under id 2 and returns the id the registry gave (-1 when
// refused); LokcBoxGetTypeId returns it afterwards (-1 before).
int16_t LokcBoxRegisterType(void);
int16_t LokcBoxGetTypeId(void);

#endif
