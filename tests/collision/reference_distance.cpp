// The independent distance of tests/collision, compiled on its own with
// optimisation (see tests/CMakeLists.txt): its searches are most of the
// collision suite's run.

#include "reference_distance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

namespace collisiontest {

namespace {

// The nearest point of a framed polytope's core to a point q outside it
// (piece frame): the nearest of the triangles q sees, first found the same
// way as by searching them all in order (the first of the nearest wins), but
// a triangle whose own plane lies farther from q than a triangle already
// measured is never searched: it cannot be nearer. The triangle searched
// first is the one whose facet q stands highest above, most often the
// nearest.
const size_t kFramedMost = 256;

inline lsVec3 nearestOnFramedCore(const Piece &s, const lsVec3 &q)
{
    const size_t count = s.framed.size();
    KaReal height[kFramedMost];
    size_t top = count;
    for (size_t t = 0; t < count; ++t) {
        // The triangles of one facet share its normal and first corner.
        height[t] = t > 0 && s.sameFacet[t] ? height[t - 1] : s.cornerNormals[t].dot(q - s.corners[3 * t]);
        if (height[t] > 0 && (top == count || height[t] > height[top]))
            top = t;
    }
    if (top == count)
        return q;
    const lsVec3 first = s.framed[top].closestOn(q);
    const KaReal reach = std::sqrt((first - q).square_norm()) + 1e-12 * (q.norm() + s.radius);
    KaReal best = DBL_MAX;
    lsVec3 core = q;
    for (size_t t = 0; t < count; ++t) {
        if (height[t] <= 0)
            continue;
        const FramedTriangle &f = s.framed[t];
        if (t != top && std::fabs((q - f.a).dot(f.unit)) > reach)
            continue;
        const lsVec3 c = t == top ? first : f.closestOn(q);
        const KaReal d = (c - q).square_norm();
        if (d < best) {
            best = d;
            core = c;
        }
    }
    return core;
}

// A piece placed in the world: the composed transform.
struct PlacedPiece {
    const Piece *piece;
    lsTransform T;      // piece frame to world
    lsVec3 centre;      // world
    lsVec3 v[3];        // triangle vertices, world
    FramedTriangle framed; // a triangle piece's, world

    lsVec3 toLocal(const lsVec3 &p) const
    {
        lsVec3 q;
        T.inverseTransformPoint(p, q);
        return q;
    }
    lsVec3 toWorld(const lsVec3 &q) const
    {
        lsVec3 p;
        T.transformPoint(q, p);
        return p;
    }

    // The nearest point of the solid piece to the world point p.
    lsVec3 project(const lsVec3 &p) const
    {
        using disttest::Shape;
        const Piece &s = *piece;
        if (s.kind == Piece::kTriangle)
            return framed.closestOn(p);
        lsVec3 q = toLocal(p);
        switch (s.kind) {
        case Piece::kBall:
            if (q.norm() > s.r)
                q = q * (s.r / q.norm());
            break;
        case Piece::kBox:
            for (int i = 0; i < 3; ++i)
                q[i] = std::min(s.h[i], std::max(-s.h[i], q[i]));
            break;
        case Piece::kCapsule: {
            const lsVec3 axis(0, 0, std::min(s.half, std::max(-s.half, q.z)));
            const lsVec3 d = q - axis;
            if (d.norm() > s.r)
                q = axis + d * (s.r / d.norm());
            break;
        }
        case Piece::kCylinder: {
            q.z = std::min(s.half, std::max(-s.half, q.z));
            const KaReal rho = std::sqrt(q.x * q.x + q.y * q.y);
            if (rho > s.r) {
                q.x *= s.r / rho;
                q.y *= s.r / rho;
            }
            break;
        }
        case Piece::kCone: {
            // In the half-plane (rho, z) the cone is the triangle (0, -base),
            // (r, -base), (0, apex); the nearest point lies in the same
            // half-plane.
            const KaReal rho = std::sqrt(q.x * q.x + q.y * q.y);
            const lsVec3 p2(rho, q.z, 0);
            const lsVec3 a(0, -s.base, 0), b(s.r, -s.base, 0), c(0, s.apex, 0);
            const lsVec3 n = s.framed.size() == 1 ? s.framed[0].closestOn(p2)
                                                  : disttest::Shape::closestOnTriangle(p2, a, b, c);
            const KaReal ux = rho > 0 ? q.x / rho : 1, uy = rho > 0 ? q.y / rho : 0;
            q = lsVec3(n.x * ux, n.x * uy, n.y);
            break;
        }
        case Piece::kHalfSpace:
            q.z = std::min(q.z, 0.0);
            break;
        case Piece::kPolytope: {
            bool inside = true;
            for (size_t f = 0; f < s.planeNormals.size() && inside; ++f)
                inside = s.planeNormals[f].dot(q) <= s.planeOffsets[f];
            lsVec3 core = q;
            if (!inside && s.framed.size() * 3 == s.corners.size() && s.framed.size() <= kFramedMost) {
                core = nearestOnFramedCore(s, q);
            } else if (!inside) {
                // The nearest point lies on a facet the point sees.
                KaReal best = DBL_MAX;
                for (size_t t = 0; t + 2 < s.corners.size(); t += 3) {
                    if (s.cornerNormals[t / 3].dot(q - s.corners[t]) <= 0)
                        continue;
                    const lsVec3 c = Shape::closestOnTriangle(q, s.corners[t], s.corners[t + 1], s.corners[t + 2]);
                    const KaReal d = (c - q).square_norm();
                    if (d < best) {
                        best = d;
                        core = c;
                    }
                }
            }
            const lsVec3 out = q - core;
            const KaReal d = out.norm();
            q = d > s.fatness ? core + out * (s.fatness / d) : q;
            break;
        }
        default:
            break;
        }
        return toWorld(q);
    }
};

inline PlacedPiece place(const Piece &piece, const KaReal *modelTransform)
{
    PlacedPiece p;
    p.piece = &piece;
    p.T.compose(piece.local, modelTransform);
    p.T.transformPoint(piece.centre, p.centre);
    for (int i = 0; i < 3; ++i)
        p.T.transformPoint(piece.v[i], p.v[i]);
    if (piece.kind == Piece::kTriangle)
        p.framed = FramedTriangle(p.v[0], p.v[1], p.v[2]);
    return p;
}

// Every piece of a model placed at the model's world transform.
std::vector<PlacedPiece> placeAll(const std::vector<Piece> &pieces, const KaReal *modelTransform)
{
    std::vector<PlacedPiece> placed;
    placed.reserve(pieces.size());
    for (const Piece &p : pieces)
        placed.push_back(place(p, modelTransform));
    return placed;
}

// The distance of two segments in closed form (the clamped closest points of
// the two lines, each end clamped in turn).
inline KaReal segmentDistance(const lsVec3 &p0, const lsVec3 &p1, const lsVec3 &q0, const lsVec3 &q1)
{
    const lsVec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const KaReal a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    KaReal s = 0, t = 0;
    if (a <= 1e-30 && e <= 1e-30)
        return r.norm();
    if (a <= 1e-30) {
        t = std::min(1.0, std::max(0.0, f / e));
    } else {
        const KaReal c = d1.dot(r);
        if (e <= 1e-30) {
            s = std::min(1.0, std::max(0.0, -c / a));
        } else {
            const KaReal b = d1.dot(d2), denom = a * e - b * b;
            s = denom > 1e-30 ? std::min(1.0, std::max(0.0, (b * f - c * e) / denom)) : 0;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::min(1.0, std::max(0.0, -c / a));
            } else if (t > 1) {
                t = 1;
                s = std::min(1.0, std::max(0.0, (b - c) / a));
            }
        }
    }
    return ((p0 + d1 * s) - (q0 + d2 * t)).norm();
}

// The distance of two triangles by their features: 0 when an edge of one
// crosses the other, else the nearest of the vertex-triangle and edge-edge
// distances.
inline KaReal triangleDistance(const lsVec3 A[3], const lsVec3 B[3])
{
    using disttest::Shape;
    for (int i = 0; i < 3; ++i)
        if (disttest::segmentCrossesTriangle(A[i], A[(i + 1) % 3], B[0], B[1], B[2]) ||
            disttest::segmentCrossesTriangle(B[i], B[(i + 1) % 3], A[0], A[1], A[2]))
            return 0;
    KaReal best = DBL_MAX;
    for (int i = 0; i < 3; ++i) {
        best = std::min(best, (Shape::closestOnTriangle(A[i], B[0], B[1], B[2]) - A[i]).norm());
        best = std::min(best, (Shape::closestOnTriangle(B[i], A[0], A[1], A[2]) - B[i]).norm());
        for (int j = 0; j < 3; ++j)
            best = std::min(best, segmentDistance(A[i], A[(i + 1) % 3], B[j], B[(j + 1) % 3]));
    }
    return best;
}

inline KaReal gapBound(const PlacedPiece &a, const PlacedPiece &b, const lsVec3 &n);
inline KaReal roundingMargin(const PlacedPiece &a, const PlacedPiece &b);

// The distance of two placed pieces; a search stops once it finds the pieces
// no farther apart than `floor` (m).
inline KaReal pieceDistance(const PlacedPiece &a, const PlacedPiece &b, KaReal floor = 0)
{
    if (a.piece->kind == Piece::kTriangle && b.piece->kind == Piece::kTriangle)
        return triangleDistance(a.v, b.v);
    // Two starts: each piece's centre projected onto the other.
    KaReal best = DBL_MAX;
    for (int start = 0; start < 2; ++start) {
        lsVec3 x = start == 0 ? a.project(b.centre) : a.project(b.project(a.centre));
        lsVec3 y = b.project(x);
        KaReal gap = (x - y).norm();
        for (int k = 0; k < 1500 && gap > floor; ++k) {
            x = a.project(y);
            y = b.project(x);
            const KaReal next = (x - y).norm();
            const bool still = gap - next < 1e-13;
            gap = next;
            if (still)
                break;
        }
        best = std::min(best, gap);
        if (best <= floor)
            break;
    }
    // Against a half-space the distance is known exactly (gapBound). The
    // projections crawl where a long side meets the plane at a small angle
    // and can stop far short (a 156 m cylinder came out 0.59 m apart while
    // 0.15 m deep), so the exact value stands where it is smaller by more
    // than rounding.
    if ((a.piece->kind == Piece::kHalfSpace) != (b.piece->kind == Piece::kHalfSpace)) {
        const KaReal exact = std::max(0.0, gapBound(a, b, lsVec3(0, 0, 1)));
        if (exact < best - roundingMargin(a, b))
            best = exact;
    }
    return best;
}

// The largest gap bound (gapBound) across the facet planes of a ground
// prism among the two pieces, -DBL_MAX without one: a prism is most often
// left by one of those planes (a shape above the surface by its triangle's),
// so they set the pieces apart sooner than any search.
inline KaReal facetGapBound(const PlacedPiece &a, const PlacedPiece &b)
{
    KaReal best = -DBL_MAX;
    for (const PlacedPiece *p : {&a, &b})
        if (p->piece->ground)
            for (const lsVec3 &fn : p->piece->planeNormals) {
                lsVec3 w;
                p->T.transformVector(fn, w); // outward from p
                best = std::max(best, gapBound(a, b, p == &a ? w : w * -1.0));
            }
    return best;
}

} // namespace

// The distance of two models given as pieces at their world transforms.
KaReal modelDistance(const std::vector<Piece> &a, const KaReal *ta, const std::vector<Piece> &b,
                     const KaReal *tb, KaReal floor)
{
    const std::vector<PlacedPiece> pa = placeAll(a, ta), pb = placeAll(b, tb);
    KaReal best = DBL_MAX;
    for (const PlacedPiece &x : pa)
        for (const PlacedPiece &y : pb) {
            const KaReal bound = (x.centre - y.centre).norm() - x.piece->radius - y.piece->radius;
            if (x.piece->radius < DBL_MAX && y.piece->radius < DBL_MAX && bound > best)
                continue;
            if (facetGapBound(x, y) > best)
                continue; // no nearer than a pair already measured
            best = std::min(best, pieceDistance(x, y, floor));
            if (best <= floor)
                return best;
        }
    return best;
}

namespace {

// ---------------------------------------------------------------- support values and depths

// The largest value of n . x over the placed piece (n world, any length);
// a half-space is unbounded (DBL_MAX): callers treat it apart.
inline KaReal supportValue(const PlacedPiece &p, const lsVec3 &n)
{
    const Piece &s = *p.piece;
    if (s.kind == Piece::kTriangle)
        return std::max({n.dot(p.v[0]), n.dot(p.v[1]), n.dot(p.v[2])});
    lsVec3 m;
    p.T.inverseRotate(n, m);
    const KaReal origin = n.dot(p.T.translation());
    const KaReal flat = std::sqrt(m.x * m.x + m.y * m.y);
    switch (s.kind) {
    case Piece::kBall:
        return origin + s.r * m.norm();
    case Piece::kBox:
        return origin + s.h.x * std::fabs(m.x) + s.h.y * std::fabs(m.y) + s.h.z * std::fabs(m.z);
    case Piece::kCapsule:
        return origin + s.half * std::fabs(m.z) + s.r * m.norm();
    case Piece::kCylinder:
        return origin + s.half * std::fabs(m.z) + s.r * flat;
    case Piece::kCone:
        return origin + std::max(s.apex * m.z, -s.base * m.z + s.r * flat);
    case Piece::kPolytope: {
        KaReal best = -DBL_MAX;
        for (const lsVec3 &c : s.corners)
            best = std::max(best, m.dot(c));
        return origin + best + s.fatness * m.norm();
    }
    default:
        return DBL_MAX;
    }
}

// The outward normal (world) and a point of a placed half-space's plane.
inline void halfSpacePlane(const PlacedPiece &p, lsVec3 &normal, lsVec3 &point)
{
    p.T.transformVector(lsVec3(0, 0, 1), normal);
    point = p.T.translation();
}

// ---------------------------------------------------------------- deciding "farther apart than"

// A lower bound on the distance of two placed pieces from a direction n
// (world, unit, from a towards b): a lies below its support plane along n, b
// above its support plane along -n, so the pieces are at least the gap
// between the two planes apart (negative when the planes overlap). For a
// half-space and a solid the bound is their exact distance whatever n;
// two half-spaces give no bound (-DBL_MAX).
inline KaReal gapBound(const PlacedPiece &a, const PlacedPiece &b, const lsVec3 &n)
{
    const bool ha = a.piece->kind == Piece::kHalfSpace, hb = b.piece->kind == Piece::kHalfSpace;
    if (ha && hb)
        return -DBL_MAX;
    if (ha || hb) {
        const PlacedPiece &plane = ha ? a : b, &solid = ha ? b : a;
        lsVec3 m, q;
        halfSpacePlane(plane, m, q);
        return -supportValue(solid, m * -1.0) - m.dot(q);
    }
    return -supportValue(b, n * -1.0) - supportValue(a, n);
}

// What rounding may take off a distance between two placed pieces: far
// below a millionth of their coordinates' size, far above the few ulps the
// projections and support values lose.
inline KaReal roundingMargin(const PlacedPiece &a, const PlacedPiece &b)
{
    KaReal size = a.centre.norm() + b.centre.norm();
    for (const PlacedPiece *p : {&a, &b})
        if (p->piece->radius < DBL_MAX)
            size += p->piece->radius;
    return 1e-12 * size;
}

// The point of a placed piece farthest along n (world); a half-space gives
// its own origin (it has no farthest point).
inline lsVec3 supportPoint(const PlacedPiece &p, const lsVec3 &n)
{
    const Piece &s = *p.piece;
    if (s.kind == Piece::kTriangle) {
        const KaReal d0 = n.dot(p.v[0]), d1 = n.dot(p.v[1]), d2 = n.dot(p.v[2]);
        return d0 >= d1 && d0 >= d2 ? p.v[0] : d1 >= d2 ? p.v[1] : p.v[2];
    }
    lsVec3 m;
    p.T.inverseRotate(n, m);
    const KaReal len = m.norm(), flat = std::sqrt(m.x * m.x + m.y * m.y);
    const lsVec3 round = len > 0 ? m * (1.0 / len) : lsVec3(0, 0, 0);
    const lsVec3 across = flat > 0 ? lsVec3(m.x / flat, m.y / flat, 0) : lsVec3(1, 0, 0);
    const KaReal up = m.z >= 0 ? 1 : -1;
    lsVec3 q(0, 0, 0);
    switch (s.kind) {
    case Piece::kBall:
        q = round * s.r;
        break;
    case Piece::kBox:
        q = lsVec3(m.x >= 0 ? s.h.x : -s.h.x, m.y >= 0 ? s.h.y : -s.h.y, m.z >= 0 ? s.h.z : -s.h.z);
        break;
    case Piece::kCapsule:
        q = lsVec3(0, 0, up * s.half) + round * s.r;
        break;
    case Piece::kCylinder:
        q = across * s.r + lsVec3(0, 0, up * s.half);
        break;
    case Piece::kCone:
        q = s.apex * m.z >= -s.base * m.z + s.r * flat ? lsVec3(0, 0, s.apex) : across * s.r + lsVec3(0, 0, -s.base);
        break;
    case Piece::kPolytope: {
        KaReal best = -DBL_MAX;
        for (const lsVec3 &c : s.corners)
            if (m.dot(c) > best) {
                best = m.dot(c);
                q = c;
            }
        q = q + round * s.fatness;
        break;
    }
    default:
        break;
    }
    return p.toWorld(q);
}

// The nearest point to the origin of the hull of a simplex of 1 to 4 points,
// the simplex cut down to the points whose face holds it; false when the
// hull holds the origin (or rounding left no face to choose).
inline bool nearestOfSimplex(lsVec3 *points, int &count, lsVec3 &nearest)
{
    KaReal best = DBL_MAX;
    int bestMask = 0;
    for (int mask = 1; mask < (1 << count); ++mask) {
        int idx[4], k = 0;
        for (int i = 0; i < count; ++i)
            if (mask & (1 << i))
                idx[k++] = i;
        lsVec3 x;
        if (k == 1) {
            x = points[idx[0]];
        } else if (k == 2) {
            const lsVec3 p0 = points[idx[0]], e = points[idx[1]] - p0;
            const KaReal ee = e.square_norm();
            if (!(ee > 0))
                continue;
            const KaReal t = -p0.dot(e) / ee;
            if (!(t > 0 && t < 1))
                continue;
            x = p0 + e * t;
        } else if (k == 3) {
            const lsVec3 p0 = points[idx[0]], e1 = points[idx[1]] - p0, e2 = points[idx[2]] - p0;
            const KaReal a11 = e1.dot(e1), a12 = e1.dot(e2), a22 = e2.dot(e2), b1 = -e1.dot(p0), b2 = -e2.dot(p0);
            const KaReal det = a11 * a22 - a12 * a12;
            if (!(det > 1e-20 * a11 * a22))
                continue;
            const KaReal l1 = (b1 * a22 - b2 * a12) / det, l2 = (a11 * b2 - a12 * b1) / det;
            if (!(l1 > 0 && l2 > 0 && l1 + l2 < 1))
                continue;
            x = p0 + e1 * l1 + e2 * l2;
        } else {
            continue; // the whole tetrahedron: its inside is left for below
        }
        const KaReal d = x.square_norm();
        if (d < best) {
            best = d;
            bestMask = mask;
            nearest = x;
        }
    }
    if (count == 4) {
        // The origin inside the tetrahedron: on the inner side of all four faces.
        bool inside = true;
        for (int f = 0; f < 4 && inside; ++f) {
            const lsVec3 &p0 = points[(f + 1) % 4], &p1 = points[(f + 2) % 4], &p2 = points[(f + 3) % 4],
                         &opposite = points[f];
            lsVec3 n;
            (p1 - p0).cross(p2 - p0, n);
            inside = n.dot(p0 * -1.0) * n.dot(opposite - p0) > 0;
        }
        if (inside)
            return false;
    }
    if (!bestMask)
        return false;
    int k = 0;
    lsVec3 kept[4];
    for (int i = 0; i < count; ++i)
        if (bestMask & (1 << i))
            kept[k++] = points[i];
    for (int i = 0; i < k; ++i)
        points[i] = kept[i];
    count = k;
    return true;
}

// Whether a separating plane sets two placed pieces farther apart than
// `beyond`, searched the way GJK searches the distance of two convex sets
// (the nearest point v of A - B to the origin over a growing simplex of
// support points); each direction -v it reaches is tried by gapBound, so
// only that bound, never the search, decides.
inline bool gjkSeparates(const PlacedPiece &a, const PlacedPiece &b, KaReal beyond)
{
    lsVec3 d = b.centre - a.centre;
    if (!(d.norm() > 0))
        d = lsVec3(0, 0, 1);
    lsVec3 points[4];
    int count = 1;
    lsVec3 v = supportPoint(a, d) - supportPoint(b, d * -1.0);
    points[0] = v;
    for (int step = 0; step < 40; ++step) {
        const KaReal vv = v.norm();
        if (!(vv > beyond))
            return false; // A - B reaches within `beyond` of the origin: no plane can do better
        const lsVec3 n = v * (-1.0 / vv);
        if (gapBound(a, b, n) > beyond)
            return true;
        const lsVec3 w = supportPoint(a, n) - supportPoint(b, n * -1.0);
        if (vv * vv - v.dot(w) <= 1e-12 * vv * vv)
            return false; // v is as near as the sets come
        points[count++] = w;
        if (!nearestOfSimplex(points, count, v))
            return false;
    }
    return false;
}

// Whether the projections' search of pieceDistance(a, b, floor) comes out
// above `floor` (its exact value against a half-space apart: the
// placements are found by the search), the same verdict found sooner: the
// alternating projections run exactly as there,
// but a separating plane that sets the pieces farther apart than the floor
// by more than rounding ends the search at once. The planes tried: across
// the centres' direction first, then now and then across the current pair
// of points' direction, and once a search that has not ended soon those a
// GJK search finds.
// Projections only ever come down to the distance from above, so such a
// plane never contradicts them.
[[gnu::flatten]] inline bool pieceFartherThan(const PlacedPiece &a, const PlacedPiece &b, KaReal floor)
{
    if (a.piece->kind == Piece::kTriangle && b.piece->kind == Piece::kTriangle)
        return triangleDistance(a.v, b.v) > floor;
    const KaReal beyond = floor + roundingMargin(a, b);
    const lsVec3 between = b.centre - a.centre;
    const KaReal apart = between.norm();
    if (gapBound(a, b, apart > 0 ? between * (1.0 / apart) : lsVec3(0, 0, 1)) > beyond)
        return true;
    if (facetGapBound(a, b) > beyond)
        return true;
    auto proven = [&](const lsVec3 &x, const lsVec3 &y, KaReal gap) {
        return gap > beyond && gapBound(a, b, (y - x) * (1.0 / gap)) > beyond;
    };
    // The two searches of pieceDistance (from each piece's centre) run side
    // by side, a step of each in turn: one that ends within the floor
    // decides "no", as it does there whichever runs first; each step is the
    // same arithmetic as there, and two independent searches keep the
    // processor busier than one.
    struct Search {
        lsVec3 x, y;
        KaReal gap;
        int k = 0, nextCheck = 1;
        bool running = true;
    };
    Search searches[2];
    for (int start = 0; start < 2; ++start) {
        Search &h = searches[start];
        h.x = start == 0 ? a.project(b.centre) : a.project(b.project(a.centre));
        h.y = b.project(h.x);
        h.gap = (h.x - h.y).norm();
        if (proven(h.x, h.y, h.gap))
            return true;
        if (!(h.gap > floor))
            return false;
    }
    bool searched = false;
    int running = 2;
    while (running) {
        for (Search &h : searches) {
            if (!h.running)
                continue;
            h.x = a.project(h.y);
            h.y = b.project(h.x);
            const KaReal next = (h.x - h.y).norm();
            const bool still = h.gap - next < 1e-13;
            h.gap = next;
            if (++h.k == h.nextCheck) {
                // Checks after steps 1, 2, 4, 8, ...: a few on a quick
                // search, little on a long one.
                h.nextCheck *= 2;
                if (proven(h.x, h.y, h.gap) || (!searched && h.k >= 8 && (searched = true, gjkSeparates(a, b, beyond))))
                    return true;
            }
            if (still || h.k >= 1500 || !(h.gap > floor)) {
                if (!(h.gap > floor))
                    return false;
                if (proven(h.x, h.y, h.gap))
                    return true;
                h.running = false;
                --running;
            }
        }
    }
    return true;
}

} // namespace

// Whether modelDistance(a, ta, b, tb, floor) would come out above `floor`:
// every pair of pieces farther apart than the floor. Pairs whose bounding
// spheres already are never searched; the others nearest first, since one
// pair within the floor decides.
bool modelFartherThan(const std::vector<Piece> &a, const KaReal *ta, const std::vector<Piece> &b,
                      const KaReal *tb, KaReal floor)
{
    const std::vector<PlacedPiece> pa = placeAll(a, ta), pb = placeAll(b, tb);
    std::vector<std::pair<KaReal, std::pair<int, int>>> near;
    for (size_t i = 0; i < pa.size(); ++i)
        for (size_t j = 0; j < pb.size(); ++j) {
            const PlacedPiece &x = pa[i], &y = pb[j];
            KaReal bound = -DBL_MAX;
            if (x.piece->radius < DBL_MAX && y.piece->radius < DBL_MAX) {
                bound = (x.centre - y.centre).norm() - x.piece->radius - y.piece->radius;
                if (bound > floor + roundingMargin(x, y))
                    continue;
            }
            near.push_back(std::make_pair(bound, std::make_pair(static_cast<int>(i), static_cast<int>(j))));
        }
    std::sort(near.begin(), near.end());
    for (const auto &n : near)
        if (!pieceFartherThan(pa[n.second.first], pb[n.second.second], floor))
            return false;
    return true;
}

namespace {

// overlapDepth's search: the least overlap of the two pieces over `fib`
// directions spread over the sphere and their own axes and facet normals,
// the `refined` best of them refined by a pattern search.
inline KaReal searchOverlapDepth(const PlacedPiece &a, const PlacedPiece &b, int fib, size_t refined)
{
    auto f = [&](const lsVec3 &n) { return supportValue(b, n) + supportValue(a, n * -1.0); };
    std::vector<lsVec3> starts;
    for (int i = 0; i < fib; ++i) {
        const KaReal z = 1 - (2 * i + 1.0) / fib, rho = std::sqrt(1 - z * z), phi = i * 2.399963229728653;
        starts.push_back(lsVec3(rho * std::cos(phi), rho * std::sin(phi), z));
    }
    for (const PlacedPiece *p : {&a, &b}) {
        if (p->piece->kind == Piece::kTriangle) {
            lsVec3 n;
            (p->v[1] - p->v[0]).cross(p->v[2] - p->v[0], n);
            if (n.norm() > 0) {
                n.normalize();
                starts.push_back(n);
                starts.push_back(n * -1.0);
            }
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            lsVec3 axis(0, 0, 0), w;
            axis[k] = 1;
            p->T.transformVector(axis, w);
            starts.push_back(w);
            starts.push_back(w * -1.0);
        }
        for (const lsVec3 &fn : p->piece->planeNormals) {
            lsVec3 w;
            p->T.transformVector(fn, w);
            starts.push_back(w);
            starts.push_back(w * -1.0);
        }
    }
    lsVec3 between = b.centre - a.centre;
    if (between.norm() > 0) {
        between.normalize();
        starts.push_back(between);
    }
    // The best starts, refined.
    std::vector<std::pair<KaReal, int>> order;
    for (size_t i = 0; i < starts.size(); ++i)
        order.push_back(std::make_pair(f(starts[i]), static_cast<int>(i)));
    std::sort(order.begin(), order.end());
    KaReal best = order[0].first;
    for (size_t k = 0; k < refined && k < order.size(); ++k) {
        lsVec3 n = starts[order[k].second];
        KaReal value = order[k].first;
        lsVec3 t1, t2;
        const lsVec3 other = std::fabs(n.x) < 0.6 ? lsVec3(1, 0, 0) : lsVec3(0, 1, 0);
        for (KaReal step = 0.2; step > 1e-7;) {
            n.cross(other, t1);
            t1.normalize();
            n.cross(t1, t2);
            bool moved = false;
            for (int j = 0; j < 8; ++j) {
                const KaReal angle = j * M_PI / 4;
                lsVec3 trial = n + (t1 * std::cos(angle) + t2 * std::sin(angle)) * step;
                trial.normalize();
                const KaReal v = f(trial);
                if (v < value) {
                    value = v;
                    n = trial;
                    moved = true;
                    break;
                }
            }
            if (!moved)
                step *= 0.5;
        }
        best = std::min(best, value);
    }
    return best;
}

// How far piece a must move at least to leave piece b: the smallest over
// directions n of h_b(n) + h_a(-n), the overlap of the two along n (the
// least translation that separates two convex sets). The minimum over the
// sphere is searched from many starts and refined by a pattern search; it
// comes out at or a little above the true depth. Not above 0: no overlap.
inline KaReal overlapDepth(const PlacedPiece &a, const PlacedPiece &b, KaReal refineAbove = 0)
{
    const bool ha = a.piece->kind == Piece::kHalfSpace, hb = b.piece->kind == Piece::kHalfSpace;
    if (ha && hb)
        return DBL_MAX;
    if (ha || hb) {
        const PlacedPiece &plane = ha ? a : b, &solid = ha ? b : a;
        lsVec3 m, q;
        halfSpacePlane(plane, m, q);
        return m.dot(q) + supportValue(solid, m * -1.0);
    }
    // Ninety-six directions and the three best refined find the depth of
    // most pairs; where they claim an overlap above `refineAbove` (m), a
    // finer search (thousands of directions, the best dozen refined) may
    // find a narrower valley of the overlap function, which flat and thin
    // pieces have: the smaller value stands (either is at or above the true
    // depth).
    const KaReal coarse = searchOverlapDepth(a, b, 96, 3);
    if (!(coarse > std::max(0.0, refineAbove)))
        return coarse;
    return std::min(coarse, searchOverlapDepth(a, b, 4000, 12));
}

} // namespace

// The overlap of two models (pieces at world transforms): the largest
// overlap depth of a piece of one with a piece of the other, 0 when none
// overlaps. (A solid inside a closed surface without crossing it is no
// overlap here.) Depths up to `refineAbove` (m) may be left as the coarse
// search found them (overlapDepth).
KaReal modelOverlap(const std::vector<Piece> &a, const KaReal *ta, const std::vector<Piece> &b,
                    const KaReal *tb, KaReal refineAbove)
{
    const std::vector<PlacedPiece> pa = placeAll(a, ta), pb = placeAll(b, tb);
    KaReal best = 0;
    for (const PlacedPiece &x : pa)
        for (const PlacedPiece &y : pb) {
            const KaReal bound = (x.centre - y.centre).norm() - x.piece->radius - y.piece->radius;
            if (x.piece->radius < DBL_MAX && y.piece->radius < DBL_MAX && bound > 0)
                continue;
            if (pieceDistance(x, y, 0) > 0)
                continue;
            best = std::max(best, overlapDepth(x, y, refineAbove));
        }
    return best;
}

namespace {

// The distance of a world point from a placed piece's surface: outside a
// solid its distance from the solid, inside its depth (the distance to the
// nearest boundary point); for a triangle its distance from the triangle.
inline KaReal surfaceDistance(const PlacedPiece &p, const lsVec3 &x)
{
    const Piece &s = *p.piece;
    const KaReal outside = (p.project(x) - x).norm();
    if (s.kind == Piece::kTriangle || outside > 0)
        return outside;
    const lsVec3 q = p.toLocal(x);
    const KaReal rho = std::sqrt(q.x * q.x + q.y * q.y);
    switch (s.kind) {
    case Piece::kBall:
        return s.r - q.norm();
    case Piece::kBox:
        return std::min({s.h.x - std::fabs(q.x), s.h.y - std::fabs(q.y), s.h.z - std::fabs(q.z)});
    case Piece::kCapsule: {
        const lsVec3 axis(0, 0, std::min(s.half, std::max(-s.half, q.z)));
        return s.r - (q - axis).norm();
    }
    case Piece::kCylinder:
        return std::min(s.r - rho, s.half - std::fabs(q.z));
    case Piece::kCone: {
        // The base line z = -base and the slanted side through (r, -base)
        // and (0, apex), in the half-plane (rho, z).
        const KaReal ex = -s.r, ez = s.apex + s.base, el = std::sqrt(ex * ex + ez * ez);
        const KaReal side = ((rho - s.r) * ez - (q.z + s.base) * ex) / el;
        return std::min(q.z + s.base, std::fabs(side));
    }
    case Piece::kHalfSpace:
        return -q.z;
    case Piece::kPolytope: {
        // Depth in the core (the nearest facet plane), or the fatness left.
        bool inCore = true;
        KaReal core = DBL_MAX;
        for (size_t f = 0; f < s.planeNormals.size(); ++f) {
            const KaReal g = s.planeOffsets[f] - s.planeNormals[f].dot(q);
            inCore = inCore && g >= 0;
            core = std::min(core, g);
        }
        if (inCore)
            return core + s.fatness;
        KaReal away = DBL_MAX;
        for (size_t t = 0; t + 2 < s.corners.size(); t += 3)
            away = std::min(away, (disttest::Shape::closestOnTriangle(q, s.corners[t], s.corners[t + 1],
                                                                       s.corners[t + 2]) - q).norm());
        return std::fabs(s.fatness - away);
    }
    default:
        return 0;
    }
}

} // namespace

// The distance of a world point from a model's surface: the nearest of its
// pieces' surfaces. Ground pieces are left out: a height field's surface is
// its triangles, and inside its ground a point lies that deep below them.
KaReal modelSurfaceDistance(const std::vector<Piece> &pieces, const KaReal *tm, const lsVec3 &x)
{
    KaReal best = DBL_MAX;
    for (const Piece &p : pieces)
        if (!p.ground)
            best = std::min(best, surfaceDistance(place(p, tm), x));
    return best;
}

} // namespace collisiontest
