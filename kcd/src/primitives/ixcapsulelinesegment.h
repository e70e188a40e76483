#ifndef IXCAPSULELINESEGMENT_H
#define IXCAPSULELINESEGMENT_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdtypes.h"

// Line-segment query of the capsule geometry (radius r, half length h along
// its frame's z axis): where the segment p0 -> p1 (world points, m) first
// meets the capsule's surface. The candidates are the two end spheres (a hit
// counts only at least h from the capsule's centre, off the core) and the
// core cylinder of radius r and half height h; the nearest one along the
// segment is the hit. On a hit the result's position (world), unit outward
// normal (world) and distance from p0 (m) are written; a miss writes nothing.
// A half length below 1e-14 is never hit. The debug configuration checks the
// geometry's type ("((inCapsule)->mID) == LokcCapsuleGetTypeId()") and that
// the arguments are given; a missing one is a miss in both configurations.
// Returns 1 for a hit, 0 otherwise.
int LokcCapsuleLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *result);

// Installs LokcCapsuleLineSegment for the capsule type id.
void LokcCapsuleRegisterLineSegment(void);

#endif
