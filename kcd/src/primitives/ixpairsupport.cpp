/*
 * Out-of-line helpers shared by the primitive pair tests: the summed tolerance, a model's
 * velocity, the reports for a missing transform or request, and the first model's pose in the
 * second's frame. The inline LokcPairHasTransforms and LokcPairTouchWantsContacts in the header
 * fall through to the two report functions here only in their uncommon cases.
 */
#include "kcd/src/primitives/ixpairsupport.h"

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"

KaReal LokcPairTolerance(const LokcModelPair *pair)
{
    return pair->model1->mContactTolerance + pair->model2->mContactTolerance;
}

lsVec3 LokcPairLinearVelocity(const LokcModel *model)
{
    const KaReal *v = model->mLinearVelocity;
    // A null velocity pointer reads as a model at rest.
    return v ? lsVec3(v[0], v[1], v[2]) : lsVec3(0, 0, 0);
}

bool LokcPairReportMissingTransform(LokcIntersectResult *result)
{
    if (KA_DEBUG)
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "lsTransform");
    LokcIntersectResultClear(result);
    return false;
}

bool LokcPairContactsWanted(LokcModelPair *pair, const LokcIntersectResult *result, const char *context,
                            int *wanted)
{
    const LokcRequest *request = pair->request;
    if (!request) {
        if (KA_DEBUG)
            LokcError(gLokcCoreErrorList, kLokcErrorPairWithoutRequest, context);
        *wanted = 0;
        return false;
    }
    *wanted = request->contactMaxCount < result->contactMaxCount ? request->contactMaxCount
                                                                 : result->contactMaxCount;
    return true;
}

bool LokcPairTouchWantsContactsReport(LokcModelPair *pair, const LokcIntersectResult *result, const char *context,
                                      int *wanted)
{
    // The first test already returns for a pair without request, so pair->request is non-null on
    // the second; a request for 0 or fewer ends here with wanted already set.
    if (!LokcPairContactsWanted(pair, result, context, wanted) || pair->request->contactMaxCount <= 0)
        return false;
    if (result->contactMaxCount < 1) {
        // Contacts asked for and no room for one: the caller hears of it in
        // either configuration, and the touch stands without contacts.
        LokcPairReportResultFull();
        *wanted = 0;
        return false;
    }
    return *wanted > 0;
}

void LokcPairReportResultFull() { LokcError(gLokcCoreErrorList, kLokcErrorContactPoolFull, ""); }

lsTransform LokcPairFirstInSecond(const LokcModelPair *pair)
{
    const lsTransform &T1 = *lsTransformFromMatrix(pair->model1->mGlobalTM);
    const KaReal *secondTM = LokcModelGetTransformPtr(pair->model2);
    lsTransform T;
    if (secondTM)
        T.multiply(T1, *lsTransformFromMatrix(secondTM));
    else
        T = T1;
    return T;
}
