#include "api/foundation/zkthreadpoolworkers.h"

namespace Zk {

namespace {

// A claim takes this fraction of what is left of a block (at least one
// unit): the first claims are large, so that claiming (an exchange on the
// block's own line) stays rare, and the last ones single units, so that a
// thread that finished its own block can still take a share of a slow one
// near its end instead of waiting for a large last claim to finish.
const int kClaimsPerBlock = 4;

} // namespace

ZkThreadPoolWorkers::ZkThreadPoolWorkers(ZkThreadPool *pool) : mPool(pool) {}

ZkThreadPoolWorkers::~ZkThreadPoolWorkers() { uninstall(); }

KaWorkersAPIType ZkThreadPoolWorkers::getAPI() const
{
    KaWorkersAPIType api;
    api.context = const_cast<ZkThreadPoolWorkers *>(this);
    api.threadCount = mPool ? mPool->getThreadCount() + 1 : 0;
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

bool ZkThreadPoolWorkers::runThunk(void *context, const KaWorkUnit *units, int count, unsigned maxThreads)
{
    return static_cast<ZkThreadPoolWorkers *>(context)->run(units, count, maxThreads);
}

int ZkThreadPoolWorkers::preferredBlock(unsigned poolWorker) const
{
    const int helperBlocks = mBlockCount - 1;
    return helperBlocks > 0 ? 1 + static_cast<int>(poolWorker % static_cast<unsigned>(helperBlocks)) : 0;
}

void ZkThreadPoolWorkers::drain(unsigned workerIndex, int first)
{
    const KaWorkUnit *wave = mWave;
    const int blocks = mBlockCount;
    for (int k = 0; k < blocks; ++k) {
        Block &block = mBlocks[(first + k) % blocks];
        const int end = block.end;
        int from = block.next.load(std::memory_order_relaxed);
        while (from < end) {
            const int take = (end - from) / kClaimsPerBlock > 1 ? (end - from) / kClaimsPerBlock : 1;
            // On failure `from` is the block's next unit now; try again.
            if (!block.next.compare_exchange_weak(from, from + take, std::memory_order_relaxed))
                continue;
            for (int i = from; i < from + take; ++i)
                if (wave[i].function)
                    wave[i].function(wave[i].argument, workerIndex);
            from = block.next.load(std::memory_order_relaxed);
        }
    }
}

bool ZkThreadPoolWorkers::run(const KaWorkUnit *units, int count, unsigned maxThreads)
{
    if (!mPool || !units || count <= 0)
        return false;
    std::unique_lock<std::mutex> busy(mBusy, std::try_to_lock);
    if (!busy.owns_lock())
        return false;
    // The caller is one of the wave's threads and every pool worker may
    // help; a wave of c units needs at most c - 1 helpers.
    int workers = static_cast<int>(mPool->getThreadCount());
    if (maxThreads - 1 < static_cast<unsigned>(workers))
        workers = maxThreads == 0 ? 0 : static_cast<int>(maxThreads - 1);
    int helpers = count - 1 < workers ? count - 1 : workers;
    if (helpers < 0)
        helpers = 0;
    if (mHelpers.size() < static_cast<size_t>(helpers)) {
        mHelpers.resize(static_cast<size_t>(helpers));
        if (mHelpers.size() < static_cast<size_t>(helpers))
            helpers = static_cast<int>(mHelpers.size()); // out of memory, reported by the array
    }
    const int blocks = helpers + 1 < kMaxBlocks ? helpers + 1 : kMaxBlocks;
    mWave = units;
    mBlockCount = blocks;
    for (int b = 0; b < blocks; ++b) {
        mBlocks[b].next.store(static_cast<int>(static_cast<long long>(count) * b / blocks), std::memory_order_relaxed);
        mBlocks[b].end = static_cast<int>(static_cast<long long>(count) * (b + 1) / blocks);
    }
    // The wave's first unit is the caller's before any helper starts: it
    // runs on the calling thread whatever the helpers do (a helper that
    // finished its own block early would otherwise take it while the caller
    // is still starting the helpers, e.g. in a wake-up call).
    const bool callerFirst = mBlocks[0].end > 0;
    if (callerFirst)
        mBlocks[0].next.store(1, std::memory_order_relaxed);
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
    if (callerFirst && units[0].function)
        units[0].function(units[0].argument, 0);
    drain(0, 0);
    if (queued > 0) {
        // Every unit is claimed: helpers still queued would find nothing.
        mPool->withdrawStarted();
        mPool->waitForCompletion();
    }
    return true;
}

} // namespace Zk
