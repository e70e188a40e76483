#ifndef ZKTHREADPOOLPOSIX_H
#define ZKTHREADPOOLPOSIX_H

#include <atomic>
#include <mutex>
#include <string>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkthreadpool.h"

struct PlThread;

namespace Zk {

// The worker pool of this platform over POSIX threads (ZkThreadPool::createNew
// makes one).
//
// Waking and waiting are built for waves of short units, where a wake-up
// through the kernel costs more than the work: `available` counts the started
// units still queued (what a semaphore's count would be). A worker without
// work polls it for a short bounded time (work of the next wave usually
// follows within microseconds), then sleeps on a futex word that every start
// and the shutdown bump; a start wakes sleeping workers only for the units
// that the polling workers do not cover, and a worker that takes a unit wakes
// one more while started units remain beyond the pollers. The waiter of a wave
// polls the pending count briefly the same way before it sleeps on the done
// word, which the last finished unit bumps. An idle pool thus sleeps in the
// kernel after at most the polling time and burns no processor.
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
    int withdrawStarted() override;

private:
    struct StartRecord {
        ZkThreadPoolPosix *pool;
        unsigned index;
    };

    static unsigned workerLoop(void *record);
    // Blocks (polling, then sleeping) until a started unit can be taken and
    // returns it; null once the pool shuts down.
    WorkUnit *nextUnit();
    // Takes the started unit at the front of the queue, or null.
    WorkUnit *takeUnit();
    // Makes n more queued units available and wakes sleeping workers for
    // those that the polling workers do not cover.
    void publish(int n);
    // Wakes up to n sleeping workers, fewer when the polling workers cover
    // some of the `available` started units (the caller bumped the work word).
    void wakeFor(int n, int available);
    // Runs a unit, reporting (not passing on) what it throws.
    static void executeUnit(WorkUnit *unit, unsigned workerIndex);
    // Without workers: runs every queued unit on the calling thread.
    void runQueuedHere();
    // One pending unit fewer; the last one wakes the waiter.
    void finishUnits(int n);

    ZkArray<StartRecord> mStarts;
    std::string mName;
    ZkArray<PlThread *> mThreads;
    unsigned mWorkerCount = 0;
    bool mAffinity = true;
    std::atomic<bool> mRunning{false}; // read by a waiter while another thread shuts down

    // Guards the queue and mUnstarted. FIFO of queued units: mQueue[mHead..]
    // are waiting, the first `mAvailable` of them started; the array is
    // emptied (capacity kept) whenever the last unit has been taken.
    std::mutex mQueueLock;
    ZkArray<WorkUnit *> mQueue;
    size_t mHead = 0;
    int mUnstarted = 0;
    // Serialises the callers of waitForCompletion.
    std::mutex mWaiterLock;

    // What the workers poll, on cache lines of its own so that their polling
    // does not slow the writes of the waiter's words, and the reverse.
    char mPad0[64];
    std::atomic<int> mAvailable{0};
    std::atomic<unsigned> mWorkWord{0};   // futex word of sleeping workers
    std::atomic<int> mSleepers{0};
    std::atomic<int> mPolling{0};         // workers looking for units, not asleep
    std::atomic<bool> mStopping{false};
    char mPad1[64];
    std::atomic<int> mPending{0};         // started and not finished
    std::atomic<unsigned> mDoneWord{0};   // futex word of the waiter
    std::atomic<int> mDoneSleepers{0};
    char mPad2[64];
};

} // namespace Zk

#endif
