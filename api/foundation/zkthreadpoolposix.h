#ifndef ZKTHREADPOOLPOSIX_H
#define ZKTHREADPOOLPOSIX_H

#include <atomic>
#include <string>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkthreadpool.h"

struct PlThread;
struct PlMutex;
struct PlEvent;
struct PlSemaphore;

namespace Zk {

// The worker pool of this platform over POSIX threads (ZkThreadPool::createNew
// makes one). Workers block on a counting semaphore whose count is the number
// of queued units they may take; a manual-reset shutdown event, checked after
// every wake-up, ends them. A done event (auto-reset, so no completion is lost
// while nobody waits) wakes the waiter when the last pending unit finishes.
class ZkThreadPoolPosix : public ZkThreadPool {
public:
    ZkThreadPoolPosix();
    ~ZkThreadPoolPosix() override;

    bool init(unsigned threadCount) override;
    bool addWorkUnits(WorkUnit **units, int count) override;
    bool addWorkUnit(WorkUnit *unit) override;
    void waitForCompletion() override;
    bool addSerial(WorkUnit *unit) override;
    bool startSerial() override;
    void shutdown() override;
    const char *getName() const override;
    void setName(const char *name) override;
    bool isAffinityEnabled() const override;
    void setAffinityEnabled(bool enabled) override;
    unsigned getThreadCount() const override;

private:
    struct StartRecord {
        ZkThreadPoolPosix *pool;
        unsigned index;
    };

    static unsigned workerLoop(void *record);
    // Takes the unit at the front of the queue, or null.
    WorkUnit *takeUnit();
    // Runs a unit, reporting (not passing on) what it throws.
    static void executeUnit(WorkUnit *unit, unsigned workerIndex);
    // Without workers: runs every queued unit on the calling thread.
    void runQueuedHere();
    void finishUnit();

    ZkArray<StartRecord> mStarts;
    std::string mName;
    ZkArray<PlThread *> mThreads;
    unsigned mWorkerCount = 0;
    PlEvent *mShutdownEvent = nullptr;
    PlSemaphore *mWorkSemaphore = nullptr;
    PlMutex *mQueueLock = nullptr;
    // FIFO of queued units: mQueue[mHead..] are waiting; the array is emptied
    // (capacity kept) whenever the last unit has been taken.
    ZkArray<WorkUnit *> mQueue;
    size_t mHead = 0;
    // Units queued by addSerial and not started yet.
    int mUnstarted = 0;
    PlEvent *mDoneEvent = nullptr;
    PlMutex *mWaiterLock = nullptr;
    std::atomic<int> mPending{0};
    bool mAffinity = true;
    bool mRunning = false;
};

} // namespace Zk

#endif
