#ifndef IXCONEPLANE_H
#define IXCONEPLANE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The cone-plane pair (model 1 the cone, model 2 the plane z = 0 of its
// frame, normal +z). Lengths in metres; the contact tolerance is not used.

// What part of the cone lies farthest along a direction.
enum LokcConeSupportKind {
    kLokcConeSupportPoint = 0, // the apex or one rim point
    kLokcConeSupportLine = 1,  // a slant line: rim point, then apex
    kLokcConeSupportBase = 2,  // the base: its centre
};

// The cone's support along the unit world direction (eps 0.001 on the
// direction's z in the cone's frame): the base centre when it points along
// -z, the apex when its z exceeds the sine of the half angle, the rim point
// in its horizontal direction and the apex when its z equals that sine, else
// that rim point. Writes one or two world points; returns the kind.
int coneSupport(LokcGeometry *cone, const lsTransform &transform, const lsVec3 &direction, lsVec3 points[2]);

// Contacts where the cone's support towards the plane lies at or below it,
// all with the support's separation and the plane's normal (also the
// result's normal): three base rim points 120 degrees apart (dims (2, 2)),
// the rim point and the apex of a slant line lying on it (dims (3, 2)), or
// the one point (dims (0, 2) the apex, (1, 2) a rim point), as many as the
// request and the result allow; primitive indices 0. A plane model without
// transform is the world plane z = 0. Returns touch; 0 contacts wanted
// touches without contacts. A pair without request is fatal error 23
// ("ConePlane") in the debug configuration.
int LokcConePlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// Enters (Cone, Plane) with the intersect only. Returns 1.
int LokcConePlaneRegister(void);

#endif
