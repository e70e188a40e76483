#ifndef ZK_TESTS_SUPPORT_ALLOCATION_COUNTER_H
#define ZK_TESTS_SUPPORT_ALLOCATION_COUNTER_H

// Counts the allocating calls through the runtime's memory hooks (create,
// createZeroed, createAligned and resize) while an instance lives, and puts
// the previous hooks back when it dies. The count starts at 0 with each
// instance. Shared by the tests and the benchmarks; one instance at a time.

#include "kaglobals/include/kamemory.h"

namespace zktest {

struct AllocationCounter {
    static long &calls()
    {
        static long n = 0;
        return n;
    }
    static KaMemoryAPIType &saved()
    {
        static KaMemoryAPIType api;
        return api;
    }
    // Worker threads of a threaded step allocate too (a slot's workspace
    // grows where the slot is packed): the count goes up atomically. It is
    // read and reset between steps, when no worker runs.
    static void count() { __atomic_fetch_add(&calls(), 1, __ATOMIC_RELAXED); }
    static void *create(size_t size) { return count(), saved().create(size); }
    static void *createZeroed(size_t size) { return count(), saved().createZeroed(size); }
    static void *createAligned(size_t size, size_t alignment) { return count(), saved().createAligned(size, alignment); }
    static void *resize(void *block, size_t size) { return count(), saved().resize(block, size); }

    AllocationCounter()
    {
        calls() = 0;
        saved() = KaMemoryAPI;
        KaMemoryAPI.create = create;
        KaMemoryAPI.createZeroed = createZeroed;
        KaMemoryAPI.createAligned = createAligned;
        KaMemoryAPI.resize = resize;
    }
    ~AllocationCounter() { KaMemoryAPI = saved(); }
    AllocationCounter(const AllocationCounter &) = delete;
    AllocationCounter &operator=(const AllocationCounter &) = delete;
};

} // namespace zktest

#endif
