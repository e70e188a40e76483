#ifndef KCDSPHERE_H
#define KCDSPHERE_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"

// The sphere geometry (type id 1, "Sphere"), centred on its own origin. The
// radius (m) is stored unchecked. The accessors take a sphere geometry and do
// not check it.

struct LokcSphere : LokcGeometry {
    KaReal mRadius; // m
};

// A sphere of the radius (m); null when memory runs out.
LokcGeometry *LokcSphereCreate(KaReal radius);
void LokcSphereSetRadius(LokcGeometry *sphere, KaReal radius);
KaReal LokcSphereGetRadius(LokcGeometry *sphere);

// The type's registered functions (arguments as the registry's function types).
void LokcSphereDestroy(LokcGeometry *sphere); // null is ignored
// t -+ r per axis; fatal error 18 for a null transform (nothing written).
void LokcSphereGetBounds(LokcGeometry *sphere, const KaReal *transform, KaVector3 min, KaVector3 max,
                         LokcInterval interval);
void LokcSphereGetXYBounds(LokcGeometry *sphere, const KaReal *transform, KaReal bounds[4]);
void LokcSphereGetBSphere(LokcGeometry *sphere, KaVector3 centre, KaReal *radius);
// t + r d, with d used as given (a unit direction gives the surface point).
void LokcSphereGetExtremePoint(LokcGeometry *sphere, const KaReal *transform, const KaVector3 direction,
                               KaVector3 point);
// Identity centre-of-mass transform; inertia 0.4 r^2 on the diagonal (unit
// mass); volume 4/3 pi r^3; 1.
int16_t LokcSphereGetMassProperties(LokcGeometry *sphere, KaReal *comTransform, KaReal *inertia, KaReal *volume);

// Registers the type under id 1 and returns the id (-1 when refused);
// LokcSphereGetTypeId returns it afterwards (-1 before).
int16_t LokcSphereRegisterType(void);
int16_t LokcSphereGetTypeId(void);

#endif
