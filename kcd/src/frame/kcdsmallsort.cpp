#include "kcd/src/frame/kcdsmallsort.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/util/kasfcore.h"

namespace {

enum : unsigned {
    kCountMask = 3u,
    kDisabled = 4u,
    kPending = 8u,
};

// Placements queued before the lists are sorted into: enough to make a bulk
// insertion one merge per few thousand models, small enough to stay cheap.
const int kQueueCapacity = 2048;

// The process-wide flag of CxSpace::Build.
bool sBuilt = false;

void *smallSortAllocate(size_t size) { return KaMemoryAPI.create(size); }

// A queued end while the queue is merged: its value, its marker id and its
// place in the queue.
struct NewEnd {
    KaReal value;
    uint32_t id;
    int32_t queueIndex;
};

// A pair a placement makes: recorded in the order of the queue and, for one
// placed model, of its partners' minima on the last axis of the mask (the
// order in which placing the models one by one meets them).
struct PlacedPair {
    int32_t queueIndex;
    int32_t partnerPosition;
    int32_t placed;
    int32_t partner;
};

// A record of a model whose ends are taken out, by its partner's handle.
struct EndedPair {
    int32_t partner;
    CxSortPairEntry *entry;
};

// --- ring lists of pair records ---------------------------------------------

void listInit(CxSortPairLink *head) { head->next = head->previous = head; }

void listUnlink(CxSortPairLink *link)
{
    link->previous->next = link->next;
    link->next->previous = link->previous;
    link->next = link->previous = link;
}

void listAppend(CxSortPairLink *head, CxSortPairLink *link)
{
    link->previous = head->previous;
    link->next = head;
    head->previous->next = link;
    head->previous = link;
}

void listMoveToEnd(CxSortPairLink *head, CxSortPairLink *link)
{
    listUnlink(link);
    listAppend(head, link);
}

// Moves every entry of `from`, in order, to the end (or the front) of `to`.
void listSplice(CxSortPairLink *to, CxSortPairLink *from, bool atFront)
{
    if (from->next == from)
        return;
    CxSortPairLink *first = from->next, *last = from->previous;
    CxSortPairLink *before = atFront ? to : to->previous;
    CxSortPairLink *after = before->next;
    before->next = first;
    first->previous = before;
    last->next = after;
    after->previous = last;
    listInit(from);
}

CxSortPairEntry *entryOf(CxSortPairLink *link) { return reinterpret_cast<CxSortPairEntry *>(CxSortPairFromLink(link)); }

int bitWords(int capacity) { return (capacity + 31) / 32; }
bool bitIsSet(const uint32_t *set, int i) { return (set[i >> 5] >> (i & 31)) & 1u; }
void bitSet(uint32_t *set, int i) { set[i >> 5] |= 1u << (i & 31); }
void bitClear(uint32_t *set, int i) { set[i >> 5] &= ~(1u << (i & 31)); }

uint32_t markerId(int handle, unsigned kind) { return static_cast<uint32_t>(handle) * 2u + kind; }

void smallSortWarn(const char *text) { LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyWarning, text); }

// A copy of `count` elements of `old` in a new block of `newCount` (the rest
// filled with `fill` bytes); null, `old` untouched, when memory runs out.
template <class T> T *grownCopy(const T *old, size_t count, size_t newCount, int fill)
{
    T *block = static_cast<T *>(smallSortAllocate(sizeof(T) * (newCount ? newCount : 1)));
    if (!block)
        return nullptr;
    if (count)
        std::memcpy(block, old, sizeof(T) * count);
    if (newCount > count)
        std::memset(block + count, fill, sizeof(T) * (newCount - count));
    return block;
}

} // namespace

// --- CxSpace --------------------------------------------------------------------

CxSpace::~CxSpace() = default;

void *CxSpace::operator new(size_t size) noexcept { return KaMemoryAPI.create(size); }

void CxSpace::operator delete(void *block) noexcept { KaMemoryAPI.destroy(block); }

// --- creation and destruction ---------------------------------------------------

CxSmallSort::CxSmallSort()
    : mActiveAxisCount(0), mAxisMask(0), mAxes{0, 0, 0}, mModels(nullptr), mCapacity(0), mEnabledSet(nullptr),
      mUsedSet(nullptr), mHighestHandle(0), mFreeHandles(nullptr), mFreeCount(0), mToggledCount(nullptr),
      mEnds{nullptr, nullptr, nullptr}, mEndCount{0, 0, 0}, mEndCapacity(0),
      mOtherAxisOffset{{0, 0}, {0, 0}, {0, 0}}, mPos(nullptr), mInvertedModels(0), mQueue(nullptr), mQueueCount(0), mQueueCapacity(0), mScratch(nullptr),
      mScratchBytes(0), mDeadEnds(0), mBounds(nullptr), mChanging(0), mUserWord(0), mInitialState(0), mHoldRecords(0)
{
    std::memset(&mPairTable, 0, sizeof(mPairTable));
    CxSortPairSetInit(&mToggled);
    listInit(&mHello);
    listInit(&mStay);
    listInit(&mGoodbye);
    listInit(&mPendingHello);
    listInit(&mPendingGoodbye);
    listInit(&mRemoved);
}

CxSmallSort::~CxSmallSort()
{
    KaMemoryAPI.destroy(mModels);
    KaMemoryAPI.destroy(mEnabledSet);
    KaMemoryAPI.destroy(mUsedSet);
    KaMemoryAPI.destroy(mFreeHandles);
    KaMemoryAPI.destroy(mToggledCount);
    for (int axis = 0; axis < 3; ++axis) {
        KaMemoryAPI.destroy(mEnds[axis]);
    }
    if (mPos)
        KaMemoryAPI.destroyAligned(mPos);
    KaMemoryAPI.destroy(mQueue);
    KaMemoryAPI.destroy(mScratch);
    KaMemoryAPI.destroy(mStayAhead);
    CxSortPairSetTerm(&mToggled);
    CxSortPairTableTerm(&mPairTable);
}

CxSpace *CxSmallSortCreate(uint8_t axisMask, int maxModelCount, int maxPairCount, uint8_t pairsDisabled)
{
    if (axisMask == 0 || axisMask > 7 || maxModelCount < 1 || maxPairCount < 1 ||
        maxModelCount > kCxSmallSortMaxCapacity)
        return nullptr;
    CxSmallSort *space = new CxSmallSort;
    if (!space)
        return nullptr;
    if (!space->init(axisMask, maxModelCount, maxPairCount, pairsDisabled)) {
        delete space;
        return nullptr;
    }
    return space;
}

bool CxSmallSort::init(uint8_t axisMask, int maxModelCount, int maxPairCount, uint8_t pairsDisabled)
{
    mAxisMask = axisMask;
    mActiveAxisCount = 0;
    for (int axis = 0; axis < 3; ++axis)
        if ((axisMask >> axis) & 1)
            mAxes[mActiveAxisCount++] = static_cast<uint8_t>(axis);
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0, n = 0; k < mActiveAxisCount; ++k)
            if (mAxes[k] != axis && n < 2)
                mOtherAxisOffset[axis][n++] = static_cast<uint8_t>(2 * mAxes[k]);
    mInitialState = static_cast<uint8_t>(pairsDisabled ? kDisabled : 0u);
    mChanging = 1;
    mQueue = static_cast<CxSortPlacement *>(smallSortAllocate(sizeof(CxSortPlacement) * kQueueCapacity));
    if (!mQueue)
        return false;
    mQueueCapacity = kQueueCapacity;
    if (!CxSortPairTableInit(&mPairTable, maxPairCount))
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        mEnds[axis] = static_cast<CxSortEnd *>(smallSortAllocate(sizeof(CxSortEnd) * 2));
        if (!mEnds[axis])
            return false;
        // Infinite, so that no value passes a sentinel by the walks' strict
        // comparisons (an infinite bound stops beside it) and the walks need
        // not look at ids.
        mEnds[axis][0] = {-HUGE_VAL, kCxSortEndSentinel};
        mEnds[axis][1] = {HUGE_VAL, kCxSortEndSentinel};
    }
    mEndCapacity = 2;
    if (!reserveModels(maxModelCount) || !reserveEnds(2 * maxModelCount + 2))
        return false;
    mCapacity = maxModelCount;
    // Highest handle at the bottom, so handle 0 is handed out first.
    for (int h = maxModelCount - 1; h >= 0; --h)
        mFreeHandles[mFreeCount++] = h;
    return true;
}

// Makes every per-handle table hold `capacity` handles (new records free,
// new bits clear, new ends out of the lists). A failure leaves the tables
// as they were.
bool CxSmallSort::reserveModels(int capacity)
{
    const size_t oldCount = static_cast<size_t>(mCapacity), count = static_cast<size_t>(capacity);
    const size_t oldWords = static_cast<size_t>(bitWords(mCapacity)), words = static_cast<size_t>(bitWords(capacity));
    CxSortModel *models = grownCopy(mModels, oldCount, count, 0);
    uint32_t *enabled = grownCopy(mEnabledSet, oldWords, words, 0);
    uint32_t *used = grownCopy(mUsedSet, oldWords, words, 0);
    int *freeHandles = grownCopy(mFreeHandles, static_cast<size_t>(mFreeCount), count, 0);
    int *toggled = grownCopy(mToggledCount, oldCount, count, 0);
    // Positions on cache lines: a model's record never straddles two.
    int32_t *positions = static_cast<int32_t *>(
        KaMemoryAPI.createAligned(sizeof(int32_t) * kPositionStride * (count ? count : 1), 64));
    if (positions) {
        if (oldCount)
            std::memcpy(positions, mPos, sizeof(int32_t) * kPositionStride * oldCount);
        std::memset(positions + kPositionStride * oldCount, 0xff, sizeof(int32_t) * kPositionStride * (count - oldCount));
    }
    bool ok = models && enabled && used && freeHandles && toggled && positions;
    ok = ok && CxSortPairTableReserveModels(&mPairTable, capacity);
    if (!ok) {
        KaMemoryAPI.destroy(models);
        KaMemoryAPI.destroy(enabled);
        KaMemoryAPI.destroy(used);
        KaMemoryAPI.destroy(freeHandles);
        KaMemoryAPI.destroy(toggled);
        if (positions)
            KaMemoryAPI.destroyAligned(positions);
        return false;
    }
    for (size_t h = oldCount; h < count; ++h) {
        models[h].handle = -1;
        models[h].model = nullptr;
        models[h].enabled = 1;
        models[h].placed = 0;
        models[h].queueIndex = -1;
    }
    KaMemoryAPI.destroy(mModels);
    KaMemoryAPI.destroy(mEnabledSet);
    KaMemoryAPI.destroy(mUsedSet);
    KaMemoryAPI.destroy(mFreeHandles);
    KaMemoryAPI.destroy(mToggledCount);
    mModels = models;
    mEnabledSet = enabled;
    mUsedSet = used;
    mFreeHandles = freeHandles;
    mToggledCount = toggled;
    if (mPos)
        KaMemoryAPI.destroyAligned(mPos);
    mPos = positions;
    return true;
}

bool CxSmallSort::reserveEnds(int ends)
{
    if (ends <= mEndCapacity)
        return true;
    CxSortEnd *arrays[3] = {nullptr, nullptr, nullptr};
    for (int axis = 0; axis < 3; ++axis) {
        arrays[axis] = grownCopy(mEnds[axis], static_cast<size_t>(mEndCount[axis] + 2), static_cast<size_t>(ends), 0);
        if (!arrays[axis]) {
            for (CxSortEnd *a : arrays)
                KaMemoryAPI.destroy(a);
            return false;
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        KaMemoryAPI.destroy(mEnds[axis]);
        mEnds[axis] = arrays[axis];
    }
    mEndCapacity = ends;
    return true;
}

bool CxSmallSort::reserveScratch(size_t bytes)
{
    if (bytes <= mScratchBytes)
        return true;
    void *block = smallSortAllocate(bytes);
    if (!block)
        return false;
    KaMemoryAPI.destroy(mScratch);
    mScratch = block;
    mScratchBytes = bytes;
    return true;
}

// Doubles the capacity (at most kCxSmallSortMaxCapacity). A failure leaves
// the space as it was.
bool CxSmallSort::growModels()
{
    if (mCapacity >= kCxSmallSortMaxCapacity) {
        smallSortWarn("CxSmallSort::InsertModel: the space already holds 65536 models, the most its pair keys can tell "
             "apart; the model is not inserted.\n");
        return false;
    }
    // The queued models are placed first, so that the messages of their
    // pairs come before the growth's, as when each is placed at once.
    placeQueued();
    const int oldCapacity = mCapacity;
    const int newCapacity = oldCapacity * 2 < int(kCxSmallSortMaxCapacity) ? oldCapacity * 2 : int(kCxSmallSortMaxCapacity);
    KaInfo(0, "Resizing geometry table size to %d geometries\n", newCapacity);
    if (!reserveEnds(2 * newCapacity + 2) || !reserveModels(newCapacity))
        return false;
    // Only new handles are free: the lowest on top.
    mFreeCount = 0;
    for (int h = newCapacity - 1; h >= oldCapacity; --h)
        mFreeHandles[mFreeCount++] = h;
    mCapacity = newCapacity;
    return true;
}

// --- pair states ----------------------------------------------------------------------

// The overlap the two models' ends make on one axis: +1 when each minimum
// precedes the other's maximum, 0 when one interval lies before the other,
// -1 while a moving end has jumped past the whole other interval.
int CxSmallSort::axisContribution(int axis, int a, int b) const
{
    const Positions pos = positions(axis);
    return static_cast<int>(pos[2 * a] < pos[2 * b + 1]) + static_cast<int>(pos[2 * b] < pos[2 * a + 1]) - 1;
}

// The overlap count of two models, modulo 4: what the swaps have added up
// since the models were placed (0 when either is not placed).
int CxSmallSort::overlapCount(int a, int b) const
{
    if (!mModels[a].placed || !mModels[b].placed)
        return 0;
    int count = 0;
    for (int k = 0; k < mActiveAxisCount; ++k)
        count += axisContribution(mAxes[k], a, b);
    return count & static_cast<int>(kCountMask);
}

bool CxSmallSort::isDisabled(int i, int j) const
{
    return CxSortPairSetContains(&mToggled, CxSortPairKey(i, j)) != (mInitialState != 0);
}

void CxSmallSort::setDisabled(int i, int j, bool disabled)
{
    const uint32_t key = CxSortPairKey(i, j);
    const bool toggled = disabled != (mInitialState != 0);
    const bool was = CxSortPairSetContains(&mToggled, key);
    if (toggled == was)
        return;
    if (toggled) {
        if (!CxSortPairSetInsert(&mToggled, key)) {
            smallSortWarn("CxSmallSort: no memory to record a pair's enabled state; the pair keeps its state.\n");
            return;
        }
        ++mToggledCount[i];
        ++mToggledCount[j];
    } else {
        CxSortPairSetErase(&mToggled, key);
        --mToggledCount[i];
        --mToggledCount[j];
    }
}

unsigned CxSmallSort::GetPairState(int a, int b) const
{
    if (a == b || !inRange(a) || !inRange(b))
        return 0;
    flush();
    const int i = a < b ? a : b, j = a < b ? b : a;
    const CxSortPairEntry *entry = CxSortPairTablePeek(&mPairTable, CxSortPairKey(i, j));
    return static_cast<unsigned>(overlapCount(i, j)) | (isDisabled(i, j) ? kDisabled : 0u) |
           (entry && entry->pending ? kPending : 0u);
}

const CxSortEnd *CxSmallSort::GetAxisEnds(int axis) const
{
    flush();
    return mEnds[axis] + 1;
}

int CxSmallSort::GetAxisEndCount(int axis) const
{
    flush();
    return mEndCount[axis];
}

int CxSmallSort::GetEndIndex(int handle, int axis, int kind) const
{
    flush();
    if (!inRange(handle) || !mModels[handle].placed || !((mAxisMask >> axis) & 1))
        return -1;
    return positions(axis)[markerId(handle, static_cast<unsigned>(kind))] - 1;
}

bool CxSmallSort::GetPlacedBounds(int handle, KaReal min[3], KaReal max[3]) const
{
    flush();
    if (!inRange(handle) || !mModels[handle].placed)
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        min[axis] = max[axis] = 0;
        if (!((mAxisMask >> axis) & 1))
            continue;
        const CxSortEnd *ends = mEnds[axis];
        min[axis] = ends[positions(axis)[markerId(handle, kCxSortMarkerMin)]].value;
        max[axis] = ends[positions(axis)[markerId(handle, kCxSortMarkerMax)]].value;
    }
    return true;
}

bool CxSmallSort::PlaceModel(int handle, const KaReal min[3], const KaReal max[3])
{
    openPhase();
    flush();
    if (!IsValidHandle(handle) || !mModels[handle].placed)
        return false;
    resort(handle, min, max);
    return true;
}

bool CxSmallSort::OrderStayPairs(LokcModelPair *const *pairs, int count)
{
    flush();
    // Out of a phase the hellos were read already: they go on as stays, as
    // the next phase would move them. In a phase they are transitions still
    // to be read and stay where they are.
    if (!mChanging)
        listSplice(&mStay, &mHello, false);
    // No stay record is pending (a record is pending only in the hello or
    // goodbye list of the open phase): the mark tells the stay list's
    // records from the others for the time of the reordering.
    for (CxSortPairLink *link = mStay.next; link != &mStay; link = link->next)
        entryOf(link)->pending = 1;
    CxSortPairLink front;
    listInit(&front);
    for (int i = 0; i < count; ++i) {
        if (!pairs[i])
            continue;
        CxSortPairLink *link = reinterpret_cast<CxSortPairLink *>(reinterpret_cast<char *>(pairs[i]) -
                                                                   offsetof(CxSortPair, pair));
        CxSortPairEntry *entry = entryOf(link);
        if (!entry->pending)
            continue;
        entry->pending = 0;
        listMoveToEnd(&front, link);
    }
    for (CxSortPairLink *link = mStay.next; link != &mStay; link = link->next)
        entryOf(link)->pending = 0;
    listSplice(&mStay, &front, true);
    return true;
}

int CxSmallSort::ListPairs(LokcModelPair **out, int capacity) const
{
    flush();
    int n = 0;
    for (const CxSortPairLink *list : {&mStay, &mHello})
        for (CxSortPairLink *link = list->next; link != list; link = link->next, ++n)
            if (n < capacity)
                out[n] = LokcPairListNodeGetPair(link);
    return n;
}

// --- handles --------------------------------------------------------------------------

bool CxSmallSort::IsValidHandle(int handle) const { return inRange(handle) && mModels[handle].handle == handle; }

bool CxSmallSort::checkHandle(int handle, const char *operation) const
{
    if (IsValidHandle(handle))
        return true;
    char text[160];
    std::snprintf(text, sizeof(text), "%s: invalid handle %d.\n", operation, handle);
    smallSortWarn(text);
    return false;
}

LokcModel *CxSmallSort::GetModel(int handle) const { return inRange(handle) ? mModels[handle].model : nullptr; }

bool CxSmallSort::SetModelEnabled(int handle, bool enabled)
{
    if (!IsValidHandle(handle))
        return false;
    if (enabled)
        bitSet(mEnabledSet, handle);
    else
        bitClear(mEnabledSet, handle);
    mModels[handle].enabled = enabled ? 1 : 0;
    return true;
}

bool CxSmallSort::IsModelEnabled(int handle) const { return IsValidHandle(handle) && bitIsSet(mEnabledSet, handle); }

void CxSmallSort::releaseRecord(CxSortPairEntry *entry)
{
    if (mHoldRecords > 0)
        CxSortPairTableDefer(&mPairTable, entry);
    else
        CxSortPairTablePut(&mPairTable, entry);
}

bool CxSmallSort::openPhase()
{
    if (!mChanging)
        BeginChanges();
    return true;
}

// --- bounds ---------------------------------------------------------------------------

bool CxSmallSort::boundsAcceptable(const KaReal min[3], const KaReal max[3], bool placing) const
{
    for (int axis = 0; axis < 3; ++axis) {
        if (min[axis] <= max[axis]) // false for a NaN end too
            continue;
        if (placing && KA_DEBUG) {
            KaFatalError(0,
                         "CxSmallSort::InsertMarker: given min bound must be smaller equal max bound on each axis. "
                         "This is not the case for axis %d.\n",
                         axis);
            return false;
        }
        char text[200];
        std::snprintf(text, sizeof(text),
                      "CxSmallSort: the bounds of a model are not numbers or their minimum lies above their maximum "
                      "on axis %d; they are refused and the model is not %s.\n",
                      axis, placing ? "placed" : "moved");
        smallSortWarn(text);
        return false;
    }
    return true;
}

bool CxSmallSort::fetchBounds(LokcModel *model, KaReal time, KaReal min[3], KaReal max[3]) const
{
    min[0] = min[1] = min[2] = 0;
    max[0] = max[1] = max[2] = 0;
    mBounds(model, min, max, time);
    return true;
}

// --- placing ---------------------------------------------------------------------------

bool CxSmallSort::queuePlacement(int handle, const KaReal min[3], const KaReal max[3])
{
    if (mQueueCount == mQueueCapacity)
        placeQueued();
    CxSortPlacement &placement = mQueue[mQueueCount];
    placement.handle = handle;
    for (int axis = 0; axis < 3; ++axis) {
        placement.min[axis] = min[axis];
        placement.max[axis] = max[axis];
    }
    mModels[handle].queueIndex = mQueueCount++;
    return true;
}

void CxSmallSort::flush() const
{
    if (mDeadEnds)
        const_cast<CxSmallSort *>(this)->compactEnds();
    if (mQueueCount)
        const_cast<CxSmallSort *>(this)->placeQueued();
}

// Places the queued models as placing them one by one in queue order would:
// a new end goes before every end of a value not below its own, so among
// equal values the later placed end comes first, and a model's minimum
// before its maximum. Each placement makes the pairs of the model with the
// models already placed that overlap it on every axis of the mask (a new
// minimum equal to another interval's maximum overlaps it, a new maximum
// equal to another's minimum does not), in the order of the partners'
// minima on the mask's last axis.
void CxSmallSort::placeQueued()
{
    const int k = mQueueCount;
    if (k == 0)
        return;
    if (mDeadEnds)
        compactEnds();
    const int capacity = mCapacity;
    // Scratch: the queued ends of one axis for the merge; then the sweep's
    // active sets, their slots by handle, and the pairs found. Without
    // memory the models are placed one by one, which needs none.
    const size_t endsBytes = sizeof(NewEnd) * 2 * static_cast<size_t>(k);
    if (!reserveScratch(endsBytes)) {
        smallSortWarn("CxSmallSort: no memory for a bulk placement; the inserted models are placed one by one.\n");
        for (int t = 0; t < k; ++t)
            insertEndsAlone(mQueue[t]);
    } else {
        // Merge each axis of the mask: the queued ends sorted (value up,
        // later placement first, minimum first), then merged from the top
        // down, a queued end going before the listed ends of its value.
        NewEnd *newEnds = static_cast<NewEnd *>(mScratch);
        for (int a = 0; a < mActiveAxisCount; ++a) {
            const int axis = mAxes[a];
            for (int t = 0; t < k; ++t) {
                const CxSortPlacement &p = mQueue[t];
                newEnds[2 * t] = {p.min[axis], markerId(p.handle, kCxSortMarkerMin), t};
                newEnds[2 * t + 1] = {p.max[axis], markerId(p.handle, kCxSortMarkerMax), t};
            }
            std::sort(newEnds, newEnds + 2 * k, [](const NewEnd &x, const NewEnd &y) {
                if (x.value != y.value)
                    return x.value < y.value;
                if (x.queueIndex != y.queueIndex)
                    return x.queueIndex > y.queueIndex;
                return (x.id & 1u) < (y.id & 1u);
            });
            CxSortEnd *ends = mEnds[axis];
            const Positions pos = positions(axis);
            int i = mEndCount[axis], j = 2 * k - 1, w = mEndCount[axis] + 2 * k;
            ends[w + 1] = ends[i + 1]; // the high sentinel
            while (j >= 0) {
                CxSortEnd e;
                if (i >= 1 && ends[i].value >= newEnds[j].value) {
                    e = ends[i--];
                } else {
                    e = {newEnds[j].value, newEnds[j].id};
                    --j;
                }
                ends[w] = e;
                pos[e.id] = w;
                --w;
            }
            mEndCount[axis] += 2 * k;
        }
    }
    for (int t = 0; t < k; ++t)
        mModels[mQueue[t].handle].placed = 1;

    // Sweep one axis of the mask. At a minimum the model meets every model
    // whose interval is open there (a pair needs one queued model); the
    // pairs found are checked on every axis of the mask and ordered by the
    // partners' minima on the last axis. The axis swept is the one with the
    // fewest meetings, counted first (models resting on one floor share
    // their vertical interval: sweeping that axis would meet every pair).
    const int last = mAxes[mActiveAxisCount - 1];
    int sweep = last;
    long long fewest = -1;
    for (int a = 0; a < mActiveAxisCount; ++a) {
        const int axis = mAxes[a];
        const CxSortEnd *ends = mEnds[axis];
        const Positions pos = positions(axis);
        long long meetings = 0, openOld = 0, openNew = 0;
        for (int p = 1, count = mEndCount[axis]; p <= count; ++p) {
            const uint32_t id = ends[p].id;
            const int h = static_cast<int>(id >> 1);
            const bool queued = mModels[h].queueIndex >= 0;
            if ((id & 1u) == kCxSortMarkerMin) {
                meetings += queued ? openOld + openNew : openNew;
                if (pos[id ^ 1u] > p)
                    ++(queued ? openNew : openOld);
            } else if (pos[id ^ 1u] < p) {
                --(queued ? openNew : openOld);
            }
        }
        if (fewest < 0 || meetings < fewest) {
            fewest = meetings;
            sweep = axis;
        }
    }
    const Positions lastPos = positions(last);
    // A meeting makes at most one pair: room for all of them.
    const size_t activeBytes = sizeof(int) * 3 * static_cast<size_t>(capacity);
    const size_t pairRoom = static_cast<size_t>(fewest) + 1;
    if (!reserveScratch(activeBytes + sizeof(PlacedPair) * pairRoom)) {
        smallSortWarn("CxSmallSort: no memory to sweep a bulk placement; its pairs are found model by model.\n");
        pairsOneByOne();
        return;
    }
    int *activeOld = reinterpret_cast<int *>(mScratch);
    int *activeNew = activeOld + capacity;
    int *slot = activeNew + capacity;
    int oldCount = 0, newCount = 0;
    PlacedPair *pairs = reinterpret_cast<PlacedPair *>(static_cast<char *>(mScratch) + activeBytes);
    size_t pairCount = 0;
    const CxSortEnd *ends = mEnds[sweep];
    const Positions pos = positions(sweep);
    const int endCount = mEndCount[sweep];
    auto meet = [&](int placed, int partner) {
        for (int a = 0; a < mActiveAxisCount; ++a)
            if (axisContribution(mAxes[a], placed, partner) != 1)
                return;
        pairs[pairCount++] = {mModels[placed].queueIndex, lastPos[markerId(partner, kCxSortMarkerMin)], placed, partner};
    };
    for (int p = 1; p <= endCount; ++p) {
        const uint32_t id = ends[p].id;
        const int h = static_cast<int>(id >> 1);
        const bool queued = mModels[h].queueIndex >= 0;
        if ((id & 1u) == kCxSortMarkerMin) {
            if (queued) {
                for (int n = 0; n < oldCount; ++n)
                    meet(h, activeOld[n]);
                for (int n = 0; n < newCount; ++n) {
                    const int other = activeNew[n];
                    if (mModels[other].queueIndex < mModels[h].queueIndex)
                        meet(h, other);
                    else
                        meet(other, h);
                }
            } else {
                for (int n = 0; n < newCount; ++n)
                    meet(activeNew[n], h);
            }
            // An interval whose maximum precedes its minimum (a jump left
            // it so) is open nowhere.
            if (pos[markerId(h, kCxSortMarkerMax)] > p) {
                int *set = queued ? activeNew : activeOld;
                int &count = queued ? newCount : oldCount;
                slot[h] = count;
                set[count++] = h;
            }
        } else if (pos[markerId(h, kCxSortMarkerMin)] < p) {
            int *set = queued ? activeNew : activeOld;
            int &count = queued ? newCount : oldCount;
            const int at = slot[h], moved = set[--count];
            set[at] = moved;
            slot[moved] = at;
        }
    }

    std::sort(pairs, pairs + pairCount, [](const PlacedPair &x, const PlacedPair &y) {
        return x.queueIndex != y.queueIndex ? x.queueIndex < y.queueIndex : x.partnerPosition < y.partnerPosition;
    });
    for (int t = 0; t < k; ++t)
        mModels[mQueue[t].handle].queueIndex = -1;
    mQueueCount = 0;
    for (size_t n = 0; n < pairCount; ++n) {
        const PlacedPair &pair = pairs[n];
        const int i = pair.placed < pair.partner ? pair.placed : pair.partner;
        const int j = pair.placed < pair.partner ? pair.partner : pair.placed;
        if (isDisabled(i, j))
            continue;
        if (CxSortPairEntry *entry = newPairRecord(i, j, mModels[pair.placed].model, mModels[pair.partner].model)) {
            listAppend(&mHello, &entry->pair.link);
            entry->pending = 1;
        }
    }
    // The room of a bulk placement is not kept (it follows the capacity);
    // that of a few models at a time is.
    if (mScratchBytes > (size_t(1) << 16)) {
        KaMemoryAPI.destroy(mScratch);
        mScratch = nullptr;
        mScratchBytes = 0;
    }
}

// Places one queued model's ends as a placement of its own would: each end
// before the first listed end of a value not below its own (the maximum
// after the minimum), the ends above moving up one place.
void CxSmallSort::insertEndsAlone(const CxSortPlacement &placement)
{
    for (int a = 0; a < mActiveAxisCount; ++a) {
        const int axis = mAxes[a];
        CxSortEnd *ends = mEnds[axis];
        const Positions pos = positions(axis);
        int from = 1;
        for (unsigned kind = 0; kind < 2; ++kind) {
            const KaReal value = kind == kCxSortMarkerMin ? placement.min[axis] : placement.max[axis];
            const int top = mEndCount[axis] + 1; // the high sentinel
            int at = from;
            while (at < top && ends[at].value < value)
                ++at;
            for (int q = top; q >= at; --q) {
                ends[q + 1] = ends[q];
                if (q != top)
                    pos[ends[q + 1].id] = q + 1;
            }
            const uint32_t id = markerId(placement.handle, kind);
            ends[at] = {value, id};
            pos[id] = at;
            ++mEndCount[axis];
            from = at + 1;
        }
    }
}

// The pairs of the queued models, placed already, found without memory: for
// each in queue order, the models placed before it that overlap it, in the
// order of their minima on the mask's last axis.
void CxSmallSort::pairsOneByOne()
{
    const int last = mAxes[mActiveAxisCount - 1];
    const CxSortEnd *ends = mEnds[last];
    const Positions pos = positions(last);
    for (int t = 0; t < mQueueCount; ++t) {
        const int placed = mQueue[t].handle;
        const int end = pos[markerId(placed, kCxSortMarkerMax)];
        for (int p = 1; p < end; ++p) {
            const uint32_t id = ends[p].id;
            const int partner = static_cast<int>(id >> 1);
            if ((id & 1u) != kCxSortMarkerMin || partner == placed || mModels[partner].queueIndex >= t)
                continue;
            bool overlap = true;
            for (int a = 0; a < mActiveAxisCount && overlap; ++a)
                overlap = axisContribution(mAxes[a], placed, partner) == 1;
            const int i = placed < partner ? placed : partner, j = placed < partner ? partner : placed;
            if (!overlap || isDisabled(i, j))
                continue;
            if (CxSortPairEntry *entry = newPairRecord(i, j, mModels[placed].model, mModels[partner].model)) {
                listAppend(&mHello, &entry->pair.link);
                entry->pending = 1;
            }
        }
    }
    for (int t = 0; t < mQueueCount; ++t)
        mModels[mQueue[t].handle].queueIndex = -1;
    mQueueCount = 0;
}

// --- sorting ----------------------------------------------------------------------------

// Moves one end to a new value, shifting the ends it passes one place
// towards its old place. An end never passes an end of equal value. Passing
// an end of the other kind of another model changes that pair's overlap
// count by the passed kind minus the moving kind (moving down) or the
// reverse (moving up).
//
// The count before a pass: on the moving axis the moving end's term is 1
// exactly when the pass takes it away, and the other term is read from the
// positions (neither of its ends moves); the other axes of the mask are read
// whole, the moving model's ends there being fixed for the whole move. Only
// a pass that makes or ends a nearby pair goes on to the pair's record.
//
// There is one mover per number of other axes, kind of the moving end and
// direction, so that a pass keeps what it compares in registers (the moving
// model's fixed ends, where the passed model's ends sit in its position
// record, the constant parts of the count) and its loop tests neither the
// axis count, nor the end's kind, nor the direction.
template <int kOtherAxes, bool kMaximum, bool kDown, int kAxis>
inline void CxSmallSort::moveEndOn(int axis, uint32_t id, KaReal value, int q, unsigned &lookAll)
{
    // With all three axes the axis is known here and with it where the two
    // others sit in a record.
    if (kAxis >= 0)
        axis = kAxis;
    CxSortEnd *const ends = mEnds[axis];
    int32_t *const records = mPos; // a pass's record of a new pair never moves the position records
    const int handle = static_cast<int>(id >> 1);
    int32_t *own = records + kPositionStride * handle; // the moving model's six positions
    const unsigned kind = kMaximum ? 1u : 0u;
    int32_t fixedEnd = own[2 * axis + static_cast<int>(kind ^ 1u)]; // follows its shift when the moving end passes it
    // Offsets of the other axes' ends in a position record, and the moving
    // model's ends there (fixed for the whole move).
    const int offset0 = kAxis >= 0 ? (kAxis == 0 ? 2 : 0) : mOtherAxisOffset[axis][0];
    const int offset1 = kAxis >= 0 ? (kAxis == 2 ? 2 : 4) : mOtherAxisOffset[axis][1];
    const int32_t min0 = own[offset0], max0 = own[offset0 + 1];
    const int32_t min1 = own[offset1], max1 = own[offset1 + 1];
    const int same = 2 * axis + static_cast<int>(kind); // a passed model's end of the moving kind
    const int active = kOtherAxes + 1;
    // Passing an end of the other kind changes the count by +1 when a
    // minimum moves down past a maximum or a maximum up past a minimum, by
    // -1 the other way.
    const int change = kDown != kMaximum ? 1 : -1;
    // A pass ends a nearby pair when the count before it is the active axis
    // count, and makes one when the count after it is: the count before,
    // modulo 4, is then `low` or `low` + 1 (low = active - 1 when the pass
    // adds 1, active when it takes 1 away), so that count - low has bit 1
    // clear, and the pair was nearby when (count - low) & 3 is `wasLow`.
    const int low = change > 0 ? active - 1 : active;
    const int wasLow = change > 0 ? 1 : 0;
    // The moving end's term before the pass (1 exactly when the pass takes
    // it away), the -1 of every axis of the count, and -low.
    const int constant = (change < 0 ? 1 : 0) - 1 - kOtherAxes - low;
    // A passed model's ends on the other axes (b min 0, b max 0, b min 1,
    // b max 1) overlap the moving model's when b min 0 < max 0, min 0 < b
    // max 0 and so on: with b's minima complemented (~x = -1 - x, which
    // reverses the order as negation does, in one instruction), each lane
    // is "greater than" (~max 0, min 0, ~max 1, min 1).
#if defined(__SSE2__)
    const __m128i flipMinima = _mm_set_epi32(0, -1, 0, -1);
    // (~max 0, min 0, ~max 1, min 1): the moving model's lanes swapped in
    // pairs, the minima's places complemented.
    __m128i ownOthers;
    if (kOtherAxes == 2 && kAxis >= 0) {
        const __m128i loaded =
            kAxis == 1 ? _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(own)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(own + 4)))
                       : _mm_loadu_si128(reinterpret_cast<const __m128i *>(own + offset0));
        const __m128i swapped = _mm_shuffle_epi32(loaded, _MM_SHUFFLE(2, 3, 0, 1));
        ownOthers = _mm_xor_si128(swapped, flipMinima);
    } else {
        ownOthers = _mm_set_epi32(min1, ~max1, min0, ~max0);
    }
#endif
    // Every pass looks at the count while some model's maximum precedes its
    // minimum on an axis (see inverted()); otherwise only where the passed
    // model overlaps the moving one on the other axes. The caller's lookAll
    // says so for the whole update of the model: set when some model was
    // inverted as it began (this one among them), and from the first pass of
    // one of the model's ends past its own other end on, the only way its
    // update can invert it.
    unsigned countAll = lookAll;
#if defined(__SSE2__)
    // What the passed model's lanes are compared with for the gate: the
    // moving model's ends, or values below every position while every pass
    // must look (all four lanes then pass).
    const __m128i everyLane = _mm_set1_epi32(INT32_MIN);
    __m128i gate = countAll ? everyLane : ownOthers;
#endif
    const int step = kDown ? -1 : 1;
    // The caller found that the end passes ends[q]. hole: where the passed
    // end goes (q - step), by index for the position records and by address
    // for the list.
    int hole = q - step;
    CxSortEnd *holeEnd = ends + hole;
    CxSortEnd e = holeEnd[step];
    do {
        const uint32_t passed = e.id;
        const int b = static_cast<int>(passed >> 1);
        // kPositionStride * b, without the shift
        int32_t *record = records + (kPositionStride / 2) * static_cast<size_t>(passed & ~1u);
        // Whether the passed model overlaps the moving one on each other
        // axis (all four terms 1). Where it does not, and no model is
        // inverted, its term there is 0, the terms of the two other axes
        // are 0 or 1, and the count stays between 0 and 2 on both sides of
        // the pass: the pair neither becomes nor stops being nearby, and
        // the count need not be found (one pass in hundreds finds it).
        unsigned others;
#if defined(__SSE2__)
        __m128i flipped = _mm_setzero_si128();
        if (kOtherAxes == 2 && kAxis >= 0) {
            // The four terms of the other axes in one compare: the minima's
            // lanes complemented, so that each lane asks "greater".
            const __m128i loaded =
                kAxis == 1 ? _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(record)),
                                                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(record + 4)))
                           : _mm_loadu_si128(reinterpret_cast<const __m128i *>(record + offset0));
            flipped = _mm_xor_si128(loaded, flipMinima);
            others = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(flipped, gate))) == 15);
        } else
#endif
        {
            others = countAll;
            if (kOtherAxes >= 1)
                others |= static_cast<unsigned>(min0 < record[offset0 + 1]) & static_cast<unsigned>(record[offset0] < max0) &
                          (kOtherAxes >= 2 ? static_cast<unsigned>(min1 < record[offset1 + 1]) &
                                                 static_cast<unsigned>(record[offset1] < max1)
                                           : 1u);
        }
        if (__builtin_expect(others != 0, 0)) {
            // A pass of an end of the moving kind, or of the moving model's
            // own other end, changes no count.
            const int32_t bSame = record[same];
            int count = constant + (kMaximum ? static_cast<int>(fixedEnd < bSame) : static_cast<int>(bSame < fixedEnd));
#if defined(__SSE2__)
            if (kOtherAxes == 2 && kAxis >= 0) {
                const unsigned lanes =
                    static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(flipped, ownOthers))));
                // The number of lanes set, from a table of 16 counts of 4 bits.
                count += static_cast<int>((0x4332322132212110ull >> (4 * lanes)) & 15u);
            } else
#endif
            {
                if (kOtherAxes >= 1)
                    count += static_cast<int>(min0 < record[offset0 + 1]) + static_cast<int>(record[offset0] < max0);
                if (kOtherAxes >= 2)
                    count += static_cast<int>(min1 < record[offset1 + 1]) + static_cast<int>(record[offset1] < max1);
            }
            if (b == handle) {
                // The moving end passes its model's other end (a jump past
                // the whole interval). Such a pass always comes here: the
                // model overlaps itself on the other axes unless its ends
                // there are inverted, and then every pass comes here.
                fixedEnd = hole;
                countAll = 1u;
                lookAll = 1u;
#if defined(__SSE2__)
                gate = everyLane;
#endif
            } else if ((count & 2) == 0 && ((passed ^ kind) & 1u) != 0) {
                crossing(handle, b, (count & static_cast<int>(kCountMask)) == wasLow);
            }
        }
        *holeEnd = e;
        record[2 * axis + static_cast<int>(passed & 1u)] = hole;
        hole += step;
        holeEnd += step;
        e = holeEnd[step];
    } while (kDown ? value < e.value : value > e.value);
    *holeEnd = {value, id};
    own[2 * axis + static_cast<int>(kind)] = hole;
}

void CxSmallSort::resort(int handle, const KaReal min[3], const KaReal max[3])
{
    if (!mModels[handle].placed)
        return;
    switch (mActiveAxisCount) {
    case 1: resortOn<0>(handle, min, max); break;
    case 2: resortOn<1>(handle, min, max); break;
    default: resortOn<2>(handle, min, max); break;
    }
}

template <int kOtherAxes> void CxSmallSort::resortOn(int handle, const KaReal min[3], const KaReal max[3])
{
    // With one axis every pass finds its count; with more, only those that
    // the gate lets through unless a model is inverted (moveEndOn).
    const bool anyInverted = mInvertedModels != 0;
    const bool was = anyInverted && inverted(handle);
    unsigned lookAll = static_cast<unsigned>(kOtherAxes == 0) | static_cast<unsigned>(anyInverted);
    moveEnds<kOtherAxes>(handle, min, max, lookAll);
    // Only a model counted before, or one whose end passed its own other
    // end (which sets lookAll), can have changed its inverted state.
    if (lookAll)
        mInvertedModels += static_cast<int>(inverted(handle)) - static_cast<int>(was);
}

template <int kOtherAxes>
inline void CxSmallSort::moveEnds(int handle, const KaReal min[3], const KaReal max[3], unsigned &lookAll)
{
    if (kOtherAxes == 2) {
        moveEndTo<2, false, 0>(0, handle, min[0], lookAll);
        moveEndTo<2, true, 0>(0, handle, max[0], lookAll);
        moveEndTo<2, false, 1>(1, handle, min[1], lookAll);
        moveEndTo<2, true, 1>(1, handle, max[1], lookAll);
        moveEndTo<2, false, 2>(2, handle, min[2], lookAll);
        moveEndTo<2, true, 2>(2, handle, max[2], lookAll);
        return;
    }
    for (int a = 0; a <= kOtherAxes; ++a) {
        const int axis = mAxes[a];
        moveEndTo<kOtherAxes, false, -1>(axis, handle, min[axis], lookAll);
        moveEndTo<kOtherAxes, true, -1>(axis, handle, max[axis], lookAll);
    }
}

template <int kOtherAxes, bool kMaximum, int kAxis>
inline void CxSmallSort::moveEndTo(int axis, int handle, KaReal value, unsigned &lookAll)
{
    const uint32_t id = markerId(handle, kMaximum ? kCxSortMarkerMax : kCxSortMarkerMin);
    const int at = positions(axis)[id];
    CxSortEnd *e = &mEnds[axis][at];
    // Most moves pass nothing: the end keeps its place between its
    // neighbours (a sentinel is never passed).
    if (value < e->value) {
        if (!(value < e[-1].value))
            e->value = value;
        else
            moveEndOn<kOtherAxes, kMaximum, true, kAxis>(axis, id, value, at - 1, lookAll);
    } else if (!(value > e[1].value)) {
        e->value = value;
    } else {
        moveEndOn<kOtherAxes, kMaximum, false, kAxis>(axis, id, value, at + 1, lookAll);
    }
}

// --- pair transitions ------------------------------------------------------------------

CxSortPairEntry *CxSmallSort::newPairRecord(int i, int j, LokcModel *first, LokcModel *second)
{
    CxSortPairEntry *entry = CxSortPairTableTake(&mPairTable, CxSortPairKey(i, j));
    if (!entry) {
        LokcError(gLokcCoreErrorList, kLokcErrorSpacePairsExhausted, "");
        return nullptr;
    }
    entry->pair.firstHandle = i;
    entry->pair.secondHandle = j;
    LokcModelPairInit(&entry->pair.pair, first, second);
    entry->pair.link.next = entry->pair.link.previous = &entry->pair.link;
    return entry;
}

// A pass made the pair of the moving model a and model b nearby
// (wasNearby false) or ended it (true).
void CxSmallSort::crossing(int a, int b, bool wasNearby)
{
    const int i = a < b ? a : b, j = a < b ? b : a;
    if (isDisabled(i, j))
        return;
    const uint32_t key = CxSortPairKey(i, j);
    CxSortPairEntry *entry = CxSortPairTableFind(&mPairTable, key);
    if (wasNearby) {
        LOKC_ASSERT(entry);
        if (!entry)
            return;
        if (entry->pending) {
            // A hello of this phase: never reaches a caller.
            listUnlink(&entry->pair.link);
            releaseRecord(entry);
        } else {
            listMoveToEnd(&mGoodbye, &entry->pair.link);
            entry->pending = 1;
        }
    } else if (entry && entry->pending) {
        // It stopped being nearby earlier in this phase: back to stay.
        listMoveToEnd(&mStay, &entry->pair.link);
        entry->pending = 0;
    } else if (CxSortPairEntry *created = newPairRecord(i, j, mModels[a].model, mModels[b].model)) {
        listAppend(&mHello, &created->pair.link);
        created->pending = 1;
    }
}

// Takes the model's ends out of the lists: each is marked dead where it
// lies (its value kept, so the lists stay sorted) and the lists are closed
// up at the next flush, one pass for every removal since the last.
void CxSmallSort::removeEnds(int handle)
{
    if (inverted(handle))
        --mInvertedModels;
    for (int a = 0; a < mActiveAxisCount; ++a) {
        const int axis = mAxes[a];
        const Positions pos = positions(axis);
        const uint32_t minId = markerId(handle, kCxSortMarkerMin), maxId = minId + 1;
        mEnds[axis][pos[minId]].id = kCxSortEndDead;
        mEnds[axis][pos[maxId]].id = kCxSortEndDead;
        pos[minId] = pos[maxId] = -1;
    }
    mDeadEnds += 2;
}

void CxSmallSort::compactEnds()
{
    for (int a = 0; a < mActiveAxisCount; ++a) {
        const int axis = mAxes[a];
        CxSortEnd *ends = mEnds[axis];
        const Positions pos = positions(axis);
        const int top = mEndCount[axis] + 1; // the high sentinel
        int w = 1;
        for (int q = 1; q < top; ++q) {
            if (ends[q].id == kCxSortEndDead)
                continue;
            if (w != q) {
                ends[w] = ends[q];
                pos[ends[w].id] = w;
            }
            ++w;
        }
        ends[w] = ends[top];
        mEndCount[axis] = w - 1;
    }
    mDeadEnds = 0;
}

void CxSmallSort::endPairs(int handle, bool removal)
{
    CxSortModel &record = mModels[handle];
    const bool wasOn = record.placed != 0;
    if (!wasOn && !removal)
        return;
    if (wasOn) {
        removeEnds(handle);
        record.placed = 0;
        // Every record of the model (nearby pairs, pending ones with them)
        // ends here, in ascending order of the partner's handle, so no
        // record outlives the handle it names.
        int count = 0;
        for (CxSortPairEntry *e = CxSortPairTableFirstOf(&mPairTable, handle); e; e = CxSortPairEntryNextOf(e, handle))
            ++count;
        if (count) {
            EndedPair *ended = nullptr;
            EndedPair small[16];
            if (count <= 16)
                ended = small;
            else if (reserveScratch(sizeof(EndedPair) * static_cast<size_t>(count)))
                ended = static_cast<EndedPair *>(mScratch);
            int n = 0;
            for (CxSortPairEntry *e = CxSortPairTableFirstOf(&mPairTable, handle); e;
                 e = CxSortPairEntryNextOf(e, handle)) {
                const int partner = e->pair.firstHandle == handle ? e->pair.secondHandle : e->pair.firstHandle;
                if (ended)
                    ended[n++] = {partner, e};
            }
            if (!ended) {
                // No room to order them: the lowest partner is looked for
                // again for each record.
                smallSortWarn(
                    "CxSmallSort: no memory to order the pairs of a model taken out; they are ordered slowly.\n");
                while (CxSortPairEntry *first = CxSortPairTableFirstOf(&mPairTable, handle)) {
                    CxSortPairEntry *lowest = first;
                    int lowestPartner = 0x7fffffff;
                    for (CxSortPairEntry *e = first; e; e = CxSortPairEntryNextOf(e, handle)) {
                        const int partner = e->pair.firstHandle == handle ? e->pair.secondHandle : e->pair.firstHandle;
                        if (partner < lowestPartner) {
                            lowestPartner = partner;
                            lowest = e;
                        }
                    }
                    CxSortPairTableDefer(&mPairTable, lowest);
                    listMoveToEnd(&mRemoved, &lowest->pair.link);
                }
            } else {
                std::sort(ended, ended + n, [](const EndedPair &x, const EndedPair &y) { return x.partner < y.partner; });
                for (int m = 0; m < n; ++m) {
                    CxSortPairTableDefer(&mPairTable, ended[m].entry);
                    listMoveToEnd(&mRemoved, &ended[m].entry->pair.link);
                }
            }
        }
    }
    // A removal returns the model's pairs with the models in use to the
    // initial state; taking the markers out keeps the disabled bits.
    if (removal && mToggledCount[handle] > 0 && mToggled.slots) {
        for (uint32_t s = 0; s <= mToggled.mask;) {
            const uint32_t key = mToggled.slots[s];
            const int i = static_cast<int>(key >> 16), j = static_cast<int>(key & 0xffffu);
            const int other = i == handle ? j : i;
            if (key != kCxSortPairSetEmpty && (i == handle || j == handle) && bitIsSet(mUsedSet, other)) {
                // Erasing may move a later key into this slot: look again.
                setDisabled(i, j, mInitialState != 0);
                continue;
            }
            ++s;
        }
    }
}

// --- models ------------------------------------------------------------------------------

int CxSmallSort::InsertModel(LokcModel *model, bool withoutMarkers)
{
    openPhase();
    KaReal min[3], max[3];
    if (!withoutMarkers) {
        if (!mBounds) {
            smallSortWarn("CxSmallSort::InsertModel: the space has no bounds callback; the model is not inserted.\n");
            return -1;
        }
        fetchBounds(model, 0, min, max);
        if (!boundsAcceptable(min, max, true))
            return -1;
    }
    if (mFreeCount == 0 && !growModels())
        return -1;
    const int handle = mFreeHandles[--mFreeCount];
    LOKC_ASSERT(!bitIsSet(mUsedSet, handle));
    CxSortModel &record = mModels[handle];
    bitSet(mUsedSet, handle);
    if (handle > mHighestHandle)
        mHighestHandle = handle;
    record.handle = handle;
    record.model = model;
    bitSet(mEnabledSet, handle);
    record.enabled = 1;
    record.placed = 0;
    if (!withoutMarkers)
        queuePlacement(handle, min, max);
    return handle;
}

bool CxSmallSort::RemoveModel(int handle)
{
    if (!checkHandle(handle, "CxSpace::RemoveModel"))
        return false;
    placeQueued(); // the lists themselves are closed up later
    openPhase();
    bitClear(mEnabledSet, handle);
    bitClear(mUsedSet, handle);
    endPairs(handle, true);
    mFreeHandles[mFreeCount++] = handle;
    CxSortModel &record = mModels[handle];
    record.handle = -1;
    record.model = nullptr;
    while (mHighestHandle > 0 && !bitIsSet(mUsedSet, mHighestHandle))
        --mHighestHandle;
    return true;
}

void CxSmallSort::SetMarkersOff(int handle, bool off)
{
    if (!checkHandle(handle, "CxSpace::SetMarkersOff"))
        return;
    placeQueued();
    CxSortModel &record = mModels[handle];
    if (off) {
        if (!record.placed)
            return;
        openPhase();
        endPairs(handle, false);
        return;
    }
    if (record.placed)
        return; // its ends are in the lists already
    if (!mBounds) {
        smallSortWarn("CxSpace::SetMarkersOff: the space has no bounds callback; the markers stay off.\n");
        return;
    }
    openPhase();
    KaReal min[3], max[3];
    fetchBounds(record.model, 0, min, max);
    if (boundsAcceptable(min, max, true)) {
        queuePlacement(handle, min, max);
        flush();
    }
}

bool CxSmallSort::UpdateModel(int handle, KaReal time, bool force)
{
    BeginChanges();
    if (!IsValidHandle(handle)) {
        if (KA_DEBUG)
            LokcReportAssertionFailure("IsValidHandle(handle)");
        else
            checkHandle(handle, "CxSpace::UpdateModel");
        return false;
    }
    flush();
    CxSortModel &record = mModels[handle];
    if (!record.enabled && !force)
        return true;
    if (!mBounds)
        return false;
    KaReal min[3], max[3];
    fetchBounds(record.model, time, min, max);
    if (!boundsAcceptable(min, max, false))
        return false;
    resort(handle, min, max);
    return true;
}

bool CxSmallSort::UpdateModelImmediately(int handle, KaReal time)
{
    if (!mBounds)
        return false;
    if (!IsValidHandle(handle)) {
        if (KA_DEBUG)
            LokcReportAssertionFailure("IsValidHandle(handle)");
        else
            checkHandle(handle, "CxSpace::UpdateModelImmediately");
        return false;
    }
    BeginChanges();
    flush();
    KaReal min[3], max[3];
    fetchBounds(mModels[handle].model, time, min, max);
    if (boundsAcceptable(min, max, false))
        resort(handle, min, max);
    EndChanges();
    return true;
}

bool CxSmallSort::UpdateAll(KaReal time)
{
    const KaReal *aheadBounds = mAheadBounds;
    const uint8_t *aheadReady = mAheadReady;
    mAheadBounds = nullptr;
    mAheadReady = nullptr;
    if (!mBounds)
        return false;
    flush();
    openPhase();
    bool allAccepted = true;
    const int words = bitWords(mCapacity);
    const bool allAxes = mActiveAxisCount == 3;
    KaReal min[3], max[3];
    // The reader of the pairs walks the stay list record by record, each
    // record's place known only from the one before: a chain of misses,
    // one memory latency a record, once the records have left the caches.
    // The update walks the same chain one record a model instead, where each
    // step has a whole model's work to hide under, and keeps the records'
    // addresses; EndChanges then fetches them all at once, so the reader
    // finds them cached. The walk stops at a list head (the record it stood
    // on may have moved to another list; every record it can reach has been
    // linked, so its links point to records or heads), at a record taken
    // out of its list (linked to itself) or when the array is full; the
    // records stay in the pool's memory whatever happens to them, so a
    // stale address costs one useless fetch and nothing else.
    CxSortPairLink *chase = nullptr;
    mStayAheadCount = 0;
    if (mStay.next != &mStay) {
        if (mStayAheadCapacity < mPairTable.recordsAllocated) {
            KaMemoryAPI.destroy(mStayAhead);
            mStayAheadCapacity = 0;
            mStayAhead = static_cast<CxSortPairLink **>(
                smallSortAllocate(sizeof(CxSortPairLink *) * static_cast<size_t>(mPairTable.recordsAllocated)));
            if (mStayAhead)
                mStayAheadCapacity = mPairTable.recordsAllocated;
            else
                smallSortWarn(
                    "CxSmallSort::UpdateAll: no memory to note the stay pairs ahead of their reader; they are read "
                    "unfetched.\n");
        }
        if (mStayAhead)
            chase = mStay.next;
    }
    for (int w = 0; w < words; ++w) {
        uint32_t bits = mEnabledSet[w];
        while (bits) {
            const int handle = w * 32 + __builtin_ctz(bits);
            bits &= bits - 1;
            if (chase) {
                if (isListHead(chase) || mStayAheadCount == mStayAheadCapacity) {
                    chase = nullptr;
                } else {
                    mStayAhead[mStayAheadCount++] = chase;
                    CxSortPairLink *const next = chase->next;
                    chase = next == chase ? nullptr : next;
                }
            }
            // The ends of a model a few handles on lie anywhere in the lists:
            // fetch them while this one is bounded and moved.
            const int ahead = handle + 8;
            if (ahead < mCapacity && mModels[ahead].placed) {
                const int32_t *at = mPos + kPositionStride * ahead;
                if (allAxes) {
                    __builtin_prefetch(&mEnds[0][at[0]], 1);
                    __builtin_prefetch(&mEnds[0][at[1]], 1);
                    __builtin_prefetch(&mEnds[1][at[2]], 1);
                    __builtin_prefetch(&mEnds[1][at[3]], 1);
                    __builtin_prefetch(&mEnds[2][at[4]], 1);
                    __builtin_prefetch(&mEnds[2][at[5]], 1);
                } else {
                    for (int a = 0; a < mActiveAxisCount; ++a) {
                        const int axis = mAxes[a];
                        __builtin_prefetch(&mEnds[axis][at[2 * axis]], 1);
                        __builtin_prefetch(&mEnds[axis][at[2 * axis + 1]], 1);
                    }
                }
            }
            if (aheadReady && aheadReady[handle]) {
                for (int axis = 0; axis < 3; ++axis) {
                    min[axis] = aheadBounds[6 * handle + axis];
                    max[axis] = aheadBounds[6 * handle + 3 + axis];
                }
            } else {
                fetchBounds(mModels[handle].model, time, min, max);
            }
            // boundsAcceptable without the call where all is well (false for
            // a NaN too); it tells what is wrong otherwise.
            const bool acceptable = (min[0] <= max[0] && min[1] <= max[1] && min[2] <= max[2]) ||
                                    boundsAcceptable(min, max, false);
            if (!acceptable)
                allAccepted = false;
            else if (!mModels[handle].placed)
                continue;
            else if (allAxes)
                resortOn<2>(handle, min, max);
            else
                resort(handle, min, max);
        }
    }
    return allAccepted;
}

bool CxSmallSort::Build()
{
    sBuilt = true;
    return sBuilt;
}

bool CxSmallSort::IsBuilt() const { return sBuilt; }

CxSortPairLink *CxSmallSort::GetHelloList()
{
    flush();
    return &mHello;
}

CxSortPairLink *CxSmallSort::GetStayList()
{
    flush();
    return &mStay;
}

CxSortPairLink *CxSmallSort::GetGoodbyeList()
{
    flush();
    return &mGoodbye;
}

CxSortPairLink *CxSmallSort::GetRemovedList()
{
    flush();
    return &mRemoved;
}

// --- phases ----------------------------------------------------------------------------

bool CxSmallSort::BeginChanges()
{
    flush();
    if (mChanging)
        return false;
    // Hello pairs go on as stay pairs.
    while (mHello.next != &mHello) {
        CxSortPairLink *link = mHello.next;
        LOKC_ASSERT(!entryOf(link)->pending);
        listMoveToEnd(&mStay, link);
    }
    // Goodbye records return to the pool; records of removed models are in
    // the release list already. The entry itself is released, not the one a
    // key lookup finds: a pair enabled again between the phases has a new
    // record under the same key. While the records are held (a caller still
    // walks them) they leave the lookup and wait in the release list.
    while (mGoodbye.next != &mGoodbye) {
        CxSortPairLink *link = mGoodbye.next;
        listUnlink(link);
        CxSortPairEntry *entry = entryOf(link);
        if (entry->pair.firstHandle != -1) {
            LOKC_ASSERT(entry->inTable);
            if (!entry->inTable)
                continue;
            releaseRecord(entry);
        }
    }
    // Toggles made between the phases.
    listSplice(&mGoodbye, &mPendingGoodbye, false);
    while (mPendingHello.next != &mPendingHello) {
        CxSortPairLink *link = mPendingHello.next;
        listMoveToEnd(&mHello, link);
        entryOf(link)->pending = 0;
    }
    if (mHoldRecords == 0)
        CxSortPairTableRelease(&mPairTable);
    mChanging = 1;
    return true;
}

bool CxSmallSort::EndChanges()
{
    flush();
    LOKC_ASSERT(mChanging);
    // The stay records the last UpdateAll walked, fetched for the reader
    // (the first bytes a reader looks at: the links and the two handles).
    for (int i = 0; i < mStayAheadCount; ++i) {
        const char *record = reinterpret_cast<const char *>(mStayAhead[i]);
        __builtin_prefetch(record);
        __builtin_prefetch(record + offsetof(CxSortPair, secondHandle));
    }
    mStayAheadCount = 0;
    for (CxSortPairLink *list : {&mHello, &mGoodbye})
        for (CxSortPairLink *link = list->next; link != list; link = link->next)
            entryOf(link)->pending = 0;
    for (CxSortPairLink *link = mRemoved.next; link != &mRemoved; link = link->next)
        CxSortPairFromLink(link)->firstHandle = -1;
    listSplice(&mGoodbye, &mRemoved, true);
    mChanging = 0;
    return true;
}

// --- pairs -----------------------------------------------------------------------------

int CxSmallSort::GetEnabledPairCount() const
{
    // The toggled pairs of two models in use against all pairs of models in use.
    int64_t toggled = 0;
    if (mToggled.slots)
        for (uint32_t s = 0; s <= mToggled.mask; ++s) {
            const uint32_t key = mToggled.slots[s];
            if (key != kCxSortPairSetEmpty && bitIsSet(mUsedSet, static_cast<int>(key >> 16)) &&
                bitIsSet(mUsedSet, static_cast<int>(key & 0xffffu)))
                ++toggled;
        }
    const int64_t used = mCapacity - mFreeCount;
    const int64_t count = mInitialState ? toggled : used * (used - 1) / 2 - toggled;
    return static_cast<int>(count);
}

bool CxSmallSort::SetModelPairsEnabled(int handle, bool enable)
{
    for (int other = 0; other <= mHighestHandle && other < mCapacity; ++other)
        if (bitIsSet(mUsedSet, other))
            SetPairEnabled(handle, other, enable);
    return true;
}

bool CxSmallSort::SetPairEnabled(int a, int b, bool enable)
{
    if (a == b || !inRange(a) || !inRange(b))
        return false;
    flush();
    const int i = a < b ? a : b, j = a < b ? b : a;
    const bool disabled = isDisabled(i, j);
    if (overlapCount(i, j) != mActiveAxisCount) {
        setDisabled(i, j, !enable);
        return true;
    }
    const uint32_t key = CxSortPairKey(i, j);
    CxSortPairEntry *entry = CxSortPairTableFind(&mPairTable, key);
    const bool pending = entry && entry->pending;
    if (enable != disabled)
        return mChanging || !pending; // already in the asked state
    if (mChanging) {
        if (!enable && pending) {
            // A hello of this phase: dropped unseen.
            listUnlink(&entry->pair.link);
            releaseRecord(entry);
            setDisabled(i, j, true);
        } else if (!enable) {
            if (entry) {
                listMoveToEnd(&mGoodbye, &entry->pair.link);
                entry->pending = 1;
            }
            setDisabled(i, j, true);
        } else if (pending) {
            // It waits in the goodbye list: it goes on.
            listMoveToEnd(&mStay, &entry->pair.link);
            entry->pending = 0;
            setDisabled(i, j, false);
        } else if (CxSortPairEntry *created = newPairRecord(i, j, mModels[i].model, mModels[j].model)) {
            listAppend(&mHello, &created->pair.link);
            created->pending = 1;
            setDisabled(i, j, false);
        }
        return true;
    }
    // Between the phases a toggle waits for the next BeginChanges.
    if (pending)
        return false;
    if (!enable) {
        if (entry) {
            listMoveToEnd(&mPendingGoodbye, &entry->pair.link);
            entry->pending = 1;
        }
        setDisabled(i, j, true);
    } else if (CxSortPairEntry *created = newPairRecord(i, j, mModels[i].model, mModels[j].model)) {
        listAppend(&mPendingHello, &created->pair.link);
        created->pending = 1;
        setDisabled(i, j, false);
    }
    return true;
}

bool CxSmallSort::IsPairEnabled(int a, int b) const
{
    if (a == b || !inRange(a) || !inRange(b))
        return false;
    const int i = a < b ? a : b, j = a < b ? b : a;
    return !isDisabled(i, j);
}

bool CxSmallSort::IsPairNearby(int a, int b) const
{
    if (a == b || !inRange(a) || !inRange(b))
        return false;
    flush();
    return overlapCount(a, b) == mActiveAxisCount;
}

LokcModelPair *CxSmallSort::GetPair(int a, int b)
{
    if (a == b || !inRange(a) || !inRange(b))
        return nullptr;
    flush();
    const int i = a < b ? a : b, j = a < b ? b : a;
    CxSortPairEntry *entry = CxSortPairTableFind(&mPairTable, CxSortPairKey(i, j));
    return entry ? &entry->pair.pair : nullptr;
}
