#include "kaglobals/include/kaintpair.h"

#include <algorithm>

namespace {

// Keys are addresses: a difference of two of them does not fit an int, so
// order them by comparison, never by subtraction.
int compareKeys(intptr_t a, intptr_t b) { return (a > b) - (a < b); }

} // namespace

// Sorted in place: the C library's qsort may take a heap buffer behind the
// memory hooks' back, and the step sorts every partition's body map.
void KaIntPairArraySort(KaIntPairArray *array)
{
    if (!array || !array->pairs || array->count <= 1)
        return;
    std::sort(array->pairs, array->pairs + array->count,
              [](const KaIntPair &a, const KaIntPair &b) { return a.key < b.key; });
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
