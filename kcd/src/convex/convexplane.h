#ifndef CONVEXPLANE_H
#define CONVEXPLANE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"

// The raise of the separation per metre of the hull's size (the
// single-precision 0.001 widened), declared here so that whoever checks the
// contacts reads the very value the pair test adds.
const KaReal kCnvPlaneSeparationRaise = static_cast<KaReal>(0.001f);

// The Convex-Plane pair test (the convex mesh first), worked in the convex's
// frame. The contacts are the points where the polyhedron's edges cross the
// plane (each edge once per facet it borders) or, when no edge crosses and
// the polyhedron lies below the plane, its vertices; all share one
// separation, d - s + 0.001 L (d the plane's offset and s the polyhedron's
// support value along the plane's inward normal, max n.v over its vertices,
// so the separation is the deepest vertex's; 0.001 in single precision; L
// the hull's size in metres from its bounding radius, at most 1) and
// the plane's normal, and are reduced by LokcContactSimplify. The core
// meets the plane raised by the fatness, and the points are moved down by
// the fatness onto the plane; the contact tolerance is not used. At most 500 points are
// collected (a larger polyhedron gives its first 500). Contacts carry the
// dimensions word 0x0200 (a point of the convex on the plane's face) and the
// primitive indices 0. A model without transform is the
// fatal error 18; a pair without request is the fatal error 23
// ("ConvexPlane") and reports no touch.
int LokcConvexPlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// Sets the (Convex, Plane) element with the convex pair hello and goodbye;
// returns 1.
int LokcConvexPlaneRegister(void);

#endif
