#include "kcd/src/frame/kcdboundsahead.h"

#include <atomic>
#include <cstring>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kaworkers.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdsmallsort.h"
#include "kcd/src/frame/kcdthreadwork.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcone.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"

namespace {

// Fewest models worth a wave, handles per unit and models per thread: a
// model's bounds cost a few hundred instructions, but its record and its
// body's lines were last written on other processors, so each model waits
// for loads; more threads overlap more of them (1 000 models: eight
// threads, 0.035 ms a step against 0.04-0.055 ms on three).
const int kMinHandles = 256;
const int kHandlesPerUnit = 32;
const int kHandlesPerThread = 128;
const int kMaxUnits = 2048; // 65 536 handles

struct Unit {
    CxSmallSort *space;
    CxSpaceBoundsFn callback;
    KaReal *bounds;
    uint8_t *ready;
    int begin, end;
    KaReal time;
    bool refused; // a model whose bounds must be found in the update itself
    bool plain;   // every model of its handles plain (plainModel)
};

// The calling thread's wave (a block of its own, kcdthreadwork.h).
struct Wave {
    Unit units[kMaxUnits];
    KaWorkUnit wave[kMaxUnits];
};
thread_local Wave *tWave = nullptr;

// The calling thread's arrays by handle, grown to the largest space seen and
// released with the thread (or by LokcTerm).
struct Arrays {
    KaReal *bounds;
    uint8_t *ready;
    int capacity;
};
thread_local Arrays tArrays = {nullptr, nullptr, 0};
std::atomic<long> sAheadCount{0};

// What the last bounds wave on this thread found of its space's models: the
// space, and 1 every model plain, 0 not (null: nothing known).
struct PlainAnswer {
    const CxSmallSort *space;
    bool plain;
};
thread_local PlainAnswer tPlain = {nullptr, false};

// A model whose pair tests are built-in ones that only read the models,
// with no filter to ask and no path to follow.
bool plainModel(const LokcModel *model)
{
    if (!model || !model->mGeometry || model->mIntersectFilter || model->mPathIntersect)
        return false;
    const unsigned mask = 1u << kLokcGeometryPlane | 1u << kLokcGeometrySphere | 1u << kLokcGeometryBox |
                          1u << kLokcGeometryCylinder | 1u << kLokcGeometryCone | 1u << kLokcGeometryCapsule |
                          1u << kLokcGeometryRGHeightField | 1u << kLokcGeometryConvex |
                          1u << kLokcGeometryTriangleMesh;
    const int id = model->mGeometry->mID;
    return id >= 0 && id < 32 && ((mask >> id) & 1u) != 0;
}

void releaseArrays(void *object)
{
    Arrays *arrays = static_cast<Arrays *>(object);
    KaMemoryAPI.destroy(arrays->bounds);
    KaMemoryAPI.destroy(arrays->ready);
    arrays->bounds = nullptr;
    arrays->ready = nullptr;
    arrays->capacity = 0;
}

// The arrays with room for `capacity` handles; false when memory runs out
// or they could not be kept for LokcTerm (nothing kept then).
bool growArrays(int capacity)
{
    Arrays &arrays = tArrays;
    if (arrays.capacity >= capacity)
        return true;
    releaseArrays(&arrays);
    arrays.bounds = static_cast<KaReal *>(KaMemoryAPI.create(6 * sizeof(KaReal) * static_cast<size_t>(capacity)));
    arrays.ready = static_cast<uint8_t *>(KaMemoryAPI.create(static_cast<size_t>(capacity)));
    if (!arrays.bounds || !arrays.ready) {
        releaseArrays(&arrays);
        return false;
    }
    arrays.capacity = capacity;
    if (!LokcThreadWorkKeep(&arrays, releaseArrays)) {
        LokcThreadWorkReleaseNow(&arrays);
        releaseArrays(&arrays);
        return false;
    }
    return true;
}

// The bounds function of each type whose bounds read only the model.
bool builtInBounds(const LokcGeometry *geometry)
{
    if (!geometry)
        return false;
    const LokcGeometryGetAABBFn f = LokcGeometryGetBoundsFunction(geometry->mID);
    switch (geometry->mID) {
    case kLokcGeometrySphere:
        return f == LokcSphereGetBounds;
    case kLokcGeometryBox:
        return f == LokcBoxGetBounds;
    case kLokcGeometryCapsule:
        return f == LokcCapsuleGetBounds;
    case kLokcGeometryCylinder:
        return f == LokcCylinderGetBounds;
    case kLokcGeometryCone:
        return f == LokcConeGetBounds;
    case kLokcGeometryPlane:
        return f == LokcPlaneGetBounds;
    default:
        return false;
    }
}

void runUnit(void *argument, unsigned)
{
    Unit &unit = *static_cast<Unit *>(argument);
    bool plain = true;
    for (int handle = unit.begin; handle < unit.end; ++handle) {
        uint8_t &ready = unit.ready[handle];
        ready = 0;
        if (!unit.space->IsModelEnabled(handle)) {
            // Excluded from updates, but its pairs are still tested.
            if (unit.space->IsValidHandle(handle))
                plain = plain && plainModel(unit.space->GetModel(handle));
            continue;
        }
        LokcModel *model = unit.space->GetModel(handle);
        plain = plain && plainModel(model);
        if (!model || (model->mPreUpdate && model->mPreUpdate != LokcModelComposeTransforms) ||
            !builtInBounds(model->mGeometry)) {
            unit.refused = true;
            continue;
        }
        // As the space asks its callback: zeroed first.
        KaReal *b = unit.bounds + 6 * handle;
        std::memset(b, 0, 6 * sizeof(KaReal));
        unit.callback(model, b, b + 3, unit.time);
        ready = 1;
    }
    unit.plain = plain;
}

} // namespace

bool LokcSpaceBoundsAhead(CxSmallSort *space, KaReal time, CxSpaceBoundsFn ownCallback)
{
    tPlain.space = nullptr;
    if (!space || !ownCallback || space->GetBoundsCallback() != ownCallback)
        return false;
    const unsigned threadCount = KaWorkersGetThreadCount();
    const int capacity = space->GetMaxModelCount();
    const int used = capacity - space->GetFreeHandleCount();
    if (threadCount < 2 || used < kMinHandles || capacity > kMaxUnits * kHandlesPerUnit)
        return false;
    Wave *work = LokcThreadWorkRecord(tWave, "LokcSpacePathUpdateAll");
    if (!work || !growArrays(capacity))
        return false; // the update asks the callback
    const Arrays &arrays = tArrays;
    const int unitCount = (capacity + kHandlesPerUnit - 1) / kHandlesPerUnit;
    for (int u = 0; u < unitCount; ++u) {
        Unit &unit = work->units[u];
        unit.space = space;
        unit.callback = ownCallback;
        unit.bounds = arrays.bounds;
        unit.ready = arrays.ready;
        unit.begin = u * kHandlesPerUnit;
        unit.end = unit.begin + kHandlesPerUnit < capacity ? unit.begin + kHandlesPerUnit : capacity;
        unit.time = time;
        unit.refused = false;
        unit.plain = false;
        work->wave[u] = {runUnit, &unit};
    }
    unsigned threads = static_cast<unsigned>(used / kHandlesPerThread);
    if (threads > threadCount)
        threads = threadCount;
    KaWorkersRunOn(work->wave, unitCount, threads);
    bool plain = true, refused = false;
    for (int u = 0; u < unitCount; ++u) {
        plain = plain && work->units[u].plain;
        refused = refused || work->units[u].refused;
    }
    // A refused wave leaves host callbacks to the update, which could change
    // a model after it was looked at: no answer kept then.
    if (refused)
        return false;
    tPlain.space = space;
    tPlain.plain = plain;
    space->SetBoundsAhead(arrays.bounds, arrays.ready);
    sAheadCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

long LokcSpaceBoundsAheadGetCount(void) { return sAheadCount.load(std::memory_order_relaxed); }

bool LokcSpaceModelsPlain(CxSmallSort *space)
{
    if (!space)
        return false;
    if (tPlain.space == space) {
        tPlain.space = nullptr;
        return tPlain.plain;
    }
    // Not known from an update: every handle looked at here.
    const int capacity = space->GetMaxModelCount();
    for (int handle = 0; handle < capacity; ++handle)
        if (space->IsValidHandle(handle) && !plainModel(space->GetModel(handle)))
            return false;
    return true;
}
