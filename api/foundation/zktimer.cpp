/*
 * Keeps start, stop and the running total as raw monotonic-counter ticks and converts to seconds
 * only when a value is returned, so summing many runs adds exact integers. Misuse warns and then
 * carries on as each call in the header says.
 */
#include "api/foundation/zktimer.h"

#include "api/foundation/zkmessages.h"
#include "platform/plclock.h"

namespace Zk {

// Set during static initialisation from the platform counter's rate; every conversion divides by
// it.
const int64_t ZkTimer::s_frequency = PlMonotonicCounterRate();

ZkTimer::ZkTimer() : mStart(0), mStop(0), mTotal(0), mRunning(false) {}

void ZkTimer::reset()
{
    mStart = 0;
    mStop = 0;
    mTotal = 0;
    mRunning = false;
}

void ZkTimer::start()
{
    if (mRunning)
        ZkWarning(0, "ZkTimer: Timer already running.\n");
    mRunning = true;
    mStart = PlReadMonotonicCounter();
}

double ZkTimer::stop()
{
    const int64_t now = PlReadMonotonicCounter();
    if (!mRunning) {
        // start..now was never a run: counting it would put the time since
        // the counter's origin (or since the last start, again) into the total.
        ZkWarning(0, "ZkTimer: Timer is not running.\n");
        return 0.0;
    }
    mStop = now;
    mTotal += mStop - mStart;
    mRunning = false;
    // Example: at 1,000,000 ticks per second, a run from 2,000,000 to 2,500,000 adds 500,000 ticks
    // to the total and returns 0.5.
    return convertToSeconds(mStop - mStart);
}

double ZkTimer::getTotalTime() const { return convertToSeconds(mTotal); }

double ZkTimer::getLastTime() const
{
    if (mRunning)
        ZkWarning(0, "ZkTimer: Timer already running.\n");
    return convertToSeconds(mStop - mStart);
}

double ZkTimer::getTime() const
{
    const int64_t now = PlReadMonotonicCounter();
    if (!mRunning)
        ZkWarning(0, "ZkTimer: Timer is not running.\n");
    return convertToSeconds(now - mStart);
}

double ZkTimer::convertToSeconds(int64_t ticks)
{
    return static_cast<double>(ticks) / static_cast<double>(s_frequency);
}

} // namespace Zk
