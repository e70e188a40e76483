#ifndef KCDSORTPAIRSET_H
#define KCDSORTPAIRSET_H

#include <cstdint>

// A set of pair keys (the sort-and-sweep space's pairs whose enabled state
// differs from the space's initial one): open addressing with linear probing
// over a power-of-two table kept at most half full, deletion by moving the
// following entries of the probe run back (no tombstones). Storage comes
// from the memory hooks; its size follows the keys held, not the handles.

struct CxSortPairSet {
    uint32_t *slots;  // kCxSortPairSetEmpty where free
    uint32_t mask;    // slot count - 1 (slot count 0: no table yet)
    uint32_t count;   // keys held
};

enum : uint32_t { kCxSortPairSetEmpty = 0xffffffffu };

void CxSortPairSetInit(CxSortPairSet *set);
void CxSortPairSetTerm(CxSortPairSet *set);
bool CxSortPairSetContains(const CxSortPairSet *set, uint32_t key);
// Adds the key; false when memory to grow the table runs out (nothing
// changed). True when the key was there already.
bool CxSortPairSetInsert(CxSortPairSet *set, uint32_t key);
// Takes the key out; nothing when it is not there.
void CxSortPairSetErase(CxSortPairSet *set, uint32_t key);

#endif
