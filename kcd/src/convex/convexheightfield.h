#ifndef CONVEXHEIGHTFIELD_H
#define CONVEXHEIGHTFIELD_H

#include "kcd/src/frame/kcdinteractions.h"

// The Convex-RGHeightField pair test (the convex mesh first), worked in the
// field's frame: the cells under the convex's x-y extremes (fatness
// included) are visited row by row, and each of their two triangles (every
// edge flat) whose plane lies within the convex's bounding radius of its
// centre is tested against the convex by GJK with contacts
// (convextriangle.h). At most 400 contacts are collected; each gets the second
// primitive index = the cell triangle's number (see kcdrgheightfield.h) and
// the first 0, and they are reduced by LokcContactSimplifyAndKeepNormal about
// the unit sum of their normals, never beyond the result's capacity. When no
// triangle touches, the convex's lowest point (its support point along the
// field's down axis; beyond the grid the lowest point of its part over the
// grid) below the surface is a shape in the ground: one contact on the
// surface above it, normal the field's z axis, separation its depth below the
// surface (d < 0, and d > -surface thickness without extended bounds),
// second primitive index -1. Normals
// point out of the surface. Contacts, group normals and the result normal are
// carried to the world. A request contactMaxCount of 0 gives touch at the
// first triangle that touches, with no contacts. A model without transform is
// the fatal error 18; a pair without request is the fatal error 23
// ("ConvexMeshTriList") and reports no touch.
int LokcConvexRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// Makes the shared triangle polyhedron when needed and sets the
// (Convex, RGHeightField) element with the convex pair hello and goodbye;
// returns 1 (0 when the triangle polyhedron cannot be made).
int LokcConvexRGHeightFieldRegister(void);

#endif
