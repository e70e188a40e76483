#include "api/foundation/zksmartthread.h"

#include <cxxabi.h>
#include <exception>

#include "api/foundation/zkmessages.h"

namespace Zk {

ZkSmartThread::ZkSmartThread()
    : mRunLock(ZkThreadMutexCreate()), mBodyLock(ZkThreadMutexCreate()), mGateLock(ZkThreadMutexCreate())
{
}

ZkSmartThread::~ZkSmartThread()
{
    ZkAssert(mState.load() == kStopped,
             "Cannot delete a SmartThread derived class while the thread is still running. Call destroy() instead\n");
    // With a host handler that returns, the thread must still not outlive its
    // object: stop it here. The derived part is gone, but run() is no longer
    // called once the stop flag is seen.
    if (mState.load() != kStopped)
        stop();
    joinFinishedThread();
    ZkThreadMutexDestroy(mRunLock);
    ZkThreadMutexDestroy(mBodyLock);
    ZkThreadMutexDestroy(mGateLock);
}

void ZkSmartThread::joinFinishedThread()
{
    if (mThread && ZkThreadJoin(mThread))
        mThread = nullptr;
}

bool ZkSmartThread::start()
{
    if (mState.load() != kStopped)
        return true;
    if (!mRunLock || !mBodyLock || !mGateLock)
        return false;
    // A thread that ended by itself (run() returned false) is reaped first.
    joinFinishedThread();
    if (mThread) {
        // Started from its own run(): the old thread is still leaving.
        return false;
    }
    mStop.store(0);
    mState.store(kRunning);
    mThread = ZkThreadCreate(ZkSmartThreadFunction, this);
    if (!mThread) {
        mStop.store(1);
        mState.store(kStopped);
        return false;
    }
    return true;
}

void ZkSmartThread::pause(bool paused)
{
    if (paused && mState.load() == kRunning) {
        ZkThreadMutexLock(mGateLock);
        ZkThreadMutexLock(mBodyLock);
        ZkThreadMutexUnlock(mGateLock);
        mState.store(kPaused);
    } else if (!paused && mState.load() == kPaused) {
        mState.store(kRunning);
        ZkThreadMutexUnlock(mBodyLock);
    }
}

void ZkSmartThread::stop()
{
    if (mState.load() == kStopped && !mThread)
        return;
    mStop.store(1);
    if (mState.load() == kPaused)
        pause(false);
    if (mThread && ZkThreadJoin(mThread)) {
        mThread = nullptr;
        return;
    }
    // Only the thread itself gets here: it cannot wait for its own end, and
    // leaves its loop after the current piece.
}

void ZkSmartThread::destroy()
{
    if (mState.load() != kStopped || mThread)
        stop();
    delete this;
}

unsigned ZkSmartThread::ZkSmartThreadFunction(void *object)
{
    ZkSmartThread *self = static_cast<ZkSmartThread *>(object);
    self->mThreadId.store(ZkThreadGetID());
    ZkThreadMutexLock(self->mRunLock);
    while (self->mStop.load() == 0) {
        ZkThreadMutexLock(self->mBodyLock);
        if (self->mStop.load() != 0) {
            // Stopped while this thread waited out a pause: no further piece.
            ZkThreadMutexUnlock(self->mBodyLock);
            break;
        }
        bool goOn = false;
        try {
            goOn = self->run();
        } catch (abi::__forced_unwind &) {
            // ZkThreadExit inside run(): let the thread end, releasing its locks.
            ZkThreadMutexUnlock(self->mBodyLock);
            self->mThreadId.store(nullptr);
            self->mState.store(kStopped);
            ZkThreadMutexUnlock(self->mRunLock);
            throw;
        } catch (const std::exception &error) {
            ZkWarning(0, "ZkSmartThread exception thrown in thread: %s\n", error.what());
        } catch (...) {
            ZkWarning(0, "ZkSmartThread unknown exception thrown in thread\n");
        }
        if (!goOn)
            self->mStop.store(1);
        ZkThreadMutexUnlock(self->mBodyLock);
        ZkThreadMutexLock(self->mGateLock);
        ZkThreadMutexUnlock(self->mGateLock);
    }
    self->mThreadId.store(nullptr);
    self->mState.store(kStopped);
    ZkThreadMutexUnlock(self->mRunLock);
    return 0;
}

} // namespace Zk
