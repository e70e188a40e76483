#ifndef KAMEMORY_H
#define KAMEMORY_H

#include <cstddef>

// The one process-wide table of memory hooks. Every engine module and the
// class layer allocate through it. A block from create, createZeroed or resize
// goes back through destroy; a block from createAligned only through
// destroyAligned. All sizes are in bytes. The hooks report nothing: failure is
// a null result, and callers decide what to say.
struct KaMemoryAPIType {
    void *(*create)(size_t size);
    void *(*createZeroed)(size_t size);
    void *(*createAligned)(size_t size, size_t alignment);
    void (*destroy)(void *block);
    void (*destroyAligned)(void *block);
    void *(*resize)(void *block, size_t size);
};

extern KaMemoryAPIType KaMemoryAPI;

// Exported entry points: a host or a plug-in can allocate what the library
// frees, and the reverse.
void *KaMemoryAPI_create(size_t size);
void KaMemoryAPI_destroy(void *block);
void *KaMemoryAPI_resize(void *block, size_t size);
void *KaMemoryAPI_createZeroed(size_t size);
void *KaMemoryAPI_createAligned(size_t size, size_t alignment);
void KaMemoryAPI_destroyAligned(void *block);

// Default aligned allocation: malloc(size + alignment + 4), then the first
// address past at least one 32-bit word that is a multiple of the alignment;
// the offset is stored in the word just before the returned address. An
// alignment that is not a multiple of 4 warns (level 0) and is still honoured.
// Alignment 0 warns and returns null.
void *MallocCreateAligned(size_t size, size_t alignment);
// Frees a block from MallocCreateAligned; null is ignored.
void MallocDestroyAligned(void *aligned);
// realloc, except that size 0 returns null and leaves the block allocated.
void *KaMemoryDefaultResize(void *block, size_t size);

#endif
