#ifndef ZKSTDALLOCATOR_H
#define ZKSTDALLOCATOR_H

#include <cstddef>
#include <new>

#include "api/foundation/zkmemory.h"

namespace Zk {

// A standard-library allocator over ZkMemory, for the few standard containers
// of the class layer, so that their nodes go through the memory hooks too.
// Like every standard allocator it throws std::bad_alloc when memory runs
// out: the code that uses such a container catches it where it calls in.
template <typename T>
struct ZkStdAllocator {
    typedef T value_type;

    ZkStdAllocator() noexcept = default;
    template <typename U>
    ZkStdAllocator(const ZkStdAllocator<U> &) noexcept
    {
    }

    T *allocate(size_t n)
    {
        if (n > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        void *block = ZkMemory::create(n * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T *>(block);
    }
    void deallocate(T *block, size_t) noexcept { ZkMemory::destroy(block); }

    template <typename U>
    bool operator==(const ZkStdAllocator<U> &) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const ZkStdAllocator<U> &) const noexcept
    {
        return false;
    }
};

} // namespace Zk

#endif
