/*
 * Builds the mutex, event and semaphore each on its own std::mutex and condition variable, which
 * guard all of that object's fields. The recursive mutex keeps an owner and a depth and sleeps on
 * its condition until the depth is zero. Events count pulses so that a one-shot pulse reaches only
 * threads already waiting. PlEventWaitUnlocking is the one place that holds two inner locks, the
 * event's and then the mutex's. Word waits go straight to the futex system call and keep no state.
 */
#include "platform/plsync.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

struct PlMutex {
    std::mutex lock;
    std::condition_variable released;
    std::thread::id owner;
    unsigned depth = 0;
};

// Pulses are counted so that a waiter can tell whether one happened since it
// began to wait; `pulseTokens` says how many of those early waiters it frees.
struct PlEvent {
    std::mutex lock;
    std::condition_variable changed;
    bool manualReset = false;
    bool set = false;
    unsigned waiters = 0;
    unsigned long long pulses = 0;
    unsigned pulseTokens = 0;
};

struct PlSemaphore {
    std::mutex lock;
    std::condition_variable released;
    long count = 0;
    long maximum = 0;
};

namespace {

// Waits on condition until ready() holds or the time-out passes.
template <typename Lock, typename Ready>
bool waitUntil(std::condition_variable &condition, Lock &lock, long timeoutMilliseconds, Ready ready)
{
    // A negative time-out blocks on the predicate, which also absorbs spurious wake-ups; wait_for
    // returns the predicate's value, so false means the time ran out with the condition still
    // false.
    if (timeoutMilliseconds < 0) {
        condition.wait(lock, ready);
        return true;
    }
    return condition.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), ready);
}

bool unlockOwned(PlMutex *mutex)
{
    std::lock_guard<std::mutex> guard(mutex->lock);
    if (mutex->depth == 0 || mutex->owner != std::this_thread::get_id())
        return false;
    if (--mutex->depth == 0) {
        mutex->owner = std::thread::id();
        // notify_one is enough: only PlMutexLock waits on released, and one thread can take the
        // freed mutex.
        mutex->released.notify_one();
    }
    return true;
}

// The event's wait, with its lock held. Consumes an auto-reset signal or a
// pulse token meant for this waiter.
bool waitEvent(PlEvent *event, std::unique_lock<std::mutex> &lock, long timeoutMilliseconds)
{
    if (event->set) {
        if (!event->manualReset)
            event->set = false;
        return true;
    }
    // seen records the pulse count at entry; a pulse is honoured only once the count has moved
    // past it, so a thread arriving after a pulse cannot claim its leftover tokens.
    const unsigned long long seen = event->pulses;
    ++event->waiters;
    bool woken = waitUntil(event->changed, lock, timeoutMilliseconds, [&] {
        return event->set || (event->pulses != seen && event->pulseTokens > 0);
    });
    --event->waiters;
    if (!woken)
        return false;
    if (event->set) {
        if (!event->manualReset)
            event->set = false;
    } else {
        // A pulse on an auto-reset event with three waiters sets one token: the first waiter to
        // retake the lock takes it, and the two others see zero tokens and keep waiting; a
        // manual-reset pulse gives three tokens, one each.
        --event->pulseTokens;
    }
    return true;
}

} // namespace

PlMutex *PlMutexCreate(void) { return new (std::nothrow) PlMutex; }

void PlMutexDestroy(PlMutex *mutex) { delete mutex; }

bool PlMutexLock(PlMutex *mutex)
{
    if (!mutex)
        return false;
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex->lock);
    // Recursion only deepens the count; as many unlocks bring it back to zero.
    if (mutex->depth > 0 && mutex->owner == self) {
        ++mutex->depth;
        return true;
    }
    mutex->released.wait(lock, [&] { return mutex->depth == 0; });
    mutex->owner = self;
    mutex->depth = 1;
    return true;
}

bool PlMutexTryLock(PlMutex *mutex)
{
    if (!mutex)
        return false;
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(mutex->lock);
    // Depth 0 and the caller's own ownership both succeed, so this covers first acquisition and
    // recursion alike.
    if (mutex->depth > 0 && mutex->owner != self)
        return false;
    mutex->owner = self;
    ++mutex->depth;
    return true;
}

bool PlMutexUnlock(PlMutex *mutex) { return mutex && unlockOwned(mutex); }

PlEvent *PlEventCreate(bool manualReset, bool initiallySet)
{
    PlEvent *event = new (std::nothrow) PlEvent;
    if (event) {
        event->manualReset = manualReset;
        event->set = initiallySet;
    }
    return event;
}

void PlEventDestroy(PlEvent *event) { delete event; }

bool PlEventSet(PlEvent *event)
{
    if (!event)
        return false;
    std::lock_guard<std::mutex> guard(event->lock);
    event->set = true;
    event->changed.notify_all();
    return true;
}

bool PlEventReset(PlEvent *event)
{
    if (!event)
        return false;
    std::lock_guard<std::mutex> guard(event->lock);
    event->set = false;
    return true;
}

bool PlEventPulse(PlEvent *event)
{
    if (!event)
        return false;
    std::lock_guard<std::mutex> guard(event->lock);
    // A pulse always leaves the event reset, even with no waiters, when no pulse is counted.
    event->set = false;
    if (event->waiters > 0) {
        ++event->pulses;
        event->pulseTokens = event->manualReset ? event->waiters : 1u;
        event->changed.notify_all();
    }
    return true;
}

bool PlEventWait(PlEvent *event, long timeoutMilliseconds)
{
    if (!event)
        return false;
    std::unique_lock<std::mutex> lock(event->lock);
    return waitEvent(event, lock, timeoutMilliseconds);
}

bool PlEventWaitUnlocking(PlEvent *event, PlMutex *mutex)
{
    if (!event || !mutex)
        return false;
    {
        // Holding the event's lock while the mutex is given up closes the gap
        // in which a set or pulse could be missed.
        std::unique_lock<std::mutex> lock(event->lock);
        // unlockOwned takes the mutex's inner lock while the event's is held; when the caller does
        // not own the mutex, the scope drops the event lock and nothing waits.
        if (!unlockOwned(mutex))
            return false;
        waitEvent(event, lock, -1);
    }
    return PlMutexLock(mutex);
}

bool PlEventIsSet(PlEvent *event)
{
    if (!event)
        return false;
    std::lock_guard<std::mutex> guard(event->lock);
    return event->set;
}

unsigned PlEventWaiterCount(PlEvent *event)
{
    if (!event)
        return 0;
    std::lock_guard<std::mutex> guard(event->lock);
    return event->waiters;
}

PlSemaphore *PlSemaphoreCreate(long initialCount, long maximumCount)
{
    // A maximum below 1 or an initial count outside 0..maximum yields null, as an allocation
    // failure does.
    if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount)
        return nullptr;
    PlSemaphore *semaphore = new (std::nothrow) PlSemaphore;
    if (semaphore) {
        semaphore->count = initialCount;
        semaphore->maximum = maximumCount;
    }
    return semaphore;
}

void PlSemaphoreDestroy(PlSemaphore *semaphore) { delete semaphore; }

bool PlSemaphoreRelease(PlSemaphore *semaphore, long count)
{
    if (!semaphore || count < 1)
        return false;
    std::lock_guard<std::mutex> guard(semaphore->lock);
    // Written as a difference so it cannot overflow: with maximum 5 and count 3, releasing 3 fails
    // because 3 > 2, and the count stays 3.
    if (count > semaphore->maximum - semaphore->count)
        return false;
    semaphore->count += count;
    // One new count can satisfy one waiter; larger releases wake all, and each rechecks the count
    // under the lock.
    if (count == 1)
        semaphore->released.notify_one();
    else
        semaphore->released.notify_all();
    return true;
}

bool PlSemaphoreWait(PlSemaphore *semaphore, long timeoutMilliseconds)
{
    if (!semaphore)
        return false;
    std::unique_lock<std::mutex> lock(semaphore->lock);
    if (!waitUntil(semaphore->released, lock, timeoutMilliseconds, [&] { return semaphore->count > 0; }))
        return false;
    --semaphore->count;
    return true;
}

// The kernel compares and sleeps on the 32-bit word itself; an atomic of an
// unsigned is that word (lock-free, no extra state).
static_assert(sizeof(std::atomic<unsigned>) == 4 && std::atomic<unsigned>::is_always_lock_free,
              "the futex word must be a plain 32-bit integer");

void PlWordWait(const std::atomic<unsigned> *word, unsigned expected, long timeoutMilliseconds)
{
    if (!word)
        return;
    timespec timeout;
    timespec *limit = nullptr;
    if (timeoutMilliseconds >= 0) {
        // 2500 ms becomes 2 s and 500000000 ns; FUTEX_WAIT takes this as a relative interval, and
        // a null limit sleeps until woken.
        timeout.tv_sec = static_cast<time_t>(timeoutMilliseconds / 1000);
        timeout.tv_nsec = (timeoutMilliseconds % 1000) * 1000000L;
        limit = &timeout;
    }
    // Returns at once when the word no longer equals expected; the result is ignored, so callers
    // cannot tell a wake from a time-out.
    syscall(SYS_futex, reinterpret_cast<const unsigned *>(word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
}

void PlWordWake(const std::atomic<unsigned> *word, int count)
{
    if (!word)
        return;
    // A count below 1 becomes INT_MAX, which wakes every waiter on the word.
    syscall(SYS_futex, reinterpret_cast<const unsigned *>(word), FUTEX_WAKE_PRIVATE, count < 1 ? INT_MAX : count,
            nullptr, nullptr, 0);
}

// Other architectures get an empty function.
void PlCpuRelax(void)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
