#ifndef KDTKOR_BANDPROFILE_H
#define KDTKOR_BANDPROFILE_H

#include <cstddef>

#include "kaglobals/include/katypes.h"

class MemoryHandler;

// Profile (envelope) storage of the lower triangle of a symmetric band
// matrix: row i keeps its columns first[i] ... i, and only those, one after
// the other, each element `unit` reals wide (1 for a scalar skyline, 16 for a
// skyline of 4 x 4 tiles). The rows follow each other in one packed array,
// so the storage is sum_i (i - first[i] + 1) elements: proportional to what
// the band really holds, never to the square of the rows.
//
// row(i) points at the virtual column 0 of row i: element (i, j) is at
// row(i)[j * unit] for first[i] <= j <= i. Because every row stores at least
// its diagonal, row i starts at or after element i of the array, so that
// pointer never points before the array.
//
// All memory comes from the memory handler; blocks are given back through
// destroy_aligned (a pool ignores that and recovers them at its reset).
struct KdtKorBandProfile {
    int rows;           // rows of the matrix
    int unit;           // reals per element
    int *first;         // per row: first stored column
    size_t *base;       // per row: element index of (row, column 0)
    KaReal *data;       // the packed rows
    size_t capacity;    // elements `data` holds
    size_t used;        // elements the rows take
    MemoryHandler *memory;
    KaReal *copy;           // kept copy of the elements (keepCopy)
    size_t copy_capacity;   // elements `copy` holds
    bool copy_valid;        // the copy matches the current layout

    KdtKorBandProfile();

    // Takes `first` and `base` for `rows` rows (unit reals per element) from
    // the handler; the rows are not laid out yet (call layout or
    // setDiagonalOnly). False when the handler gave no memory.
    bool init(MemoryHandler *handler, int rows, int unit);
    // Gives every block back and forgets the rows.
    void release();

    // Every row holds its diagonal only, zeroed.
    bool setDiagonalOnly();
    // Lays the rows out after the profile `first` (filled by the caller) and
    // zeroes every stored element. Takes a larger data block from the
    // handler only when the profile outgrew the one it has. False (with a
    // warning at level 12) when the handler gave no memory.
    bool layout();
    // Moves the first stored column of row i left to j (j < first[i]),
    // zeroing the new elements and shifting the rows after it; grows the
    // data block geometrically when it is full. False (warning at level 12)
    // when the handler gave no memory; the profile is then unchanged.
    bool widen(int i, int j);

    KaReal *row(int i) { return data + base[i] * static_cast<size_t>(unit); }
    const KaReal *row(int i) const { return data + base[i] * static_cast<size_t>(unit); }
    KaReal *at(int i, int j) { return row(i) + static_cast<size_t>(j) * unit; }
    const KaReal *at(int i, int j) const { return row(i) + static_cast<size_t>(j) * unit; }

    // Keeps a copy of the stored elements (the assembled matrix, before the
    // factor overwrites it), taking a block from the handler only when the
    // one it has is too small. False when the handler gave no memory.
    bool keepCopy();
    // Puts the kept copy back; false when there is none for this layout.
    bool restoreCopy();
    bool hasCopy() const { return copy_valid; }

    // Bytes of the data block the profile `first` needs (without slack).
    size_t neededBytes() const;

private:
    bool reserve(size_t elements, bool keep);
};

#endif
