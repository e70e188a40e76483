#ifndef KAPOOL_H
#define KAPOOL_H

#include <cstddef>
#include <cstdint>

// LokPool: fixed-size records handed out from large blocks and taken back on a
// free list, so that creating and destroying engine records costs no heap
// traffic after warm-up. Handles are plain pointers into the blocks; a record
// never moves while it is handed out. The caller owns the LokPool record, the
// pool owns its blocks (allocated through KaMemoryAPI.create).
//
// Blocks grow geometrically: each new block holds
// trunc(previous count * growthFactor + 0.5) + growthAddend records.

struct LokPoolBlock;

struct LokPool {
    int elementSize;        // bytes asked for, at least 4
    int stride;             // distance between records in bytes
    int countPerBlock;      // records in the newest block
    const char *name;       // for messages; not copied
    LokPoolBlock *newestBlock;
    char *nextFreeSlot;     // next never-used record of the newest block
    void *freeList;         // records given back, most recent first
    float growthFactor;
    int growthAddend;
    int alignment;          // of every record, a multiple of 4, or 0 for none
    int countInUse;
    uint32_t flags;         // set to 0 by initialisation, never read by the pool
};

// Initialises the pool and allocates its first block of `count` records of
// `elementSize` bytes aligned to `alignment` (0: none). On allocation failure
// (or count 0) warns "Failed resizing pool %s" and leaves the pool with no
// block; later takes then try to allocate again. The name is cleared. Returns
// the pool, or null for a null pool, and null (with a warning, the pool left
// empty for good) when the element size rounded up to the alignment would
// not fit an int.
LokPool *LokPoolInit(LokPool *pool, int count, int elementSize, int growthAddend,
                     float growthFactor, int alignment);
// LokPoolInit with growth factor 2.0 and addend 0.
LokPool *LokPoolInitDefault(LokPool *pool, int count, int elementSize, int alignment);
void LokPoolSetGrowth(LokPool *pool, int growthAddend, float growthFactor);
// Stores the name pointer (not a copy) used in the pool's messages.
void LokPoolSetName(LokPool *pool, const char *name);

// Takes one record: the most recently given back, else the next unused one,
// else the first of a new block. Records are not cleared. Returns null, with
// the pool unchanged, when no block can be allocated.
void *LokPoolGetStruct(LokPool *pool);
// Gives a record back. A pointer that is not a record of this pool (outside
// its blocks, or not on a record boundary) warns at level 0 and changes
// nothing; the result is then null, otherwise the pool.
LokPool *LokPoolPutStruct(LokPool *pool, void *record);

// Records handed out and not given back, counted from the blocks.
int LokPoolGetUsedCount(const LokPool *pool);
// The element size the pool was made with (after the minimum of 4 bytes).
int LokPoolGetStructSize(const LokPool *pool);
// Calls fn(record, data) for every record ever handed out of the pool's
// blocks, whether in use or given back (the caller tells them apart; a given
// back record's first bytes hold the free-list link). Newest block first.
void LokPoolForEachRecord(const LokPool *pool, void (*fn)(void *record, void *data), void *data);
// Frees every block but the newest, empties the free list and makes the newest
// block wholly unused. Records handed out become invalid.
void LokPoolReset(LokPool *pool);
// Frees every block; the pool may be initialised again.
void LokPoolDestroy(LokPool *pool);

// Leak report hook called when the frame is destroyed. Records are owned by
// their pools, so there is nothing to report: returns 0.
typedef void (*LokPoolLeakPrinter)(size_t blockSize);
int LokPoolReportLeaks(LokPoolLeakPrinter printer);

#endif
