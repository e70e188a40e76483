/*
 * Sphere-plane pair: the intersect test measures the sphere centre's height above the plane less
 * the radius and writes at most one contact and one group. The safe-time test divides the
 * remaining gap by the approach speed along the plane normal. The register function enters both,
 * with the safe-time path test, in the interaction table.
 */
#include "kcd/src/primitives/ixsphereplane.h"

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"

namespace {

const char kSpherePlaneContext[] = "SpherePlane";
const KaReal kSpherePlanePi = 3.14159265358979323846;

const uint16_t kCurvedOnFace = 0x0203;

// The plane's origin and unit normal (world).
void planeFrame(const LokcModel *plane, lsVec3 &origin, lsVec3 &normal)
{
    // A plane model without a transform still gives a usable frame, so neither test has to reject
    // it.
    if (!plane->mGlobalTM) {
        origin.set(0, 0, 0);
        normal.set(0, 0, 1);
        return;
    }
    const lsTransform &tm = *lsTransformFromMatrix(plane->mGlobalTM);
    origin = tm.translation();
    normal = tm.axis(2);
}

} // namespace

int LokcSpherePlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    // Runs for every resting sphere in every step: the checks of the shared
    // pair helpers are made inline on the way through, and the helpers are
    // called only on the paths that report or touch without contacts.
    result->contactCount = 0;
    result->groupCount = 0;
    const LokcModel *sphere = pair->model1;
    // Only the sphere's transform is needed here, since planeFrame supplies a default frame for
    // the plane.
    if (!sphere->mGlobalTM) {
        LokcPairHasTransforms(pair, result, true, false); // reports the missing transform
        return 0;
    }
    const lsVec3 c = lsTransformFromMatrix(sphere->mGlobalTM)->translation();
    const KaReal R = LokcSphereGetRadius(sphere->mGeometry);
    lsVec3 origin, n;
    planeFrame(pair->model2, origin, n);
    const KaReal tolerance = sphere->mContactTolerance + pair->model2->mContactTolerance;
    // Example: centre (0, 0, 1.2), origin at zero, n = (0, 0, 1) and R = 1 give separation 0.2;
    // with a summed tolerance of 0.1 there is no touch, with 0.3 there is.
    const KaReal separation = (c - origin).dot(n) - R;
    if (separation > tolerance)
        return 0;

    const LokcRequest *request = pair->request;
    // Only the uncommon cases go through the shared helper; when it reports that no contacts are
    // wanted, the pair still touches and 1 is returned with no contact written.
    if (!request || request->contactMaxCount <= 0 || result->contactMaxCount < 1) {
        int wanted;
        if (!LokcPairTouchWantsContacts(pair, result, kSpherePlaneContext, &wanted))
            return 1;
    }

    LokcContact &contact = result->contacts[0];
    contact.dims = kCurvedOnFace;
    contact.normal = n;
    contact.separation = separation;
    // Example: with centre (0, 0, 1.2) and R = 1 the position is (0, 0, 0.2), whether or not the
    // sphere already penetrates.
    contact.position = c - n * R; // the sphere point nearest the plane
    contact.index1 = contact.index2 = 0;
    result->contactCount = 1;
    result->normal = n;
    // A group is written only when the request asks for groups, and it always holds the single
    // contact.
    if (request->groupMaxCount > 0) {
        LokcContactGroup &group = result->groups[0];
        group.contactCount = 1;
        group.normal = contact.normal;
        // Without surface computation the surface is 1; otherwise it is pi R squared down to a
        // penetration of R, and the patch area only for deeper penetration (R = 1, separation
        // -0.05 gives pi).
        group.surface = !request->computeGroupSurface ? 1
                        : separation >= -R            ? kSpherePlanePi * R * R
                                                      : LokcSpherePatchArea(R, separation, tolerance);
        result->groupCount = 1;
    }
    return 1;
}

int LokcSpherePlaneSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result)
{
    result->pair = pair;
    result->safeTime = timeStep;
    LokcModel *sphere = pair->model1;
    LokcModel *plane = pair->model2;
    if (!sphere->mGlobalTM)
        return 0;
    const KaReal *centre = sphere->mGlobalTM + 12;
    const KaReal dist = LokcPlaneGetDistanceToPoint(plane->mGeometry, plane->mGlobalTM, centre);
    const KaReal R = LokcSphereGetRadius(sphere->mGeometry);
    // A centre within R of the plane is already touching, so the safe time is 0.
    if (R >= dist) {
        result->safeTime = 0;
        return 1;
    }
    lsVec3 origin, n;
    planeFrame(plane, origin, n);
    // Positive when the gap closes: a sphere falling at 2 m/s onto a still plane with upward n
    // gives 0 - (-2) = 2.
    const KaReal speed = (LokcPairLinearVelocity(plane) - LokcPairLinearVelocity(sphere)).dot(n);
    // The negated test also sends a NaN speed to the no-touch answer.
    if (!(speed > 0))
        return 0;
    // Example: distance 1.5, R = 1 and speed 2 give 0.25 s, a touch when the time step is at least
    // that.
    const KaReal time = (dist - R) / speed;
    if (!(time <= timeStep))
        return 0;
    result->safeTime = time;
    return 1;
}

int LokcSpherePlaneRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcSpherePlaneIntersect;
    interactions.pathIntersectFn = LokcPathIntersectBySafeTime;
    interactions.safetimeFn = LokcSpherePlaneSafeTime;
    LokcInteractionTableSetElement(LokcSphereGetTypeId(), LokcPlaneGetTypeId(), &interactions, nullptr);
    return 1;
}
