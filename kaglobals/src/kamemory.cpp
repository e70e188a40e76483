/*
 * A process-wide table of memory hooks, KaMemoryAPI, starts out as C-library allocation, and the
 * wrapper functions call through whatever the table holds at the moment of the call. The default
 * aligned allocator stores, in the 32-bit word just before the address it returns, the offset back
 * to the malloc block. Such blocks must therefore be released through MallocDestroyAligned, not
 * free.
 */
#include "kaglobals/include/kamemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kaglobals/include/kamessage.h"

namespace {

void *defaultCreateZeroed(size_t size) { return std::calloc(1, size); }

} // namespace

// Aggregate initialisation is positional, so this order must match the order in which
// KaMemoryAPIType declares its members.
KaMemoryAPIType KaMemoryAPI = {
    std::malloc, defaultCreateZeroed, MallocCreateAligned,
    std::free,   MallocDestroyAligned, KaMemoryDefaultResize,
};

void *KaMemoryAPI_create(size_t size) { return KaMemoryAPI.create(size); }
void KaMemoryAPI_destroy(void *block) { KaMemoryAPI.destroy(block); }
void *KaMemoryAPI_resize(void *block, size_t size) { return KaMemoryAPI.resize(block, size); }
void *KaMemoryAPI_createZeroed(size_t size) { return KaMemoryAPI.createZeroed(size); }
void *KaMemoryAPI_createAligned(size_t size, size_t alignment)
{
    return KaMemoryAPI.createAligned(size, alignment);
}
void KaMemoryAPI_destroyAligned(void *block) { KaMemoryAPI.destroyAligned(block); }

void *MallocCreateAligned(size_t size, size_t alignment)
{
    if (alignment == 0) {
        KaWarning(0, "MallocCreateAligned: Alignment must be positive.\n");
        return nullptr;
    }
    // The request grows by alignment plus one word, so this rejects sizes whose sum would wrap
    // around.
    if (size > SIZE_MAX - alignment - sizeof(uint32_t))
        return nullptr;
    char *block = static_cast<char *>(std::malloc(size + alignment + sizeof(uint32_t)));
    if (!block)
        return nullptr;
    // For example, a block at 100 with alignment 16 has misalign 4 and offset 12, and 112 is
    // returned. A block at 96 gets offset 0, which is raised to 16 below so the header fits, and
    // 112 is returned. The offset always stays below alignment + 4, inside the allocation.
    size_t misalign = reinterpret_cast<uintptr_t>(block) % alignment;
    size_t offset = misalign ? alignment - misalign : 0;
    if (alignment % sizeof(uint32_t) != 0)
        KaWarning(0, "MallocCreateAligned: Alignment must be a multiple of sizeof(unsigned int).\n");
    // Always keep one 32-bit word in front of the returned address for the offset.
    while (offset < sizeof(uint32_t))
        offset += alignment;
    uint32_t stored = static_cast<uint32_t>(offset);
    std::memcpy(block + offset - sizeof(uint32_t), &stored, sizeof stored);
    return block + offset;
}

void MallocDestroyAligned(void *aligned)
{
    if (!aligned)
        return;
    char *p = static_cast<char *>(aligned);
    uint32_t offset;
    // The header is read with memcpy because it need not be aligned for uint32_t.
    std::memcpy(&offset, p - sizeof(uint32_t), sizeof offset);
    std::free(p - offset);
}

void *KaMemoryDefaultResize(void *block, size_t size)
{
    // Size 0 returns nullptr without calling realloc, so block is not freed and stays with the
    // caller.
    if (size == 0)
        return nullptr;
    return std::realloc(block, size);
}
