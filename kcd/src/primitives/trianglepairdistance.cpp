/*
 * Finds the closest distance and points of two triangles by trying feature-pair cases in a fixed
 * order and keeping the first that passes its test. The vertex-edge, vertex-vertex and edge-edge
 * tests form the direction between a candidate pair of points and require every vertex of A to lie
 * no farther along it than A's point, and every vertex of B no nearer than B's point. accept
 * records the winner in the public fields; when nothing is accepted, exhaustive handles crossings
 * and otherwise measures every vertex-triangle and edge-edge pair with the local helpers.
 */
#include "kcd/src/primitives/trianglepairdistance.h"

#include <cfloat>
#include <cmath>

#include "kcd/src/mesh/segmenttriangle.h"

namespace {

// 0.0001 in single precision.
const KaReal kTau = 9.999999747378752e-05;

// Scales a direction for the sign tests only.
lsVec3 approxNormalize(const lsVec3 &v)
{
    // The factor is positive, so the signs of projections are kept, and long vectors come out with
    // a length of order one: (3,0,0) scales by 0.75 to (2.25,0,0). This sets what the kTau
    // tolerance is measured against.
    return v * (1 / (0.333 * (1 + std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z))));
}

KaReal clamp01(KaReal x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

// Closest points of the segments p0-p1 and q0-q1 (clamped), squared distance.
KaReal segmentSegment(const lsVec3 &p0, const lsVec3 &p1, const lsVec3 &q0, const lsVec3 &q1, lsVec3 &onP,
                      lsVec3 &onQ)
{
    const lsVec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const KaReal a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    KaReal s = 0, t = 0;
    if (a <= 0 && e <= 0) {
        s = t = 0;
    } else if (a <= 0) {
        t = clamp01(f / e);
    } else {
        const KaReal c = d1.dot(r);
        if (e <= 0) {
            s = clamp01(-c / a);
        } else {
            const KaReal b = d1.dot(d2), den = a * e - b * b;
            // A zero den (parallel segments) starts s at 0; t then follows from s, and a t outside
            // [0, 1] is clamped and s recomputed against that end.
            s = den > 0 ? clamp01((b * f - c * e) / den) : 0;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = clamp01(-c / a);
            } else if (t > 1) {
                t = 1;
                s = clamp01((b - c) / a);
            }
        }
    }
    onP = p0 + d1 * s;
    onQ = q0 + d2 * t;
    return (onQ - onP).square_norm();
}

// The point of triangle (a, b, c) closest to p, by its Voronoi regions.
lsVec3 pointTriangle(const lsVec3 &p, const lsVec3 &a, const lsVec3 &b, const lsVec3 &c)
{
    const lsVec3 ab = b - a, ac = c - a, ap = p - a;
    const KaReal d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const lsVec3 bp = p - b;
    const KaReal d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    // vc, vb and va are barycentric area terms whose signs pick the edge regions, tested before
    // the interior.
    const KaReal vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const lsVec3 cp = p - c;
    const KaReal d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const KaReal vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const KaReal va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const KaReal den = va + vb + vc;
    if (!(den > 0))
        return a; // no area: the first vertex stands for it
    return a + ab * (vb / den) + ac * (vc / den);
}

} // namespace

TrianglePairDistance::TrianglePairDistance(const lsVec3 *a0, const lsVec3 *a1, const lsVec3 *a2, const lsVec3 *normalA,
                                           const lsVec3 *b0, const lsVec3 *b1, const lsVec3 *b2, const lsVec3 *normalB)
    : a{a0, a1, a2}, na(normalA), b{b0, b1, b2}, nb(normalB)
{
}

void TrianglePairDistance::accept(int c, KaReal d, const lsVec3 &onA, const lsVec3 &onB)
{
    featureCase = c;
    dist = d;
    pointA = onA;
    pointB = onB;
}

bool TrianglePairDistance::vertexEdge(const lsVec3 *const P[3], const lsVec3 *const Q[3], bool swapped)
{
    for (int i = 0; i < 3; ++i) {
        const lsVec3 &p = *P[i];
        for (int j = 0; j < 3; ++j) {
            const lsVec3 &e0 = *Q[j], &e1 = *Q[(j + 1) % 3];
            const lsVec3 edge = e1 - e0;
            const KaReal ll = edge.square_norm();
            if (ll == 0)
                continue;
            // t is p's projection onto the edge line, which must lie within kTau of the edge's
            // ends.
            const KaReal t = (edge.dot(p) - edge.dot(e0)) / ll;
            if (t < -kTau || t > 1 + kTau)
                continue;
            const lsVec3 f = e0 + edge * t;
            const lsVec3 g = approxNormalize(f - p);
            // Accepted when no other vertex of P lies beyond p toward f and no vertex of Q lies
            // behind f, so planes across g through p and f bound the two triangles. A vertex on
            // the edge gives a zero g, passes every test and is accepted with distance 0.
            bool ok = true;
            for (int k = 0; k < 3 && ok; ++k)
                if (k != i && (*P[k] - p).dot(g) > kTau)
                    ok = false;
            for (int k = 0; k < 3 && ok; ++k)
                if ((*Q[k] - f).dot(g) < -kTau)
                    ok = false;
            if (!ok)
                continue;
            const KaReal d = (f - p).norm();
            // swapped keeps onA on triangle A when P holds B's vertices.
            if (swapped)
                accept(kVertexEdge, d, f, p);
            else
                accept(kVertexEdge, d, p, f);
            return true;
        }
    }
    return false;
}

bool TrianglePairDistance::vertexVertex()
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The same separation test as vertexEdge, with strict signs and no tolerance.
            const lsVec3 r = approxNormalize(*b[j] - *a[i]);
            bool ok = true;
            for (int k = 0; k < 3 && ok; ++k)
                if (k != i && (*a[k] - *a[i]).dot(r) > 0)
                    ok = false;
            for (int k = 0; k < 3 && ok; ++k)
                if (k != j && (*b[k] - *b[j]).dot(r) < 0)
                    ok = false;
            if (ok) {
                accept(kVertexVertex, (*b[j] - *a[i]).norm(), *a[i], *b[j]);
                return true;
            }
        }
    return false;
}

bool TrianglePairDistance::edgeEdge()
{
    for (int i = 0; i < 3; ++i) {
        const lsVec3 &a0 = *a[i], &a1 = *a[(i + 1) % 3];
        for (int j = 0; j < 3; ++j) {
            const lsVec3 &b0 = *b[j], &b1 = *b[(j + 1) % 3];
            const lsVec3 p = a1 - a0, q = b1 - b0, r = a0 - b0;
            const KaReal pq = p.dot(q), pp = p.square_norm(), qq = q.square_norm();
            // det is minus the squared norm of p x q, zero for parallel edges or a zero-length
            // one; s and t solve the two normal equations of the closest line points.
            const KaReal det = pq * pq - pp * qq;
            if (det == 0)
                continue;
            const KaReal rp = r.dot(p), rq = r.dot(q);
            const KaReal s = (rp * qq - rq * pq) / det;
            const KaReal t = (rp * pq - rq * pp) / det;
            if (s < -kTau || s > 1 + kTau || t < -kTau || t > 1 + kTau)
                continue;
            const lsVec3 onA = a0 + p * s, onB = b0 + q * t;
            const lsVec3 diff = onB - onA;
            const lsVec3 f = approxNormalize(diff);
            bool ok = true;
            for (int k = 0; k < 3 && ok; ++k)
                if ((*a[k] - onA).dot(f) > kTau)
                    ok = false;
            for (int k = 0; k < 3 && ok; ++k)
                if ((*b[k] - onB).dot(f) < -kTau)
                    ok = false;
            if (ok) {
                accept(kEdgeEdge, diff.norm(), onA, onB);
                return true;
            }
        }
    }
    return false;
}

bool TrianglePairDistance::vertexFace(const lsVec3 *const P[3], const lsVec3 *const Q[3], const lsVec3 &n,
                                      bool swapped)
{
    // n is expected at unit length; a squared norm of 0.5 or less, a zero normal included,
    // disables the test.
    if (!(n.square_norm() > 0.5))
        return false; // no face to stand over
    const KaReal offset = n.dot(*Q[0]);
    KaReal d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = n.dot(*P[k]) - offset;
    // All of P's vertices must lie on one side of Q's plane, and a height of 0 fits either side.
    for (int k = 1; k < 3; ++k)
        if (d[0] >= 0 ? d[k] < 0 : d[k] > 0)
            return false;
    int v = 0;
    // Example: heights 2, 3 and 5 pick the first vertex, and the distance is 2.
    for (int k = 1; k < 3; ++k)
        if (std::fabs(d[k]) < std::fabs(d[v]))
            v = k;
    const lsVec3 &V = *P[v];
    for (int i = 0; i < 3; ++i) {
        lsVec3 m;
        // m = n x edge points into Q when Q's vertices run counterclockwise about n, so a negative
        // dot puts V's foot outside that edge.
        n.cross(*Q[(i + 1) % 3] - *Q[i], m);
        if (m.dot(V - *Q[i]) < 0)
            return false;
    }
    // foot is V's projection onto Q's plane, exact for a unit n.
    const lsVec3 foot = V - n * d[v];
    if (swapped)
        accept(kVertexFace, std::fabs(d[v]), foot, V);
    else
        accept(kVertexFace, std::fabs(d[v]), V, foot);
    return true;
}

void TrianglePairDistance::exhaustive()
{
    // A crossing returns with featureCase still kNone, dist 0 and both points at the crossing.
    featureCase = kNone;
    // A crossing: an edge of one triangle through the other.
    const lsVec3 *const *tri[2] = {a, b};
    const lsVec3 *normals[2] = {na, nb};
    for (int s = 0; s < 2; ++s) {
        const lsVec3 *const *E = tri[s];
        const lsVec3 *const *F = tri[1 - s];
        for (int i = 0; i < 3; ++i) {
            const lsVec3 &p0 = *E[i], &p1 = *E[(i + 1) % 3];
            const lsVec3 dir = p1 - p0;
            KaReal best = 2, along;
            lsVec3 hit;
            if (SegmentTriangleIntersect(*F[0], *F[1], *F[2], *normals[1 - s], p0, p1, dir, dir.norm(), &best, &hit,
                                         &along)) {
                dist = 0;
                pointA = pointB = hit;
                return;
            }
        }
    }
    // Squared distances are compared throughout, and one square root at the end gives dist.
    KaReal best = DBL_MAX;
    for (int k = 0; k < 3; ++k) {
        const lsVec3 onB = pointTriangle(*a[k], *b[0], *b[1], *b[2]);
        const KaReal dd = (onB - *a[k]).square_norm();
        if (dd < best) {
            best = dd;
            pointA = *a[k];
            pointB = onB;
        }
        const lsVec3 onA = pointTriangle(*b[k], *a[0], *a[1], *a[2]);
        const KaReal de = (onA - *b[k]).square_norm();
        if (de < best) {
            best = de;
            pointA = onA;
            pointB = *b[k];
        }
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            lsVec3 onA, onB;
            const KaReal dd = segmentSegment(*a[i], *a[(i + 1) % 3], *b[j], *b[(j + 1) % 3], onA, onB);
            if (dd < best) {
                best = dd;
                pointA = onA;
                pointB = onB;
            }
        }
    dist = std::sqrt(best);
}

KaReal TrianglePairDistance::compute()
{
    // compute may run more than once on one object, hence the resets. The || chain stops at the
    // first case that accepts, so this order decides which pair wins when several qualify.
    featureCase = kNone;
    dist = 0;
    if (vertexEdge(a, b, false) || vertexEdge(b, a, true) || vertexVertex() || edgeEdge() ||
        vertexFace(a, b, *nb, false) || vertexFace(b, a, *na, true))
        return dist;
    exhaustive();
    return dist;
}

KaReal TrianglePairDistance::closestPoints(lsVec3 &onA, lsVec3 &onB)
{
    const KaReal d = compute();
    onA = pointA;
    onB = pointB;
    return d;
}
