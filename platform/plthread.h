#ifndef PLTHREAD_H
#define PLTHREAD_H

// Threads of this platform, over POSIX threads. A PlThread is a handle to one
// started thread. The handle is released exactly once, by PlThreadJoin (wait
// for the end) or PlThreadRelease (let it run on); the thread's own resources
// go when both the handle is released and the thread has ended.
//
// Forcibly ending another thread has no safe POSIX equivalent (it would leave
// locks held and memory half-written), so this layer offers a cooperative
// stop request instead: PlThreadRequestStop marks a thread, and code running
// on it polls PlThreadStopRequested.

struct PlThread;

// Entry of a thread; its result is the thread's exit code.
typedef unsigned (*PlThreadFunction)(void *argument);

// Starts a thread running function(argument) with the default stack size.
// Returns its handle, or null when the thread cannot be started (nothing runs).
PlThread *PlThreadCreate(PlThreadFunction function, void *argument);

// Waits until the thread has ended, stores its exit code in *exitCode when not
// null, and releases the handle. False (handle untouched) for a null handle or
// when called on the thread itself, which would wait forever.
bool PlThreadJoin(PlThread *thread, unsigned *exitCode);

// Releases the handle without waiting; the thread runs on. Null is ignored.
void PlThreadRelease(PlThread *thread);

// True when the handle refers to the calling thread.
bool PlThreadIsCurrent(const PlThread *thread);

// Asks the thread to stop at its next poll of PlThreadStopRequested. Null is ignored.
void PlThreadRequestStop(PlThread *thread);

// True when a stop was requested for the calling thread (false on threads not
// started through PlThreadCreate).
bool PlThreadStopRequested(void);

// Ends the calling thread with the exit code. Destructors of the objects on
// its stack run; a catch (...) on the way must rethrow.
[[noreturn]] void PlThreadExit(unsigned exitCode);

// Kernel id of the calling thread (unique among live threads of the system).
unsigned long PlThreadCurrentId(void);

// Names the thread for debuggers and process listings. Linux keeps at most 15
// characters: a longer name is cut to its first 15. False for a null thread or
// name, or when the system refuses.
bool PlThreadSetName(PlThread *thread, const char *name);

// Copies the calling thread's name into buffer (size in bytes, at least 16 for
// the whole name). False when it cannot be read.
bool PlThreadGetCurrentName(char *buffer, unsigned size);

// Number of processors this process may run on (at least 1).
unsigned PlProcessorCount(void);

// Pins the thread to the usable processor of index processor mod
// PlProcessorCount(), or, for a negative index, lets it run on every usable
// processor. False for a null thread or when the system refuses.
bool PlThreadSetAffinity(PlThread *thread, int processor);

// Number of processors the calling thread may run on (for checks).
unsigned PlThreadCurrentAffinityCount(void);

// Sleeps the calling thread. Interrupted sleeps resume until the full time has
// passed.
void PlThreadSleep(unsigned long milliseconds);
void PlThreadMicroSleep(unsigned long microseconds);

// Offers the calling thread's processor to another runnable thread, if any
// (sched_yield); returns at once when none waits.
void PlThreadYield(void);

#endif
