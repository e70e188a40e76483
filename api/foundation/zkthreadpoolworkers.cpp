#include "api/foundation/zkthreadpoolworkers.h"

namespace Zk {

namespace {

// Claims per participant a wave is cut into at most: enough that a thread
// that starts late or is interrupted leaves its share to the others, few
// enough that claiming (one contended atomic add) stays cheap.
const int kClaimsPerThread = 8;

} // namespace

ZkThreadPoolWorkers::ZkThreadPoolWorkers(ZkThreadPool *pool) : mPool(pool) {}

ZkThreadPoolWorkers::~ZkThreadPoolWorkers() { uninstall(); }

KaWorkersAPIType ZkThreadPoolWorkers::getAPI() const
{
    KaWorkersAPIType api;
    api.context = const_cast<ZkThreadPoolWorkers *>(this);
    api.threadCount = mPool ? mPool->getThreadCount() : 0;
    api.run = runThunk;
    return api;
}

void ZkThreadPoolWorkers::install()
{
    if (mInstalled)
        return;
    KaWorkersAPIType api = getAPI();
    mPrevious = KaWorkersSetAPI(&api);
    mInstalled = true;
}

void ZkThreadPoolWorkers::uninstall()
{
    if (!mInstalled)
        return;
    // Only restore when this adapter is still the installed one.
    KaWorkersAPIType current = KaWorkersGetAPI();
    if (current.context == this && current.run == runThunk)
        KaWorkersSetAPI(&mPrevious);
    mInstalled = false;
}

bool ZkThreadPoolWorkers::runThunk(void *context, const KaWorkUnit *units, int count)
{
    return static_cast<ZkThreadPoolWorkers *>(context)->run(units, count);
}

void ZkThreadPoolWorkers::drain(unsigned workerIndex)
{
    const KaWorkUnit *wave = mWave;
    const int count = mCount, chunk = mChunk;
    for (;;) {
        const int first = mNext.fetch_add(chunk, std::memory_order_relaxed);
        if (first >= count)
            return;
        const int end = count - first < chunk ? count : first + chunk;
        for (int i = first; i < end; ++i)
            if (wave[i].function)
                wave[i].function(wave[i].argument, workerIndex);
    }
}

bool ZkThreadPoolWorkers::run(const KaWorkUnit *units, int count)
{
    if (!mPool || !units || count <= 0)
        return false;
    std::unique_lock<std::mutex> busy(mBusy, std::try_to_lock);
    if (!busy.owns_lock())
        return false;
    // The caller is one of the wave's threads, so a pool of n workers lends
    // n - 1 of them; a wave of c units needs at most c - 1 helpers.
    const int workers = static_cast<int>(mPool->getThreadCount());
    int helpers = count - 1 < workers - 1 ? count - 1 : workers - 1;
    if (helpers < 0)
        helpers = 0;
    if (mHelpers.size() < static_cast<size_t>(helpers)) {
        mHelpers.resize(static_cast<size_t>(helpers));
        if (mHelpers.size() < static_cast<size_t>(helpers))
            helpers = static_cast<int>(mHelpers.size()); // out of memory, reported by the array
    }
    const int threads = helpers + 1;
    const int chunk = count / (threads * kClaimsPerThread);
    mWave = units;
    mCount = count;
    mChunk = chunk > 1 ? chunk : 1;
    mNext.store(0, std::memory_order_relaxed);
    int queued = 0;
    for (int r = 0; r < helpers; ++r) {
        Helper &helper = mHelpers[static_cast<size_t>(r)];
        helper.owner = this;
        helper.index = static_cast<unsigned>(r + 1);
        if (!mPool->addSerial(&helper))
            break;
        ++queued;
    }
    // Starting publishes the wave to the workers (the pool's start and take
    // order these writes before the helpers' reads).
    if (queued > 0)
        mPool->startSerial();
    drain(0);
    if (queued > 0) {
        // Every unit is claimed: helpers still queued would find nothing.
        mPool->withdrawStarted();
        mPool->waitForCompletion();
    }
    return true;
}

} // namespace Zk
