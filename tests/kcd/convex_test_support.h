#ifndef CONVEX_TEST_SUPPORT_H
#define CONVEX_TEST_SUPPORT_H

// Reference geometry for the hull and GJK tests: random clouds and rigid
// transforms, and brute-force distances and overlap depths computed feature
// by feature, independent of the module's algorithms.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "kcd/src/convex/cnvcreate.h"
#include "kcd/src/frame/kcdmath.h"

namespace convextest {

typedef std::array<KaReal, 16> Matrix;

inline lsVec3 cross(const lsVec3 &a, const lsVec3 &b)
{
    lsVec3 c;
    a.cross(b, c);
    return c;
}

// A rigid transform (rows: images of x, y, z; then the translation) from a
// unit quaternion (w, x, y, z) and a translation.
inline Matrix transform(KaReal w, KaReal x, KaReal y, KaReal z, const lsVec3 &t)
{
    KaReal n = std::sqrt(w * w + x * x + y * y + z * z);
    w /= n, x /= n, y /= n, z /= n;
    // Row i is the image of axis i (points are row vectors).
    return Matrix{1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),     0,
                  2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),     0,
                  2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y), 0,
                  t.x,                     t.y,                     t.z,                     1};
}
inline Matrix translation(const lsVec3 &t) { return transform(1, 0, 0, 0, t); }

inline lsVec3 place(const Matrix &m, const lsVec3 &p)
{
    lsVec3 out;
    lsTransformFromMatrix(m.data())->transformPoint(p, out);
    return out;
}

class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    KaReal uniform(KaReal lo, KaReal hi) { return std::uniform_real_distribution<KaReal>(lo, hi)(engine_); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
    lsVec3 inBall(KaReal r)
    {
        for (;;) {
            lsVec3 p(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
            if (p.square_norm() <= 1)
                return p * r;
        }
    }
    lsVec3 unit()
    {
        for (;;) {
            lsVec3 p = inBall(1);
            if (p.normalize() > 0.1)
                return p;
        }
    }
    Matrix rigid(KaReal spread)
    {
        return transform(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), inBall(spread));
    }
    // Points in an ellipsoid with semi-axes ax, ay, az (an irregular cloud).
    std::vector<KaReal> cloud(int count, KaReal ax, KaReal ay, KaReal az)
    {
        std::vector<KaReal> points;
        for (int i = 0; i < count; ++i) {
            lsVec3 p = inBall(1);
            points.insert(points.end(), {p.x * ax, p.y * ay, p.z * az});
        }
        return points;
    }

private:
    std::mt19937_64 engine_;
};

// A polyhedron's vertices, and its facets fanned into triangles, in world
// coordinates.
struct WorldPolytope {
    std::vector<lsVec3> vertices;
    std::vector<std::array<lsVec3, 3>> triangles;
    std::vector<lsVec3> normals; // one per facet
    std::vector<std::array<lsVec3, 2>> edges;
};

inline WorldPolytope worldPolytope(const CnvPolyhedron *poly, const Matrix &m)
{
    WorldPolytope w;
    for (int i = 0; i < poly->vertices.count; ++i) {
        const CnvVertex &v = poly->vertices.head[i];
        w.vertices.push_back(place(m, v.position));
        for (int k = 0; k < v.edgeEnds.count; ++k)
            if (v.edgeEnds.head[k] > &v)
                {
                std::array<lsVec3, 2> edge;
                edge[0] = place(m, v.position);
                edge[1] = place(m, v.edgeEnds.head[k]->position);
                w.edges.push_back(edge);
            }
    }
    for (int f = 0; f < poly->facets.count; ++f) {
        const CnvFacet &facet = poly->facets.head[f];
        lsVec3 n;
        lsTransformFromMatrix(m.data())->transformVector(facet.normal, n);
        w.normals.push_back(n);
        for (int k = 1; k + 1 < facet.vertices.count; ++k) {
            std::array<lsVec3, 3> t;
            t[0] = place(m, facet.vertices.head[0].position);
            t[1] = place(m, facet.vertices.head[k].position);
            t[2] = place(m, facet.vertices.head[k + 1].position);
            w.triangles.push_back(t);
        }
    }
    return w;
}

// Closest point of triangle abc to p (Voronoi regions of the triangle).
inline lsVec3 closestOnTriangle(const lsVec3 &p, const lsVec3 &a, const lsVec3 &b, const lsVec3 &c)
{
    lsVec3 ab = b - a, ac = c - a, ap = p - a;
    KaReal d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    lsVec3 bp = p - b;
    KaReal d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    KaReal vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    lsVec3 cp = p - c;
    KaReal d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    KaReal vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    KaReal va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    KaReal denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Squared distance between segments p1q1 and p2q2.
inline KaReal segmentDistance2(const lsVec3 &p1, const lsVec3 &q1, const lsVec3 &p2, const lsVec3 &q2)
{
    lsVec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    KaReal a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    KaReal s, t;
    if (a <= 1e-30 && e <= 1e-30)
        return r.square_norm();
    if (a <= 1e-30) {
        s = 0;
        t = std::clamp(f / e, KaReal(0), KaReal(1));
    } else {
        KaReal c = d1.dot(r);
        if (e <= 1e-30) {
            t = 0;
            s = std::clamp(-c / a, KaReal(0), KaReal(1));
        } else {
            KaReal b = d1.dot(d2), denom = a * e - b * b;
            s = denom > 0 ? std::clamp((b * f - c * e) / denom, KaReal(0), KaReal(1)) : 0;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, KaReal(0), KaReal(1));
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, KaReal(0), KaReal(1));
            }
        }
    }
    return ((p1 + d1 * s) - (p2 + d2 * t)).square_norm();
}

// Distance from p to the solid polytope (0 inside).
inline KaReal pointDistance(const lsVec3 &p, const WorldPolytope &w)
{
    bool inside = true;
    for (const auto &t : w.triangles) {
        lsVec3 n = cross(t[1] - t[0], t[2] - t[0]);
        if (n.dot(p - t[0]) > 0)
            inside = false;
    }
    if (inside)
        return 0;
    KaReal best = std::numeric_limits<KaReal>::max();
    for (const auto &t : w.triangles)
        best = std::min(best, (p - closestOnTriangle(p, t[0], t[1], t[2])).norm());
    return best;
}

// Distance between two disjoint polytopes: the smallest over vertex-facet and
// edge-edge feature pairs.
inline KaReal polytopeDistance(const WorldPolytope &a, const WorldPolytope &b)
{
    KaReal best2 = std::numeric_limits<KaReal>::max();
    for (const lsVec3 &p : a.vertices)
        for (const auto &t : b.triangles)
            best2 = std::min(best2, (p - closestOnTriangle(p, t[0], t[1], t[2])).square_norm());
    for (const lsVec3 &p : b.vertices)
        for (const auto &t : a.triangles)
            best2 = std::min(best2, (p - closestOnTriangle(p, t[0], t[1], t[2])).square_norm());
    for (const auto &ea : a.edges)
        for (const auto &eb : b.edges)
            best2 = std::min(best2, segmentDistance2(ea[0], ea[1], eb[0], eb[1]));
    return std::sqrt(best2);
}

// Overlap of the two polytopes' projections on the unit axis u: how far A
// must move along +u to leave B (negative when they are apart along u).
inline KaReal overlapAlong(const WorldPolytope &a, const WorldPolytope &b, const lsVec3 &u)
{
    KaReal minA = std::numeric_limits<KaReal>::max(), maxB = -minA;
    for (const lsVec3 &p : a.vertices)
        minA = std::min(minA, p.dot(u));
    for (const lsVec3 &p : b.vertices)
        maxB = std::max(maxB, p.dot(u));
    return maxB - minA;
}

// The separating-axis depth of two overlapping polytopes: the smallest
// overlap over the face normals of both and the crosses of their edges, with
// its axis (the direction in which A leaves B).
inline KaReal separatingAxisDepth(const WorldPolytope &a, const WorldPolytope &b, lsVec3 *axis)
{
    KaReal best = std::numeric_limits<KaReal>::max();
    auto consider = [&](lsVec3 u) {
        if (u.normalize() < 1e-9)
            return;
        for (int s = 0; s < 2; ++s, u = -u) {
            KaReal overlap = overlapAlong(a, b, u);
            if (overlap < best) {
                best = overlap;
                *axis = u;
            }
        }
    };
    for (const lsVec3 &n : a.normals)
        consider(n);
    for (const lsVec3 &n : b.normals)
        consider(n);
    for (const auto &ea : a.edges)
        for (const auto &eb : b.edges)
            consider(cross(ea[1] - ea[0], eb[1] - eb[0]));
    return best;
}

} // namespace convextest

#endif
