/*
 * Computes the single contact between a capsule and a sphere by moving the sphere's centre into
 * the capsule's frame, where the capsule is the z-axis segment [-h, h] swept by r.
 * OverlapCapsuleSphere uses |p.z| to choose an end sphere or the side and measures to the nearest
 * axis point. The intersect carries the normal and position back to the world and sizes the
 * contact group's area. The safe time bounds both shapes by boxes for the generic routine, and
 * registration installs intersect, path intersect and safe time for (Capsule, Sphere).
 */
#include "kcd/src/primitives/ixcapsulesphere.h"

#include <cmath>

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/ixsafetime.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdsphere.h"

namespace {

const char kCapsuleSphereContext[] = "CapsuleSphere";
const KaReal kCapsuleSpherePi = 3.14159265358979323846;
// Written as the dims of every capsule-sphere contact, whichever feature is hit.
const short kCurvedOnCurved = 0x0301;

// Below this fraction of the sphere's radius the centre counts as lying on
// the axis segment.
const double kOnAxisFraction = 0.001;

// Side region (|p.z| < h): towards the axis, horizontally.
bool sideContact(double &separation, lsVec3 &normal, lsVec3 &position, short &dims, double S, double rho,
                 const lsVec3 &p)
{
    // w runs horizontally from the centre to the axis, so d is the distance from the axis; for
    // example p = (3, 4, 0) gives d = 5, and with S = 6 the separation is -1.
    lsVec3 w(-p.x, -p.y, 0);
    const double d = w.norm();
    if (d - S > 0)
        return false;
    if (d > kOnAxisFraction * rho)
        normal = w * (1 / d);
    else
        normal.set(-1, 0, 0); // on the axis: out along +x
    separation = d - S;
    position = p + normal * rho;
    dims = kCurvedOnCurved;
    return true;
}

} // namespace

bool OverlapCapsuleSphere(double &separation, lsVec3 &normal, lsVec3 &position, short &dims, const double &,
                          const double &r, const double &h, const double &rho, const lsVec3 &p, int &primitiveIndex)
{
    const double S = r + rho;
    // A cheap rejection before any square root: the centre must lie within the capsule's box grown
    // by S (h + S along z, S across).
    if (std::fabs(p.z) > h + S || std::fabs(p.x) > S || std::fabs(p.y) > S)
        return false;
    // |p.z| >= h means the nearest axis point is an end point, so the end sphere decides; at |p.z|
    // = h both measures agree.
    if (std::fabs(p.z) >= h) {
        const bool top = p.z > 0;
        const lsVec3 e(0, 0, top ? h : -h);
        const lsVec3 w = p - e;
        const double d = w.norm();
        // The box test alone passes corners: with S = 1, h = 2 and p = (0.9, 0, 2.9), d is about
        // 1.27 > 1, so there is no contact.
        if (d > S)
            return false;
        if (d >= kOnAxisFraction * rho)
            normal = w * (-1 / d);
        else
            normal.set(0, 0, top ? -1 : 1); // on the end point: out along the axis
        separation = d - S;
        position = p + normal * rho;
        dims = kCurvedOnCurved;
        primitiveIndex = top ? 1 : -1;
        return true;
    }
    // Here |p.z| < h, so the nearest axis point is (0, 0, p.z) and only the horizontal distance
    // counts; primitiveIndex stays untouched on a miss.
    if (!sideContact(separation, normal, position, dims, S, rho, p))
        return false;
    primitiveIndex = 0;
    return true;
}

bool OverlapCapsuleSphereSide(double &separation, lsVec3 &normal, lsVec3 &position, short &dims, const double &,
                              const double &r, const double &h, const double &rho, const lsVec3 &p)
{
    const double S = r + rho;
    // The same box rejection plus |p.z| >= h, so end-sphere regions are refused rather than
    // measured.
    if (std::fabs(p.z) > h + S || std::fabs(p.x) > S || std::fabs(p.y) > S || std::fabs(p.z) >= h)
        return false;
    return sideContact(separation, normal, position, dims, S, rho, p);
}

int LokcCapsuleSphereIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    if (!LokcPairHasTransforms(pair, result, true, true))
        return 0;
    // The sphere's world centre is brought into the capsule frame once; every later measure is
    // axis-aligned.
    const lsTransform &capsuleTM = *lsTransformFromMatrix(pair->model1->mGlobalTM);
    LokcGeometry *capsule = pair->model1->mGeometry;
    const double r = LokcCapsuleGetRadius(capsule), h = LokcCapsuleGetHalfLength(capsule);
    const double rho = LokcSphereGetRadius(pair->model2->mGeometry);
    lsVec3 centre;
    capsuleTM.inverseTransformPoint(lsTransformFromMatrix(pair->model2->mGlobalTM)->translation(), centre);
    const double tolerance = LokcPairTolerance(pair);

    double separation;
    lsVec3 normal, position;
    short dims;
    int index = 0;
    if (!OverlapCapsuleSphere(separation, normal, position, dims, tolerance, r, h, rho, centre, index))
        return 0;

    int wanted;
    // With no contacts wanted, the pair still reports touch (1) with the result left as cleared at
    // the start.
    if (!LokcPairTouchWantsContacts(pair, result, kCapsuleSphereContext, &wanted))
        return 1;
    LokcContact &contact = result->contacts[0];
    // The normal is a direction and is only rotated; the position also takes the capsule's
    // translation.
    capsuleTM.transformVector(normal, result->normal);
    contact.dims = static_cast<uint16_t>(dims);
    contact.index1 = index;
    contact.index2 = 0;
    contact.separation = separation;
    capsuleTM.transformPoint(position, contact.position);
    contact.normal = result->normal;
    result->contactCount = 1;
    // The full disc pi rho^2 is used while separation >= -rho; for example rho = 0.1 and
    // separation -0.05 give about 0.0314, and only deeper overlap switches to the patch area.
    LokcPairWriteSingleGroup(pair, result,
                             separation >= -rho ? kCapsuleSpherePi * rho * rho
                                                : LokcSpherePatchArea(rho, separation, tolerance));
    return 1;
}

int LokcCapsuleSphereSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result)
{
    LokcGeometry *capsule = LokcModelGetGeometry(pair->model1);
    const KaReal r = LokcCapsuleGetRadius(capsule), h = LokcCapsuleGetHalfLength(capsule);
    const KaReal rho = LokcSphereGetRadius(LokcModelGetGeometry(pair->model2));
    // (r, r, h + r) reaches the end spheres along the axis; the sphere is bounded by a cube of its
    // radius.
    const KaVector3 capsuleBox = {r, r, h + r};
    const KaVector3 cube = {rho, rho, rho};
    return LokcGenericSafeTime(pair, timeStep, capsuleBox, cube, result);
}

int LokcCapsuleSphereRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcCapsuleSphereIntersect;
    interactions.pathIntersectFn = LokcPathIntersectBySafeTime;
    interactions.safetimeFn = LokcCapsuleSphereSafeTime;
    LokcInteractionTableSetElement(LokcCapsuleGetTypeId(), LokcSphereGetTypeId(), &interactions, nullptr);
    return 1;
}
