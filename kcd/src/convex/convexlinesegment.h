#ifndef CONVEXLINESEGMENT_H
#define CONVEXLINESEGMENT_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/frame/kcdtypes.h"

// The line-segment test of convex meshes: the segment p0 -> p1 (world, m) is
// clipped by the planes of the polyhedron's facets in the geometry's frame.
// The fatness is not taken into account: the polyhedron is hit, not its
// rounded surface. A segment starting outside reports where it enters, one
// starting inside where it leaves (a miss when it ends inside); a segment
// shorter than 1e-7 m, or a polyhedron without facets, is never hit.
// On a hit: position (world), the facet's normal (world), distance from p0
// (m) and the result's model; returns 1. On a miss nothing is written and 0 is
// returned. The debug configuration checks the arguments and the geometry's
// type through the module's assertion reporter (the result is then 0).
int LokcConvexLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *result);
// Installs LokcConvexLineSegment for the Convex type.
void LokcConvexRegisterLineSegment(void);

#endif
