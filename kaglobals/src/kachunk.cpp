/*
 * Manages a scratch block whose base is rounded up to a chosen alignment; the block is either
 * allocated and owned by the chunk or lent by the caller. KaChunkSetAuto and KaChunkSetBuffer each
 * release any owned block first, then place the aligned base through setBase. KaChunkGetMem hands
 * out that base. When a request is too large, it grows an owned block or asks the overflow
 * callback to supply a bigger one. KaChunkTerm frees only owned memory; the callback, alignment
 * and largest request survive it.
 */
#include "kaglobals/include/kachunk.h"

#include <climits>
#include <cstddef>
#include <cstdint>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"

namespace {

// A borrowed buffer is left to its owner. The alignment, callback and largest request are not
// reset, so later calls still see them.
void freeOwned(KaChunk *chunk)
{
    if (chunk->ownsMemory && chunk->mem)
        KaMemoryAPI.destroy(chunk->mem);
    chunk->mem = nullptr;
    chunk->memBaseAligned = nullptr;
    chunk->size = 0;
    chunk->usableSize = 0;
    chunk->ownsMemory = 0;
}

// Places the aligned base: gap = alignment - (mem mod alignment), or 0 when
// mem is already aligned; the gap is lost from the usable size.
void setBase(KaChunk *chunk, void *mem, int size)
{
    chunk->mem = mem;
    chunk->size = size;
    uintptr_t misalign = reinterpret_cast<uintptr_t>(mem) % uintptr_t(chunk->alignment);
    // Example: mem at 0x1004 with alignment 16 gives misalign 4 and gap 12, so the base is 0x1010
    // and a 116-byte block keeps 104 usable bytes.
    int gap = misalign ? chunk->alignment - int(misalign) : 0;
    if (gap > size)
        gap = size; // only for a degenerate borrowed buffer smaller than the gap
    chunk->memBaseAligned = static_cast<char *>(mem) + gap;
    chunk->usableSize = size - gap;
    if (KA_DEBUG && chunk->usableSize > 0 && reinterpret_cast<uintptr_t>(chunk->memBaseAligned) % uintptr_t(chunk->alignment))
        KaFatalError(0, "Assertion failed: %s\n", "!((size_t)mem % alignment)");
}

bool validSetup(const char *operation, const KaChunk *chunk, int size, int alignment)
{
    if (!chunk) {
        KaWarning(0, "%s: Null KaChunk.\n", operation);
        return false;
    }
    // The upper bound keeps size + alignment within int, since KaChunkSetAuto allocates and stores
    // that sum.
    if (alignment <= 0 || size < 0 || size > INT_MAX - alignment) {
        KaWarning(0, "%s: Invalid size %d or alignment %d.\n", operation, size, alignment);
        return false;
    }
    return true;
}

} // namespace

void KaChunkInit(KaChunk *chunk)
{
    if (!chunk)
        return;
    *chunk = KaChunk{};
}

void KaChunkSetAuto(KaChunk *chunk, int size, int alignment)
{
    if (!chunk) {
        KaWarning(0, "KaChunkSetAuto: Null KaChunk.\n");
        return;
    }
    // Because this runs before validation, a rejected set-up still leaves the chunk empty rather
    // than holding its old block.
    freeOwned(chunk);
    if (!validSetup("KaChunkSetAuto", chunk, size, alignment))
        return;
    chunk->alignment = alignment;
    // The extra bytes cover the largest gap, alignment - 1, so at least size bytes stay usable.
    // For example, size 100 with alignment 16 allocates 116, and even a gap of 15 leaves 101.
    void *mem = KaMemoryAPI.create(size_t(size) + size_t(alignment));
    if (!mem) {
        KaFatalError(0, "KaChunkSetAuto: Could not allocate memory for KaChunk.\n");
        return;
    }
    chunk->ownsMemory = 1;
    setBase(chunk, mem, size + alignment);
}

void KaChunkSetBuffer(KaChunk *chunk, void *mem, int size, int alignment)
{
    if (!chunk) {
        KaWarning(0, "KaChunkSetBuffer: Null KaChunk.\n");
        return;
    }
    freeOwned(chunk);
    if (!validSetup("KaChunkSetBuffer", chunk, size, alignment))
        return;
    // A null buffer passes only with size 0. KaChunkGetMem then finds no memory for every request,
    // even 0 bytes, and turns to the overflow callback.
    if (!mem && size > 0) {
        KaWarning(0, "KaChunkSetBuffer: Null buffer of %d bytes.\n", size);
        return;
    }
    chunk->alignment = alignment;
    setBase(chunk, mem, size);
}

void *KaChunkGetMem(KaChunk *chunk, int required)
{
    if (!chunk || required < 0) {
        KaWarning(0, "KaChunkGetMem: Invalid chunk or request of %d bytes.\n", required);
        return nullptr;
    }
    // The request is recorded before any failure, so KaChunkGetMaxRequest also counts requests
    // that were not met.
    if (required > chunk->maxRequest)
        chunk->maxRequest = required;
    if (chunk->mem && required <= chunk->usableSize)
        return chunk->memBaseAligned;

    if (chunk->ownsMemory) {
        // Room for the request plus the worst-case gap in front of the base.
        void *grown = nullptr;
        if (required <= INT_MAX - chunk->alignment)
            grown = KaMemoryAPI.resize(chunk->mem, size_t(required) + size_t(chunk->alignment));
        if (!grown) {
            // A scratch block that cannot grow is a failing allocation like
            // any other: the caller gets null and goes on with less (the old
            // block is still owned and intact), never a stop.
            KaWarning(0,
                      "KaChunkGetMem: Could not allocate memory to resize KaChunk: old size = %d new "
                      "size = %d\n",
                      chunk->size, required);
            return nullptr;
        }
        // Resizing may move the block, which changes the gap, so the base and usable size are
        // placed again.
        setBase(chunk, grown, required + chunk->alignment);
        return chunk->memBaseAligned;
    }

    if (chunk->alignment <= 0)
        return nullptr; // never set up: nothing to lend, nothing to grow

    if (!chunk->overflowCallback) {
        if (KA_DEBUG)
            KaFatalError(1, "KaChunk too small and no KaChunkOverflowCallback.Pool Size: %d Required: %d\n",
                         chunk->usableSize, required);
        return nullptr;
    }
    if (KA_DEBUG)
        KaWarning(1, "KaChunk too small - using KaChunkOverflowCallback.Pool Size: %d Required: %d\n",
                  chunk->usableSize, required);
    // The callback is asked for 16 bytes beyond the request, saturating at INT_MAX.
    int asked = required <= INT_MAX - 16 ? required + 16 : INT_MAX;
    chunk->overflowCallback(chunk, chunk->mem, chunk->size, asked);
    // The callback must have installed at least required usable bytes on this chunk, for example
    // through KaChunkSetBuffer. The pool is checked once and the callback is not called again.
    if (!chunk->mem || chunk->usableSize < required) {
        if (KA_DEBUG)
            KaFatalError(1,
                         "KaChunk too small and KaChunkOverflowCallback already called.Pool Size: %d "
                         "Required: %d\n",
                         chunk->usableSize, required);
        return nullptr;
    }
    return chunk->memBaseAligned;
}

void KaChunkTerm(KaChunk *chunk)
{
    if (!chunk)
        return;
    freeOwned(chunk);
}

KaChunkOverflowCallback KaChunkGetOverflowCallback(const KaChunk *chunk)
{
    return chunk ? chunk->overflowCallback : nullptr;
}

void KaChunkSetOverflowCallback(KaChunk *chunk, KaChunkOverflowCallback callback)
{
    if (chunk)
        chunk->overflowCallback = callback;
}

// Both getters return 0 for a null chunk; the alignment is also 0 until a set-up stores one.
int KaChunkGetAlignment(const KaChunk *chunk) { return chunk ? chunk->alignment : 0; }

int KaChunkGetMaxRequest(const KaChunk *chunk) { return chunk ? chunk->maxRequest : 0; }
