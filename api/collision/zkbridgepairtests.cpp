#include "api/collision/zkbridgepairtests.h"

#include <cstddef>
#include <cstring>

#include "api/foundation/zkmessages.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpairpass.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/util/kcdcompositegeometry.h"
#include "kcd/src/util/kcdcompositeinteractions.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtcontact.h"

namespace Zk {

namespace {

// Nesting deeper than this is not looked into (the walk tests such a pair).
const int kMaxCompositeDepth = 16;

bool bridgePairTestsIsComposite(const LokcModel *model)
{
    return model->mGeometry && model->mGeometry->mID == kLokcGeometryComposite;
}

// The built-in types whose tests only read the models (composites aside).
bool simpleType(int id)
{
    const unsigned mask = 1u << kLokcGeometryPlane | 1u << kLokcGeometrySphere | 1u << kLokcGeometryBox |
                          1u << kLokcGeometryCylinder | 1u << kLokcGeometryCone | 1u << kLokcGeometryCapsule |
                          1u << kLokcGeometryRGHeightField | 1u << kLokcGeometryConvex |
                          1u << kLokcGeometryTriangleMesh;
    return id >= 0 && id < 32 && ((mask >> id) & 1u) != 0;
}

// Whether the model's pair tests are built-in ones that only read it: the
// triangle list asks the host for its triangles, particle systems and the
// types a host registers run host code.
bool readOnlyModel(const LokcModel *model, int depth)
{
    if (!model || !model->mGeometry)
        return false;
    switch (model->mGeometry->mID) {
    case kLokcGeometryPlane:
    case kLokcGeometrySphere:
    case kLokcGeometryBox:
    case kLokcGeometryCylinder:
    case kLokcGeometryCone:
    case kLokcGeometryCapsule:
    case kLokcGeometryRGHeightField:
    case kLokcGeometryConvex:
    case kLokcGeometryTriangleMesh:
        return true;
    case kLokcGeometryComposite: {
        if (depth >= kMaxCompositeDepth)
            return false;
        // The composite test asks the filters of its elements.
        const bool filters = LokcGetIntersectFilterAcceptFn() != nullptr;
        const LokcComposite *c = static_cast<const LokcComposite *>(model->mGeometry);
        for (int e = 0; e < c->m_elemCount; ++e) {
            const LokcModel *element = c->m_models[e];
            if ((filters && element->mIntersectFilter) || !readOnlyModel(element, depth + 1))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

void prefetchModels(const LokcModelPair *pair)
{
    __builtin_prefetch(pair);
    for (const LokcModel *m : {pair->model1, pair->model2}) {
        const char *bytes = reinterpret_cast<const char *>(m);
        __builtin_prefetch(bytes);
        __builtin_prefetch(bytes + 64);
    }
}

// Every line of a model's record.
void prefetchModelRecord(const void *record)
{
    const char *bytes = static_cast<const char *>(record);
    for (size_t at = 0; at < sizeof(LokcModel); at += 64)
        __builtin_prefetch(bytes + at);
    __builtin_prefetch(bytes + sizeof(LokcModel) - 1);
}

// Every line of both models' records.
void prefetchWholeModels(const LokcModelPair *pair)
{
    prefetchModelRecord(pair->model1);
    prefetchModelRecord(pair->model2);
}

// The lines of a dynamics contact that the bridge's response reads and
// writes: the record is a few kilobytes and the response touches its type,
// its links and bodies, its geometry and material and its chain link.
// (Addresses only: the record is not read here, so a pair whose owner keeps
// something else there costs a few useless prefetches.)
void prefetchContact(const void *record)
{
    const char *c = static_cast<const char *>(record);
    __builtin_prefetch(c + offsetof(LokdContact, header.body), 1);
    __builtin_prefetch(c + offsetof(LokdContact, header.bclH.typeId));
    __builtin_prefetch(c + offsetof(LokdContact, header.bclH.rowFlags), 1);
    __builtin_prefetch(c + offsetof(LokdContact, header.bclH.rowForce));
    __builtin_prefetch(c + offsetof(LokdContact, position), 1);
    __builtin_prefetch(c + offsetof(LokdContact, material), 1);
    __builtin_prefetch(c + offsetof(LokdContact, next));
}

void prefetchReferences(const LokcModelPair *pair)
{
    __builtin_prefetch(pair->pairData);
    for (const LokcModel *m : {pair->model1, pair->model2}) {
        __builtin_prefetch(m->mGeometry);
        // The transform's rotation and translation (a KaMatrix4: two lines).
        if (m->mGlobalTM) {
            __builtin_prefetch(m->mGlobalTM);
            __builtin_prefetch(m->mGlobalTM + 8);
        }
        __builtin_prefetch(m->mUserData);
    }
    // The pair's owner data: for the bridge's pairs the head of the pair's
    // dynamics contacts (a constraint record; the response checks its type
    // before it takes it as a contact). These records were last written by
    // the solver, most of them on other processors.
    if (pair->userData)
        prefetchContact(pair->userData);
}

} // namespace

ZkBridgePairTests::~ZkBridgePairTests()
{
    destroyPools();
    for (Unit &unit : mUnits)
        ZkMemory::destroy(unit.contacts);
}

bool ZkBridgePairTests::mayTestAhead(const LokcModelPair *pair, double dt)
{
    if (!pair || !pair->model1 || !pair->model2 || !pair->intersectFn)
        return false;
    const LokcModel *m1 = pair->model1, *m2 = pair->model2;
    // A path intersection places the models along their paths while it tests.
    if (dt > 0 && (m1->mPathIntersect || m2->mPathIntersect))
        return false;
    // The common case first: two simple shapes.
    if (m1->mGeometry && m2->mGeometry && simpleType(m1->mGeometry->mID) && simpleType(m2->mGeometry->mID))
        return true;
    if (bridgePairTestsIsComposite(m1) || bridgePairTestsIsComposite(m2)) {
        // The composite test starts a pair per element (the hello callback)
        // and asks the filters of the other model too.
        if (LokcGetHelloCallback())
            return false;
        if (LokcGetIntersectFilterAcceptFn() && (m1->mIntersectFilter || m2->mIntersectFilter))
            return false;
    }
    return readOnlyModel(m1, 0) && readOnlyModel(m2, 0);
}

void ZkBridgePairTests::clear()
{
    mEntries.clear();
    mTaken = 0;
    mDenseBegin = -1;
}

bool ZkBridgePairTests::add(int index, LokcModelPair *pair, bool respond)
{
    const size_t n = mEntries.size();
    Entry entry;
    entry.index = index;
    entry.pair = pair;
    entry.kept = false;
    entry.respond = respond;
    entry.answered = false;
    entry.offset = 0;
    mEntries.push_back(entry); // its result is written by the run (kept says so)
    return mEntries.size() > n;
}

void ZkBridgePairTests::destroyPools()
{
    for (LokPool *pool : mPools) {
        LokPoolDestroy(pool);
        ZkMemory::destroy(pool);
    }
    mPools.clear();
    mPoolCapacity = 0;
}

bool ZkBridgePairTests::preparePools(unsigned threads, int capacity)
{
    if (mPoolCapacity != capacity)
        destroyPools();
    while (mPools.size() < threads) {
        // Two buffers per thread: the test's own and a composite test's scratch.
        LokPool *pool = static_cast<LokPool *>(ZkMemory::createZeroed(sizeof(LokPool)));
        if (pool) {
            LokPoolInit(pool, 2, capacity * static_cast<int>(sizeof(LokcContact)), 2, 0.0f, 0);
            LokPoolSetName(pool, "bridge pair-test scratch pool");
        }
        const size_t n = mPools.size();
        if (pool && pool->newestBlock)
            mPools.push_back(pool);
        if (mPools.size() == n) {
            if (pool) {
                LokPoolDestroy(pool);
                ZkMemory::destroy(pool);
            }
            ZkWarning(0, "ZkBridge: no memory for the pair tests' scratch buffers; the pairs are tested one by one.\n");
            return false;
        }
    }
    mPoolCapacity = capacity;
    return true;
}

bool ZkBridgePairTests::run(double dt, int capacity, unsigned threads, LokPool *scratchPool, Responder responder,
                            void *responderContext, signed char *answeredMarks, int marksBase,
                            signed char answeredMark)
{
    const int n = getCount();
    if (n == 0 || capacity < 1)
        return n == 0;
    mSource = nullptr;
    mClassify = nullptr;
    mDenseBegin = -1;
    return runWave(n, dt, capacity, threads, scratchPool, responder, responderContext, answeredMarks, marksBase,
                   answeredMark);
}

bool ZkBridgePairTests::runAll(LokcModelPair *const *pairs, int begin, int end, Classifier classify, double dt,
                               int capacity, unsigned threads, LokPool *scratchPool, Responder responder,
                               void *responderContext, signed char *answeredMarks, int marksBase,
                               signed char answeredMark, Prefetcher prefetch)
{
    const int n = end - begin;
    if (!pairs || !classify || n < 1 || capacity < 1)
        return false;
    // The units write every entry: no list is made first. The list is
    // emptied after each pass, so a resize would take exactly the pairs of a
    // new high (one more pair, one more allocation): it gets half as much
    // again instead.
    if (mEntries.capacity() < static_cast<size_t>(n))
        mEntries.reserve(static_cast<size_t>(n) + static_cast<size_t>(n) / 2);
    mEntries.resize(static_cast<size_t>(n));
    if (mEntries.size() < static_cast<size_t>(n)) {
        mEntries.clear();
        return false;
    }
    mTaken = 0;
    mDenseBegin = -1;
    mSource = pairs;
    mSourceBegin = begin;
    mClassify = classify;
    mPrefetch = prefetch;
    const bool ran = runWave(n, dt, capacity, threads, scratchPool, responder, responderContext, answeredMarks,
                             marksBase, answeredMark);
    mSource = nullptr;
    mClassify = nullptr;
    mPrefetch = nullptr;
    if (ran)
        mDenseBegin = begin;
    else
        mEntries.clear();
    return ran;
}

bool ZkBridgePairTests::runWave(int n, double dt, int capacity, unsigned threads, LokPool *scratchPool,
                                Responder responder, void *responderContext, signed char *answeredMarks,
                                int marksBase, signed char answeredMark)
{
    const unsigned byWork = static_cast<unsigned>(n / kPairsPerThread);
    if (threads > byWork)
        threads = byWork;
    if (threads < 1)
        threads = 1;
    // A wave of runAll on several threads gives the stepping thread's block
    // (the first) half a share: the other blocks' lines were loaded by their
    // workers while the space sorted, the first block's were not.
    const Layout layout = layoutFor(n, mClassify && threads > 1 ? threads : 1);
    const int unitCount = layout.unitCount;
    if (mUnits.size() < static_cast<size_t>(unitCount)) {
        // A new high of pairs needs a unit more every few pairs, and a new
        // unit its contact block: the units grow to half as many again, each
        // with its first block, so a pair count that creeps to new highs
        // allocates again only half as high (no memory for a block: the unit
        // takes it when it first keeps contacts, as before).
        const Unit fresh = {this, 0, 0, nullptr, 0, 0, 0, 0};
        const size_t had = mUnits.size();
        mUnits.resize(static_cast<size_t>(unitCount) + static_cast<size_t>(unitCount) / 2, fresh);
        for (size_t u = had; u < mUnits.size(); ++u) {
            Unit &unit = mUnits[u];
            unit.contacts = static_cast<LokcContact *>(ZkMemory::create(sizeof(LokcContact) * kUnitContacts));
            unit.capacity = unit.contacts ? kUnitContacts : 0;
        }
    }
    if (mWave.size() < static_cast<size_t>(unitCount))
        mWave.resize(static_cast<size_t>(unitCount));
    if (mResults.size() < static_cast<size_t>(n))
        mResults.resize(static_cast<size_t>(n));
    if (mResults.size() < static_cast<size_t>(n))
        return false;
    if (mUnits.size() < static_cast<size_t>(unitCount) || mWave.size() < static_cast<size_t>(unitCount) ||
        !preparePools(threads, capacity))
        return false;
    // Lines kept for warming only when a wave of several threads lists its
    // own pairs (memory short: none kept).
    mWarmCount = 0;
    if (mClassify && threads > 1) {
        if (mWarm.size() < static_cast<size_t>(n))
            mWarm.resize(static_cast<size_t>(n));
        if (mWarm.size() >= static_cast<size_t>(n)) {
            mWarmCount = n;
            mWarmLayout = layout;
        }
    }
    for (int u = 0; u < unitCount; ++u) {
        Unit &unit = mUnits[static_cast<size_t>(u)];
        unit.owner = this;
        unit.begin = layout.unitBegin(u);
        unit.end = layout.unitBegin(u + 1);
        unit.count = 0;
        unit.answered = 0;
        unit.tested = 0;
        mWave[static_cast<size_t>(u)] = {runUnit, &unit};
    }
    mUnitCount = static_cast<size_t>(unitCount);
    mDt = dt;
    mCapacity = capacity;
    mResponder = responder;
    mResponderContext = responderContext;
    mMarks = answeredMarks;
    mMarksBase = marksBase;
    mMark = answeredMark;
    mThreadsSeen.store(0, std::memory_order_relaxed);
    LokcPairPassBegin();
    KaWorkersRunOn(mWave.data(), unitCount, threads);
    LokcPairPassEnd();
    mLastRunClassified = mClassify != nullptr;
    mLastRunPairs = mClassify ? 0 : n;
    mLastRunAnswered = 0;
    for (int u = 0; u < unitCount; ++u) {
        mLastRunAnswered += mUnits[static_cast<size_t>(u)].answered;
        if (mClassify)
            mLastRunPairs += mUnits[static_cast<size_t>(u)].tested;
    }
    mResponder = nullptr;
    mResponderContext = nullptr;
    mMarks = nullptr;
    mLastRunThreads = __builtin_popcountll(mThreadsSeen.load(std::memory_order_relaxed));
    for (LokPool *pool : mPools)
        if (pool->flags) {
            if (scratchPool)
                scratchPool->flags = 1;
            pool->flags = 0;
        }
    return true;
}

void ZkBridgePairTests::runUnit(void *argument, unsigned workerIndex)
{
    Unit &unit = *static_cast<Unit *>(argument);
    ZkBridgePairTests &self = *unit.owner;
    // Each thread of a wave has an index of its own, below the thread count
    // run() asked for; an index without a pool would share another thread's
    // (its pairs are then left to the walk).
    if (workerIndex >= self.mPools.size()) {
        self.leaveUnit(unit);
        return;
    }
    // Read first: a thread sets its bit once, and every unit's write to the
    // one shared word would pull its line from processor to processor.
    if (workerIndex < 64 && !((self.mThreadsSeen.load(std::memory_order_relaxed) >> workerIndex) & 1u))
        self.mThreadsSeen.fetch_or(1ull << workerIndex, std::memory_order_relaxed);
    LokPool *pool = self.mPools[workerIndex];
    LokcContact *scratch = static_cast<LokcContact *>(LokPoolGetStruct(pool));
    if (!scratch) {
        self.leaveUnit(unit);
        return;
    }
    const int capacity = self.mCapacity;
    // The unit's counts are kept here and stored once at the end: units
    // side by side in their array are run by different threads.
    int stored = 0, answered = 0, tested = 0;
    const int total = self.getCount();
    // A unit of runAll begins with its first pairs' records and models
    // (the loads ahead of the unit before it, when this thread ran that one,
    // brought the rest).
    if (self.mClassify) {
        for (int i = unit.begin; i < unit.begin + 8 && i < total; ++i)
            __builtin_prefetch(self.pairAt(i));
        for (int i = unit.begin; i < unit.begin + 4 && i < total; ++i)
            prefetchWholeModels(self.pairAt(i));
    }
    for (int i = unit.begin; i < unit.end; ++i) {
        // The pairs after this one: their models' records, then what those
        // point to (the misses of later pairs overlap this pair's test). A
        // unit's pairs and the pairs of the next unit along the list.
        if (self.mClassify) {
            // The classifier reads every line of both models and, through
            // their references, the owners' bodies: each link is loaded two
            // pairs after the one it hangs on.
            if (i + 8 < total)
                __builtin_prefetch(self.pairAt(i + 8));
            if (i + 4 < total)
                prefetchWholeModels(self.pairAt(i + 4));
            if (i + 2 < total)
                prefetchReferences(self.pairAt(i + 2));
            if (i + 1 < total && self.mPrefetch)
                self.mPrefetch(self.pairAt(i + 1));
        } else {
            if (i + 4 < total)
                __builtin_prefetch(self.pairAt(i + 4));
            if (i + 2 < total)
                prefetchModels(self.pairAt(i + 2));
            if (i + 1 < total)
                prefetchReferences(self.pairAt(i + 1));
        }
        Entry &entry = self.mEntries[static_cast<size_t>(i)];
        if (self.mClassify) {
            // The unit lists its pairs itself.
            entry.index = self.mSourceBegin + i;
            entry.pair = self.mSource[entry.index];
            entry.kept = false;
            entry.answered = false;
            entry.offset = 0;
            const int listed = self.mClassify(self.mResponderContext, entry.index, entry.pair);
            entry.respond = listed == kAheadRespond;
            if (i < self.mWarmCount)
                self.keepWarmLine(i, listed == kNotAhead ? nullptr : entry.pair);
            if (listed == kNotAhead)
                continue;
            ++tested;
        }
        // Tested into a result on this thread's stack, and kept in the
        // entries' results only as far as the walk reads it: the same
        // entry's lines were written by whichever thread tested it last step.
        LokcIntersectResult result = LokcIntersectResult();
        LokcIntersectResult &kept = self.mResults[static_cast<size_t>(i)];
        result.contacts = scratch;
        result.contactMaxCount = capacity;
        result.contactPool = pool;
        LokcPathIntersect(entry.pair, &result, self.mDt);
        entry.answered = false;
        if (entry.respond && self.mResponder &&
            self.mResponder(self.mResponderContext, entry.pair, &result, capacity)) {
            // Done with here: the walk needs only its touching state.
            entry.answered = true;
            entry.kept = true;
            // Each pair has a byte of its own: threads write apart.
            if (self.mMarks)
                self.mMarks[entry.index - self.mMarksBase] = self.mMark;
            entry.offset = stored;
            ++answered;
            // Marked, the walk passes the pair by its mark and never asks:
            // the result's lines are left to the thread that wrote them.
            if (!self.mMarks) {
                kept.touch = result.touch;
                kept.timeOfImpact = result.timeOfImpact;
            }
            continue;
        }
        int count = result.contactCount > 0 ? result.contactCount : 0;
        if (count > capacity)
            count = capacity;
        if (stored + count > unit.capacity) {
            int grown = 2 * unit.capacity > stored + count ? 2 * unit.capacity : stored + count;
            if (grown < kUnitContacts)
                grown = kUnitContacts;
            const size_t bytes = static_cast<size_t>(grown) * sizeof(LokcContact);
            void *block = unit.contacts ? ZkMemory::resize(unit.contacts, bytes) : ZkMemory::create(bytes);
            if (!block)
                continue; // no memory: the walk tests this pair itself
            unit.contacts = static_cast<LokcContact *>(block);
            unit.capacity = grown;
        }
        if (count > 0)
            std::memcpy(unit.contacts + stored, scratch, static_cast<size_t>(count) * sizeof(LokcContact));
        entry.offset = stored;
        stored += count;
        entry.kept = true;
        kept = result;
        kept.contacts = nullptr;
        kept.contactPool = nullptr;
    }
    unit.count = stored;
    unit.answered = answered;
    unit.tested = tested;
    LokPoolPutStruct(pool, scratch);
}

void ZkBridgePairTests::keepWarmLine(int i, const LokcModelPair *pair)
{
    WarmLine line = {};
    if (pair) {
        line.pair = pair;
        line.model1 = pair->model1;
        line.model2 = pair->model2;
        line.transform1 = pair->model1->mGlobalTM;
        line.transform2 = pair->model2->mGlobalTM;
        line.owner = pair->userData;
        if (mOwnerBodies)
            mOwnerBodies(pair, &line.body1, &line.body2);
    }
    mWarm[static_cast<size_t>(i)] = line;
}

ZkBridgePairTests::Layout ZkBridgePairTests::layoutFor(int n, unsigned threads)
{
    Layout layout;
    layout.pairs = n;
    layout.unitCount = (n + kPairsPerUnit - 1) / kPairsPerUnit;
    if (threads < 2)
        return layout;
    // As many units in every block (the workers' adapter cuts a wave into
    // `threads` runs of consecutive units); the first block's units hold
    // half as many pairs as the others': of 2 t - 1 shares, the first
    // block takes one and every other block two.
    layout.blockUnits = (layout.unitCount + static_cast<int>(threads) - 1) / static_cast<int>(threads);
    layout.unitCount = layout.blockUnits * static_cast<int>(threads);
    layout.firstPairs = n / (2 * static_cast<int>(threads) - 1);
    return layout;
}

int ZkBridgePairTests::Layout::unitBegin(int u) const
{
    if (blockUnits == 0)
        return u * kPairsPerUnit < pairs ? u * kPairsPerUnit : pairs;
    if (u <= blockUnits)
        return static_cast<int>(static_cast<long long>(firstPairs) * u / blockUnits);
    return firstPairs + static_cast<int>(static_cast<long long>(pairs - firstPairs) * (u - blockUnits) /
                                         (unitCount - blockUnits));
}

int ZkBridgePairTests::warmUnits(KaWorkUnit *units, int maxUnits, const std::atomic<bool> *stop)
{
    const int n = mWarmCount;
    // The blocks of the last wave, as the workers' adapter cut them: runs
    // of blockUnits consecutive units, the first the stepping thread's.
    const Layout &layout = mWarmLayout;
    const int blocks = layout.blockUnits > 0 ? layout.unitCount / layout.blockUnits : 0;
    if (n <= 0 || n != layout.pairs || blocks < 2 || static_cast<unsigned>(blocks) > KaWorkersGetThreadCount() ||
        maxUnits < 1)
        return 0;
    int count = blocks - 1;
    if (count > maxUnits)
        count = maxUnits;
    if (mWarmUnits.size() < static_cast<size_t>(count))
        mWarmUnits.resize(static_cast<size_t>(count));
    if (mWarmUnits.size() < static_cast<size_t>(count))
        return 0;
    for (int b = 1; b <= count; ++b) {
        WarmUnit &unit = mWarmUnits[static_cast<size_t>(b - 1)];
        unit.owner = this;
        unit.begin = layout.unitBegin(b * layout.blockUnits);
        unit.end = layout.unitBegin((b + 1) * layout.blockUnits);
        unit.stop = stop;
        units[b - 1] = {runWarmUnit, &unit};
    }
    return count;
}

namespace {

// The lines of a dynamics contact that the bridge's response reads or
// writes (its links and bodies, its type and rows, and everything from its
// list link to its chain link), loaded to be written: on this processor's
// instruction for it (prefetchw), which takes the line over from the
// processor that wrote it last, so the response's writes find it owned.
// (Processors without it run the instruction as a no-op.)
inline void prefetchToWrite(const char *line)
{
#if defined(__x86_64__)
    __asm__ volatile("prefetchw %0" : : "m"(*line));
#else
    __builtin_prefetch(line, 1);
#endif
}

void warmContact(const void *record)
{
    const char *c = static_cast<const char *>(record);
    prefetchToWrite(c + offsetof(LokdContact, header.body));
    prefetchToWrite(c + offsetof(LokdContact, header.bclH.typeId));
    prefetchToWrite(c + offsetof(LokdContact, header.bclH.rowFlags));
    prefetchToWrite(c + offsetof(LokdContact, header.bclH.rowForce));
    const size_t from = offsetof(LokdContact, header.prev) & ~size_t(63);
    for (size_t at = from; at < sizeof(LokdContact); at += 64)
        prefetchToWrite(c + at);
}

// The lines of a body the enabled test, the merge root and the response's
// checks read.
void warmBody(const void *record)
{
    const char *b = static_cast<const char *>(record);
    __builtin_prefetch(b + offsetof(LokdBody, enabledTime));
    __builtin_prefetch(b + offsetof(LokdBody, node_data.mergeRoot));
    __builtin_prefetch(b + offsetof(LokdBody, frictionDirectionCallback));
    __builtin_prefetch(b + offsetof(LokdBody, stateFlags));
}

} // namespace

void ZkBridgePairTests::runWarmUnit(void *argument, unsigned workerIndex)
{
    const WarmUnit &unit = *static_cast<const WarmUnit *>(argument);
    // Worker 0 comes to a unit only after the sort, when the block's own
    // worker is late: loading its lines here would only delay the tests.
    if (workerIndex == 0)
        return;
    const WarmLine *lines = unit.owner->mWarm.data();
    for (int i = unit.begin; i < unit.end; ++i) {
        if ((i & 7) == 0 && unit.stop->load(std::memory_order_relaxed))
            return;
        const WarmLine &line = lines[i];
        if (!line.pair)
            continue;
        __builtin_prefetch(line.pair);
        prefetchModelRecord(line.model1);
        prefetchModelRecord(line.model2);
        for (const void *tm : {line.transform1, line.transform2})
            if (tm) {
                __builtin_prefetch(tm);
                __builtin_prefetch(static_cast<const char *>(tm) + 64);
            }
        if (line.owner)
            warmContact(line.owner);
        if (line.body1)
            warmBody(line.body1);
        if (line.body2)
            warmBody(line.body2);
    }
}

void ZkBridgePairTests::leaveUnit(const Unit &unit)
{
    if (!mClassify)
        return; // run()'s entries say not kept already
    for (int i = unit.begin; i < unit.end; ++i) {
        Entry &entry = mEntries[static_cast<size_t>(i)];
        entry.index = mSourceBegin + i;
        entry.pair = mSource[entry.index];
        entry.kept = false;
        entry.respond = false;
        entry.answered = false;
        entry.offset = 0;
        // Not answered: the walk decides the pair as in a plain walk.
        if (mMarks)
            mMarks[entry.index - mMarksBase] = static_cast<signed char>(mMark == 0 ? 1 : 0);
    }
}

bool ZkBridgePairTests::take(int index, const LokcModelPair *pair, LokcIntersectResult *result, LokcContact *buffer,
                             int bufferCapacity, LokPool *pool, int *testedCapacity)
{
    const int n = getCount();
    // After runAll the list holds every pair of the range in order: the
    // entry is found at once, and the walk reads no other entry's line.
    if (mDenseBegin >= 0 && index - mDenseBegin >= mTaken && index - mDenseBegin < n)
        mTaken = index - mDenseBegin;
    while (mTaken < n && mEntries[static_cast<size_t>(mTaken)].index < index)
        ++mTaken;
    if (mTaken >= n || mEntries[static_cast<size_t>(mTaken)].index != index)
        return false;
    const size_t at = static_cast<size_t>(mTaken++);
    const Entry &entry = mEntries[at];
    if (!entry.kept || entry.answered || entry.pair != pair || bufferCapacity < mCapacity)
        return false;
    // Its unit: the last one that begins at or before it (units before it
    // that begin there too are empty).
    size_t low = 0, high = mUnitCount;
    while (high - low > 1) {
        const size_t mid = (low + high) / 2;
        (mUnits[mid].begin <= static_cast<int>(at) ? low : high) = mid;
    }
    const Unit &unit = mUnits[low];
    *result = mResults[at];
    int count = result->contactCount > 0 ? result->contactCount : 0;
    if (count > mCapacity)
        count = mCapacity;
    if (count > 0)
        std::memcpy(buffer, unit.contacts + entry.offset, static_cast<size_t>(count) * sizeof(LokcContact));
    result->contacts = buffer;
    result->contactMaxCount = bufferCapacity;
    result->contactPool = pool;
    *testedCapacity = mCapacity;
    return true;
}

bool ZkBridgePairTests::takeAnswered(int index, const LokcModelPair *pair, int *touch, double *timeOfImpact)
{
    const int n = getCount();
    while (mTaken < n && mEntries[static_cast<size_t>(mTaken)].index < index)
        ++mTaken;
    if (mTaken >= n)
        return false;
    const Entry &entry = mEntries[static_cast<size_t>(mTaken)];
    if (entry.index != index || !entry.answered || entry.pair != pair)
        return false;
    const LokcIntersectResult &result = mResults[static_cast<size_t>(mTaken++)];
    *touch = result.touch;
    *timeOfImpact = result.timeOfImpact;
    return true;
}

} // namespace Zk
