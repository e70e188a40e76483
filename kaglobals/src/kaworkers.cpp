#include "kaglobals/include/kaworkers.h"

#include <climits>
#include <mutex>

namespace {

// The table is replaced rarely (when a frame starts or ends) and copied at
// every wave; the lock makes each copy whole. It is never held while units run.
const KaWorkersAPIType kSerial = {nullptr, 0, nullptr};
KaWorkersAPIType sWorkers = kSerial;
std::mutex sWorkersLock;

} // namespace

KaWorkersAPIType KaWorkersSetAPI(const KaWorkersAPIType *api)
{
    std::lock_guard<std::mutex> guard(sWorkersLock);
    KaWorkersAPIType previous = sWorkers;
    sWorkers = (api && api->run) ? *api : kSerial;
    return previous;
}

KaWorkersAPIType KaWorkersGetAPI(void)
{
    std::lock_guard<std::mutex> guard(sWorkersLock);
    return sWorkers;
}

unsigned KaWorkersGetThreadCount(void) { return KaWorkersGetAPI().threadCount; }

void KaWorkersRunSerial(const KaWorkUnit *units, int count)
{
    if (!units)
        return;
    for (int i = 0; i < count; ++i) {
        if (units[i].function)
            units[i].function(units[i].argument, 0);
    }
}

void KaWorkersRun(const KaWorkUnit *units, int count) { KaWorkersRunOn(units, count, UINT_MAX); }

void KaWorkersRunOn(const KaWorkUnit *units, int count, unsigned maxThreads)
{
    if (!units || count <= 0)
        return;
    if (maxThreads >= 2) {
        const KaWorkersAPIType api = KaWorkersGetAPI();
        if (api.run && api.threadCount > 0 && api.run(api.context, units, count, maxThreads))
            return;
    }
    KaWorkersRunSerial(units, count);
}
