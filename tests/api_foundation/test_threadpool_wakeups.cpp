// A start wakes sleeping workers only for the units that the polling workers
// do not cover. Whatever mix of polling and sleeping workers a start finds
// (after pauses shorter and longer than the polling time, waves of one unit
// and of more units than workers), every started unit runs and the waiter
// returns: a count of pollers that ran ahead of the truth would leave units
// queued with every worker asleep.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "api/foundation/zkthreadpool.h"

namespace test_threadpool_wakeups {

namespace {

using Zk::ZkThreadPool;

class Counted : public ZkThreadPool::WorkUnit {
public:
    void execute(unsigned) override { calls.fetch_add(1); }
    std::atomic<int> calls{0};
};

// Whether the waves finished within 20 s; if not, the pool is shut down,
// which returns the stuck waiter, so that the test fails and ends.
bool finished(std::future<void> &waves, ZkThreadPool &pool)
{
    if (waves.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return true;
    pool.shutdown();
    waves.wait();
    return false;
}

TEST(ZkThreadPoolWakeups, EveryStartedUnitRunsWhetherWorkersPollOrSleep)
{
    std::unique_ptr<ZkThreadPool> pool(ZkThreadPool::createNew(3, "wakeups"));
    ASSERT_TRUE(pool);
    ASSERT_EQ(pool->getThreadCount(), 3u);
    // Pauses in microseconds: none (workers still busy or polling), within
    // the polling time, and past it (every worker asleep).
    const int pauses[] = {0, 50, 300, 3000};
    const int sizes[] = {1, 2, 3, 5};
    std::vector<Counted> units(5);
    int expected = 0;
    // The waves run on a thread of their own, so that a wave left waiting
    // fails the test instead of hanging it.
    auto waves = std::async(std::launch::async, [&] {
        for (int round = 0; round < 3; ++round)
            for (int pause : pauses)
                for (int size : sizes) {
                    std::this_thread::sleep_for(std::chrono::microseconds(pause));
                    for (int i = 0; i < size; ++i)
                        pool->addSerial(&units[i]);
                    pool->startSerial();
                    pool->waitForCompletion();
                    expected += size;
                }
    });
    ASSERT_TRUE(finished(waves, *pool)) << "a started unit was left queued with the workers asleep";
    int calls = 0;
    for (Counted &u : units)
        calls += u.calls.load();
    EXPECT_EQ(calls, expected);
}

// Units added one at a time while the workers are busy with earlier ones
// each wake a worker when none polls: all of them run.
TEST(ZkThreadPoolWakeups, UnitsAddedWhileOthersRunAllRun)
{
    std::unique_ptr<ZkThreadPool> pool(ZkThreadPool::createNew(2, "wakeups"));
    ASSERT_TRUE(pool);
    std::vector<Counted> units(6);
    auto added = std::async(std::launch::async, [&] {
        for (int round = 0; round < 4; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // every worker asleep
            for (Counted &u : units)
                pool->addWorkUnit(&u);
            pool->waitForCompletion();
        }
    });
    ASSERT_TRUE(finished(added, *pool)) << "a unit was left queued with the workers asleep";
    for (Counted &u : units)
        EXPECT_EQ(u.calls.load(), 4);
}

} // namespace

} // namespace test_threadpool_wakeups
