#ifndef ZK_TESTS_SUPPORT_FAILING_HOOKS_H
#define ZK_TESTS_SUPPORT_FAILING_HOOKS_H

// Fails the allocating call number failAt through the runtime's memory hooks
// (1-based; 0 fails none), counts the calls in `calls` and keeps the blocks
// still live in the set given, so a test can fail each allocation of a run
// in turn and see that nothing is left behind. Puts the previous hooks back
// when it dies; one instance at a time.

#include <set>

#include "kaglobals/include/kamemory.h"

namespace zktest {

struct FailingHooks {
    static inline KaMemoryAPIType saved;
    static inline long failAt = 0, calls = 0;
    static inline std::set<void *> *live = nullptr;

    static bool fails() { return ++calls == failAt; }
    static void *keep(void *block)
    {
        if (block)
            live->insert(block);
        return block;
    }
    static void *create(size_t size) { return fails() ? nullptr : keep(saved.create(size)); }
    static void *createZeroed(size_t size) { return fails() ? nullptr : keep(saved.createZeroed(size)); }
    static void destroy(void *block)
    {
        live->erase(block);
        saved.destroy(block);
    }
    static void *resize(void *block, size_t size)
    {
        if (fails())
            return nullptr;
        void *moved = saved.resize(block, size);
        if (moved) {
            live->erase(block);
            live->insert(moved);
        }
        return moved;
    }
    FailingHooks(long n, std::set<void *> &blocks)
    {
        failAt = n;
        calls = 0;
        live = &blocks;
        saved = KaMemoryAPI;
        KaMemoryAPI.create = create;
        KaMemoryAPI.createZeroed = createZeroed;
        KaMemoryAPI.destroy = destroy;
        KaMemoryAPI.resize = resize;
    }
    ~FailingHooks() { KaMemoryAPI = saved; }
};

} // namespace zktest

#endif
