/*
 * Measures elapsed time by reading the profile counters at start and at stop. Each stop adds the
 * run's cycles and both counts to the running totals and returns that run's seconds. Calls expect
 * KaTimerInit first, then alternating start and stop.
 */
#include "kaglobals/include/katimer.h"

#include "kaglobals/include/kamessage.h"

namespace {

bool valid(const KaTimer *timer, const char *operation)
{
    if (!timer)
        KaWarning(0, "%s: Null timer\n", operation);
    return timer != nullptr;
}

// Interval end - start, 0 when the pair does not form one (stop before start
// after a restart).
uint64_t span(uint64_t start, uint64_t end) { return end >= start ? end - start : 0; }

} // namespace

void KaTimerInit(KaTimer *timer)
{
    if (!valid(timer, "KaTimerInit"))
        return;
    *timer = KaTimer{};
    if (KaProfileGetClockSpeed() == 0)
        KaProfileRecalibrate(); // now, rather than inside the first measurement
}

void KaTimerStartTimer(KaTimer *timer)
{
    if (!valid(timer, "KaTimerStartTimer"))
        return;
    // A second start only warns: the earlier start is dropped, and the run counts from now.
    if (timer->running)
        KaWarning(0, "KaTimerStartTimer: Timer is already running\n");
    timer->running = 1;
    timer->start = KaProfileReadCounters();
}

double KaTimerStopTimer(KaTimer *timer)
{
    // The counters are read before any checking, so the checks do not add to the measured run.
    KaProfileCounters now = KaProfileReadCounters();
    if (!valid(timer, "KaTimerStopTimer"))
        return 0.0;
    if (!timer->running) {
        // There is no run to end: adding start..now would put time that was
        // never measured into the total.
        KaWarning(0, "KaTimerStopTimer: Timer is not running\n");
        return 0.0;
    }
    timer->stop = now;
    // For example, start cycles 1000 and now 4000 add 3000 cycles; a reversed pair adds 0.
    timer->accumulated.cycles += span(timer->start.cycles, now.cycles);
    timer->accumulated.count0 += span(timer->start.count0, now.count0);
    timer->accumulated.count1 += span(timer->start.count1, now.count1);
    timer->running = 0;
    // The result covers this run alone; the sum over all runs comes from KaTimerGetTotalTime.
    return KaProfileCyclesToSeconds(span(timer->start.cycles, now.cycles));
}

int KaTimerIsRunning(const KaTimer *timer) { return timer && timer->running ? 1 : 0; }

double KaTimerGetTotalTime(const KaTimer *timer)
{
    if (!valid(timer, "KaTimerGetTotalTime"))
        return 0.0;
    return KaProfileCyclesToSeconds(timer->accumulated.cycles);
}

double KaTimerGetLastTime(const KaTimer *timer)
{
    if (!valid(timer, "KaTimerGetLastTime"))
        return 0.0;
    if (timer->running)
        KaWarning(0, "KaTimerGetLastTime: Timer is running\n");
    // While the timer runs, start belongs to the new run and stop to the previous one, so this
    // pair is not the last completed run.
    return KaProfileCyclesToSeconds(span(timer->start.cycles, timer->stop.cycles));
}

double KaTimerGetTime(const KaTimer *timer)
{
    KaProfileCounters now = KaProfileReadCounters();
    if (!valid(timer, "KaTimerGetTime"))
        return 0.0;
    if (!timer->running)
        KaWarning(0, "KaTimerGetTime: Timer is not running\n");
    return KaProfileCyclesToSeconds(span(timer->start.cycles, now.cycles));
}
