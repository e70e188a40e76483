#ifndef KCDSORTPAIRTABLE_H
#define KCDSORTPAIRTABLE_H

#include <cstdint>

#include "kcd/src/frame/kcdcxspace.h"

// The sort-and-sweep space's table of pair records: a hash table keyed by the
// two handles of a pair, with its own pool of records. Records are allocated
// in blocks from the memory hooks and handed out from a stack of free
// records; the table grows by doubling its maximum pair count when the stack
// runs dry. An entry found by a lookup moves to the front of its bucket.

// The key of handles i < j, both below 65536: i in the high 16 bits.
inline uint32_t CxSortPairKey(int i, int j) { return (static_cast<uint32_t>(i) << 16) | static_cast<uint32_t>(j); }

struct CxSortPairEntry {
    CxSortPair pair; // first: an entry's address is its pair record's
    CxSortPairEntry *bucketNext;     // also links the release list
    CxSortPairEntry *bucketPrevious; // null at the front of its bucket
    uint32_t key;
    uint8_t inTable; // 1 while linked in a bucket
};

struct CxSortPairBlock;

struct CxSortPairTable {
    int recordsPerBlock;          // the first maximum pair count
    int recordsAllocated;
    CxSortPairEntry **freeBase;   // stack of free records, room for recordsAllocated
    int freeTop;                  // records on the stack
    CxSortPairBlock *blocks;
    CxSortPairEntry *releaseList; // out of the table, back to the pool at CxSortPairTableRelease
    int bucketCount;              // a power of two, not below maxPairCount
    CxSortPairEntry **buckets;
    int maxPairCount;
};

// Sets the table up for `maxPairCount` (at least 1) records. False, with
// everything freed, when memory runs out.
bool CxSortPairTableInit(CxSortPairTable *table, int maxPairCount);
// Frees every record, block and array.
void CxSortPairTableTerm(CxSortPairTable *table);

// A free record, put into the table under `key` (front of its bucket). Grows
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
