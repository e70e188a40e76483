#include "kaglobals/include/kaintpair.h"

#include <cstdlib>

namespace {

// Keys are addresses: a difference of two of them does not fit an int, so
// order them by comparison, never by subtraction.
int compareKeys(intptr_t a, intptr_t b) { return (a > b) - (a < b); }

int comparePairs(const void *a, const void *b)
{
    return compareKeys(static_cast<const KaIntPair *>(a)->key, static_cast<const KaIntPair *>(b)->key);
}

} // namespace

void KaIntPairArraySort(KaIntPairArray *array)
{
    if (!array || !array->pairs || array->count <= 1)
        return;
    std::qsort(array->pairs, size_t(array->count), sizeof(KaIntPair), comparePairs);
}

int KaIntPairArrayFind(const KaIntPairArray *array, intptr_t key)
{
    if (!array || !array->pairs)
        return -1;
    int lo = 0;
    int hi = array->count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = compareKeys(key, array->pairs[mid].key);
        if (c == 0)
            return array->pairs[mid].value;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}
