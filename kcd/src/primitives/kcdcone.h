#ifndef KCDCONE_H
#define KCDCONE_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"

// The cone geometry (type id 4, "Cone"): symmetric about the z axis of its own
// frame, with its origin at the centre of mass: the apex 3/4 of the height
// above it, the base 1/4 below. Sizes (m) are stored unchecked. The accessors
// take a cone geometry and do not check it.

struct LokcCone : LokcGeometry {
    KaReal mApexDistance;   // 0.75 height, m
    KaReal mBaseDistance;   // 0.25 height, m
    KaReal mRadius;         // base radius, m
    KaReal mSinHalfAngle;   // radius / sqrt(radius^2 + height^2), 1 for a height not above 0
};

// A cone of the height and base radius (m); null when memory runs out.
LokcGeometry *LokcConeCreate(KaReal height, KaReal radius);
KaReal LokcConeGetApexDistance(LokcGeometry *cone);
KaReal LokcConeGetBaseDistance(LokcGeometry *cone);
// Apex distance + base distance.
KaReal LokcConeGetHeight(LokcGeometry *cone);
KaReal LokcConeGetRadius(LokcGeometry *cone);

// The type's registered functions (arguments as the registry's function types).
void LokcConeDestroy(LokcGeometry *cone); // null is ignored
// The box of the six support points along -x, +x, -y, +y, -z, +z; fatal error
// 18 for a null transform (nothing written).
void LokcConeGetBounds(LokcGeometry *cone, const KaReal *transform, KaVector3 min, KaVector3 max,
                       LokcInterval interval);
void LokcConeGetXYBounds(LokcGeometry *cone, const KaReal *transform, KaReal bounds[4]);
// The sphere through the apex and the base rim (own frame).
void LokcConeGetBSphere(LokcGeometry *cone, KaVector3 centre, KaReal *radius);
// For a unit direction: the apex when it lies within the cone's opening
// (z component above the sine of the half angle), else the base rim point
// towards it (the base centre along -z).
void LokcConeGetExtremePoint(LokcGeometry *cone, const KaReal *transform, const KaVector3 direction,
                             KaVector3 point);
// Identity centre-of-mass transform; inertia for unit mass
// ((4 r^2 + h^2) 3/80, (4 r^2 + h^2) 3/80, 3/10 r^2); volume pi r^2 h / 3; 1.
int16_t LokcConeGetMassProperties(LokcGeometry *cone, KaReal *comTransform, KaReal *inertia, KaReal *volume);

// Registers the type under id 4 and returns the id (-1 when refused);
// LokcConeGetTypeId returns it afterwards (-1 before).
int16_t LokcConeRegisterType(void);
int16_t LokcConeGetTypeId(void);

#endif
