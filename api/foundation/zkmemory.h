#ifndef ZKMEMORY_H
#define ZKMEMORY_H

#include <cstddef>

// The class layer's allocation entry points. Each forwards to the hook of the
// same name in KaMemoryAPI, read at every call, so a host that replaces the
// hooks governs the class layer's memory too. Sizes are in bytes. A failed
// allocation returns null and reports nothing.
class ZkMemory {
public:
    static void *create(size_t size);
    static void *createZeroed(size_t size);
    static void *createAligned(size_t size, size_t alignment);
    static void *resize(void *block, size_t size);
    static void destroy(void *block);
    // For blocks from createAligned only.
    static void destroyAligned(void *block);
};

// Class-level operator new and delete through ZkMemory, for the body of a
// class. The operators are noexcept: when memory runs out a new-expression
// yields null and no constructor runs, so no exception leaves the library.
#define ZK_DECLARE_MEMORY_OPERATORS                                                   \
    static void *operator new(size_t size) noexcept { return ZkMemory::create(size); } \
    static void operator delete(void *block) noexcept { ZkMemory::destroy(block); }     \
    static void *operator new(size_t, void *place) noexcept { return place; }           \
    static void operator delete(void *, void *) noexcept {}

#endif
