#ifndef TRITRIOVERLAP_H
#define TRITRIOVERLAP_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"

// Triangle-pair queries for the tests that pair a mesh triangle with another
// triangle: whether two triangles overlap, where they meet, and how deep one
// has gone into the other along a chosen contact normal. Corners are arrays of
// three doubles in one frame (m). What counts as 0 is judged at the pair's own
// scale (the plane's cross product times the corners' reach from its first
// corner), the same at any size and placement: a corner within 1e-14 of that
// scale lies on the other's plane, and a triangle whose three corners all lie
// within 1e-9 of it lies in the plane (the pair is then coplanar). Points
// where the triangles meet lie on both to within about 1e-9 of their size.
// PlanePairCoordinate alone takes its determinant's 1e-14 as it stands.
// Nothing here allocates or reports messages.

// Classifications of TriTriIntersection (TriTriOverlap returns 0, 1 or 5).
enum {
    TRITRI_DISJOINT = 0,
    TRITRI_FIRST_PIERCES_SECOND = 2,  // the first triangle crosses the second's face
    TRITRI_SECOND_PIERCES_FIRST = 3,  // the second crosses the first's face
    TRITRI_EDGE_CROSSES_EDGE = 4,     // the crossing segment ends on one edge of each
    TRITRI_COPLANAR = 5               // coplanar and overlapping
};

// 1 when the triangles (V0, V1, V2) and (U0, U1, U2) cross, 5 when they are
// coplanar and overlap, 0 otherwise. Touching counts as overlapping.
int TriTriOverlap(const KaReal V0[3], const KaReal V1[3], const KaReal V2[3], const KaReal U0[3], const KaReal U1[3],
                  const KaReal U2[3]);

// For two coplanar triangles, N being the first one's (unnormalised) normal:
// 5 when they overlap, else 0.
int TriTriCoplanarOverlap(const KaReal N[3], const KaReal V0[3], const KaReal V1[3], const KaReal V2[3],
                          const KaReal U0[3], const KaReal U1[3], const KaReal U2[3]);

// Where the triangles meet. Returns 0 (disjoint, *count 0), 2, 3 or 4 with
// the two ends of the crossing segment in points[0..1] and *count 2 (each end
// the point where an edge of one triangle meets the other's plane), or 5 with
// the coplanar overlap polygon (one to six corners, counter-clockwise about
// the projection plane when more than three; where edges lie on one line, the
// ends of the stretch both cover) in points and its corner count in *count.
// points must have room for six points; corners closer than 1e-7 to an
// earlier one are not repeated.
int TriTriIntersection(const KaReal V0[3], const KaReal V1[3], const KaReal V2[3], const KaReal U0[3],
                       const KaReal U1[3], const KaReal U2[3], KaReal points[6][3], int *count);

// The point on both planes N1 . P + d1 = 0 and N2 . P + d2 = 0 whose
// coordinate m is x: writes its coordinate i to *out ((m, i, j) a permutation
// of 0, 1, 2). False, *out untouched, when the determinant
// N2[j] N1[i] - N1[j] N2[i] is below 1e-14 in magnitude.
bool PlanePairCoordinate(int m, int i, int j, KaReal x, const KaReal N1[3], const KaReal N2[3], KaReal d1, KaReal d2,
                         KaReal *out);

// How deep triangle A has gone into triangle B along `direction` (the contact
// normal, pointing from B towards A): the smallest signed distance, measured
// along direction, between a point of one triangle inside the other's prism
// (the prism swept by the triangle along direction) and the other's face.
// Penetration gives a negative depth. One record per measurement, on the
// caller's stack; the corners and normals are read through the pointers.
struct CxTrianglePairDepth {
    struct Plane {
        lsVec3 normal;
        KaReal offset;  // signed distance of p: normal . p - offset
    };

    const lsVec3 *vertexA[3];
    const lsVec3 *vertexB[3];
    const lsVec3 *normalA;  // unit
    const lsVec3 *normalB;  // unit
    lsVec3 direction;
    Plane sidePlanes[2][3]; // per triangle (A, B) and edge; inside >= 0
    Plane facePlanes[2];    // per triangle (A, B)
    KaReal depth;           // the largest finite double until a value is found (m)

    CxTrianglePairDepth(const lsVec3 *a0, const lsVec3 *a1, const lsVec3 *a2, const lsVec3 *b0, const lsVec3 *b1,
                        const lsVec3 *b2, const lsVec3 *nA, const lsVec3 *nB, const lsVec3 &dir);

    // Measures; true when a depth was found (then `depth` holds it).
    bool compute();

    // Face planes, and side planes unless the faces coincide; returns whether
    // they coincide.
    bool buildPrisms();
    bool facesCoincide() const;
    // Corners and edges of triangle p (0 = A, 1 = B) against the other's
    // prism; true when all three corners of p lay inside it.
    bool probe(int p);
    // Depth of coinciding faces, measured across the plane.
    bool computeInPlane();
    // Moves v along direction onto triangle q's face: *t is the distance moved.
    bool projectToFace(int q, const lsVec3 &v, KaReal *t) const;
    // Where start -> end meets side plane s of triangle q (parameter in [0, 1]).
    bool clipEdge(int q, int s, const lsVec3 &start, const lsVec3 &end, lsVec3 *point) const;
    // Whether the point lies on the inner side of q's side planes other than s.
    bool otherSides(int q, int s, const lsVec3 &point) const;

private:
    const lsVec3 &corner(int t, int i) const { return t == 0 ? *vertexA[i] : *vertexB[i]; }
    void keep(KaReal value)
    {
        if (value < depth)
            depth = value;
    }
};

#endif
