#ifndef IXCAPSULEAXISEDGE_H
#define IXCAPSULEAXISEDGE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The axis-against-edge step of the capsule-triangle contacts. In the
// capsule's frame the axis runs from (0, 0, -halfLength) to (0, 0, halfLength);
// the triangle edge runs from edgeStart to edgeEnd, and edgeNormal is its unit
// in-plane normal pointing into the triangle. The nearest points of the two
// lines (both parameters within [0, 1]; a edge parallel to the axis gives
// none) make a contact when they are closer than the radius, not coincident,
// and the axis point lies outside the edge (u . edgeNormal < 0, u = axis point
// - edge point). The contact goes into *cursor: position the edge point in
// world coordinates (capsuleTM), dims 257 (edge on edge), first primitive
// index 0 (the caller sets the second beforehand), separation |u| - radius
// and the normal -u / |u|, turned so that it points away from the edge point
// as seen from the capsule's centre, rotated to world. (The way out along the
// axis is never the shallower one: past the axis end the point is still in
// the end's hemisphere, so it is not taken, even near an end.) A contact whose normal points against the
// triangle normal (capsule frame, when given) is not made. Returns 1 when a
// contact was made (cursor and count advance); 0 at once when count has
// reached capacity.
int GenerateCapsuleAxisEdgeContact(const lsVec3 &edgeStart, const lsVec3 &edgeEnd, const lsVec3 &edgeNormal,
                                   KaReal halfLength, KaReal radius, const lsTransform &capsuleTM,
                                   LokcContact *&cursor, int capacity, int &count, const lsVec3 *triangleNormal);

#endif
