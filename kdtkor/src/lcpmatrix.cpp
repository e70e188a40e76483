/*
 * Implements the shared parts of the system-matrix storages. Pinning rows rebuilds a kept copy of
 * A with identity rows and refactorises it. The cache of inverse columns holds either A^-1 e_i or
 * L^-1 e_i and is sized at the build, grown on demand and emptied on every new factor. Free
 * helpers size the cache and classify input rows. The cache's state lives in column_slot (row to
 * slot), column_solved (request counts) and the used, demand and peak counters. Pinning, releasing
 * and rebuilding all go through dropCachedColumns or forgetInverseColumns, so no column computed
 * for an older factor is returned.
 */
#include "kdtkor/src/lcpmatrix.h"

#include <cfloat>
#include <cstring>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/memory.h"

LCPMatrix::LCPMatrix()
    : n(0), column_solved(nullptr), inverse_columns(nullptr), inverse_stride(0),
      memory_handler(nullptr), state(0), column_slot(nullptr), cache_columns(0), cache_capacity(0),
      cache_used(0), cache_reserved(false), cache_demand(0), cache_demand_peak(0), pinned(nullptr),
      cache_lower(false), restore_pending(false)
{
}

int LCPMatrix::pinRows(const int *rowState, int value)
{
    // Returns -1 for a matrix that is not allocated or keeps no copy of A; pinned is not read
    // then.
    if (!(state & kAllocated) || !hasMatrixCopy())
        return -1;
    bool changed = false;
    const int count = updatePins(rowState, value, changed);
    // The factorisation is reused only when the pinned set is unchanged and the matrix is still
    // factorised. After releasePins the flag is clear, so the same set is restored and
    // refactorised.
    if (!changed && (state & kFactorised))
        return count;
    // restorePinnedMatrix(count) writes A back with the new pins, which also covers a restore left
    // pending by releasePins.
    restore_pending = false;
    restorePinnedMatrix(count);
    state &= ~kFactorised;
    dropCachedColumns();
    factorize();
    return count;
}

void LCPMatrix::releasePins()
{
    if (!(state & kAllocated) || !hasMatrixCopy() || !pinned)
        return;
    bool changed = false;
    // A null state unpins every row; only a change marks A for restoring.
    updatePins(nullptr, 0, changed);
    if (!changed)
        return;
    // A is put back when something reads the matrix again (settle): the
    // next solve mostly pins rows first, which puts it back anyway.
    restore_pending = true;
    state &= ~kFactorised;
    dropCachedColumns();
}

void LCPMatrix::dropCachedColumns()
{
    if (column_solved)
        std::memset(column_solved, 0, sizeof(int) * static_cast<size_t>(n));
    if (column_slot)
        for (int i = 0; i < n; ++i)
            column_slot[i] = -1;
    cache_used = 0;
    cache_demand = 0;
}

int LCPMatrix::updatePins(const int *rowState, int value, bool &changed)
{
    changed = false;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        // Example: a state of {0, 2, 2} with value 2 gives pinned = {0, 1, 1} and a count of 2.
        const int p = rowState && rowState[i] == value ? 1 : 0;
        count += p;
        if (p != pinned[i]) {
            pinned[i] = p;
            changed = true;
        }
    }
    return count;
}

int LCPMatrix::setElement(int, int, KaReal) { return 0; }

void LCPMatrix::solveUnitMany(KaReal *const *cols, const int *rows, int count)
{
    for (int c = 0; c < count; ++c)
        solveUnit(cols[c], rows[c]);
}

void LCPMatrix::factorizeDense(KaReal *D, int m) { KdtKorDenseLdltFactor(D, m); }

void LCPMatrix::solveDense(const KaReal *D, KaReal *b, int m) { KdtKorDenseLdltSolve(D, b, m); }

const KaReal *LCPMatrix::lowerColumn(int i)
{
    // Null when the cache holds columns in place (no column_slot) or the storage has no L factor.
    if (!column_slot || lowerStart(i) < 0)
        return nullptr;
    if (!(state & kFactorised))
        factorize();
    if (!cache_reserved)
        reserveInverseColumnsFor(n);
    // The cache holds one kind at a time, so switching kinds drops every cached column.
    if (!cache_lower) {
        dropCachedColumns();
        cache_lower = true;
    }
    return cachedColumn(i, true);
}

const KaReal *LCPMatrix::inverseColumn(int i)
{
    if (cache_lower) {
        dropCachedColumns();
        cache_lower = false;
    }
    // In-place cache: column i lives at slot i, and a request count of zero means it has not been
    // solved since the last clear.
    if (!column_slot) {
        KaReal *column = inverse_columns + static_cast<long>(i) * inverse_stride;
        if (column_solved[i] == 0)
            solveUnit(column, i);
        ++column_solved[i];
        return column;
    }
    if (!(state & kFactorised))
        factorize();
    if (!cache_reserved)
        reserveInverseColumnsFor(n);
    return cachedColumn(i, false);
}

const KaReal *LCPMatrix::cachedColumn(int i, bool lower)
{
    int slot = column_slot[i];
    if (slot < 0) {
        // A full cache tries to grow; if that fails, the caller gets null.
        if (cache_used == cache_capacity && !growInverseCache()) {
            KaWarning(12, "linear solver: no memory for %d inverse columns.\n", cache_used + 1);
            return nullptr;
        }
        // cache_demand counts distinct columns in this factorisation, and the peak keeps the
        // highest ever. Example: with 16 columns reserved, the 17th and 18th distinct columns each
        // set a new peak and each add one column's bytes to the handler's needs.
        if (++cache_demand > cache_demand_peak) {
            cache_demand_peak = cache_demand;
            // The next build reserves this column too: its workspace must hold it.
            if (cache_demand > cache_columns)
                memory_handler->add_needed_bytes(sizeof(KaReal) * static_cast<size_t>(inverse_stride));
        }
        // Slots are handed out in the order columns are first asked for.
        slot = column_slot[i] = cache_used++;
        KaReal *column = inverse_columns + static_cast<long>(slot) * inverse_stride;
        if (lower)
            solveUnitLower(column, i);
        else
            solveUnit(column, i);
    }
    ++column_solved[i];
    return inverse_columns + static_cast<long>(slot) * inverse_stride;
}

bool LCPMatrix::growInverseCache()
{
    // Doubles the slot count, starting at 4 and capped at n. With n = 6: 0 becomes 4, then 6; at 6
    // the cap gives no growth, so false.
    int slots = cache_capacity > 0 ? 2 * cache_capacity : 4;
    if (slots > n)
        slots = n;
    if (slots <= cache_capacity || !memory_handler)
        return false;
    KaReal *grown = static_cast<KaReal *>(
        memory_handler->create_unmarked(KdtKorInverseCacheBytes(inverse_stride, slots), 16, "inverse"));
    if (!grown)
        return false;
    // Only the used slots are copied, so cached columns keep their slot numbers; the old block is
    // released afterwards.
    if (cache_used > 0)
        std::memcpy(grown, inverse_columns,
                    sizeof(KaReal) * static_cast<size_t>(inverse_stride) * static_cast<size_t>(cache_used));
    memory_handler->destroy_aligned(inverse_columns);
    inverse_columns = grown;
    cache_capacity = slots;
    return true;
}

bool LCPMatrix::reserveInverseColumns(int columns)
{
    // The request is clamped to 0..n.
    if (columns > n)
        columns = n;
    if (columns < 0)
        columns = 0;
    const int slots = columns;
    // An existing block that is large enough is reused; only a smaller one is replaced.
    if (!inverse_columns || cache_capacity < slots) {
        if (!memory_handler)
            return false;
        memory_handler->destroy_aligned(inverse_columns);
        inverse_columns = static_cast<KaReal *>(
            memory_handler->create_aligned(KdtKorInverseCacheBytes(inverse_stride, slots), 16, "inverse"));
        cache_capacity = inverse_columns ? slots : 0;
        if (!inverse_columns) {
            cache_columns = 0;
            KaWarning(12, "linear solver: no memory for %d inverse columns.\n", slots);
            return false;
        }
    }
    // cache_columns records the reservation, which growth later leaves unchanged.
    cache_columns = cache_capacity;
    cache_used = 0;
    cache_demand = 0;
    if (column_slot)
        for (int i = 0; i < n; ++i)
            column_slot[i] = -1;
    if (column_solved)
        std::memset(column_solved, 0, sizeof(int) * static_cast<size_t>(n));
    cache_reserved = true;
    return true;
}

bool LCPMatrix::reserveInverseColumnsFor(int clampable)
{
    // Example: a peak of 5 gives 16, or 10 if only 10 rows are clampable; at 2048 or more padded
    // rows, 0.
    int columns = cache_demand_peak > kMinCachedColumns ? cache_demand_peak : kMinCachedColumns;
    if (columns > clampable)
        columns = clampable;
    if (getPaddedSize() >= kKdtKorLcpDirectRows)
        columns = 0;  // the LCP solver reads whole columns instead
    return reserveInverseColumns(columns);
}

bool LCPMatrix::takeInverseBookkeeping(int count)
{
    // One block for the three per-row arrays: counts, slots, pins.
    const size_t entries = (static_cast<size_t>(count > 0 ? count : 0) + 4) & ~static_cast<size_t>(3);
    int *block = static_cast<int *>(memory_handler->create_aligned(sizeof(int) * 3 * entries, 16, "column_solved"));
    // Any earlier cache pointer is dropped here, and the cache must be reserved again before use.
    inverse_columns = nullptr;
    cache_columns = cache_capacity = cache_used = 0;
    cache_reserved = false;
    if (!block) {
        column_solved = column_slot = pinned = nullptr;
        return false;
    }
    column_solved = block;
    column_slot = block + entries;
    pinned = block + 2 * entries;
    std::memset(column_solved, 0, sizeof(int) * entries);
    std::memset(pinned, 0, sizeof(int) * entries);
    for (size_t i = 0; i < entries; ++i)
        column_slot[i] = -1;
    return true;
}

void LCPMatrix::releaseInverseCache()
{
    restore_pending = false;
    if (memory_handler) {
        memory_handler->destroy_aligned(inverse_columns);
        memory_handler->destroy_aligned(column_solved);  // with column_slot and pinned
    }
    inverse_columns = nullptr;
    column_solved = nullptr;
    column_slot = nullptr;
    pinned = nullptr;
    cache_columns = cache_capacity = cache_used = 0;
    cache_reserved = false;
}

void LCPMatrix::forgetInverseColumns(int count)
{
    // Only the first count rows are cleared, so count should cover every row in use.
    restore_pending = false;  // a build or a clear replaces A
    if (pinned)
        std::memset(pinned, 0, sizeof(int) * static_cast<size_t>(count > 0 ? count : 0));
    if (column_solved)
        std::memset(column_solved, 0, sizeof(int) * static_cast<size_t>(count > 0 ? count : 0));
    if (column_slot)
        for (int i = 0; i < count; ++i)
            column_slot[i] = -1;
    cache_used = 0;
    cache_demand = 0;
    cache_reserved = false;
}

int KdtKorClampableRowCount(const KdtKorInput *input, int n)
{
    if (!input || !input->lo || !input->hi)
        return n > 0 ? n : 0;
    // Rows the input does not describe may be anything.
    const int described = n < input->max_rows ? n : input->max_rows;
    // Rows past max_rows start the count. Example: n = 10 and max_rows = 8 start at 2, plus every
    // described row with a finite bound, a friction link or a non-zero state.
    int count = n - described;
    for (int i = 0; i < described; ++i)
        if (input->lo[i] > -DBL_MAX || input->hi[i] < DBL_MAX ||
            (input->normal_offset && input->normal_offset[i] != -1) ||
            (input->lcp_state && input->lcp_state[i] != 0))
            ++count;
    return count;
}

bool KdtKorHasPinnableRows(const KdtKorInput *input, int n)
{
    if (!input || !input->lo || !input->hi)
        return false;
    const int described = n < input->max_rows ? n : input->max_rows;
    for (int i = 0; i < described; ++i)
        if ((input->lo[i] > -DBL_MAX && input->hi[i] < DBL_MAX) ||
            (input->normal_offset && input->normal_offset[i] != -1))
            return true;
    return false;
}

int KdtKorInverseStride(int n)
{
    // Example: n = 10 gives 12, then 16; n = 40 gives 48, which is already a multiple of 16.
    int s = (n + 11) / 12 * 12;
    if (s % 16 != 0)
        s = (s + 15) / 16 * 16;
    return s;
}

size_t KdtKorInverseCacheBytes(int stride, int columns)
{
    size_t bytes = sizeof(KaReal) * static_cast<size_t>(stride) * static_cast<size_t>(columns > 0 ? columns : 0);
    // Example: 200 bytes round up to 256, plus a 64-byte line of slack, giving 320.
    return (bytes + 63) / 64 * 64 + 64;
}

void KdtKorReportMisuse(const char *text)
{
    // KA_DEBUG chooses between the fatal error and the warning at run time.
    if (KA_DEBUG)
        KaFatalError(1, "%s", text);
    else
        KaWarning(12, "%s", text);
}
