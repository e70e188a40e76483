/*
 * Sorts an array of fixed-size records through a comparison callback. SortWithCallback checks its
 * arguments, picks the way of exchanging elements from base's alignment and the size, and hands a
 * Sorter holding that with the callback and user data to Sorter::sort. sort partitions three ways
 * around a pivot moved to the front, recurses into the smaller side, loops on the larger and ends
 * short runs with insertionSort.
 */
#include "kcd/src/mesh/sortwithcallback.h"

#include <cstdint>
#include <cstring>

namespace {

// How two elements are exchanged, chosen once per sort.
enum SwapKind {
    kSwapBytes,  // any size or alignment
    kSwapWords,  // base and size multiples of 4
    kSwapOneWord // exactly one 4-byte word
};

struct Sorter {
    int size;
    SwapKind kind;
    SortCompareFn compare;
    void *userData;

    // The product is formed in long, not int; a negative k steps backwards, as the pivot sampling
    // does with at(pivot, -d).
    char *at(char *base, int k) const { return base + static_cast<long>(k) * size; }

    void swap(char *a, char *b) const
    {
        // The partition can swap an element with itself, for instance when the median is already
        // at the front; this keeps memcpy from copying an area onto itself.
        if (a == b)
            return;
        if (kind == kSwapOneWord) {
            uint32_t t;
            std::memcpy(&t, a, 4);
            std::memcpy(a, b, 4);
            std::memcpy(b, &t, 4);
        } else if (kind == kSwapWords) {
            for (int k = 0; k < size; k += 4) {
                uint32_t t;
                std::memcpy(&t, a + k, 4);
                std::memcpy(a + k, b + k, 4);
                std::memcpy(b + k, &t, 4);
            }
        } else {
            for (int k = 0; k < size; ++k) {
                const char t = a[k];
                a[k] = b[k];
                b[k] = t;
            }
        }
    }
    // Exchanges the runs [a, a + count) and [b, b + count) element by element.
    void swapRuns(char *a, char *b, int count) const
    {
        for (int k = 0; k < count; ++k)
            swap(at(a, k), at(b, k));
    }
    int cmp(const char *a, const char *b) const { return compare(a, b, userData); }

    char *median(char *a, char *b, char *c) const
    {
        // Picks the middle of three: for a = 1, b = 3, c = 2, a < b holds, b < c fails, a < c
        // holds, so c.
        if (cmp(a, b) < 0)
            return cmp(b, c) < 0 ? b : (cmp(a, c) < 0 ? c : a);
        return cmp(b, c) > 0 ? b : (cmp(a, c) <= 0 ? a : c);
    }

    void insertionSort(char *base, int count) const
    {
        for (int i = 1; i < count; ++i)
            for (int j = i; j > 0 && cmp(at(base, j - 1), at(base, j)) > 0; --j)
                swap(at(base, j - 1), at(base, j));
    }

    void sort(char *base, int count) const
    {
        // Recurse into the smaller part, loop on the larger: the call depth
        // stays below log2(count) whatever the input.
        while (count > 6) {
            // Seven elements use the middle one; 8 to 40 the median of first, middle and last;
            // above 40, medians of three triples with d = count / 8, so count 48 samples 0, 6, 12;
            // 18, 24, 30; 35, 41, 47.
            char *pivot = at(base, count / 2);
            if (count > 7) {
                char *first = base, *last = at(base, count - 1);
                if (count > 40) {
                    const int d = count / 8;
                    first = median(first, at(first, d), at(first, 2 * d));
                    pivot = median(at(pivot, -d), pivot, at(pivot, d));
                    last = median(at(last, -2 * d), at(last, -d), last);
                }
                pivot = median(first, pivot, last);
            }
            swap(base, pivot); // the pivot now sits at the front

            // Bentley-McIlroy partition: equal elements are parked at both
            // ends, smaller ones gather left of `b`, larger ones right of `c`.
            char *a = at(base, 1), *b = a;
            char *c = at(base, count - 1), *d = c;
            for (;;) {
                int r;
                // Throughout, [base, a) equals the pivot, [a, b) is smaller, (c, d] is larger and
                // (d, end) equals it; the scan ends when b passes c.
                while (b <= c && (r = cmp(b, base)) <= 0) {
                    if (r == 0) {
                        swap(a, b);
                        a += size;
                    }
                    b += size;
                }
                while (b <= c && (r = cmp(c, base)) >= 0) {
                    if (r == 0) {
                        swap(c, d);
                        d -= size;
                    }
                    c -= size;
                }
                if (b > c)
                    break;
                swap(b, c);
                b += size;
                c -= size;
            }
            // Move the parked equal runs into the middle.
            char *end = at(base, count);
            // Swapping only the shorter of the equal and smaller runs moves the equal run beside
            // the middle; rightEqual counts (d, end), hence the minus one.
            long leftEqual = (a - base) / size, leftLess = (b - a) / size;
            long n = leftEqual < leftLess ? leftEqual : leftLess;
            swapRuns(base, b - n * size, static_cast<int>(n));
            long rightGreater = (d - c) / size, rightEqual = (end - d) / size - 1;
            n = rightGreater < rightEqual ? rightGreater : rightEqual;
            swapRuns(b, end - n * size, static_cast<int>(n));

            // Equal elements now sit in their final place; only the strictly smaller and larger
            // runs remain.
            const int less = static_cast<int>((b - a) / size);
            const int greater = static_cast<int>((d - c) / size);
            char *greaterBase = end - static_cast<long>(greater) * size;
            if (less <= greater) {
                if (less > 1)
                    sort(base, less);
                base = greaterBase;
                count = greater;
            } else {
                if (greater > 1)
                    sort(greaterBase, greater);
                count = less;
            }
        }
        if (count > 1)
            insertionSort(base, count);
    }
};

} // namespace

void SortWithCallback(void *base, int count, int size, SortCompareFn compare, void *userData)
{
    if (!base || count <= 1 || size <= 0 || !compare)
        return;
    Sorter sorter;
    sorter.size = size;
    // Size 12 at a base divisible by 4 swaps three words; size 6 or an unaligned base swaps bytes.
    const bool aligned = reinterpret_cast<uintptr_t>(base) % 4 == 0 && size % 4 == 0;
    sorter.kind = !aligned ? kSwapBytes : (size == 4 ? kSwapOneWord : kSwapWords);
    sorter.compare = compare;
    sorter.userData = userData;
    sorter.sort(static_cast<char *>(base), count);
}
