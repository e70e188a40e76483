/*
 * Keeps a sort-and-sweep broad phase behind the CxSpace interface. Each model record owns a min
 * and a max marker on each of three sorted axis lists; whenever a marker passes a marker of the
 * other kind belonging to another model, a 4-bit state for that pair counts one axis of overlap
 * more or less. The states live in a triangular array. When a pair's count reaches the number of
 * axes in the mask, the pair takes a record from RefPairTable, a pooled hash table, and goes on
 * the hello list; when it drops below, the record goes to goodbye. BeginChanges and EndChanges
 * bracket a change phase: BeginChanges turns the last hellos into stays, returns goodbye records
 * to the pool and applies enable toggles made between phases; EndChanges settles pending bits and
 * files records of removed models under goodbye.
 */
#ifndef REFERENCE_SORTSPACE_H
#define REFERENCE_SORTSPACE_H

// The sort-and-sweep space as it was before its pair states left the n^2
// table and its insertions were batched: kept whole, under other names, so
// that the property tests and bench_broadphase can run both side by side and
// compare every reported list, order included. Nothing in the library uses
// it. Include it from one file of a program only.

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kcd/src/frame/kcdcxspace.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/util/kasfcore.h"

namespace kcdref {
namespace {

// Puts handle i in the high 16 bits and j in the low 16, so keys tell handles below 65536 apart;
// this is why the capacity stops at kRefSmallSortMaxCapacity. For example, i 3 and j 5 give 3 <<
// 16 | 5 = 196613.
inline uint32_t RefPairKey(int i, int j) { return (static_cast<uint32_t>(i) << 16) | static_cast<uint32_t>(j); }

struct RefPairEntry {
    CxSortPair pair; // first: an entry's address is its pair record's
    RefPairEntry *bucketNext;     // also links the release list
    RefPairEntry *bucketPrevious; // null at the front of its bucket
    // The RefPairKey the record is filed under. Its low bits, masked by bucketCount - 1, pick the
    // bucket; below 65536 buckets that uses the second handle alone.
    uint32_t key;
    uint8_t inTable; // 1 while linked in a bucket
};

struct RefPairBlock;

// A pool of pair records allocated in blocks, with a stack of free records and a hash of chained
// buckets over the records in use. Every record is in exactly one of three places: on the free
// stack, linked in a bucket, or on the release list.
struct RefPairTable {
    int recordsPerBlock;          // the first maximum pair count
    // Records over all blocks; the free stack is kept at least this big, so Put and Release can
    // always push.
    int recordsAllocated;
    RefPairEntry **freeBase;   // stack of free records, room for recordsAllocated
    int freeTop;                  // records on the stack
    // Singly linked, newest first; RefPairTableTerm frees them, and every record with them.
    RefPairBlock *blocks;
    RefPairEntry *releaseList; // out of the table, back to the pool at RefPairTableRelease
    int bucketCount;              // a power of two, not below maxPairCount
    // Chain heads indexed by key & (bucketCount - 1), which is valid because bucketCount is a
    // power of two.
    RefPairEntry **buckets;
    // Doubled by grow when the pool runs dry, and raised to recordsAllocated by its fallback.
    int maxPairCount;
};

// Sets the table up for `maxPairCount` (at least 1) records. False, with
// everything freed, when memory runs out.
// A block of records, allocated whole and freed whole.
void RefPairTableTerm(RefPairTable *table);

// Allocated with offsetof(RefPairBlock, records) plus count records, so records[1] only marks
// where the trailing array of count records begins.
struct RefPairBlock {
    RefPairBlock *next;
    int count;
    RefPairEntry records[1];
};



// The smallest power of two not below maxPairCount, capped at 2^30 so the shift cannot overflow an
// int. For example, 100 gives 128 and 1 gives 1.
int bucketCountFor(int maxPairCount)
{
    int count = 1;
    while (count < maxPairCount && count < (1 << 30))
        count <<= 1;
    return count;
}

void unlinkFromBucket(RefPairTable *table, RefPairEntry *entry)
{
    // With no previous entry, this entry is the head of its bucket, so the head slot itself is
    // redirected to the next entry.
    if (entry->bucketPrevious)
        entry->bucketPrevious->bucketNext = entry->bucketNext;
    else
        table->buckets[entry->key & static_cast<uint32_t>(table->bucketCount - 1)] = entry->bucketNext;
    if (entry->bucketNext)
        entry->bucketNext->bucketPrevious = entry->bucketPrevious;
    // Clearing the links and inTable lets Put and Defer test inTable and never unlink an entry
    // twice.
    entry->bucketNext = entry->bucketPrevious = nullptr;
    entry->inTable = 0;
}

void linkAtFront(RefPairEntry **buckets, int bucketCount, RefPairEntry *entry)
{
    // The bucket array and its count are passed in, not read from the table, so rebuildBuckets can
    // fill a new array before it replaces the old one.
    RefPairEntry **head = &buckets[entry->key & static_cast<uint32_t>(bucketCount - 1)];
    entry->bucketPrevious = nullptr;
    entry->bucketNext = *head;
    if (*head)
        (*head)->bucketPrevious = entry;
    *head = entry;
    entry->inTable = 1;
}

// Adds a block of `count` records to the pool; the free stack must have room.
bool addBlock(RefPairTable *table, int count)
{
    // Header bytes up to the trailing array, plus `count` whole records.
    size_t size = offsetof(RefPairBlock, records) + sizeof(RefPairEntry) * static_cast<size_t>(count);
    RefPairBlock *block = static_cast<RefPairBlock *>(KaMemoryAPI.create(size));
    if (!block)
        return false;
    // The block goes at the front of the block list; RefPairTableTerm walks this list to free
    // everything.
    block->next = table->blocks;
    block->count = count;
    table->blocks = block;
    // Lowest record on top, so records are handed out in address order.
    for (int i = count - 1; i >= 0; --i) {
        RefPairEntry *entry = &block->records[i];
        entry->inTable = 0;
        entry->bucketNext = entry->bucketPrevious = nullptr;
        // Pushes onto the free stack without a bound check, which is why reserveFreeStack must run
        // first.
        table->freeBase[table->freeTop++] = entry;
    }
    table->recordsAllocated += count;
    return true;
}

// Makes the free stack hold `count` entries.
bool reserveFreeStack(RefPairTable *table, int count)
{
    // Allocates a new stack, copies the freeTop live entries and then drops the old array; on
    // failure the old stack stays as it was.
    RefPairEntry **stack =
        static_cast<RefPairEntry **>(KaMemoryAPI.create(sizeof(RefPairEntry *) * static_cast<size_t>(count)));
    if (!stack)
        return false;
    if (table->freeTop)
        std::memcpy(stack, table->freeBase, sizeof(RefPairEntry *) * static_cast<size_t>(table->freeTop));
    KaMemoryAPI.destroy(table->freeBase);
    table->freeBase = stack;
    return true;
}

// Rebuilds the buckets for the current maximum pair count, every entry put
// at the front of its new bucket. Keeps the old buckets when memory runs out.
void rebuildBuckets(RefPairTable *table)
{
    // A count equal to the current one means no rehash is needed. This is what happens when grow's
    // fallback leaves maxPairCount under the current bucket count.
    int count = bucketCountFor(table->maxPairCount);
    if (count == table->bucketCount)
        return;
    RefPairEntry **buckets =
        static_cast<RefPairEntry **>(KaMemoryAPI.createZeroed(sizeof(RefPairEntry *) * static_cast<size_t>(count)));
    // On failure the old buckets stay, and every chain in them is still consistent with
    // table->bucketCount.
    if (!buckets)
        return;
    for (int b = 0; b < table->bucketCount; ++b) {
        RefPairEntry *entry = table->buckets[b];
        while (entry) {
            // Next is read before linkAtFront overwrites bucketNext with the new chain's head.
            RefPairEntry *next = entry->bucketNext;
            linkAtFront(buckets, count, entry);
            entry = next;
        }
    }
    KaMemoryAPI.destroy(table->buckets);
    table->buckets = buckets;
    table->bucketCount = count;
}

// The pool is empty: doubles the maximum pair count and allocates the
// records for it; failing that, one more block of the first size.
void grow(RefPairTable *table)
{
    // Past 2^29, doubling could leave int range, so the table stops growing and Take returns null.
    if (table->maxPairCount > (1 << 29))
        return;
    const int newMax = table->maxPairCount * 2;
    KaInfo(0, "Resizing geometry pair table size to %d pairs.\n", newMax);
    // Records still needed to reach the doubled maximum. For example, with 100 allocated and a
    // maximum of 100, newMax is 200 and extra is 100. After earlier fallback blocks it can be 0 or
    // less, which skips straight to the fallback.
    const int extra = newMax - table->recordsAllocated;
    // The free stack is enlarged before addBlock pushes onto it. If the stack grows but the block
    // fails, only unused stack room is left behind.
    if (extra > 0 && reserveFreeStack(table, newMax) && addBlock(table, extra)) {
        table->maxPairCount = newMax;
        rebuildBuckets(table);
        return;
    }
    // Fallback: one more block of the first size. For example, with 100 per block, 200 allocated
    // and a maximum of 200, the total becomes 300 and the maximum is raised to 300. If this fails
    // too, freeTop stays 0.
    const int total = table->recordsAllocated + table->recordsPerBlock;
    if (reserveFreeStack(table, total) && addBlock(table, table->recordsPerBlock)) {
        if (table->maxPairCount < table->recordsAllocated)
            table->maxPairCount = table->recordsAllocated;
        rebuildBuckets(table);
    }
}



bool RefPairTableInit(RefPairTable *table, int maxPairCount)
{
    // Zeroing first lets RefPairTableTerm run on a half-built table: its block list is empty and
    // the arrays it has not set are null.
    std::memset(table, 0, sizeof(*table));
    // Fallback growth in grow adds blocks of this first size.
    table->recordsPerBlock = maxPairCount;
    table->maxPairCount = maxPairCount;
    table->bucketCount = bucketCountFor(maxPairCount);
    table->buckets = static_cast<RefPairEntry **>(
        KaMemoryAPI.createZeroed(sizeof(RefPairEntry *) * static_cast<size_t>(table->bucketCount)));
    // The buckets, free stack and first block are set up in that order; any failure undoes all of
    // them.
    if (!table->buckets || !reserveFreeStack(table, maxPairCount) || !addBlock(table, maxPairCount)) {
        RefPairTableTerm(table);
        return false;
    }
    return true;
}

void RefPairTableTerm(RefPairTable *table)
{
    // Freeing the blocks frees every record, so any pointer to a CxSortPair or LokcModelPair from
    // this table becomes invalid.
    while (RefPairBlock *block = table->blocks) {
        table->blocks = block->next;
        KaMemoryAPI.destroy(block);
    }
    KaMemoryAPI.destroy(table->freeBase);
    KaMemoryAPI.destroy(table->buckets);
    // Leaves the table zeroed, the same as before RefPairTableInit.
    std::memset(table, 0, sizeof(*table));
}

// Hands out a record linked under `key`, growing the pool only when the free stack is empty, or
// null when growth fails. Duplicate keys are not checked. A second record under the same key goes
// in front of the older one, so Find returns the newest.
RefPairEntry *RefPairTableTake(RefPairTable *table, uint32_t key)
{
    if (table->freeTop == 0)
        grow(table);
    if (table->freeTop == 0)
        return nullptr;
    RefPairEntry *entry = table->freeBase[--table->freeTop];
    // The key must be set before linking, because linkAtFront picks the bucket from it.
    entry->key = key;
    linkAtFront(table->buckets, table->bucketCount, entry);
    return entry;
}

// Returns the first record in the chain with the key, or null. A record found behind others moves
// to the front of its chain, so repeated lookups of a busy pair stay short.
RefPairEntry *RefPairTableFind(RefPairTable *table, uint32_t key)
{
    RefPairEntry *entry = table->buckets[key & static_cast<uint32_t>(table->bucketCount - 1)];
    while (entry && entry->key != key)
        entry = entry->bucketNext;
    if (entry && entry->bucketPrevious) {
        unlinkFromBucket(table, entry);
        linkAtFront(table->buckets, table->bucketCount, entry);
    }
    return entry;
}

// Takes the record out of the lookup and makes it reusable at once by the next Take.
void RefPairTablePut(RefPairTable *table, RefPairEntry *entry)
{
    if (entry->inTable)
        unlinkFromBucket(table, entry);
    table->freeBase[table->freeTop++] = entry;
}

// Takes the record out of the lookup but keeps it from reuse, threading it on the release list
// through bucketNext, until RefPairTableRelease. Pointers to it that a caller still holds keep
// their contents until then.
void RefPairTableDefer(RefPairTable *table, RefPairEntry *entry)
{
    if (entry->inTable)
        unlinkFromBucket(table, entry);
    entry->bucketNext = table->releaseList;
    table->releaseList = entry;
}

// Puts every deferred record back on the free stack, most recently deferred first.
void RefPairTableRelease(RefPairTable *table)
{
    while (RefPairEntry *entry = table->releaseList) {
        table->releaseList = entry->bucketNext;
        entry->bucketNext = nullptr;
        table->freeBase[table->freeTop++] = entry;
    }
}
// The min and max kinds equal the parity of a marker's index in RefModel::markers; any marker of
// sentinel kind stops an axis scan.
enum {
    kRefMarkerMin = 0,
    kRefMarkerMax = 1,
    kRefMarkerSentinel = 255,
    // The most handles that RefPairKey's 16-bit halves tell apart.
    kRefSmallSortMaxCapacity = 65536,
};

struct RefModel;

// One end of a model's interval on one axis.
struct RefMarker {
    RefMarker *next;     // links of the axis list; a marker in no list links to itself
    RefMarker *previous;
    KaReal value;           // m, the coordinate of this end
    RefModel *owner;     // null for sentinels
    uint8_t kind;           // kRefMarkerMin, kRefMarkerMax or kRefMarkerSentinel
};

// The space's record of one handle.
struct RefModel {
    int32_t handle;         // the record's index while in use, -1 while free
    LokcModel *model;       // null while free
    uint8_t enabled;        // UpdateAll updates the model
    // Adjacency matters: insertMarkers reaches a min marker's interval end as (at + 1)->value.
    RefMarker markers[6]; // x min, x max, y min, y max, z min, z max
};

struct RefModelBlock;

// A sort-and-sweep space. Pair records exist only for pairs that are nearby and enabled, or that
// have a hello or goodbye pending; all other pair facts live in the 4-bit states.
class RefSmallSort : public CxSpace {
public:
    ~RefSmallSort() override;

    int GetMaxModelCount() const override { return mCapacity; }
    int GetMaxPairCount() const override { return mPairTable.maxPairCount; }
    int GetFreeHandleCount() const override { return mFreeCount; }
    int InsertModel(LokcModel *model, bool withoutMarkers) override;
    int GetEnabledPairCount() const override;
    bool RemoveModel(int handle) override;
    void SetMarkersOff(int handle, bool off) override;
    void SetUserWord(int word) override { mUserWord = word; }
    LokcModel *GetModel(int handle) const override;
    int GetUserWord() const override { return mUserWord; }
    bool SetModelEnabled(int handle, bool enabled) override;
    bool IsModelEnabled(int handle) const override;
    void SetBoundsCallback(CxSpaceBoundsFn function) override { mBounds = function; }
    // Bounding spheres are not used; the callback is dropped.
    void SetBoundingSphereCallback(CxSpaceBoundingSphereFn) override {}
    bool UpdateModelImmediately(int handle, KaReal time) override;
    bool BeginChanges() override;
    bool EndChanges() override;
    bool UpdateModel(int handle, KaReal time, bool force) override;
    bool UpdateAll(KaReal time) override;
    bool Build() override;
    bool IsBuilt() const override;
    bool IsValidHandle(int handle) const override;
    CxSortPairLink *GetHelloList() override { return &mHello; }
    CxSortPairLink *GetStayList() override { return &mStay; }
    CxSortPairLink *GetGoodbyeList() override { return &mGoodbye; }
    CxSortPairLink *GetRemovedList() override { return &mRemoved; }
    bool SetModelPairsEnabled(int handle, bool enable) override;
    bool SetPairEnabled(int a, int b, bool enable) override;
    bool IsPairEnabled(int a, int b) const override;
    bool IsPairNearby(int a, int b) const override;
    LokcModelPair *GetPair(int a, int b) override;
    bool IsChanging() const override { return mChanging != 0; }
    // Holds nest as a counter that never goes below 0. While it is above 0, released records wait
    // on the release list and BeginChanges does not return them to the pool.
    void HoldPairRecords(bool hold) override { mHoldRecords += hold ? 1 : (mHoldRecords > 0 ? -1 : 0); }

    // The axis list of `axis` (0 x, 1 y, 2 z): its head, whose next is the
    // low sentinel and whose previous is the high sentinel.
    const RefMarker *GetAxisList(int axis) const { return &mAxisHeads[axis]; }
    // The four state bits of the pair of two different handles of the
    // capacity (0 for equal handles or a handle out of range).
    unsigned GetPairState(int a, int b) const;

private:
    // The factory is the only way to build the space, since the constructor and init are private.
    friend CxSpace *RefSmallSortCreate(uint8_t axisMask, int maxModelCount, int maxPairCount, uint8_t pairsDisabled);
    RefSmallSort();
    bool init(uint8_t axisMask, int maxModelCount, int maxPairCount, uint8_t pairsDisabled);

    bool addModelRecords(int count, int firstHandle);
    bool growModels();
    bool fetchBounds(LokcModel *model, KaReal time, KaReal min[3], KaReal max[3]) const;
    bool boundsAcceptable(const KaReal min[3], const KaReal max[3], bool placing) const;
    void insertMarkers(RefModel *record, const KaReal min[3], const KaReal max[3]);
    void resort(RefModel *record, const KaReal min[3], const KaReal max[3]);
    void moveMarker(RefMarker *marker, KaReal value);
    void changeOverlap(RefModel *a, RefModel *b, int change);
    void endPairs(int handle, bool removal);
    bool inRange(int handle) const { return handle >= 0 && handle < mCapacity; }
    bool checkHandle(int handle, const char *operation) const;
    bool openPhase();
    // A record leaving the lookup: back to the pool, or to the release list
    // while the records are held.
    void releaseRecord(RefPairEntry *entry);
    RefPairEntry *newPairRecord(int i, int j, LokcModel *first, LokcModel *second);

    uint64_t stateIndex(int i, int j) const;
    unsigned readState(uint64_t index) const;
    void writeState(uint64_t index, unsigned state);

    // The number of bits set in the mask; a pair is nearby when its overlap count equals this.
    uint8_t mActiveAxisCount;
    uint8_t mAxisMask;
    RefModel **mModels;   // by handle
    int mCapacity;
    RefModelBlock *mModelBlocks;
    uint32_t *mEnabledSet;   // 32 handles a word
    uint32_t *mUsedSet;
    // An upper bound on used handles, which keeps the quadratic pair scans short.
    int mHighestHandle;
    int *mFreeHandles;       // the next handle handed out on top
    int mFreeCount;
    RefPairTable mPairTable;
    // Two 4-bit states a byte, the even index in the low half, laid out by stateIndexFor for
    // mStateModelCount.
    uint8_t *mPairStates;
    int mStateModelCount;    // the capacity the states are laid out for
    // The initial state in both halves of a byte, used to fill new state arrays.
    uint8_t mFillByte;
    RefMarker mLowSentinels[3];
    RefMarker mHighSentinels[3];
    RefMarker mAxisHeads[3];
    // Hello, stay and goodbye are what callers read; the pending lists hold toggles made between
    // phases; removed holds records of ended handles until EndChanges.
    CxSortPairLink mHello, mStay, mGoodbye, mPendingHello, mPendingGoodbye, mRemoved;
    CxSpaceBoundsFn mBounds;
    // 1 while a change phase is open.
    int32_t mChanging;
    int32_t mUserWord;
    uint8_t mInitialState;   // 0, or 4 when pairs start disabled
    int32_t mHoldRecords;    // HoldPairRecords count
};

// A sort-and-sweep space over the axes of `axisMask` (bit 0 x, bit 1 y, bit
// 2 z) with room for `maxModelCount` models (at most 65536) and
// `maxPairCount` pair records, pairs starting disabled when `pairsDisabled`
// is not 0. The space has no bounds callback and its change phase is open.
// Null, nothing kept, for a mask of 0 or above 7, a count below 1, more than
// 65536 models, or when memory runs out.
// A block of model records, allocated whole at creation or at a growth.
struct RefModelBlock {
    // Trails records for the handles of one creation or growth.
    RefModelBlock *next;
    RefModel records[1];
};



// The state bits of a pair: the low two count the axes on which the two intervals overlap, 4 marks
// the pair disabled, and 8 marks a hello or goodbye of the current phase, or a toggle waiting for
// the next one.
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

// Self-links the unlinked node, so unlinking it again changes nothing, and listMoveToEnd works for
// a node in no list.
void listUnlink(CxSortPairLink *link)
{
    link->previous->next = link->next;
    link->next->previous = link->previous;
    link->next = link->previous = link;
}

// Linking before the head puts the node at the end of the ring.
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
    // An empty source leaves `to` untouched; otherwise the whole chain moves in constant time.
    if (from->next == from)
        return;
    CxSortPairLink *first = from->next, *last = from->previous;
    // At the front, the chain goes right after the head. For example, `to` [A, B] and `from` [X,
    // Y] give [X, Y, A, B]; at the end they give [A, B, X, Y].
    CxSortPairLink *before = atFront ? to : to->previous;
    CxSortPairLink *after = before->next;
    before->next = first;
    first->previous = before;
    last->next = after;
    after->previous = last;
    // The source is left as an empty ring.
    listInit(from);
}

// --- axis lists ---------------------------------------------------------------

void markerUnlink(RefMarker *marker)
{
    // Self-linking is what markersOn tests to tell that a model's markers are off.
    marker->previous->next = marker->next;
    marker->next->previous = marker->previous;
    marker->next = marker->previous = marker;
}

// Puts the marker just before `at` in the ring.
void markerLinkBefore(RefMarker *marker, RefMarker *at)
{
    marker->next = at;
    marker->previous = at->previous;
    at->previous->next = marker;
    at->previous = marker;
}

void markerLinkAfter(RefMarker *marker, RefMarker *at) { markerLinkBefore(marker, at->next); }

// Marker 0 stands for all six, since they are always linked and unlinked together.
bool markersOn(const RefModel *record) { return record->markers[0].next != &record->markers[0]; }

// Words of 32 bits for `capacity` bits. For example, 33 handles need 2 words.
int bitWords(int capacity) { return (capacity + 31) / 32; }
// Bit i sits in word i >> 5 at position i & 31. For example, handle 37 is bit 5 of word 1.
bool bitIsSet(const uint32_t *set, int i) { return (set[i >> 5] >> (i & 31)) & 1u; }
void bitSet(uint32_t *set, int i) { set[i >> 5] |= 1u << (i & 31); }
void bitClear(uint32_t *set, int i) { set[i >> 5] &= ~(1u << (i & 31)); }

// n(n - 1)/2 pairs at two per byte, rounded up. For example, 4 handles make 6 pairs in 3 bytes and
// 5 make 10 pairs in 5 bytes; 1 handle gives 0 bytes, which init allocates as 1.
uint64_t stateBytes(int capacity)
{
    uint64_t n = static_cast<uint64_t>(capacity);
    return (n * (n - 1) / 2 + 1) / 2;
}

// Row-major index of pair i < j in the upper triangle, with no gaps. For n = 4: (0,1) gives 0,
// (0,3) gives 2, (1,2) gives 4 - 3 + 2 = 3, and (2,3) gives 8 - 6 + 3 = 5. The index depends on
// the capacity, so growModels has to remap every state.
uint64_t stateIndexFor(int i, int j, int capacity)
{
    int64_t n = capacity, a = i, b = j;
    return static_cast<uint64_t>(a * n - (a + 1) * (a + 2) / 2 + b);
}

// Reported as a warning only; the calling operation returns its own failure value.
void warn(const char *text) { LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyWarning, text); }




// --- creation and destruction ---------------------------------------------------

RefSmallSort::RefSmallSort()
    : mActiveAxisCount(0), mAxisMask(0), mModels(nullptr), mCapacity(0), mModelBlocks(nullptr),
      mEnabledSet(nullptr), mUsedSet(nullptr), mHighestHandle(0), mFreeHandles(nullptr), mFreeCount(0),
      mPairStates(nullptr), mStateModelCount(0), mFillByte(0), mBounds(nullptr), mChanging(0), mUserWord(0),
      mInitialState(0), mHoldRecords(0)
{
    // With a zeroed table, RefPairTableTerm in the destructor finds no blocks when init fails
    // before the table is set up.
    std::memset(&mPairTable, 0, sizeof(mPairTable));
    // Each axis is a ring: head, low sentinel at -DBL_MAX, high sentinel at DBL_MAX, and back to
    // the head. Model markers go between the two sentinels, and every scan stops at a marker of
    // sentinel kind.
    for (int axis = 0; axis < 3; ++axis) {
        RefMarker *head = &mAxisHeads[axis], *low = &mLowSentinels[axis], *high = &mHighSentinels[axis];
        low->value = -DBL_MAX;
        high->value = DBL_MAX;
        head->value = 0;
        head->owner = low->owner = high->owner = nullptr;
        head->kind = low->kind = high->kind = kRefMarkerSentinel;
        head->next = low;
        low->next = high;
        high->next = head;
        head->previous = high;
        high->previous = low;
        low->previous = head;
    }
    // Every list starts as an empty ring, so list operations never meet a null link.
    listInit(&mHello);
    listInit(&mStay);
    listInit(&mGoodbye);
    listInit(&mPendingHello);
    listInit(&mPendingGoodbye);
    listInit(&mRemoved);
}

RefSmallSort::~RefSmallSort()
{
    // The records, and the markers in them, go with their blocks.
    while (RefModelBlock *block = mModelBlocks) {
        mModelBlocks = block->next;
        KaMemoryAPI.destroy(block);
    }
    KaMemoryAPI.destroy(mModels);
    KaMemoryAPI.destroy(mEnabledSet);
    KaMemoryAPI.destroy(mUsedSet);
    KaMemoryAPI.destroy(mFreeHandles);
    KaMemoryAPI.destroy(mPairStates);
    RefPairTableTerm(&mPairTable);
}

CxSpace *RefSmallSortCreate(uint8_t axisMask, int maxModelCount, int maxPairCount, uint8_t pairsDisabled)
{
    // Checks the arguments before anything is allocated, so a refused call keeps nothing.
    if (axisMask == 0 || axisMask > 7 || maxModelCount < 1 || maxPairCount < 1 ||
        maxModelCount > kRefSmallSortMaxCapacity)
        return nullptr;
    RefSmallSort *space = new RefSmallSort;
    if (!space)
        return nullptr;
    // On failure the destructor frees whatever init had allocated.
    if (!space->init(axisMask, maxModelCount, maxPairCount, pairsDisabled)) {
        delete space;
        return nullptr;
    }
    return space;
}

bool RefSmallSort::init(uint8_t axisMask, int maxModelCount, int maxPairCount, uint8_t pairsDisabled)
{
    mAxisMask = axisMask;
    // Counts the set bits of the mask. For example, mask 5 (x and z) gives 2.
    mActiveAxisCount = static_cast<uint8_t>((axisMask & 1) + ((axisMask >> 1) & 1) + ((axisMask >> 2) & 1));
    mInitialState = static_cast<uint8_t>(pairsDisabled ? kDisabled : 0u);
    // With pairs starting disabled the state is 4, so the byte is 0x44: both pairs in it disabled,
    // with no overlap and nothing pending.
    mFillByte = static_cast<uint8_t>(mInitialState | (mInitialState << 4));
    // The space starts with its change phase open.
    mChanging = 1;

    const int words = bitWords(maxModelCount);
    mModels = static_cast<RefModel **>(allocate(sizeof(RefModel *) * static_cast<size_t>(maxModelCount)));
    mEnabledSet = static_cast<uint32_t *>(KaMemoryAPI.createZeroed(sizeof(uint32_t) * static_cast<size_t>(words)));
    mUsedSet = static_cast<uint32_t *>(KaMemoryAPI.createZeroed(sizeof(uint32_t) * static_cast<size_t>(words)));
    mFreeHandles = static_cast<int *>(allocate(sizeof(int) * static_cast<size_t>(maxModelCount)));
    const uint64_t bytes = stateBytes(maxModelCount);
    // Zero bytes, for a capacity of 1, is allocated as one byte.
    mPairStates = static_cast<uint8_t *>(allocate(bytes ? bytes : 1));
    if (!mModels || !mEnabledSet || !mUsedSet || !mFreeHandles || !mPairStates)
        return false;
    std::memset(mPairStates, mFillByte, bytes);
    mStateModelCount = maxModelCount;
    if (!RefPairTableInit(&mPairTable, maxPairCount))
        return false;
    // Records must exist before the capacity is recorded, since handle lookups index mModels below
    // mCapacity.
    if (!addModelRecords(maxModelCount, 0))
        return false;
    mCapacity = maxModelCount;
    // Highest handle at the bottom, so handle 0 is handed out first.
    for (int h = maxModelCount - 1; h >= 0; --h)
        mFreeHandles[mFreeCount++] = h;
    return true;
}

// Fills mModels from firstHandle on with new records: handle -1 marks them free for IsValidHandle,
// and their markers are self-linked (off), owned by the record, and of the kind given by index
// parity.
bool RefSmallSort::addModelRecords(int count, int firstHandle)
{
    size_t size = offsetof(RefModelBlock, records) + sizeof(RefModel) * static_cast<size_t>(count);
    RefModelBlock *block = static_cast<RefModelBlock *>(allocate(size));
    if (!block)
        return false;
    block->next = mModelBlocks;
    mModelBlocks = block;
    for (int i = 0; i < count; ++i) {
        RefModel *record = &block->records[i];
        record->handle = -1;
        record->model = nullptr;
        record->enabled = 1;
        for (int m = 0; m < 6; ++m) {
            RefMarker *marker = &record->markers[m];
            marker->next = marker->previous = marker;
            marker->value = 0;
            marker->owner = record;
            marker->kind = static_cast<uint8_t>(m & 1);
        }
        mModels[firstHandle + i] = record;
    }
    return true;
}

// Doubles the capacity (at most kRefSmallSortMaxCapacity). Every table is
// made anew before anything is replaced, so a failure leaves the space as it
// was.
bool RefSmallSort::growModels()
{
    // A full space refuses the insertion instead of growing.
    if (mCapacity >= kRefSmallSortMaxCapacity) {
        warn("RefSmallSort::InsertModel: the space already holds 65536 models, the most its pair keys can tell "
             "apart; the model is not inserted.\n");
        return false;
    }
    const int oldCapacity = mCapacity;
    // Doubles, but never past 65536. For example, 40000 grows to 65536.
    const int newCapacity = oldCapacity * 2 < int(kRefSmallSortMaxCapacity) ? oldCapacity * 2 : int(kRefSmallSortMaxCapacity);
    KaInfo(0, "Resizing geometry table size to %d geometries\n", newCapacity);

    const int words = bitWords(newCapacity), oldWords = bitWords(oldCapacity);
    RefModel **models = static_cast<RefModel **>(allocate(sizeof(RefModel *) * static_cast<size_t>(newCapacity)));
    uint32_t *enabled = static_cast<uint32_t *>(KaMemoryAPI.createZeroed(sizeof(uint32_t) * static_cast<size_t>(words)));
    uint32_t *used = static_cast<uint32_t *>(KaMemoryAPI.createZeroed(sizeof(uint32_t) * static_cast<size_t>(words)));
    int *freeHandles = static_cast<int *>(allocate(sizeof(int) * static_cast<size_t>(newCapacity)));
    const uint64_t bytes = stateBytes(newCapacity);
    uint8_t *states = static_cast<uint8_t *>(allocate(bytes));
    RefModel **oldModels = mModels;
    bool ok = models && enabled && used && freeHandles && states;
    if (ok) {
        // mModels briefly points at the new array so addModelRecords fills the new slots there;
        // the old array is restored, so a failure leaves the space as it was.
        std::memcpy(models, oldModels, sizeof(RefModel *) * static_cast<size_t>(oldCapacity));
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

    // Only the old words need copying; the new handles start unused and disabled in the bit sets.
    std::memcpy(enabled, mEnabledSet, sizeof(uint32_t) * static_cast<size_t>(oldWords));
    std::memcpy(used, mUsedSet, sizeof(uint32_t) * static_cast<size_t>(oldWords));
    // Every old pair keeps its state under its index in the new layout.
    std::memset(states, mFillByte, bytes);
    for (int i = 0; i < oldCapacity; ++i) {
        for (int j = i + 1; j < oldCapacity; ++j) {
            // The same pair has a different index in the new layout. For example, growing from 4
            // to 8 moves (1,2) from 3 to 1·8 - 3 + 2 = 7.
            uint64_t from = stateIndexFor(i, j, oldCapacity), to = stateIndexFor(i, j, newCapacity);
            unsigned state = (mPairStates[from >> 1] >> ((from & 1) * 4)) & 15u;
            uint8_t &byte = states[to >> 1];
            int shift = static_cast<int>((to & 1) * 4);
            byte = static_cast<uint8_t>((byte & ~(15u << shift)) | (state << shift));
        }
    }
    // Only new handles are free: the lowest on top.
    int count = 0;
    // Growth happens only when no handle is free, so every old handle is in use. For example,
    // growing 4 to 8 stacks 7, 6, 5, 4, and 4 is handed out next.
    for (int h = newCapacity - 1; h >= oldCapacity; --h)
        freeHandles[count++] = h;

    // The old tables are dropped only once every new one is complete.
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

uint64_t RefSmallSort::stateIndex(int i, int j) const { return stateIndexFor(i, j, mStateModelCount); }

// Index 5 is the high half of byte 2; index 4 is the low half of the same byte.
unsigned RefSmallSort::readState(uint64_t index) const
{
    return (mPairStates[index >> 1] >> ((index & 1) * 4)) & 15u;
}

// Clears the nibble of `index`, then writes the low four bits of `state` into it, leaving the
// other pair in the byte untouched.
void RefSmallSort::writeState(uint64_t index, unsigned state)
{
    uint8_t &byte = mPairStates[index >> 1];
    int shift = static_cast<int>((index & 1) * 4);
    byte = static_cast<uint8_t>((byte & ~(15u << shift)) | ((state & 15u) << shift));
}

// Orders the handles because states are kept only for i < j.
unsigned RefSmallSort::GetPairState(int a, int b) const
{
    if (a == b || !inRange(a) || !inRange(b))
        return 0;
    int i = a < b ? a : b, j = a < b ? b : a;
    return readState(stateIndex(i, j));
}

// --- handles --------------------------------------------------------------------------

bool RefSmallSort::IsValidHandle(int handle) const { return inRange(handle) && mModels[handle]->handle == handle; }

// An invalid handle only raises a warning naming `operation`; the caller returns its own failure
// value.
bool RefSmallSort::checkHandle(int handle, const char *operation) const
{
    if (IsValidHandle(handle))
        return true;
    char text[160];
    std::snprintf(text, sizeof(text), "%s: invalid handle %d.\n", operation, handle);
    warn(text);
    return false;
}

// Within range this reads the record even for a free handle, whose model is null.
LokcModel *RefSmallSort::GetModel(int handle) const { return inRange(handle) ? mModels[handle]->model : nullptr; }

// The bit set drives UpdateAll and the record's flag drives UpdateModel, so both are kept in step.
bool RefSmallSort::SetModelEnabled(int handle, bool enabled)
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

bool RefSmallSort::IsModelEnabled(int handle) const { return IsValidHandle(handle) && bitIsSet(mEnabledSet, handle); }

// Used for records still in the lookup. endPairs calls RefPairTableDefer directly, because those
// records are still walked through mRemoved.
void RefSmallSort::releaseRecord(RefPairEntry *entry)
{
    if (mHoldRecords > 0)
        RefPairTableDefer(&mPairTable, entry);
    else
        RefPairTablePut(&mPairTable, entry);
}

// BeginChanges fails only when the phase is already open, so its result is not needed here.
bool RefSmallSort::openPhase()
{
    if (!mChanging)
        BeginChanges();
    return true;
}

// --- bounds ---------------------------------------------------------------------------

bool RefSmallSort::boundsAcceptable(const KaReal min[3], const KaReal max[3], bool placing) const
{
    // A NaN end fails min <= max as well, so it is refused like a reversed interval.
    for (int axis = 0; axis < 3; ++axis) {
        if (min[axis] <= max[axis]) // false for a NaN end too
            continue;
        // When placing in a debug build, reversed or NaN bounds are a fatal error; otherwise they
        // are only warned about.
        if (placing && KA_DEBUG) {
            KaFatalError(0,
                         "RefSmallSort::InsertMarker: given min bound must be smaller equal max bound on each axis. "
                         "This is not the case for axis %d.\n",
                         axis);
            return false;
        }
        char text[200];
        std::snprintf(text, sizeof(text),
                      "RefSmallSort: the bounds of a model are not numbers or their minimum lies above their maximum "
                      "on axis %d; they are refused and the model is not %s.\n",
                      axis, placing ? "placed" : "moved");
        warn(text);
        return false;
    }
    return true;
}

// The outputs are zeroed so a callback that writes nothing gives a point at the origin. mBounds is
// called without a check, and every caller checks it before this call.
bool RefSmallSort::fetchBounds(LokcModel *model, KaReal time, KaReal min[3], KaReal max[3]) const
{
    min[0] = min[1] = min[2] = 0;
    max[0] = max[1] = max[2] = 0;
    mBounds(model, min, max, time);
    return true;
}

// --- placing and sorting markers -----------------------------------------------------

void RefSmallSort::insertMarkers(RefModel *record, const KaReal min[3], const KaReal max[3])
{
    // Places the six markers in sorted order on all three axes, but counts overlaps only on masked
    // axes. The markers on the other axes keep their insertion values, since resort never moves
    // them.
    bool resortNeeded = false;
    for (int axis = 0; axis < 3; ++axis) {
        RefMarker *low = &record->markers[2 * axis], *high = low + 1;
        RefMarker *lowSentinel = &mLowSentinels[axis], *highSentinel = &mHighSentinels[axis];
        low->value = min[axis];
        high->value = max[axis];
        // Only the sentinels are on this axis. The markers are parked at DBL_MAX and resort moves
        // them down afterwards, and with nothing else on the axis no count can change.
        if (lowSentinel->next == highSentinel) {
            // Alone on the axis: parked at the top, then sorted into place.
            low->value = high->value = DBL_MAX;
            markerLinkBefore(low, highSentinel);
            markerLinkBefore(high, highSentinel);
            resortNeeded = true;
            continue;
        }
        const bool counted = (mAxisMask >> axis) & 1;
        RefMarker *at = lowSentinel->next;
        // Markers below the new minimum: an interval that starts there and
        // ends at or above the new minimum contains it.
        while (at->kind != kRefMarkerSentinel && min[axis] > at->value) {
            if (counted && at->kind == kRefMarkerMin && (at + 1)->value >= min[axis])
                changeOverlap(record, at->owner, +1);
            at = at->next;
        }
        markerLinkBefore(low, at);
        // Intervals that start inside the new one.
        while (at->kind != kRefMarkerSentinel && max[axis] > at->value) {
            if (counted && at->kind == kRefMarkerMin)
                changeOverlap(record, at->owner, +1);
            at = at->next;
        }
        markerLinkBefore(high, at);
    }
    if (resortNeeded)
        resort(record, min, max);
}

void RefSmallSort::moveMarker(RefMarker *marker, KaReal value)
{
    // Moving down past another model's marker of the other kind changes the pair's count by
    // at.kind - marker.kind: a min passing a max gives +1, since the intervals start to meet, and
    // a max passing a min gives -1.
    if (value < marker->value) {
        RefMarker *at = marker->previous;
        // Ties stop the scan, so markers with equal values keep their order and count nothing.
        while (at->kind != kRefMarkerSentinel && value < at->value) {
            if (at->kind != marker->kind && at->owner != marker->owner)
                changeOverlap(marker->owner, at->owner, static_cast<int>(at->kind) - static_cast<int>(marker->kind));
            at = at->previous;
        }
        // The marker is relinked only when it passed at least one marker.
        if (at != marker->previous) {
            markerUnlink(marker);
            markerLinkAfter(marker, at);
        }
    } else if (value > marker->value) {
        RefMarker *at = marker->next;
        // Moving up reverses the sign: a min passing a max gives -1, and a max passing a min gives
        // +1.
        while (at->kind != kRefMarkerSentinel && value > at->value) {
            if (at->kind != marker->kind && at->owner != marker->owner)
                changeOverlap(marker->owner, at->owner, static_cast<int>(marker->kind) - static_cast<int>(at->kind));
            at = at->next;
        }
        if (at != marker->next) {
            markerUnlink(marker);
            markerLinkBefore(marker, at);
        }
    }
    // The new value is stored only after the scan, which compares against the markers in their old
    // order.
    marker->value = value;
}

void RefSmallSort::resort(RefModel *record, const KaReal min[3], const KaReal max[3])
{
    // A model whose markers are off keeps no place on the axes and is not moved.
    if (!markersOn(record))
        return;
    for (int axis = 0; axis < 3; ++axis) {
        if (!((mAxisMask >> axis) & 1))
            continue;
        // Only masked axes are moved, the min before the max on each.
        moveMarker(&record->markers[2 * axis], min[axis]);
        moveMarker(&record->markers[2 * axis + 1], max[axis]);
    }
}

// --- pair transitions ------------------------------------------------------------------

RefPairEntry *RefSmallSort::newPairRecord(int i, int j, LokcModel *first, LokcModel *second)
{
    // When the pool cannot grow, the error is raised and null is returned; the caller then leaves
    // the pair without its pending bit.
    RefPairEntry *entry = RefPairTableTake(&mPairTable, RefPairKey(i, j));
    if (!entry) {
        LokcError(gLokcCoreErrorList, kLokcErrorSpacePairsExhausted, "");
        return nullptr;
    }
    entry->pair.firstHandle = i;
    entry->pair.secondHandle = j;
    LokcModelPairInit(&entry->pair.pair, first, second);
    // The link starts self-linked, so listUnlink and listMoveToEnd work on it before it joins a
    // list.
    entry->pair.link.next = entry->pair.link.previous = &entry->pair.link;
    return entry;
}

void RefSmallSort::changeOverlap(RefModel *a, RefModel *b, int change)
{
    // A model passing its own markers changes nothing.
    if (a == b)
        return;
    const int i = a->handle < b->handle ? a->handle : b->handle;
    const int j = a->handle < b->handle ? b->handle : a->handle;
    const uint64_t index = stateIndex(i, j);
    unsigned state = readState(index);
    const unsigned count = state & kCountMask;
    // The count stays within two bits and is written back even for disabled pairs. A pair enabled
    // later therefore already knows whether it is nearby.
    const unsigned newCount = (count + static_cast<unsigned>(change)) & kCountMask;
    const bool enabled = !(state & kDisabled);

    // A pair at full count can only lose an axis here, so it stops being nearby.
    if (enabled && count == mActiveAxisCount) {
        RefPairEntry *entry = RefPairTableFind(&mPairTable, RefPairKey(i, j));
        LOKC_ASSERT(entry);
        // Pending means the record was made this phase as a hello, so dropping it leaves no trace
        // for callers.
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
            if (RefPairEntry *entry = newPairRecord(i, j, a->model, b->model)) {
                listAppend(&mHello, &entry->pair.link);
                state |= kPending;
            }
        } else {
            // It stopped being nearby earlier in this phase: back to stay.
            RefPairEntry *entry = RefPairTableFind(&mPairTable, RefPairKey(i, j));
            LOKC_ASSERT(entry);
            if (entry)
                listMoveToEnd(&mStay, &entry->pair.link);
            state &= ~kPending;
        }
    }
    // The disabled and pending bits are kept and the count replaced.
    writeState(index, (state & ~kCountMask) | newCount);
}

// Called by RemoveModel with removal set and by SetMarkersOff with it clear. The model's markers
// leave every axis without counting, and each pair with a record has it filed under mRemoved.
void RefSmallSort::endPairs(int handle, bool removal)
{
    RefModel *record = mModels[handle];
    const bool wasOn = markersOn(record);
    // Markers already off leave nothing to end unless the handle itself goes away.
    if (!wasOn && !removal)
        return;
    if (wasOn)
        for (int m = 0; m < 6; ++m)
            markerUnlink(&record->markers[m]);
    const int words = bitWords(mCapacity);
    for (int w = 0; w < words; ++w) {
        uint32_t bits = mUsedSet[w];
        while (bits) {
            // __builtin_ctz gives the lowest set bit, so used handles are visited in increasing
            // order; the next line clears that bit.
            const int other = w * 32 + __builtin_ctz(bits);
            bits &= bits - 1;
            // RemoveModel has cleared the handle's own used bit, but SetMarkersOff has not, so the
            // handle is skipped here.
            if (other == handle)
                continue;
            const int i = handle < other ? handle : other, j = handle < other ? other : handle;
            const uint64_t index = stateIndex(i, j);
            const unsigned state = readState(index);
            // A record exists for a nearby enabled pair and for every pending
            // one (a goodbye waiting in this phase included): all of them end
            // here, so no record outlives the handle it names.
            if (wasOn && ((state & kCountMask) == mActiveAxisCount || (state & kPending))) {
                if (RefPairEntry *entry = RefPairTableFind(&mPairTable, RefPairKey(i, j))) {
                    // The record leaves the lookup at once, so a later hello of the same pair gets
                    // a new one. It waits on the release list until BeginChanges, and through
                    // mRemoved callers see it as a goodbye.
                    RefPairTableDefer(&mPairTable, entry);
                    listMoveToEnd(&mRemoved, &entry->pair.link);
                }
            }
            // On removal the pair restarts in the initial state, ready for reuse of the handle;
            // with markers off only the disabled bit stays, and count and pending are cleared.
            writeState(index, removal ? mInitialState : (state & kDisabled));
        }
    }
}

// --- models ------------------------------------------------------------------------------

int RefSmallSort::InsertModel(LokcModel *model, bool withoutMarkers)
{
    // Bounds are read at time 0 and checked before a handle is taken, so a refused model uses no
    // handle.
    openPhase();
    KaReal min[3], max[3];
    if (!withoutMarkers) {
        if (!mBounds) {
            warn("RefSmallSort::InsertModel: the space has no bounds callback; the model is not inserted.\n");
            return -1;
        }
        fetchBounds(model, 0, min, max);
        if (!boundsAcceptable(min, max, true))
            return -1;
    }
    // Grows only when the free stack is empty.
    if (mFreeCount == 0 && !growModels())
        return -1;
    // The top of the free stack: the lowest unused handle at first, and later the most recently
    // removed one.
    const int handle = mFreeHandles[--mFreeCount];
    LOKC_ASSERT(!bitIsSet(mUsedSet, handle));
    RefModel *record = mModels[handle];
    bitSet(mUsedSet, handle);
    // Keeps the scan bound of endPairs' neighbours and the pair loops above every used handle.
    if (handle > mHighestHandle)
        mHighestHandle = handle;
    record->handle = handle;
    record->model = model;
    bitSet(mEnabledSet, handle);
    record->enabled = 1;
    // Owner and kind are reset because marker pointers index back to the record through them.
    for (int m = 0; m < 6; ++m) {
        record->markers[m].owner = record;
        record->markers[m].kind = static_cast<uint8_t>(m & 1);
    }
    // Without markers the model joins no pair until SetMarkersOff(handle, false) places them.
    if (!withoutMarkers)
        insertMarkers(record, min, max);
    return handle;
}

bool RefSmallSort::RemoveModel(int handle)
{
    if (!checkHandle(handle, "CxSpace::RemoveModel"))
        return false;
    openPhase();
    // The bits are cleared before endPairs, so UpdateAll and later scans no longer see the handle.
    bitClear(mEnabledSet, handle);
    bitClear(mUsedSet, handle);
    endPairs(handle, true);
    // The handle goes on top of the free stack, so the next InsertModel reuses it.
    mFreeHandles[mFreeCount++] = handle;
    RefModel *record = mModels[handle];
    record->handle = -1;
    record->model = nullptr;
    // Walks down to the highest handle still in use, stopping at 0.
    while (mHighestHandle > 0 && !bitIsSet(mUsedSet, mHighestHandle))
        --mHighestHandle;
    return true;
}

void RefSmallSort::SetMarkersOff(int handle, bool off)
{
    if (!checkHandle(handle, "CxSpace::SetMarkersOff"))
        return;
    RefModel *record = mModels[handle];
    // Turning markers off ends every nearby or pending pair of the model but keeps their disabled
    // bits.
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
    // Markers turned back on use bounds at time 0 and count overlaps as at insertion.
    fetchBounds(record->model, 0, min, max);
    if (boundsAcceptable(min, max, true))
        insertMarkers(record, min, max);
}

bool RefSmallSort::UpdateModel(int handle, KaReal time, bool force)
{
    // Opens the phase if it is closed; if it is open, BeginChanges changes nothing.
    BeginChanges();
    if (!IsValidHandle(handle)) {
        if (KA_DEBUG)
            LokcReportAssertionFailure("IsValidHandle(handle)");
        else
            checkHandle(handle, "CxSpace::UpdateModel");
        return false;
    }
    RefModel *record = mModels[handle];
    // A disabled model is left where it was but reported as updated, unless `force` is set.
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

bool RefSmallSort::UpdateModelImmediately(int handle, KaReal time)
{
    // The bounds callback is checked before the handle, so a space without one returns false for
    // any handle.
    if (!mBounds)
        return false;
    if (!IsValidHandle(handle)) {
        if (KA_DEBUG)
            LokcReportAssertionFailure("IsValidHandle(handle)");
        else
            checkHandle(handle, "CxSpace::UpdateModelImmediately");
        return false;
    }
    // Opens a phase around this one move and closes it afterwards. EndChanges runs even when a
    // phase was open before the call, and the result is true even when the bounds are refused.
    BeginChanges();
    RefModel *record = mModels[handle];
    KaReal min[3], max[3];
    fetchBounds(record->model, time, min, max);
    if (boundsAcceptable(min, max, false))
        resort(record, min, max);
    EndChanges();
    return true;
}

bool RefSmallSort::UpdateAll(KaReal time)
{
    if (!mBounds)
        return false;
    // Only enabled models are read and moved, in increasing handle order. A refused model stays
    // where it was and the others still move.
    openPhase();
    bool allAccepted = true;
    const int words = bitWords(mCapacity);
    KaReal min[3], max[3];
    for (int w = 0; w < words; ++w) {
        uint32_t bits = mEnabledSet[w];
        while (bits) {
            const int handle = w * 32 + __builtin_ctz(bits);
            bits &= bits - 1;
            RefModel *record = mModels[handle];
            fetchBounds(record->model, time, min, max);
            if (boundsAcceptable(min, max, false))
                resort(record, min, max);
            else
                allAccepted = false;
        }
    }
    return allAccepted;
}

bool RefSmallSort::Build()
{
    // The flag is shared by every space of this kind in the process.
    sBuilt = true;
    return sBuilt;
}

bool RefSmallSort::IsBuilt() const { return sBuilt; }

// --- phases ----------------------------------------------------------------------------

bool RefSmallSort::BeginChanges()
{
    // An open phase is left as it is.
    if (mChanging)
        return false;
    // Hello pairs go on as stay pairs.
    while (mHello.next != &mHello) {
        CxSortPairLink *link = mHello.next;
        // A hello still pending here would mean EndChanges had not settled it.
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
        // The record's first member is its CxSortPair, so this cast finds the entry from the link.
        RefPairEntry *entry = reinterpret_cast<RefPairEntry *>(CxSortPairFromLink(link));
        // A first handle of -1 marks a removed model's record, which endPairs has already put on
        // the release list.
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
        // Hellos toggled between phases become ordinary hellos of this phase, so leaving the pair
        // now gives a goodbye instead of dropping it unseen.
        writeState(index, readState(index) & ~kPending);
    }
    // While records are held, deferred ones keep waiting for a later BeginChanges.
    if (mHoldRecords == 0)
        RefPairTableRelease(&mPairTable);
    mChanging = 1;
    return true;
}

bool RefSmallSort::EndChanges()
{
    // EndChanges without an open phase breaks the assertion.
    LOKC_ASSERT(mChanging);
    // Pending bits are cleared so the next phase treats these pairs as settled; the lists stay for
    // callers to read until BeginChanges.
    for (CxSortPairLink *list : {&mHello, &mGoodbye}) {
        for (CxSortPairLink *link = list->next; link != list; link = link->next) {
            CxSortPair *pair = CxSortPairFromLink(link);
            const uint64_t index = stateIndex(pair->firstHandle, pair->secondHandle);
            writeState(index, readState(index) & ~kPending);
        }
    }
    // This runs after the pending loop because stateIndex cannot use a first handle of -1. The
    // mark tells BeginChanges not to release these records a second time.
    for (CxSortPairLink *link = mRemoved.next; link != &mRemoved; link = link->next)
        CxSortPairFromLink(link)->firstHandle = -1;
    // Removed pairs are reported at the front of the goodbye list.
    listSplice(&mGoodbye, &mRemoved, true);
    mChanging = 0;
    return true;
}

// --- pairs -----------------------------------------------------------------------------

int RefSmallSort::GetEnabledPairCount() const
{
    // Counts every pair of used handles without the disabled bit, nearby or not, in time quadratic
    // in the highest handle.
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

bool RefSmallSort::SetModelPairsEnabled(int handle, bool enable)
{
    // The handle's pair with itself is refused inside SetPairEnabled, and the result is true
    // whatever each toggle returned.
    for (int other = 0; other <= mHighestHandle && other < mCapacity; ++other)
        if (bitIsSet(mUsedSet, other))
            SetPairEnabled(handle, other, enable);
    return true;
}

bool RefSmallSort::SetPairEnabled(int a, int b, bool enable)
{
    if (a == b || !inRange(a) || !inRange(b))
        return false;
    const int i = a < b ? a : b, j = a < b ? b : a;
    const uint64_t index = stateIndex(i, j);
    unsigned state = readState(index);
    const bool disabled = state & kDisabled, pending = state & kPending;
    // A pair that is not nearby has no record, so only its disabled bit changes.
    if ((state & kCountMask) != mActiveAxisCount) {
        writeState(index, enable ? (state & ~kDisabled) : (state | kDisabled));
        return true;
    }
    // Enable differing from disabled means the pair is already as asked. Between phases a pending
    // toggle still makes this return false.
    if (enable != disabled)
        return mChanging || !pending; // already in the asked state
    const uint32_t key = RefPairKey(i, j);
    // Inside a phase a toggle acts at once on the hello, goodbye and stay lists, like an overlap
    // change.
    if (mChanging) {
        if (!enable && pending) {
            // A hello of this phase: dropped unseen.
            if (RefPairEntry *entry = RefPairTableFind(&mPairTable, key)) {
                listUnlink(&entry->pair.link);
                releaseRecord(entry);
            }
            // The dropped hello ends disabled with nothing pending.
            state = (state & ~kPending) | kDisabled;
        } else if (!enable) {
            if (RefPairEntry *entry = RefPairTableFind(&mPairTable, key))
                listMoveToEnd(&mGoodbye, &entry->pair.link);
            // The goodbye is pending until EndChanges settles it.
            state |= kDisabled | kPending;
        } else if (pending) {
            // It waits in the goodbye list: it goes on.
            if (RefPairEntry *entry = RefPairTableFind(&mPairTable, key))
                listMoveToEnd(&mStay, &entry->pair.link);
            // Enabling again during its goodbye returns the pair to stay, as if nothing had
            // happened.
            state &= ~(kDisabled | kPending);
        } else {
            RefPairEntry *entry = newPairRecord(i, j, mModels[i]->model, mModels[j]->model);
            if (entry) {
                listAppend(&mHello, &entry->pair.link);
                // Left unchanged when no record can be had, so the pair stays disabled.
                state = (state & ~kDisabled) | kPending;
            }
        }
        writeState(index, state);
        return true;
    }
    // Between the phases a toggle waits for the next BeginChanges.
    if (pending)
        return false;
    // Between phases, each pair takes one toggle until the next BeginChanges.
    if (!enable) {
        if (RefPairEntry *entry = RefPairTableFind(&mPairTable, key))
            listMoveToEnd(&mPendingGoodbye, &entry->pair.link);
        state |= kDisabled | kPending;
    } else {
        // The old record of a pair disabled last phase may still sit in goodbye; this new record
        // goes in front of it in the lookup, so Find returns it.
        RefPairEntry *entry = newPairRecord(i, j, mModels[i]->model, mModels[j]->model);
        if (entry) {
            listAppend(&mPendingHello, &entry->pair.link);
            // Left disabled when no record can be had.
            state = (state & ~kDisabled) | kPending;
        }
    }
    writeState(index, state);
    return true;
}

bool RefSmallSort::IsPairEnabled(int a, int b) const
{
    if (a == b || !inRange(a) || !inRange(b))
        return false;
    return !(GetPairState(a, b) & kDisabled);
}

bool RefSmallSort::IsPairNearby(int a, int b) const
{
    if (a == b || !inRange(a) || !inRange(b))
        return false;
    // Nearby counts overlap only, whatever the disabled bit says.
    return (GetPairState(a, b) & kCountMask) == mActiveAxisCount;
}

LokcModelPair *RefSmallSort::GetPair(int a, int b)
{
    if (a == b || !inRange(a) || !inRange(b))
        return nullptr;
    const int i = a < b ? a : b, j = a < b ? b : a;
    // Null for pairs with no record, such as ones not nearby or disabled. The lookup also moves
    // the record to the front of its chain.
    RefPairEntry *entry = RefPairTableFind(&mPairTable, RefPairKey(i, j));
    return entry ? &entry->pair.pair : nullptr;
}

} // namespace

// A space of the former implementation, with `bounds` installed and its
// change phase open, as LokcAxisSortCreate makes one; null as there.
inline CxSpace *ReferenceAxisSortCreate(int axisMask, int maxModelCount, int maxPairCount, int pairsDisabled,
                                        CxSpaceBoundsFn bounds)
{
    // Any non-zero pairsDisabled is passed on as 1.
    CxSpace *space = RefSmallSortCreate(static_cast<uint8_t>(axisMask), maxModelCount, maxPairCount,
                                        static_cast<uint8_t>(pairsDisabled ? 1 : 0));
    if (space) {
        space->SetBoundsCallback(bounds);
        // init has already opened the phase, so this call finds it open and changes nothing.
        space->BeginChanges();
    }
    return space;
}

} // namespace kcdref

#endif
