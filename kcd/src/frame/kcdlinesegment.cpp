/*
 * These are front ends for line-segment queries: each one resolves the model's geometry type to
 * its registered function and then adjusts the result. LokcModelLineSegment checks its arguments
 * and presets the result. The filtered variant sends composites to the composite walker and
 * everything else to LokcModelLineSegment. The unchecked variant skips all checks and resets the
 * result's inputs.
 */
#include "kcd/src/frame/kcdlinesegment.h"

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdcompositemodel.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/util/kcdcompositeinteractions.h"

int LokcModelLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *result)
{
    if (!model) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidModel, "LokcModelLineSegment");
        return 0;
    }
    if (!p0 || !p1 || !result) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcModelLineSegment");
        return 0;
    }
    // Preset because a type's function leaves the result alone on a miss.
    result->model = model;
    result->primitiveModel = nullptr;
    LokcLineSegmentFn function = model->mGeometry ? LokcGetLineSegmentFn(model->mGeometry->mID) : nullptr;
    const int hit = function ? function(model, p0, p1, result) : 0;
    // On a miss, the caller's face hint must not be left looking like a hit triangle.
    if (!hit)
        result->faceIndex = -1;
    return hit;
}


int LokcModelLineSegmentWithFilter(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                                   LokcLineSegmentElementFilterFn filter, void *data,
                                   LokcLineSegmentResult *result)
{
    if (!model) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidModel, "LokcModelLineSegmentWithFilter");
        return 0;
    }
    // Non-composites go straight to LokcModelLineSegment, which checks the points and the result
    // itself.
    if (!LokcModelIsComposite(model))
        return LokcModelLineSegment(model, p0, p1, result);
    if (!p0 || !p1 || !result) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcModelLineSegmentWithFilter");
        return 0;
    }
    result->model = model;
    result->primitiveModel = nullptr;
    const int hit = LokcCompositeLineSegment(model, p0, p1, filter, data, result);
    if (!hit)
        result->faceIndex = -1;
    return hit;
}

int LokcModelLineSegmentNoCheck(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                                LokcLineSegmentResult *result)
{
    // Overwrites the caller's face hint and first-hit flag, so those inputs have no effect here;
    // the result's model is not set.
    result->primitiveModel = nullptr;
    result->faceIndex = -1;
    result->acceptFirstHit = 0;
    LokcLineSegmentFn function = model->mGeometry ? LokcGetLineSegmentFn(model->mGeometry->mID) : nullptr;
    return function ? function(model, p0, p1, result) : 0;
}
