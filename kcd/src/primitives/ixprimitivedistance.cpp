/*
 * Computes closest distances for seven ordered primitive pairs, and routes any primitive pair
 * through one dispatcher that the interaction table can call. Each pair function gets both world
 * transforms from pairFrames. It then passes the shape sizes, and the relative transform T for all
 * but sphere-sphere, to a kernel from primitivedistance.h. store maps the kernel's two points from
 * model 1's frame to world. LokcPrimitiveApproximateDistance picks the kernel by geometry ID and
 * retries with the models swapped when only the reverse order has a function.
 */
#include "kcd/src/primitives/ixprimitivedistance.h"

#include <cfloat>
#include <utility>

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/primitives/primitivedistance.h"

namespace {

// Both model transforms and T = T2 T1^-1; false (fatal error 18) without one.
bool pairFrames(const LokcModelPair *pair, const lsTransform **t1, const lsTransform **t2, lsTransform *relative,
                const char *context)
{
    // Both transforms are checked before either is read, so a failure leaves the outputs
    // untouched; context names the calling function in the error report.
    if (!pair->model1->mGlobalTM || !pair->model2->mGlobalTM) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullTransform, context);
        return false;
    }
    *t1 = lsTransformFromMatrix(pair->model1->mGlobalTM);
    *t2 = lsTransformFromMatrix(pair->model2->mGlobalTM);
    // Only the sphere-sphere function passes null here, because it works with the two world
    // translations directly and needs no relative transform.
    if (relative)
        relative->multiply(**t2, **t1);
    return true;
}

// Stores a distance measured in model 1's frame.
void store(LokcDistanceResult *result, const lsTransform &t1, KaReal d, const lsVec3 &p1, const lsVec3 &p2)
{
    result->distance = d;
    result->upperBound = d;
    // The kernels return points in model 1's local frame, and t1 carries them to world
    // coordinates.
    t1.transformPoint(p1, result->point1);
    t1.transformPoint(p2, result->point2);
}

lsVec3 halfExtents(LokcGeometry *box)
{
    // The box's radii are its three half-extents, so the box spans [-h, h] about model 1's origin.
    const KaReal *h = LokcBoxGetRadii(box);
    return lsVec3(h[0], h[1], h[2]);
}

typedef int (*PairDistanceFn)(LokcModelPair *, LokcDistanceResult *);

// Each pair is listed in one order only. For (Sphere, Box) this returns null, and the dispatcher
// then retries as (Box, Sphere).
PairDistanceFn pairFunction(int a, int b)
{
    if (a == kLokcGeometrySphere && b == kLokcGeometrySphere)
        return LokcSphereSphereDistance;
    if (a == kLokcGeometryBox && b == kLokcGeometrySphere)
        return LokcBoxSphereDistance;
    if (a == kLokcGeometryBox && b == kLokcGeometryBox)
        return LokcBoxBoxDistance;
    if (a == kLokcGeometryBox && b == kLokcGeometryCapsule)
        return LokcBoxCapsuleDistance;
    if (a == kLokcGeometryCapsule && b == kLokcGeometrySphere)
        return LokcCapsuleSphereDistance;
    if (a == kLokcGeometryCapsule && b == kLokcGeometryCapsule)
        return LokcCapsuleCapsuleDistance;
    if (a == kLokcGeometryCylinder && b == kLokcGeometrySphere)
        return LokcCylinderSphereDistance;
    return nullptr;
}

// The same seven ordered pairs as pairFunction; registration walks this table, so a new pair needs
// an entry in both places.
const int kPairs[7][2] = {
    {kLokcGeometrySphere, kLokcGeometrySphere},  {kLokcGeometryBox, kLokcGeometrySphere},
    {kLokcGeometryBox, kLokcGeometryBox},        {kLokcGeometryBox, kLokcGeometryCapsule},
    {kLokcGeometryCapsule, kLokcGeometrySphere}, {kLokcGeometryCapsule, kLokcGeometryCapsule},
    {kLokcGeometryCylinder, kLokcGeometrySphere},
};

} // namespace

int LokcSphereSphereDistance(LokcModelPair *pair, LokcDistanceResult *result)
{
    const lsTransform *t1, *t2;
    if (!pairFrames(pair, &t1, &t2, nullptr, "LokcSphereSphereDistance"))
        return 0;
    lsVec3 p1, p2;
    // The centres are the world translations, so p1 and p2 come out in world coordinates and store
    // is not needed.
    const KaReal d = SphereSphereDist(t1->translation(), LokcSphereGetRadius(pair->model1->mGeometry),
                                      t2->translation(), LokcSphereGetRadius(pair->model2->mGeometry), p1, p2);
    result->distance = d;
    result->upperBound = d;
    result->point1 = p1;
    result->point2 = p2;
    return 1;
}

int LokcBoxSphereDistance(LokcModelPair *pair, LokcDistanceResult *result)
{
    const lsTransform *t1, *t2;
    lsTransform T;
    if (!pairFrames(pair, &t1, &t2, &T, "LokcBoxSphereDistance"))
        return 0;
    lsVec3 p1, p2;
    // T's translation is the sphere centre in the box's frame, which is what the kernel measures
    // from the box at the origin.
    const KaReal d = BoxSphereDist(halfExtents(pair->model1->mGeometry),
                                   LokcSphereGetRadius(pair->model2->mGeometry), T.translation(), p1, p2);
    store(result, *t1, d, p1, p2);
    return 1;
}

int LokcBoxBoxDistance(LokcModelPair *pair, LokcDistanceResult *result)
{
    const lsTransform *t1, *t2;
    lsTransform T;
    if (!pairFrames(pair, &t1, &t2, &T, "LokcBoxBoxDistance"))
        return 0;
    lsVec3 p1, p2;
    const KaReal d =
        BoxBoxDist(halfExtents(pair->model1->mGeometry), halfExtents(pair->model2->mGeometry), T, p1, p2);
    store(result, *t1, d, p1, p2);
    return 1;
}

int LokcBoxCapsuleDistance(LokcModelPair *pair, LokcDistanceResult *result)
{
    const lsTransform *t1, *t2;
    lsTransform T;
    if (!pairFrames(pair, &t1, &t2, &T, "LokcBoxCapsuleDistance"))
        return 0;
    // Here the capsule is always model 2, the second shape of the (Box, Capsule) order.
    LokcGeometry *capsule = pair->model2->mGeometry;
    lsVec3 p1, p2;
    const KaReal d = BoxCapsuleDist(halfExtents(pair->model1->mGeometry), LokcCapsuleGetRadius(capsule),
                                    LokcCapsuleGetHalfLength(capsule), T, p1, p2);
    store(result, *t1, d, p1, p2);
    return 1;
}

int LokcCapsuleSphereDistance(LokcModelPair *pair, LokcDistanceResult *result)
{
    const lsTransform *t1, *t2;
    lsTransform T;
    if (!pairFrames(pair, &t1, &t2, &T, "LokcCapsuleSphereDistance"))
        return 0;
    // The capsule is model 1, so T's translation places the sphere centre in the capsule's own
    // frame.
    LokcGeometry *capsule = pair->model1->mGeometry;
    lsVec3 p1, p2;
    const KaReal d = CapsuleSphereDist(LokcCapsuleGetRadius(capsule), LokcCapsuleGetHalfLength(capsule),
                                       LokcSphereGetRadius(pair->model2->mGeometry), T.translation(), p1, p2);
    store(result, *t1, d, p1, p2);
    return 1;
}

int LokcCapsuleCapsuleDistance(LokcModelPair *pair, LokcDistanceResult *result)
{
    const lsTransform *t1, *t2;
    lsTransform T;
    if (!pairFrames(pair, &t1, &t2, &T, "LokcCapsuleCapsuleDistance"))
        return 0;
    LokcGeometry *c1 = pair->model1->mGeometry, *c2 = pair->model2->mGeometry;
    lsVec3 p1, p2;
    const KaReal d = CapsuleCapsuleDist(LokcCapsuleGetRadius(c1), LokcCapsuleGetHalfLength(c1),
                                        LokcCapsuleGetRadius(c2), LokcCapsuleGetHalfLength(c2), T, p1, p2);
    store(result, *t1, d, p1, p2);
    return 1;
}

int LokcCylinderSphereDistance(LokcModelPair *pair, LokcDistanceResult *result)
{
    const lsTransform *t1, *t2;
    lsTransform T;
    if (!pairFrames(pair, &t1, &t2, &T, "LokcCylinderSphereDistance"))
        return 0;
    // The cylinder is model 1, and the sphere centre is taken from T as in the capsule-sphere
    // case.
    LokcGeometry *cylinder = pair->model1->mGeometry;
    lsVec3 p1, p2;
    const KaReal d = CylinderSphereDist(LokcCylinderGetRadius(cylinder), LokcCylinderGetHalfHeight(cylinder),
                                        LokcSphereGetRadius(pair->model2->mGeometry), T.translation(), p1, p2);
    store(result, *t1, d, p1, p2);
    return 1;
}

void LokcPrimitiveApproximateDistance(LokcModelPair *pair, LokcDistanceRequest *, LokcDistanceResult *result)
{
    // Dispatch uses the geometries' mID values. For a (Sphere, Box) pair the direct lookup fails
    // and the reversed lookup finds LokcBoxSphereDistance.
    const int a = pair->model1->mGeometry->mID, b = pair->model2->mGeometry->mID;
    if (PairDistanceFn direct = pairFunction(a, b)) {
        direct(pair, result);
        return;
    }
    if (PairDistanceFn reversed = pairFunction(b, a)) {
        // The swap is done on a copy, so the caller's pair keeps its order while the kernel sees
        // the model order it expects.
        LokcModelPair swapped = *pair;
        std::swap(swapped.model1, swapped.model2);
        // Points are swapped back only on success. A missing transform writes nothing, so there is
        // nothing to swap.
        if (reversed(&swapped, result))
            std::swap(result->point1, result->point2);
        return;
    }
    // An unsupported pair gets the largest double as distance and its negative as upper bound; the
    // points are left as they were.
    result->distance = DBL_MAX;
    result->upperBound = -DBL_MAX;
}

void LokcRegisterPrimitiveApproximateDistances(void)
{
    // Each row supplies the two type IDs of one ordered pair, all mapped to the same dispatcher.
    for (const int *p : kPairs)
        LokcInteractionTableSetApproximateDistanceFn(p[0], p[1], LokcPrimitiveApproximateDistance);
}

// No separate exact-distance functions are installed; this only forwards to the approximate
// registration.
void LokcRegisterPrimitiveDistances(void) { LokcRegisterPrimitiveApproximateDistances(); }
