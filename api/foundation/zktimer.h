#ifndef ZKTIMER_H
#define ZKTIMER_H

#include <cstdint>

namespace Zk {

// A stopwatch on the platform's monotonic high-resolution counter; times in
// seconds. Misuse warns at level 0 ("ZkTimer: Timer already running." or
// "ZkTimer: Timer is not running.") and carries on as each call says.
class ZkTimer {
public:
    // All counts 0, not running.
    ZkTimer();
    ~ZkTimer() {}

    // Nothing to do: the counter's frequency is a constant known at load.
    static void configure() {}

    // All counts 0, not running.
    void reset();
    // Starts the timer; while running, warns and restarts it from now.
    void start();
    // Stops the timer, adds the run to the total and returns the run's
    // seconds. When not running there is no run to end: warns, returns 0 and
    // changes nothing.
    double stop();
    // Seconds of all runs since construction or reset.
    double getTotalTime() const;
    // Seconds of the last run, stop - start; warns while running (the counts
    // are then those of the new start and the previous stop).
    double getLastTime() const;
    // Seconds from the last start to now, without stopping; warns when not
    // running and still returns now - start (for a timer never started, the
    // counter's reading since its origin).
    double getTime() const;
    bool isRunning() const { return mRunning; }

protected:
    static double convertToSeconds(int64_t ticks);

    // Counter ticks per second.
    static const int64_t s_frequency;

    int64_t mStart;
    int64_t mStop;
    int64_t mTotal;
    bool mRunning;
};

} // namespace Zk

#endif
