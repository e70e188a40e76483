#ifndef BOXTRIANGLEDISTANCE_H
#define BOXTRIANGLEDISTANCE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

struct CxTriangle;

// Closest distance of a primitive and one triangle, for the triangle-mesh
// distance searches. The triangle is given by three vertex pointers, its unit
// normal (or null: computed from the vertices) and the transform from the
// triangle's frame into the primitive's. The record's distance is the bound
// on entry (the best so far) and is improved on exit: the point on the
// primitive goes to point1, the point on the triangle to point2, both in the
// primitive's frame.

// Box: LokcBoxTriangleDistance; Sphere and Cylinder: their triangle
// distances (the sphere's is signed: negative when the sphere crosses the
// triangle; 1 for the sphere, and for the cylinder 1 when it measured below
// the bound); any other type: distance 1.7976931348623157e308, upper bound
// its negative, and 0.
int LokcPrimitiveTriangleDistance(LokcGeometry *primitive, const lsVec3 *v0, const lsVec3 *v1, const lsVec3 *v2,
                                  const lsVec3 *normal, const lsTransform &toPrimitive, LokcDistanceResult *record);

// The box (half extents LokcBoxGetRadii) and the triangle: 1 when a distance
// was computed (stored when below the record's distance), 0 when the triangle
// lies beyond the bound (record unchanged).
int LokcBoxTriangleDistance(LokcGeometry *box, const lsVec3 *v0, const lsVec3 *v1, const lsVec3 *v2,
                            const lsVec3 *normal, const lsTransform &toBox, LokcDistanceResult *record);

// The box of half extents h centred at the origin along the axes, and the
// triangle (corners, edges and unit normal n of the work record), in the
// box's frame. Writes the box
// point P, the triangle point Q and their distance d (m, 0 when they touch or
// overlap). Returns 0 without measuring (d = b) when the bound b (finite)
// proves the triangle farther than b; `goodEnough` ends the edge search once a
// distance at or below it is found. A degenerate triangle (an edge along the
// normal, a zero normal) is warned in the debug configuration (error 1,
// "boxTriDist") and measured with the values it has.
int boxTriDist(const lsVec3 &h, const CxTriangle &triangle, lsVec3 &P, lsVec3 &Q, KaReal &d, KaReal goodEnough,
               KaReal b);

#endif
