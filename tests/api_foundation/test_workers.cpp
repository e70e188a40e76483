#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "api/foundation/zkthreadpool.h"
#include "api/foundation/zkthreadpoolworkers.h"
#include "kaglobals/include/kaworkers.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_workers {

namespace {

using Zk::ZkThreadPool;
using Zk::ZkThreadPoolWorkers;

struct Slot {
    std::atomic<int> calls{0};
    std::atomic<unsigned> worker{~0u};
    std::atomic<std::thread::id> thread{};
};

void work(void *argument, unsigned workerIndex)
{
    Slot *slot = static_cast<Slot *>(argument);
    slot->calls.fetch_add(1);
    slot->worker.store(workerIndex);
    slot->thread.store(std::this_thread::get_id());
}

std::vector<KaWorkUnit> unitsFor(std::vector<Slot> &slots)
{
    std::vector<KaWorkUnit> units;
    for (Slot &s : slots)
        units.push_back(KaWorkUnit{work, &s});
    return units;
}

TEST(KaWorkers, WithoutAPoolEveryUnitRunsOnTheCallerInOrder)
{
    EXPECT_EQ(KaWorkersGetThreadCount(), 0u);
    std::vector<Slot> slots(5);
    std::vector<KaWorkUnit> units = unitsFor(slots);
    units[2].function = nullptr; // skipped
    KaWorkersRun(units.data(), static_cast<int>(units.size()));
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].calls.load(), i == 2 ? 0 : 1);
        if (i != 2) {
            EXPECT_EQ(slots[i].worker.load(), 0u);
            EXPECT_EQ(slots[i].thread.load(), std::this_thread::get_id());
        }
    }
    KaWorkersRun(nullptr, 3);
    KaWorkersRun(units.data(), 0);
}

TEST(KaWorkers, InstalledPoolRunsWavesOnItsWorkersAndUninstallRestores)
{
    // The caller is one of the wave's threads (worker 0); the pool lends the
    // others. Every unit runs once per wave, whoever claims it.
    ZkThreadPool *pool = ZkThreadPool::createNew(3, "seam");
    {
        ZkThreadPoolWorkers workers(pool);
        workers.install();
        EXPECT_EQ(KaWorkersGetThreadCount(), 4u); // the caller and three workers
        for (int size : {1, 2, 17, 200}) {
            std::vector<Slot> slots(static_cast<size_t>(size));
            std::vector<KaWorkUnit> units = unitsFor(slots);
            for (int wave = 1; wave <= 5; ++wave) {
                KaWorkersRun(units.data(), size);
                // The first unit is the caller's, whatever the helpers do.
                EXPECT_EQ(slots[0].worker.load(), 0u) << size;
                EXPECT_EQ(slots[0].thread.load(), std::this_thread::get_id()) << size;
                for (Slot &s : slots) {
                    EXPECT_EQ(s.calls.load(), wave) << size;
                    EXPECT_LT(s.worker.load(), 4u) << size;
                    if (s.worker.load() == 0)
                        EXPECT_EQ(s.thread.load(), std::this_thread::get_id());
                    else
                        EXPECT_NE(s.thread.load(), std::this_thread::get_id());
                }
            }
        }
    } // the adapter uninstalls itself
    EXPECT_EQ(KaWorkersGetThreadCount(), 0u);
    EXPECT_EQ(KaWorkersGetAPI().run, nullptr);
    delete pool;
}

TEST(KaWorkers, AWaveRunsOnAtMostTheThreadsItIsGiven)
{
    // Three workers and the caller, but a wave limited to 2 threads uses the
    // caller and one helper, and a limit of 1 keeps it on the caller.
    ZkThreadPool *pool = ZkThreadPool::createNew(3, "limit");
    {
        ZkThreadPoolWorkers workers(pool);
        workers.install();
        for (unsigned limit : {1u, 2u}) {
            std::vector<Slot> slots(64);
            std::vector<KaWorkUnit> units = unitsFor(slots);
            for (int wave = 1; wave <= 5; ++wave) {
                KaWorkersRunOn(units.data(), 64, limit);
                for (Slot &s : slots) {
                    EXPECT_EQ(s.calls.load(), wave) << limit;
                    EXPECT_LT(s.worker.load(), limit) << limit;
                    if (limit == 1) {
                        EXPECT_EQ(s.thread.load(), std::this_thread::get_id());
                    }
                }
            }
        }
        workers.uninstall();
    }
    delete pool;
}

TEST(KaWorkers, PoolWithoutWorkersLeavesTheWaveToTheCaller)
{
    ZkThreadPool *pool = ZkThreadPool::createNew(0, "empty");
    ZkThreadPoolWorkers workers(pool);
    workers.install();
    std::vector<Slot> slots(4);
    std::vector<KaWorkUnit> units = unitsFor(slots);
    KaWorkersRun(units.data(), 4);
    for (Slot &s : slots)
        EXPECT_EQ(s.thread.load(), std::this_thread::get_id());
    workers.uninstall();
    delete pool;
}

// A unit that starts a wave of its own: it must run on its worker, not wait
// for the pool it occupies.
struct Nested {
    std::vector<Slot> inner = std::vector<Slot>(3);
    std::vector<KaWorkUnit> units;
};

void startNestedWave(void *argument, unsigned)
{
    Nested *n = static_cast<Nested *>(argument);
    KaWorkersRun(n->units.data(), static_cast<int>(n->units.size()));
}

TEST(KaWorkers, WaveStartedInsideAWaveRunsOnItsCaller)
{
    ZkThreadPool *pool = ZkThreadPool::createNew(1, "nested");
    ZkThreadPoolWorkers workers(pool);
    workers.install();
    Nested nested;
    nested.units = unitsFor(nested.inner);
    KaWorkUnit outer = {startNestedWave, &nested};
    KaWorkersRun(&outer, 1);
    for (Slot &s : nested.inner)
        EXPECT_EQ(s.calls.load(), 1);
    workers.uninstall();
    delete pool;
}

} // namespace

} // namespace test_workers
