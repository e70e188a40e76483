/*
 * Measures a composite model against another model by querying each enabled element through the
 * ordinary approximate-distance dispatch and folding the nearest answer into the caller's result.
 * Registration installs a wrapper for the composite against every type id, so the dispatch calls
 * back here with the composite as model 1.
 */
#include "kcd/src/util/kcdcompositedistance.h"

#include <cfloat>
#include <utility>

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/util/kcdcompositegeometry.h"

namespace {

// Drops the element count so the function matches the void form stored in the interaction table.
void compositeApproximateDistance(LokcModelPair *pair, LokcDistanceRequest *request, LokcDistanceResult *result)
{
    LokcCompositeApproximateDistance(pair, request, result);
}

} // namespace

int LokcCompositeRegisterDistance(void)
{
    const int composite = LokcCompositeGetTypeId();
    const int size = LokcGeometryGetTypeTableSize();
    for (int type = 0; type < size; ++type)
        LokcInteractionTableSetApproximateDistanceFn(composite, type, compositeApproximateDistance);
    return 1;
}

int LokcCompositeApproximateDistance(LokcModelPair *pair, LokcDistanceRequest *request, LokcDistanceResult *result)
{
#ifdef ZK_DEBUG
    if (pair->model1->mGeometry->mID != LokcCompositeGetTypeId())
        LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyFatal,
                  "Assertion failed: ((p->model1->mGeometry)->mID) == LokcCompositeGetTypeId()");
#endif
    // The result points at the queried pair, which is rewritten below: read
    // its models first.
    LokcModel *const compositeModel = pair->model1;
    LokcModel *const other = pair->model2;
    LokcGeometry *composite = compositeModel->mGeometry;
    const int count = LokcCompositeGetElementCount(composite);
    for (int i = 0; i < count; ++i) {
        LokcModel *element = LokcCompositeGetElementModel(composite, i);
        if (!element || element->mTemporaryDisabledStatus != 0)
            continue;
        LokcModelPair elementPair;
        LokcModelPairInit(&elementPair, element, other);
        LokcHello(&elementPair);
        // Primed to DBL_MAX with triangles -1, so each element's query starts from no bound, apart
        // from the caller's values.
        LokcDistanceResult elementResult{};
        elementResult.distance = DBL_MAX;
        elementResult.upperBound = DBL_MAX;
        elementResult.triangle1 = elementResult.triangle2 = -1;
        const int measured = LokcApproximateDistance(&elementPair, request, &elementResult);
        // After setup the pair may hold the element as model 2; its points and triangles are then
        // read crosswise below.
        const bool swapped = elementPair.model1 != element;
        LokcGoodbye(&elementPair);
        if (!measured)
            continue;
        // Comparing against the running result makes the caller's starting distance a cutoff, and
        // the nearest element wins. On a tie the earlier value stays.
        if (elementResult.distance < result->distance) {
            if (result->pair) {
                result->pair->model1 = element;
                result->pair->model2 = other;
            }
            result->distance = elementResult.distance;
            result->upperBound = elementResult.upperBound;
            result->point1 = swapped ? elementResult.point2 : elementResult.point1;
            result->point2 = swapped ? elementResult.point1 : elementResult.point2;
            result->triangle1 = swapped ? elementResult.triangle2 : elementResult.triangle1;
            result->triangle2 = swapped ? elementResult.triangle1 : elementResult.triangle2;
        } else if (elementResult.upperBound < result->upperBound) {
            result->upperBound = elementResult.upperBound;
        }
    }
    return count;
}
