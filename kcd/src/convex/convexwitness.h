#ifndef CONVEXWITNESS_H
#define CONVEXWITNESS_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/convex/gjksup.h"
#include "kcd/src/frame/kcdmath.h"

// The witness of two touching convex features, for the contact generation of
// convex shapes when no feature case made a point (the search's direction is
// an estimate: the features it shows need not face each other within the
// cases' slacks, though the shapes touch). Lengths in metres, world frame.

// The points of a shape's core within `eps` (metres) of reaching farthest
// along the direction d (the shape's frame), in world coordinates, at most
// `max` of them: of a polyhedron (geometry a CnvPolyhedron) every vertex so
// near its support, scanned over all vertices; of a cylinder (`cylinder`
// true, geometry a GjkKaCylinderGeometry) its rim point, its side line, or
// of an end disc the rim point under d. Returns the count (0 for a shape
// without points).
int cnvSupportSet(const GjkKaShape *shape, bool cylinder, const lsVec3 &d, KaReal eps, lsVec3 *world, int max);

// The witness of two touching shapes from their support sets a (of the first
// shape, along -v) and b (of the second, along v), each a point, a segment or
// a flat convex patch given by its points in any order (at most
// kCnvMaxFeaturePoints). Seen along the unit direction v, points of the two
// sets on one line along v are where the shapes meet: moving the first shape
// along v by the depth frees them there. Finds the point `onA` of a's hull and
// `onB` of b's nearest each other across v (on one line along v when the
// sets' shadows overlap) and, among such pairs, the one deepest along v
// (v . (onB - onA) largest: the first shape lies on the +v side). False,
// outputs unchanged, when a count is below 1.
bool cnvFeatureWitness(const lsVec3 *a, int countA, const lsVec3 *b, int countB, const lsVec3 &v, lsVec3 &onA,
                       lsVec3 &onB);

#endif
