/*
 * Tests of the ZkThread wrappers. ZkThreadKill is expected to refuse to end a thread, to warn, and
 * to leave a stop request that the thread itself obeys. Other tests cover re-entrant locking,
 * try-lock results seen from another thread, and condition waits that release their mutex and keep
 * an unmatched signal. Warnings are collected by swapping in an output function for the duration
 * of a call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "api/foundation/zkthread.h"
#include "kaglobals/include/kamessage.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_thread {

namespace {

using namespace Zk;

// The thread marks itself as running, then polls for a stop request every 100 microseconds. It
// ends only when asked to stop.
unsigned untilAskedToStop(void *argument)
{
    static_cast<std::atomic<bool> *>(argument)->store(true);
    while (!ZkThreadStopRequested())
        ZkThreadMicroSleep(100);
    return 0;
}

// Collects the text of each warning while captureWarning is installed as the output.
std::string gWarnings;
void captureWarning(int, const char *text) { gWarnings += text; }

TEST(ZkThread, KillAsksTheThreadToStopAndSaysItDidNotEndIt)
{
    std::atomic<bool> running{false};
    ZkThread *thread = ZkThreadCreate(untilAskedToStop, &running);
    ASSERT_NE(thread, nullptr);
    gWarnings.clear();
    // The previous output is restored before the checks, so only the kill's warning is collected.
    KaOutputFunction old = KaSetWarningOutput(captureWarning);
    EXPECT_FALSE(ZkThreadKill(thread));
    KaSetWarningOutput(old);
    EXPECT_NE(gWarnings.find("ZkThreadKill: "), std::string::npos);
    // The join succeeds because the kill left a stop request that the thread's loop answers.
    EXPECT_TRUE(ZkThreadJoin(thread)); // it stops by itself
    EXPECT_FALSE(ZkThreadKill(nullptr));
    EXPECT_NE(ZkThreadGetID(), nullptr);
    EXPECT_GE(ZkThreadGetCPUCount(), 1u);
}

TEST(ZkThread, MutexResultCodesFollowTheirOwner)
{
    ZkMutex *mutex = ZkMutexCreate();
    EXPECT_EQ(ZkMutexLock(mutex), 0);
    // The owner can try-lock a mutex it already holds and gets 0.
    EXPECT_EQ(ZkMutexTryLock(mutex), 0); // recursive for its owner
    std::atomic<int> otherTry{-1};
    struct Probe {
        ZkMutex *mutex;
        std::atomic<int> *result;
    } probe{mutex, &otherTry};
    // A lambda without captures converts to the plain function pointer the thread needs. The probe
    // stays alive until the join.
    ZkThread *other = ZkThreadCreate(
        [](void *p) -> unsigned {
            Probe *probe = static_cast<Probe *>(p);
            probe->result->store(ZkMutexTryLock(probe->mutex));
            return 0;
        },
        &probe);
    ZkThreadJoin(other);
    EXPECT_EQ(otherTry.load(), kZkWaitTimeout);
    // The two unlocks that balance the lock and the try-lock are each expected to return nonzero.
    // A third unlock, with no owner left, returns 0.
    EXPECT_NE(ZkMutexUnlock(mutex), 0);
    EXPECT_NE(ZkMutexUnlock(mutex), 0);
    EXPECT_EQ(ZkMutexUnlock(mutex), 0); // no longer owned
    ZkMutexDestroy(mutex);

    ZkThreadMutex *section = ZkThreadMutexCreate();
    // A thread mutex can also be locked twice by the same thread, and each lock is matched by an
    // unlock.
    EXPECT_EQ(ZkThreadMutexLock(section), 0);
    EXPECT_EQ(ZkThreadMutexLock(section), 0);
    EXPECT_EQ(ZkThreadMutexUnlock(section), 0);
    EXPECT_EQ(ZkThreadMutexUnlock(section), 0);
    ZkThreadMutexDestroy(section);
}

struct Handshake {
    ZkMutex *mutex;
    ZkConditionVariable *condition;
    std::atomic<int> stage{0};
};

unsigned signalLater(void *argument)
{
    Handshake *h = static_cast<Handshake *>(argument);
    // This lock blocks until the waiter's wait releases the mutex, so stage is set only while the
    // waiter is waiting.
    ZkMutexLock(h->mutex); // owned by the waiter until its wait releases it
    h->stage.store(1);
    ZkConditionVariableSignal(h->condition);
    ZkMutexUnlock(h->mutex);
    return 0;
}

TEST(ZkThread, ConditionWaitReleasesTheMutexAndSignalIsRemembered)
{
    Handshake h{ZkMutexCreate(), ZkConditionVariableCreate()};
    ZkMutexLock(h.mutex);
    ZkThread *signaller = ZkThreadCreate(signalLater, &h);
    ZkConditionVariableWait(h.condition, h.mutex); // would deadlock without the release
    EXPECT_EQ(h.stage.load(), 1);
    ZkMutexUnlock(h.mutex);
    ZkThreadJoin(signaller);

    // A signal with no waiter is expected to be kept. Without that, the wait below would block
    // forever.
    ZkConditionVariableSignal(h.condition); // nobody waits: kept for the next wait
    ZkMutexLock(h.mutex);
    ZkConditionVariableWait(h.condition, h.mutex);
    ZkMutexUnlock(h.mutex);
    ZkConditionVariableBroadcast(h.condition); // nobody waits: forgotten
    ZkConditionVariableDestroy(h.condition);
    ZkMutexDestroy(h.mutex);
}

} // namespace

} // namespace test_thread
