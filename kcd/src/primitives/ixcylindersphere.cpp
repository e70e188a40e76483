/*
 * Detects contact between a cylinder and a sphere: LokcCylinderSphereIntersect carries the
 * sphere's centre into the cylinder's frame, and OverlapCylSphere picks the cap, side or rim as
 * the least penetrating feature and gives one contact, which is carried back to the world with the
 * cylinder's transform. A safe-time function bounds both shapes by boxes, and registration enters
 * the intersect, the safe time and the path intersect built on it.
 */
#include "kcd/src/primitives/ixcylindersphere.h"

#include <cmath>

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/ixsafetime.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"

namespace {

const char kCylinderSphereContext[] = "CylinderSphere";
const KaReal kCylinderSpherePi = 3.14159265358979323846;

enum CylinderSphereFeature { kCap, kSide, kRim };

} // namespace

bool OverlapCylSphere(double &separation, lsVec3 &normal, lsVec3 &position, short &dims, double &featureRadius,
                      const double &tolerance, const double &R, const double &h, const double &r,
                      const lsVec3 &centre)
{
    const lsVec3 &c = centre;
    const double rho = std::sqrt(c.x * c.x + c.y * c.y);
    // The cap comes first: a centre at z = 3 with r = 1 and h = 1 gives s = 1, which returns false
    // for any tolerance below 1.
    double s = std::fabs(c.z) - r - h;
    CylinderSphereFeature feature = kCap;
    if (s > tolerance)
        return false;
    const double f = rho - R - r;
    // The side wins when it is less deep: R = 1, r = 1, h = 2 and centre (1.5, 0, 0) give cap -3
    // and side -0.5, so the side is taken with -0.5.
    if (s < f) {
        s = f;
        feature = kSide;
        if (f > tolerance)
            return false;
    }
    lsVec3 dq(0, 0, 0);
    // Outside both the radius and the cap height the nearest cylinder point is the rim point q.
    // For example, R = h = r = 1 and centre (2, 0, 2) give cap and side 0, but |q - c| = 1.414, so
    // the rim is taken with 0.414.
    if (R < rho && h < std::fabs(c.z)) {
        const lsVec3 q(R * c.x / rho, R * c.y / rho, c.z > 0 ? h : -h);
        dq = q - c;
        const double m = dq.normalize();
        if (s < m - r) {
            s = m - r;
            feature = kRim;
            if (m - r > tolerance)
                return false;
        }
    }
    separation = s;
    featureRadius = 0;
    switch (feature) {
    case kCap:
        normal.set(0, 0, c.z > 0 ? -1 : 1);
        dims = 0x0302;
        break;
    case kRim:
        normal = dq;
        dims = 0x0301;
        break;
    case kSide:
        // On the axis the side gives no direction; any horizontal one is as
        // deep, so the sphere is pushed out along +x rather than lost.
        if (rho > 1e-14)
            normal.set(-c.x / rho, -c.y / rho, 0);
        else
            normal.set(-1, 0, 0);
        dims = 0x0303;
        featureRadius = R;
        break;
    }
    // This is the sphere's surface point along the normal, its point nearest the cylinder.
    position = c + normal * r;
    return true;
}

int LokcCylinderSphereIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    if (!LokcPairHasTransforms(pair, result, true, true))
        return 0;
    const lsTransform &T1 = *lsTransformFromMatrix(pair->model1->mGlobalTM);
    LokcGeometry *cylinder = pair->model1->mGeometry;
    const double R = LokcCylinderGetRadius(cylinder), h = LokcCylinderGetHalfHeight(cylinder);
    const double r = LokcSphereGetRadius(pair->model2->mGeometry);
    lsVec3 centre;
    // Only the sphere's centre is needed, so its orientation plays no part.
    T1.inverseTransformPoint(lsTransformFromMatrix(pair->model2->mGlobalTM)->translation(), centre);
    const double tolerance = LokcPairTolerance(pair);

    double separation, featureRadius;
    lsVec3 normal, position;
    short dims;
    if (!OverlapCylSphere(separation, normal, position, dims, featureRadius, tolerance, R, h, r, centre))
        return 0;
    int wanted;
    if (!LokcPairTouchWantsContacts(pair, result, kCylinderSphereContext, &wanted))
        return 1;
    LokcContact &contact = result->contacts[0];
    T1.transformVector(normal, result->normal);
    contact.dims = static_cast<uint16_t>(dims);
    contact.separation = separation;
    T1.transformPoint(position, contact.position);
    contact.normal = result->normal;
    contact.index1 = contact.index2 = 0;
    result->contactCount = 1;
    LokcPairWriteSingleGroup(pair, result,
                             separation >= -r ? kCylinderSpherePi * r * r : LokcSpherePatchArea(r, separation, tolerance));
    return 1;
}

int LokcCylinderSphereSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result)
{
    LokcGeometry *cylinder = LokcModelGetGeometry(pair->model1);
    const KaReal R = LokcCylinderGetRadius(cylinder);
    const KaReal r = LokcSphereGetRadius(LokcModelGetGeometry(pair->model2));
    // The cylinder's z extent adds R to the half height.
    const KaVector3 cylinderBox = {R, R, LokcCylinderGetHalfHeight(cylinder) + R};
    const KaVector3 cube = {r, r, r};
    return LokcGenericSafeTime(pair, timeStep, cylinderBox, cube, result);
}

int LokcCylinderSphereRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcCylinderSphereIntersect;
    interactions.pathIntersectFn = LokcPathIntersectBySafeTime;
    interactions.safetimeFn = LokcCylinderSphereSafeTime;
    LokcInteractionTableSetElement(LokcCylinderGetTypeId(), LokcSphereGetTypeId(), &interactions, nullptr);
    return 1;
}
