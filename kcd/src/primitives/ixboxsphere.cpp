#include "kcd/src/primitives/ixboxsphere.h"

#include <cfloat>
#include <cmath>

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/ixsafetime.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdsphere.h"

namespace {

const char kBoxSphereContext[] = "BoxSphere";
const KaReal kBoxSpherePi = 3.14159265358979323846;

const short kCurvedHigh = 0x0300;     // the sphere's curved surface on model 2
const short kFaceAgainstCurved = 0x0302;

// How far the ray centre + s normal (normal a unit vector) runs before it
// leaves the box of half extents h; DBL_MAX along no axis.
double boxSphereExitParameter(const lsVec3 &h, const lsVec3 &centre, const lsVec3 &normal)
{
    double exit = DBL_MAX;
    for (int i = 0; i < 3; ++i) {
        if (normal[i] == 0)
            continue;
        const double s = ((normal[i] > 0 ? h[i] : -h[i]) - centre[i]) / normal[i];
        if (s < exit)
            exit = s;
    }
    return exit;
}

// The sphere's point deepest towards the box, centre + R normal, kept within
// the box: a sphere wider than the box would put it beyond the box's far side.
lsVec3 contactPoint(const lsVec3 &h, const lsVec3 &centre, const lsVec3 &normal, double radius)
{
    const double exit = boxSphereExitParameter(h, centre, normal);
    const double reach = radius < exit ? radius : exit;
    return centre + normal * (reach > 0 ? reach : 0);
}

} // namespace

bool OverlapOBBSphere(double &separation, lsVec3 &normal, lsVec3 &point, short &dims, const double &tolerance,
                      const lsVec3 &halfExtents, const double &radius, const lsVec3 &centre)
{
    normal.clear();
    double distSq = 0;
    int clamped = 0;
    for (int i = 0; i < 3; ++i) {
        const double h = halfExtents[i];
        const double c = centre[i];
        double nearest;
        if (c > h)
            nearest = h;
        else if (c < -h)
            nearest = -h;
        else
            continue;
        normal[i] = nearest - c;
        distSq += normal[i] * normal[i];
        ++clamped;
    }
    const double reach = radius + tolerance;
    if (reach * reach < distSq)
        return false;

    // A centre outside the box, however near, takes the way to the nearest
    // box point: the nearest face's rule below measures along one axis
    // only, so a small sphere within the tolerance of an edge, outside two
    // slabs, came out overlapping the box by nearly its radius while it
    // just touched it (and one outside a face, nearer another face's plane,
    // by that face's overlap). Only a centre within rounding of the surface
    // (where that direction is not known) goes by the nearest face.
    const double rounding = 1e-9 * (halfExtents[0] + halfExtents[1] + halfExtents[2] + radius);
    if (distSq > tolerance * tolerance || distSq > rounding * rounding) {
        // Outside the box: towards the nearest box point.
        dims = static_cast<short>((3 - clamped) | kCurvedHigh);
        const double distance = std::sqrt(distSq);
        normal /= distance;
        point = contactPoint(halfExtents, centre, normal, radius);
        separation = distance - radius;
        return true;
    }

    // Inside, or within the tolerance of the surface: out through the
    // nearest face.
    double best = DBL_MAX;
    int axis = 0;
    double sign = 1;
    for (int i = 0; i < 3; ++i) {
        const double toPlus = std::fabs(halfExtents[i] - centre[i]);
        if (toPlus < best) {
            best = toPlus;
            axis = i;
            sign = -1;
        }
        const double toMinus = std::fabs(centre[i] + halfExtents[i]);
        if (toMinus < best) {
            best = toMinus;
            axis = i;
            sign = 1;
        }
    }
    normal.clear();
    normal[axis] = sign;
    separation = std::fabs(centre[axis]) - halfExtents[axis] - radius;
    point = contactPoint(halfExtents, centre, normal, radius);
    dims = kFaceAgainstCurved;
    return true;
}

int LokcBoxSphereIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    if (!LokcPairHasTransforms(pair, result, true, true))
        return 0;
    const lsTransform &boxTM = *lsTransformFromMatrix(pair->model1->mGlobalTM);
    const KaReal *radii = LokcBoxGetRadii(pair->model1->mGeometry);
    const lsVec3 halfExtents(radii[0], radii[1], radii[2]);
    const KaReal R = LokcSphereGetRadius(pair->model2->mGeometry);
    lsVec3 centre;
    boxTM.inverseTransformPoint(lsTransformFromMatrix(pair->model2->mGlobalTM)->translation(), centre);
    const KaReal tolerance = LokcPairTolerance(pair);

    double separation;
    lsVec3 normal, point;
    short dims;
    if (!OverlapOBBSphere(separation, normal, point, dims, tolerance, halfExtents, R, centre))
        return 0;

    int wanted;
    if (!LokcPairTouchWantsContacts(pair, result, kBoxSphereContext, &wanted))
        return 1;

    LokcContact &contact = result->contacts[0];
    contact.dims = static_cast<uint16_t>(dims);
    contact.separation = separation;
    boxTM.transformPoint(point, contact.position);
    boxTM.transformVector(normal, contact.normal);
    contact.index1 = contact.index2 = 0;
    result->contactCount = 1;
    result->normal = contact.normal;
    LokcPairWriteSingleGroup(pair, result,
                             separation >= -R ? kBoxSpherePi * R * R : LokcSpherePatchArea(R, separation, tolerance));
    return 1;
}

int LokcBoxSphereSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result)
{
    const KaReal R = LokcSphereGetRadius(pair->model2->mGeometry);
    const KaVector3 cube = {R, R, R};
    return LokcGenericSafeTime(pair, timeStep, LokcBoxGetRadii(pair->model1->mGeometry), cube, result);
}

int LokcBoxSphereRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcBoxSphereIntersect;
    interactions.pathIntersectFn = LokcPathIntersectBySafeTime;
    interactions.safetimeFn = LokcBoxSphereSafeTime;
    LokcInteractionTableSetElement(LokcBoxGetTypeId(), LokcSphereGetTypeId(), &interactions, nullptr);
    return 1;
}
