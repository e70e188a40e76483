#ifndef CONVEXTRIANGLELIST_H
#define CONVEXTRIANGLELIST_H

#include "kcd/src/frame/kcdinteractions.h"

// The Convex-TriangleList pair test (the convex mesh first), worked in the
// list's frame: the list's box generator hands over the user triangles near
// the convex's bounds, and each triangle whose plane has the convex's centre
// in front of it (up to the bounding radius; behind it too, down to minus the
// radius, when only touch is asked for) is tested against the convex by GJK
// with contacts (convextriangle.h). At most 400 contacts are collected; they
// get the first primitive index -1 and the second the user triangle's index,
// and are reduced by LokcContactSimplifyAndKeepNormal about the unit sum of
// their normals. Contacts, group normals and the result normal are carried to
// the world. A request contactMaxCount of 0 gives touch at the first triangle
// that touches, with no contacts. A model without transform is the
// fatal error 18; a pair without request is the fatal error
// 23 ("ConvexTriList") and reports no touch.
int LokcConvexTriangleListIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// Makes the shared triangle polyhedron when needed and sets the
// (Convex, TriangleList) element with the convex pair hello and goodbye;
// returns 1 (0 when the triangle polyhedron cannot be made).
int LokcConvexTriangleListRegister(void);

#endif
