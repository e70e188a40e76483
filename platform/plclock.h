#ifndef PLCLOCK_H
#define PLCLOCK_H

#include <cstdint>

// The cycle counter of the profiler and timers: the processor's time-stamp
// counter on x86-64, otherwise a monotonic clock counting nanoseconds.

// Reads the counter. Cheap (tens of cycles) and never fails.
uint64_t PlReadCycleCounter();

// Ticks per second of the counter when known without measuring it (1e9 for
// the monotonic clock), 0 when it must be calibrated (time-stamp counter).
uint64_t PlCycleCounterRateIfKnown();

// The high-resolution counter of the class layer's timers: a monotonic clock
// in nanoseconds (PlMonotonicCounterRate ticks per second, constant, known
// without calibration) from an unspecified origin. Never fails.
int64_t PlReadMonotonicCounter();
constexpr int64_t PlMonotonicCounterRate() { return 1000000000; }

#endif
