#ifndef PLSYNC_H
#define PLSYNC_H

// Synchronisation objects of this platform over the C++ standard library:
// a recursive mutex that knows its owner, events (manual- or auto-reset, with
// an emulated one-shot pulse) and a counting semaphore. Every create returns
// null when memory runs out; every other call ignores a null object (and
// returns false where it returns anything). Time-outs are in milliseconds; a
// negative time-out waits for ever.

#include <atomic>

struct PlMutex;
struct PlEvent;
struct PlSemaphore;

// Recursive mutex: its owner may lock it again and must unlock it as often.
PlMutex *PlMutexCreate(void);
void PlMutexDestroy(PlMutex *mutex);
// Blocks until the calling thread owns the mutex.
bool PlMutexLock(PlMutex *mutex);
// Takes the mutex only when that needs no wait. True when taken.
bool PlMutexTryLock(PlMutex *mutex);
// Gives up one level of ownership. False (nothing changes) when the calling
// thread does not own the mutex.
bool PlMutexUnlock(PlMutex *mutex);

// Event. A manual-reset event stays set until reset and releases every
// waiter; an auto-reset event releases one waiter and resets itself, or, with
// no waiter, stays set until the next wait consumes it.
PlEvent *PlEventCreate(bool manualReset, bool initiallySet);
void PlEventDestroy(PlEvent *event);
bool PlEventSet(PlEvent *event);
bool PlEventReset(PlEvent *event);
// One-shot pulse: releases the threads waiting at this moment (one of them for
// an auto-reset event) and leaves the event reset; with no waiter nothing is
// remembered.
bool PlEventPulse(PlEvent *event);
// True when the event was (or became) set within the time-out.
bool PlEventWait(PlEvent *event, long timeoutMilliseconds);
// Releases one level of the calling thread's ownership of mutex and starts
// waiting on event in one step (no set or pulse can slip in between), then
// takes the mutex again. False, without waiting, when the calling thread does
// not own the mutex.
bool PlEventWaitUnlocking(PlEvent *event, PlMutex *mutex);
// True while the event is set (does not consume an auto-reset event).
bool PlEventIsSet(PlEvent *event);
// Threads blocked in a wait on the event at this moment (for diagnostics).
unsigned PlEventWaiterCount(PlEvent *event);

// Counting semaphore with a maximum count.
PlSemaphore *PlSemaphoreCreate(long initialCount, long maximumCount);
void PlSemaphoreDestroy(PlSemaphore *semaphore);
// Adds count (at least 1). False, nothing added, when the maximum would be exceeded.
bool PlSemaphoreRelease(PlSemaphore *semaphore, long count);
// Takes one count, waiting up to the time-out for one. True when taken.
bool PlSemaphoreWait(PlSemaphore *semaphore, long timeoutMilliseconds);

// Waiting on a word (a futex on Linux): the cheapest way to put a thread to
// sleep until another one changes a counter. PlWordWait sleeps while *word
// equals expected, up to the time-out; it also returns spuriously, so callers
// re-check their own condition in a loop. PlWordWake wakes up to count
// threads waiting on the word (count < 1: all of them). Null words are ignored.
void PlWordWait(const std::atomic<unsigned> *word, unsigned expected, long timeoutMilliseconds);
void PlWordWake(const std::atomic<unsigned> *word, int count);

// A hint for busy-wait loops (the processor's pause instruction): spares the
// sibling hyperthread and the memory bus while a loop polls a flag.
void PlCpuRelax(void);

#endif
