#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "api/foundation/zksmartthread.h"
#include "kaglobals/include/kamessage.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_smartthread {

namespace {

using Zk::ZkSmartThread;

// Counts pieces of work; stops by itself after `limit` pieces (0 = never).
class Counter : public ZkSmartThread {
public:
    explicit Counter(int limit = 0) : mLimit(limit) {}
    std::atomic<int> pieces{0};
    std::atomic<bool> sawId{false};

protected:
    bool run() override
    {
        sawId.store(getThreadId() != nullptr);
        int n = pieces.fetch_add(1) + 1;
        Zk::ZkThreadMicroSleep(50);
        return mLimit == 0 || n < mLimit;
    }

private:
    int mLimit;
};

template <typename Condition>
void waitFor(Condition condition)
{
    while (!condition())
        Zk::ZkThreadMicroSleep(100);
}

TEST(ZkSmartThread, StopReturnsOnlyAfterTheThreadEnded)
{
    for (int i = 0; i < 20; ++i) {
        Counter *counter = new Counter;
        EXPECT_TRUE(counter->start());
        EXPECT_TRUE(counter->start()); // already running
        counter->stop();               // even right after start
        EXPECT_EQ(counter->getThreadState(), ZkSmartThread::kStopped);
        EXPECT_EQ(counter->getThreadId(), nullptr);
        counter->destroy(); // ASan: no use after free by a late thread
    }
}

TEST(ZkSmartThread, PausedThreadHoldsStillThenStopResumesAndRestarts)
{
    Counter *counter = new Counter;
    counter->start();
    waitFor([&] { return counter->pieces.load() > 0; });
    EXPECT_TRUE(counter->sawId.load());
    counter->pause(true);
    EXPECT_EQ(counter->getThreadState(), ZkSmartThread::kPaused);
    const int held = counter->pieces.load();
    Zk::ZkThreadMicroSleep(2000);
    EXPECT_EQ(counter->pieces.load(), held); // no piece runs while paused
    counter->pause(true);                    // already paused: nothing
    counter->stop();                         // resumes, then ends after at most one piece
    EXPECT_EQ(counter->getThreadState(), ZkSmartThread::kStopped);
    EXPECT_LE(counter->pieces.load(), held + 1);
    EXPECT_TRUE(counter->start());
    waitFor([&] { return counter->pieces.load() > held + 1; });
    counter->destroy(); // stops a running thread first
}

TEST(ZkSmartThread, RunReturningFalseEndsTheThreadAndItCanStartAgain)
{
    Counter *counter = new Counter(3);
    counter->start();
    waitFor([&] { return counter->getThreadState() == ZkSmartThread::kStopped; });
    EXPECT_EQ(counter->pieces.load(), 3);
    counter->start();
    waitFor([&] { return counter->getThreadState() == ZkSmartThread::kStopped; });
    EXPECT_EQ(counter->pieces.load(), 4); // the limit is already passed: one piece
    counter->destroy();
}

class Thrower : public ZkSmartThread {
protected:
    bool run() override { throw std::runtime_error("bad piece"); }
};

std::string gWarnings;
void captureWarning(int, const char *text) { gWarnings += text; }

TEST(ZkSmartThread, ExceptionEndsTheThreadWithAWarning)
{
    gWarnings.clear();
    KaOutputFunction old = KaSetWarningOutput(captureWarning);
    Thrower *thrower = new Thrower;
    thrower->start();
    waitFor([&] { return thrower->getThreadState() == ZkSmartThread::kStopped; });
    thrower->destroy();
    KaSetWarningOutput(old);
    EXPECT_NE(gWarnings.find("ZkSmartThread exception thrown in thread: bad piece\n"), std::string::npos);
}

int gFatalCalls = 0;
void returningFatal(int, const char *, va_list) { ++gFatalCalls; }

// Deletes itself without destroy(): the base destructor must assert.
class Careless : public Counter {
public:
    void deleteDirectly() { delete this; }
};

TEST(ZkSmartThread, DeletingARunningThreadAssertsAndStillStopsIt)
{
    gFatalCalls = 0;
    KaMessageHandler old = KaSetFatalErrorHandler(returningFatal);
    Careless *careless = new Careless;
    careless->start();
    waitFor([&] { return careless->pieces.load() > 0; });
    careless->pause(true); // no piece runs while the object is torn down
    careless->deleteDirectly();
    KaSetFatalErrorHandler(old);
    EXPECT_EQ(gFatalCalls, 1);
}

} // namespace

} // namespace test_smartthread
