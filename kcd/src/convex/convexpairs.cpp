/*
 * Pair tests of convex meshes against convex meshes, boxes, spheres, capsules and cylinders, plus
 * the pool of their per-pair GJK records. Hello takes a LokcConvexCache from the shared pool under
 * a mutex, and goodbye gives it back. Each test builds a GjkKaShape per model, wraps the GJK call
 * in GjkPairCall (clear, request, tolerance, capacity), and runs the cached GJK with contacts.
 * Boxes and capsules enter GJK through per-thread polyhedra that are rewritten on each call.
 * Registration makes the pool and its termination callback before any table element is set.
 */
#include "kcd/src/convex/convexpairs.h"

#include <cmath>
#include <mutex>
#include <new>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/convex/cnvhull.h"
#include "kcd/src/convex/convexlinesegment.h"
#include "kcd/src/convex/convexplane.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/frame/kcdthreadwork.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"

// Null until LokcConvexRegisterInteractions makes the pool, and again after LokcConvexTerminate;
// hello then reports exhaustion.
LokcConvexCachePool *gLokcConvexCachePool = nullptr;

namespace {

// The box hull (with its unit vertex positions, which fix the order Qhull
// gave the corners) and the capsule axis segment that boxes and capsules
// enter GJK through: one of each per thread, rewritten by every test on that
// thread, freed when the thread ends or by LokcTerm (kcdthreadwork.h).
struct SharedBoxHull {
    CnvPolyhedron *hull;
    lsVec3 unitPositions[8];
};
// Zero-initialised, so the first box test on a thread sees a null hull and builds it.
thread_local SharedBoxHull tSharedBoxHull = {};
thread_local CnvPolyhedron *tCapsuleSegmentPolyhedron = nullptr;

// Release callback handed to LokcThreadWorkKeep; the pointer is the thread's SharedBoxHull record.
void releaseSharedBoxHull(void *object)
{
    SharedBoxHull *shared = static_cast<SharedBoxHull *>(object);
    cnvDestroyPolyhedron(shared->hull);
    shared->hull = nullptr;
}

void releaseCapsuleSegment(void *object)
{
    CnvPolyhedron **poly = static_cast<CnvPolyhedron **>(object);
    cnvDestroyPolyhedron(*poly);
    *poly = nullptr;
}

// Hello and goodbye of convex pairs in different spaces may run at the same
// time on different threads: the pool they share takes turns.
std::mutex sCachePoolLock;

// ---- Pool ----

template <typename T>
T *createArray(size_t count)
{
    // Raw zeroed memory: no constructor runs, so the types made here must be usable when all zero
    // (null pointers, zero counts).
    return static_cast<T *>(KaMemoryAPI.createZeroed(sizeof(T) * count));
}

// ---- Pair tests ----

// The shape of a convex mesh model.
GjkKaShape convexShape(LokcModel *model)
{
    LokcGeometry *g = LokcModelGetGeometry(model);
    // The fourth member is the shape's size, here the bounding diameter, which cnvLengthScale uses
    // directly.
    return GjkKaShape{CxConvexGetPolyhedron(g), LokcModelGetTransformPtr(model), CxConvexGetFatness(g),
                      2 * static_cast<CxConvex *>(g)->boundingRadius};
}

// What every GJK test does around the GJK step: the request, the tolerance
// and the capacity, which is lowered to the request's count for the call and
// given back afterwards (never above the caller's array).
class GjkPairCall {
public:
    GjkPairCall(LokcModelPair *pair, LokcIntersectResult *result, const char *context)
        : result_(result), callerCapacity_(result->contactMaxCount)
    {
        // The result is cleared before anything else, so an early return leaves no stale contacts.
        LokcIntersectResultClear(result);
        cache_ = static_cast<LokcConvexCache *>(pair->pairData);
        request_ = pair->request;
        if (!request_) {
            LokcError(gLokcCoreErrorList, kLokcErrorPairWithoutRequest, context);
            return;
        }
        // The tolerance is the sum of both models' contact tolerances.
        tolerance_ = LokcModelGetContactTolerance(pair->model1) + LokcModelGetContactTolerance(pair->model2);
        // Example: caller capacity 8 and request count 3 give 3 for the call; a request count of
        // -2 gives 0; a request of 20 leaves 8.
        if (request_->contactMaxCount < callerCapacity_)
            result->contactMaxCount = request_->contactMaxCount < 0 ? 0 : request_->contactMaxCount;
    }
    // Restores the caller's capacity on every return path, including a missing request.
    ~GjkPairCall() { result_->contactMaxCount = callerCapacity_; }
    GjkPairCall(const GjkPairCall &) = delete;
    GjkPairCall &operator=(const GjkPairCall &) = delete;

    // A pair without cache (the pool could not give one) or request is
    // reported apart.
    bool ready() const { return cache_ && request_; }
    LokcConvexCache *cache() const { return cache_; }
    KaReal tolerance() const { return tolerance_; }
    // The request's raw count, which may be negative or above the capacity; GJK takes min(wanted,
    // capacity).
    int wanted() const { return request_->contactMaxCount; }

private:
    LokcIntersectResult *result_;
    int callerCapacity_;
    LokcConvexCache *cache_ = nullptr;
    LokcRequest *request_ = nullptr;
    KaReal tolerance_ = 0;
};

int cachedTest(LokcModelPair *pair, LokcIntersectResult *result, const GjkKaShape &a, const GjkKaShape &b,
               const char *context)
{
    GjkPairCall call(pair, result, context);
    // A null geometry arises when a shared box hull could not be made.
    if (!call.ready() || !a.geometry || !b.geometry)
        return 0;
    return GjkKaIntersectCached(result, &a, &b, call.tolerance(), call.cache(), call.wanted()) ? 1 : 0;
}

int registerElement(int first, int second, LokcIntersectFn intersect)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.helloFn = LokcConvexPairHello;
    interactions.goodbyeFn = LokcConvexPairGoodbye;
    interactions.intersectFn = intersect;
    LokcInteractionTableSetElement(first, second, &interactions, nullptr);
    return 1;
}

} // namespace

LokcConvexCache *LokcConvexCachePool::take()
{
    // An empty free stack is refilled with a new block of blockSize records before popping.
    if (freeTop == freeBegin && !grow(blockSize))
        return nullptr;
    return *--freeTop;
}

bool LokcConvexCachePool::grow(int n)
{
    if (n <= 0)
        return false;
    LokcConvexCache *block = createArray<LokcConvexCache>(size_t(n));
    // The new stack holds every record of the pool, old and new, so giveBack never needs to grow
    // it.
    LokcConvexCache **stack = createArray<LokcConvexCache *>(size_t(recordCount) + size_t(n));
    // Each directory node lists at most 100 blocks; a new node is pushed at the head when there is
    // none or the head is full.
    Directory *newDirectory = (!directory || directory->count == 100) ? createArray<Directory>(1) : nullptr;
    // Any failed allocation frees all three and leaves the pool as it was.
    if (!block || !stack || ((!directory || directory->count == 100) && !newDirectory)) {
        KaMemoryAPI.destroy(block);
        KaMemoryAPI.destroy(stack);
        KaMemoryAPI.destroy(newDirectory);
        return false;
    }
    if (newDirectory) {
        newDirectory->next = directory;
        directory = newDirectory;
    }
    directory->entries[directory->count].block = block;
    directory->entries[directory->count].count = n;
    ++directory->count;
    // The old stack is empty when the pool grows.
    KaMemoryAPI.destroy(freeBegin);
    recordCount += n;
    freeBegin = stack;
    freeTop = stack;
    for (int i = 0; i < n; ++i)
        *freeTop++ = &block[i];
    return true;
}

// No bound check: each record taken is given back at most once (goodbye nulls pairData), and the
// stack has room for all records.
void LokcConvexCachePool::giveBack(LokcConvexCache *cache) { *freeTop++ = cache; }

// Walks the directory chain freeing every block, then the free stack, leaving an empty pool that
// may grow again.
void LokcConvexCachePool::destroy()
{
    while (directory) {
        for (int i = 0; i < directory->count; ++i)
            KaMemoryAPI.destroy(directory->entries[i].block);
        Directory *next = directory->next;
        KaMemoryAPI.destroy(directory);
        directory = next;
    }
    KaMemoryAPI.destroy(freeBegin);
    freeBegin = freeTop = nullptr;
    recordCount = 0;
}

CnvPolyhedron *cnvSetSharedBoxHull(const KaReal halfExtents[3])
{
    SharedBoxHull &shared = tSharedBoxHull;
    if (!shared.hull) {
        const KaReal corners[24] = {1, 1,  1,  -1, 1,  1,  1, -1, 1,  -1, -1, 1,
                                    1, 1,  -1, -1, 1,  -1, 1, -1, -1, -1, -1, -1};
        // The hull of the unit cube's corners; its vertex order may differ from the input, hence
        // the stored unitPositions.
        CnvPolyhedron *hull = cnvComputeHull(8, corners, 1, nullptr);
        if (!hull || hull->vertices.count != 8) {
            cnvDestroyPolyhedron(hull);
            return nullptr;
        }
        // Hull order is recorded so that each later call only rescales the same eight vertices.
        for (int i = 0; i < 8; ++i)
            shared.unitPositions[i] = hull->vertices.head[i].position;
        shared.hull = hull;
        // Nothing may outlive the framework: without its release at
        // termination the hull goes at once (the failure is reported).
        if (!LokcThreadWorkKeep(&shared, releaseSharedBoxHull)) {
            LokcThreadWorkReleaseNow(&shared);
            return nullptr;
        }
    }
    // Example: half extents (1, 2, 3) turn the unit corner (-1, 1, -1) into (-1, 2, -3).
    for (int i = 0; i < 8; ++i) {
        const lsVec3 &u = shared.unitPositions[i];
        shared.hull->vertices.head[i].position.set(u.x * halfExtents[0], u.y * halfExtents[1], u.z * halfExtents[2]);
    }
    return shared.hull;
}

CnvPolyhedron *LokcConvexSharedCapsuleSegment(KaReal h)
{
    CnvPolyhedron *&segment = tCapsuleSegmentPolyhedron;
    if (!segment) {
        // Made once per thread with half length 1; every call then sets the half length h.
        segment = cnvCreateAxisSegmentPolyhedron(1);
        if (segment && !LokcThreadWorkKeep(&segment, releaseCapsuleSegment))
            LokcThreadWorkReleaseNow(&segment); // as the box hull
    }
    if (segment)
        cnvSetAxisSegmentPolyhedron(segment, h);
    return segment;
}

void *LokcConvexPairHello(LokcModelPair *pair)
{
    LokcConvexCache *cache = nullptr;
    {
        std::lock_guard<std::mutex> guard(sCachePoolLock);
        // A missing pool counts as exhausted.
        cache = gLokcConvexCachePool ? gLokcConvexCachePool->take() : nullptr;
    }
    if (!cache) {
        LokcError(gLokcCoreErrorList, kLokcErrorPairDataExhausted, "");
        pair->pairData = nullptr;
        return nullptr;
    }
    // A count of 0 marks the GJK state as not yet initialised, so a reused record starts fresh.
    cache->state.count = 0;
    pair->pairData = cache;
    // The non-null pair is the success value; pairData carries the record.
    return pair;
}

void LokcConvexPairGoodbye(LokcModelPair *pair)
{
    if (pair->pairData) {
        std::lock_guard<std::mutex> guard(sCachePoolLock);
        if (gLokcConvexCachePool)
            gLokcConvexCachePool->giveBack(static_cast<LokcConvexCache *>(pair->pairData));
    }
    // A second goodbye must not give the record back twice.
    pair->pairData = nullptr;
}

void LokcConvexTerminate(void)
{
    if (gLokcConvexCachePool) {
        gLokcConvexCachePool->destroy();
        KaMemoryAPI.destroy(gLokcConvexCachePool);
        gLokcConvexCachePool = nullptr;
    }
}

int LokcConvexRegisterInteractions(void)
{
    // A repeated registration keeps the existing pool and only re-registers.
    const bool created = !gLokcConvexCachePool;
    if (created) {
        LokcConvexCachePool *pool = createArray<LokcConvexCachePool>(1);
        if (!pool) {
            LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, "LokcConvexCachePool");
            return 0;
        }
        // Records are added 100 at a time; the zeroed pool starts with no directory, stack or
        // records.
        pool->blockSize = 100;
        gLokcConvexCachePool = pool;
    }
    // Without its termination callback (memory, reported) a cache pool made
    // here would outlive the framework: it goes at once.
    if (!LokcAddTerminationCallback(LokcConvexTerminate)) {
        if (created)
            LokcConvexTerminate();
        return 0;
    }
    LokcConvexConvexRegister();
    LokcBoxConvexRegister();
    LokcSphereConvexRegister();
    LokcCylinderConvexRegister();
    LokcConvexPlaneRegister();
    LokcConvexRegisterLineSegment();
    return 1;
}

int LokcConvexConvexRegister(void)
{
    return registerElement(LokcConvexMeshGetTypeId(), LokcConvexMeshGetTypeId(), LokcConvexConvexIntersect);
}

int LokcBoxConvexRegister(void)
{
    return registerElement(LokcBoxGetTypeId(), LokcConvexMeshGetTypeId(), LokcBoxConvexIntersect);
}

int LokcSphereConvexRegister(void)
{
    return registerElement(LokcSphereGetTypeId(), LokcConvexMeshGetTypeId(), LokcSphereConvexIntersect);
}

int LokcCylinderConvexRegister(void)
{
    return registerElement(LokcCylinderGetTypeId(), LokcConvexMeshGetTypeId(), LokcCylinderConvexIntersect);
}

int LokcConvexCapsuleRegister(void)
{
    return registerElement(LokcCapsuleGetTypeId(), LokcConvexMeshGetTypeId(), LokcCapsuleConvexIntersect);
}

int LokcConvexConvexIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    return cachedTest(pair, result, convexShape(pair->model1), convexShape(pair->model2), "ConvexConvex");
}

int LokcBoxConvexIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    const KaReal *radii = LokcBoxGetRadii(LokcModelGetGeometry(pair->model1));
    const GjkKaShape box{cnvSetSharedBoxHull(radii), LokcModelGetTransformPtr(pair->model1), 0,
                         2 * std::sqrt(radii[0] * radii[0] + radii[1] * radii[1] + radii[2] * radii[2])};
    return cachedTest(pair, result, box, convexShape(pair->model2), "BoxConvex");
}

int LokcSphereConvexIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    // The sphere enters GJK as LokcConvexEmptyHull's polyhedron with the radius as its fatness.
    const GjkKaShape sphere{LokcConvexEmptyHull(nullptr), LokcModelGetTransformPtr(pair->model1),
                            LokcSphereGetRadius(LokcModelGetGeometry(pair->model1))};
    return cachedTest(pair, result, sphere, convexShape(pair->model2), "SphereConvex");
}

int LokcCapsuleConvexIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcGeometry *capsule = LokcModelGetGeometry(pair->model1);
    const KaReal h = LokcCapsuleGetHalfLength(capsule), r = LokcCapsuleGetRadius(capsule);
    const KaReal *transform = LokcModelGetTransformPtr(pair->model1);
    // The capsule is its axis segment of half length h, with the radius as fatness.
    const GjkKaShape segment{LokcConvexSharedCapsuleSegment(h), transform, r};
    GjkPairCall call(pair, result, "CapsuleConvex");
    if (!call.ready() || !segment.geometry)
        return 0;
    const GjkKaShape convex = convexShape(pair->model2);
    if (!GjkKaIntersectCached(result, &segment, &convex, call.tolerance(), call.cache(), call.wanted()))
        return 0;
    // Which end of the capsule each contact lies at: -1 the lower, +1 the
    // upper, 0 along the side.
    lsTransform identity;
    identity.setIdentity();
    // Without a transform the axis is the z axis through the origin.
    const lsTransform &tm = transform ? *lsTransformFromMatrix(transform) : identity;
    const lsVec3 t = tm.translation(), z = tm.axis(2);
    const lsVec3 e0 = t - z * h, e1 = t + z * h;
    // Squared reach about each axis end. Example: r = 0.5, tolerance 0.1: reach 0.36, so a contact
    // 0.5 m from the lower end (0.25) gets -1.
    const KaReal reach = (r + call.tolerance()) * (r + call.tolerance());
    for (int i = 0; i < result->contactCount; ++i) {
        const lsVec3 &p = result->contacts[i].position;
        // The lower end is tested first, so a contact within reach of both ends gets -1.
        result->contacts[i].index1 = (e0 - p).square_norm() <= reach ? -1 : ((e1 - p).square_norm() <= reach ? 1 : 0);
    }
    return 1;
}

int LokcCylinderConvexIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    GjkPairCall call(pair, result, "CylinderConvex");
    if (!call.ready())
        return 0;
    // A cylinder is passed as its geometry with fatness 0. The cache's bufferA is its support
    // buffer, which makes GJK treat it as a cylinder; the convex has none.
    const GjkKaShape cylinder{LokcModelGetGeometry(pair->model1), LokcModelGetTransformPtr(pair->model1), 0};
    const GjkKaShape convex = convexShape(pair->model2);
    LokcConvexCache *cache = call.cache();
    return GjkKaIntersect(result, &cylinder, &convex, &cache->bufferA, nullptr, call.tolerance(), &cache->state,
                          &cache->direction, call.wanted())
               ? 1
               : 0;
}
