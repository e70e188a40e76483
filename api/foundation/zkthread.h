#ifndef ZKTHREAD_H
#define ZKTHREAD_H

// Thin thread and lock wrappers of the class layer over the platform layer.
// Handles are opaque; a null handle is ignored by every call (which then
// returns its failure value).
namespace Zk {

struct ZkThread;            // a thread handle, or (from ZkThreadGetID) a thread id
struct ZkMutex;             // recursive for its owner
struct ZkThreadMutex;       // recursive for its owner; its block comes from ZkMemory
struct ZkConditionVariable; // an auto-reset event

// Entry of a thread; the result is its exit code.
typedef unsigned (*ZkThreadFunction)(void *argument);

// Starts function(argument) on a new thread at once. Returns the handle, or
// null when no thread can be started. Release the handle with ZkThreadJoin or
// ZkThreadRelease.
ZkThread *ZkThreadCreate(ZkThreadFunction function, void *argument);
// Waits for the thread's end and releases the handle; false for a null handle
// or the calling thread's own.
bool ZkThreadJoin(ZkThread *thread);
// Releases the handle; the thread runs on.
void ZkThreadRelease(ZkThread *thread);
// A thread cannot be ended forcibly here without leaving locks held: this asks
// it to stop (ZkThreadStopRequested turns true on it), warns, and returns
// false, since the thread has not ended.
bool ZkThreadKill(ZkThread *thread);
// True on a thread whose stop was asked for by ZkThreadKill.
bool ZkThreadStopRequested();
// The numeric id of the calling thread, in the handle type (never dereferenced).
ZkThread *ZkThreadGetID();
// Ends the calling thread (objects on its stack are destroyed).
[[noreturn]] void ZkThreadExit();
void ZkThreadSleep(unsigned long milliseconds);
void ZkThreadMicroSleep(unsigned long microseconds);
// Processors this process may run on (at least 1).
unsigned ZkThreadGetCPUCount();

// Kernel-style mutex. Lock returns 0 once acquired; TryLock returns 0 when
// acquired and kZkWaitTimeout otherwise; Unlock returns non-zero on success
// (0 when the caller does not own it).
enum { kZkWaitTimeout = 258 };
ZkMutex *ZkMutexCreate();
void ZkMutexDestroy(ZkMutex *mutex);
int ZkMutexLock(ZkMutex *mutex);
int ZkMutexUnlock(ZkMutex *mutex);
int ZkMutexTryLock(ZkMutex *mutex);

// Critical section. Lock and Unlock return 0 (-1 for a null lock).
ZkThreadMutex *ZkThreadMutexCreate();
void ZkThreadMutexDestroy(ZkThreadMutex *mutex);
int ZkThreadMutexLock(ZkThreadMutex *mutex);
int ZkThreadMutexUnlock(ZkThreadMutex *mutex);

// Condition variable as an auto-reset event. Wait, with mutex held, releases
// it and waits in one step, then takes it again. Signal wakes one waiter, or
// the next wait returns at once; Broadcast releases the threads waiting at
// that moment and remembers nothing.
ZkConditionVariable *ZkConditionVariableCreate();
void ZkConditionVariableDestroy(ZkConditionVariable *condition);
void ZkConditionVariableWait(ZkConditionVariable *condition, ZkMutex *mutex);
void ZkConditionVariableSignal(ZkConditionVariable *condition);
void ZkConditionVariableBroadcast(ZkConditionVariable *condition);

} // namespace Zk

#endif
