/*
 * Turns the candidate points of a primitive pair test into contacts once an axis is chosen, and
 * gathers the pair's frames and tolerance before the test. LokcPrimitivePairFrames runs first; its
 * T1 goes into the LokcPrimitiveAxisResult that LokcPrimitiveKeepCandidates reads to map
 * candidates to world, filter them by depth and reduce them with LokcContactSimplify.
 */
#include "kcd/src/primitives/ixprimitivecontacts.h"

#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdmodel.h"

int LokcPrimitiveKeepCandidates(LokcIntersectResult *result, const LokcPrimitiveAxisResult &axis, const lsVec3 *points,
                                int pointCount, bool stopAtCapacity)
{
    lsVec3 worldNormal;
    axis.T1->transformVector(axis.normal, worldNormal);
    result->normal = worldNormal;
    // Cleared before any candidate is read, so a call that keeps none leaves an empty result
    // carrying the new normal.
    result->contactCount = 0;
    result->groupCount = 0;

    LokcContact contacts[kLokcPrimitiveCandidateCount];
    int count = 0;
    // s is negative for an overlap, so keepBelow is too: with s = -0.5, keepBelow is -0.005 and a
    // candidate at depth -0.003 is skipped.
    const KaReal keepBelow = 0.01 * axis.separation;
    // The clamp keeps writes inside the fixed contacts array; candidates past it are dropped.
    if (pointCount > kLokcPrimitiveCandidateCount)
        pointCount = kLokcPrimitiveCandidateCount;
    auto keep = [&](const lsVec3 &p, KaReal separation) {
        LokcContact &contact = contacts[count++];
        axis.T1->transformPoint(p, contact.position);
        contact.normal = worldNormal;
        contact.separation = separation;
        contact.dims = axis.dims;
        contact.index1 = 0;
        contact.index2 = 0;
        contact.model1 = nullptr;
        contact.model2 = nullptr;
    };
    for (int i = 0; i < pointCount; ++i) {
        if (stopAtCapacity && count >= result->contactMaxCount)
            break;
        const KaReal depth = points[i].dot(axis.normal) - axis.supportOffset;
        if (!(depth < keepBelow))
            continue;
        const KaReal inside = axis.depthInFirst(points[i], axis.firstShape);
        // The more negative depth wins: a depth of -0.02 with 0.05 inside the first shape gives
        // -0.05.
        keep(points[i], depth < -inside ? depth : -inside);
    }
    // Nothing a hundredth of the overlap deep: the second shape is that thin
    // along the normal. Each candidate lies in both shapes, within the
    // overlap s of both surfaces.
    if (count == 0 && axis.separation < -1e-12 * axis.size) {
        for (int i = 0; i < pointCount; ++i) {
            if (stopAtCapacity && count >= result->contactMaxCount)
                break;
            keep(points[i], axis.separation);
        }
    }
    if (count == 0)
        return 0;
    count = LokcContactSimplify(worldNormal, contacts, count, result);
    result->contactCount = count;
    if (count > result->contactMaxCount)
        LokcError(gLokcCoreErrorList, kLokcErrorContactPoolFull, "");
    return count;
}

bool LokcPrimitivePairFrames(LokcModelPair *pair, LokcModel **model1, LokcModel **model2, const lsTransform **T1,
                             const lsTransform **T2, KaReal *tolerance)
{
    *model1 = pair->model1;
    *model2 = pair->model2;
    const KaReal *m1 = LokcModelGetTransformPtr(*model1);
    const KaReal *m2 = LokcModelGetTransformPtr(*model2);
    // Both transforms are required here, unlike LokcPairFirstInSecond, which accepts a second
    // model without one.
    if (!m1 || !m2) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "KaMatrix4Ptr");
        return false;
    }
    *T1 = lsTransformFromMatrix(m1);
    *T2 = lsTransformFromMatrix(m2);
    *tolerance = LokcModelGetContactTolerance(*model1) + LokcModelGetContactTolerance(*model2);
    return true;
}
