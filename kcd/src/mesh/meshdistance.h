#ifndef MESHDISTANCE_H
#define MESHDISTANCE_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/mesh/bvtree.h"

// Distances of triangle meshes: mesh against mesh and mesh against a sphere,
// box or cylinder. Both are best-first searches over the meshes' box trees
// with a priority queue ordered by lower bound: an entry (a node pair, or a
// node) carries a lower and an upper bound of the distance between what it
// covers, and a child is queued only when its lower bound is not above the
// best upper bound known when it is made. The search stops at the first leaf
// entry on top of the queue, or earlier by the request's limits:
//   nearLimit          the best upper bound is not above it;
//   farLimit           the smallest lower bound is not below it;
//   relativeTolerance  upper - lower is not above this times lower.
// A stopped search reports the top entry's bounds, which bracket the distance.
//
// Bounds. A leaf pair is measured exactly (TrianglePairDistance); a leaf
// against the primitive by LokcPrimitiveTriangleDistance. For boxes, with D
// the distance of the two centres (or of the box centre from the primitive's
// centre) and e the boxes' extents along the centre line, the lower bound is
// D - e (each shape's extent along the line). The upper bound uses each box's
// half diagonal r: D + r_a + r_b, and D + r_n against a primitive; it is 0
// when the node's ball (centre, r_n) lies inside the primitive. (An upper
// bound from the extents along the line alone would not bound the distance
// of a wide, thin box, and would prune the nearest triangles.)
//
// Ties: of two entries with equal lower bounds the one with the smaller upper
// bound leaves the queue first, then the one queued first. Queues grow through
// the memory hooks and are freed before the search returns; memory running out
// is error 5 with the queue's name, and the search then reports the lower
// bound 0 and the best upper bound found.

struct CxTriangleMesh;

// An entry of the mesh-mesh queue.
struct BVPairDist {
    BVNode *first;   // node of mesh 1
    BVNode *second;  // node of mesh 2
    int balance;     // which side the last expansions went to (< 0: mesh 1)
    KaReal lower;
    KaReal upper;
    uint64_t order;  // push count, for equal bounds
};

// An entry of the mesh-primitive queue.
struct BVDist {
    BVNode *node;
    KaReal lower;
    KaReal upper;
    uint64_t order;
};

// The approximate distance of two triangle meshes (pair models 1 and 2):
// distance and upperBound (m), triangle1 and triangle2 (the triangles of the
// nearest leaf pair, -1 when the search ended without one; for a stopped
// search the leftmost leaves below the top entry), and, when both triangles
// are set, their closest points in world coordinates (point1 on mesh 1). A
// search whose queue empties gives the largest double for both bounds and no
// triangles. A mesh without tree or a model without transform is error 3 or 18
// and gives the largest double for both bounds.
void LokcTriangleMeshApproximateDistance(LokcModelPair *pair, LokcDistanceRequest *request,
                                         LokcDistanceResult *result);
// The exact distance: the search above with the request (0, largest double, 0).
void LokcTriangleMeshDistance(LokcModelPair *pair, LokcDistanceResult *result);

// The closest points, in world coordinates, of triangle t1 of mesh 1 placed by
// T1 and triangle t2 of mesh 2 placed by T2; returns the distance (m).
KaReal LokcTriangleMeshWitnessPoints(const CxTriangleMesh *mesh1, int t1, const lsTransform &T1,
                                     const CxTriangleMesh *mesh2, int t2, const lsTransform &T2, lsVec3 &point1,
                                     lsVec3 &point2);

// The approximate distance of a triangle mesh (model 1) and a sphere, box or
// cylinder (model 2): distance, upperBound and triangle1 from the search;
// when it ends on a leaf, the distance of that triangle is measured again
// exactly (LokcPrimitiveTriangleDistance; a stopped search keeps its lower
// bound when that is smaller) and point1 (on the triangle) and point2 (on the
// primitive) are written in world coordinates; triangle2 is -1.
// A search that ends on an inner node reports its bounds and triangle1 -1; one
// whose queue empties gives the largest double for both bounds. Signed: a
// sphere sunk into a triangle gives a negative distance.
void LokcTriangleMeshPrimitiveApproximateDistance(LokcModelPair *pair, LokcDistanceRequest *request,
                                                  LokcDistanceResult *result);

// Registration of the distance slots (both orders of each pair). The
// mesh-primitive pair: (TriangleMesh, Sphere), (TriangleMesh, Box),
// (TriangleMesh, Cylinder); the second function repeats the first.
void LokcRegisterMeshPrimitiveApproximateDistances(void);
void LokcRegisterMeshPrimitiveDistances(void);
// (TriangleMesh, TriangleMesh): approximate distance, and distance.
void LokcRegisterTriangleMeshApproximateDistance(void);
void LokcRegisterTriangleMeshDistance(void);

#endif
