/*
 * Sphere-sphere pair: the intersect test writes one contact on the centre line when the gap
 * between the surfaces is within the pair tolerance. The safe-time test solves |p + t w| = r1 + r2
 * for two spheres translating at constant velocities and reports the first root inside the time
 * step. The register function enters both in the interaction table.
 */
#include "kcd/src/primitives/ixspheresphere.h"

#include <cmath>

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/kcdsphere.h"

namespace {

const char kSphereSphereContext[] = "SphereSphere";

// Relative speeds whose square is below this never meet.
const KaReal kStillSquared = 1e-14;

const uint16_t kCurvedCurved = 0x0303;

} // namespace

int LokcSphereSphereIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    if (!LokcPairHasTransforms(pair, result, true, true))
        return 0;
    const lsVec3 c1 = lsTransformFromMatrix(pair->model1->mGlobalTM)->translation();
    const lsVec3 c2 = lsTransformFromMatrix(pair->model2->mGlobalTM)->translation();
    const KaReal r1 = LokcSphereGetRadius(pair->model1->mGeometry);
    const KaReal r2 = LokcSphereGetRadius(pair->model2->mGeometry);
    const KaReal tolerance = LokcPairTolerance(pair);

    lsVec3 normal = c1 - c2;
    const KaReal distanceSquared = normal.square_norm();
    KaReal distance = 0;
    // Coincident centres give no direction, so a fixed normal is used and the separation becomes
    // -(r1 + r2).
    if (distanceSquared == 0) {
        normal.set(0, 0, 1);
    } else {
        distance = std::sqrt(distanceSquared);
        normal /= distance;
    }
    // Example: c1 = (3, 0, 0), c2 at the origin and both radii 1 give normal (1, 0, 0), distance 3
    // and separation 1.
    const KaReal separation = distance - (r1 + r2);
    if (separation > tolerance)
        return 0;

    int wanted;
    if (!LokcPairTouchWantsContacts(pair, result, kSphereSphereContext, &wanted))
        return 1;

    LokcContact &contact = result->contacts[0];
    contact.dims = kCurvedCurved;
    contact.normal = normal;
    contact.separation = separation;
    // The point that divides the centre line in the ratio of the radii (the
    // midpoint of two spheres of no size).
    const KaReal sum = r1 + r2;
    // Example: c1 = (4, 0, 0) with r1 = 1 and c2 at the origin with r2 = 3 give (12, 0, 0) / 4 =
    // (3, 0, 0), which is r1 from c1 and r2 from c2.
    if (sum != 0)
        contact.position = (c1 * r2 + c2 * r1) * (1 / sum);
    else
        contact.position = (c1 + c2) * 0.5;
    contact.index1 = contact.index2 = 0;
    result->contactCount = 1;
    result->normal = normal;
    // The patch area is taken for the smaller sphere, which bounds the size of the overlap.
    LokcPairWriteSingleGroup(pair, result,
                             LokcSpherePatchArea(r1 < r2 ? r1 : r2, separation, tolerance));
    return 1;
}

int LokcSphereSphereSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result)
{
    result->pair = pair;
    result->safeTime = timeStep;
    LokcModel *m1 = pair->model1;
    LokcModel *m2 = pair->model2;
    if (!m1->mGlobalTM || !m2->mGlobalTM)
        return 0;
    const lsVec3 p = lsTransformFromMatrix(m2->mGlobalTM)->translation() -
                     lsTransformFromMatrix(m1->mGlobalTM)->translation();
    const lsVec3 w = LokcPairLinearVelocity(m2) - LokcPairLinearVelocity(m1);
    const KaReal reach = LokcSphereGetRadius(m1->mGeometry) + LokcSphereGetRadius(m2->mGeometry);
    // b below zero means the spheres already overlap at the start, so the safe time is 0.
    const KaReal b = p.dot(p) - reach * reach;
    if (b < 0) {
        result->safeTime = 0;
        return 1;
    }
    const KaReal ww = w.dot(w);
    // A near-zero relative velocity would make the division below unstable, so it counts as never
    // meeting.
    if (ww < kStillSquared)
        return 0;
    const KaReal k = w.dot(p);
    // With w . p non-negative the centre distance does not shrink at t = 0.
    if (k >= 0)
        return 0; // moving apart
    // A negative discriminant means the closest approach stays farther apart than r1 + r2.
    const KaReal disc = k * k - ww * b;
    if (disc < 0)
        return 0; // passing by
    // |p + t w| = r1 + r2 at the smaller root.
    const KaReal time = (-k - std::sqrt(disc)) / ww;
    // The negated test also answers no touch for a NaN time.
    if (!(time <= timeStep))
        return 0;
    result->safeTime = time;
    return 1;
}

int LokcSphereSphereRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcSphereSphereIntersect;
    interactions.pathIntersectFn = LokcPathIntersectBySafeTime;
    interactions.safetimeFn = LokcSphereSphereSafeTime;
    LokcInteractionTableSetElement(LokcSphereGetTypeId(), LokcSphereGetTypeId(), &interactions, nullptr);
    return 1;
}
