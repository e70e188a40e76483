#include "kcd/src/frame/kcdlinesegment.h"

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"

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
    result->model = model;
    result->primitiveModel = nullptr;
    LokcLineSegmentFn function = model->mGeometry ? LokcGetLineSegmentFn(model->mGeometry->mID) : nullptr;
    const int hit = function ? function(model, p0, p1, result) : 0;
    if (!hit)
        result->faceIndex = -1;
    return hit;
}

