#ifndef IXTRIANGLEMESHTRIANGLEMESH_H
#define IXTRIANGLEMESHTRIANGLEMESH_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/mesh/bvtree.h"
#include "kcd/src/mesh/meshcontactreduction.h"

// The pair test of two triangle meshes (TriangleMesh-TriangleMesh; the pair's
// first model is mesh A, its second mesh B). The two box trees are walked
// together: a separating-axis test of the two boxes prunes each node pair,
// and each pair of leaves is intersected as two triangles
// (meshmeshleafcontacts.h) into the caller's contact array, reduced as the
// contacts come (addReducedContact: at most 12, merging contacts closer
// than the smaller of the meshes' culling distances). Normals point from B
// towards A; the first primitive index holds A's triangle, the second B's;
// the dimensions word is 0.
//
// Small meshes (triangle counts summing to less than 120, one of them below
// 20) keep at most 4 contacts and give them all one normal and one
// separation, those of the plane through them (meshmeshplanarize.h).
//
// A result of capacity 0 asks only whether the meshes touch: the walk stops
// at the first overlapping pair of triangles (TriTriOverlap) and the result
// is left without contacts. The models' contact tolerances play no part.
//
// The walks keep their pending node pairs in a stack on the call's own
// storage, with room for the two trees' heights; only trees deeper than 126
// levels together take a block from the memory hooks for the call (error 5
// when it cannot be had: no touch).

// The intersect function (pair-test contract of kcdinteractions.h):
// meshMeshIntersect with at most 12 contacts, then LokcContactSimplifyResult,
// which reduces the contacts to the request's contactMaxCount (and reports a
// pair without request, error 23). Returns the touch.
int LokcTriangleMeshTriangleMeshIntersect(LokcModelPair *pair, LokcIntersectResult *result);

// Sets the (TriangleMesh, TriangleMesh) element with the intersect function
// as its only function (no hello, goodbye, path intersection, safe time or
// distances: a registration replaces the whole element) and no broker;
// returns 1.
int LokcTriangleMeshTriangleMeshRegister(void);

// The test proper. Both meshes must be built: each one that is not is
// reported (fatal error 29, empty context), and then the result is cleared
// and 0 returned; a model without transform is fatal error 18, likewise.
// With a result capacity or maxCount of 0: the touch, the result cleared.
// Otherwise the contacts (at most maxCount, 4 for small meshes; normals of
// length below 1e-7 removed, the others normalised), the result normal = the
// first contact's normal, and count > 0 as touch. The result's normal is
// zero when no contact is left.
int meshMeshIntersect(LokcIntersectResult *result, int maxCount, LokcModel *modelA, LokcModel *modelB);

// Whether the small-mesh treatment applies to meshes of these triangle counts.
bool meshMeshIsSmall(int countA, int countB);

// Whether any triangle of A overlaps any triangle of B (touching counts),
// the meshes placed by TA and TB. False, after error 5, when the walk's
// stack cannot be had.
bool meshMeshTouch(const BVTree *treeA, const BVTree *treeB, const lsTransform &TA, const lsTransform &TB);

// Walks both trees into the result (cleared by the caller) with the leaf
// function of `small`; small meshes' contacts are then planarised. Returns
// 1, or planarizeSmallMeshContacts's value for small meshes; 0 after error 5
// when the walk's stack cannot be had.
int collectMeshMesh(LokcIntersectResult *result, const LokcTriangleMeshContactReduction &settings,
                    LokcModel *modelA, LokcModel *modelB, const lsTransform &TA, const lsTransform &TB, bool small);

#endif
