#ifndef IXTRIANGLEMESHCONVEX_H
#define IXTRIANGLEMESHCONVEX_H

#include "kcd/src/frame/kcdinteractions.h"

// The TriangleMesh-Convex pair test (the mesh first), worked in the mesh's
// frame. The mesh's bounding-volume tree is walked from the root: every inner
// node's box is tested against the convex by GJK with the pair's cache (warm
// started across nodes and steps), and every leaf triangle reached by GJK with
// contacts (convextriangle.h) into a raw buffer of 1000 contacts. The raw
// contacts are reduced by LokcContactSimplify about the unit sum of their
// normals; contacts, group normals and the result normal (that unit sum) are
// then carried to the world, each normal pointing from the convex towards
// the mesh. Contacts carry the leaf's triangle index as their first primitive
// index and 0 as the second; their dimensions word is 0. With a request
// contactMaxCount of 0 the walk stops taking right branches after the first
// touch and reports touch without contacts; the caller's contact array and
// capacity are restored on every path. A triangle met when the raw buffer is
// full counts as touching but adds no contact. A pair without request is the
// fatal error 23 ("TriangleMeshConvexMesh"); a mesh without tree, a model
// without transform or a pair without cache reports no touch.
int LokcTriangleMeshConvexIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// Makes the shared triangle polyhedron when needed and sets the
// (TriangleMesh, Convex) element with the convex pair hello and goodbye;
// returns 1 (0 when the triangle polyhedron cannot be made).
int LokcTriangleMeshConvexRegister(void);

#endif
