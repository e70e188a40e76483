#ifndef ZKTHREADPOOLWORKERS_H
#define ZKTHREADPOOLWORKERS_H

#include <mutex>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkthreadpool.h"
#include "kaglobals/include/kaworkers.h"

namespace Zk {

// Lends a ZkThreadPool to the engine modules through the runtime's workers
// table (kaworkers.h): each wave of engine work units is cut into at most one
// contiguous run per worker, and the runs become a wave of pool work units
// (addSerial each, startSerial, waitForCompletion). Units of a wave are
// independent, so the cut changes no result; it spares the queue's locking
// and a wake-up per engine unit, which dominate when units are small. The pool is not
// owned and must outlive the adapter's installation. Its unit objects are
// kept and reused, so waves allocate nothing once the largest has been seen.
class ZkThreadPoolWorkers {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    explicit ZkThreadPoolWorkers(ZkThreadPool *pool);
    // Uninstalls the table when it is still installed.
    ~ZkThreadPoolWorkers();
    ZkThreadPoolWorkers(const ZkThreadPoolWorkers &) = delete;
    ZkThreadPoolWorkers &operator=(const ZkThreadPoolWorkers &) = delete;

    // The table that routes waves to this adapter (thread count = the pool's workers).
    KaWorkersAPIType getAPI() const;
    // Installs getAPI() with KaWorkersSetAPI, keeping the previous table.
    void install();
    // Puts the previous table back when this one is installed.
    void uninstall();

    // Runs the wave on the pool and waits for it. A wave that arrives while
    // another runs (from a work unit, or from a second thread) returns false,
    // so KaWorkersRun runs it on its caller instead of waiting for itself.
    bool run(const KaWorkUnit *units, int count);

private:
    // A contiguous run of the wave's units, executed in order by one worker.
    class Unit : public ZkThreadPool::WorkUnit {
    public:
        void execute(unsigned workerIndex) override
        {
            for (int i = 0; i < count; ++i)
                if (first[i].function)
                    first[i].function(first[i].argument, workerIndex);
        }
        const KaWorkUnit *first = nullptr;
        int count = 0;
    };

    static bool runThunk(void *context, const KaWorkUnit *units, int count);

    ZkThreadPool *mPool;
    ZkArray<Unit> mUnits;
    std::mutex mBusy;
    bool mInstalled = false;
    KaWorkersAPIType mPrevious = {nullptr, 0, nullptr};
};

} // namespace Zk

#endif
