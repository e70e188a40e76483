#ifndef REFERENCE_DISTANCE_H
#define REFERENCE_DISTANCE_H

// An independent distance between two placed models, for the property test:
// each model is described as pieces (solid convex shapes, triangles, a
// half-space, a fattened polytope) in its own frame; the distance of two
// models is the smallest distance of their pieces, found by alternating
// projections (which converge to the distance of two convex sets from any
// start) or, for two triangles, exactly by their features. None of it calls
// the collision module. The searches live in reference_distance.cpp, which
// is compiled on its own with optimisation: they are most of the suite's
// run.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "kcd/src/frame/kcdmath.h"
#include "kcd_distance/distance_test_support.h"

namespace collisiontest {

// A triangle with what the nearest-point search recomputes on every call
// kept: its edges, their squared lengths and the plane normal (b - a) x
// (c - a). closestOn(p) does the same arithmetic on them as
// disttest::Shape::closestOnTriangle(p, a, b, c), so it gives the same point
// to the last bit.
struct FramedTriangle {
    lsVec3 a, b, c, ab, bc, ca, n;
    KaReal nn, abab, bcbc, caca;
    lsVec3 unit; // n / |n|, or zero

    FramedTriangle() = default;
    FramedTriangle(const lsVec3 &a0, const lsVec3 &b0, const lsVec3 &c0) : a(a0), b(b0), c(c0)
    {
        ab = b - a;
        bc = c - b;
        ca = a - c;
        ab.cross(c - a, n);
        nn = n.square_norm();
        abab = ab.square_norm();
        bcbc = bc.square_norm();
        caca = ca.square_norm();
        unit = nn > 0 ? n * (1.0 / std::sqrt(nn)) : lsVec3(0, 0, 0);
    }

    static lsVec3 onSegment(const lsVec3 &p, const lsVec3 &from, const lsVec3 &edge, KaReal ll)
    {
        KaReal t = ll > 0 ? (p - from).dot(edge) / ll : 0;
        t = std::min(1.0, std::max(0.0, t));
        return from + edge * t;
    }

    lsVec3 closestOn(const lsVec3 &p) const
    {
        if (nn > 0) {
            const lsVec3 foot = p - n * ((p - a).dot(n) / nn);
            lsVec3 c0, c1, c2;
            ab.cross(foot - a, c0);
            bc.cross(foot - b, c1);
            ca.cross(foot - c, c2);
            if (c0.dot(n) >= 0 && c1.dot(n) >= 0 && c2.dot(n) >= 0)
                return foot;
        }
        lsVec3 best = a;
        KaReal bestD = DBL_MAX;
        const lsVec3 q[3] = {onSegment(p, a, ab, abab), onSegment(p, b, bc, bcbc), onSegment(p, c, ca, caca)};
        for (const lsVec3 &e : q) {
            const KaReal d = (e - p).square_norm();
            if (d < bestD) {
                bestD = d;
                best = e;
            }
        }
        return best;
    }
};

struct Piece {
    enum Kind { kBall, kBox, kCapsule, kCylinder, kCone, kTriangle, kHalfSpace, kPolytope } kind = kBall;
    lsTransform local;          // piece frame to model frame
    lsVec3 h{0, 0, 0};          // box half extents
    KaReal r = 0;               // ball, capsule, cylinder radius; cone base radius
    KaReal half = 0;            // capsule half length, cylinder half height
    KaReal apex = 0, base = 0;  // cone: apex at z = apex, base disc at z = -base
    KaReal fatness = 0;         // polytope: rounded by this radius
    lsVec3 v[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}; // triangle, piece frame
    std::vector<lsVec3> corners;                   // polytope triangles, 3 per facet triangle
    std::vector<lsVec3> cornerNormals;             // the facet normal of each of those triangles
    std::vector<FramedTriangle> framed;            // those triangles framed (framePolytope), or none;
                                                   // a cone's half-plane triangle (frameCone)
    std::vector<char> sameFacet;                   // framed triangle t has triangle t - 1's facet
    std::vector<lsVec3> planeNormals;              // polytope facets: n . x <= d
    std::vector<KaReal> planeOffsets;
    lsVec3 centre{0, 0, 0};     // bounding sphere, piece frame
    KaReal radius = 0;          // DBL_MAX: unbounded
    bool ground = false;        // solid only: inside the model, but its faces are none of the model's
                                // surface (a height field's ground below a triangle, groundPrism)

    Piece() { local.setIdentity(); }
};

// A triangle piece with its bounding sphere about the centroid.
inline Piece trianglePiece(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c)
{
    Piece p;
    p.kind = Piece::kTriangle;
    p.v[0] = a;
    p.v[1] = b;
    p.v[2] = c;
    p.centre = (a + b + c) * (1.0 / 3);
    p.radius = std::max({(a - p.centre).norm(), (b - p.centre).norm(), (c - p.centre).norm()});
    return p;
}

// Pieces of the primitives about their own frames, with their bounding
// spheres: a half-space z <= 0 (unbounded), a ball of radius r, a box of
// half extents h, a cylinder of radius r and half height half along z, a
// capsule of radius r about the segment of half length half along z.
inline Piece halfSpacePiece()
{
    Piece p;
    p.kind = Piece::kHalfSpace;
    p.radius = DBL_MAX;
    return p;
}

inline Piece ballPiece(KaReal r)
{
    Piece p;
    p.kind = Piece::kBall;
    p.r = p.radius = r;
    return p;
}

inline Piece boxPiece(const lsVec3 &h)
{
    Piece p;
    p.kind = Piece::kBox;
    p.h = h;
    p.radius = h.norm();
    return p;
}

inline Piece cylinderPiece(KaReal r, KaReal half)
{
    Piece p;
    p.kind = Piece::kCylinder;
    p.r = r;
    p.half = half;
    p.radius = std::sqrt(r * r + half * half);
    return p;
}

inline Piece capsulePiece(KaReal r, KaReal half)
{
    Piece p;
    p.kind = Piece::kCapsule;
    p.r = r;
    p.half = half;
    p.radius = r + half;
    return p;
}

// Frames a polytope piece's triangles once its corners are in.
inline void framePolytope(Piece &p)
{
    p.framed.clear();
    p.sameFacet.clear();
    for (size_t t = 0; t + 2 < p.corners.size(); t += 3) {
        p.framed.emplace_back(p.corners[t], p.corners[t + 1], p.corners[t + 2]);
        auto same = [](const lsVec3 &x, const lsVec3 &y) { return x.x == y.x && x.y == y.y && x.z == y.z; };
        p.sameFacet.push_back(t > 0 && same(p.cornerNormals[t / 3], p.cornerNormals[t / 3 - 1]) &&
                              same(p.corners[t], p.corners[t - 3]));
    }
}

// The ground below a height-field triangle a, b, c (counterclockwise seen
// from above, field frame) down to the height `bottom`: the prism of the
// points over the triangle's x-y projection that lie at or below its plane
// and at or above the bottom, a polytope of five facets (the triangle, the
// bottom, three upright walls). A field whose bounds reach below its
// surface is ground there: a shape with any point in such a prism overlaps
// it. The piece is marked `ground`: the walls between neighbouring prisms
// and the bottom are no surface where contacts lie, only the triangles are.
inline Piece groundPrism(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c, KaReal bottom)
{
    Piece p;
    p.kind = Piece::kPolytope;
    p.ground = true;
    const lsVec3 top[3] = {a, b, c};
    lsVec3 low[3];
    for (int k = 0; k < 3; ++k)
        low[k] = lsVec3(top[k].x, top[k].y, bottom);
    auto facet = [&p](const lsVec3 &n, const std::vector<lsVec3> &corners) {
        p.planeNormals.push_back(n);
        p.planeOffsets.push_back(n.dot(corners[0]));
        for (size_t k = 1; k + 1 < corners.size(); ++k) {
            p.corners.insert(p.corners.end(), {corners[0], corners[k], corners[k + 1]});
            p.cornerNormals.push_back(n);
        }
    };
    lsVec3 up;
    (b - a).cross(c - a, up);
    up.normalize();
    facet(up, {a, b, c});
    facet(lsVec3(0, 0, -1), {low[0], low[2], low[1]});
    for (int k = 0; k < 3; ++k) {
        const lsVec3 &from = top[k], &to = top[(k + 1) % 3];
        lsVec3 out(to.y - from.y, from.x - to.x, 0); // the edge turned clockwise: outward
        out.normalize();
        facet(out, {from, to, low[(k + 1) % 3], low[k]});
    }
    p.centre = (a + b + c + low[0] + low[1] + low[2]) * (1.0 / 6);
    for (int k = 0; k < 3; ++k)
        p.radius = std::max({p.radius, (top[k] - p.centre).norm(), (low[k] - p.centre).norm()});
    framePolytope(p);
    return p;
}

// Frames a cone piece's triangle in the half-plane (rho, z).
inline void frameCone(Piece &p)
{
    p.framed.assign(1, FramedTriangle(lsVec3(0, -p.base, 0), lsVec3(p.r, -p.base, 0), lsVec3(0, p.apex, 0)));
}

// A model's pieces without its ground pieces: the surfaces alone.
inline std::vector<Piece> surfacePieces(const std::vector<Piece> &pieces)
{
    std::vector<Piece> surface;
    for (const Piece &p : pieces)
        if (!p.ground)
            surface.push_back(p);
    return surface;
}

// The distance of two models given as pieces at their world transforms.
KaReal modelDistance(const std::vector<Piece> &a, const KaReal *ta, const std::vector<Piece> &b,
                     const KaReal *tb, KaReal floor = 0);

// Whether modelDistance(a, ta, b, tb, floor) would come out above `floor`:
// every pair of pieces farther apart than the floor. Pairs whose bounding
// spheres already are never searched; the others nearest first, since one
// pair within the floor decides.
bool modelFartherThan(const std::vector<Piece> &a, const KaReal *ta, const std::vector<Piece> &b,
                      const KaReal *tb, KaReal floor);

// The overlap of two models (pieces at world transforms): the largest
// overlap depth of a piece of one with a piece of the other, 0 when none
// overlaps. (A solid inside a closed surface without crossing it is no
// overlap here.) Depths up to `refineAbove` (m) may be left as the coarse
// search found them (overlapDepth, reference_distance.cpp).
KaReal modelOverlap(const std::vector<Piece> &a, const KaReal *ta, const std::vector<Piece> &b,
                    const KaReal *tb, KaReal refineAbove = 0);

// The distance of a world point from a model's surface: the nearest of its
// pieces' surfaces, ground pieces left out (their faces are no surface).
KaReal modelSurfaceDistance(const std::vector<Piece> &pieces, const KaReal *tm, const lsVec3 &x);

} // namespace collisiontest

#endif
