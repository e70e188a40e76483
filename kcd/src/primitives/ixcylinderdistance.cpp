#include "kcd/src/primitives/ixcylinderdistance.h"

#include <cfloat>
#include <cmath>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/convex/gjksup.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/mesh/cxtriangle.h"
#include "kcd/src/primitives/kcdcylinder.h"

namespace {

// The module's small tolerance: 0.0001 as a float, used in double arithmetic.
const double kTolerance = static_cast<double>(0.0001f);

void warn(const char *context)
{
    if (KA_DEBUG)
        LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyWarning, context);
}

// Searches along the segment a + t (b - a) over the cap plane z = h for the
// point nearest the cylinder (half height |h|): starting from the segment
// point nearest the cap's centre, each step moves along the segment by the
// component along it of the way to the cylinder point, until that component
// is below the tolerance, the distance exceeds the bound, the point would
// leave the segment, or after ten steps.
KaReal capSearch(const lsVec3 &a, const lsVec3 &b, KaReal h, KaReal R, lsVec3 &cylinderPoint, lsVec3 &segmentPoint,
                 KaReal bound)
{
    const KaReal H = std::fabs(h);
    const lsVec3 r = b - a;
    const KaReal length2 = r.square_norm();
    if (!(length2 > 0)) {
        // A segment of no length: its point.
        segmentPoint = a;
        return pointCylinderDistance(a, H, R, cylinderPoint);
    }
    KaReal t = (lsVec3(0, 0, h) - a).dot(r) / length2;
    if (t < kTolerance) {
        segmentPoint = a;
        return pointCylinderDistance(a, H, R, cylinderPoint);
    }
    if (t > 1 - kTolerance) {
        segmentPoint = b;
        return pointCylinderDistance(b, H, R, cylinderPoint);
    }
    const KaReal length = std::sqrt(length2);
    const lsVec3 u = r * (1 / length);
    lsVec3 s = a + r * t;
    KaReal distance = 0;
    for (int step = 0;; ++step) {
        distance = pointCylinderDistance(s, H, R, cylinderPoint);
        segmentPoint = s;
        const lsVec3 g = cylinderPoint - s;
        const KaReal gLength = g.norm();
        if (distance > bound || !(gLength > 0))
            break;
        const KaReal c = g.dot(u) / gLength;
        if (std::fabs(c) < kTolerance)
            break;
        const KaReal move = gLength * c; // metres along the segment
        t += move / length;
        if (t < 0 || t > 1 || step >= 10)
            break;
        s.addScaled(move, u);
    }
    return distance;
}

} // namespace

KaReal pointCylinderDistance(const lsVec3 &p, KaReal H, KaReal R, lsVec3 &closest)
{
    const KaReal rho2 = p.x * p.x + p.y * p.y;
    const bool withinRadius = rho2 < R * R + kTolerance;
    if (std::fabs(p.z) <= H + kTolerance) {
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

KaReal segmentCylinderDistance(const lsVec3 &a0, const lsVec3 &b0, KaReal H, KaReal R, lsVec3 &cylinderPoint,
                               lsVec3 &segmentPoint, KaReal bound)
{
    // A: the end nearer the axis.
    const bool swap = b0.x * b0.x + b0.y * b0.y < a0.x * a0.x + a0.y * a0.y;
    const lsVec3 &A = swap ? b0 : a0, &B = swap ? a0 : b0;
    const lsVec3 r = B - A;
    const bool aInBand = std::fabs(A.z) <= H;

    auto pointAnswer = [&](const lsVec3 &p) {
        segmentPoint = p;
        return pointCylinderDistance(p, H, R, cylinderPoint);
    };

    // 1. From A the segment turns away from the axis (within the band) or
    //    away from the centre: A is nearest.
    if ((aInBand && A.x * r.x + A.y * r.y > -kTolerance) || r.dot(A) > -kTolerance)
        return pointAnswer(A);
    // 2. B beyond the cap on A's side, the segment arriving there head-on.
    if (std::fabs(B.z) > H && (B.z > 0) == (A.z > 0) && r.dot(B) < kTolerance)
        return pointAnswer(B);
    // 3. Wholly above the top cap or below the bottom one.
    if (A.z > H && B.z > H)
        return capSearch(A, B, H, R, cylinderPoint, segmentPoint, bound);
    if (A.z < -H && B.z < -H)
        return capSearch(A, B, -H, R, cylinderPoint, segmentPoint, bound);
    // 4. Nearly vertical: the end nearer the mid-plane.
    if (r.x * r.x + r.y * r.y < kTolerance) {
        if (std::fabs(A.z) < std::fabs(B.z))
            return pointAnswer(A);
        if (std::fabs(B.z) < std::fabs(A.z))
            return pointAnswer(B);
    }
    // The nearest points of the segment's line and the axis's line
    // (0, 0, -H) + v (0, 0, 2H).
    const lsVec3 axisStart(0, 0, -H), axisDirection(0, 0, 2 * H);
    const lsVec3 w = A - axisStart;
    const KaReal aa = r.dot(r), ab = r.dot(axisDirection), bb = axisDirection.dot(axisDirection);
    const KaReal c = r.dot(w), f = axisDirection.dot(w);
    const KaReal denom = aa * bb - ab * ab;
    KaReal s = 0, v = 0;
    if (denom > 1e-12 * aa * bb) {
        s = (ab * f - c * bb) / denom;
        v = (aa * f - ab * c) / denom;
    } else if (bb > 0) {
        v = f / bb;
    }
    const bool sIn = s >= 0 && s <= 1, vIn = v >= 0 && v <= 1;
    if (sIn && vIn)
        return pointAnswer(A + r * s);
    if (A.z > H)
        return capSearch(A, B, H, R, cylinderPoint, segmentPoint, bound);
    if (A.z < -H || v < 0)
        return capSearch(A, B, -H, R, cylinderPoint, segmentPoint, bound);
    if (v > 1)
        return capSearch(A, B, H, R, cylinderPoint, segmentPoint, bound);
    // A within the band and the axis parameter within it.
    segmentPoint = sIn ? A + r * s : A;
    pointCylinderDistance(segmentPoint, H, R, cylinderPoint);
    return 0;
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
        if (std::fabs(p.z) < H + kTolerance && p.x * p.x + p.y * p.y < R * R) {
            distance = 0;
            trianglePoint = cylinderPoint = p;
            return 1;
        }
    }

    // Where the cylinder lies against each edge's line, in the plane: d_i is
    // how far the centre lies outside edge i, w the cylinder's half width
    // along the edge's inward normal.
    lsVec3 m[3];
    bool outside[3] = {false, false, false}, allInside = true;
    int outsideCount = 0;
    for (int i = 0; i < 3; ++i) {
        n.cross(triangle.edge[i], m[i]);
        if (m[i].normalize() <= kTolerance)
            warn("cylinderTriDist");
        const KaReal d = P[i]->dot(m[i]);
        KaReal w = std::fabs(m[i].z) * H;
        if (w < H - kTolerance)
            w += std::sqrt(m[i].x * m[i].x + m[i].y * m[i].y) * R;
        if (std::fabs(d) >= boundingRadius)
            w = boundingRadius;
        if (d > w) {
            if (d > bound) {
                distance = bound;
                return 0;
            }
            outside[i] = true;
            ++outsideCount;
        }
        allInside = allInside && d < -w;
    }
    if (outsideCount > 2)
        warn("cylTriDist");

    if (outsideCount == 0) {
        // The cylinder's point deepest towards the plane: its support along
        // the normal on the plane's side.
        const lsVec3 towards = planeOffset > 0 ? n : -n;
        GjkKaCylinderGeometry shape = {0, R, H};
        KaReal support[3], value;
        GjkKaCylinderSupport(&shape, support, &value, towards);
        const lsVec3 deepest(support[0], support[1], support[2]);
        if (allInside || CxPointInTrianglePrism(deepest, triangle, m)) {
            const KaReal gap = (deepest - *P[0]).dot(n);
            cylinderPoint = deepest;
            trianglePoint = deepest - n * gap;
            // Through the plane: the shapes overlap.
            distance = gap * planeOffset < 0 ? std::fabs(gap) : 0;
            if (distance == 0)
                cylinderPoint = trianglePoint;
            return 1;
        }
    } else if (outsideCount == 1) {
        const int i = outside[0] ? 0 : (outside[1] ? 1 : 2);
        distance = segmentCylinderDistance(*P[i], *P[(i + 1) % 3], H, R, cylinderPoint, trianglePoint, bound);
        return 1;
    } else if (outsideCount == 2) {
        // The corner the two edges share: edge i ends where edge i + 1 starts.
        int shared = 0;
        for (int i = 0; i < 3; ++i)
            if (outside[i] && outside[(i + 1) % 3])
                shared = (i + 1) % 3;
        trianglePoint = *P[shared];
        distance = pointCylinderDistance(trianglePoint, H, R, cylinderPoint);
        return 1;
    }

    // The nearest of the edges not found outside.
    bool found = false;
    for (int i = 0; i < 3; ++i) {
        if (outside[i])
            continue;
        lsVec3 c, t;
        const KaReal d = segmentCylinderDistance(*P[i], *P[(i + 1) % 3], H, R, c, t, bound);
        if (!found || d < distance - kTolerance) {
            distance = d;
            cylinderPoint = c;
            trianglePoint = t;
            found = true;
        }
    }
    if (!found) {
        warn("cylTriDist");
        distance = bound;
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
