/*
 * Intersects a world segment with a cone model. Both ends are carried into the cone's frame, and
 * the slant's quadratic is solved for the segment parameter t in [0, 1]. The base plane z = -b is
 * tested only when fewer than two slant crossings were accepted. The smallest accepted t is
 * checked against the base radius, then carried back to the world with its distance and outward
 * normal. LokcConeRegisterLineSegment installs this query for the cone type id.
 */
#include "kcd/src/primitives/ixconelinesegment.h"

#include <cmath>

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/primitives/kcdcone.h"
#include "kcd/src/util/kasfcore.h"

int LokcConeLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *result)
{
    LOKC_ASSERT(model && p0 && p1 && result);
    if (!model || !p0 || !p1 || !result)
        return 0;
    LokcGeometry *cone = LokcModelGetGeometry(model);
    const KaReal *transform = LokcModelGetTransformPtr(model);
    LOKC_ASSERT(cone && transform);
    if (!cone || !transform)
        return 0;
    LOKC_ASSERT(((cone)->mID) == LokcConeGetTypeId());
    const double a = LokcConeGetApexDistance(cone), b = LokcConeGetBaseDistance(cone);
    const double rb = LokcConeGetRadius(cone), h = a + b;
    // A near-zero height would make the slope rb / h blow up, so such a cone is treated as never
    // hit.
    if (h < 1e-14)
        return 0;
    const lsTransform &M = *lsTransformFromMatrix(transform);
    lsVec3 s, e;
    M.inverseTransformPoint(lsVec3(p0[0], p0[1], p0[2]), s);
    M.inverseTransformPoint(lsVec3(p1[0], p1[1], p1[2]), e);
    const lsVec3 d = e - s;
    // k2 is the squared slope, radius per unit height. For example, rb = 1 and a = b = 1 give h =
    // 2 and k2 = 0.25, so at z = -1 the slant radius is k * (a - z) = 0.5 * 2 = 1 = rb.
    const double k2 = (rb / h) * (rb / h);

    // The slant: x^2 + y^2 = k^2 (a - z)^2 between the base and the apex.
    const double A = d.x * d.x + d.y * d.y - k2 * d.z * d.z;
    // Expanding k2 * (a - s.z - t * d.z)^2 gives the linear term -2 * k2 * d.z * (a - s.z) * t;
    // subtracting it yields the plus sign here.
    const double B = 2 * (d.x * s.x + d.y * s.y + k2 * d.z * (a - s.z));
    const double C = s.x * s.x + s.y * s.y - k2 * (a - s.z) * (a - s.z);
    const double disc = B * B - 4 * A * C;
    int crossings = 0;
    double side = 0;
    // When A is near zero, the segment is parallel to a generator or has no length. That linear
    // case is not solved, so only the base can be hit.
    if (disc >= 0 && std::fabs(A) > 1e-14) {
        const double root = std::sqrt(disc);
        const double roots[2] = {(-B - root) / (2 * A), (-B + root) / (2 * A)};
        for (double t : roots) {
            const double z = s.z + t * d.z;
            // The quadratic also describes the mirrored cone above the apex, so roots with z
            // outside [-b, a] are discarded, as are those off the segment.
            if (t < 0 || t > 1 || z < -b || z > a)
                continue;
            // side ends up holding the smallest accepted t.
            side = crossings == 0 || t < side ? t : side;
            ++crossings;
        }
    }
    bool found = crossings > 0, onBase = false;
    double t = side;
    // When d.z is near zero, the segment is parallel to the base plane and has no single crossing
    // with it.
    if (crossings < 2 && std::fabs(d.z) >= 1e-14) {
        const double base = (-b - s.z) / d.z;
        // The base crossing wins only if it lies on the segment and comes before any slant hit.
        if (base >= 0 && base <= 1 && (!found || base < t)) {
            t = base;
            found = onBase = true;
        }
    }
    if (!found)
        return 0;
    const lsVec3 X = s + d * t;
    // The strict test rejects base-plane points outside the disc and also points exactly on the
    // rim. Slant hits above the base already lie inside the radius.
    if (!(X.x * X.x + X.y * X.y < rb * rb))
        return 0;
    M.transformPoint(X, result->position);
    // The distance is the cone-frame segment length scaled by t.
    result->distance = d.norm() * t;
    // The slant normal is half the gradient of x^2 + y^2 - k2 * (a - z)^2. At the apex it is the
    // zero vector.
    lsVec3 normal = onBase ? lsVec3(0, 0, -1) : lsVec3(X.x, X.y, k2 * (a - X.z));
    if (normal.normalize() == 0)
        normal.set(0, 0, 1); // the apex itself
    M.transformVector(normal, result->normal);
    return 1;
}

void LokcConeRegisterLineSegment(void) { LokcSetLineSegmentFn(LokcConeGetTypeId(), LokcConeLineSegment); }
