#ifndef KCDSORTPAIRTABLE_H
#define KCDSORTPAIRTABLE_H

#include <cstdint>

#include "kcd/src/frame/kcdcxspace.h"

// The sort-and-sweep space's table of pair records: a hash table keyed by the
// two handles of a pair, with its own pool of records. Records are allocated
// in blocks from the memory hooks, each block with a bitmap of its free
// records, and handed out by a cursor that sweeps the blocks in address
// order: a new record is the first free one after the last handed out,
// wrapping round. Records thus lie in memory roughly in the order their pairs
// became nearby, which is the order of the stay list, so walking that list
// reads memory mostly forwards instead of anywhere (a stack of free records
// would hand out the latest released, scattering the list over the pool).
// The table grows by doubling its maximum pair count when no record is
// free. An entry found by a lookup moves to the front of its bucket.
// While an entry is in the table it is also linked into a list of each of
// its two handles, so the records of one model are found without a search.

// The key of handles i < j, both below 65536: i in the high 16 bits.
inline uint32_t CxSortPairKey(int i, int j) { return (static_cast<uint32_t>(i) << 16) | static_cast<uint32_t>(j); }

struct CxSortPairEntry {
    CxSortPair pair; // first: an entry's address is its pair record's
    CxSortPairEntry *bucketNext;     // also links the release list
    CxSortPairEntry *bucketPrevious; // null at the front of its bucket
    CxSortPairEntry *modelNext[2];     // the lists of the first and the second handle
    CxSortPairEntry *modelPrevious[2]; // null at the front of the list
    uint32_t key;
    uint8_t inTable; // 1 while linked in a bucket
    uint8_t pending; // a transition of the pair was recorded since the last BeginChanges
};

struct CxSortPairBlock;

struct CxSortPairTable {
    int recordsPerBlock;          // the first maximum pair count
    int recordsAllocated;
    int freeCount;                // free records in all blocks
    CxSortPairBlock *blocks;      // newest first
    CxSortPairBlock *cursorBlock; // where the search for a free record starts
    int cursorIndex;
    CxSortPairEntry *releaseList; // out of the table, back to the pool at CxSortPairTableRelease
    int bucketCount;              // a power of two, not below maxPairCount
    CxSortPairEntry **buckets;
    int maxPairCount;
    CxSortPairEntry **modelHeads; // by handle: the first entry of its list
    int modelCapacity;
};

// Sets the table up for `maxPairCount` (at least 1) records. False, with
// everything freed, when memory runs out.
bool CxSortPairTableInit(CxSortPairTable *table, int maxPairCount);
// Makes room for the lists of handles 0 .. capacity - 1 (new lists empty).
// False when memory runs out (nothing changed).
bool CxSortPairTableReserveModels(CxSortPairTable *table, int capacity);
// The first record of the handle's list (null when none); the next one is
// CxSortPairEntryNextOf(entry, handle).
inline CxSortPairEntry *CxSortPairTableFirstOf(const CxSortPairTable *table, int handle)
{
    return table->modelHeads[handle];
}
inline CxSortPairEntry *CxSortPairEntryNextOf(const CxSortPairEntry *entry, int handle)
{
    return entry->modelNext[static_cast<int>(entry->key >> 16) == handle ? 0 : 1];
}
// The entry of `key` without moving it (null when none).
CxSortPairEntry *CxSortPairTablePeek(const CxSortPairTable *table, uint32_t key);
// Frees every record, block and array.
void CxSortPairTableTerm(CxSortPairTable *table);

// A free record, put into the table under `key` (front of its bucket and of
// both handles' lists, pending clear). Grows
// the table when none is free (info message "Resizing geometry pair table
// size to %d pairs.\n"); null when memory runs out.
CxSortPairEntry *CxSortPairTableTake(CxSortPairTable *table, uint32_t key);
// The entry of `key`, moved to the front of its bucket; null when none.
CxSortPairEntry *CxSortPairTableFind(CxSortPairTable *table, uint32_t key);
// Takes the entry out of its bucket and returns it to the pool at once.
void CxSortPairTablePut(CxSortPairTable *table, CxSortPairEntry *entry);
// Takes the entry out of its bucket; it returns to the pool at the next
// CxSortPairTableRelease.
void CxSortPairTableDefer(CxSortPairTable *table, CxSortPairEntry *entry);
// Returns every deferred entry to the pool.
void CxSortPairTableRelease(CxSortPairTable *table);

#endif
