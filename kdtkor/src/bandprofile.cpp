/*
 * Packed lower-profile storage for a symmetric matrix. `init` takes the per-row `first`/`base`
 * arrays, and `layout` (or `setDiagonalOnly`) must run before `row`/`at` are used, because it
 * fixes every row's base and zeroes the data. `widen` then lets a row reach further left in place
 * by shifting every later row. `keepCopy`/`restoreCopy` snapshot the elements; `layout` and
 * `widen` mark the snapshot invalid.
 */
#include "kdtkor/src/bandprofile.h"

#include <cstring>

#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/memory.h"

KdtKorBandProfile::KdtKorBandProfile()
    : rows(0), unit(1), first(nullptr), base(nullptr), data(nullptr), capacity(0), used(0), memory(nullptr),
      copy(nullptr), copy_capacity(0), copy_valid(false)
{
}

bool KdtKorBandProfile::init(MemoryHandler *handler, int n, int reals)
{
    // Runs before `memory` is replaced, so the previous blocks go back to the handler that gave
    // them.
    release();
    memory = handler;
    rows = n > 0 ? n : 0;
    unit = reals > 0 ? reals : 1;
    if (!memory)
        return false;
    first = static_cast<int *>(memory->create_aligned(sizeof(int) * (static_cast<size_t>(rows) + 1), 16, "min_col"));
    base = static_cast<size_t *>(
        memory->create_aligned(sizeof(size_t) * (static_cast<size_t>(rows) + 1), 16, "row_base"));
    if (!first || !base) {
        release();
        return false;
    }
    // Only a diagonal profile is recorded here; `base` is zero until `layout` fills it.
    for (int i = 0; i < rows; ++i) {
        first[i] = i;
        base[i] = 0;
    }
    return true;
}

void KdtKorBandProfile::release()
{
    if (memory) {
        memory->destroy_aligned(first);
        memory->destroy_aligned(base);
        memory->destroy_aligned(data);
        memory->destroy_aligned(copy);
    }
    first = nullptr;
    base = nullptr;
    data = nullptr;
    copy = nullptr;
    capacity = used = copy_capacity = 0;
    copy_valid = false;
    rows = 0;
}

// Example: first = {0, 0, 1} gives 1 + 2 + 2 = 5 elements.
size_t KdtKorBandProfile::neededBytes() const
{
    size_t elements = 0;
    for (int i = 0; i < rows; ++i)
        elements += static_cast<size_t>(i - first[i] + 1);
    return elements * static_cast<size_t>(unit) * sizeof(KaReal);
}

// Makes room for `elements`; with `keep` the stored rows are copied over.
bool KdtKorBandProfile::reserve(size_t elements, bool keep)
{
    // Never shrinks: a smaller request keeps the larger block.
    if (elements <= capacity)
        return true;
    if (!memory)
        return false;
    const size_t bytes = elements * static_cast<size_t>(unit) * sizeof(KaReal);
    KaReal *grown = static_cast<KaReal *>(memory->create_aligned(bytes, 16, "G"));
    if (!grown) {
        KaWarning(12, "linear solver: no memory for a band of %zu bytes.\n", bytes);
        return false;
    }
    // Only the `used` elements are copied; the rest of the new block is left as the handler gave
    // it.
    if (keep && data)
        std::memcpy(grown, data, used * static_cast<size_t>(unit) * sizeof(KaReal));
    memory->destroy_aligned(data);
    data = grown;
    capacity = elements;
    return true;
}

bool KdtKorBandProfile::keepCopy()
{
    if (!data)
        return false;
    // The copy block is replaced only when it is too small for the current elements.
    if (copy_capacity < used) {
        if (!memory)
            return false;
        memory->destroy_aligned(copy);
        copy = static_cast<KaReal *>(
            memory->create_aligned(used * static_cast<size_t>(unit) * sizeof(KaReal), 16, "G0"));
        copy_capacity = copy ? used : 0;
        if (!copy) {
            copy_valid = false;
            return false;
        }
    }
    std::memcpy(copy, data, used * static_cast<size_t>(unit) * sizeof(KaReal));
    copy_valid = true;
    return true;
}

bool KdtKorBandProfile::restoreCopy()
{
    if (!copy_valid || !data)
        return false;
    std::memcpy(data, copy, used * static_cast<size_t>(unit) * sizeof(KaReal));
    return true;
}

bool KdtKorBandProfile::setDiagonalOnly()
{
    if (!first)
        return false;
    for (int i = 0; i < rows; ++i)
        first[i] = i;
    return layout();
}

bool KdtKorBandProfile::layout()
{
    if (!first)
        return false;
    // Row i starts where row i - 1 ended: start_i = sum_{k<i} (k - first_k + 1),
    // and base_i = start_i - first_i >= 0 since start_i >= i >= first_i.
    size_t start = 0;
    // Example: first = {0, 0, 1} gives base = {0, 1, 2} and start = 5, so element (2, 1) is at 2 +
    // 1 = 3.
    for (int i = 0; i < rows; ++i) {
        base[i] = start - static_cast<size_t>(first[i]);
        start += static_cast<size_t>(i - first[i] + 1);
    }
    // At least one element is reserved, so `data` is non-null even with zero rows.
    if (!reserve(start > 0 ? start : 1, false)) {
        used = 0;
        return false;
    }
    used = start;
    // The old copy belongs to another layout.
    copy_valid = false;
    std::memset(data, 0, used * static_cast<size_t>(unit) * sizeof(KaReal));
    return true;
}

bool KdtKorBandProfile::widen(int i, int j)
{
    // An out-of-range row, or a j not left of `first[i]`, is a successful no-op.
    if (i < 0 || i >= rows || j < 0 || j >= first[i])
        return true;
    const size_t delta = static_cast<size_t>(first[i] - j);
    if (used + delta > capacity) {
        // Doubling; with zero capacity the exact need is taken instead.
        size_t grown = capacity * 2;
        if (grown < used + delta)
            grown = used + delta;
        if (!reserve(grown, true))
            return false;
    }
    // Shift row i and everything after it right by delta elements, then
    // zero the new front of row i.
    const size_t u = static_cast<size_t>(unit);
    // Row i's first stored element. Example: first[i] = 3 and j = 1 give delta = 2, so two zeroed
    // elements open here.
    const size_t start = base[i] + static_cast<size_t>(first[i]);
    std::memmove(data + (start + delta) * u, data + start * u, (used - start) * u * sizeof(KaReal));
    std::memset(data + start * u, 0, delta * u * sizeof(KaReal));
    used += delta;
    copy_valid = false;
    first[i] = j;
    // Row i's base grows too, since its first stored column moves left by exactly delta: (start -
    // j) = base[i] + delta.
    for (int k = i; k < rows; ++k)
        base[k] += delta;
    return true;
}
