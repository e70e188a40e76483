#ifndef KCDCYLINDER_H
#define KCDCYLINDER_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"

// The cylinder geometry (type id 3, "Cylinder"): symmetric about the z axis of
// its own frame, centred on its origin. Sizes (m) are stored unchecked. The
// accessors take a cylinder geometry and do not check it.

struct LokcCylinder : LokcGeometry {
    KaReal mRadius;                   // m
    KaReal mHalfHeight;               // m
    KaReal mBoundingRadius;           // sqrt(radius^2 + half height^2), m
    KaReal MaxEdgeCosForEdgeContact;  // edge cosine limit of the cylinder-triangle contacts
    int32_t CullContactAtFlatEdge;    // 1 at creation; written by the class layer's cylinder
};

// A cylinder of the radius and full height (m), edge cosine limit 0.9999999,
// flat-edge culling on; null when memory runs out.
LokcGeometry *LokcCylinderCreate(KaReal radius, KaReal height);
void LokcCylinderSetRadius(LokcGeometry *cylinder, KaReal radius);
// Stores half the height.
void LokcCylinderSetHeight(LokcGeometry *cylinder, KaReal height);
KaReal LokcCylinderGetRadius(LokcGeometry *cylinder);
KaReal LokcCylinderGetHalfHeight(LokcGeometry *cylinder);
KaReal LokcCylinderGetHeight(LokcGeometry *cylinder);
KaReal LokcCylinderGetBoundingRadius(LokcGeometry *cylinder);
void LokcCylinderSetMaxEdgeCosForEdgeContact(LokcGeometry *cylinder, KaReal cosine);
KaReal LokcCylinderGetMaxEdgeCosForEdgeContact(LokcGeometry *cylinder);
// The cap centres t + half height a and t - half height a (world; a the
// transform's z axis, t its translation).
void LokcCylinderGetCapCentres(LokcGeometry *cylinder, const KaReal *transform, KaVector3 first, KaVector3 second);
// The cylinder point farthest along `direction`, both in its own frame: the rim
// point of the cap on the direction's z side (+ when d.z = 0), the cap centre
// when the direction is within 0.0001 of the axis.
void LokcCylinderGetLocalExtremePoint(LokcGeometry *cylinder, const KaVector3 direction, KaVector3 point);

// The type's registered functions (arguments as the registry's function
// types). Bounds are the exact box of the cylinder; fatal error 18 for a null
// transform (nothing written).
void LokcCylinderDestroy(LokcGeometry *cylinder); // null is ignored
void LokcCylinderGetBounds(LokcGeometry *cylinder, const KaReal *transform, KaVector3 min, KaVector3 max,
                           LokcInterval interval);
void LokcCylinderGetXYBounds(LokcGeometry *cylinder, const KaReal *transform, KaReal bounds[4]);
void LokcCylinderGetBSphere(LokcGeometry *cylinder, KaVector3 centre, KaReal *radius);
void LokcCylinderGetExtremePoint(LokcGeometry *cylinder, const KaReal *transform, const KaVector3 direction,
                                 KaVector3 point);
// Identity centre-of-mass transform; inertia for unit mass (r^2/4 + L^2/12,
// r^2/4 + L^2/12, r^2/2) with L the height; volume pi r^2 L; 1.
int16_t LokcCylinderGetMassProperties(LokcGeometry *cylinder, KaReal *comTransform, KaReal *inertia,
                                      KaReal *volume);

// Registers the type under id 3 and returns the id (-1 when refused);
// LokcCylinderGetTypeId returns it afterwards (-1 before).
int16_t LokcCylinderRegisterType(void);
int16_t LokcCylinderGetTypeId(void);

#endif
