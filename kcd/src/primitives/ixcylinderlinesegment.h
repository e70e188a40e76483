#ifndef IXCYLINDERLINESEGMENT_H
#define IXCYLINDERLINESEGMENT_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdtypes.h"

// Line-segment query of the cylinder geometry: where the segment p0 -> p1
// (world points, m) first meets a cylinder of the radius and half height about
// the z axis of its frame. On a hit the result's position (world), unit
// outward normal (world: the cap's axis direction on a cap, radial on the
// side) and distance from p0 (m) are written; a miss writes nothing.

// The segment against the cylinder placed by `transform` (a rigid KaMatrix4).
// A half height below 1e-14 is never hit. Returns 1 for a hit, 0 otherwise.
int SegmentCylinderIntersect(const KaReal *transform, KaReal radius, KaReal halfHeight, const KaVector3 p0,
                             const KaVector3 p1, LokcLineSegmentResult *result);

// The cylinder type's line-segment function: SegmentCylinderIntersect with the
// model's geometry and world transform. The debug configuration checks the
// geometry's type ("((inCylinder)->mID) == LokcCylinderGetTypeId()") and that
// the arguments are given; a missing one is a miss in both configurations.
int LokcCylinderLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *result);

// Installs LokcCylinderLineSegment for the cylinder type id.
void LokcCylinderRegisterLineSegment(void);

#endif
