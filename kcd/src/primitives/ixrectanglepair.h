#ifndef IXRECTANGLEPAIR_H
#define IXRECTANGLEPAIR_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"

// The closest features of two convex quadrilaterals (the facing faces of two
// boxes in the box-box distance), all in one frame, lengths in metres. The
// distance tries the feature tests in the order vertex-vertex, vertex-edge,
// edge-edge, vertex-face and keeps the first that accepts its pair.

enum RectanglePairFeature {
    kRectangleVertexVertex = 0,
    kRectangleVertexFace = 1,
    kRectangleVertexEdge = 2,
    kRectangleEdgeEdge = 3,
    kRectangleNone = 4,
};

struct RectanglePairDistance {
    int feature;          // RectanglePairFeature; kRectangleNone until a test accepts
    lsVec3 cornerA[4];    // in order around the face
    lsVec3 cornerB[4];
    lsVec3 originA, edgeA[2]; // face frames: a corner and the two edges from it
    lsVec3 originB, edgeB[2];
    lsVec3 centreA, centreB;
    KaReal distance;      // 0 until a test accepts
    lsVec3 point[2];      // the points on A and on B (vertex-vertex, edge-edge), or the vertex and its
                          //   partner point (vertex-edge, vertex-face)
    int vertexQuad;       // 0 when the vertex is A's (and for vertex-vertex, edge-edge), 1 when B's
};

// Each face from a corner and two edges: corners corner, corner + e1,
// corner + e1 + e2, corner + e2; centre corner + (e1 + e2) / 2; feature
// kRectangleNone, distance 0.
void RectanglePairDistanceInit(RectanglePairDistance &record, const lsVec3 &originA, const lsVec3 &a1,
                               const lsVec3 &a2, const lsVec3 &originB, const lsVec3 &b1, const lsVec3 &b2);

// The feature tests: each returns 1 and writes the distance, the points, the
// vertex's quadrilateral and its feature code when its feature pair is the
// closest pair, else 0 with the record unchanged. Directions are tested
// scaled by 1 / (0.333 (1 + |x| + |y| + |z|)); vertex-edge and edge-edge
// accept within 0.0001 (single precision) of the limits.
//  - vertex-vertex: a vertex pair such that no other vertex of either lies
//    beyond it along the line between them;
//  - vertex-edge: a vertex projecting onto an edge of the other, both
//    quadrilaterals on their own side of the line from the vertex to the
//    edge point (A's vertices against B's edges first);
//  - edge-edge: two non-parallel edges whose nearest points lie within both,
//    both quadrilaterals on their own side of the line between them;
//  - vertex-face: the vertex of one quadrilateral nearest the other's plane,
//    all its vertices on one side of that plane, projecting into the face
//    (A's vertices against B's face first).
int quadVertexVertex(RectanglePairDistance &record);
int quadVertexEdge(RectanglePairDistance &record);
int quadEdgeEdge(RectanglePairDistance &record);
int quadVertexFace(RectanglePairDistance &record);

#endif
