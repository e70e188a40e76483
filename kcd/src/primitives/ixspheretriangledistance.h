#ifndef IXSPHERETRIANGLEDISTANCE_H
#define IXSPHERETRIANGLEDISTANCE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

struct CxTriangle;

// The sphere of radius R at the origin against the triangle (same frame,
// metres): the triangle's nearest point is the origin's projection onto its
// plane or, when that projection lies outside the triangle, the nearest of
// the points of the edges it lies outside of. Writes distance |nearest| - R (negative when the sphere
// crosses the triangle), point1 the sphere's point towards it and point2 the
// triangle's. Returns 1.
int sphereTriDist(KaReal R, const CxTriangle &triangle, LokcDistanceResult *record);

// The triangle (world corners, optional world normal) against the sphere
// geometry placed by `transform`, kept when nearer than the record's
// distance: distance, upper bound, point1 the sphere's point and point2 the
// triangle's (world).
void LokcSphereTriangleDistance(LokcGeometry *sphere, const lsVec3 vertices[3], const lsVec3 *normal,
                                const KaReal *transform, LokcDistanceResult *record);

#endif
