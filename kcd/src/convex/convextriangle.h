#ifndef CONVEXTRIANGLE_H
#define CONVEXTRIANGLE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/convex/cnvcreate.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/mesh/cxtriangle.h"

// Triangles as convex shapes: one triangle polyhedron per thread (three
// vertices, one facet) is rewritten for each triangle tested against a convex
// mesh by GJK with contacts, so tests on different threads do not disturb
// each other. Lengths are in metres.

// The calling thread's polyhedron: null until a registrar that needs it or
// the thread's first triangle test builds it; freed when the thread ends or
// by LokcTerm (every thread's).
extern thread_local CnvPolyhedron *gLokcSharedTrianglePolyhedron;

// Creates the calling thread's triangle polyhedron when it is null (vertices
// (0, 0, 0), (0, 0, 1), (0, 1, 0), facet normal (1, 0, 0)) and keeps it for
// release at thread end and termination (kcdthreadwork.h). Called by every registrar of a pair that tests
// triangles against convex meshes. False when it or its callback cannot be
// created (memory; nothing is kept then) or there is no framework.
bool LokcConvexUseSharedTrianglePolyhedron(void);
// Frees the calling thread's triangle polyhedron and sets it to null;
// nothing when null.
void freeSharedTrianglePolyhedron(void);
// Writes the triangle into the shared polyhedron: vertex positions, the
// facet's corners (vertex, position, normal) and the facet normal, then
// orders the vertices' neighbour lists again. Corner order and normal are
// taken over unchecked.
void setSharedTrianglePolyhedron(const lsVec3 corners[3], const lsVec3 &normal);

// The convex geometry placed by `transform` (its frame in the triangle's
// frame; null for the identity) against the triangle (corners and normal in
// the triangle's frame), by GJK with contacts (a fresh GJK state): false when
// they do not touch; true with no contacts when `room` is 0; otherwise up to
// `room` contacts in `contacts`, each with its normal pointing from the
// triangle towards the convex, its dimensions word 0, both primitive indices
// 0, in the triangle's frame; *outCount receives their count and the result
// is whether there is one. False when the thread's polyhedron cannot be built.
bool convexTriangleIntersectCorners(LokcGeometry *convex, const KaReal *transform, const lsVec3 corners[3],
                                    const lsVec3 &normal, int room, LokcContact *contacts, int *outCount);
// The same for a work triangle (its three corners and its normal as they are;
// its edge values and index are not read). False, with *outCount 0, when a
// corner pointer is null.
bool convexTriangleIntersect(LokcGeometry *convex, const KaReal *transform, const CxTriangle &triangle, int room,
                             LokcContact *contacts, int *outCount);
// convexTriangleIntersect on the model's geometry; false for a model without
// geometry.
bool LokcConvexTriangleIntersect(LokcModel *convex, const KaReal *transform, const CxTriangle &triangle, int room,
                                 LokcContact *contacts, int *outCount);

// Ends a convex test against a surface of triangles (a list or a height
// field): reduces the `count` contacts gathered in the surface's frame to the
// result around their unit normal sum (`context` names the pair in messages;
// the result's capacity bounds the reduction) and carries the contacts, group
// normals and result normal to the world by surfaceTm.
void LokcConvexFinishSurfaceContacts(lsVec3 normalSum, LokcContact *collected, int count, LokcIntersectResult *result,
                                     const char *context, const lsTransform &surfaceTm);
// Registers (convex mesh, surfaceType) with the convex pair hello and goodbye
// and `intersect`; 0 when the shared triangle polyhedron cannot be made.
int LokcConvexRegisterSurfacePair(int16_t surfaceType, LokcIntersectFn intersect);

#endif
