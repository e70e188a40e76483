/*
 * Checks that a thousand back-to-back cycle counter reads on one thread never decrease.
 */
#include <gtest/gtest.h>

#include "platform/plclock.h"

TEST(PlClock, CounterNeverRunsBackwardsOnOneThread)
{
    uint64_t previous = PlReadCycleCounter();
    for (int i = 0; i < 1000; ++i) {
        uint64_t now = PlReadCycleCounter();
        ASSERT_GE(now, previous);
        previous = now;
    }
}
