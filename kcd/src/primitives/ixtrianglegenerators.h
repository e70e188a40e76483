#ifndef IXTRIANGLEGENERATORS_H
#define IXTRIANGLEGENERATORS_H

#include <cmath>
#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/mesh/cxtriangle.h"

// Contact generators of one primitive against one triangle. Triangle lists,
// triangle meshes and height fields collide with primitives one triangle at a
// time: the pair test brings each nearby triangle into the primitive's frame
// (a CxTriangle with its normal, edges and edge values) and calls one of
// these. They work in the primitive's frame: the primitive centred at the
// origin along the axes (a cylinder's axis is z, a plane is z = 0 facing +z).
//
// Conventions of every generator:
//  - the contact normal points from the triangle towards the primitive, unit;
//  - separations are negative when the shapes penetrate (m);
//  - the dimensions word has the primitive's feature in its low byte and the
//    triangle's in its high byte (0 vertex, 1 edge, 2 face, 3 curved);
//  - the tolerance is the sum of both models' contact tolerances (m).
// The triangle must have a nonzero normal: callers skip degenerate
// triangles. The generators allocate nothing and report nothing.
//
// The edge values of the triangle limit edge contacts: at edge f a candidate
// normal m steeper than the edge's cosine limit c_f is turned onto the limit
// direction (c_f along n, s_f along the edge's in-plane normal) when it lies
// on the limit's side, and refused otherwise; a normal that leans onto the
// wrong side of a flat or convex edge falls back to the face normal. A free
// edge (c = -2, s = 0) limits nothing.

// Point and separation buffers the callers give the box and cylinder
// generators, and the plane generator.
enum {
    kLokcBoxTriangleMaxPoints = 18,
    kLokcCylinderTriangleMaxPoints = 18,
    kLokcPlaneTriangleMaxPoints = 6,
};

// The sphere of the radius at the origin against the triangle (given relative
// to the sphere's centre). On contact: the separation (distance from the
// centre to the triangle's nearest feature minus the radius), the normal, the
// sphere's point nearest the triangle (relative to the centre) and the
// dimensions word: 515 on the face, 259 on an edge, 3 at a vertex (515 also
// when an edge falls back to the face normal). False when farther than the
// tolerance, or when the edge values refuse the edge normal.
bool GenerateSphereTriangleContacts(KaReal &separation, lsVec3 &normal, lsVec3 &point, uint16_t &dims,
                                    KaReal tolerance, KaReal radius, const CxTriangle &triangle);

// The gap along box axis k between the box (half extent r along k, centred
// at 0) and a triangle whose corners span [lo, hi] along k: negative when
// they overlap. The box generator returns false, before it reads the edge
// values, whenever a gap exceeds the tolerance, so a pair test may use it to
// skip building a triangle's edge values.
inline KaReal LokcBoxTriangleFaceGap(KaReal lo, KaReal hi, KaReal r)
{
    return std::fabs((hi + lo) / 2) - ((hi - lo) / 2 + r);
}

// The box of the half extents against the triangle (box frame), by separating
// axes: the triangle normal, the three box axes, and the nine edge-axis cross
// products (which must beat the best face axis by more than the tolerance).
// On contact appends up to 18 points at `points` with their separations at
// `separations` (both advanced): the deepest points of the triangle edges in
// the box (an edge lying wholly within it included), the box corners below
// the triangle inside its prism and no deeper below its plane than the best
// axis's overlap, and, while fewer than four, the box edges that pierce the
// triangle. Writes the best axis's separation (when the edge values turn an
// edge axis onto the edge's limit or the face normal, the overlap along that
// normal), the normal, a reference value (unused by the callers) and the
// dimensions word. True when a point was appended. A negative tolerance
// counts as 0 in the axis comparisons.
// An edge axis that the edge's values refuse (its direction belongs to the
// neighbour across the edge) gives no contact, and sets `refused->seen` when
// `refused` is given; with `refused->fallBack` set it gives the face
// normal's contacts instead, as a fall-back does. A pair test asks for that
// only when no triangle gave the box a contact: then the neighbours refused
// the overlap too (a needle along a hollow fold).
struct LokcBoxRefusedEdge {
    bool fallBack = false; // in: a refused edge axis falls back to the face normal
    bool seen = false;     // out: an edge axis was refused
};
bool GenerateBoxTriangleContacts(KaReal &separation, lsVec3 &normal, KaReal &reference, lsVec3 *&points,
                                 KaReal *&separations, uint16_t &dims, KaReal tolerance, const lsVec3 &halfExtents,
                                 const CxTriangle &triangle, LokcBoxRefusedEdge *refused = nullptr);

// One triangle's box contacts with their own buffers, for the pair tests
// that take the triangles one at a time.
struct LokcBoxTriangleContacts {
    lsVec3 points[kLokcBoxTriangleMaxPoints]; // box frame
    KaReal separations[kLokcBoxTriangleMaxPoints];
    int count = 0;     // points written
    KaReal separation; // the best axis's
    lsVec3 normal;     // box frame, from the triangle towards the box
    uint16_t dims;

    // GenerateBoxTriangleContacts into the buffers from their start: true
    // when a point was written.
    bool generate(KaReal tolerance, const lsVec3 &halfExtents, const CxTriangle &triangle,
                  LokcBoxRefusedEdge *refused = nullptr)
    {
        lsVec3 *p = points;
        KaReal *s = separations;
        KaReal reference;
        const bool touched = GenerateBoxTriangleContacts(separation, normal, reference, p, s, dims, tolerance,
                                                         halfExtents, triangle, refused);
        count = static_cast<int>(p - points);
        return touched;
    }
};

// A pair test's walk over the triangles near a box, with the second walk
// that refused edges call for. `walk()` runs the box generator on each
// triangle with `refused` and returns true when it gave the box a contact or
// answered a touch-only test. When the first walk gave nothing but some
// triangle refused its least overlap, an axis across an edge that the edge
// leaves to the triangle beyond, the triangle beyond refused it too and the
// box is lost between them: the walk runs once more, and the triangles that
// refuse take the face normal.
template <class Walk> void LokcWalkBoxTriangles(LokcBoxRefusedEdge &refused, Walk &&walk)
{
    if (walk() || !refused.seen)
        return;
    refused.fallBack = true;
    walk();
}

// The cylinder of radius R and half height H about the z axis against the
// triangle (cylinder frame), by separating axes: the triangle normal, the
// cylinder's axis, a cap (when a free or convex edge of the triangle lies
// across it) and the axes across the triangle edges, which the edge values
// may refuse (a refused axis on the edge's outer side still bounds the
// separation and marks the edge for deepest points). Appends up to 18 points
// with their separations (both cursors advanced): the cylinder point deepest
// towards the face or the triangle corners inside the cylinder, cap diameters
// and side lines piercing the triangle, and the deepest points of the
// triangle edges in the cylinder. edgeCosLimit is the cylinder's limit for
// edge contacts and limitSwitch enables it. Returns 1 when a point was
// appended, else 0. The axes that need no edge values (the triangle normal,
// the cylinder's axis, the axes across the edges) are tried first: with
// lazyEdges the triangle's edge values are filled in only when none of them
// sets the shapes apart.
int GenerateCylinderTriangleContacts(KaReal &separation, lsVec3 &normal, KaReal &reference, lsVec3 *&points,
                                     uint16_t &dims, KaReal tolerance, KaReal R, KaReal H, const CxTriangle &triangle,
                                     KaReal edgeCosLimit, int limitSwitch, KaReal *&separations,
                                     const CxLazyEdgeValues *lazyEdges = nullptr);

// The triangle (plane frame) against the plane z = 0: false when its lowest
// corner lies above the threshold. Otherwise the normal is (0, 0, -1), the
// separation the lowest corner's height, and the corners exactly at the
// threshold and the crossings of z = 0 by edges from above to below it are
// appended (at most 3; dims 256 min(count - 1, 2) + 2, 2 when nothing was
// appended). True.
bool GeneratePlaneTriangleContacts(KaReal &separation, lsVec3 &normal, lsVec3 *&points, uint16_t &dims,
                                   KaReal threshold, const CxTriangle &triangle);

#endif
