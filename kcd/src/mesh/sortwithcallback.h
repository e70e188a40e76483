#ifndef SORTWITHCALLBACK_H
#define SORTWITHCALLBACK_H

// A generic in-place sort with a comparison callback, for arrays of records
// of any size.

// Negative when a goes before b, 0 when they are equal, positive otherwise.
typedef int (*SortCompareFn)(const void *a, const void *b, void *userData);

// Sorts `count` elements of `size` bytes at `base` in place: quicksort with a
// three-way partition (pivot the median of three, or of three medians above
// 40 elements) and insertion sort for 6 elements or fewer. Elements are
// exchanged word by word when base and size are multiples of 4, byte by byte
// otherwise. It recurses only into the smaller part and loops on the larger,
// so its call depth stays below log2(count). Not stable. count <= 1 or
// size <= 0 leaves the array alone.
void SortWithCallback(void *base, int count, int size, SortCompareFn compare, void *userData);

#endif
