#include "kcd/src/primitives/ixcapsuletrianglelist.h"

#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/mesh/cxtriangle.h"
#include "kcd/src/mesh/cxtrianglecontacts.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/ixtrianglecontactbuffer.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdtrianglelist.h"

namespace {

// The raw contacts gathered before the reduction (stack room for them and the
// generator's spare slots).
const int kCapsuleTriangleListRawContacts = 64;

} // namespace

int LokcCapsuleTriangleListIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    result->normal.clear();
    if (!LokcPairHasTransforms(pair, result, true, true))
        return 0;
    LokcTriangleList *list = static_cast<LokcTriangleList *>(pair->model2->mGeometry);
    list->mUserTriangleCount = 0;
    const lsTransform &T1 = *lsTransformFromMatrix(pair->model1->mGlobalTM);
    const lsTransform &T2 = *lsTransformFromMatrix(pair->model2->mGlobalTM);
    LokcGeometry *capsule = pair->model1->mGeometry;
    const KaReal r = LokcCapsuleGetRadius(capsule), h = LokcCapsuleGetHalfLength(capsule);
    lsTransform capsuleInList;
    capsuleInList.multiply(T1, T2);
    KaVector3 min, max;
    LokcInterval interval;
    LokcGeometryGetAABB(capsule, capsuleInList.elements(), min, max, interval);
    if (!list->mBoxGenerator)
        return 0;
    list->mBoxGenerator(pair, min, max, nullptr);
    if (list->mUserTriangleCount == 0 || !list->mUserTriangles)
        return 0;
    const int m = list->mUserTriangleCount < list->mUserTriangleCapacity ? list->mUserTriangleCount
                                                                          : list->mUserTriangleCapacity;
    // A pair without request (reported) touches without contacts, as the
    // other capsule pairs do: the walk stops at the first triangle touched.
    int wanted;
    LokcPairContactsWanted(pair, result, "CapTriList", &wanted);
    const KaReal tolerance = LokcPairTolerance(pair);

    // The triangles' contacts go to a raw buffer first: a result of a few
    // contacts could not take a triangle's (up to four beyond the edge
    // contacts), and only the reduction knows which of them to keep (the
    // deepest first).
    LokcTriangleContactBuffer buffer(kCapsuleTriangleListRawContacts, kLokcCapsuleTriangleUncheckedContacts);
    LokcIntersectResult raw = *result;
    raw.contacts = buffer.contacts();
    raw.contactMaxCount = buffer.size();
    raw.contactCount = 0;
    raw.groupCount = 0;
    raw.normal.clear();

    lsVec3 corners[3];
    CxTriangle work;
    for (int i = 0; i < 3; ++i)
        work.vertex[i] = &corners[i];
    for (int i = 0; i < m && raw.contactCount < raw.contactMaxCount; ++i) {
        const LokcUserTriangle &user = list->mUserTriangles[i];
        for (int k = 0; k < 3; ++k)
            T2.transformPoint(lsVec3(user.vertex[k][0], user.vertex[k][1], user.vertex[k][2]), corners[k]);
        if (user.edgeValue[0])
            for (int k = 0; k < 3; ++k) {
                work.edgeCosines[k] = *user.edgeValue[k];
                work.edgeSines[k] = *user.edgeValue[3 + k];
            }
        else {
            work.edgeCosines.set(-2, -2, -2);
            work.edgeSines.set(0, 0, 0);
        }
        T2.transformVector(lsVec3(user.normal[0], user.normal[1], user.normal[2]), work.normal);
        work.computeEdges();
        work.index = user.index;
        AddCapsuleTriangleContacts(&raw, work, r, h, T1, tolerance, kLokcCapsuleTriangleUncheckedContacts);
        if (wanted == 0 && raw.contactCount > 0) {
            LokcIntersectResultClear(result);
            return 1;
        }
    }
    if (raw.contactCount == 0)
        return 0;
    result->normal = raw.normal;
    if (raw.contactCount <= result->contactMaxCount) {
        // Room for all: the result holds them and is reduced in place when the
        // request asks for fewer.
        for (int i = 0; i < raw.contactCount; ++i)
            result->contacts[i] = raw.contacts[i];
        result->contactCount = raw.contactCount;
        if (wanted < result->contactCount)
            LokcContactSimplifyResult(result);
    } else {
        LokcContactSimplifyAndKeepNormal(raw.normal, raw.contacts, raw.contactCount, result, "CapTriList");
    }
    LokcVec3NormalizeOrX(result->normal);
    return 1;
}

int LokcCapsuleTriangleListRegister(void)
{
    LokcInteractions record;
    LokcInteractionsClear(&record);
    record.intersectFn = LokcCapsuleTriangleListIntersect;
    LokcInteractionTableSetElement(kLokcGeometryCapsule, kLokcGeometryTriangleList, &record, nullptr);
    return 1;
}
