/*
 * Tests a cone model against a sphere model. The sphere centre is carried into the cone's frame,
 * and OverlapConeSphere classifies it by region in the (radius, height) half-plane: apex, below
 * the base disc, around the base rim, or the slant. Each region yields a cone surface point,
 * normal, separation and dims word. LokcConeSphereIntersect checks its arguments and transforms,
 * then writes at most one contact, rotated back to the world.
 */
#include "kcd/src/primitives/ixconesphere.h"

#include <cmath>

#include "kaglobals/include/kaconfig.h"

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/kcdcone.h"
#include "kcd/src/primitives/kcdsphere.h"

namespace {

const char kConeSphereContext[] = "ConeSphere";

// Unit vector from c to the feature point e, or `fallback` when they (nearly)
// coincide; d receives the distance.
lsVec3 towards(const lsVec3 &e, const lsVec3 &c, const lsVec3 &fallback, double &d)
{
    lsVec3 f = e - c;
    d = f.norm();
    if (d < 1e-14)
        return fallback;
    return f * (1 / d);
}

} // namespace

bool OverlapConeSphere(double &separation, lsVec3 &normal, lsVec3 &point, uint16_t &dims, double a, double b,
                       double rb, double R, const lsVec3 &c)
{
    const double rho = std::sqrt(c.x * c.x + c.y * c.y);
    // This is a quick reject against the cone's bounding cylinder grown by R. With a = b = rb = 1
    // and R = 0.5, a centre with z > 1.5, z < -1.5 or rho > 1.5 cannot touch.
    if (c.z > a + R || c.z < -(b + R) || rho > rb + R)
        return false;
    const double h = a + b;
    // A zero height gives slope 0 rather than a division by zero.
    const double k = h > 0 ? rb / h : 0;
    // The horizontal direction of c, +x on the axis.
    const lsVec3 across = rho < 1e-14 ? lsVec3(1, 0, 0) : lsVec3(c.x / rho, c.y / rho, 0);
    double d;
    // The apex region lies beyond the line through the apex perpendicular to the generator, that
    // is z > a + k * rho. With k = 0.5 and a = 1, a centre at rho = 1 is in this region only when
    // z > 1.5.
    if (rho * k + a < c.z) {
        // Apex region.
        point.set(0, 0, a);
        // The fallback normal -z covers a centre lying on the apex itself.
        normal = towards(point, c, lsVec3(0, 0, -1), d);
        if (d > R)
            return false;
        separation = d - R;
        dims = 0x0300;
        return true;
    }
    // This case needs no distance check, because the quick reject already bounds c.z below by -(b
    // + R). Example: b = 1, R = 0.5, c.z = -1.2 gives separation -0.3.
    if (c.z < -b && rho <= rb) {
        point.set(c.x, c.y, -b);
        normal.set(0, 0, 1);
        separation = -(c.z + b + R);
        dims = 0x0302;
        return true;
    }
    // The rim region lies outside the base radius and below the line through the rim perpendicular
    // to the generator.
    if (rho >= rb && c.z < k * (rho - rb) - b) {
        point = across * rb + lsVec3(0, 0, -b);
        normal = towards(point, c, lsVec3(0, 0, -1), d);
        if (d > R)
            return false;
        separation = d - R;
        dims = 0x0301;
        return true;
    }
    // Slant: the nearest point of the generator from the rim (rb, -b) to the
    // apex (0, a) in the (radius, height) half-plane.
    const bool inside = c.z >= -b && c.z <= a && k * (a - c.z) > rho;
    const double gr = -rb, gz = h; // rim -> apex
    // t projects the centre's offset from the rim onto the rim-to-apex generator. Example: rb = 1,
    // a = b = 1, and a centre at (rho, z) = (1, 0) give t = 2 / 5 = 0.4, so the surface point is
    // (0.6, -0.2), which matches the slant radius 0.5 * 1.2 there.
    const double t = ((rho - rb) * gr + (c.z + b) * gz) / (gr * gr + gz * gz);
    if (t < 0 || t > 1)
        return false;
    const double er = rb + t * gr, ez = -b + t * gz;
    point = across * er + lsVec3(0, 0, ez);
    // The fallback across covers a centre lying on the generator itself.
    normal = towards(point, c, across, d);
    if (!inside && d > R)
        return false;
    if (inside) {
        // For a centre inside the cone, the normal is reversed and the depth counts both the
        // distance d to the slant and the full radius R.
        normal = -normal;
        separation = -(d + R);
    } else {
        separation = d - R;
    }
    dims = 0x0303;
    return true;
}

int LokcConeSphereIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    if (!pair || !result) {
        if (KA_DEBUG)
            LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, !pair ? "LokcModelPair" : "LokcIntersectResult");
        return 0;
    }
    LokcIntersectResultClear(result);
    if (!pair->model1 || !pair->model2 || !pair->model1->mGeometry || !pair->model2->mGeometry) {
        if (KA_DEBUG)
            LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcGeometry");
        return 0;
    }
    if (!LokcPairHasTransforms(pair, result, true, true))
        return 0;
    const lsTransform &T1 = *lsTransformFromMatrix(pair->model1->mGlobalTM);
    LokcGeometry *cone = pair->model1->mGeometry;
    lsVec3 c;
    // Only the sphere transform's translation is used, giving its centre in the cone's frame.
    T1.inverseTransformPoint(lsTransformFromMatrix(pair->model2->mGlobalTM)->translation(), c);
    double separation;
    lsVec3 normal, point;
    uint16_t dims;
    if (!OverlapConeSphere(separation, normal, point, dims, LokcConeGetApexDistance(cone),
                           LokcConeGetBaseDistance(cone), LokcConeGetRadius(cone),
                           LokcSphereGetRadius(pair->model2->mGeometry), c))
        return 0;
    int wanted;
    if (!LokcPairTouchWantsContacts(pair, result, kConeSphereContext, &wanted))
        return 1;
    LokcContact &contact = result->contacts[0];
    T1.transformPoint(point, contact.position);
    T1.transformVector(normal, contact.normal);
    contact.separation = separation;
    contact.dims = dims;
    contact.index1 = contact.index2 = 0;
    result->normal = contact.normal;
    result->contactCount = 1;
    return 1;
}

int LokcConeSphereRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcConeSphereIntersect;
    LokcInteractionTableSetElement(LokcConeGetTypeId(), LokcSphereGetTypeId(), &interactions, nullptr);
    return 1;
}
