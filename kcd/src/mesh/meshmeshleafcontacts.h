#ifndef MESHMESHLEAFCONTACTS_H
#define MESHMESHLEAFCONTACTS_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/mesh/bvtree.h"
#include "kcd/src/mesh/meshcontactreduction.h"

// Contacts of one triangle of mesh A (leaf A, placed by TA) with one
// triangle of mesh B (leaf B, placed by TB), written straight into the
// result after its last contact and taken in by the incremental reduction
// (addReducedContact). Everything is in world coordinates; normals point
// from B towards A. Meshes must be built (their stored normals are read).
//
// leafPairContacts:
//  1. leaf boxes apart: 0;
//  2. the two triangles intersected (TriTriIntersection); disjoint: 0;
//  3. anything but two points (the coplanar overlap polygon, or a single
//     touching point): one contact per point with B's normal and separation
//     0; returns 1;
//  4. two points: the contact normal f is B's normal when A pierces B's face
//     (A must admit -f), -(A's normal) when B pierces A's face (B must admit
//     f), and otherwise (edge crosses edge, or coplanar triangles touching
//     along a segment) the area-weighted normal aB nB + aA nA (with nA
//     negated when nB . nA < 0): B must admit it and A its opposite; when
//     its length is below 1e-14 it is B's normal, which A must admit
//     negated. A refused admission gives 0.
//  5. separation = min(depth along f (CxTrianglePairDepth), 0), 0 when no
//     depth is found; one contact per point; returns 1.
// Contacts are written while the count is below the result's capacity and
// reduced with the limit min(maxCount, 30). Each holds A's triangle index as
// its first primitive index, B's as its second, and dimensions word 0.
int leafPairContacts(LokcIntersectResult *result, const LokcTriangleMeshContactReduction &settings,
                     const BVNode *leafA, const CxTriangleMesh *meshA, const lsTransform &TA, const BVNode *leafB,
                     const CxTriangleMesh *meshB, const lsTransform &TB);

// The same for small meshes, whose contacts are given one plane afterwards
// (planarizeSmallMeshContacts): no admission tests; contacts are written
// while the count is below both the capacity and 30, and reduced with the
// limit min(maxCount, 4).
int leafPairContactsSmall(LokcIntersectResult *result, const LokcTriangleMeshContactReduction &settings,
                          const BVNode *leafA, const CxTriangleMesh *meshA, const lsTransform &TA,
                          const BVNode *leafB, const CxTriangleMesh *meshB, const lsTransform &TB);

// Whether triangle t of the mesh, with its corners `vertex` and unit
// `normal` in one frame, lets a contact take `direction` as its normal: an
// edge k (corner k to corner (k + 1) mod 3) with neighbour information
// (cosine not -2) refuses when sine_k + 0.4 <= unit(edge k) . (normal x
// direction).
bool meshTriangleAdmitsNormal(const CxTriangleMesh *mesh, int t, const lsVec3 vertex[3], const lsVec3 &normal,
                              const lsVec3 &direction);

// Returns v's length and divides v by it only when it exceeds epsilon.
KaReal normalizeAboveEpsilon(lsVec3 &v, KaReal epsilon);

#endif
