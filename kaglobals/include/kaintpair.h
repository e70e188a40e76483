#ifndef KAINTPAIR_H
#define KAINTPAIR_H

#include <cstdint>

// A sorted array of (key, value) pairs searched by bisection; the dynamics
// toolkit and the solver map identifiers (body addresses among them) to
// positions with it. Keys are pointer-sized so that an address fits; values
// are positions. The pairs are owned by the caller.

struct KaIntPair {
    intptr_t key;
    int value;
};

struct KaIntPairArray {
    int count;
    KaIntPair *pairs;
};

// Sorts the pairs by ascending key (not stable), in place: it allocates
// nothing. A null array or null pairs with a positive count is ignored.
void KaIntPairArraySort(KaIntPairArray *array);
// The value of a pair with that key (any one of equal keys), or -1 when there
// is none or the array is null. The array must be sorted.
int KaIntPairArrayFind(const KaIntPairArray *array, intptr_t key);

#endif
