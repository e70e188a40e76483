#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "api/foundation/zktimer.h"
#include "message_capture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_timer {
using output_capture::MessageCapture;

using Zk::ZkTimer;

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Upper bounds are generous: a loaded machine may oversleep a lot, never undersleep.
const double kSlack = 1.0;

TEST(Timers, TotalAddsRunsAndLastIsTheLatestRun)
{
    MessageCapture capture;
    ZkTimer timer;
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.getTotalTime(), 0.0);
    timer.start();
    EXPECT_TRUE(timer.isRunning());
    sleepMs(10);
    const double first = timer.stop();
    EXPECT_FALSE(timer.isRunning());
    timer.start();
    sleepMs(20);
    const double during = timer.getTime(); // does not stop
    EXPECT_TRUE(timer.isRunning());
    const double second = timer.stop();
    EXPECT_GE(first, 0.010);
    EXPECT_GE(during, 0.020);
    EXPECT_GE(second, during);
    EXPECT_GE(timer.getTotalTime(), 0.030);
    EXPECT_LT(timer.getTotalTime(), 0.030 + kSlack);
    EXPECT_DOUBLE_EQ(timer.getTotalTime(), first + second);
    EXPECT_EQ(timer.getLastTime(), second);
    EXPECT_GE(timer.getLastTime(), 0.020);
    EXPECT_LT(timer.getLastTime(), 0.020 + kSlack);
    EXPECT_EQ(capture.warningCount(), 0);

    timer.reset();
    EXPECT_EQ(timer.getTotalTime(), 0.0);
    EXPECT_EQ(timer.getLastTime(), 0.0);
    EXPECT_FALSE(timer.isRunning());
}

TEST(Timers, StartWhileRunningWarnsOnceAndRestarts)
{
    MessageCapture capture;
    ZkTimer timer;
    timer.start();
    sleepMs(200);
    timer.start();
    const double run = timer.stop();
    EXPECT_EQ(capture.warnings(), "ZkWarning{0}: ZkTimer: Timer already running.\n");
    EXPECT_LT(run, 0.2); // measured from the second start
    EXPECT_EQ(timer.getTotalTime(), run);
}

TEST(Timers, MisuseWarnsAndKeepsTheCounts)
{
    MessageCapture capture;
    ZkTimer timer;
    // A timer that never ran has no run to end: nothing is added.
    EXPECT_EQ(timer.stop(), 0.0);
    EXPECT_EQ(timer.getTotalTime(), 0.0);
    EXPECT_EQ(capture.warnings(), "ZkWarning{0}: ZkTimer: Timer is not running.\n");

    timer.start();
    sleepMs(5);
    const double run = timer.stop();
    // Stopping again would count the same run twice.
    EXPECT_EQ(timer.stop(), 0.0);
    EXPECT_EQ(timer.getTotalTime(), run);
    EXPECT_EQ(timer.getLastTime(), run);
    EXPECT_EQ(capture.warningCount(), 2);

    // Reading the running time of a stopped timer warns and reads from the last start.
    EXPECT_GE(timer.getTime(), run);
    EXPECT_EQ(capture.warningCount(), 3);
    timer.start();
    timer.getLastTime();
    EXPECT_EQ(capture.warningCount(), 4);
    EXPECT_NE(capture.warnings().rfind("ZkTimer: Timer already running.\n"), std::string::npos);
    ZkTimer::configure();
}

} // namespace

} // namespace test_timer
