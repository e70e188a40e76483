#include "api/foundation/zkthreadpoolposix.h"

#include <cxxabi.h>
#include <exception>

#include "api/foundation/zkmessages.h"
#include "api/foundation/zkstringutils.h"
#include "kaglobals/include/kaconfig.h"
#include "platform/plsync.h"
#include "platform/plthread.h"

namespace Zk {

namespace {

const long kSemaphoreMaximum = 0x7fffffff;

struct QueueGuard {
    PlMutex *lock;
    explicit QueueGuard(PlMutex *l) : lock(l) { PlMutexLock(lock); }
    ~QueueGuard() { PlMutexUnlock(lock); }
};

} // namespace

ZkThreadPool *ZkThreadPool::createNew(unsigned threadCount, const char *name)
{
    ZkThreadPoolPosix *pool = new ZkThreadPoolPosix;
    if (!pool)
        return nullptr;
    if (name)
        pool->setName(name);
    pool->init(threadCount);
    return pool;
}

ZkThreadPoolPosix::ZkThreadPoolPosix() {}

ZkThreadPoolPosix::~ZkThreadPoolPosix() { shutdown(); }

bool ZkThreadPoolPosix::init(unsigned threadCount)
{
    if (mRunning)
        shutdown();
    mShutdownEvent = PlEventCreate(true, false);
    mWorkSemaphore = PlSemaphoreCreate(0, kSemaphoreMaximum);
    mQueueLock = PlMutexCreate();
    mDoneEvent = PlEventCreate(false, false);
    mWaiterLock = PlMutexCreate();
    mPending.store(0);
    mUnstarted = 0;
    mHead = 0;
    mWorkerCount = 0;
    mRunning = true;
    if (!mShutdownEvent || !mWorkSemaphore || !mQueueLock || !mDoneEvent || !mWaiterLock) {
        ZkWarning(0, "ZkThreadPool::init: cannot create the pool's locks; running work on the caller.\n");
        return false;
    }
    // The start records must not move while workers read them.
    mStarts.reserve(threadCount);
    mThreads.reserve(threadCount);
    if (mStarts.capacity() < threadCount || mThreads.capacity() < threadCount)
        return false;
    for (unsigned i = 0; i < threadCount; ++i) {
        mStarts.push_back(StartRecord{this, i});
        PlThread *thread = PlThreadCreate(workerLoop, &mStarts[i]);
        if (!thread) {
            ZkWarning(0, "ZkThreadPool::init: cannot start worker %u; the pool keeps %u workers.\n", i, i);
            return false;
        }
        mThreads.push_back(thread);
        mWorkerCount = i + 1;
        if (!mName.empty())
            PlThreadSetName(thread, ZkStringUtils::format("%s%u", mName.c_str(), i).c_str());
        if (mAffinity)
            PlThreadSetAffinity(thread, static_cast<int>(i));
    }
    return true;
}

bool ZkThreadPoolPosix::addWorkUnits(WorkUnit **units, int count)
{
    if (!units && count > 0)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!addSerial(units[i]))
            return false;
    }
    return startSerial();
}

bool ZkThreadPoolPosix::addWorkUnit(WorkUnit *unit)
{
    if (!unit || !mRunning || !mQueueLock)
        return false;
    if (mWorkerCount == 0) {
        executeUnit(unit, 0);
        return true;
    }
    {
        QueueGuard guard(mQueueLock);
        const size_t before = mQueue.size();
        mQueue.push_back(unit);
        if (mQueue.size() == before)
            return false; // out of memory, reported by the queue
        mPending.fetch_add(1);
    }
    return PlSemaphoreRelease(mWorkSemaphore, 1);
}

bool ZkThreadPoolPosix::addSerial(WorkUnit *unit)
{
    if (KA_DEBUG && mPending.load() > 0)
        ZkFatalError(0, "addSerial cannot be called while processing.");
    if (!unit || !mRunning || !mQueueLock)
        return false;
    QueueGuard guard(mQueueLock);
    const size_t before = mQueue.size();
    mQueue.push_back(unit);
    if (mQueue.size() == before)
        return false;
    ++mUnstarted;
    return true;
}

bool ZkThreadPoolPosix::startSerial()
{
    if (!mRunning || !mQueueLock)
        return false;
    int started;
    {
        QueueGuard guard(mQueueLock);
        started = mUnstarted;
        mUnstarted = 0;
        mPending.fetch_add(started);
    }
    if (started == 0)
        return false;
    if (mWorkerCount == 0) {
        runQueuedHere();
        return true;
    }
    return PlSemaphoreRelease(mWorkSemaphore, started);
}

void ZkThreadPoolPosix::waitForCompletion()
{
    if (!mRunning || !mWaiterLock)
        return;
    PlMutexLock(mWaiterLock);
    while (mPending.load() > 0)
        PlEventWaitUnlocking(mDoneEvent, mWaiterLock);
    PlMutexUnlock(mWaiterLock);
}

void ZkThreadPoolPosix::shutdown()
{
    if (!mRunning)
        return;
    if (mShutdownEvent && !PlEventSet(mShutdownEvent))
        return;
    // Every worker needs one wake-up to see the shutdown event.
    if (mWorkerCount > 0)
        PlSemaphoreRelease(mWorkSemaphore, static_cast<long>(mWorkerCount));
    for (PlThread *thread : mThreads)
        PlThreadJoin(thread, nullptr);
    mThreads.clear();
    mWorkerCount = 0;
    for (size_t i = mHead; i < mQueue.size(); ++i)
        mQueue[i]->discard();
    mQueue.clear();
    mHead = 0;
    mUnstarted = 0;
    mPending.store(0);
    PlSemaphoreDestroy(mWorkSemaphore);
    PlEventDestroy(mShutdownEvent);
    PlEventDestroy(mDoneEvent);
    PlMutexDestroy(mWaiterLock);
    PlMutexDestroy(mQueueLock);
    mWorkSemaphore = nullptr;
    mShutdownEvent = nullptr;
    mDoneEvent = nullptr;
    mWaiterLock = nullptr;
    mQueueLock = nullptr;
    mStarts.clear();
    mRunning = false;
}

const char *ZkThreadPoolPosix::getName() const { return mName.c_str(); }

void ZkThreadPoolPosix::setName(const char *name) { mName = name ? name : ""; }

bool ZkThreadPoolPosix::isAffinityEnabled() const { return mAffinity; }

void ZkThreadPoolPosix::setAffinityEnabled(bool enabled)
{
    if (enabled == mAffinity)
        return;
    for (unsigned i = 0; i < mWorkerCount; ++i)
        PlThreadSetAffinity(mThreads[i], enabled ? static_cast<int>(i) : -1);
    mAffinity = enabled;
}

unsigned ZkThreadPoolPosix::getThreadCount() const { return mWorkerCount; }

ZkThreadPool::WorkUnit *ZkThreadPoolPosix::takeUnit()
{
    QueueGuard guard(mQueueLock);
    if (mHead >= mQueue.size())
        return nullptr;
    WorkUnit *unit = mQueue[mHead++];
    if (mHead == mQueue.size()) {
        mQueue.clear();
        mHead = 0;
    }
    return unit;
}

void ZkThreadPoolPosix::executeUnit(WorkUnit *unit, unsigned workerIndex)
{
    try {
        unit->execute(workerIndex);
    } catch (abi::__forced_unwind &) {
        throw; // the unit ended its thread (ZkThreadExit)
    } catch (const std::exception &error) {
        ZkWarning(0, "ZkThreadPool: exception thrown by a work unit: %s\n", error.what());
    } catch (...) {
        ZkWarning(0, "ZkThreadPool: unknown exception thrown by a work unit\n");
    }
}

// The waiter re-checks the pending count after every wake-up, so waking it
// only when the count reaches 0 loses nothing and spares one context switch
// per unit.
void ZkThreadPoolPosix::finishUnit()
{
    int left;
    {
        QueueGuard guard(mQueueLock);
        left = mPending.fetch_sub(1) - 1;
    }
    if (left == 0)
        PlEventSet(mDoneEvent);
}

void ZkThreadPoolPosix::runQueuedHere()
{
    while (WorkUnit *unit = takeUnit()) {
        executeUnit(unit, 0);
        finishUnit();
    }
}

unsigned ZkThreadPoolPosix::workerLoop(void *argument)
{
    const StartRecord *record = static_cast<const StartRecord *>(argument);
    ZkThreadPoolPosix *pool = record->pool;
    const unsigned index = record->index;
    for (;;) {
        if (!PlSemaphoreWait(pool->mWorkSemaphore, -1))
            break;
        // When work and shutdown are both signalled, shutdown wins.
        if (PlEventIsSet(pool->mShutdownEvent))
            break;
        if (WorkUnit *unit = pool->takeUnit()) {
            executeUnit(unit, index);
            pool->finishUnit();
        }
    }
    return 0;
}

} // namespace Zk
