#include "api/foundation/zkthreadpoolposix.h"

#include <chrono>
#include <climits>
#include <cxxabi.h>
#include <exception>

#include "api/foundation/zkmessages.h"
#include "api/foundation/zkstringutils.h"
#include "kaglobals/include/kaconfig.h"
#include "platform/plsync.h"
#include "platform/plthread.h"

namespace Zk {

namespace {

// How an idle worker, and the waiter of a wave, wait before they sleep in
// the kernel: first a short spin with pause instructions (the next wave of a
// solver step usually follows within microseconds), then a longer phase that
// polls between yields of the processor, so that a waiting thread costs
// other runnable threads nothing while it still sees new work without a
// wake-up through the kernel (which costs the waking thread tens of
// microseconds on some systems). An idle pool sleeps after at most the sum.
const std::chrono::microseconds kSpin(20);
const std::chrono::microseconds kWorkerYieldPoll(500);
const std::chrono::microseconds kWaiterYieldPoll(200);

// Polls ready() until it holds (true) or the time runs out (false): spinning
// for kSpin, then yielding between polls. The clock is read every 64 spins.
template <typename Ready> bool pollFor(std::chrono::microseconds yieldTime, Ready ready)
{
    const auto start = std::chrono::steady_clock::now();
    const auto spinEnd = start + kSpin;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return true;
            PlCpuRelax();
        }
        if (std::chrono::steady_clock::now() >= spinEnd)
            break;
    }
    const auto end = spinEnd + yieldTime;
    for (;;) {
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return ready();
        PlThreadYield();
    }
}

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
    mAvailable.store(0);
    mPending.store(0);
    mStopping.store(false);
    mUnstarted = 0;
    mHead = 0;
    mWorkerCount = 0;
    mRunning = true;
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
    if (!unit || !mRunning)
        return false;
    if (mWorkerCount == 0) {
        executeUnit(unit, 0);
        return true;
    }
    {
        std::lock_guard<std::mutex> guard(mQueueLock);
        const size_t before = mQueue.size();
        mQueue.push_back(unit);
        if (mQueue.size() == before)
            return false; // out of memory, reported by the queue
        mPending.fetch_add(1);
    }
    publish(1);
    return true;
}

bool ZkThreadPoolPosix::addSerial(WorkUnit *unit)
{
    if (KA_DEBUG && mPending.load() > 0)
        ZkFatalError(0, "addSerial cannot be called while processing.");
    if (!unit || !mRunning)
        return false;
    std::lock_guard<std::mutex> guard(mQueueLock);
    const size_t before = mQueue.size();
    mQueue.push_back(unit);
    if (mQueue.size() == before)
        return false;
    ++mUnstarted;
    return true;
}

bool ZkThreadPoolPosix::startSerial()
{
    if (!mRunning)
        return false;
    int started;
    {
        std::lock_guard<std::mutex> guard(mQueueLock);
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
    publish(started);
    return true;
}

// The order of the counters makes a lost wake-up impossible: a worker going
// to sleep first counts itself a sleeper, then looks at `available` once
// more; a start first raises `available` and the word, then looks at the
// sleepers. With sequentially consistent operations one of the two sees the
// other: either the worker sees the work, or the start sees the sleeper (and
// its word has changed, so the worker's futex wait returns at once).
//
// A start of n units wakes up to n sleeping workers with one system call: a
// chain of single wake-ups (each woken worker waking the next) starts the
// last worker of a wave several wake-up latencies late, and measured on a
// 20-slot solver step the late workers got only a small share of the wave.
// A worker that takes a unit and still sees started units wakes one more
// (wakeFor), for units that arrive while workers are already busy.
//
// Workers still polling take started units without a wake-up, so only the
// units beyond them wake sleepers. A sleeper woken for a unit that a poller
// takes anyway finds nothing, yet it still needs a processor: with every
// processor running a poller or the starting thread, the kernel puts it on
// the starter's processor, and the starter (a wave's own caller, which would
// run units too) waits there until some unit ends: 0.2 to 0.45 ms on the
// solver's waves. Counting the pollers never strands a unit: a poller takes
// every unit it sees, and a worker going to sleep looks at `available` after
// leaving the poller count (see nextUnit).
void ZkThreadPoolPosix::publish(int n)
{
    const int available = mAvailable.fetch_add(n) + n;
    mWorkWord.fetch_add(1);
    wakeFor(n, available);
}

void ZkThreadPoolPosix::wakeFor(int n, int available)
{
    if (mSleepers.load() <= 0)
        return;
    int beyondPollers = available - mPolling.load();
    if (n > beyondPollers)
        n = beyondPollers;
    if (n > 0)
        PlWordWake(&mWorkWord, n);
}

void ZkThreadPoolPosix::waitForCompletion()
{
    if (!mRunning)
        return;
    std::lock_guard<std::mutex> guard(mWaiterLock);
    if (mPending.load() <= 0)
        return;
    if (pollFor(kWaiterYieldPoll, [this] { return mPending.load(std::memory_order_acquire) <= 0; }))
        return;
    // The same handshake as the workers' (see publish), on the done word.
    while (mPending.load() > 0) {
        const unsigned word = mDoneWord.load();
        mDoneSleepers.fetch_add(1);
        if (mPending.load() > 0)
            PlWordWait(&mDoneWord, word, -1);
        mDoneSleepers.fetch_sub(1);
    }
}

int ZkThreadPoolPosix::withdrawStarted()
{
    if (!mRunning || mWorkerCount == 0)
        return 0;
    int taken;
    {
        std::lock_guard<std::mutex> guard(mQueueLock);
        // Claim the started units still queued; a worker that polls
        // `available` now finds none.
        taken = mAvailable.exchange(0);
        if (taken <= 0)
            return 0;
        // They are the front of the queue; units queued after them stay.
        mQueue.erase(mQueue.begin() + mHead, mQueue.begin() + mHead + static_cast<size_t>(taken));
        if (mHead == mQueue.size()) {
            mQueue.clear();
            mHead = 0;
        }
    }
    finishUnits(taken);
    return taken;
}

void ZkThreadPoolPosix::shutdown()
{
    if (!mRunning)
        return;
    mStopping.store(true);
    mWorkWord.fetch_add(1);
    PlWordWake(&mWorkWord, 0);
    for (PlThread *thread : mThreads)
        PlThreadJoin(thread, nullptr);
    mThreads.clear();
    mWorkerCount = 0;
    for (size_t i = mHead; i < mQueue.size(); ++i)
        mQueue[i]->discard();
    mQueue.clear();
    mHead = 0;
    mUnstarted = 0;
    mAvailable.store(0);
    mRunning = false;
    // A thread waiting for completion would wait for units that will never
    // run: nothing pends any more, so wake it.
    mPending.store(0);
    mDoneWord.fetch_add(1);
    if (mDoneSleepers.load() > 0)
        PlWordWake(&mDoneWord, 0);
    mStarts.clear();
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
    std::lock_guard<std::mutex> guard(mQueueLock);
    if (mAvailable.load() <= 0 || mHead >= mQueue.size())
        return nullptr;
    mAvailable.fetch_sub(1);
    WorkUnit *unit = mQueue[mHead++];
    if (mHead == mQueue.size()) {
        mQueue.clear();
        mHead = 0;
    }
    return unit;
}

ZkThreadPool::WorkUnit *ZkThreadPoolPosix::nextUnit()
{
    auto ready = [this] {
        return mAvailable.load(std::memory_order_relaxed) > 0 || mStopping.load(std::memory_order_relaxed);
    };
    // Counted among the pollers from here until it returns, except while it
    // sleeps: it leaves the count before its last look at `available`, so a
    // start that counted it is seen by that look (the operations are
    // sequentially consistent), and one that did not wakes it.
    mPolling.fetch_add(1);
    for (;;) {
        // When work and shutdown are both there, shutdown wins.
        if (mStopping.load())
            break;
        if (mAvailable.load() > 0) {
            if (WorkUnit *unit = takeUnit()) {
                mPolling.fetch_sub(1);
                const int left = mAvailable.load();
                if (left > 0) {
                    mWorkWord.fetch_add(1);
                    wakeFor(1, left);
                }
                return unit;
            }
            continue; // another worker was faster
        }
        if (pollFor(kWorkerYieldPoll, ready))
            continue;
        const unsigned word = mWorkWord.load();
        mSleepers.fetch_add(1);
        mPolling.fetch_sub(1);
        if (mAvailable.load() <= 0 && !mStopping.load())
            PlWordWait(&mWorkWord, word, -1);
        mPolling.fetch_add(1);
        mSleepers.fetch_sub(1);
    }
    mPolling.fetch_sub(1);
    return nullptr;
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
// only when the count reaches 0 loses nothing and spares one wake-up per unit.
void ZkThreadPoolPosix::finishUnits(int n)
{
    if (mPending.fetch_sub(n) != n)
        return;
    mDoneWord.fetch_add(1);
    if (mDoneSleepers.load() > 0)
        PlWordWake(&mDoneWord, 0);
}

void ZkThreadPoolPosix::runQueuedHere()
{
    for (;;) {
        WorkUnit *unit;
        {
            std::lock_guard<std::mutex> guard(mQueueLock);
            if (mHead >= mQueue.size())
                break;
            unit = mQueue[mHead++];
            if (mHead == mQueue.size()) {
                mQueue.clear();
                mHead = 0;
            }
        }
        executeUnit(unit, 0);
        finishUnits(1);
    }
}

unsigned ZkThreadPoolPosix::workerLoop(void *argument)
{
    const StartRecord *record = static_cast<const StartRecord *>(argument);
    ZkThreadPoolPosix *pool = record->pool;
    const unsigned index = record->index;
    while (WorkUnit *unit = pool->nextUnit()) {
        executeUnit(unit, index);
        pool->finishUnits(1);
    }
    return 0;
}

} // namespace Zk
