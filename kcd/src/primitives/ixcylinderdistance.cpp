#include "kcd/src/primitives/ixcylinderdistance.h"

#include <cfloat>
#include <cmath>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/mesh/cxtriangle.h"
#include "kcd/src/primitives/kcdcylinder.h"

namespace {

// The module's small tolerance: 0.0001 as a float, used in double arithmetic.
const double kCylinderDistanceTolerance = static_cast<double>(0.0001f);

void warn(const char *context)
{
    if (KA_DEBUG)
        LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyWarning, context);
}

// The exact distance of p from the solid cylinder and the cylinder's point
// nearest it (p itself inside).
KaReal exactPointDistance(const lsVec3 &p, KaReal H, KaReal R, lsVec3 &closest)
{
    const KaReal rho = std::sqrt(p.x * p.x + p.y * p.y);
    closest = p;
    if (rho > R) {
        closest.x = R * p.x / rho;
        closest.y = R * p.y / rho;
    }
    if (std::fabs(p.z) > H)
        closest.z = p.z > 0 ? H : -H;
    return (p - closest).norm();
}

// The cylinder's point farthest along d (a rim point; the cap's centre when
// d runs along the axis).
lsVec3 cylinderSupport(const lsVec3 &d, KaReal H, KaReal R)
{
    const KaReal z = d.z >= 0 ? H : -H;
    const KaReal across = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(across > 1e-15 * std::fabs(d.z)))
        return lsVec3(0, 0, z);
    return lsVec3(R * d.x / across, R * d.y / across, z);
}

} // namespace

KaReal pointCylinderDistance(const lsVec3 &p, KaReal H, KaReal R, lsVec3 &closest)
{
    const KaReal rho2 = p.x * p.x + p.y * p.y;
    const bool withinRadius = rho2 < R * R + kCylinderDistanceTolerance;
    if (std::fabs(p.z) <= H + kCylinderDistanceTolerance) {
        if (withinRadius) {
            closest = p;
            return 0;
        }
        const KaReal rho = std::sqrt(rho2);
        closest.set(R * p.x / rho, R * p.y / rho, p.z);
        return rho - R;
    }
    const KaReal z = p.z > 0 ? H : -H;
    if (withinRadius) {
        closest.set(p.x, p.y, z);
        return std::fabs(p.z) - H;
    }
    const KaReal rho = std::sqrt(rho2);
    closest.set(R * p.x / rho, R * p.y / rho, z);
    return (p - closest).norm();
}

KaReal segmentCylinderDistance(const lsVec3 &a, const lsVec3 &b, KaReal H, KaReal R, lsVec3 &cylinderPoint,
                               lsVec3 &segmentPoint, KaReal bound)
{
    (void)bound;
    // The distance from a convex solid is convex along a line: a golden
    // section over t in [0, 1] closes in on its minimum (to rounding after
    // 80 steps), the ends kept as candidates for a minimum at an end.
    const lsVec3 r = b - a;
    lsVec3 closest;
    KaReal best = exactPointDistance(a, H, R, closest);
    segmentPoint = a;
    cylinderPoint = closest;
    auto consider = [&](KaReal t) {
        const lsVec3 p = a + r * t;
        const KaReal d = exactPointDistance(p, H, R, closest);
        if (d < best) {
            best = d;
            segmentPoint = p;
            cylinderPoint = closest;
        }
        return d;
    };
    consider(1);
    if (best == 0 || !(r.square_norm() > 0))
        return best;
    const KaReal golden = 0.5 * (std::sqrt(5.0) - 1);
    KaReal lo = 0, hi = 1;
    KaReal t1 = hi - golden * (hi - lo), t2 = lo + golden * (hi - lo);
    KaReal f1 = consider(t1), f2 = consider(t2);
    for (int step = 0; step < 80 && best > 0; ++step) {
        if (f1 <= f2) {
            hi = t2;
            t2 = t1;
            f2 = f1;
            t1 = hi - golden * (hi - lo);
            f1 = consider(t1);
        } else {
            lo = t1;
            t1 = t2;
            f1 = f2;
            t2 = lo + golden * (hi - lo);
            f2 = consider(t2);
        }
    }
    return best;
}

int cylinderTriDist(KaReal R, KaReal H, KaReal boundingRadius, const CxTriangle &triangle, lsVec3 &trianglePoint,
                    lsVec3 &cylinderPoint, KaReal &distance, KaReal bound)
{
    const lsVec3 &n = triangle.normal;
    const lsVec3 *P[3] = {triangle.vertex[0], triangle.vertex[1], triangle.vertex[2]};
    const KaReal planeOffset = P[0]->dot(n); // the centre lies -planeOffset from the plane
    if (bound < DBL_MAX && std::fabs(planeOffset) > bound + boundingRadius) {
        distance = bound;
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        const lsVec3 &p = *P[i];
        if (std::fabs(p.z) <= H && p.x * p.x + p.y * p.y <= R * R) {
            distance = 0;
            trianglePoint = cylinderPoint = p;
            return 1;
        }
    }

    // Where the cylinder lies against each edge's line, in the plane: d_i is
    // how far the centre lies outside edge i, w the cylinder's half width
    // along the edge's inward normal. Wholly beyond an edge by more than the
    // bound, the cylinder is farther than the bound.
    lsVec3 m[3];
    int outsideCount = 0;
    for (int i = 0; i < 3; ++i) {
        n.cross(triangle.edge[i], m[i]);
        if (m[i].normalize() <= kCylinderDistanceTolerance)
            warn("cylinderTriDist");
        const KaReal d = P[i]->dot(m[i]);
        KaReal w = std::fabs(m[i].z) * H;
        if (w < H - kCylinderDistanceTolerance)
            w += std::sqrt(m[i].x * m[i].x + m[i].y * m[i].y) * R;
        if (std::fabs(d) >= boundingRadius)
            w = boundingRadius;
        if (d > w) {
            if (d > bound) {
                distance = bound;
                return 0;
            }
            ++outsideCount;
        }
    }
    if (outsideCount > 2)
        warn("cylTriDist");

    // The face. The distance over the triangle is convex: its minimum over
    // the plane lies where the cylinder meets the plane, or at the
    // cylinder's points nearest the plane (a rim point; the whole cap when
    // the plane is parallel to it, a side line when parallel to the axis).
    // When none of them projects into the triangle, the minimum lies on an
    // edge.
    const lsVec3 up = cylinderSupport(n, H, R), down = cylinderSupport(-n, H, R);
    const KaReal gapUp = (up - *P[0]).dot(n), gapDown = (down - *P[0]).dot(n);
    if (gapDown <= 0 && gapUp >= 0) {
        // The plane cuts the cylinder: the chord from down to up crosses it
        // inside the cylinder, a point of the cut; the cut lies inside the
        // triangle when no edge reaches the cylinder.
        const KaReal span = gapUp - gapDown;
        const lsVec3 cut = span > 0 ? down + (up - down) * (-gapDown / span) : down;
        if (CxPointInTrianglePrism(cut, triangle, m)) {
            distance = 0;
            trianglePoint = cylinderPoint = cut - n * (cut - *P[0]).dot(n);
            return 1;
        }
    } else {
        const bool above = gapDown > 0;
        const lsVec3 &nearest = above ? down : up;
        const KaReal gap = above ? gapDown : gapUp;
        const KaReal same = 1e-12 * (R + H + std::fabs(planeOffset));
        lsVec3 candidates[4] = {nearest, lsVec3(0, 0, nearest.z), nearest, nearest};
        candidates[2].z = -nearest.z;
        candidates[3].x = -nearest.x;
        candidates[3].y = -nearest.y;
        for (const lsVec3 &x : candidates) {
            if (std::fabs((x - *P[0]).dot(n) - gap) > same || !CxPointInTrianglePrism(x, triangle, m))
                continue;
            distance = std::fabs(gap);
            cylinderPoint = x;
            trianglePoint = x - n * gap;
            return 1;
        }
    }

    // The nearest of the edges.
    distance = DBL_MAX;
    for (int i = 0; i < 3; ++i) {
        lsVec3 c, t;
        const KaReal d = segmentCylinderDistance(*P[i], *P[(i + 1) % 3], H, R, c, t, bound);
        if (d < distance) {
            distance = d;
            cylinderPoint = c;
            trianglePoint = t;
        }
    }
    return 1;
}

void LokcCylinderTriangleDistance(LokcGeometry *cylinder, const lsVec3 vertices[3], const lsVec3 *normal,
                                  const KaReal *transform, LokcDistanceResult *record)
{
    const lsTransform &M = *lsTransformFromMatrix(transform);
    lsVec3 local[3];
    CxTriangle triangle;
    for (int i = 0; i < 3; ++i) {
        M.inverseTransformPoint(vertices[i], local[i]);
        triangle.vertex[i] = &local[i];
    }
    triangle.update();
    if (normal)
        M.inverseRotate(*normal, triangle.normal);
    const KaReal R = LokcCylinderGetRadius(cylinder), H = LokcCylinderGetHalfHeight(cylinder);
    lsVec3 trianglePoint, cylinderPoint;
    KaReal distance;
    if (!cylinderTriDist(R, H, std::sqrt(R * R + H * H), triangle, trianglePoint, cylinderPoint, distance,
                         record->distance))
        return;
    if (!(distance < record->distance))
        return;
    record->distance = record->upperBound = distance;
    M.transformPoint(cylinderPoint, record->point1);
    M.transformPoint(trianglePoint, record->point2);
}
