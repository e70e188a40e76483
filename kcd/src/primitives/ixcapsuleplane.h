#ifndef IXCAPSULEPLANE_H
#define IXCAPSULEPLANE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The capsule-plane pair (model 1 the capsule: radius r, half length h;
// model 2 the plane z = 0 of its frame, the half-space z <= 0 inside),
// worked in the plane's frame. Lengths in metres.

enum { kLokcCapsulePlaneMaxPoints = 12 };

// T is the capsule's transform in the plane's frame (centre c, axis a).
// separation = c.z - (|a.z| h + r), the capsule's lowest height; false when it
// exceeds the tolerance. Otherwise appends at *cursor (advanced) the parts at
// or below z = 0 of the vertical diameters of the +h end sphere (tag +1) and
// of the -h end sphere (tag -1), both ends of each part; unless both gave
// points, also those of the two side lines c -+ r u (u across the axis in the
// vertical plane through it, pointing up), tag 0. At most 8 points.
bool CapsulePlaneContactPoints(double &separation, lsVec3 *&cursor, double tolerance, double r, double h,
                               const lsTransform &T, int tags[]);

// The points at least one hundredth as deep as the lowest point (z below
// 0.01 separation) become contacts: position in the world, separation z, the
// plane's normal, dims 0x02cc (cc the capsule's feature: 2 upright, 3 lying,
// 1 otherwise), first primitive index the point's tag, second 0; all of them
// reduced into the result, so a result of one contact keeps the deepest. A plane model without transform is the world plane z = 0.
// Returns touch: a capsule within the tolerance above the plane gets no
// contact and 0. A pair without request is fatal error 23 ("CapsulePlane")
// in the debug configuration.
int LokcCapsulePlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// Enters (Capsule, Plane) with the intersect only. Returns 1.
int LokcCapsulePlaneRegister(void);

#endif
