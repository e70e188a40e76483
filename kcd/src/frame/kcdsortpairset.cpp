/*
 * Keeps a set of 32-bit keys in one open-addressed table whose slot count is a power of two.
 * Insert checks membership first, then doubles the table (to 16 slots at first) before an
 * insertion that would leave it more than half full, so every probe loop in Contains, Insert and
 * Erase meets a free slot and ends. Erase pulls later keys of the probe run back into the hole, so
 * Contains can still stop at the first free slot.
 */
#include "kcd/src/frame/kcdsortpairset.h"

#include "kaglobals/include/kamemory.h"

namespace {

// Fibonacci hashing: the high bits of key * 2^32 / phi, which spreads the
// keys of one handle's pairs (consecutive low halves) over the table.
uint32_t slotOf(uint32_t key, uint32_t mask) { return (key * 2654435769u >> 7) & mask; }

// Builds a table of slotCount slots, which must be a power of two for the mask, and probes every
// held key into it; when allocation fails the old table and count stay as they were.
bool rehash(CxSortPairSet *set, uint32_t slotCount)
{
    uint32_t *slots = static_cast<uint32_t *>(KaMemoryAPI.create(sizeof(uint32_t) * slotCount));
    if (!slots)
        return false;
    for (uint32_t s = 0; s < slotCount; ++s)
        slots[s] = kCxSortPairSetEmpty;
    const uint32_t mask = slotCount - 1;
    if (set->slots) {
        for (uint32_t s = 0; s <= set->mask; ++s) {
            const uint32_t key = set->slots[s];
            if (key == kCxSortPairSetEmpty)
                continue;
            uint32_t at = slotOf(key, mask);
            while (slots[at] != kCxSortPairSetEmpty)
                at = (at + 1) & mask;
            slots[at] = key;
        }
    }
    KaMemoryAPI.destroy(set->slots);
    set->slots = slots;
    set->mask = mask;
    return true;
}

} // namespace

void CxSortPairSetInit(CxSortPairSet *set)
{
    set->slots = nullptr;
    set->mask = 0;
    set->count = 0;
}

void CxSortPairSetTerm(CxSortPairSet *set)
{
    KaMemoryAPI.destroy(set->slots);
    CxSortPairSetInit(set);
}

bool CxSortPairSetContains(const CxSortPairSet *set, uint32_t key)
{
    if (!set->slots)
        return false;
    for (uint32_t at = slotOf(key, set->mask);; at = (at + 1) & set->mask) {
        if (set->slots[at] == key)
            return true;
        if (set->slots[at] == kCxSortPairSetEmpty)
            return false;
    }
}

bool CxSortPairSetInsert(CxSortPairSet *set, uint32_t key)
{
    if (CxSortPairSetContains(set, key))
        return true;
    const uint32_t slotCount = set->slots ? set->mask + 1 : 0;
    // With 16 slots and 8 keys, 2 * 9 = 18 > 16, so the table grows to 32 slots before the ninth
    // key goes in.
    if (2 * (set->count + 1) > slotCount && !rehash(set, slotCount ? 2 * slotCount : 16))
        return false;
    uint32_t at = slotOf(key, set->mask);
    while (set->slots[at] != kCxSortPairSetEmpty)
        at = (at + 1) & set->mask;
    set->slots[at] = key;
    ++set->count;
    return true;
}

void CxSortPairSetErase(CxSortPairSet *set, uint32_t key)
{
    if (!set->slots)
        return;
    uint32_t at = slotOf(key, set->mask);
    while (set->slots[at] != key) {
        if (set->slots[at] == kCxSortPairSetEmpty)
            return;
        at = (at + 1) & set->mask;
    }
    // Close the gap: a later key of the run moves back into it when its home
    // slot does not lie cyclically in (gap, its slot].
    uint32_t gap = at;
    for (uint32_t next = (gap + 1) & set->mask; set->slots[next] != kCxSortPairSetEmpty;
         next = (next + 1) & set->mask) {
        const uint32_t home = slotOf(set->slots[next], set->mask);
        // With gap 3 and next 5, a key whose home is 4 stays, while one whose home is 2 or 3 moves
        // into slot 3, since probing from its home would otherwise stop at the hole.
        const bool stays = gap <= next ? (gap < home && home <= next) : (gap < home || home <= next);
        if (!stays) {
            set->slots[gap] = set->slots[next];
            gap = next;
        }
    }
    set->slots[gap] = kCxSortPairSetEmpty;
    --set->count;
}
