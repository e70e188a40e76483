#ifndef ZKSMARTTHREAD_H
#define ZKSMARTTHREAD_H

#include <atomic>

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkthread.h"

namespace Zk {

// A restartable thread object for hosts: a derived class implements run(),
// one piece of work that the thread calls again and again until run() returns
// false or stop() is asked for. The thread can be paused between two pieces.
// Delete a running one through destroy(), which stops it first.
class ZkSmartThread {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    enum eState { kStopped = 0, kRunning = 1, kPaused = 2 };

    ZkSmartThread();
    ZkSmartThread(const ZkSmartThread &) = delete;
    ZkSmartThread &operator=(const ZkSmartThread &) = delete;

    // Starts the thread when stopped (true when it started or already runs;
    // false when no thread could be started).
    virtual bool start();
    // pause(true) while running waits for the current piece to end and holds
    // the thread before the next; pause(false) while paused lets it go on. The
    // thread that paused must be the one that resumes. Other states: nothing.
    virtual void pause(bool paused);
    // Asks the thread to stop (resuming it when paused) and returns once it has
    // ended, so the object may be deleted right after. Called from run() it only
    // asks, as the thread cannot wait for itself.
    virtual void stop();
    // Stops the thread when needed and deletes the object.
    void destroy();

    eState getThreadState() const { return mState.load(); }
    // Id of the running thread (ZkThreadGetID on it); null when none runs.
    ZkThread *getThreadId() const { return mThreadId.load(); }

protected:
    // Expects a stopped thread (asserts otherwise, then stops it anyway).
    virtual ~ZkSmartThread();
    // One piece of the thread's work; false ends the thread.
    virtual bool run() = 0;

private:
    static unsigned ZkSmartThreadFunction(void *object);
    void joinFinishedThread();

    std::atomic<int> mStop{1};
    std::atomic<ZkThread *> mThreadId{nullptr};
    ZkThreadMutex *mRunLock;
    ZkThreadMutex *mBodyLock;
    ZkThreadMutex *mGateLock;
    std::atomic<eState> mState{kStopped};
    ZkThread *mThread = nullptr; // handle of the last started thread, until joined
};

} // namespace Zk

#endif
