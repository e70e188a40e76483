#ifndef DISTANCE_TEST_SUPPORT_H
#define DISTANCE_TEST_SUPPORT_H

// Independent references for the distance queries: convex shapes with their
// nearest-point projections and signed distances, a multi-start minimiser by
// alternating projections, and exact triangle-triangle distances by
// enumerating features.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"

namespace disttest {

inline lsTransform toTransform(const KaReal *tm) { return lsTransform(tm); }

// A solid convex shape placed by a world transform.
struct Shape {
    enum Kind { kBall, kBox, kCapsule, kCylinder, kTriangle } kind = kBall;
    lsTransform T;         // local to world (unused by the triangle)
    lsVec3 h{0, 0, 0};     // box half extents
    KaReal r = 0;          // ball, capsule or cylinder radius
    KaReal half = 0;       // capsule half length, cylinder half height
    lsVec3 v[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}; // triangle vertices (world)

    lsVec3 local(const lsVec3 &p) const
    {
        lsVec3 q;
        T.inverseTransformPoint(p, q);
        return q;
    }
    lsVec3 world(const lsVec3 &q) const
    {
        lsVec3 p;
        T.transformPoint(q, p);
        return p;
    }

    // The nearest point of the solid to p.
    lsVec3 project(const lsVec3 &p) const
    {
        if (kind == kTriangle)
            return closestOnTriangle(p, v[0], v[1], v[2]);
        lsVec3 q = local(p);
        switch (kind) {
        case kBall:
            if (q.norm() > r)
                q = q * (r / q.norm());
            break;
        case kBox:
            for (int i = 0; i < 3; ++i)
                q[i] = std::min(h[i], std::max(-h[i], q[i]));
            break;
        case kCapsule: {
            const lsVec3 axis(0, 0, std::min(half, std::max(-half, q.z)));
            lsVec3 d = q - axis;
            if (d.norm() > r)
                q = axis + d * (r / d.norm());
            break;
        }
        case kCylinder: {
            q.z = std::min(half, std::max(-half, q.z));
            const KaReal rho = std::sqrt(q.x * q.x + q.y * q.y);
            if (rho > r) {
                q.x *= r / rho;
                q.y *= r / rho;
            }
            break;
        }
        default:
            break;
        }
        return world(q);
    }

    // Signed distance of p from the surface (negative inside); for the
    // triangle the distance from it.
    KaReal signedDistance(const lsVec3 &p) const
    {
        if (kind == kTriangle)
            return (closestOnTriangle(p, v[0], v[1], v[2]) - p).norm();
        const lsVec3 q = local(p);
        switch (kind) {
        case kBall:
            return q.norm() - r;
        case kBox: {
            KaReal out = 0, in = -DBL_MAX;
            for (int i = 0; i < 3; ++i) {
                const KaReal e = std::fabs(q[i]) - h[i];
                out += e > 0 ? e * e : 0;
                in = std::max(in, e);
            }
            return out > 0 ? std::sqrt(out) : in;
        }
        case kCapsule: {
            const lsVec3 axis(0, 0, std::min(half, std::max(-half, q.z)));
            return (q - axis).norm() - r;
        }
        case kCylinder: {
            const KaReal dx = std::sqrt(q.x * q.x + q.y * q.y) - r, dz = std::fabs(q.z) - half;
            const KaReal ox = std::max(dx, 0.0), oz = std::max(dz, 0.0);
            return std::sqrt(ox * ox + oz * oz) + std::min(std::max(dx, dz), 0.0);
        }
        default:
            return 0;
        }
    }

    static lsVec3 closestOnTriangle(const lsVec3 &p, const lsVec3 &a, const lsVec3 &b, const lsVec3 &c)
    {
        // The nearest of the plane's foot (when inside) and the three edges.
        lsVec3 n;
        (b - a).cross(c - a, n);
        const KaReal nn = n.square_norm();
        if (nn > 0) {
            const lsVec3 foot = p - n * ((p - a).dot(n) / nn);
            lsVec3 c0, c1, c2;
            (b - a).cross(foot - a, c0);
            (c - b).cross(foot - b, c1);
            (a - c).cross(foot - c, c2);
            if (c0.dot(n) >= 0 && c1.dot(n) >= 0 && c2.dot(n) >= 0)
                return foot;
        }
        lsVec3 best = a;
        KaReal bestD = DBL_MAX;
        const lsVec3 *ends[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
        for (auto &e : ends) {
            const lsVec3 q = closestOnSegment(p, *e[0], *e[1]);
            const KaReal d = (q - p).square_norm();
            if (d < bestD) {
                bestD = d;
                best = q;
            }
        }
        return best;
    }
    static lsVec3 closestOnSegment(const lsVec3 &p, const lsVec3 &a, const lsVec3 &b)
    {
        const lsVec3 ab = b - a;
        const KaReal ll = ab.square_norm();
        KaReal t = ll > 0 ? (p - a).dot(ab) / ll : 0;
        t = std::min(1.0, std::max(0.0, t));
        return a + ab * t;
    }
};

inline Shape ball(const lsTransform &T, KaReal r) { Shape s;
    s.kind = Shape::kBall;
    s.T = T; s.r = r; return s; }
inline Shape box(const lsTransform &T, const lsVec3 &h) { Shape s;
    s.kind = Shape::kBox;
    s.T = T; s.h = h; return s; }
inline Shape capsule(const lsTransform &T, KaReal r, KaReal half)
{
    Shape s;
    s.kind = Shape::kCapsule;
    s.T = T;
    s.r = r;
    s.half = half;
    return s;
}
inline Shape cylinder(const lsTransform &T, KaReal R, KaReal H)
{
    Shape s;
    s.kind = Shape::kCylinder;
    s.T = T;
    s.r = R;
    s.half = H;
    return s;
}
inline Shape triangle(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c)
{
    lsTransform identity;
    identity.setIdentity();
    Shape s;
    s.kind = Shape::kTriangle;
    s.T = identity;
    s.v[0] = a;
    s.v[1] = b;
    s.v[2] = c;
    return s;
}

// The smallest distance found by alternating projections from `starts`
// random points near both shapes. A pair it reaches is a pair of the shapes,
// so the result never lies below the true distance; it approaches it from
// above.
inline KaReal bruteDistance(const Shape &A, const Shape &B, std::mt19937 &rng, int starts = 12, int iterations = 3000)
{
    std::uniform_real_distribution<KaReal> spread(-20, 20);
    KaReal best = DBL_MAX;
    for (int s = 0; s < starts; ++s) {
        lsVec3 x(spread(rng), spread(rng), spread(rng));
        x = A.project(x);
        lsVec3 y = B.project(x);
        for (int k = 0; k < iterations; ++k) {
            const lsVec3 nx = A.project(y);
            const lsVec3 ny = B.project(nx);
            const bool still = (nx - x).square_norm() + (ny - y).square_norm() < 1e-30;
            x = nx;
            y = ny;
            if (still)
                break;
        }
        best = std::min(best, (x - y).norm());
    }
    return best;
}

// Exact distance of two triangles by their features: 0 when an edge of one
// crosses the other, else the nearest of the vertex-triangle and edge-edge
// pairs (edge-edge by a fine search of the convex segment distance).
inline KaReal segmentSegmentDistance(const lsVec3 &p0, const lsVec3 &p1, const lsVec3 &q0, const lsVec3 &q1)
{
    // Golden-section search over s of the distance to the other segment
    // (convex in s), refined to machine precision.
    auto f = [&](KaReal s) {
        const lsVec3 p = p0 + (p1 - p0) * s;
        return (Shape::closestOnSegment(p, q0, q1) - p).norm();
    };
    KaReal lo = 0, hi = 1;
    const KaReal g = 0.6180339887498949;
    for (int k = 0; k < 200 && hi - lo > 1e-15; ++k) {
        const KaReal a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (f(a) <= f(b))
            hi = b;
        else
            lo = a;
    }
    return std::min({f(0.5 * (lo + hi)), f(0), f(1)});
}

inline bool segmentCrossesTriangle(const lsVec3 &p0, const lsVec3 &p1, const lsVec3 &a, const lsVec3 &b,
                                   const lsVec3 &c)
{
    lsVec3 n;
    (b - a).cross(c - a, n);
    const KaReal d0 = (p0 - a).dot(n), d1 = (p1 - a).dot(n);
    if (d0 * d1 > 0 || d0 == d1)
        return false;
    const lsVec3 x = p0 + (p1 - p0) * (d0 / (d0 - d1));
    lsVec3 c0, c1, c2;
    (b - a).cross(x - a, c0);
    (c - b).cross(x - b, c1);
    (a - c).cross(x - c, c2);
    return c0.dot(n) >= 0 && c1.dot(n) >= 0 && c2.dot(n) >= 0;
}

inline KaReal triangleTriangleDistance(const lsVec3 A[3], const lsVec3 B[3])
{
    for (int i = 0; i < 3; ++i)
        if (segmentCrossesTriangle(A[i], A[(i + 1) % 3], B[0], B[1], B[2]) ||
            segmentCrossesTriangle(B[i], B[(i + 1) % 3], A[0], A[1], A[2]))
            return 0;
    KaReal best = DBL_MAX;
    for (int i = 0; i < 3; ++i) {
        best = std::min(best, (Shape::closestOnTriangle(A[i], B[0], B[1], B[2]) - A[i]).norm());
        best = std::min(best, (Shape::closestOnTriangle(B[i], A[0], A[1], A[2]) - B[i]).norm());
        for (int j = 0; j < 3; ++j)
            best = std::min(best, segmentSegmentDistance(A[i], A[(i + 1) % 3], B[j], B[(j + 1) % 3]));
    }
    return best;
}

} // namespace disttest

#endif
