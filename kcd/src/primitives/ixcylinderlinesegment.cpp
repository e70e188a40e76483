/*
 * Answers a segment query on a cylinder: the model function checks its arguments and hands the
 * cylinder's radius, half height and transform to SegmentCylinderIntersect, which carries both
 * ends into the cylinder's frame, solves the side's quadratic and the two cap planes for the
 * segment parameter t in [0, 1], and writes the first hit back in world terms. Registration
 * installs the model function under the cylinder's type id.
 */
#include "kcd/src/primitives/ixcylinderlinesegment.h"

#include <cmath>

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/util/kasfcore.h"

int SegmentCylinderIntersect(const KaReal *transform, KaReal radius, KaReal halfHeight, const KaVector3 p0,
                             const KaVector3 p1, LokcLineSegmentResult *result)
{
    const KaReal h = halfHeight, r = radius;
    if (h < 1e-14)
        return 0;
    const lsTransform &M = *lsTransformFromMatrix(transform);
    lsVec3 a, b;
    M.inverseTransformPoint(lsVec3(p0[0], p0[1], p0[2]), a);
    M.inverseTransformPoint(lsVec3(p1[0], p1[1], p1[2]), b);
    const lsVec3 d = b - a;

    // The side: |a_xy + t d_xy|^2 = r^2, roots within the segment and the
    // cylinder's height.
    const KaReal A = d.x * d.x + d.y * d.y;
    // Coefficients of A t^2 + B t + C = 0 for the segment's distance from the axis equal to r.
    // Example: a = (2, 0, 0), d = (-4, 0, 0), r = 1 give A = 16, B = -16, C = 3, disc = 64, t1 =
    // 0.75 and t2 = 0.25, entering at x = 1.
    const KaReal B = 2 * (d.x * a.x + d.y * a.y);
    const KaReal C = a.x * a.x + a.y * a.y - r * r;
    const KaReal disc = B * B - 4 * A * C;
    bool side1 = false, side2 = false;
    KaReal t1 = 0, t2 = 0;
    // An A near zero means the segment runs along the axis and never crosses the side, so only the
    // caps remain.
    if (disc >= 0 && std::fabs(A) > 1e-14) {
        const KaReal root = std::sqrt(disc);
        t1 = (root - B) / (2 * A);
        t2 = (-root - B) / (2 * A);
        auto counts = [&](KaReal t) {
            const KaReal z = a.z + t * d.z;
            return t >= 0 && t <= 1 && z >= -h && z <= h;
        };
        side1 = counts(t1);
        side2 = counts(t2);
    }
    bool hit = false, capHit = false;
    KaReal t = 0;
    // Before the smaller root the segment lies outside the radius, so no cap point can come
    // earlier than it.
    if (side1 && side2) {
        t = t1 < t2 ? t1 : t2;
        hit = true;
    } else {
        bool sideCandidate = side1 || side2;
        const KaReal sideT = side1 ? t1 : t2;
        if (std::fabs(d.z) < 1e-14) {
            // Parallel to the caps: only the side can be met.
            if (sideCandidate) {
                t = sideT;
                hit = true;
            }
        } else {
            // The caps z = -h and z = h.
            bool capCandidate = false;
            KaReal capT = 0;
            // Parameters where the line reaches z = -h and z = h: a = (0, 0, -3), d = (0, 0, 4), h
            // = 1 give 0.5 and 1.
            const KaReal roots[2] = {(-h - a.z) / d.z, (h - a.z) / d.z};
            for (KaReal c : roots) {
                if (c < 0 || c > 1)
                    continue;
                const KaReal x = a.x + c * d.x, y = a.y + c * d.y;
                if (x * x + y * y <= r * r && (!capCandidate || c < capT)) {
                    capT = c;
                    capCandidate = true;
                }
            }
            if (capCandidate && (!sideCandidate || capT < sideT)) {
                t = capT;
                hit = capHit = true;
            } else if (sideCandidate) {
                t = sideT;
                hit = true;
            }
        }
    }
    if (!hit)
        return 0;

    const lsVec3 X = a + d * t;
    M.transformPoint(X, result->position);
    // The transform is rigid, so the local length t |d| is the world distance from p0.
    result->distance = t * d.norm();
    // A cap hit takes the cap's normal even when rounding puts it a hair
    // below the cap's plane.
    if (capHit || std::fabs(X.z) >= h) {
        const lsVec3 axis = M.axis(2);
        result->normal = X.z < 0 ? -axis : axis;
    } else {
        // On the side |X_xy| = r, so dividing by r gives a unit radial normal.
        M.transformVector(lsVec3(X.x / r, X.y / r, 0), result->normal);
    }
    return 1;
}

int LokcCylinderLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *result)
{
    LOKC_ASSERT(model && p0 && p1 && result);
    if (!model || !p0 || !p1 || !result)
        return 0;
    LokcGeometry *inCylinder = LokcModelGetGeometry(model);
    const KaReal *transform = LokcModelGetTransformPtr(model);
    LOKC_ASSERT(inCylinder && transform);
    if (!inCylinder || !transform)
        return 0;
    LOKC_ASSERT(((inCylinder)->mID) == LokcCylinderGetTypeId());
    return SegmentCylinderIntersect(transform, LokcCylinderGetRadius(inCylinder), LokcCylinderGetHalfHeight(inCylinder),
                                    p0, p1, result);
}

void LokcCylinderRegisterLineSegment(void)
{
    LokcSetLineSegmentFn(LokcCylinderGetTypeId(), LokcCylinderLineSegment);
}
