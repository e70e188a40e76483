#ifndef CXTRIANGLE_H
#define CXTRIANGLE_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"

// The per-triangle work record of the tests that take triangles one at a
// time (triangle meshes, triangle lists, height fields): three corners, the
// edges, the unit normal, the triangle's index in its source and, per edge,
// how the neighbouring triangle across it is angled, which decides whether a
// contact may be made at that edge. Lengths in metres.
//
// Edge i runs from corner i to corner (i + 1) mod 3. Its edge values:
//   edgeCosines[i]  normal . neighbourNormal; -2 when nothing is known (a
//                   free edge);
//   edgeSines[i]    (normal x neighbourNormal) . unit(edge i): positive at a
//                   convex edge, negative at a concave one, 0 when flat.
// An edge whose cosine is -2 or whose sine is positive may carry an edge
// contact; a flat or concave edge may not.
struct CxTriangle {
    lsVec3 *vertex[3];  // the corners; not owned
    lsVec3 normal;      // unit, normalise(edge 0 x edge 1); (0, 0, 0) when degenerate
    lsVec3 edge[3];     // corner (i + 1) mod 3 - corner i
    int32_t index;      // in the source; -1 after construction
    lsVec3 edgeCosines; // one per edge
    lsVec3 edgeSines;   // one per edge

    // Index -1, cosines -2, sines 0; corners, normal and edges left unset.
    CxTriangle();

    void setIndex(int32_t i) { index = i; }
    // The three edges from the current corners.
    void computeEdges();
    // normal = normalise(edge 0 x edge 1); returns the cross product's length
    // (twice the area); a degenerate triangle keeps a zero normal.
    KaReal computeNormal();
    // computeEdges, then computeNormal; returns twice the triangle's area.
    KaReal update();
    // Copies the three cosines and the three sines.
    void setEdgeData(const KaReal cosines[3], const KaReal sines[3]);
    // Every edge flat: cosines 1, sines 0.
    void setEdgeFlags();
    // Half the length of edge 0 x edge 1 (m^2).
    KaReal area() const;
    // Whether a contact normal `direction` (unit, pointing away from this
    // triangle's side of the contact) may be used at this triangle: every edge
    // k with neighbour information (cosine not -2) refuses it when
    // edgeSines[k] + 0.4 <= unit(edge k) . (normal x direction), that is when
    // the direction leans across the edge further than the neighbour's angle
    // allows.
    bool admitsNormal(const lsVec3 &direction) const;

    // normalComponent = normal . d; edgeComponent = edge[a] . (normal x d).
    void projectDirection(const lsVec3 &d, int a, KaReal &edgeComponent, KaReal &normalComponent) const;
    // The steepest direction edge i admits on the side of d: d projected into
    // the triangle's plane and normalised, then sine_i d + cosine_i normal.
    void edgeSupportPoint(int i, lsVec3 &d) const;
};

// Edge values filled in when a test first reads them: a caller that
// computes them for its own triangle (a height field's cell triangle, from
// the cells around it) passes this instead of filling them beforehand, so
// that a triangle the test sets apart without reading them costs nothing.
// fill(context) writes the edge values of the triangle the test was given.
struct CxLazyEdgeValues {
    void (*fill)(void *context);
    void *context;
};

// a . (b x c).
inline KaReal lsTripleProduct(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c)
{
    lsVec3 bc;
    b.cross(c, bc);
    return a.dot(bc);
}

// Whether the point projects into the triangle: for every edge i, the vector
// from corner i to the point's projection onto the triangle's plane has a
// non-negative component along edgeNormals[i] (n x edge i, pointing into
// the triangle for its winding).
bool CxPointInTrianglePrism(const lsVec3 &point, const CxTriangle &triangle, const lsVec3 edgeNormals[3]);

#endif
