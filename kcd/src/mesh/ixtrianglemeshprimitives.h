#ifndef IXTRIANGLEMESHPRIMITIVES_H
#define IXTRIANGLEMESHPRIMITIVES_H

#include "kcd/src/frame/kcdinteractions.h"

// The pair tests of a triangle mesh (the pair's first model) against a plane,
// sphere, box, cylinder or capsule (the second), and the registration hub of
// the mesh's interactions.
//
// Each test walks the mesh's tree of boxes from the root, prunes the nodes
// whose box cannot touch the primitive, carries every triangle it reaches
// into the world and hands it to the primitive's per-triangle contact wrapper
// (cxtrianglecontacts.h) with the tolerance 1e-14 (the models' contact
// tolerances are not read). The raw contacts go to a buffer of 1000 contacts
// (plus the capsule wrapper's four unchecked ones) that lives in a workspace
// reused from call to call (ixtrianglecontactbuffer.h), which takes the place
// of the result's array during the walk; the caller's array and capacity are
// put back on every path. The raw contacts are then reduced into the result
// by LokcContactSimplify; contacts beyond the raw buffer are dropped
// silently.
//
// Contacts: normals from the primitive towards the mesh (world), the
// separation (negative when penetrating), the wrapper's dimensions word; the
// first primitive index holds the mesh triangle, the second 0 (for the
// capsule: -1 or +1 for a contact of its end at +h or -h along its z axis,
// else 0). The result's normal is the sum of the touching triangles' contact
// normals, turned the same way (unit for the plane).
//
// Requests: n = min(request contactMaxCount, result capacity, 1000); n = 0
// reports touch without contacts. A pair without request is the fatal error
// 23 with the test's name ("TriangleMeshPlane", "TriangleMeshSphere",
// "TriangleMeshBox", "TriangleMeshCylinder", "TriangleMeshCapsule"; debug
// configuration) and reports no touch; the request is never read then. More
// contacts kept than the result holds is warning 27. A mesh without tree
// reports no touch; a model without transform is error 3 ("lsTransform",
// debug configuration) and no touch (a plane without transform lies at the
// origin).

int LokcTriangleMeshPlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// Pruning: the sphere's centre against each node box, slab by slab.
int LokcTriangleMeshSphereIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// The request is read before the walk; with n = 0 the walk stops at the first
// touching triangle.
int LokcTriangleMeshBoxIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// With the request's faceNormalsFirst every contact takes its triangle's
// normal (turned round).
int LokcTriangleMeshCylinderIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// The walk stops once the raw buffer is full.
int LokcTriangleMeshCapsuleIntersect(LokcModelPair *pair, LokcIntersectResult *result);

// Each sets the (TriangleMesh, primitive) element with its intersect function
// only; returns 1.
int LokcTriangleMeshPlaneRegister(void);
int LokcTriangleMeshSphereRegister(void);
int LokcTriangleMeshBoxRegister(void);
int LokcTriangleMeshCylinderRegister(void);
int LokcTriangleMeshCapsuleRegister(void);

// The hub: the mesh's line segment, then the plane, sphere, box and cylinder
// registrars (the capsule, height field, triangle list, mesh and convex
// registrars are called by the class layer); returns 1.
int LokcTriangleMeshRegisterInteractions(void);

#endif
