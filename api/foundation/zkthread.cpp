/*
 * Maps the class layer's thread, mutex and condition handles onto platform objects by casting
 * pointers in both directions, so a handle is the platform object itself. ZkThreadMutex is the one
 * handle with its own storage: a ZkMemory block that holds a platform mutex. Platform results are
 * turned into the return codes the header promises.
 */
#include "api/foundation/zkthread.h"

#include <cstdint>
#include <new>

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkmessages.h"
#include "platform/plsync.h"
#include "platform/plthread.h"

namespace Zk {

// The class layer's handles are the platform's objects under other names.
struct ZkThreadMutex {
    // Owned by the record: created with it and destroyed before its block is released.
    PlMutex *mutex;
};

namespace {

// Valid only because each create call cast the platform pointer the other way.
PlThread *platform(ZkThread *thread) { return reinterpret_cast<PlThread *>(thread); }
PlMutex *platform(ZkMutex *mutex) { return reinterpret_cast<PlMutex *>(mutex); }
PlEvent *platform(ZkConditionVariable *condition) { return reinterpret_cast<PlEvent *>(condition); }

} // namespace

ZkThread *ZkThreadCreate(ZkThreadFunction function, void *argument)
{
    return reinterpret_cast<ZkThread *>(PlThreadCreate(function, argument));
}

bool ZkThreadJoin(ZkThread *thread) { return PlThreadJoin(platform(thread), nullptr); }

void ZkThreadRelease(ZkThread *thread) { PlThreadRelease(platform(thread)); }

bool ZkThreadKill(ZkThread *thread)
{
    if (!thread)
        return false;
    // The thread runs on, so the result is false even though the request was made.
    PlThreadRequestStop(platform(thread));
    ZkWarning(0, "ZkThreadKill: threads cannot be ended forcibly on this platform; the thread was asked to stop.\n");
    return false;
}

bool ZkThreadStopRequested() { return PlThreadStopRequested(); }

// The numeric id is widened through uintptr_t into the pointer type; it can be compared but never
// dereferenced.
ZkThread *ZkThreadGetID() { return reinterpret_cast<ZkThread *>(static_cast<uintptr_t>(PlThreadCurrentId())); }

void ZkThreadExit() { PlThreadExit(0); }

void ZkThreadSleep(unsigned long milliseconds) { PlThreadSleep(milliseconds); }

void ZkThreadMicroSleep(unsigned long microseconds) { PlThreadMicroSleep(microseconds); }

unsigned ZkThreadGetCPUCount() { return PlProcessorCount(); }

ZkMutex *ZkMutexCreate() { return reinterpret_cast<ZkMutex *>(PlMutexCreate()); }

void ZkMutexDestroy(ZkMutex *mutex) { PlMutexDestroy(platform(mutex)); }

// Lock success is 0, while Unlock below reports success as 1, matching the header's separate
// conventions.
int ZkMutexLock(ZkMutex *mutex) { return PlMutexLock(platform(mutex)) ? 0 : -1; }

int ZkMutexUnlock(ZkMutex *mutex) { return PlMutexUnlock(platform(mutex)) ? 1 : 0; }

int ZkMutexTryLock(ZkMutex *mutex) { return PlMutexTryLock(platform(mutex)) ? 0 : kZkWaitTimeout; }

ZkThreadMutex *ZkThreadMutexCreate()
{
    void *block = ZkMemory::create(sizeof(ZkThreadMutex));
    if (!block)
        return nullptr;
    PlMutex *mutex = PlMutexCreate();
    // The block is returned here so a failed platform mutex leaks nothing.
    if (!mutex) {
        ZkMemory::destroy(block);
        return nullptr;
    }
    // Placement new builds the record inside the ZkMemory block.
    return new (block) ZkThreadMutex{mutex};
}

void ZkThreadMutexDestroy(ZkThreadMutex *mutex)
{
    if (!mutex)
        return;
    PlMutexDestroy(mutex->mutex);
    // The record was built by placement new, so its destructor runs explicitly before the block
    // goes back to ZkMemory.
    mutex->~ZkThreadMutex();
    ZkMemory::destroy(mutex);
}

int ZkThreadMutexLock(ZkThreadMutex *mutex) { return mutex && PlMutexLock(mutex->mutex) ? 0 : -1; }

int ZkThreadMutexUnlock(ZkThreadMutex *mutex) { return mutex && PlMutexUnlock(mutex->mutex) ? 0 : -1; }

ZkConditionVariable *ZkConditionVariableCreate()
{
    return reinterpret_cast<ZkConditionVariable *>(PlEventCreate(false, false));
}

void ZkConditionVariableDestroy(ZkConditionVariable *condition) { PlEventDestroy(platform(condition)); }

void ZkConditionVariableWait(ZkConditionVariable *condition, ZkMutex *mutex)
{
    PlEventWaitUnlocking(platform(condition), platform(mutex));
}

void ZkConditionVariableSignal(ZkConditionVariable *condition) { PlEventSet(platform(condition)); }

// A pulse releases only the current waiters; unlike Signal, it leaves nothing for a later wait.
void ZkConditionVariableBroadcast(ZkConditionVariable *condition) { PlEventPulse(platform(condition)); }

} // namespace Zk
