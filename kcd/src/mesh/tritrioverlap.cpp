#include "kcd/src/mesh/tritrioverlap.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace {

const KaReal kEpsilon = 1e-14;
// Distances to a plane below this share of the pair's scale, at all three
// corners, put the triangle in the plane (planeDistances).
const KaReal kFlat = 1e-9;
// Edges whose projected cross product is below this share of their lengths'
// product are parallel (the coplanar polygon).
const KaReal kTriTriParallel = 1e-9;

inline void sub(KaReal out[3], const KaReal a[3], const KaReal b[3])
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

inline void tritriCross(KaReal out[3], const KaReal a[3], const KaReal b[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

inline KaReal dot(const KaReal a[3], const KaReal b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// |a_0| + |a_1| + |a_2|.
inline KaReal length1(const KaReal a[3]) { return std::fabs(a[0]) + std::fabs(a[1]) + std::fabs(a[2]); }

inline void copy(KaReal out[3], const KaReal a[3])
{
    out[0] = a[0];
    out[1] = a[1];
    out[2] = a[2];
}

// A triangle's plane N . P + d = 0 and the signed distances of the other
// triangle's corners to it, near-zero ones set to 0. False when all three are
// nonzero and of one sign (no contact).
//
// N is the edges' cross product, twice the area long, so a distance comes
// out times |N|. Each is taken from the plane's first corner, N . (P - A0),
// which rounds with the triangles' extent rather than with their distance
// from the origin. What counts as 0 is measured against the scale of the
// product, s = |N|_1 max |P - A0|_1 (sums of magnitudes: within a factor
// root 3 of the lengths, needing neither a root nor a square that could
// overflow), so that it means the same at every size and placement:
//  - a corner nearer than 1e-14 of s (rounding of the product) lies on the
//    plane;
//  - when all three lie within 1e-9 of s the whole triangle lies in the
//    plane. A crossing segment's ends are where edges meet the other's plane,
//    at the ratio of their corners' distances, and a corner set to 0 moves
//    them by its distance over the largest one, times the edge: with every
//    corner that near, the ratio is noise (a millimetre triangle tilted by
//    1e-9 rad against another's plane crossed it 4 % of its size off the
//    other, with a fixed 1e-14 m threshold) and the pair is taken as
//    coplanar, its overlap polygon on the first plane within 1e-9 of s of
//    the second.
bool planeDistances(const KaReal *A0, const KaReal *A1, const KaReal *A2, const KaReal *P0, const KaReal *P1,
                    const KaReal *P2, KaReal N[3], KaReal &d, KaReal dist[3])
{
    KaReal e1[3], e2[3];
    sub(e1, A1, A0);
    sub(e2, A2, A0);
    tritriCross(N, e1, e2);
    d = -dot(N, A0);
    const KaReal *p[3] = {P0, P1, P2};
    KaReal reach = 0, farthest = 0;
    for (int i = 0; i < 3; ++i) {
        KaReal r[3];
        sub(r, p[i], A0);
        dist[i] = dot(N, r);
        reach = std::fmax(reach, length1(r));
        farthest = std::fmax(farthest, std::fabs(dist[i]));
    }
    const KaReal scale = length1(N) * reach;
    if (farthest <= kFlat * scale) {
        dist[0] = dist[1] = dist[2] = 0;
    } else {
        for (int i = 0; i < 3; ++i)
            if (std::fabs(dist[i]) < kEpsilon * scale)
                dist[i] = 0;
    }
    const KaReal d01 = dist[0] * dist[1], d02 = dist[0] * dist[2];
    return !(d01 > 0 && d02 > 0);
}

// Where a triangle with projected corners p and plane distances dist crosses
// the other plane: the interval ends are a + b / x0 and a + c / x1, the
// coordinates of the points where the edges from corner `lone` to corners i
// and j meet the plane. False when coplanar.
struct Interval {
    KaReal a, b, c, x0, x1;
    int lone, i, j;
    KaReal lead; // dist[lone]
};

bool interval(const KaReal p[3], const KaReal dist[3], Interval &out)
{
    int lone;
    if (dist[0] * dist[1] > 0)
        lone = 2;
    else if (dist[0] * dist[2] > 0)
        lone = 1;
    else if (dist[1] * dist[2] > 0 || dist[0] != 0)
        lone = 0;
    else if (dist[1] != 0)
        lone = 1;
    else if (dist[2] != 0)
        lone = 2;
    else
        return false;
    const int i = (lone + 1) % 3, j = (lone + 2) % 3;
    out.a = p[lone];
    out.b = (p[i] - p[lone]) * dist[lone];
    out.c = (p[j] - p[lone]) * dist[lone];
    out.x0 = dist[lone] - dist[i];
    out.x1 = dist[lone] - dist[j];
    out.lone = lone;
    out.i = i;
    out.j = j;
    out.lead = dist[lone];
    return true;
}

inline void sort2(KaReal &a, KaReal &b)
{
    if (a > b) {
        KaReal t = a;
        a = b;
        b = t;
    }
}

int largestAxis(const KaReal D[3])
{
    const KaReal a = std::fabs(D[0]), b = std::fabs(D[1]), c = std::fabs(D[2]);
    int m = 0;
    KaReal best = a;
    if (b > best) {
        m = 1;
        best = b;
    }
    if (c > best)
        m = 2;
    return m;
}

// Both triangles' planes, the dominant axis m of their crossing line and each
// triangle's interval along it.
struct PairSetup {
    KaReal N1[3], N2[3], d1, d2;
    int m;
    Interval v, u;
};

enum { kPairApart = 0, kPairCoplanar = 1, kPairCrossing = 2 };

// kPairApart when one triangle lies wholly on one side of the other's plane,
// kPairCoplanar when they share a plane (only N1 and d1 are set), else
// kPairCrossing with every field set.
int setUpPair(const KaReal V0[3], const KaReal V1[3], const KaReal V2[3], const KaReal U0[3], const KaReal U1[3],
              const KaReal U2[3], PairSetup &s)
{
    KaReal du[3], dv[3];
    if (!planeDistances(V0, V1, V2, U0, U1, U2, s.N1, s.d1, du))
        return kPairApart;
    if (!planeDistances(U0, U1, U2, V0, V1, V2, s.N2, s.d2, dv))
        return kPairApart;
    KaReal D[3];
    tritriCross(D, s.N1, s.N2);
    s.m = largestAxis(D);
    const KaReal vp[3] = {V0[s.m], V1[s.m], V2[s.m]};
    const KaReal up[3] = {U0[s.m], U1[s.m], U2[s.m]};
    if (!interval(vp, dv, s.v) || !interval(up, du, s.u))
        return kPairCoplanar;
    return kPairCrossing;
}

// The projection axes (i0 < i1) for coplanar work, dropping the axis of N's
// largest component; returns the dropped axis.
int coplanarAxes(const KaReal N[3], int &i0, int &i1)
{
    const KaReal a0 = std::fabs(N[0]), a1 = std::fabs(N[1]), a2 = std::fabs(N[2]);
    int k;
    if (a0 > a1)
        k = a0 > a2 ? 0 : 2;
    else
        k = a2 > a1 ? 2 : 1;
    i0 = k == 0 ? 1 : 0;
    i1 = k == 2 ? 1 : 2;
    return k;
}

// Whether the edges S -> E and S2 -> E2 cross in (i0, i1); on a crossing
// *ratio is the parameter along the first edge.
bool edgesCross(const KaReal *S, const KaReal *E, const KaReal *S2, const KaReal *E2, int i0, int i1,
                KaReal *ratio = nullptr)
{
    const KaReal Ax = E[i0] - S[i0], Ay = E[i1] - S[i1];
    const KaReal Bx = S2[i0] - E2[i0], By = S2[i1] - E2[i1];
    const KaReal Cx = S[i0] - S2[i0], Cy = S[i1] - S2[i1];
    const KaReal f = Ay * Bx - Ax * By;
    const KaReal e = By * Cx - Bx * Cy;
    if (!((f > 0 && e >= 0 && e <= f) || (f < 0 && e <= 0 && e >= f)))
        return false;
    const KaReal d = Ax * Cy - Ay * Cx;
    if (!((f > 0 && d >= 0 && d <= f) || (f < 0 && d <= 0 && d >= f)))
        return false;
    if (ratio)
        *ratio = e / f;
    return true;
}

// Whether P lies strictly inside the triangle (T0, T1, T2) in (i0, i1).
bool pointInTriangle(const KaReal *P, const KaReal *T0, const KaReal *T1, const KaReal *T2, int i0, int i1)
{
    const KaReal *t[3] = {T0, T1, T2};
    KaReal dd[3];
    for (int k = 0; k < 3; ++k) {
        const KaReal *s = t[k], *e = t[(k + 1) % 3];
        const KaReal a = e[i1] - s[i1];
        const KaReal b = -(e[i0] - s[i0]);
        const KaReal c = -a * s[i0] - b * s[i1];
        dd[k] = a * P[i0] + b * P[i1] + c;
    }
    return dd[0] * dd[1] > 0 && dd[0] * dd[2] > 0;
}

// Whether points[n], just written, lies at least 1e-7 from every earlier one.
bool IsNewContactPoint(KaReal points[6][3], int n)
{
    for (int i = 0; i < n; ++i) {
        KaReal d[3];
        sub(d, points[n], points[i]);
        if (dot(d, d) < kEpsilon)
            return false;
    }
    return true;
}

KaReal PolygonPointCosine(const KaReal *origin, const KaReal *p, int i0, int i1)
{
    const KaReal x = p[i0] - origin[i0], y = p[i1] - origin[i1];
    const KaReal length = std::sqrt(x * x + y * y);
    return length == 0 ? 0 : x / length;
}

// Orders n > 3 points counter-clockwise in (i0, i1), starting at the lowest.
void SortContactPolygon(KaReal points[6][3], int n, int i0, int i1)
{
    int lowest = 0;
    for (int i = 1; i < n; ++i)
        if (points[i][i1] < points[lowest][i1])
            lowest = i;
    KaReal t[3];
    copy(t, points[0]);
    copy(points[0], points[lowest]);
    copy(points[lowest], t);
    KaReal cosine[6];
    for (int i = 1; i < n; ++i)
        cosine[i] = PolygonPointCosine(points[0], points[i], i0, i1);
    for (int i = 1; i < n - 1; ++i) {
        int best = i;
        for (int j = i + 1; j < n; ++j)
            if (cosine[j] > cosine[best])
                best = j;
        if (best != i) {
            copy(t, points[i]);
            copy(points[i], points[best]);
            copy(points[best], t);
            const KaReal c = cosine[i];
            cosine[i] = cosine[best];
            cosine[best] = c;
        }
    }
}

// The overlap polygon of two coplanar triangles, the first on N1 . P + d1 = 0.
int TriTriCoplanarContactPolygon(const KaReal N1[3], KaReal d1, const KaReal *V0, const KaReal *V1,
                                 const KaReal *V2, const KaReal *U0, const KaReal *U1, const KaReal *U2,
                                 KaReal points[6][3], int *count)
{
    int i0, i1;
    const int k = coplanarAxes(N1, i0, i1);
    const KaReal *v[3] = {V0, V1, V2};
    const KaReal *u[3] = {U0, U1, U2};
    int n = 0;
    // The point at parameter r of the edge S -> E, on the first plane.
    auto add = [&](const KaReal *S, const KaReal *E, KaReal r) {
        KaReal *P = points[n];
        P[i0] = S[i0] + r * (E[i0] - S[i0]);
        P[i1] = S[i1] + r * (E[i1] - S[i1]);
        P[k] = -(d1 + N1[i0] * P[i0] + N1[i1] * P[i1]) / N1[k];
        if (IsNewContactPoint(points, n))
            ++n;
    };
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            KaReal r;
            const KaReal *S = v[a], *E = v[(a + 1) % 3], *S2 = u[b], *E2 = u[(b + 1) % 3];
            if (n >= 6 || !edgesCross(S, E, S2, E2, i0, i1, &r))
                continue;
            // Edges parallel to rounding that pass the test lie on one line;
            // their crossing's ratio e / f is then a quotient of rounding
            // errors, anywhere on the first edge (coplanar triangles 1.4 m
            // apart with edges on one line touched at a point 2.7 times their
            // size off one of them). They meet along the stretch both cover,
            // if any: its ends are the corners.
            const KaReal Ax = E[i0] - S[i0], Ay = E[i1] - S[i1];
            const KaReal Bx = E2[i0] - S2[i0], By = E2[i1] - S2[i1];
            if (std::fabs(Ay * Bx - Ax * By) >
                kTriTriParallel * (std::fabs(Ax) + std::fabs(Ay)) * (std::fabs(Bx) + std::fabs(By))) {
                add(S, E, r);
                continue;
            }
            const KaReal AA = Ax * Ax + Ay * Ay;
            const KaReal t0 = (Ax * (S2[i0] - S[i0]) + Ay * (S2[i1] - S[i1])) / AA;
            const KaReal t1 = (Ax * (E2[i0] - S[i0]) + Ay * (E2[i1] - S[i1])) / AA;
            const KaReal lo = std::fmax(0.0, std::fmin(t0, t1)), hi = std::fmin(1.0, std::fmax(t0, t1));
            if (lo > hi)
                continue;
            add(S, E, lo);
            if (n < 6)
                add(S, E, hi);
        }
    if (n == 0) {
        // No edges cross, so one triangle holds the other when a corner lies
        // inside it; its corners are the overlap, each kept only when inside
        // too. (Where a corner lies on the other's edge line, its side is a
        // matter of rounding; corners of a triangle touching the other along
        // an edge from outside were taken whole, up to its size off it.)
        if (pointInTriangle(V0, U0, U1, U2, i0, i1)) {
            for (int a = 0; a < 3; ++a)
                if (a == 0 || pointInTriangle(v[a], U0, U1, U2, i0, i1))
                    copy(points[n++], v[a]);
        } else if (pointInTriangle(U0, V0, V1, V2, i0, i1)) {
            for (int a = 0; a < 3; ++a)
                if (a == 0 || pointInTriangle(u[a], V0, V1, V2, i0, i1))
                    copy(points[n++], u[a]);
        } else {
            *count = 0;
            return TRITRI_DISJOINT;
        }
    } else {
        for (int a = 0; a < 3 && n < 6; ++a)
            if (pointInTriangle(v[a], U0, U1, U2, i0, i1)) {
                copy(points[n], v[a]);
                if (IsNewContactPoint(points, n))
                    ++n;
            }
        for (int a = 0; a < 3 && n < 6; ++a)
            if (pointInTriangle(u[a], V0, V1, V2, i0, i1)) {
                copy(points[n], u[a]);
                if (IsNewContactPoint(points, n))
                    ++n;
            }
        if (n > 3)
            SortContactPolygon(points, n, i0, i1);
    }
    *count = n;
    return TRITRI_COPLANAR;
}

} // namespace

int TriTriCoplanarOverlap(const KaReal N[3], const KaReal V0[3], const KaReal V1[3], const KaReal V2[3],
                          const KaReal U0[3], const KaReal U1[3], const KaReal U2[3])
{
    int i0, i1;
    coplanarAxes(N, i0, i1);
    const KaReal *v[3] = {V0, V1, V2};
    const KaReal *u[3] = {U0, U1, U2};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            if (edgesCross(v[a], v[(a + 1) % 3], u[b], u[(b + 1) % 3], i0, i1))
                return TRITRI_COPLANAR;
    if (pointInTriangle(V0, U0, U1, U2, i0, i1) || pointInTriangle(U0, V0, V1, V2, i0, i1))
        return TRITRI_COPLANAR;
    return TRITRI_DISJOINT;
}

int TriTriOverlap(const KaReal V0[3], const KaReal V1[3], const KaReal V2[3], const KaReal U0[3], const KaReal U1[3],
                  const KaReal U2[3])
{
    PairSetup s;
    const int kind = setUpPair(V0, V1, V2, U0, U1, U2, s);
    if (kind == kPairApart)
        return 0;
    if (kind == kPairCoplanar)
        return TriTriCoplanarOverlap(s.N1, V0, V1, V2, U0, U1, U2);
    const Interval &v = s.v, &u = s.u;
    // Both intervals scaled by the product of all four denominators: no
    // division, so touching intervals compare exactly whenever the products
    // are exact (a negative scale flips both intervals alike).
    const KaReal xx = v.x0 * v.x1, yy = u.x0 * u.x1, xxyy = xx * yy;
    KaReal a1 = v.a * xxyy + v.b * v.x1 * yy, b1 = v.a * xxyy + v.c * v.x0 * yy;
    KaReal a2 = u.a * xxyy + u.b * xx * u.x1, b2 = u.a * xxyy + u.c * xx * u.x0;
    sort2(a1, b1);
    sort2(a2, b2);
    return (b1 < a2 || b2 < a1) ? 0 : 1;
}

bool PlanePairCoordinate(int m, int i, int j, KaReal x, const KaReal N1[3], const KaReal N2[3], KaReal d1, KaReal d2,
                         KaReal *out)
{
    const KaReal det = N2[j] * N1[i] - N1[j] * N2[i];
    if (std::fabs(det) < kEpsilon)
        return false;
    *out = ((N1[j] * N2[m] - N2[j] * N1[m]) * x + (N1[j] * d2 - N2[j] * d1)) / det;
    return true;
}

int TriTriIntersection(const KaReal V0[3], const KaReal V1[3], const KaReal V2[3], const KaReal U0[3],
                       const KaReal U1[3], const KaReal U2[3], KaReal points[6][3], int *count)
{
    *count = 0;
    PairSetup s;
    const int kind = setUpPair(V0, V1, V2, U0, U1, U2, s);
    if (kind == kPairApart)
        return TRITRI_DISJOINT;
    if (kind == kPairCoplanar)
        return TriTriCoplanarContactPolygon(s.N1, s.d1, V0, V1, V2, U0, U1, U2, points, count);
    const Interval &v = s.v, &u = s.u;
    // Interval ends as coordinates, and as keys scaled like TriTriOverlap's so
    // that both decide contact alike; a negative scale is undone so the keys
    // keep the coordinates' order. end k is that of edge k & 1 of the first
    // triangle (k < 2) or of the second; `edge` follows the ends' swaps.
    KaReal end[4] = {v.a + v.b / v.x0, v.a + v.c / v.x1, u.a + u.b / u.x0, u.a + u.c / u.x1};
    int edge[4] = {0, 1, 2, 3};
    const KaReal xx = v.x0 * v.x1, yy = u.x0 * u.x1;
    KaReal xxyy = xx * yy;
    KaReal key[4];
    if (xxyy == 0) {
        for (int i = 0; i < 4; ++i)
            key[i] = end[i];
    } else {
        const KaReal flip = xxyy < 0 ? -1 : 1;
        xxyy *= flip;
        key[0] = v.a * xxyy + flip * v.b * v.x1 * yy;
        key[1] = v.a * xxyy + flip * v.c * v.x0 * yy;
        key[2] = u.a * xxyy + flip * u.b * xx * u.x1;
        key[3] = u.a * xxyy + flip * u.c * xx * u.x0;
    }
    for (int i = 0; i < 4; i += 2)
        if (key[i] > key[i + 1]) {
            std::swap(key[i], key[i + 1]);
            std::swap(end[i], end[i + 1]);
            std::swap(edge[i], edge[i + 1]);
        }
    const KaReal ks1 = key[0], ke1 = key[1], ks2 = key[2], ke2 = key[3];
    if (ks2 > ke1 || ks1 > ke2)
        return TRITRI_DISJOINT;

    int first, last; // of the ends
    int classification;
    if (ks2 <= ks1 && ke2 >= ke1) {
        first = 0;
        last = 1;
        classification = TRITRI_FIRST_PIERCES_SECOND;
    } else if (ks2 >= ks1 && ke2 <= ke1) {
        first = 2;
        last = 3;
        classification = TRITRI_SECOND_PIERCES_FIRST;
    } else {
        if (ks2 < ks1) {
            first = 3;
            last = 0;
        } else {
            first = 1;
            last = 2;
        }
        classification = TRITRI_EDGE_CROSSES_EDGE;
    }
    *count = 2;
    // Each end is where an edge of one triangle meets the other's plane: the
    // edge's point at the ratio of its corners' distances to that plane, the
    // same expression as the end's coordinate along the line, so the point
    // lies on its own triangle and, as far as its distances tell, on the
    // other's plane. (The point on both planes at that coordinate, solved from
    // the planes' line, is as uncertain as the line: across nearly parallel
    // planes it came out a ten-thousandth of a millimetre triangle off one of
    // them, and up to several times its size where they were parallel to
    // 1e-11 rad.)
    const KaReal *const cornersV[3] = {V0, V1, V2}, *const cornersU[3] = {U0, U1, U2};
    const int ends[2] = {edge[first], edge[last]};
    for (int k = 0; k < 2; ++k) {
        const bool ofV = ends[k] < 2, second = (ends[k] & 1) != 0;
        const Interval &t = ofV ? v : u;
        const KaReal *const *corners = ofV ? cornersV : cornersU;
        const KaReal *from = corners[t.lone], *to = corners[second ? t.j : t.i];
        const KaReal x = second ? t.x1 : t.x0;
        for (int c = 0; c < 3; ++c)
            points[k][c] = from[c] + (to[c] - from[c]) * t.lead / x;
    }
    return classification;
}

CxTrianglePairDepth::CxTrianglePairDepth(const lsVec3 *a0, const lsVec3 *a1, const lsVec3 *a2, const lsVec3 *b0,
                                         const lsVec3 *b1, const lsVec3 *b2, const lsVec3 *nA, const lsVec3 *nB,
                                         const lsVec3 &dir)
    : vertexA{a0, a1, a2}, vertexB{b0, b1, b2}, normalA(nA), normalB(nB), direction(dir), sidePlanes(),
      facePlanes(), depth(DBL_MAX)
{
}

bool CxTrianglePairDepth::facesCoincide() const
{
    if (std::fabs(facePlanes[0].offset - facePlanes[1].offset) >= kEpsilon)
        return false;
    const lsVec3 &a = *normalA, &b = *normalB;
    bool same = true, opposite = true;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(a[i] - b[i]) >= kEpsilon)
            same = false;
        if (std::fabs(a[i] + b[i]) >= kEpsilon)
            opposite = false;
    }
    return same || opposite;
}

bool CxTrianglePairDepth::buildPrisms()
{
    facePlanes[0].normal = *normalA;
    facePlanes[0].offset = normalA->dot(*vertexA[0]);
    facePlanes[1].normal = *normalB;
    facePlanes[1].offset = normalB->dot(*vertexB[0]);
    if (facesCoincide())
        return true;
    for (int t = 0; t < 2; ++t) {
        const KaReal sign = facePlanes[t].normal.dot(direction) < 0 ? -1 : 1;
        for (int i = 0; i < 3; ++i) {
            Plane &plane = sidePlanes[t][i];
            direction.cross(corner(t, (i + 1) % 3) - corner(t, i), plane.normal);
            plane.normal = plane.normal * sign;
            plane.offset = plane.normal.dot(corner(t, i));
        }
    }
    return false;
}

bool CxTrianglePairDepth::projectToFace(int q, const lsVec3 &v, KaReal *t) const
{
    const Plane &face = facePlanes[q];
    const KaReal along = face.normal.dot(direction);
    if (std::fabs(along) < kEpsilon)
        return false;
    *t = (face.offset - face.normal.dot(v)) / along;
    return true;
}

bool CxTrianglePairDepth::clipEdge(int q, int s, const lsVec3 &start, const lsVec3 &end, lsVec3 *point) const
{
    const Plane &plane = sidePlanes[q][s];
    const lsVec3 edge = end - start;
    const KaReal along = plane.normal.dot(edge);
    if (std::fabs(along) < kEpsilon)
        return false;
    const KaReal u = (plane.offset - plane.normal.dot(start)) / along;
    if (u < 0 || u > 1)
        return false;
    *point = start + edge * u;
    return true;
}

bool CxTrianglePairDepth::otherSides(int q, int s, const lsVec3 &point) const
{
    for (int k = 0; k < 3; ++k)
        if (k != s && sidePlanes[q][k].normal.dot(point) - sidePlanes[q][k].offset < 0)
            return false;
    return true;
}

bool CxTrianglePairDepth::probe(int p)
{
    const int q = 1 - p;
    const KaReal sign = p == 0 ? -1 : 1;
    int inside = 0;
    for (int c = 0; c < 3; ++c) {
        const lsVec3 &v = corner(p, c);
        bool in = true;
        for (int k = 0; k < 3; ++k)
            if (sidePlanes[q][k].normal.dot(v) - sidePlanes[q][k].offset < 0)
                in = false;
        if (!in)
            continue;
        ++inside;
        KaReal t;
        if (projectToFace(q, v, &t))
            keep(sign * t);
    }
    if (inside == 3)
        return true;
    for (int c = 0; c < 3; ++c) {
        const lsVec3 &start = corner(p, c), &end = corner(p, (c + 1) % 3);
        for (int s = 0; s < 3; ++s) {
            lsVec3 point;
            KaReal t;
            if (clipEdge(q, s, start, end, &point) && otherSides(q, s, point) && projectToFace(q, point, &t))
                keep(sign * t);
        }
    }
    return false;
}

bool CxTrianglePairDepth::computeInPlane()
{
    lsVec3 w;
    direction.cross(*normalA, w);
    KaReal h[2][3], s[2][3];
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 3; ++i) {
            h[t][i] = direction.dot(corner(t, i));
            s[t][i] = w.dot(corner(t, i));
        }
    for (int k = 0; k < 2; ++k) {
        const int o = 1 - k;
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a) {
                const int g = (a + 1) % 3;
                const KaReal sq = s[k][c], sa = s[o][a], sg = s[o][g];
                if (sg == sa || sq < std::fmin(sa, sg) || sq > std::fmax(sa, sg))
                    continue;
                const KaReal ratio = (sg - sq) / (sg - sa);
                const KaReal hEdge = h[o][g] - (h[o][g] - h[o][a]) * ratio;
                keep(k == 0 ? h[k][c] - hEdge : hEdge - h[k][c]);
            }
    }
    return depth < DBL_MAX;
}

bool CxTrianglePairDepth::compute()
{
    if (buildPrisms())
        return computeInPlane();
    if (!probe(0))
        probe(1);
    return depth < DBL_MAX;
}
