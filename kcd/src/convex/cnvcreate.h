#ifndef CNVCREATE_H
#define CNVCREATE_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"

// Convex polyhedra: the shape every GJK query of the module walks. A polyhedron
// holds vertices, each with its position, the facets around it and the
// neighbour vertices at the other ends of its edges (its `edgeEnds`), and
// facets, each with its corners in loop order and its unit outward normal.
// Positions are in metres, in the polyhedron's own frame.
//
// Invariants: every vertex appears in the `edgeEnds` of each of its
// neighbours; a facet's corner loop runs clockwise seen from outside (against
// its outward normal). The first vertex is where a hill climb starts when it is
// given no start.
//
// Every array is allocated through the memory hooks (KaMemoryAPI) and owned by
// the polyhedron. A builder that runs out of memory frees what it made and
// returns null; the debug configuration first reports the failed check naming
// the field ("poly", "poly->vertices.head", ...), the release configuration
// reports error 5 (allocation failed) with the same name.

struct CnvVertex;
struct CnvFacet;

// A facet's corner: its vertex, a copy of the vertex's position and the corner
// normal (the facet's normal).
struct CnvFacetVertex {
    CnvVertex *vertex;
    lsVec3 position;
    lsVec3 normal;
};

struct CnvVertex {
    lsVec3 position; // first member: a reference to a vertex is a reference to its position
    struct {
        int32_t count;
        CnvFacet **head;
    } facets;
    struct {
        int32_t count;
        CnvVertex **head;
    } edgeEnds;
};

struct CnvFacet {
    struct {
        int32_t count;
        CnvFacetVertex *head;
    } vertices;
    lsVec3 normal; // unit, outward
};

struct CnvPolyhedron {
    struct {
        int32_t count;
        CnvVertex *head;
    } vertices;
    struct {
        int32_t count;
        CnvFacet *head;
    } facets;
};

// Frees every array of the polyhedron and the record. Null does nothing.
void cnvDestroyPolyhedron(CnvPolyhedron *poly);

// The shared point polyhedron: one vertex at the origin, no neighbours, no
// facets. It belongs to the module and is never freed. `point` must be null
// (checked in the debug configuration, "!point").
CnvPolyhedron *LokcConvexEmptyHull(const KaReal *point);

// A new segment polyhedron with vertices p and q (metres), each the other's
// only neighbour, no facets; null when memory runs out.
CnvPolyhedron *cnvCreateSegmentPolyhedron(const lsVec3 &p, const lsVec3 &q);
// Moves the two vertices of a segment polyhedron to p and q, relinks them and
// empties the facet lists. A null polyhedron, or one that is not a segment
// polyhedron (two vertices with a one-entry neighbour array each), is left
// alone with error 3.
void cnvSetSegmentPolyhedron(CnvPolyhedron *poly, const lsVec3 &p, const lsVec3 &q);
// A segment polyhedron from (0, 0, h) to (0, 0, -h); null when memory runs out.
CnvPolyhedron *cnvCreateAxisSegmentPolyhedron(KaReal h);
// Moves a segment polyhedron to (0, 0, h) and (0, 0, -h).
void cnvSetAxisSegmentPolyhedron(CnvPolyhedron *poly, KaReal h);

// A new triangle polyhedron: vertices a, b, c, each with the other two as
// neighbours (then ordered by cnvSortVertexRings) and the one facet as its
// facet; the facet's corners are a, b, c in that order and its normal, like
// each corner normal, is `normal` as given. Null when memory runs out.
CnvPolyhedron *cnvCreatePolyhedron(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c, const lsVec3 &normal);
// Frees a triangle polyhedron (as cnvDestroyPolyhedron). Null does nothing.
void cnvDestroyTrianglePolyhedron(CnvPolyhedron *poly);

// Orders the `edgeEnds` of every vertex: with c the mean of the vertices (the
// origin for three vertices or fewer), the axis of vertex p is p - c
// normalised (p normalised when p - c is shorter than 1e-5, (1, 0, 0) when p
// is too), and the neighbours after position j are searched for the one with
// the smallest cnvRingKey(r_j, r_k) (r the edge vectors from p; the first of
// equal keys wins), which moves to position j + 1. This is the key's order,
// not necessarily the angular order around the vertex. Null does nothing.
void cnvSortVertexRings(CnvPolyhedron *poly);
// atan2(s, u . w) + 3.1415927 (pi in single precision), s = |u x w| signed by
// the side of `axis` that u x w lies on: the key of the turn from u to w.
KaReal cnvRingKey(const lsVec3 &u, const lsVec3 &w, const lsVec3 &axis);

// The vertex with the largest projection on `direction` (polyhedron frame)
// found by walking from `start` (the first vertex when null) to the neighbour
// of strictly largest value, never straight back, until no neighbour is
// strictly better; the first neighbour in list order wins ties. Stores the
// vertex's value (position . direction, metres times the direction's length)
// in *value when value is not null. Returns null, value untouched, for a null
// polyhedron or one without vertices.
CnvVertex *CnvPolyhedronHillClimb(const CnvPolyhedron *poly, const CnvVertex *start, const lsVec3 &direction,
                                  KaReal *value);

#endif
