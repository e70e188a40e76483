#ifndef GJKSUP_H
#define GJKSUP_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/convex/cnvcreate.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdmodel.h"

// Closest points and penetration depth of convex shapes with the
// Gilbert-Johnson-Keerthi algorithm (GJK) and Johnson's distance
// sub-algorithm, and depth with an expanding polytope. Two independent
// implementations:
//
// - The cached GJK (GjkKaDistance) on two shapes, each a convex polyhedron or
//   a cylinder, each enlarged by a fatness radius. It keeps its simplex in a
//   state record between calls (per model pair), as references to the shapes'
//   support points rather than coordinates, so a pair that moves little
//   starts from where it stopped and converges in one or two steps.
//   Polyhedron support points are vertices found by hill climbing; a
//   cylinder's are computed and parked in a four-slot buffer. Spheres and
//   capsules enter as the point or axis-segment polyhedron with their radius
//   as fatness, triangles as a triangle polyhedron (cnvcreate.h).
// - The model GJK (GjkKaIntersectModels) on two collision models of any
//   registered types through the registry's support function; it only says
//   whether they touch.
//
// Lengths are in metres; transforms are KaMatrix4 rigid transforms (rotation
// rows 0-2, translation in row 3), points row vectors. Nothing here reports a
// message except misuse (null arguments, error 3).

// One side of a cached query, filled by the caller for each call.
struct GjkKaShape {
    // The CnvPolyhedron to walk or, for a shape with a support buffer, the
    // cylinder geometry: a record whose geometry head is followed by two
    // KaReal, the radius and then the half height along the local z axis.
    const void *geometry;
    const KaReal *transform; // the shape's world transform, null for the identity
    KaReal fatness;          // radius by which the core is enlarged, metres (0: bare)
    // About the shape's diameter with its fatness (metres), when the caller
    // knows it (a convex mesh's bounding radius, a box's extents); negative:
    // measured from the vertices when the contact generation needs it
    // (cnvLengthScale). GJK does not read it.
    KaReal size = -1;
};

// The head of a cylinder record as the cached GJK reads it.
struct GjkKaCylinderGeometry {
    int16_t mID;
    KaReal radius;     // metres
    KaReal halfHeight; // metres, along the local z axis
};

// Support points of a computed-support shape (the cylinder), in the shape's
// own frame; a slot is in use while the state's simplex refers to it. A shape
// has a buffer exactly when its support is computed; a polyhedron has none.
struct GjkKaSupportBuffer {
    uint8_t inUse[4];
    KaReal slots[4][3];
};

// A reference to a support point: the position of a CnvVertex (its first
// member) or a slot of a support buffer. Read as three KaReal in the shape's
// frame.
typedef KaReal *GjkKaPointRef;

// The simplex kept per convex pair. Simplex point i stands for the point
// A[i] - B[i] of the Minkowski difference of the two cores under the current
// transforms; count 0 marks a state never initialised.
struct GjkKaState {
    int32_t count; // 0 .. 4
    GjkKaPointRef A[4];
    GjkKaPointRef B[4];
    GjkKaPointRef currentA; // latest support point of each shape: where the
    GjkKaPointRef currentB; // next hill climb starts
    // The vertex arrays the references of each side point into (null for a
    // buffered side). A box or capsule enters GJK through a polyhedron of
    // its thread's own, rewritten for every test (convexpairs.cpp): when the
    // pair is next tested on another thread, its references are carried to
    // the same vertices of that thread's polyhedron, which has the same
    // layout, so the warm start is the one a single thread would make.
    const void *baseA;
    const void *baseB;
};

// Prepares a state whose count is 0 (callers test count before calling):
// direction = translation of A - translation of B normalised ((1, 0, 0) when
// they coincide); each side's first point is its polyhedron's first vertex
// or, with a buffer, the cylinder's support along that direction (taken as a
// local direction) in slot 0, marked in use. count becomes 1. A null state or
// shape geometry is error 3 and leaves everything unchanged.
void GjkKaInitState(GjkKaState *state, GjkKaSupportBuffer *bufferA, GjkKaSupportBuffer *bufferB, lsVec3 *direction,
                    const GjkKaShape *shapeA, const GjkKaShape *shapeB);

// The signed distance between the two cores (metres), with the unit direction
// from the second shape towards the first in *direction:
// - below fatnessA + fatnessB (the margin) and positive: the cores' distance;
// - when the cores are at least the margin apart: exactly
//   sqrt(margin^2 + 1), not their distance (the direction is then the
//   current estimate of it);
// - 0: the cores touch (a depth stage that cannot tell more);
// - negative: the cores overlap by that depth (expanding polytope).
// The fatness radii are not subtracted: callers compare with the margin. An
// uninitialised state (count outside 1 .. 4) is initialised first. A null
// shape, geometry, state or direction, a polyhedron without vertices or a
// buffered shape without its buffer is error 3 and gives the apart value
// sqrt(margin^2 + 1) (1 when a shape is missing), direction unchanged.
KaReal GjkKaDistance(const GjkKaShape *shapeA, const GjkKaShape *shapeB, GjkKaState *state,
                     GjkKaSupportBuffer *bufferA, GjkKaSupportBuffer *bufferB, lsVec3 *direction);

// True when the geometries of the two models overlap or touch: within a
// millionth of their size (the farthest support point from its model's
// origin), at most 1e-4 m. False once a separating plane shows them farther
// apart, or once the distance stops shrinking above that tolerance; when its
// 40 iterations run out, true unless a separating plane was found. When the
// subset selection fails on rounding, the subset whose closest point lies
// nearest the origin is kept (Johnson's backup). The
// witness points (world, may be null) receive the closest points of the last
// iteration that grew the simplex and stay untouched when none did. A null
// model, geometry or transform is error 3 and gives false.
bool GjkKaIntersectModels(LokcModel *modelA, LokcModel *modelB, void *reserved, KaReal *witnessA,
                          KaReal *witnessB);

// The cylinder's support point (its frame) along `direction` (its frame):
// (r x/len, r y/len, +-h) when the direction's x-y length exceeds 1e-4, else
// (0, 0, +-h); +h unless the direction's z is negative. Stores
// point . direction in *value.
void GjkKaCylinderSupport(const GjkKaCylinderGeometry *cylinder, KaReal point[3], KaReal *value,
                          const lsVec3 &direction);

#endif
