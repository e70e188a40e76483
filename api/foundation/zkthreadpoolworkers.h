#ifndef ZKTHREADPOOLWORKERS_H
#define ZKTHREADPOOLWORKERS_H

#include <atomic>
#include <climits>
#include <mutex>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkthreadpool.h"
#include "kaglobals/include/kaworkers.h"

namespace Zk {

// Lends a ZkThreadPool to the engine modules through the runtime's workers
// table (kaworkers.h). The calling thread is one of a wave's threads: with a
// pool of n workers, a wave runs on the caller and up to n helper units on
// the pool. A wave is cut into one block of consecutive units per thread; a
// thread runs its own block first, then helps with the others, so a late or
// interrupted thread leaves its share to the rest. The caller's block is the
// first one, and pool worker w prefers block w + 1 (wrapped), so that the
// same unit of consecutive waves (a solver slot's set-up, passes and
// integration) tends to stay on one processor with its data in that
// processor's cache; the wave's first unit always runs on the caller (it
// is taken before any helper starts). The caller works instead of only
// waiting, so a wave never waits for a worker to wake up: once every unit
// has been claimed, the helpers that no worker has taken yet are withdrawn
// from the pool, and only units already running are waited for. Units of a
// wave are independent, so who runs which changes no result. The pool is
// not owned and must outlive the adapter's installation. Helper objects are
// kept and reused; waves allocate nothing once the largest worker count has
// been seen.
class ZkThreadPoolWorkers {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    explicit ZkThreadPoolWorkers(ZkThreadPool *pool);
    // Uninstalls the table when it is still installed.
    ~ZkThreadPoolWorkers();
    ZkThreadPoolWorkers(const ZkThreadPoolWorkers &) = delete;
    ZkThreadPoolWorkers &operator=(const ZkThreadPoolWorkers &) = delete;

    // The table that routes waves to this adapter. Its thread count is the
    // pool's worker count plus one: the caller runs units as worker 0, helper
    // r as worker r + 1, whichever pool worker runs it.
    KaWorkersAPIType getAPI() const;
    // Installs getAPI() with KaWorkersSetAPI, keeping the previous table.
    void install();
    // Puts the previous table back when this one is installed.
    void uninstall();

    // Runs the wave on the pool and the calling thread and returns when every
    // unit has finished. A wave that arrives while another runs (from a work
    // unit, or from a second thread) returns false, so KaWorkersRun runs it
    // on its caller instead of waiting for itself.
    // At most maxThreads threads take part, the caller included.
    bool run(const KaWorkUnit *units, int count, unsigned maxThreads = UINT_MAX);

private:
    // A pool unit that claims and runs the current wave's units.
    class Helper : public ZkThreadPool::WorkUnit {
    public:
        void execute(unsigned poolWorker) override { owner->drain(index, owner->preferredBlock(poolWorker)); }
        ZkThreadPoolWorkers *owner = nullptr;
        unsigned index = 0;  // the engine's worker index of this helper
    };

    static bool runThunk(void *context, const KaWorkUnit *units, int count, unsigned maxThreads);
    // Runs units as worker `workerIndex`: runs of block `first`, then of the
    // blocks after it (wrapping), until the wave has none left.
    void drain(unsigned workerIndex, int first);
    // The block pool worker `poolWorker` runs first (a helper's, never the
    // caller's while there are helpers' blocks).
    int preferredBlock(unsigned poolWorker) const;

    ZkThreadPool *mPool;
    ZkArray<Helper> mHelpers;
    std::mutex mBusy;
    bool mInstalled = false;
    KaWorkersAPIType mPrevious = {nullptr, 0, nullptr};
    // Blocks of a wave at the most; more threads share them.
    static const int kMaxBlocks = 64;
    // A block of the wave: units next .. end - 1 not yet claimed. Each on a
    // cache line of its own, so claims in different blocks do not collide.
    struct alignas(64) Block {
        std::atomic<int> next{0};
        int end = 0;
    };
    // The wave being run: written before its helpers are started.
    const KaWorkUnit *mWave = nullptr;
    int mBlockCount = 0;
    Block mBlocks[kMaxBlocks];
};

} // namespace Zk

#endif
