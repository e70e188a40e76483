#include "kcd/src/frame/kcdsmallsort.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/util/kasfcore.h"

// A block of model records, allocated whole at creation or at a growth.
struct CxSortModelBlock {
    CxSortModelBlock *next;
    CxSortModel records[1];
};

namespace {

enum : unsigned {
    kCountMask = 3u,
    kDisabled = 4u,
    kPending = 8u,
};

// The process-wide flag of CxSpace::Build.
bool sBuilt = false;

void *allocate(size_t size) { return KaMemoryAPI.create(size); }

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

// --- axis lists ---------------------------------------------------------------

void markerUnlink(CxSortMarker *marker)
{
    marker->previous->next = marker->next;
    marker->next->previous = marker->previous;
    marker->next = marker->previous = marker;
}

void markerLinkBefore(CxSortMarker *marker, CxSortMarker *at)
{
    marker->next = at;
    marker->previous = at->previous;
    at->previous->next = marker;
    at->previous = marker;
}

void markerLinkAfter(CxSortMarker *marker, CxSortMarker *at) { markerLinkBefore(marker, at->next); }

bool markersOn(const CxSortModel *record) { return record->markers[0].next != &record->markers[0]; }

int bitWords(int capacity) { return (capacity + 31) / 32; }
bool bitIsSet(const uint32_t *set, int i) { return (set[i >> 5] >> (i & 31)) & 1u; }
void bitSet(uint32_t *set, int i) { set[i >> 5] |= 1u << (i & 31); }
void bitClear(uint32_t *set, int i) { set[i >> 5] &= ~(1u << (i & 31)); }

uint64_t stateBytes(int capacity)
{
    uint64_t n = static_cast<uint64_t>(capacity);
    return (n * (n - 1) / 2 + 1) / 2;
}

uint64_t stateIndexFor(int i, int j, int capacity)
{
    int64_t n = capacity, a = i, b = j;
    return static_cast<uint64_t>(a * n - (a + 1) * (a + 2) / 2 + b);
}

void warn(const char *text) { LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyWarning, text); }

} // namespace

// --- CxSpace --------------------------------------------------------------------

CxSpace::~CxSpace() = default;

void *CxSpace::operator new(size_t size) noexcept { return KaMemoryAPI.create(size); }

void CxSpace::operator delete(void *block) noexcept { KaMemoryAPI.destroy(block); }

// --- creation and destruction ---------------------------------------------------

CxSmallSort::CxSmallSort()
    : mActiveAxisCount(0), mAxisMask(0), mModels(nullptr), mCapacity(0), mModelBlocks(nullptr),
      mEnabledSet(nullptr), mUsedSet(nullptr), mHighestHandle(0), mFreeHandles(nullptr), mFreeCount(0),
      mPairStates(nullptr), mStateModelCount(0), mFillByte(0), mBounds(nullptr), mChanging(0), mUserWord(0),
      mInitialState(0), mHoldRecords(0)
{
    std::memset(&mPairTable, 0, sizeof(mPairTable));
    for (int axis = 0; axis < 3; ++axis) {
        CxSortMarker *head = &mAxisHeads[axis], *low = &mLowSentinels[axis], *high = &mHighSentinels[axis];
        low->value = -DBL_MAX;
        high->value = DBL_MAX;
        head->value = 0;
        head->owner = low->owner = high->owner = nullptr;
        head->kind = low->kind = high->kind = kCxSortMarkerSentinel;
        head->next = low;
        low->next = high;
        high->next = head;
        head->previous = high;
        high->previous = low;
        low->previous = head;
    }
    listInit(&mHello);
    listInit(&mStay);
    listInit(&mGoodbye);
    listInit(&mPendingHello);
    listInit(&mPendingGoodbye);
    listInit(&mRemoved);
}

CxSmallSort::~CxSmallSort()
{
    while (CxSortModelBlock *block = mModelBlocks) {
        mModelBlocks = block->next;
        KaMemoryAPI.destroy(block);
    }
    KaMemoryAPI.destroy(mModels);
    KaMemoryAPI.destroy(mEnabledSet);
    KaMemoryAPI.destroy(mUsedSet);
    KaMemoryAPI.destroy(mFreeHandles);
    KaMemoryAPI.destroy(mPairStates);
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
    mActiveAxisCount = static_cast<uint8_t>((axisMask & 1) + ((axisMask >> 1) & 1) + ((axisMask >> 2) & 1));
    mInitialState = static_cast<uint8_t>(pairsDisabled ? kDisabled : 0u);
    mFillByte = static_cast<uint8_t>(mInitialState | (mInitialState << 4));
    mChanging = 1;

    const int words = bitWords(maxModelCount);
    mModels = static_cast<CxSortModel **>(allocate(sizeof(CxSortModel *) * static_cast<size_t>(maxModelCount)));
    mEnabledSet = static_cast<uint32_t *>(KaMemoryAPI.createZeroed(sizeof(uint32_t) * static_cast<size_t>(words)));
    mUsedSet = static_cast<uint32_t *>(KaMemoryAPI.createZeroed(sizeof(uint32_t) * static_cast<size_t>(words)));
    mFreeHandles = static_cast<int *>(allocate(sizeof(int) * static_cast<size_t>(maxModelCount)));
    const uint64_t bytes = stateBytes(maxModelCount);
    mPairStates = static_cast<uint8_t *>(allocate(bytes ? bytes : 1));
    if (!mModels || !mEnabledSet || !mUsedSet || !mFreeHandles || !mPairStates)
        return false;
    std::memset(mPairStates, mFillByte, bytes);
    mStateModelCount = maxModelCount;
    if (!CxSortPairTableInit(&mPairTable, maxPairCount))
        return false;
    if (!addModelRecords(maxModelCount, 0))
        return false;
    mCapacity = maxModelCount;
    // Highest handle at the bottom, so handle 0 is handed out first.
    for (int h = maxModelCount - 1; h >= 0; --h)
        mFreeHandles[mFreeCount++] = h;
    return true;
}

bool CxSmallSort::addModelRecords(int count, int firstHandle)
{
    size_t size = offsetof(CxSortModelBlock, records) + sizeof(CxSortModel) * static_cast<size_t>(count);
    CxSortModelBlock *block = static_cast<CxSortModelBlock *>(allocate(size));
    if (!block)
        return false;
    block->next = mModelBlocks;
    mModelBlocks = block;
    for (int i = 0; i < count; ++i) {
        CxSortModel *record = &block->records[i];
        record->handle = -1;
        record->model = nullptr;
        record->enabled = 1;
        for (int m = 0; m < 6; ++m) {
            CxSortMarker *marker = &record->markers[m];
            marker->next = marker->previous = marker;
            marker->value = 0;
            marker->owner = record;
            marker->kind = static_cast<uint8_t>(m & 1);
        }
        mModels[firstHandle + i] = record;
    }
    return true;
}

// Doubles the capacity (at most kCxSmallSortMaxCapacity). Every table is
// made anew before anything is replaced, so a failure leaves the space as it
// was.
bool CxSmallSort::growModels()
{
    if (mCapacity >= kCxSmallSortMaxCapacity) {
        warn("CxSmallSort::InsertModel: the space already holds 65536 models, the most its pair keys can tell "
             "apart; the model is not inserted.\n");
        return false;
    }
    const int oldCapacity = mCapacity;
    const int newCapacity = oldCapacity * 2 < int(kCxSmallSortMaxCapacity) ? oldCapacity * 2 : int(kCxSmallSortMaxCapacity);
    KaInfo(0, "Resizing geometry table size to %d geometries\n", newCapacity);

    const int words = bitWords(newCapacity), oldWords = bitWords(oldCapacity);
    CxSortModel **models = static_cast<CxSortModel **>(allocate(sizeof(CxSortModel *) * static_cast<size_t>(newCapacity)));
    uint32_t *enabled = static_cast<uint32_t *>(KaMemoryAPI.createZeroed(sizeof(uint32_t) * static_cast<size_t>(words)));
    uint32_t *used = static_cast<uint32_t *>(KaMemoryAPI.createZeroed(sizeof(uint32_t) * static_cast<size_t>(words)));
    int *freeHandles = static_cast<int *>(allocate(sizeof(int) * static_cast<size_t>(newCapacity)));
    const uint64_t bytes = stateBytes(newCapacity);
    uint8_t *states = static_cast<uint8_t *>(allocate(bytes));
    CxSortModel **oldModels = mModels;
    bool ok = models && enabled && used && freeHandles && states;
    if (ok) {
        std::memcpy(models, oldModels, sizeof(CxSortModel *) * static_cast<size_t>(oldCapacity));
        mModels = models;
        ok = addModelRecords(newCapacity - oldCapacity, oldCapacity);
        mModels = oldModels;
    }
    if (!ok) {
        KaMemoryAPI.destroy(models);
        KaMemoryAPI.destroy(enabled);
        KaMemoryAPI.destroy(used);
        KaMemoryAPI.destroy(freeHandles);
        KaMemoryAPI.destroy(states);
        return false;
    }

    std::memcpy(enabled, mEnabledSet, sizeof(uint32_t) * static_cast<size_t>(oldWords));
    std::memcpy(used, mUsedSet, sizeof(uint32_t) * static_cast<size_t>(oldWords));
    // Every old pair keeps its state under its index in the new layout.
    std::memset(states, mFillByte, bytes);
    for (int i = 0; i < oldCapacity; ++i) {
        for (int j = i + 1; j < oldCapacity; ++j) {
            uint64_t from = stateIndexFor(i, j, oldCapacity), to = stateIndexFor(i, j, newCapacity);
            unsigned state = (mPairStates[from >> 1] >> ((from & 1) * 4)) & 15u;
            uint8_t &byte = states[to >> 1];
            int shift = static_cast<int>((to & 1) * 4);
            byte = static_cast<uint8_t>((byte & ~(15u << shift)) | (state << shift));
        }
    }
    // Only new handles are free: the lowest on top.
    int count = 0;
    for (int h = newCapacity - 1; h >= oldCapacity; --h)
        freeHandles[count++] = h;

    KaMemoryAPI.destroy(mModels);
    KaMemoryAPI.destroy(mEnabledSet);
    KaMemoryAPI.destroy(mUsedSet);
    KaMemoryAPI.destroy(mFreeHandles);
    KaMemoryAPI.destroy(mPairStates);
    mModels = models;
    mEnabledSet = enabled;
    mUsedSet = used;
    mFreeHandles = freeHandles;
    mFreeCount = count;
    mPairStates = states;
    mStateModelCount = newCapacity;
    mCapacity = newCapacity;
    return true;
}

// --- pair states ----------------------------------------------------------------------

uint64_t CxSmallSort::stateIndex(int i, int j) const { return stateIndexFor(i, j, mStateModelCount); }

unsigned CxSmallSort::readState(uint64_t index) const
{
    return (mPairStates[index >> 1] >> ((index & 1) * 4)) & 15u;
}

void CxSmallSort::writeState(uint64_t index, unsigned state)
{
    uint8_t &byte = mPairStates[index >> 1];
    int shift = static_cast<int>((index & 1) * 4);
    byte = static_cast<uint8_t>((byte & ~(15u << shift)) | ((state & 15u) << shift));
}

unsigned CxSmallSort::GetPairState(int a, int b) const
{
    if (a == b || !inRange(a) || !inRange(b))
        return 0;
    int i = a < b ? a : b, j = a < b ? b : a;
    return readState(stateIndex(i, j));
}

// --- handles --------------------------------------------------------------------------

bool CxSmallSort::IsValidHandle(int handle) const { return inRange(handle) && mModels[handle]->handle == handle; }

bool CxSmallSort::checkHandle(int handle, const char *operation) const
{
    if (IsValidHandle(handle))
        return true;
    char text[160];
    std::snprintf(text, sizeof(text), "%s: invalid handle %d.\n", operation, handle);
    warn(text);
    return false;
}

LokcModel *CxSmallSort::GetModel(int handle) const { return inRange(handle) ? mModels[handle]->model : nullptr; }

bool CxSmallSort::SetModelEnabled(int handle, bool enabled)
{
    if (!IsValidHandle(handle))
        return false;
    if (enabled)
        bitSet(mEnabledSet, handle);
    else
        bitClear(mEnabledSet, handle);
    mModels[handle]->enabled = enabled ? 1 : 0;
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
        warn(text);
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

// --- placing and sorting markers -----------------------------------------------------

void CxSmallSort::insertMarkers(CxSortModel *record, const KaReal min[3], const KaReal max[3])
{
    bool resortNeeded = false;
    for (int axis = 0; axis < 3; ++axis) {
        CxSortMarker *low = &record->markers[2 * axis], *high = low + 1;
        CxSortMarker *lowSentinel = &mLowSentinels[axis], *highSentinel = &mHighSentinels[axis];
        low->value = min[axis];
        high->value = max[axis];
        if (lowSentinel->next == highSentinel) {
            // Alone on the axis: parked at the top, then sorted into place.
            low->value = high->value = DBL_MAX;
            markerLinkBefore(low, highSentinel);
            markerLinkBefore(high, highSentinel);
            resortNeeded = true;
            continue;
        }
        const bool counted = (mAxisMask >> axis) & 1;
        CxSortMarker *at = lowSentinel->next;
        // Markers below the new minimum: an interval that starts there and
        // ends at or above the new minimum contains it.
        while (at->kind != kCxSortMarkerSentinel && min[axis] > at->value) {
            if (counted && at->kind == kCxSortMarkerMin && (at + 1)->value >= min[axis])
                changeOverlap(record, at->owner, +1);
            at = at->next;
        }
        markerLinkBefore(low, at);
        // Intervals that start inside the new one.
        while (at->kind != kCxSortMarkerSentinel && max[axis] > at->value) {
            if (counted && at->kind == kCxSortMarkerMin)
                changeOverlap(record, at->owner, +1);
            at = at->next;
        }
        markerLinkBefore(high, at);
    }
    if (resortNeeded)
        resort(record, min, max);
}

void CxSmallSort::moveMarker(CxSortMarker *marker, KaReal value)
{
    if (value < marker->value) {
        CxSortMarker *at = marker->previous;
        while (at->kind != kCxSortMarkerSentinel && value < at->value) {
            if (at->kind != marker->kind && at->owner != marker->owner)
                changeOverlap(marker->owner, at->owner, static_cast<int>(at->kind) - static_cast<int>(marker->kind));
            at = at->previous;
        }
        if (at != marker->previous) {
            markerUnlink(marker);
            markerLinkAfter(marker, at);
        }
    } else if (value > marker->value) {
        CxSortMarker *at = marker->next;
        while (at->kind != kCxSortMarkerSentinel && value > at->value) {
            if (at->kind != marker->kind && at->owner != marker->owner)
                changeOverlap(marker->owner, at->owner, static_cast<int>(marker->kind) - static_cast<int>(at->kind));
            at = at->next;
        }
        if (at != marker->next) {
            markerUnlink(marker);
            markerLinkBefore(marker, at);
        }
    }
    marker->value = value;
}

void CxSmallSort::resort(CxSortModel *record, const KaReal min[3], const KaReal max[3])
{
    if (!markersOn(record))
        return;
    for (int axis = 0; axis < 3; ++axis) {
        if (!((mAxisMask >> axis) & 1))
            continue;
        moveMarker(&record->markers[2 * axis], min[axis]);
        moveMarker(&record->markers[2 * axis + 1], max[axis]);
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

void CxSmallSort::changeOverlap(CxSortModel *a, CxSortModel *b, int change)
{
    if (a == b)
        return;
    const int i = a->handle < b->handle ? a->handle : b->handle;
    const int j = a->handle < b->handle ? b->handle : a->handle;
    const uint64_t index = stateIndex(i, j);
    unsigned state = readState(index);
    const unsigned count = state & kCountMask;
    const unsigned newCount = (count + static_cast<unsigned>(change)) & kCountMask;
    const bool enabled = !(state & kDisabled);

    if (enabled && count == mActiveAxisCount) {
        CxSortPairEntry *entry = CxSortPairTableFind(&mPairTable, CxSortPairKey(i, j));
        LOKC_ASSERT(entry);
        if (state & kPending) {
            // A hello of this phase: never reaches a caller.
            if (entry) {
                listUnlink(&entry->pair.link);
                releaseRecord(entry);
            }
            state &= ~kPending;
        } else {
            if (entry)
                listMoveToEnd(&mGoodbye, &entry->pair.link);
            state |= kPending;
        }
    } else if (enabled && newCount == mActiveAxisCount) {
        if (!(state & kPending)) {
            if (CxSortPairEntry *entry = newPairRecord(i, j, a->model, b->model)) {
                listAppend(&mHello, &entry->pair.link);
                state |= kPending;
            }
        } else {
            // It stopped being nearby earlier in this phase: back to stay.
            CxSortPairEntry *entry = CxSortPairTableFind(&mPairTable, CxSortPairKey(i, j));
            LOKC_ASSERT(entry);
            if (entry)
                listMoveToEnd(&mStay, &entry->pair.link);
            state &= ~kPending;
        }
    }
    writeState(index, (state & ~kCountMask) | newCount);
}

void CxSmallSort::endPairs(int handle, bool removal)
{
    CxSortModel *record = mModels[handle];
    const bool wasOn = markersOn(record);
    if (!wasOn && !removal)
        return;
    if (wasOn)
        for (int m = 0; m < 6; ++m)
            markerUnlink(&record->markers[m]);
    const int words = bitWords(mCapacity);
    for (int w = 0; w < words; ++w) {
        uint32_t bits = mUsedSet[w];
        while (bits) {
            const int other = w * 32 + __builtin_ctz(bits);
            bits &= bits - 1;
            if (other == handle)
                continue;
            const int i = handle < other ? handle : other, j = handle < other ? other : handle;
            const uint64_t index = stateIndex(i, j);
            const unsigned state = readState(index);
            // A record exists for a nearby enabled pair and for every pending
            // one (a goodbye waiting in this phase included): all of them end
            // here, so no record outlives the handle it names.
            if (wasOn && ((state & kCountMask) == mActiveAxisCount || (state & kPending))) {
                if (CxSortPairEntry *entry = CxSortPairTableFind(&mPairTable, CxSortPairKey(i, j))) {
                    CxSortPairTableDefer(&mPairTable, entry);
                    listMoveToEnd(&mRemoved, &entry->pair.link);
                }
            }
            writeState(index, removal ? mInitialState : (state & kDisabled));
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
            warn("CxSmallSort::InsertModel: the space has no bounds callback; the model is not inserted.\n");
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
    CxSortModel *record = mModels[handle];
    bitSet(mUsedSet, handle);
    if (handle > mHighestHandle)
        mHighestHandle = handle;
    record->handle = handle;
    record->model = model;
    bitSet(mEnabledSet, handle);
    record->enabled = 1;
    for (int m = 0; m < 6; ++m) {
        record->markers[m].owner = record;
        record->markers[m].kind = static_cast<uint8_t>(m & 1);
    }
    if (!withoutMarkers)
        insertMarkers(record, min, max);
    return handle;
}

bool CxSmallSort::RemoveModel(int handle)
{
    if (!checkHandle(handle, "CxSpace::RemoveModel"))
        return false;
    openPhase();
    bitClear(mEnabledSet, handle);
    bitClear(mUsedSet, handle);
    endPairs(handle, true);
    mFreeHandles[mFreeCount++] = handle;
    CxSortModel *record = mModels[handle];
    record->handle = -1;
    record->model = nullptr;
    while (mHighestHandle > 0 && !bitIsSet(mUsedSet, mHighestHandle))
        --mHighestHandle;
    return true;
}

void CxSmallSort::SetMarkersOff(int handle, bool off)
{
    if (!checkHandle(handle, "CxSpace::SetMarkersOff"))
        return;
    CxSortModel *record = mModels[handle];
    if (off) {
        if (!markersOn(record))
            return;
        openPhase();
        endPairs(handle, false);
        return;
    }
    if (markersOn(record))
        return; // placing markers that are in the lists would tear them
    if (!mBounds) {
        warn("CxSpace::SetMarkersOff: the space has no bounds callback; the markers stay off.\n");
        return;
    }
    openPhase();
    KaReal min[3], max[3];
    fetchBounds(record->model, 0, min, max);
    if (boundsAcceptable(min, max, true))
        insertMarkers(record, min, max);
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
    CxSortModel *record = mModels[handle];
    if (!record->enabled && !force)
        return true;
    if (!mBounds)
        return false;
    KaReal min[3], max[3];
    fetchBounds(record->model, time, min, max);
    if (!boundsAcceptable(min, max, false))
        return false;
    resort(record, min, max);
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
    CxSortModel *record = mModels[handle];
    KaReal min[3], max[3];
    fetchBounds(record->model, time, min, max);
    if (boundsAcceptable(min, max, false))
        resort(record, min, max);
    EndChanges();
    return true;
}

bool CxSmallSort::UpdateAll(KaReal time)
{
    if (!mBounds)
        return false;
    openPhase();
    bool allAccepted = true;
    const int words = bitWords(mCapacity);
    KaReal min[3], max[3];
    for (int w = 0; w < words; ++w) {
        uint32_t bits = mEnabledSet[w];
        while (bits) {
            const int handle = w * 32 + __builtin_ctz(bits);
            bits &= bits - 1;
            CxSortModel *record = mModels[handle];
            fetchBounds(record->model, time, min, max);
            if (boundsAcceptable(min, max, false))
                resort(record, min, max);
            else
                allAccepted = false;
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

// --- phases ----------------------------------------------------------------------------

bool CxSmallSort::BeginChanges()
{
    if (mChanging)
        return false;
    // Hello pairs go on as stay pairs.
    while (mHello.next != &mHello) {
        CxSortPairLink *link = mHello.next;
        LOKC_ASSERT(!(GetPairState(CxSortPairFromLink(link)->firstHandle, CxSortPairFromLink(link)->secondHandle) &
                      kPending));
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
        CxSortPairEntry *entry = reinterpret_cast<CxSortPairEntry *>(CxSortPairFromLink(link));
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
        CxSortPair *pair = CxSortPairFromLink(link);
        listMoveToEnd(&mHello, link);
        const uint64_t index = stateIndex(pair->firstHandle, pair->secondHandle);
        writeState(index, readState(index) & ~kPending);
    }
    if (mHoldRecords == 0)
        CxSortPairTableRelease(&mPairTable);
    mChanging = 1;
    return true;
}

bool CxSmallSort::EndChanges()
{
    LOKC_ASSERT(mChanging);
    for (CxSortPairLink *list : {&mHello, &mGoodbye}) {
        for (CxSortPairLink *link = list->next; link != list; link = link->next) {
            CxSortPair *pair = CxSortPairFromLink(link);
            const uint64_t index = stateIndex(pair->firstHandle, pair->secondHandle);
            writeState(index, readState(index) & ~kPending);
        }
    }
    for (CxSortPairLink *link = mRemoved.next; link != &mRemoved; link = link->next)
        CxSortPairFromLink(link)->firstHandle = -1;
    listSplice(&mGoodbye, &mRemoved, true);
    mChanging = 0;
    return true;
}

// --- pairs -----------------------------------------------------------------------------

int CxSmallSort::GetEnabledPairCount() const
{
    int count = 0;
    for (int i = 0; i <= mHighestHandle && i < mCapacity; ++i) {
        if (!bitIsSet(mUsedSet, i))
            continue;
        for (int j = i + 1; j <= mHighestHandle; ++j)
            if (bitIsSet(mUsedSet, j) && !(readState(stateIndex(i, j)) & kDisabled))
                ++count;
    }
    return count;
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
    const int i = a < b ? a : b, j = a < b ? b : a;
    const uint64_t index = stateIndex(i, j);
    unsigned state = readState(index);
    const bool disabled = state & kDisabled, pending = state & kPending;
    if ((state & kCountMask) != mActiveAxisCount) {
        writeState(index, enable ? (state & ~kDisabled) : (state | kDisabled));
        return true;
    }
    if (enable != disabled)
        return mChanging || !pending; // already in the asked state
    const uint32_t key = CxSortPairKey(i, j);
    if (mChanging) {
        if (!enable && pending) {
            // A hello of this phase: dropped unseen.
            if (CxSortPairEntry *entry = CxSortPairTableFind(&mPairTable, key)) {
                listUnlink(&entry->pair.link);
                releaseRecord(entry);
            }
            state = (state & ~kPending) | kDisabled;
        } else if (!enable) {
            if (CxSortPairEntry *entry = CxSortPairTableFind(&mPairTable, key))
                listMoveToEnd(&mGoodbye, &entry->pair.link);
            state |= kDisabled | kPending;
        } else if (pending) {
            // It waits in the goodbye list: it goes on.
            if (CxSortPairEntry *entry = CxSortPairTableFind(&mPairTable, key))
                listMoveToEnd(&mStay, &entry->pair.link);
            state &= ~(kDisabled | kPending);
        } else {
            CxSortPairEntry *entry = newPairRecord(i, j, mModels[i]->model, mModels[j]->model);
            if (entry) {
                listAppend(&mHello, &entry->pair.link);
                state = (state & ~kDisabled) | kPending;
            }
        }
        writeState(index, state);
        return true;
    }
    // Between the phases a toggle waits for the next BeginChanges.
    if (pending)
        return false;
    if (!enable) {
        if (CxSortPairEntry *entry = CxSortPairTableFind(&mPairTable, key))
            listMoveToEnd(&mPendingGoodbye, &entry->pair.link);
        state |= kDisabled | kPending;
    } else {
        CxSortPairEntry *entry = newPairRecord(i, j, mModels[i]->model, mModels[j]->model);
        if (entry) {
            listAppend(&mPendingHello, &entry->pair.link);
            state = (state & ~kDisabled) | kPending;
        }
    }
    writeState(index, state);
    return true;
}

bool CxSmallSort::IsPairEnabled(int a, int b) const
{
    if (a == b || !inRange(a) || !inRange(b))
        return false;
    return !(GetPairState(a, b) & kDisabled);
}

bool CxSmallSort::IsPairNearby(int a, int b) const
{
    if (a == b || !inRange(a) || !inRange(b))
        return false;
    return (GetPairState(a, b) & kCountMask) == mActiveAxisCount;
}

LokcModelPair *CxSmallSort::GetPair(int a, int b)
{
    if (a == b || !inRange(a) || !inRange(b))
        return nullptr;
    const int i = a < b ? a : b, j = a < b ? b : a;
    CxSortPairEntry *entry = CxSortPairTableFind(&mPairTable, CxSortPairKey(i, j));
    return entry ? &entry->pair.pair : nullptr;
}
