#ifndef IXTRIANGLEMESHSURFACES_H
#define IXTRIANGLEMESHSURFACES_H

#include "kcd/src/frame/kcdinteractions.h"

// The pair tests of a triangle mesh (the pair's first model) against a
// regular-grid height field and against a triangle list (the second). Both
// take the other geometry one triangle at a time (two per height-field cell
// under the mesh; the user triangles the list's box generator delivers for
// the mesh's bounds), walk the mesh's tree against that triangle in the
// mesh's frame (meshtrianglecontacts.h) and write the contacts straight into
// the caller's array through the incremental reduction (at most 12 contacts,
// merged when closer than the mesh's culling distance; normals agreeing by
// its culling cosine). Node boxes are pruned with the pair's contact
// tolerance (the sum of both models').
//
// Afterwards: the result's normal is the unit sum of the contact normals
// ((1, 0, 0) for a zero sum), the contacts are reduced to the request's
// contactMaxCount (LokcContactSimplifyResult), and positions, contact, group
// and result normals are carried to the world. Normals point from the height
// field or list towards the mesh. A contact's first primitive index is the
// mesh triangle, the second the height-field triangle's number
// (2 (row cellsX + col), + 1 for a cell's upper triangle) or the user
// triangle's index; dimensions words as meshtrianglecontacts.h says.
//
// n = min(request contactMaxCount, result capacity): with n = 0 the test
// returns 1 at the first triangle that touches, with an empty result. A mesh
// whose bounds miss the grid, or for which the list's generator delivers
// nothing, gives 0 before the request is read. A pair without request is the
// fatal error 23 ("TriangleMeshHeightField", "TriangleMeshTriList"; debug
// configuration) and reports no touch. More contacts than the capacity is
// warning 27. A mesh without tree reports no touch; a model without
// transform is error 3 ("lsTransform", debug configuration) and no touch.
//
// A mesh that no height-field triangle touches may lie in the ground below
// the surface: when its bounds reach below the highest sample, its lowest
// vertex (beyond the grid the lowest point of the part of its surface over
// the grid, heightfieldground.h) below the surface gives one contact on the
// surface above it, normal the field's z axis, separation its depth below the
// surface (d < 0, and d > -surface thickness without extended bounds), first
// primitive index a triangle of that point, second -1.
//
// Height-field triangles count every edge as flat (no neighbour allows an
// edge contact across it). A user triangle brings its six edge values when
// its first edge-value pointer is set and otherwise has no neighbour
// information (every normal admitted); a user triangle with a corner that is
// not finite or a normal that is zero or not finite is skipped.

int LokcTriangleMeshRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result);
int LokcTriangleMeshTriangleListIntersect(LokcModelPair *pair, LokcIntersectResult *result);

// Each sets the (TriangleMesh, RGHeightField) or (TriangleMesh, TriangleList)
// element with its intersect function only; returns 1.
int LokcTriangleMeshRGHeightFieldRegister(void);
int LokcTriangleMeshTriangleListRegister(void);

#endif
