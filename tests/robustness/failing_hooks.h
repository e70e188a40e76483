#ifndef TESTS_ROBUSTNESS_FAILING_HOOKS_H
#define TESTS_ROBUSTNESS_FAILING_HOOKS_H

// Memory hooks that fail allocations on purpose, and a capture of the
// messages a failing run gives, for the tests that build a whole scene with
// allocations failing in turn.
//
// The hooks replace the runtime's memory hooks (KaMemoryAPI, through which
// every module allocates) for the life of one instance. Allocating calls are
// numbered from 1: in the mode kOnce the call numbered failAt alone returns
// null, in the mode kFromOn that call and every later one do (the heap
// stays exhausted). failAt 0 fails none. The hooks keep the set of live
// blocks, so that a run that ends with blocks still held has leaked them.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "api/foundation/zkmessages.h"
#include "kaglobals/include/kamemory.h"

namespace failing_hooks {

enum class Mode { kOnce, kFromOn };

// One instance at a time.
class FailingHooks {
public:
    explicit FailingHooks(long failAt, Mode mode = Mode::kOnce) : mFailAt(failAt), mMode(mode)
    {
        sCurrent = this;
        mSaved = KaMemoryAPI;
        KaMemoryAPI.create = create;
        KaMemoryAPI.createZeroed = createZeroed;
        KaMemoryAPI.createAligned = createAligned;
        KaMemoryAPI.destroy = destroy;
        KaMemoryAPI.destroyAligned = destroyAligned;
        KaMemoryAPI.resize = resize;
    }
    ~FailingHooks()
    {
        KaMemoryAPI = mSaved;
        sCurrent = nullptr;
    }
    FailingHooks(const FailingHooks &) = delete;
    FailingHooks &operator=(const FailingHooks &) = delete;

    // Allocating calls so far (failed ones included).
    long calls() const { return mCalls; }
    // Whether a call failed.
    bool failed() const { return mFailed; }
    size_t liveBlocks()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLive.size();
    }

private:
    bool fails()
    {
        const long n = ++mCalls;
        const bool fail = mFailAt > 0 && (mMode == Mode::kOnce ? n == mFailAt : n >= mFailAt);
        if (fail)
            mFailed = true;
        return fail;
    }
    void add(void *block)
    {
        if (!block)
            return;
        std::lock_guard<std::mutex> lock(mMutex);
        mLive.insert(block);
    }
    void remove(void *block)
    {
        if (!block)
            return;
        std::lock_guard<std::mutex> lock(mMutex);
        mLive.erase(block);
    }

    static void *create(size_t size)
    {
        if (sCurrent->fails())
            return nullptr;
        void *block = sCurrent->mSaved.create(size);
        sCurrent->add(block);
        return block;
    }
    static void *createZeroed(size_t size)
    {
        if (sCurrent->fails())
            return nullptr;
        void *block = sCurrent->mSaved.createZeroed(size);
        sCurrent->add(block);
        return block;
    }
    static void *createAligned(size_t size, size_t alignment)
    {
        if (sCurrent->fails())
            return nullptr;
        void *block = sCurrent->mSaved.createAligned(size, alignment);
        sCurrent->add(block);
        return block;
    }
    static void destroy(void *block)
    {
        sCurrent->remove(block);
        sCurrent->mSaved.destroy(block);
    }
    static void destroyAligned(void *block)
    {
        sCurrent->remove(block);
        sCurrent->mSaved.destroyAligned(block);
    }
    static void *resize(void *block, size_t size)
    {
        if (sCurrent->fails())
            return nullptr;
        void *moved = sCurrent->mSaved.resize(block, size);
        if (moved) {
            sCurrent->remove(block);
            sCurrent->add(moved);
        }
        return moved;
    }

    static inline FailingHooks *sCurrent = nullptr;
    KaMemoryAPIType mSaved;
    std::atomic<long> mCalls{0};
    long mFailAt = 0;
    Mode mMode = Mode::kOnce;
    std::atomic<bool> mFailed{false};
    std::mutex mMutex;
    std::unordered_set<void *> mLive;
};

// Counts the warnings and fatal errors while it lives and keeps their texts;
// a fatal error returns to the library, as a host's handler may.
class Messages {
public:
    Messages()
    {
        sCurrent = this;
        mWarning = Zk::ZkSetWarningHandler(onWarning);
        mFatal = Zk::ZkSetFatalErrorHandler(onFatal);
    }
    ~Messages()
    {
        Zk::ZkSetWarningHandler(mWarning);
        Zk::ZkSetFatalErrorHandler(mFatal);
        sCurrent = nullptr;
    }
    Messages(const Messages &) = delete;
    Messages &operator=(const Messages &) = delete;

    // Whether a text kept holds part.
    bool has(const char *part) const
    {
        for (const std::string &t : texts)
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }

    int count = 0;
    std::string first;
    std::vector<std::string> texts;

private:
    static void keep(const char *format, va_list args)
    {
        ++sCurrent->count;
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        sCurrent->texts.push_back(text);
        if (sCurrent->first.empty())
            sCurrent->first = text;
    }
    static void onWarning(int, const char *format, va_list args) { keep(format, args); }
    static void onFatal(int, const char *format, va_list args) { keep(format, args); }

    static inline Messages *sCurrent = nullptr;
    KaMessageHandler mWarning, mFatal;
};

// Which allocations of a life of `calls` a sweep fails in turn: all of them,
// every k-th with ZK_FAILING_MEMORY_STRIDE=<k> (a quick look), or allocation
// n alone with ZK_FAILING_MEMORY_AT=<n> (to debug one case).
struct FailingSweep {
    long first = 1, last = 0, stride = 1;

    explicit FailingSweep(long calls) : last(calls)
    {
        if (const char *at = std::getenv("ZK_FAILING_MEMORY_AT"))
            first = last = std::atol(at);
        if (const char *k = std::getenv("ZK_FAILING_MEMORY_STRIDE"))
            stride = std::atol(k) > 0 ? std::atol(k) : 1;
    }
};

} // namespace failing_hooks

#endif
