#include "kcd/src/primitives/ixboxplane.h"

#include <cmath>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/primitives/ixclipsegment.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdplane.h"

namespace {

const char kBoxPlaneContext[] = "BoxPlane";

// Room for the candidate points and raw contacts; 16 are made at most.
enum { kBoxPlaneMaxPoints = 24 };

// A box axis counts as parallel to the plane below this z component.
const KaReal kBoxPlaneParallel = 0.0001;
// Only points deeper than this fraction of the box's depth are contacts.
const KaReal kBoxPlaneDepthFraction = 0.01;
// A separation within this fraction of the box's size and distance from the
// plane's origin of zero is an exact touch, whatever sign rounding gave it.
const KaReal kBoxPlaneRoundingFraction = 1e-12;

const uint16_t kPlaneFaceHigh = 0x0200;

// The points of the box (centre t, axes u_k, half extents `radii`, in the
// plane's frame) at or below the height `level`, from `points` on; returns
// one past the last. The twelve edges t +- a_i u_i +- a_j u_j + s a_k u_k,
// s in [-1, 1], clipped to z <= level: both ends of the four edges along u_2
// and only the cut ends of the others, so each vertex below once and each
// crossing once (at most 16 points).
lsVec3 *clipBelow(lsVec3 *points, const lsVec3 &t, const lsVec3 *u, const KaReal *radii, KaReal level)
{
    lsVec3 *cursor = points;
    lsVec3 centre = t;
    centre.z -= level;
    for (int k = 0; k < 3; ++k) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        const lsVec3 d = u[k] * radii[k];
        const KaReal invDz = d.z != 0 ? 1 / d.z : 0;
        for (int corner = 0; corner < 4; ++corner) {
            const KaReal si = (corner & 1) ? 1 : -1;
            const KaReal sj = (corner & 2) ? 1 : -1;
            lsVec3 start = centre;
            start.addScaled(si * radii[i], u[i]);
            start.addScaled(sj * radii[j], u[j]);
            if (k == 2)
                emitPlaneClipEnds(cursor, start, d, invDz);
            else
                emitPlaneClipInterior(cursor, start, d, invDz);
        }
    }
    if (level != 0)
        for (lsVec3 *p = points; p < cursor; ++p)
            p->z += level;
    return cursor;
}

} // namespace

int LokcBoxPlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    if (!LokcPairHasTransforms(pair, result, true, false))
        return 0;
    const lsTransform &boxTM = *lsTransformFromMatrix(pair->model1->mGlobalTM);
    const KaReal *radii = LokcBoxGetRadii(pair->model1->mGeometry);
    const KaReal *planeMatrix = pair->model2->mGlobalTM;

    // The box in the plane's frame: axes u_k and centre t.
    lsTransform rel;
    if (planeMatrix)
        rel.multiply(boxTM, *lsTransformFromMatrix(planeMatrix));
    else
        rel = boxTM;
    lsVec3 u[3];
    for (int k = 0; k < 3; ++k)
        u[k] = rel.axis(k);
    const lsVec3 t = rel.translation();

    // The height of the box's lowest point above the plane.
    const KaReal separation =
        t.z - (radii[0] * std::fabs(u[0].z) + radii[1] * std::fabs(u[1].z) + radii[2] * std::fabs(u[2].z));
    const KaReal tolerance = LokcPairTolerance(pair);
    if (separation > tolerance)
        return 0;

    int wanted;
    if (!LokcPairTouchWantsContacts(pair, result, kBoxPlaneContext, &wanted))
        return 1;

    int parallel = 0;
    for (int k = 0; k < 3; ++k)
        parallel += std::fabs(u[k].z) < kBoxPlaneParallel;
    const uint16_t dims = static_cast<uint16_t>(parallel | kPlaneFaceHigh);

    lsVec3 points[kBoxPlaneMaxPoints];
    int pointCount = static_cast<int>(clipBelow(points, t, u, radii, 0) - points);
    // A box exactly on the plane: separation 0 to rounding, whichever sign
    // rounding gave it.
    const KaReal rounding =
        kBoxPlaneRoundingFraction * (t.norm() + std::sqrt(radii[0] * radii[0] + radii[1] * radii[1] + radii[2] * radii[2]));
    const bool exactTouch = std::fabs(separation) <= rounding;
    if (pointCount == 0 && !exactTouch)
        return 0;

    lsVec3 normal(0, 0, 1);
    if (planeMatrix)
        normal = lsTransformFromMatrix(planeMatrix)->axis(2);
    result->normal = normal;

    LokcContact raw[kBoxPlaneMaxPoints];
    int count = 0;
    const auto keep = [&](const lsVec3 &p) {
        LokcContact &c = raw[count++];
        c = LokcContact{};
        if (planeMatrix)
            lsTransformFromMatrix(planeMatrix)->transformPoint(p, c.position);
        else
            c.position = p;
        c.normal = normal;
        c.separation = p.z;
        c.dims = dims;
    };
    for (int p = 0; p < pointCount; ++p)
        if (points[p].z < kBoxPlaneDepthFraction * separation)
            keep(points[p]);
    // A box exactly on the plane has no point below 1% of its depth. The
    // points the clipping found are where it rests on the plane; when
    // rounding put its lowest points a hair above the plane and it found
    // none, its points below the plane raised by the rounding give them.
    // Each is a contact of separation its height (0 to rounding). Without
    // them a box resting exactly on the plane would get its contacts only
    // once it had fallen into it.
    if (count == 0 && exactTouch) {
        if (pointCount == 0)
            pointCount = static_cast<int>(clipBelow(points, t, u, radii, rounding) - points);
        for (int p = 0; p < pointCount; ++p)
            keep(points[p]);
    }
    if (count > 0)
        LokcContactSimplify(normal, raw, count, result);
    if (result->contactCount > result->contactMaxCount)
        LokcPairReportResultFull();
    return result->contactCount > 0;
}

int LokcBoxPlaneSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result)
{
    result->pair = pair;
    result->safeTime = timeStep;
    LokcModel *box = pair->model1;
    LokcModel *plane = pair->model2;
    if (!box->mGeometry || box->mGeometry->mID != LokcBoxGetTypeId() || !plane->mGeometry ||
        plane->mGeometry->mID != LokcPlaneGetTypeId()) {
        if (KA_DEBUG)
            KaDebug(0, "LokcBoxPlaneSafeTime: the pair is not a box and a plane.\n");
        return 0;
    }
    if (!box->mGlobalTM)
        return 0;
    KaVector3 n;
    LokcPlaneGetNormal(plane->mGeometry, plane->mGlobalTM, n);
    const KaVector3 down = {-n[0], -n[1], -n[2]};
    KaVector3 lowest;
    LokcBoxGetExtremePoint(box->mGeometry, box->mGlobalTM, down, lowest);
    const KaReal c = LokcPlaneGetDistanceToPoint(plane->mGeometry, plane->mGlobalTM, lowest);
    if (c < 0) {
        result->safeTime = 0;
        return 1;
    }
    const lsVec3 towards(down[0], down[1], down[2]);
    const KaReal speed = towards.dot(LokcPairLinearVelocity(box) - LokcPairLinearVelocity(plane));
    if (speed == 0) { // never closer (at rest on the plane: touching now)
        if (c > 0)
            return 0;
        result->safeTime = 0;
        return 1;
    }
    const KaReal time = c / speed;
    if (timeStep < time)
        return 0;
    result->safeTime = time >= 0 ? time : 0;
    return 1;
}

int LokcBoxPlaneRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcBoxPlaneIntersect;
    interactions.pathIntersectFn = LokcPathIntersectBySafeTime;
    interactions.safetimeFn = LokcBoxPlaneSafeTime;
    LokcInteractionTableSetElement(LokcBoxGetTypeId(), LokcPlaneGetTypeId(), &interactions, nullptr);
    return 1;
}
