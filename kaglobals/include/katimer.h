#ifndef KATIMER_H
#define KATIMER_H

#include <cstdint>

#include "kaglobals/include/kaprofile.h"

// Caller-owned interval timers on the profiler's cycle counter; times in
// seconds. Misuse warns at level 0 and carries on.
struct KaTimer {
    KaProfileCounters start;
    KaProfileCounters stop;
    KaProfileCounters accumulated;
    uint8_t running;
};

// All counts 0, not running. Calibrates the profiler's clock if that has not
// happened yet, so that later reads do not stall.
void KaTimerInit(KaTimer *timer);
// Starts (or, with a warning, restarts) the timer.
void KaTimerStartTimer(KaTimer *timer);
// Stops the timer, adds the run to the total and returns the run's seconds.
// A timer not running warns and returns 0, its total unchanged.
double KaTimerStopTimer(KaTimer *timer);
int KaTimerIsRunning(const KaTimer *timer);
// Seconds of all finished runs.
double KaTimerGetTotalTime(const KaTimer *timer);
// Seconds of the last finished run; warns while running.
double KaTimerGetLastTime(const KaTimer *timer);
// Seconds since the start; warns when not running.
double KaTimerGetTime(const KaTimer *timer);

#endif
