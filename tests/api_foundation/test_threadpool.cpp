#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/foundation/zkthread.h"
#include "api/foundation/zkthreadpool.h"
#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "platform/plthread.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_threadpool {

namespace {

using Zk::ZkThreadPool;

// Counts its calls and remembers the worker of the last one.
class CountingUnit : public ZkThreadPool::WorkUnit {
public:
    void execute(unsigned workerIndex) override
    {
        calls.fetch_add(1);
        worker.store(static_cast<int>(workerIndex));
    }
    void discard() override { discards.fetch_add(1); }
    std::atomic<int> calls{0};
    std::atomic<int> worker{-1};
    std::atomic<int> discards{0};
};

struct PoolDeleter {
    void operator()(ZkThreadPool *pool) const { delete pool; }
};
typedef std::unique_ptr<ZkThreadPool, PoolDeleter> PoolPtr;

std::vector<ZkThreadPool::WorkUnit *> pointers(std::vector<CountingUnit> &units)
{
    std::vector<ZkThreadPool::WorkUnit *> out;
    for (CountingUnit &u : units)
        out.push_back(&u);
    return out;
}

TEST(ZkThreadPool, WavesLargerThanThePoolRunEveryUnitOnce)
{
    PoolPtr pool(ZkThreadPool::createNew(2, "wave"));
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->getThreadCount(), 2u);
    std::vector<CountingUnit> units(10);
    for (int wave = 1; wave <= 3; ++wave) {
        for (CountingUnit &u : units)
            EXPECT_TRUE(pool->addSerial(&u));
        EXPECT_TRUE(pool->startSerial());
        pool->waitForCompletion();
        for (CountingUnit &u : units) {
            EXPECT_EQ(u.calls.load(), wave); // all done when the wait returns
            EXPECT_TRUE(u.worker.load() == 0 || u.worker.load() == 1);
        }
    }
    std::vector<ZkThreadPool::WorkUnit *> list = pointers(units);
    EXPECT_TRUE(pool->addWorkUnits(list.data(), static_cast<int>(list.size())));
    pool->waitForCompletion();
    for (CountingUnit &u : units)
        EXPECT_EQ(u.calls.load(), 4);
}

TEST(ZkThreadPool, EmptyStartReturnsFalseAndWaitReturnsAtOnce)
{
    PoolPtr pool(ZkThreadPool::createNew(2, nullptr));
    EXPECT_FALSE(pool->startSerial());
    pool->waitForCompletion();
    EXPECT_STREQ(pool->getName(), "");
    EXPECT_FALSE(pool->addSerial(nullptr));
    EXPECT_FALSE(pool->addWorkUnit(nullptr));
}

TEST(ZkThreadPool, PoolWithoutWorkersRunsUnitsOnTheCaller)
{
    PoolPtr pool(ZkThreadPool::createNew(0, "none"));
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->getThreadCount(), 0u);
    std::vector<CountingUnit> units(5);
    for (CountingUnit &u : units)
        pool->addSerial(&u);
    EXPECT_TRUE(pool->startSerial());
    for (CountingUnit &u : units) {
        EXPECT_EQ(u.calls.load(), 1); // already ran, before any wait
        EXPECT_EQ(u.worker.load(), 0);
    }
    pool->waitForCompletion();
    CountingUnit single;
    EXPECT_TRUE(pool->addWorkUnit(&single));
    pool->waitForCompletion();
    EXPECT_EQ(single.calls.load(), 1);
}

// Holds its worker until released, so the test controls what is still queued.
class GateUnit : public ZkThreadPool::WorkUnit {
public:
    void execute(unsigned) override
    {
        started.store(true);
        while (!open.load())
            PlThreadMicroSleep(100);
    }
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
};

// A pool of one worker held by a gate, with three started units queued
// behind it (the only worker is busy: they stay queued).
struct HeldPool {
    ZkThreadPool *pool;
    GateUnit gate;
    std::vector<CountingUnit> queued{3};
    explicit HeldPool(const char *name) : pool(ZkThreadPool::createNew(1, name))
    {
        pool->addWorkUnit(&gate);
        while (!gate.started.load())
            PlThreadMicroSleep(100);
        for (CountingUnit &u : queued)
            pool->addWorkUnit(&u);
    }
};

TEST(ZkThreadPool, DeletingPoolDiscardsQueuedUnitsAndDeletesNone)
{
    HeldPool held("discard");
    ZkThreadPool *pool = held.pool;
    std::vector<CountingUnit> &queued = held.queued;
    held.gate.open.store(true);
    pool->shutdown(); // may race the worker for the queued units
    delete pool;      // shutdown again: nothing left to do
    for (CountingUnit &u : queued)
        EXPECT_EQ(u.calls.load() + u.discards.load(), 1); // each ran or was discarded, never both
}

TEST(ZkThreadPool, ShutdownWakesAThreadWaitingForCompletion)
{
    // The waiter waits for the gate's unit and the three queued behind it;
    // shutdown discards the queued ones, so only shutdown can end the wait.
    HeldPool held("waiter");
    ZkThreadPool *pool = held.pool;
    std::promise<void> returned;
    std::future<void> waited = returned.get_future();
    std::thread waiter([&] {
        pool->waitForCompletion();
        returned.set_value();
    });
    PlThreadMicroSleep(50000); // the waiter is asleep by now
    std::thread stopper([&] { pool->shutdown(); });
    PlThreadMicroSleep(20000); // shutdown is waiting for the held worker
    held.gate.open.store(true);
    stopper.join();
    const bool woke = waited.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(woke) << "the waiter still sleeps after shutdown";
    if (!woke) {
        waiter.detach(); // the pool stays alive for the stuck thread
        return;
    }
    waiter.join();
    delete pool;
    for (CountingUnit &u : held.queued)
        EXPECT_EQ(u.calls.load() + u.discards.load(), 1);
}

TEST(ZkThreadPool, WithdrawnUnitsLeaveTheWaveUnrunAndUndiscarded)
{
    // The only worker is held by a gate, so the next three started units
    // stay queued: withdrawing takes exactly those back, and the wait then
    // ends with the gate's unit alone.
    HeldPool held("withdraw");
    ZkThreadPool *pool = held.pool;
    std::vector<CountingUnit> &queued = held.queued;
    EXPECT_EQ(pool->withdrawStarted(), 3);
    EXPECT_EQ(pool->withdrawStarted(), 0);
    held.gate.open.store(true);
    pool->waitForCompletion();
    // The queue is empty and nothing pends: the pool takes the next wave.
    std::vector<CountingUnit> next(4);
    std::vector<ZkThreadPool::WorkUnit *> p = pointers(next);
    EXPECT_TRUE(pool->addWorkUnits(p.data(), 4));
    pool->waitForCompletion();
    delete pool;
    for (CountingUnit &u : queued) {
        EXPECT_EQ(u.calls.load(), 0);
        EXPECT_EQ(u.discards.load(), 0);
    }
    for (CountingUnit &u : next)
        EXPECT_EQ(u.calls.load(), 1);
}

TEST(ZkThreadPool, UnitsNeverStartedAreDiscardedWhenThePoolGoes)
{
    ZkThreadPool *pool = ZkThreadPool::createNew(2, "discard");
    std::vector<CountingUnit> queued(3);
    for (CountingUnit &u : queued)
        pool->addSerial(&u);
    delete pool;
    for (CountingUnit &u : queued) {
        EXPECT_EQ(u.discards.load(), 1);
        EXPECT_EQ(u.calls.load(), 0);
    }
}

// Reads the worker's own name and processor mask while running on it.
class InspectUnit : public ZkThreadPool::WorkUnit {
public:
    void execute(unsigned workerIndex) override
    {
        PlThreadGetCurrentName(name, sizeof name);
        processors = PlThreadCurrentAffinityCount();
        index = workerIndex;
    }
    char name[32] = {0};
    unsigned processors = 0;
    unsigned index = 0;
};

TEST(ZkThreadPool, WorkersAreNamedAndPinnedWhileAffinityIsOn)
{
    PoolPtr pool(ZkThreadPool::createNew(4, "pool"));
    EXPECT_TRUE(pool->isAffinityEnabled());
    // Units go to whichever worker is free, so run waves until every worker
    // has been seen.
    std::set<std::string> names;
    for (int wave = 0; wave < 1000 && names.size() < 4; ++wave) {
        std::vector<InspectUnit> units(8);
        for (InspectUnit &u : units)
            pool->addSerial(&u);
        pool->startSerial();
        pool->waitForCompletion();
        for (InspectUnit &u : units) {
            EXPECT_EQ(std::string(u.name), "pool" + std::to_string(u.index));
            EXPECT_EQ(u.processors, 1u);
            names.insert(u.name);
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"pool0", "pool1", "pool2", "pool3"}));
    pool->setAffinityEnabled(true); // unchanged: nothing happens
    pool->setAffinityEnabled(false);
    EXPECT_FALSE(pool->isAffinityEnabled());
    InspectUnit free;
    pool->addWorkUnit(&free);
    pool->waitForCompletion();
    EXPECT_EQ(free.processors, PlProcessorCount());
}

TEST(ZkThreadPool, RepeatedCreateAndDestroyLeavesNothingBehind)
{
    for (int i = 0; i < 20; ++i) {
        ZkThreadPool *pool = ZkThreadPool::createNew(static_cast<unsigned>(i % 4), "cycle");
        CountingUnit unit;
        if (i % 2) {
            pool->addSerial(&unit);
            pool->startSerial();
            pool->waitForCompletion();
            EXPECT_EQ(unit.calls.load(), 1);
        }
        delete pool; // LeakSanitizer checks threads and records at exit
    }
}

class ThrowingUnit : public ZkThreadPool::WorkUnit {
public:
    void execute(unsigned) override { throw std::runtime_error("boom"); }
};

std::string gWarnings;
void captureWarning(int, const char *text) { gWarnings += text; }

TEST(ZkThreadPool, ExceptionOfAUnitIsReportedAndCountsAsFinished)
{
    gWarnings.clear();
    KaOutputFunction old = KaSetWarningOutput(captureWarning);
    PoolPtr pool(ZkThreadPool::createNew(2, "throw"));
    ThrowingUnit unit;
    CountingUnit other;
    pool->addSerial(&unit);
    pool->addSerial(&other);
    pool->startSerial();
    pool->waitForCompletion();
    KaSetWarningOutput(old);
    EXPECT_EQ(other.calls.load(), 1);
    EXPECT_NE(gWarnings.find("ZkThreadPool: exception thrown by a work unit: boom"), std::string::npos);
}

int gFatalCalls = 0;
std::string gFatalText;
void returningFatal(int, const char *format, va_list) { ++gFatalCalls; gFatalText = format; }

TEST(ZkThreadPool, AddSerialWhileProcessingIsFatalInDebug)
{
    gFatalCalls = 0;
    PoolPtr pool(ZkThreadPool::createNew(1, "serial"));
    GateUnit gate;
    pool->addSerial(&gate);
    pool->startSerial();
    KaMessageHandler old = KaSetFatalErrorHandler(returningFatal);
    CountingUnit late;
    pool->addSerial(&late);
    KaSetFatalErrorHandler(old);
    gate.open.store(true);
    pool->waitForCompletion();
    pool->startSerial(); // the late unit still runs, with a sound pending count
    pool->waitForCompletion();
    EXPECT_EQ(late.calls.load(), 1);
#if KA_DEBUG
    EXPECT_EQ(gFatalCalls, 1);
    EXPECT_EQ(gFatalText, "addSerial cannot be called while processing.");
#else
    EXPECT_EQ(gFatalCalls, 0);
#endif
}

} // namespace

} // namespace test_threadpool
