#ifndef MESHTRIANGLECONTACTS_H
#define MESHTRIANGLECONTACTS_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/mesh/bvtree.h"
#include "kcd/src/mesh/cxtriangle.h"
#include "kcd/src/mesh/meshcontactreduction.h"

// Contacts of a triangle mesh's triangles with one other triangle (a height
// field's cell triangle, a triangle list's user triangle), worked in the
// mesh's own frame and written straight into the result's contact array
// through the incremental reduction (meshcontactreduction.h). Lengths in
// metres. Nothing here allocates or reports.
//
// Contacts made: position, unit normal from the other triangle towards the
// mesh, separation (negative when penetrating, 0 for touching or coplanar
// triangles), first primitive index the mesh triangle's, second the other
// triangle's `index`, and the dimensions word (low byte the mesh's feature,
// high byte the other's): 0x0202 for a coplanar overlap, 0x0201 where a mesh
// edge crosses the other's face, 0x0102 where the other's edge crosses the
// mesh triangle's face, 0x0101 where edges cross.

// The mesh triangle A against the other triangle B, both in one frame:
//  - coplanar overlap (TriTriIntersection's polygon): every polygon corner
//    becomes a contact with B's normal and separation 0;
//  - a crossing segment: its two ends become contacts along the normal p,
//    B's normal (A must admit -p) or -(A's normal) (B must admit p): the
//    pierced triangle's first (B's when A pierces B's face, A's when B
//    pierces A's, the larger triangle's where edges cross), the other's
//    when that one is refused. The separation is min(CxTrianglePairDepth
//    along p, 0).
// Each contact is written after the held ones while the count is below the
// capacity and handed to addReducedContact with the limit
// min(settings.maxCount, 30). Returns 1 when the pair touches (also when no
// contact found room), 0 when it does not or no normal is admitted.
int triangleTriangleContacts(LokcIntersectResult *result, const CxTriangle &A, const CxTriangle &B,
                             const LokcTriangleMeshContactReduction &settings);

// Walks the mesh's tree from `root` against the other triangle (mesh
// coordinates): every node whose box the triangle is apart from by more than
// the tolerance (boxTriangleSeparated in the node's frame) is pruned; every
// leaf reached pairs its triangle (the mesh's corners and edge values) with
// the other by triangleTriangleContacts. Returns whether any pair touched.
bool collectMeshTriangle(LokcIntersectResult *result, const CxTriangle &other, const CxTriangleMesh *mesh,
                         BVNode *root, KaReal tolerance, const LokcTriangleMeshContactReduction &settings);

#endif
