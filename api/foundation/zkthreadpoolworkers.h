#ifndef ZKTHREADPOOLWORKERS_H
#define ZKTHREADPOOLWORKERS_H

#include <atomic>
#include <mutex>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkthreadpool.h"
#include "kaglobals/include/kaworkers.h"

namespace Zk {

// Lends a ZkThreadPool to the engine modules through the runtime's workers
// table (kaworkers.h). The calling thread is one of a wave's threads: with a
// pool of n workers, the caller and up to n - 1 helper units on the pool take
// runs of consecutive units from a common counter until none is left. The caller
// works instead of only waiting, so a wave never waits for a worker to wake
// up: once every unit has been claimed, the helpers that no worker has taken
// yet are withdrawn from the pool, and only units already running are waited
// for. Units of a wave are independent, so who runs which changes no result.
// The pool is not owned and must outlive the adapter's installation. Helper
// objects are kept and reused; waves allocate nothing once the largest
// worker count has been seen.
class ZkThreadPoolWorkers {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    explicit ZkThreadPoolWorkers(ZkThreadPool *pool);
    // Uninstalls the table when it is still installed.
    ~ZkThreadPoolWorkers();
    ZkThreadPoolWorkers(const ZkThreadPoolWorkers &) = delete;
    ZkThreadPoolWorkers &operator=(const ZkThreadPoolWorkers &) = delete;

    // The table that routes waves to this adapter. Its thread count is the
    // pool's worker count (the caller included, as worker 0; helper r runs
    // units as worker r + 1, whichever pool worker runs it).
    KaWorkersAPIType getAPI() const;
    // Installs getAPI() with KaWorkersSetAPI, keeping the previous table.
    void install();
    // Puts the previous table back when this one is installed.
    void uninstall();

    // Runs the wave on the pool and the calling thread and returns when every
    // unit has finished. A wave that arrives while another runs (from a work
    // unit, or from a second thread) returns false, so KaWorkersRun runs it
    // on its caller instead of waiting for itself.
    bool run(const KaWorkUnit *units, int count);

private:
    // A pool unit that claims and runs the current wave's units.
    class Helper : public ZkThreadPool::WorkUnit {
    public:
        void execute(unsigned) override { owner->drain(index); }
        ZkThreadPoolWorkers *owner = nullptr;
        unsigned index = 0;  // the engine's worker index of this helper
    };

    static bool runThunk(void *context, const KaWorkUnit *units, int count);
    // Claims runs of mChunk units and runs them as worker `workerIndex` until
    // the wave has none left.
    void drain(unsigned workerIndex);

    ZkThreadPool *mPool;
    ZkArray<Helper> mHelpers;
    std::mutex mBusy;
    bool mInstalled = false;
    KaWorkersAPIType mPrevious = {nullptr, 0, nullptr};
    // The wave being run: written before its helpers are started.
    const KaWorkUnit *mWave = nullptr;
    int mCount = 0;
    int mChunk = 1;
    // The claim counter, on a cache line of its own.
    char mPad0[64];
    std::atomic<int> mNext{0};
    char mPad1[64];
};

} // namespace Zk

#endif
