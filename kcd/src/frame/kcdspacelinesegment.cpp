/*
 * Answers line-segment queries against a whole space. Each public query checks its arguments once.
 * It then walks the space's handles in ascending order through forEachModel and gives every
 * surviving model to LokcModelLineSegmentNoCheck, with a result that freshResult has reset. The
 * all-hits query stops as soon as its buffer is full. The nearest queries keep the smallest
 * strictly smaller distance, using 1e25 as the no-hit marker.
 */
#include "kcd/src/frame/kcdspacelinesegment.h"

#include "kcd/src/frame/kcdcxspace.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/frame/kcdmodel.h"

namespace {

// Reports the invalid-space error for a null space, or the null-argument error for a null point or
// result pointer, naming the caller passed as `name`, and then returns false.
bool spaceLineSegmentCheckArguments(LokcSpace space, const KaVector3 p0, const KaVector3 p1, const void *result,
                                    const char *name)
{
    if (!space) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidSpace, name);
        return false;
    }
    if (!p0 || !p1 || !result) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, name);
        return false;
    }
    return true;
}

// Calls `visit` with every model the space holds under a valid handle that
// names the space and the handle back; stops when visit returns false.
template <class Visit> void forEachModel(LokcSpace space, Visit visit)
{
    const int capacity = space->GetMaxModelCount();
    for (int handle = 0; handle < capacity; ++handle) {
        if (!space->IsValidHandle(handle))
            continue;
        LokcModel *model = space->GetModel(handle);
        // A handle the space accepts is still skipped when its slot holds no model, or a model
        // recorded under another handle or space.
        if (!model || model->mHandle != handle || model->mSpace != space)
            continue;
        if (!visit(model))
            return;
    }
}

// Reset before each model's query so that no field from an earlier model carries into a hit; its
// distance is the same 1e25 that the nearest queries compare against.
LokcLineSegmentResult freshResult()
{
    LokcLineSegmentResult r;
    r.model = nullptr;
    r.position.clear();
    r.normal.clear();
    r.distance = 1e25;
    r.primitiveModel = nullptr;
    r.faceIndex = -1;
    r.acceptFirstHit = 0;
    return r;
}

} // namespace

int LokcSpaceLineSegmentAll(LokcSpace space, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *results,
                            int count)
{
    if (!spaceLineSegmentCheckArguments(space, p0, p1, results, "LokcSpaceLineSegmentAll"))
        return 0;
    int written = 0;
    forEachModel(space, [&](LokcModel *model) {
        // Checked before querying, so a count of 0 or less writes nothing and tests no model.
        if (written >= count)
            return false;
        LokcLineSegmentResult r = freshResult();
        if (LokcModelLineSegmentNoCheck(model, p0, p1, &r)) {
            r.model = model;
            results[written++] = r;
        }
        // Returning false once the buffer fills skips the remaining handles: with count 2 and hits
        // at handles 1, 4 and 7, handles 1 and 4 are written and 7 is never tested.
        return written < count;
    });
    return written;
}

bool LokcSpaceLineSegmentNearest(LokcSpace space, const KaVector3 p0, const KaVector3 p1,
                                 LokcLineSegmentResult *result)
{
    if (!spaceLineSegmentCheckArguments(space, p0, p1, result, "LokcSpaceLineSegmentNearest"))
        return false;
    // Any real hit must be strictly smaller to replace this, so on a tie the lower handle's hit
    // stays.
    result->distance = 1e25;
    forEachModel(space, [&](LokcModel *model) {
        LokcLineSegmentResult r = freshResult();
        if (LokcModelLineSegmentNoCheck(model, p0, p1, &r) && r.distance < result->distance) {
            *result = r;
            result->model = model;
        }
        return true;
    });
    return result->distance < 1e25;
}

bool LokcSpaceLineSegmentNearestFiltered(LokcSpace space, const KaVector3 p0, const KaVector3 p1,
                                         LokcSpaceLineSegmentFilterFn filter, void *userData,
                                         LokcLineSegmentResult *result)
{
    if (!spaceLineSegmentCheckArguments(space, p0, p1, result, "LokcSpaceLineSegmentNearestFiltered"))
        return false;
    result->distance = 1e25;
    forEachModel(space, [&](LokcModel *model) {
        // A null filter accepts every model, and a rejected model is never queried.
        if (filter && !filter(model, userData))
            return true;
        LokcLineSegmentResult r = freshResult();
        if (LokcModelLineSegmentNoCheck(model, p0, p1, &r) && r.distance < result->distance) {
            // Fields are copied one by one, so faceIndex and acceptFirstHit keep whatever the
            // caller's result held.
            result->position = r.position;
            result->normal = r.normal;
            result->distance = r.distance;
            result->primitiveModel = r.primitiveModel;
            result->model = model;
        }
        return true;
    });
    return result->distance < 1e25;
}
