#ifndef IXCYLINDERDISTANCE_H
#define IXCYLINDERDISTANCE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

struct CxTriangle;

// Closest distances to a solid cylinder of radius R and half height H about
// the z axis of its frame (arguments in that frame, lengths in metres).
// 0.0001 below is the single-precision value used in double arithmetic.

// The point's distance from the cylinder (0 inside, within 0.0001 of its
// height and radius squared) and the cylinder's point nearest it (the point
// itself inside).
KaReal pointCylinderDistance(const lsVec3 &point, KaReal H, KaReal R, lsVec3 &closest);

// The distance of the segment a b from the cylinder, the cylinder point and
// the segment point that give it: the distance from the solid is convex along
// the segment, minimised by a golden section (to rounding). `bound` is not
// used. A segment of zero length gives its point's distance.
KaReal segmentCylinderDistance(const lsVec3 &a, const lsVec3 &b, KaReal H, KaReal R, lsVec3 &cylinderPoint,
                               lsVec3 &segmentPoint, KaReal bound);

// The distance of the triangle from the cylinder, with both points. 0 when
// the triangle lies farther than `bound` (its plane beyond bound + the
// cylinder's bounding radius, or the cylinder wholly beyond an edge by more
// than bound), *distance = bound. 1 otherwise: 0 at a corner inside the
// cylinder or where the cylinder cuts the triangle's face; the face distance
// when the cylinder's points nearest the plane project into the triangle;
// else the nearest edge's distance. A degenerate edge or more than two edges
// with the cylinder beyond them is warning 1 ("cylinderTriDist",
// "cylTriDist") in the debug configuration; the distance is still computed.
int cylinderTriDist(KaReal R, KaReal H, KaReal boundingRadius, const CxTriangle &triangle, lsVec3 &trianglePoint,
                    lsVec3 &cylinderPoint, KaReal &distance, KaReal bound);

// The triangle (world corners, optional world normal) against the cylinder
// geometry placed by `transform`: carried into the cylinder's frame, measured
// with the record's distance as the bound, and kept when nearer than the
// record's distance: distance, upper bound, point1 the cylinder's point and
// point2 the triangle's (world).
void LokcCylinderTriangleDistance(LokcGeometry *cylinder, const lsVec3 vertices[3], const lsVec3 *normal,
                                  const KaReal *transform, LokcDistanceResult *record);

#endif
