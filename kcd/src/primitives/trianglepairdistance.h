#ifndef TRIANGLEPAIRDISTANCE_H
#define TRIANGLEPAIRDISTANCE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"

// The closest distance of two triangles A and B given in one frame: three
// vertex pointers and a unit normal pointer each (the caller's; read, never
// kept beyond the object). compute() tries the feature pairs in the order
//   vertex-edge (case 2): each vertex of A against each edge of B, then each
//                         vertex of B against each edge of A;
//   vertex-vertex (case 0), edge-edge (case 3), and
//   vertex-face (case 1): A's vertices against B's face, then the reverse,
// and keeps the first that is the closest pair of its kind, with a tolerance
// of 1e-4 (single precision) on the tests. When no case applies (the
// triangles cross, or the tolerances reject every pair) the case is 4 and the
// distance and points come from an exhaustive search of the features: every
// edge of each triangle tested for a crossing with the other (distance 0 at
// the crossing), else the nearest of the six vertex-triangle and nine
// edge-edge pairs.
class TrianglePairDistance {
public:
    enum Case { kVertexVertex = 0, kVertexFace = 1, kVertexEdge = 2, kEdgeEdge = 3, kNone = 4 };

    TrianglePairDistance(const lsVec3 *a0, const lsVec3 *a1, const lsVec3 *a2, const lsVec3 *normalA,
                         const lsVec3 *b0, const lsVec3 *b1, const lsVec3 *b2, const lsVec3 *normalB);

    // Runs the feature cases; the distance (m).
    KaReal compute();
    // compute(), then the closest point on A and on B.
    KaReal closestPoints(lsVec3 &onA, lsVec3 &onB);
    // compute() alone.
    KaReal distance() { return compute(); }

    const lsVec3 *a[3];
    const lsVec3 *na;
    const lsVec3 *b[3];
    const lsVec3 *nb;
    int featureCase = kNone;
    KaReal dist = 0;
    lsVec3 pointA{0, 0, 0};
    lsVec3 pointB{0, 0, 0};

private:
    bool vertexEdge(const lsVec3 *const P[3], const lsVec3 *const Q[3], bool swapped);
    bool vertexVertex();
    bool edgeEdge();
    bool vertexFace(const lsVec3 *const P[3], const lsVec3 *const Q[3], const lsVec3 &n, bool swapped);
    void exhaustive();
    void accept(int c, KaReal d, const lsVec3 &onA, const lsVec3 &onB);
};

#endif
