#include "kdtkor/src/memory.h"

#include <cstdint>
#include <cstring>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"

namespace {

size_t roundUp16(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }

unsigned char *alignUp(unsigned char *p, size_t alignment)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uintptr_t r = a % alignment;
    return r ? p + (alignment - r) : p;
}

// Workspace bytes create_aligned consumes for a request: room for the size,
// a word and the worst-case alignment gap, in whole 16-byte units.
size_t alignedFootprint(size_t size, size_t alignment) { return roundUp16(size + 4 + alignment); }

} // namespace

MemoryPool::MemoryPool()
    : _pool_stack(nullptr), mark_count(0), mark_capacity(10), start(nullptr), first_mark(nullptr),
      top(nullptr), end(nullptr), heap_pointers(nullptr), heap_count(0), heap_capacity(0),
      heap_bytes(0), _spill_stack(nullptr), spilled(0), spill_peak(0), lost_marks(0), overflowed(0)
{
    _pool_stack = static_cast<unsigned char **>(
        KaMemoryAPI.create(sizeof(unsigned char *) * static_cast<size_t>(mark_capacity)));
    _spill_stack = static_cast<size_t *>(KaMemoryAPI.create(sizeof(size_t) * static_cast<size_t>(mark_capacity)));
    if (!_pool_stack || !_spill_stack) {
        KaWarning(3, "MemoryPool:: cannot allocate for stack\n");
        mark_capacity = 0;
    }
}

MemoryPool::~MemoryPool()
{
    reset();
    if (heap_pointers)
        KaMemoryAPI.destroy(heap_pointers);
    if (_pool_stack)
        KaMemoryAPI.destroy(_pool_stack);
    if (_spill_stack)
        KaMemoryAPI.destroy(_spill_stack);
}

void MemoryPool::init(void *buffer, size_t size)
{
    start = static_cast<unsigned char *>(buffer);
    top = start;
    end = start ? start + size : start;
    mark_count = 0;
    lost_marks = 0;
    spilled = 0;
    first_mark = nullptr;
}

void MemoryPool::push_mark()
{
    // Marks nest: once one could not be saved, the ones inside it are not
    // saved either, so that each pop_mark meets its own push_mark.
    if (lost_marks > 0) {
        ++lost_marks;
        return;
    }
    if (mark_count >= mark_capacity - 1) {
        int capacity = mark_capacity > 0 ? 2 * mark_capacity : 10;
        void *grown = KaMemoryAPI.resize(_pool_stack, sizeof(unsigned char *) * static_cast<size_t>(capacity));
        if (!grown) {
            // Without room for the mark, the matching pop_mark gives nothing
            // back: the scratch taken meanwhile stays until the next reset,
            // and no outer scope's memory is handed out again too early.
            KaWarning(3, "MemoryPool:: cannot allocate for stack\n");
            ++lost_marks;
            return;
        }
        _pool_stack = static_cast<unsigned char **>(grown);
        void *spills = KaMemoryAPI.resize(_spill_stack, sizeof(size_t) * static_cast<size_t>(capacity));
        if (!spills) {
            KaWarning(3, "MemoryPool:: cannot allocate for stack\n");
            ++lost_marks;
            return;
        }
        _spill_stack = static_cast<size_t *>(spills);
        mark_capacity = capacity;
    }
    if (!_pool_stack || !_spill_stack) {
        ++lost_marks;
        return;
    }
    if (mark_count == 0 && !first_mark)
        first_mark = top;
    _spill_stack[mark_count] = spilled;
    _pool_stack[mark_count++] = top;
}

void MemoryPool::pop_mark()
{
    if (lost_marks > 0) {
        --lost_marks;
        return;
    }
    if (mark_count > 0) {
        --mark_count;
        top = _pool_stack[mark_count];
        spilled = _spill_stack[mark_count];
    }
}

void *MemoryPool::create(size_t size, const char *name)
{
    if (size % 16 != 0) {
        KaFatalError(3, "PoolAlloc: allocating %s of size %zu. Size must be a multiple of 16 bytes (remainder = %zu).\n",
                     name ? name : "", size, size % 16);
        return nullptr;
    }
    if (!overflowed && top && size < static_cast<size_t>(end - top)) {
        void *p = top;
        top += size;
        const size_t inUse = static_cast<size_t>(top - start) + spilled;
        if (inUse > spill_peak)
            spill_peak = inUse;
        return p;
    }
    return heap_create_aligned(size, 16, size);
}

void *MemoryPool::create_aligned(size_t size, size_t alignment, const char *name)
{
    if (size == 0)
        return nullptr;
    if (alignment == 0)
        alignment = 16;
    size_t t = alignedFootprint(size, alignment);
    if (!overflowed && top && t < static_cast<size_t>(end - top)) {
        unsigned char *p = static_cast<unsigned char *>(create(t, name));
        return alignUp(p, alignment);
    }
    overflowed = 1;
    return heap_create_aligned(size, alignment, t);
}

void *MemoryPool::create_aligned_zeroed(size_t size, size_t alignment, const char *name)
{
    void *p = create_aligned(size, alignment, name);
    if (p)
        std::memset(p, 0, size);
    return p;
}

void *MemoryPool::heap_create_aligned(size_t size, size_t alignment, size_t footprint)
{
    if (size == 0)
        return nullptr;
    // The block counts as if it lay in the workspace past its top, so that
    // a workspace of the fullest such extent holds the same requests next
    // time (see take_heap_bytes).
    if (footprint > 0) {
        spilled += footprint;
        const size_t inUse = static_cast<size_t>(top - start) + spilled;
        if (inUse > spill_peak)
            spill_peak = inUse;
    }
    if (heap_count >= heap_capacity) {
        int capacity = heap_capacity * 2 > 10 ? heap_capacity * 2 : 10;
        void *grown = KaMemoryAPI.resize(heap_pointers, sizeof(void *) * static_cast<size_t>(capacity));
        if (!grown) {
            KaWarning(3, "MemoryPool::cannot allocate heap pointers\n");
            return nullptr;
        }
        heap_pointers = static_cast<void **>(grown);
        heap_capacity = capacity;
    }
    void *block = KaMemoryAPI.createAligned(size, alignment);
    if (!block) {
        KaWarning(3, "MemoryPool::heap_create_aligned: memory exhausted\n");
        return nullptr;
    }
    heap_pointers[heap_count++] = block;
    return block;
}

void *MemoryPool::create_unmarked(size_t size, size_t alignment, const char *)
{
    return heap_create_aligned(size, alignment ? alignment : 16, 0);
}

void MemoryPool::add_needed_bytes(size_t bytes)
{
    // Whole 16-byte units, as create_aligned consumes them.
    heap_bytes += roundUp16(bytes);
}

size_t MemoryPool::take_heap_bytes()
{
    // The fullest extent of the solves since the last take (heap blocks
    // counted as if they lay in the workspace) and what a later solve will
    // take beyond it. Only what exceeds the workspace is a shortfall: a
    // workspace that already holds the need reports nothing, so a caller
    // that grows its workspace by the report (with headroom) stops growing
    // once it holds the largest need. The workspace test is strict (a
    // request may not end exactly at its end), hence one extra unit.
    const size_t need = spill_peak + heap_bytes;
    heap_bytes = 0;
    spill_peak = 0;
    const size_t size = static_cast<size_t>(end - start);
    return need > 0 && need + 16 > size ? need + 16 - size : 0;
}

void MemoryPool::reset()
{
    if (overflowed || heap_count > 0) {
        for (int i = 0; i < heap_count; ++i)
            KaMemoryAPI.destroyAligned(heap_pointers[i]);
        heap_count = 0;
        overflowed = 0;
    }
    mark_count = 0;
    lost_marks = 0;
    spilled = 0;
    top = first_mark ? first_mark : start;
}

void *StdMemoryAllocator::create(size_t size, const char *name)
{
    void *p = KaMemoryAPI.create(size);
    if (!p && size)
        KaWarning(20, "StdMemoryAllocator::creaate::cannot allocate memory for buffer named %s\n",
                     name ? name : "");
    return p;
}

void *StdMemoryAllocator::create_aligned(size_t size, size_t alignment, const char *name)
{
    void *p = KaMemoryAPI.createAligned(size, alignment ? alignment : 16);
    if (!p)
        KaWarning(20, "StdMemoryAllocator::creaate_aligned::cannot allocate memory for buffer named %s\n",
                     name ? name : "");
    return p;
}

void *StdMemoryAllocator::create_aligned_zeroed(size_t size, size_t alignment, const char *name)
{
    void *p = KaMemoryAPI.createAligned(size, alignment ? alignment : 16);
    if (!p) {
        KaWarning(20, "StdMemoryAllocator::creaate_aligned_zeroed::cannot allocate memory for buffer named %s\n",
                     name ? name : "");
        return nullptr;
    }
    std::memset(p, 0, size);
    return p;
}

void StdMemoryAllocator::destroy(void *block)
{
    if (block)
        KaMemoryAPI.destroy(block);
}

void StdMemoryAllocator::destroy_aligned(void *block)
{
    if (block)
        KaMemoryAPI.destroyAligned(block);
}
