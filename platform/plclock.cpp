/*
 * Serves the profiler's cycle counter: the processor's time-stamp counter on x86 targets,
 * otherwise the steady clock's nanoseconds, whose rate of 1e9 per second needs no calibration.
 */
#include "platform/plclock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define PL_HAVE_TSC 1
#else
#define PL_HAVE_TSC 0
#endif

#include <chrono>

uint64_t PlReadCycleCounter()
{
#if PL_HAVE_TSC
    return __rdtsc();
#else
    return uint64_t(PlReadMonotonicCounter());
#endif
}

uint64_t PlCycleCounterRateIfKnown() { return PL_HAVE_TSC ? 0 : 1000000000ull; }

int64_t PlReadMonotonicCounter()
{
    return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}
