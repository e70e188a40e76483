/*
 * Exercises the platform thread and sync layer: joining and exit codes, self-join refusal, early
 * exit, cooperative stop, thread names, word waits, recursive mutexes, auto- and manual-reset
 * events, pulses and bounded semaphores. Threads hand state to the test through small structs and
 * atomics. Where ordering matters, they block on a manual-reset event until the test has finished
 * its side. The waitFor helper polls instead of sleeping a fixed time, so the tests do not depend
 * on timing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/plsync.h"
#include "platform/plthread.h"

namespace {

unsigned returnSeven(void *) { return 7; }

TEST(PlThread, JoinReturnsExitCodeAndRefusesSelf)
{
    PlThread *thread = PlThreadCreate(returnSeven, nullptr);
    ASSERT_NE(thread, nullptr);
    unsigned code = 0;
    EXPECT_TRUE(PlThreadJoin(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_FALSE(PlThreadJoin(nullptr, &code));
    EXPECT_EQ(PlThreadCreate(nullptr, nullptr), nullptr);
}

struct SelfJoin {
    PlThread *self = nullptr;
    PlEvent *ready = nullptr;
    bool refused = false;
};

unsigned joinSelf(void *argument)
{
    SelfJoin *s = static_cast<SelfJoin *>(argument);
    // Waits for the test to signal, because s->self is assigned only after PlThreadCreate returns
    // and the thread may start before that.
    PlEventWait(s->ready, -1);
    // Counts as refused only if the join fails while the handle really is this thread's own.
    s->refused = !PlThreadJoin(s->self, nullptr) && PlThreadIsCurrent(s->self);
    return 0;
}

TEST(PlThread, ThreadCannotJoinItself)
{
    SelfJoin s;
    // Manual-reset and created unset, as the later event test shows for these two arguments.
    s.ready = PlEventCreate(true, false);
    s.self = PlThreadCreate(joinSelf, &s);
    ASSERT_NE(s.self, nullptr);
    PlEventSet(s.ready);
    EXPECT_TRUE(PlThreadJoin(s.self, nullptr));
    EXPECT_TRUE(s.refused);
    PlEventDestroy(s.ready);
}

unsigned exitEarly(void *argument)
{
    static_cast<std::atomic<int> *>(argument)->store(1);
    // The flag is stored before the exit, so a flag of 1 with code 3 shows the function ran up to
    // PlThreadExit.
    PlThreadExit(3);
}

unsigned pollStop(void *argument)
{
    std::atomic<int> *polls = static_cast<std::atomic<int> *>(argument);
    while (!PlThreadStopRequested()) {
        polls->fetch_add(1);
        PlThreadMicroSleep(100);
    }
    return 5;
}

TEST(PlThread, ExitAndCooperativeStop)
{
    std::atomic<int> flag{0};
    PlThread *thread = PlThreadCreate(exitEarly, &flag);
    unsigned code = 0;
    ASSERT_TRUE(PlThreadJoin(thread, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(flag.load(), 1);

    std::atomic<int> polls{0};
    thread = PlThreadCreate(pollStop, &polls);
    // Waits until the loop has polled once, so the stop request reaches a thread that is already
    // running.
    while (polls.load() == 0)
        PlThreadMicroSleep(100);
    PlThreadRequestStop(thread);
    ASSERT_TRUE(PlThreadJoin(thread, &code));
    EXPECT_EQ(code, 5u);
    // The stop request went to the other thread, so it does not show on the caller.
    EXPECT_FALSE(PlThreadStopRequested()); // not on this thread
}

struct Named {
    char name[32];
    PlEvent *named;
};

unsigned readName(void *argument)
{
    Named *n = static_cast<Named *>(argument);
    // Reads the name only after the test has set it, otherwise the read could see the name from
    // before.
    PlEventWait(n->named, -1);
    PlThreadGetCurrentName(n->name, sizeof n->name);
    return 0;
}

TEST(PlThread, NamesAreCutToFifteenCharacters)
{
    Named n = {{0}, PlEventCreate(true, false)};
    PlThread *thread = PlThreadCreate(readName, &n);
    // The name has twenty characters; only the first fifteen are expected back.
    EXPECT_TRUE(PlThreadSetName(thread, "ZkFrame ThreadPool12"));
    PlEventSet(n.named);
    PlThreadJoin(thread, nullptr);
    EXPECT_STREQ(n.name, "ZkFrame ThreadP");
    PlEventDestroy(n.named);
}

unsigned noop(void *) { return 0; }

TEST(PlThread, ReleasedThreadRunsToItsEndWithoutLeaking)
{
    // The handle is released while the thread may still be running, so the thread must finish on
    // its own.
    PlThreadRelease(PlThreadCreate(noop, nullptr));
    PlThreadRelease(nullptr); // LeakSanitizer checks the record at exit
    EXPECT_GE(PlProcessorCount(), 1u);
}

TEST(PlSync, WordWaitSleepsUntilTheWordChangesAndIsWoken)
{
    std::atomic<unsigned> word{0};
    PlWordWait(&word, 1, -1);  // the word differs: returns at once
    PlWordWait(&word, 0, 1);   // the time-out ends the wait
    // With a null word the wait returns even with no time-out, and the wake does nothing.
    PlWordWait(nullptr, 0, -1);
    PlWordWake(nullptr, 1);
    // A waiter re-checks in a loop (wake-ups may be spurious) until it sees 1.
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        while (word.load() == 0)
            PlWordWait(&word, 0, -1);
        done.store(true);
    });
    // The word is stored before the wake, so a woken waiter that re-checks sees 1 and leaves its
    // loop.
    word.store(1);
    PlWordWake(&word, 1);
    waiter.join();
    EXPECT_TRUE(done.load());
}

TEST(PlSync, RecursiveMutexKnowsItsOwner)
{
    PlMutex *mutex = PlMutexCreate();
    // Unlocking fails for a caller that does not hold the lock.
    EXPECT_FALSE(PlMutexUnlock(mutex)); // not owned
    EXPECT_TRUE(PlMutexLock(mutex));
    EXPECT_TRUE(PlMutexTryLock(mutex)); // recursive
    EXPECT_TRUE(PlMutexUnlock(mutex));
    EXPECT_TRUE(PlMutexUnlock(mutex));
    // Two acquisitions take two unlocks; a third unlock finds the mutex unowned.
    EXPECT_FALSE(PlMutexUnlock(mutex));
    EXPECT_FALSE(PlMutexLock(nullptr));
    PlMutexDestroy(mutex);
}

TEST(PlSync, AutoResetEventIsConsumedByOneWait)
{
    PlEvent *event = PlEventCreate(false, false);
    // Created unset, so a zero time-out poll fails.
    EXPECT_FALSE(PlEventWait(event, 0));
    PlEventSet(event);
    EXPECT_TRUE(PlEventWait(event, 0));
    EXPECT_FALSE(PlEventWait(event, 0));
    PlEventPulse(event); // nobody waits: nothing remembered
    EXPECT_FALSE(PlEventWait(event, 0));
    PlEventDestroy(event);

    // Created set; a manual-reset event stays set after a successful wait.
    PlEvent *manual = PlEventCreate(true, true);
    EXPECT_TRUE(PlEventWait(manual, 0));
    EXPECT_TRUE(PlEventIsSet(manual));
    PlEventReset(manual);
    EXPECT_FALSE(PlEventWait(manual, 0));
    PlEventDestroy(manual);
}

struct Waiter {
    PlEvent *event;
    std::atomic<int> *released;
};

unsigned waitOnce(void *argument)
{
    Waiter *w = static_cast<Waiter *>(argument);
    PlEventWait(w->event, -1);
    w->released->fetch_add(1);
    return 0;
}

// Polls (no timing assumption) until the condition holds.
template <typename Condition>
void waitFor(Condition condition)
{
    while (!condition())
        PlThreadMicroSleep(200);
}

TEST(PlSync, PulseReleasesCurrentWaitersOnly)
{
    for (bool manualReset : {false, true}) {
        PlEvent *event = PlEventCreate(manualReset, false);
        std::atomic<int> released{0};
        Waiter w{event, &released};
        PlThread *a = PlThreadCreate(waitOnce, &w);
        PlThread *b = PlThreadCreate(waitOnce, &w);
        // Waits until both threads are blocked, so the pulse finds exactly two waiters.
        waitFor([&] { return PlEventWaiterCount(event) == 2; });
        PlEventPulse(event);
        // An auto-reset pulse frees one waiter and a manual-reset pulse frees both; e.g.
        // auto-reset gives 1 released, leaving 2 - 1 = 1 waiter.
        const int expected = manualReset ? 2 : 1;
        waitFor([&] { return released.load() == expected; });
        EXPECT_EQ(PlEventWaiterCount(event), 2u - expected);
        // A pulse leaves the event unset in both modes.
        EXPECT_FALSE(PlEventIsSet(event));
        PlEventSet(event); // free whoever still waits
        PlThreadJoin(a, nullptr);
        PlThreadJoin(b, nullptr);
        EXPECT_EQ(released.load(), 2);
        PlEventDestroy(event);
    }
}

TEST(PlSync, SemaphoreHonoursItsMaximum)
{
    // Starts at count 0 with a maximum of 3.
    PlSemaphore *s = PlSemaphoreCreate(0, 3);
    EXPECT_FALSE(PlSemaphoreWait(s, 0));
    EXPECT_TRUE(PlSemaphoreRelease(s, 3));
    // Going past the maximum fails and changes nothing: exactly three waits succeed afterwards.
    EXPECT_FALSE(PlSemaphoreRelease(s, 1));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(PlSemaphoreWait(s, 0));
    EXPECT_FALSE(PlSemaphoreWait(s, 0));
    PlSemaphoreDestroy(s);
    // An initial count above the maximum is refused at creation.
    EXPECT_EQ(PlSemaphoreCreate(4, 3), nullptr);
}

} // namespace
