#include "kcd/src/convex/convexwitness.h"

#include <algorithm>
#include <cmath>

#include "kcd/src/convex/convexconvex.h"

namespace {

// A feature seen along v: its points in the plane across v (e1, e2) and
// their heights along v.
struct WitnessShadow {
    lsVec3 ordered[kCnvMaxFeaturePoints];
    const lsVec3 *points;
    int count;
    KaReal x[kCnvMaxFeaturePoints], y[kCnvMaxFeaturePoints];
    KaReal area2; // twice the signed area of a face's shadow (0 for fewer than 3 points)
    lsVec3 normal; // a face's normal (Newell's), unnormalised

    // The shadow's convex hull (Andrew's monotone chain), its corners in
    // counter-clockwise order; points on a hull edge and repeated points
    // are dropped.
    WitnessShadow(const lsVec3 *p, int n, const lsVec3 &e1, const lsVec3 &e2) : points(ordered), count(0), area2(0)
    {
        normal.clear();
        KaReal px[kCnvMaxFeaturePoints], py[kCnvMaxFeaturePoints];
        int index[kCnvMaxFeaturePoints];
        for (int i = 0; i < n; ++i) {
            px[i] = p[i].dot(e1);
            py[i] = p[i].dot(e2);
            index[i] = i;
        }
        std::sort(index, index + n, [&](int i, int j) { return px[i] < px[j] || (px[i] == px[j] && py[i] < py[j]); });
        auto turn = [&](int o, int a, int b) {
            return (px[a] - px[o]) * (py[b] - py[o]) - (py[a] - py[o]) * (px[b] - px[o]);
        };
        int hull[2 * kCnvMaxFeaturePoints + 1];
        int h = 0;
        for (int k = 0; k < n; ++k) { // lower chain
            while (h >= 2 && turn(hull[h - 2], hull[h - 1], index[k]) <= 0)
                --h;
            hull[h++] = index[k];
        }
        for (int k = n - 2, lower = h + 1; k >= 0; --k) { // upper chain
            while (h >= lower && turn(hull[h - 2], hull[h - 1], index[k]) <= 0)
                --h;
            hull[h++] = index[k];
        }
        if (h > 1)
            --h; // the first corner closes the chain
        // Repeated points leave a chain of one point twice.
        if (h == 2 && px[hull[0]] == px[hull[1]] && py[hull[0]] == py[hull[1]])
            h = 1;
        count = n == 1 ? 1 : h;
        for (int i = 0; i < count; ++i) {
            ordered[i] = p[hull[i]];
            x[i] = px[hull[i]];
            y[i] = py[hull[i]];
        }
        if (count < 3)
            return;
        for (int i = 0; i < count; ++i) {
            const int j = (i + 1) % count;
            area2 += x[i] * y[j] - x[j] * y[i];
            const lsVec3 &c = ordered[i], &d = ordered[j];
            normal.x += (c.y - d.y) * (c.z + d.z);
            normal.y += (c.z - d.z) * (c.x + d.x);
            normal.z += (c.x - d.x) * (c.y + d.y);
        }
    }
    WitnessShadow(const WitnessShadow &) = delete;
    WitnessShadow &operator=(const WitnessShadow &) = delete;
    int edgeCount() const { return count >= 3 ? count : (count == 2 ? 1 : 0); }
    // Whether the shadow point (px, py) lies in the face's shadow (to within
    // a relative rounding of its size).
    bool contains(KaReal px, KaReal py, KaReal slack) const
    {
        if (count < 3 || area2 == 0)
            return false;
        const KaReal sign = area2 > 0 ? 1 : -1;
        for (int i = 0; i < count; ++i) {
            const int j = (i + 1) % count;
            const KaReal ex = x[j] - x[i], ey = y[j] - y[i];
            const KaReal side = sign * (ex * (py - y[i]) - ey * (px - x[i]));
            if (side < -slack * std::sqrt(ex * ex + ey * ey))
                return false;
        }
        return true;
    }
};

// The best pair so far: least offset across v, then deepest along v.
struct WitnessBest {
    KaReal across2 = -1, depth = 0, tie2 = 0;
    lsVec3 onA, onB;

    void offer(const lsVec3 &pa, const lsVec3 &pb, KaReal across2Offered, const lsVec3 &v)
    {
        const KaReal depthOffered = v.dot(pb - pa);
        if (across2 >= 0) {
            if (across2Offered > across2 + tie2)
                return; // farther across
            if (across2Offered >= across2 - tie2 && depthOffered <= depth)
                return; // as near across, not deeper
        }
        across2 = across2 < 0 || across2Offered < across2 ? across2Offered : across2;
        depth = depthOffered;
        onA = pa;
        onB = pb;
    }
};

// The point of feature q nearest the point p across v, offered as a pair
// (p on feature A when pIsA).
void witnessPointAgainst(const WitnessShadow &q, const lsVec3 &p, KaReal px, KaReal py, const lsVec3 &v,
                         KaReal slack, bool pIsA, WitnessBest &best)
{
    auto offer = [&](const lsVec3 &on, KaReal across2) {
        if (pIsA)
            best.offer(p, on, across2, v);
        else
            best.offer(on, p, across2, v);
    };
    // Over the face: its point on the line through p along v.
    const KaReal nv = q.normal.dot(v);
    if (q.contains(px, py, slack) && std::fabs(nv) > 1e-6 * q.normal.norm()) {
        offer(p + v * (q.normal.dot(q.points[0] - p) / nv), 0);
        return;
    }
    if (q.count == 1) {
        const KaReal dx = q.x[0] - px, dy = q.y[0] - py;
        offer(q.points[0], dx * dx + dy * dy);
        return;
    }
    for (int i = 0; i < q.edgeCount(); ++i) {
        const int j = (i + 1) % q.count;
        const KaReal ex = q.x[j] - q.x[i], ey = q.y[j] - q.y[i];
        const KaReal e2 = ex * ex + ey * ey;
        KaReal t = e2 > 0 ? ((px - q.x[i]) * ex + (py - q.y[i]) * ey) / e2 : 0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        const KaReal dx = q.x[i] + t * ex - px, dy = q.y[i] + t * ey - py;
        offer(q.points[i] + (q.points[j] - q.points[i]) * t, dx * dx + dy * dy);
    }
}

} // namespace

bool cnvFeatureWitness(const lsVec3 *a, int countA, const lsVec3 *b, int countB, const lsVec3 &v, lsVec3 &onA,
                       lsVec3 &onB)
{
    if (countA < 1 || countB < 1)
        return false;
    countA = countA < kCnvMaxFeaturePoints ? countA : kCnvMaxFeaturePoints;
    countB = countB < kCnvMaxFeaturePoints ? countB : kCnvMaxFeaturePoints;
    // A unit basis of the plane across v.
    lsVec3 e1;
    if (std::fabs(v.x) < std::fabs(v.y))
        e1.set(0, v.z, -v.y);
    else
        e1.set(v.z, 0, -v.x);
    e1.normalize();
    lsVec3 e2;
    v.cross(e1, e2);
    WitnessShadow sa(a, countA, e1, e2), sb(b, countB, e1, e2);

    // Offsets within rounding of the sets' size count as equal.
    KaReal size = 0;
    for (int i = 0; i < sa.count; ++i)
        size = std::fmax(size, std::fabs(sa.x[i]) + std::fabs(sa.y[i]));
    for (int i = 0; i < sb.count; ++i)
        size = std::fmax(size, std::fabs(sb.x[i]) + std::fabs(sb.y[i]));
    const KaReal slack = 1e-12 * size;
    WitnessBest best;
    best.tie2 = 1e-24 * size * size;

    // Where the shadows are nearest: at a corner of one (against the other's
    // patch, edge or vertex) or where two edges cross.
    for (int i = 0; i < sa.count; ++i)
        witnessPointAgainst(sb, sa.points[i], sa.x[i], sa.y[i], v, slack, true, best);
    for (int i = 0; i < sb.count; ++i)
        witnessPointAgainst(sa, sb.points[i], sb.x[i], sb.y[i], v, slack, false, best);
    for (int i = 0; i < sa.edgeCount(); ++i) {
        const int i1 = (i + 1) % sa.count;
        const KaReal ux = sa.x[i1] - sa.x[i], uy = sa.y[i1] - sa.y[i];
        for (int k = 0; k < sb.edgeCount(); ++k) {
            const int k1 = (k + 1) % sb.count;
            const KaReal wx = sb.x[k1] - sb.x[k], wy = sb.y[k1] - sb.y[k];
            const KaReal den = ux * wy - uy * wx;
            if (den == 0)
                continue; // parallel shadows: nearest at a corner
            const KaReal rx = sb.x[k] - sa.x[i], ry = sb.y[k] - sa.y[i];
            const KaReal s = (rx * wy - ry * wx) / den, t = (rx * uy - ry * ux) / den;
            if (s < 0 || s > 1 || t < 0 || t > 1)
                continue;
            best.offer(sa.points[i] + (sa.points[i1] - sa.points[i]) * s,
                       sb.points[k] + (sb.points[k1] - sb.points[k]) * t, 0, v);
        }
    }
    onA = best.onA;
    onB = best.onB;
    return true;
}

lsVec3 cnvDiscSupportPoint(const KaReal *transform, KaReal z, KaReal radius, const lsVec3 &d)
{
    lsVec3 p(0, 0, z);
    const KaReal rho = std::sqrt(d.x * d.x + d.y * d.y);
    if (rho > 0) {
        p.x = radius * d.x / rho;
        p.y = radius * d.y / rho;
    }
    lsVec3 world;
    lsTransformPointOrCopy(transform, p, world);
    return world;
}

int cnvSupportSet(const GjkKaShape *shape, bool cylinder, const lsVec3 &d, KaReal eps, lsVec3 *world, int max)
{
    lsVec3 local[kCnvMaxFeaturePoints];
    int count = 0;
    if (cylinder) {
        const GjkKaCylinderGeometry *c = static_cast<const GjkKaCylinderGeometry *>(shape->geometry);
        KaReal discRadius = 0;
        cnvCylinderSupportFeature(c->radius, c->halfHeight, d, 2 * eps, &count, local, &discRadius);
        if (count < 0) {
            world[0] = cnvDiscSupportPoint(shape->transform, local[0].z, discRadius, d);
            return 1;
        }
    } else {
        const CnvPolyhedron *poly = static_cast<const CnvPolyhedron *>(shape->geometry);
        KaReal top = -HUGE_VAL;
        for (int i = 0; i < poly->vertices.count; ++i)
            top = std::fmax(top, d.dot(poly->vertices.head[i].position));
        for (int i = 0; i < poly->vertices.count && count < kCnvMaxFeaturePoints; ++i)
            if (d.dot(poly->vertices.head[i].position) >= top - eps)
                local[count++] = poly->vertices.head[i].position;
    }
    count = count < max ? count : max;
    for (int i = 0; i < count; ++i)
        lsTransformPointOrCopy(shape->transform, local[i], world[i]);
    return count;
}
