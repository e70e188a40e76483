/*
 * Keeps a pool of pair records in blocks, each with a bitmap of its free records, and indexes the
 * records in use two ways: by key in hash buckets, and by each of the key's two 16-bit handles in
 * per-handle lists. Take draws a free record from a moving cursor, growing the pool when none is
 * left, and links it into its bucket and both handle lists. Put unlinks a record and frees it at
 * once, while Defer parks it on a release list that Release later empties into the pool.
 */
#include "kcd/src/frame/kcdsortpairtable.h"

#include <cstring>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"

// A block of records, allocated whole and freed whole; the bitmap of its
// free records follows the records in the same allocation.
struct CxSortPairBlock {
    CxSortPairBlock *next;
    int count;
    // Points into the same allocation, just past the records at an aligned offset.
    uint64_t *free; // bit i set: records[i] is free
    CxSortPairEntry records[1];
};

namespace {

// The smallest power of two at least maxPairCount, capped at 2^30: 100 gives 128, and a count
// below 2 gives 1.
int bucketCountFor(int maxPairCount)
{
    int count = 1;
    while (count < maxPairCount && count < (1 << 30))
        count <<= 1;
    return count;
}

// Side 0 is the key's high 16 bits and side 1 its low 16 bits: key 0x00030007 gives handles 3 and
// 7.
int handleOf(uint32_t key, int side) { return side == 0 ? static_cast<int>(key >> 16) : static_cast<int>(key & 0xffffu); }

// Pushes the entry at the front of both its handles' lists, so modelHeads must already have room
// for both handles.
void linkToModels(CxSortPairTable *table, CxSortPairEntry *entry)
{
    for (int side = 0; side < 2; ++side) {
        const int handle = handleOf(entry->key, side);
        CxSortPairEntry **head = &table->modelHeads[handle];
        entry->modelPrevious[side] = nullptr;
        entry->modelNext[side] = *head;
        if (*head)
            (*head)->modelPrevious[handleOf((*head)->key, 0) == handle ? 0 : 1] = entry;
        *head = entry;
    }
}

void unlinkFromModels(CxSortPairTable *table, CxSortPairEntry *entry)
{
    for (int side = 0; side < 2; ++side) {
        const int handle = handleOf(entry->key, side);
        CxSortPairEntry *previous = entry->modelPrevious[side], *next = entry->modelNext[side];
        if (previous)
            previous->modelNext[handleOf(previous->key, 0) == handle ? 0 : 1] = next;
        else
            table->modelHeads[handle] = next;
        if (next)
            next->modelPrevious[handleOf(next->key, 0) == handle ? 0 : 1] = previous;
        entry->modelNext[side] = entry->modelPrevious[side] = nullptr;
    }
}

// Takes the entry out of both handle lists and out of its bucket, picked by the key's low bits as
// in linkAtFront, and clears inTable.
void unlinkFromBucket(CxSortPairTable *table, CxSortPairEntry *entry)
{
    unlinkFromModels(table, entry);
    if (entry->bucketPrevious)
        entry->bucketPrevious->bucketNext = entry->bucketNext;
    else
        table->buckets[entry->key & static_cast<uint32_t>(table->bucketCount - 1)] = entry->bucketNext;
    if (entry->bucketNext)
        entry->bucketNext->bucketPrevious = entry->bucketPrevious;
    entry->bucketNext = entry->bucketPrevious = nullptr;
    entry->inTable = 0;
}

void linkAtFront(CxSortPairEntry **buckets, int bucketCount, CxSortPairEntry *entry)
{
    CxSortPairEntry **head = &buckets[entry->key & static_cast<uint32_t>(bucketCount - 1)];
    entry->bucketPrevious = nullptr;
    entry->bucketNext = *head;
    if (*head)
        (*head)->bucketPrevious = entry;
    *head = entry;
    entry->inTable = 1;
}

// Rounds the end of the records up to the alignment of uint64_t so the bitmap words are aligned:
// with 8-byte alignment, records ending at byte 100 give offset 104.
size_t bitmapOffset(int count)
{
    const size_t records = offsetof(CxSortPairBlock, records) + sizeof(CxSortPairEntry) * static_cast<size_t>(count);
    return (records + alignof(uint64_t) - 1) / alignof(uint64_t) * alignof(uint64_t);
}

// Adds a block of `count` free records to the pool; the cursor moves to its
// first record.
bool sortPairTableAddBlock(CxSortPairTable *table, int count)
{
    const size_t words = (static_cast<size_t>(count) + 63) / 64;
    CxSortPairBlock *block =
        static_cast<CxSortPairBlock *>(KaMemoryAPI.create(bitmapOffset(count) + sizeof(uint64_t) * words));
    if (!block)
        return false;
    block->next = table->blocks;
    block->count = count;
    block->free = reinterpret_cast<uint64_t *>(reinterpret_cast<char *>(block) + bitmapOffset(count));
    for (int i = 0; i < count; ++i) {
        CxSortPairEntry *entry = &block->records[i];
        entry->inTable = 0;
        entry->bucketNext = entry->bucketPrevious = nullptr;
    }
    // Every record free; no bit past the last record, so a set bit is always
    // a record.
    for (size_t w = 0; w < words; ++w)
        block->free[w] = ~0ull;
    // With 100 records two words are used, and the last keeps only its low 36 bits set.
    if (count % 64 != 0)
        block->free[words - 1] = (1ull << (count % 64)) - 1;
    table->blocks = block;
    table->cursorBlock = block;
    table->cursorIndex = 0;
    table->recordsAllocated += count;
    table->freeCount += count;
    return true;
}

// The free record at or after the cursor, taken out of the pool; the cursor
// moves past it. There must be a free record.
CxSortPairEntry *takeNextFree(CxSortPairTable *table)
{
    CxSortPairBlock *block = table->cursorBlock;
    int from = table->cursorIndex;
    for (;;) {
        if (from < block->count) {
            const int words = (block->count + 63) / 64;
            int w = from / 64;
            // Bits below the cursor's place in its word are masked off, so records before the
            // cursor are skipped.
            uint64_t bits = block->free[w] & (~0ull << (from % 64));
            while (bits == 0 && ++w < words)
                bits = block->free[w];
            if (bits != 0) {
                const int i = 64 * w + __builtin_ctzll(bits);
                block->free[w] &= bits - 1; // clears the lowest set bit, record i's
                table->cursorBlock = block;
                table->cursorIndex = i + 1;
                --table->freeCount;
                return &block->records[i];
            }
        }
        // After the last block the search wraps to the head of the chain; with no free record
        // anywhere this loop would never end, hence the precondition.
        block = block->next ? block->next : table->blocks;
        from = 0;
    }
}

// Returns a record to the pool: its bit in its block's bitmap.
void giveBack(CxSortPairTable *table, CxSortPairEntry *entry)
{
    // Finds the owning block by walking the chain and comparing addresses, so the entry must come
    // from one of the blocks; the entry is not unlinked from any list here.
    const uintptr_t at = reinterpret_cast<uintptr_t>(entry);
    CxSortPairBlock *block = table->blocks;
    while (at < reinterpret_cast<uintptr_t>(block->records) ||
           at >= reinterpret_cast<uintptr_t>(block->records + block->count))
        block = block->next;
    const size_t i = static_cast<size_t>(entry - block->records);
    block->free[i / 64] |= 1ull << (i % 64);
    ++table->freeCount;
}

// Rebuilds the buckets for the current maximum pair count, every entry put
// at the front of its new bucket. Keeps the old buckets when memory runs out.
void rebuildBuckets(CxSortPairTable *table)
{
    int count = bucketCountFor(table->maxPairCount);
    if (count == table->bucketCount)
        return;
    CxSortPairEntry **buckets =
        static_cast<CxSortPairEntry **>(KaMemoryAPI.createZeroed(sizeof(CxSortPairEntry *) * static_cast<size_t>(count)));
    if (!buckets)
        return;
    for (int b = 0; b < table->bucketCount; ++b) {
        CxSortPairEntry *entry = table->buckets[b];
        while (entry) {
            CxSortPairEntry *next = entry->bucketNext;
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
void sortPairTableGrow(CxSortPairTable *table)
{
    // Beyond 2^29 pairs the table does not grow, so Take returns null once the pool is empty.
    if (table->maxPairCount > (1 << 29))
        return;
    const int newMax = table->maxPairCount * 2;
    KaInfo(0, "Resizing geometry pair table size to %d pairs.\n", newMax);
    // Records needed beyond those allocated: with a maximum of 1000 and 1000 allocated, a block of
    // 1000 more is added and the maximum becomes 2000.
    const int extra = newMax - table->recordsAllocated;
    if (extra > 0 && sortPairTableAddBlock(table, extra)) {
        table->maxPairCount = newMax;
        rebuildBuckets(table);
        return;
    }
    // When the doubled block cannot be allocated, one block of the initial size is tried instead,
    // and the maximum is raised to at least the number of records now allocated.
    if (sortPairTableAddBlock(table, table->recordsPerBlock)) {
        if (table->maxPairCount < table->recordsAllocated)
            table->maxPairCount = table->recordsAllocated;
        rebuildBuckets(table);
    }
}

} // namespace

// Zeroes the table, then allocates the buckets and a first block of maxPairCount records; that
// count also sizes every fallback block. On failure it releases what it allocated through
// CxSortPairTableTerm.
bool CxSortPairTableInit(CxSortPairTable *table, int maxPairCount)
{
    std::memset(table, 0, sizeof(*table));
    table->recordsPerBlock = maxPairCount;
    table->maxPairCount = maxPairCount;
    table->bucketCount = bucketCountFor(maxPairCount);
    table->buckets = static_cast<CxSortPairEntry **>(
        KaMemoryAPI.createZeroed(sizeof(CxSortPairEntry *) * static_cast<size_t>(table->bucketCount)));
    if (!table->buckets || !sortPairTableAddBlock(table, maxPairCount)) {
        CxSortPairTableTerm(table);
        return false;
    }
    return true;
}

// Grows the per-handle list heads to capacity, keeping the existing heads and zeroing the new
// ones; a capacity that is not larger changes nothing.
bool CxSortPairTableReserveModels(CxSortPairTable *table, int capacity)
{
    if (capacity <= table->modelCapacity)
        return true;
    CxSortPairEntry **heads =
        static_cast<CxSortPairEntry **>(KaMemoryAPI.createZeroed(sizeof(CxSortPairEntry *) * static_cast<size_t>(capacity)));
    if (!heads)
        return false;
    if (table->modelCapacity)
        std::memcpy(heads, table->modelHeads, sizeof(CxSortPairEntry *) * static_cast<size_t>(table->modelCapacity));
    KaMemoryAPI.destroy(table->modelHeads);
    table->modelHeads = heads;
    table->modelCapacity = capacity;
    return true;
}

// Frees the handle heads, every block and the buckets, then leaves the table zeroed; records on
// the release list live in the blocks and go with them.
void CxSortPairTableTerm(CxSortPairTable *table)
{
    KaMemoryAPI.destroy(table->modelHeads);
    while (CxSortPairBlock *block = table->blocks) {
        table->blocks = block->next;
        KaMemoryAPI.destroy(block);
    }
    KaMemoryAPI.destroy(table->buckets);
    std::memset(table, 0, sizeof(*table));
}

// Sets the drawn record's key, clears pending and links the record into its bucket and both handle
// lists; returns null when the pool is empty and cannot grow. Both handles in the key must be
// below the reserved model capacity.
CxSortPairEntry *CxSortPairTableTake(CxSortPairTable *table, uint32_t key)
{
    if (table->freeCount == 0)
        sortPairTableGrow(table);
    if (table->freeCount == 0)
        return nullptr;
    CxSortPairEntry *entry = takeNextFree(table);
    entry->key = key;
    entry->pending = 0;
    linkAtFront(table->buckets, table->bucketCount, entry);
    linkToModels(table, entry);
    return entry;
}

// A hit that is not already first in its bucket is moved to the front, so a key looked up again is
// found at once.
CxSortPairEntry *CxSortPairTableFind(CxSortPairTable *table, uint32_t key)
{
    CxSortPairEntry *entry = table->buckets[key & static_cast<uint32_t>(table->bucketCount - 1)];
    while (entry && entry->key != key)
        entry = entry->bucketNext;
    if (entry && entry->bucketPrevious) {
        // To the front of its bucket; its handles' lists stay as they are.
        entry->bucketPrevious->bucketNext = entry->bucketNext;
        if (entry->bucketNext)
            entry->bucketNext->bucketPrevious = entry->bucketPrevious;
        linkAtFront(table->buckets, table->bucketCount, entry);
    }
    return entry;
}

CxSortPairEntry *CxSortPairTablePeek(const CxSortPairTable *table, uint32_t key)
{
    CxSortPairEntry *entry = table->buckets[key & static_cast<uint32_t>(table->bucketCount - 1)];
    while (entry && entry->key != key)
        entry = entry->bucketNext;
    return entry;
}

// The record goes back to the pool at once, so the next Take may reuse it.
void CxSortPairTablePut(CxSortPairTable *table, CxSortPairEntry *entry)
{
    if (entry->inTable)
        unlinkFromBucket(table, entry);
    giveBack(table, entry);
}

void CxSortPairTableDefer(CxSortPairTable *table, CxSortPairEntry *entry)
{
    if (entry->inTable)
        unlinkFromBucket(table, entry);
    // The release list reuses bucketNext, which unlinkFromBucket has just cleared; the record
    // stays out of the pool until Release, so its memory is not handed out again meanwhile.
    entry->bucketNext = table->releaseList;
    table->releaseList = entry;
}

void CxSortPairTableRelease(CxSortPairTable *table)
{
    // Returns every deferred record to the pool, leaving the release list empty.
    while (CxSortPairEntry *entry = table->releaseList) {
        table->releaseList = entry->bucketNext;
        entry->bucketNext = nullptr;
        giveBack(table, entry);
    }
}
