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
    const size_t needed = static_cast<size_t>(count);
    if (mUnits.size() < needed) {
        mUnits.resize(needed);
        if (mUnits.size() < needed)
            return false; // out of memory, reported by the array
    }
    int queued = 0;
    int i = 0;
    for (; i < count; ++i) {
        if (!units[i].function)
            continue;
        mUnits[static_cast<size_t>(i)].work = units[i];
        if (!mPool->addSerial(&mUnits[static_cast<size_t>(i)]))
            break;
        ++queued;
    }
    if (queued > 0) {
        mPool->startSerial();
        mPool->waitForCompletion();
    }
    // Units the pool refused run here, so the wave is complete either way.
    KaWorkersRunSerial(units + i, count - i);
    return true;
}

} // namespace Zk
