/*
 * Computes closest points between lines and segments, and contact points of a polygon against a
 * disc in z = 0. cnvSegmentSegmentClosest starts from the unclamped parameters of
 * cnvLineLineClosest. From there it either falls back to cnvPointSegmentClosest on clamped ends
 * or, for parallel segments, projects both onto ab's unit direction. cnvPolygonDiscContacts clips
 * every edge with cnvClipSegmentToDisc. It then adds rim points, using cnvCentroid to orient a
 * chord and cnvOriginInPolygon to detect full coverage, with heights from the plane of
 * cnvPlaneFromPoints. No state is shared; every scratch array is local.
 */
#include "kcd/src/convex/linesegment.h"

#include <cmath>

#include "kcd/src/util/kasfcore.h"

namespace {

// Below this |u|^2 |v|^2 - (u . v)^2 two segments count as parallel (m^4).
const KaReal kParallelThreshold = 0.1;

inline KaReal dot3(const KaReal *a, const KaReal *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void sub3(const KaReal *a, const KaReal *b, KaReal *out)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}
inline void copy3(const KaReal *a, KaReal *out)
{
    out[0] = a[0];
    out[1] = a[1];
    out[2] = a[2];
}
// out = a + s u
inline void along3(const KaReal *a, KaReal s, const KaReal *u, KaReal *out)
{
    out[0] = a[0] + s * u[0];
    out[1] = a[1] + s * u[1];
    out[2] = a[2] + s * u[2];
}
inline KaReal distance3(const KaReal *a, const KaReal *b)
{
    KaReal d[3];
    sub3(a, b, d);
    return std::sqrt(dot3(d, d));
}

// The height of the plane normal . x = offset above (x, y).
inline KaReal planeHeight(const KaReal normal[3], KaReal offset, KaReal x, KaReal y)
{
    // Callers use this only after checking that |normal[2]| exceeds 0.0001. The normal need not be
    // unit length, because a common scale of normal and offset cancels here.
    return (offset - normal[0] * x - normal[1] * y) / normal[2];
}

} // namespace

KaReal cnvLineLineClosest(const KaReal a[3], const KaReal b[3], const KaReal c[3], const KaReal d[3], KaReal *s,
                          KaReal *t, bool *parallel)
{
    LOKC_ASSERT(a[0] != b[0] || a[1] != b[1] || a[2] != b[2]);
    LOKC_ASSERT(c[0] != d[0] || c[1] != d[1] || c[2] != d[2]);
    KaReal u[3], v[3], w[3];
    sub3(b, a, u);
    sub3(d, c, v);
    sub3(c, a, w);
    const KaReal uv = dot3(u, v), uw = dot3(u, w), vw = dot3(v, w), uu = dot3(u, u), vv = dot3(v, v);
    // den is |u x v|^2 by Lagrange's identity, so it is never negative. For unit-length segments
    // at angle θ it equals sin²θ, so the 0.1 threshold makes pairs closer than about 18.4°
    // parallel.
    const KaReal den = uu * vv - uv * uv;
    if (den < kParallelThreshold) {
        *s = 0.5;
        *parallel = true;
    } else {
        *s = (vv * uw - uv * vw) / den;
        *parallel = false;
    }
    // A point cd (vv = 0) has its only point at t = 0.
    *t = vv > 0 ? (uv * *s - vw) / vv : 0;
    // With *parallel set, s = 0.5 puts p at ab's midpoint and t projects that point onto cd's
    // line, so the result is the gap between the two lines.
    KaReal p[3], q[3];
    along3(a, *s, u, p);
    along3(c, *t, v, q);
    return distance3(q, p);
}

KaReal cnvPointSegmentClosest(const KaReal p[3], const KaReal a[3], const KaReal b[3], KaReal closest[3])
{
    LOKC_ASSERT(a[0] != b[0] || a[1] != b[1] || a[2] != b[2]);
    KaReal e[3], w[3];
    sub3(b, a, e);
    sub3(p, a, w);
    const KaReal ee = dot3(e, e);
    // Example: a = (0,0,0), b = (2,0,0), p = (3,1,0) gives lambda = 6 / 4 = 1.5 > 1, so closest is
    // b at distance sqrt(2).
    const KaReal lambda = ee > 0 ? dot3(w, e) / ee : 0;
    if (lambda < 0)
        copy3(a, closest);
    else if (lambda > 1)
        copy3(b, closest);
    else
        along3(a, lambda, e, closest);
    return distance3(p, closest);
}

KaReal cnvSegmentSegmentClosest(const KaReal a[3], const KaReal b[3], const KaReal c[3], const KaReal d[3],
                                KaReal P[3], KaReal Q[3], bool *parallel, int *count)
{
    KaReal s, t;
    // The unclamped line parameters choose the case below; only the parallel branch changes *count
    // from 1.
    KaReal distance = cnvLineLineClosest(a, b, c, d, &s, &t, parallel);
    *count = 1;
    KaReal u[3], v[3];
    sub3(b, a, u);
    sub3(d, c, v);

    if (!*parallel) {
        const bool sInside = s >= 0 && s <= 1;
        const bool tInside = t >= 0 && t <= 1;
        // Both parameters lie inside their segments, so the line points are the answer and the
        // line distance stands.
        if (sInside && tInside) {
            along3(a, s, u, P);
            along3(c, t, v, Q);
        } else if (sInside) {
            // Only s is inside: the end of cd on t's side becomes Q and is projected back onto ab,
            // which may itself clamp to an end of ab.
            copy3(t < 0 ? c : d, Q);
            distance = cnvPointSegmentClosest(Q, a, b, P);
        } else {
            // The end E of ab on s's side against cd, then the end of cd on
            // t's side against ab; the second wins only when strictly nearer.
            const KaReal *E = s < 0 ? a : b;
            KaReal first[3];
            const KaReal firstDistance = cnvPointSegmentClosest(E, c, d, first);
            const KaReal *end = t < 0 ? c : d;
            KaReal second[3];
            const KaReal secondDistance = cnvPointSegmentClosest(end, a, b, second);
            if (secondDistance < firstDistance) {
                copy3(second, P);
                copy3(end, Q);
                distance = secondDistance;
            } else {
                copy3(E, P);
                copy3(first, Q);
                distance = firstDistance;
            }
        }
        return distance;
    }

    // Parallel: the overlap of the projections on ab's direction, in units of
    // ab's length (ab spans [0, 1]); a point ab spans [0, 0] in metres.
    *count = 2;
    // e becomes ab's unit direction; for a point ab it stays zero, so every projection is 0 and
    // the overlap collapses.
    KaReal e[3];
    copy3(u, e);
    const KaReal length = std::sqrt(dot3(e, e));
    if (length > 0) {
        e[0] /= length;
        e[1] /= length;
        e[2] /= length;
    }
    const KaReal pa = dot3(a, e), pb = dot3(b, e);
    KaReal pc = dot3(c, e), pd = dot3(d, e);
    const KaReal L = pb - pa;
    KaReal spanEnd;
    // L equals ab's length because e is parallel to b - a. Below 1e-5 m the parameters stay in
    // metres from a; otherwise they are fractions of ab.
    if (std::fabs(L) < 1e-5) {
        spanEnd = 0;
        pc -= pa;
        pd -= pa;
    } else {
        spanEnd = 1;
        pc = (pc - pa) / L;
        pd = (pd - pa) / L;
    }
    // s and t are reused as the overlap's start and end on ab's parameter scale, starting from
    // ab's full span [0, spanEnd].
    s = 0;
    t = spanEnd;
    // Example: pc = 0.5, pd = 1.5 gives P = c, s = 0.5 and Q = b, t = 1, an overlap with count 2.
    // With pc = 1.2 instead, s = 1.2 > t = 1 and the count drops to 0.
    if (pd > pc) {
        if (pc < 0) {
            copy3(a, P);
        } else {
            copy3(c, P);
            s = pc;
        }
        if (spanEnd < pd) {
            copy3(b, Q);
        } else {
            copy3(d, Q);
            t = pd;
        }
    } else {
        if (pd < 0) {
            copy3(a, P);
        } else {
            copy3(d, P);
            s = pd;
        }
        if (spanEnd < pc) {
            copy3(b, Q);
        } else {
            copy3(c, Q);
            t = pc;
        }
    }
    // The 1e-5 is a fraction of ab, or metres when ab is point-like.
    if (s > t)
        *count = 0;
    else if (t < s + 1e-5)
        *count = 1;
    // distance is still the line-line value, not the distance between P and Q.
    return distance;
}

bool cnvOriginInPolygon(int count, const KaVector3 *points)
{
    bool inside = false;
    if (count < 1)
        return false;
    // Starting from the last point closes the polygon with the edge from the last point back to
    // the first.
    const KaReal *previous = points[count - 1];
    for (int i = 0; i < count; ++i) {
        const KaReal *current = points[i];
        // One end strictly above y = 0 and the other at or below it. A vertex on the axis thus
        // counts for only one of its edges, and the two y values always differ, so the division
        // below never meets zero.
        if ((previous[1] <= 0 && current[1] > 0) || (current[1] <= 0 && previous[1] > 0)) {
            // The x where the edge meets y = 0, interpolated from current towards previous.
            const KaReal x = current[0] - current[1] * (previous[0] - current[0]) / (previous[1] - current[1]);
            // Each crossing on the positive x axis flips the parity; an odd count means the origin
            // is inside.
            if (x > 0)
                inside = !inside;
        }
        previous = current;
    }
    return inside;
}

void cnvPlaneFromPoints(const KaReal a[3], const KaReal b[3], const KaReal c[3], KaReal normal[3], KaReal *offset)
{
    KaReal u[3], v[3];
    sub3(b, a, u);
    sub3(c, a, v);
    // The cross product's length is twice the triangle's area; the offset uses the same
    // unnormalised normal, so planeHeight needs no scaling.
    normal[0] = u[1] * v[2] - u[2] * v[1];
    normal[1] = u[2] * v[0] - u[0] * v[2];
    normal[2] = u[0] * v[1] - u[1] * v[0];
    *offset = dot3(normal, a);
}

void cnvCentroid(int count, const KaVector3 *points, KaReal centre[3])
{
    centre[0] = centre[1] = centre[2] = 0;
    if (count < 1)
        return;
    for (int i = 0; i < count; ++i) {
        centre[0] += points[i][0];
        centre[1] += points[i][1];
        centre[2] += points[i][2];
    }
    // count is at least 1 here.
    centre[0] /= count;
    centre[1] /= count;
    centre[2] /= count;
}

bool cnvClipSegmentToDisc(KaReal radius, KaVector3 segment[2], bool moved[2])
{
    KaReal *S0 = segment[0];
    KaReal *S1 = segment[1];
    const KaReal dx = S1[0] - S0[0], dy = S1[1] - S0[1];
    // m is the squared x-y length. Below 0.0001 (an x-y extent under 0.01 m) the segment counts as
    // a miss, which also keeps the quadratic's 2m denominator away from zero.
    const KaReal m = dx * dx + dy * dy;
    if (m < 0.0001)
        return false;
    // |S0 + k (S1 - S0)|^2 = r^2 in x-y: m k^2 + u k + q = 0.
    const KaReal u = 2 * (S0[0] * dx + S0[1] * dy);
    const KaReal q = S0[0] * S0[0] + S0[1] * S0[1] - radius * radius;
    const KaReal disc = u * u - 4 * m * q;
    // A negative discriminant means the segment's line passes outside the circle.
    if (disc < 0)
        return false;
    const KaReal root = std::sqrt(disc);
    // Since m > 0, k1 <= k2. Example: radius 1, segment (-2,0) to (2,0) gives m = 16, u = -16, q =
    // 3, disc = 64, root = 8, k1 = 0.25, k2 = 0.75, so the ends move to x = -1 and x = 1.
    const KaReal k1 = (-u - root) / (2 * m);
    const KaReal k2 = (root - u) / (2 * m);
    // Both crossings lie before or after the segment, so it is wholly outside the disc.
    if ((k1 < 0 && k2 < 0) || (k1 > 1 && k2 > 1))
        return false;
    moved[0] = moved[1] = false;
    // Both ends are already inside the disc, so nothing moves.
    if (k1 <= 0 && k2 >= 1)
        return true;
    KaReal d[3];
    sub3(S1, S0, d);
    KaReal start[3];
    // S0 is overwritten first, so the start is kept to compute S1 from it.
    copy3(S0, start);
    // A root exactly at an end leaves that end unmoved and its flag false.
    if (k1 >= 0 && k1 <= 1 && k2 >= 0 && k2 <= 1) {
        along3(start, k1, d, S0);
        along3(start, k2, d, S1);
        moved[0] = k1 != 0;
        moved[1] = k2 != 1;
    } else if (k1 <= 0) {
        along3(start, k2, d, S1);
        moved[1] = true;
    } else {
        along3(start, k1, d, S0);
        moved[0] = true;
    }
    return true;
}

bool cnvPolygonDiscContacts(const KaVector3 *points, int count, KaReal radius, int capacity, KaVector3 *contacts,
                            int *contactCount)
{
    if (count < 3)
        return false;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        KaVector3 edge[2];
        copy3(points[i], edge[0]);
        copy3(points[(i + 1) % count], edge[1]);
        bool moved[2];
        if (!cnvClipSegmentToDisc(radius, edge, moved))
            continue;
        // An unmoved start is a vertex inside the disc, already added as the previous edge's end.
        // So a start is added only when moved onto the rim, while every clipped end is added.
        if (moved[0] && n < capacity)
            copy3(edge[0], contacts[n++]);
        if (n < capacity)
            copy3(edge[1], contacts[n++]);
    }

    KaReal normal[3], offset;
    // Rim points lie off the polygon's edges, so their heights come from the plane through the
    // first, second and last points.
    cnvPlaneFromPoints(points[0], points[1], points[count - 1], normal, &offset);
    const bool planeUsable = std::fabs(normal[2]) > 0.0001;

    if (n == 2) {
        // One chord: the rim bulges out of the polygon on the side of its
        // centroid. (px, py) is the chord's unit perpendicular towards it.
        const KaReal *first = contacts[0];
        const KaReal *second = contacts[1];
        const KaReal dx = second[0] - first[0], dy = second[1] - first[1];
        const KaReal dd = dx * dx + dy * dy;
        if (dd > 0 && planeUsable) {
            // (-dy, dx) / |d|: one of the two unit perpendiculars, turned
            // towards the centroid below. Written without dividing by either
            // component, so a short chord along x (dy = 0) keeps a finite one.
            const KaReal length = std::sqrt(dd);
            KaReal px = -dy / length, py = dx / length;
            KaReal centre[3];
            cnvCentroid(count, points, centre);
            // The covered part of the rim lies on the polygon's side of the chord, so the
            // perpendicular is turned to point towards the centroid.
            if ((centre[0] - second[0]) * px + (centre[1] - second[1]) * py < 0) {
                px = -px;
                py = -py;
            }
            // R is the rim point straight out from the centre along the perpendicular, the middle
            // of the covered arc.
            const KaReal Rx = radius * px, Ry = radius * py;
            KaReal rim[2][2];
            int rimCount;
            // first . p < 0 puts the origin on the polygon's side of the chord. The covered arc is
            // then longer than a half circle and is marked by two points instead of its middle
            // alone.
            if (Rx * first[0] + Ry * first[1] < 0) {
                // The chord's ends pushed out by R, second first, put on the rim.
                const KaReal *ends[2] = {second, first};
                for (int j = 0; j < 2; ++j) {
                    KaReal x = ends[j][0] + Rx, y = ends[j][1] + Ry;
                    const KaReal length = std::sqrt(x * x + y * y);
                    // A zero length leaves the point at the origin instead of dividing by zero.
                    if (length > 0) {
                        x *= radius / length;
                        y *= radius / length;
                    }
                    rim[j][0] = x;
                    rim[j][1] = y;
                }
                rimCount = 2;
            } else {
                rim[0][0] = Rx;
                rim[0][1] = Ry;
                rimCount = 1;
            }
            // Rim points beyond capacity are dropped.
            for (int j = 0; j < rimCount && n < capacity; ++j) {
                contacts[n][0] = rim[j][0];
                contacts[n][1] = rim[j][1];
                contacts[n][2] = planeHeight(normal, offset, rim[j][0], rim[j][1]);
                ++n;
            }
        }
    } else if (n == 0 && planeUsable && cnvOriginInPolygon(count, points)) {
        // The polygon covers the whole disc.
        const KaReal rim[4][2] = {{radius, 0}, {0, radius}, {-radius, 0}, {0, -radius}};
        // n == 0 with the origin inside means no edge reaches the disc and the disc lies under the
        // polygon; four axis points stand for its rim.
        for (int j = 0; j < 4 && n < capacity; ++j) {
            contacts[n][0] = rim[j][0];
            contacts[n][1] = rim[j][1];
            contacts[n][2] = planeHeight(normal, offset, rim[j][0], rim[j][1]);
            ++n;
        }
    }
    *contactCount = n;
    return n > 0;
}
