#ifndef IXCONELINESEGMENT_H
#define IXCONELINESEGMENT_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdtypes.h"

// Line-segment query of the cone geometry (apex at z = a, base disc of radius
// rb at z = -b of its frame): where the segment p0 -> p1 (world points, m)
// first meets the slant surface or the base disc. On a hit the result's
// position (world), distance from p0 (m) and unit outward normal (world: the
// slant's normal, or -z of the cone on the base) are written; a miss writes
// nothing. A cone shorter than 1e-14 is never hit; a hit must lie strictly
// within the base radius. Returns 1 for a hit, 0 otherwise (also for missing
// arguments).
int LokcConeLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *result);

// Installs LokcConeLineSegment for the cone type id.
void LokcConeRegisterLineSegment(void);

#endif
