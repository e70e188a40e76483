#include "api/foundation/zkthreadpoolworkers.h"

namespace Zk {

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

bool ZkThreadPoolWorkers::run(const KaWorkUnit *units, int count)
{
    if (!mPool || !units || count <= 0)
        return false;
    std::unique_lock<std::mutex> busy(mBusy, std::try_to_lock);
    if (!busy.owns_lock())
        return false;
    unsigned workers = mPool->getThreadCount();
    int runs = workers == 0 ? 1 : (count < int(workers) ? count : int(workers));
    if (mUnits.size() < static_cast<size_t>(runs)) {
        mUnits.resize(static_cast<size_t>(runs));
        if (mUnits.size() < static_cast<size_t>(runs))
            return false; // out of memory, reported by the array
    }
    // Runs of near-equal length: the first (count % runs) get one unit more.
    const int base = count / runs, extra = count % runs;
    int queued = 0, next = 0;
    for (int r = 0; r < runs; ++r) {
        Unit &unit = mUnits[static_cast<size_t>(r)];
        unit.first = units + next;
        unit.count = base + (r < extra ? 1 : 0);
        if (!mPool->addSerial(&unit))
            break;
        next += unit.count;
        ++queued;
    }
    if (queued > 0) {
        mPool->startSerial();
        mPool->waitForCompletion();
    }
    // Units the pool refused run here, so the wave is complete either way.
    KaWorkersRunSerial(units + next, count - next);
    return true;
}

} // namespace Zk
