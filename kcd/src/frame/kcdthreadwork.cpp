/*
 * Keeps per-thread work objects and releases them when their thread ends, or for all threads at
 * once through a framework termination callback. Each thread owns a thread_local ThreadRecord with
 * at most 16 object/release pairs. Keeping an object links that record into a global doubly linked
 * list, and the record's destructor releases and unlinks it at thread exit. Every change to the
 * list or to a record happens under one mutex. LokcThreadWorkBlock allocates a zeroed block into a
 * thread_local slot and keeps the slot itself with releaseBlock.
 */
#include "kcd/src/frame/kcdthreadwork.h"

#include <mutex>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/util/kasfcore.h"

namespace {

// A handful of pair-test files keep one object each.
enum { kMaxObjectsPerThread = 16 };

struct ThreadWorkEntry {
    void *object;
    LokcThreadWorkRelease release;
};

// One thread's kept objects, linked into the list of all threads while it
// keeps any. Its destructor runs when the thread ends.
struct ThreadRecord {
    ThreadWorkEntry entries[kMaxObjectsPerThread];
    // Entries [0, count) are in use, in the order they were kept.
    int count = 0;
    // Tells whether the record is in the sThreads list, so unlink removes it at most once.
    bool linked = false;
    ThreadRecord *next = nullptr;
    ThreadRecord *prev = nullptr;
    ~ThreadRecord();
};

// std::mutex is constant-initialised and has nothing to destroy, so threads
// that end during static destruction still find it usable.
std::mutex sThreadWorkLock;
ThreadRecord *sThreads = nullptr;
int sThreadCount = 0;
// The framework for which the termination callback is in place (a new
// framework after LokcTerm needs its own).
LokcFramework *sCallbackFramework = nullptr;

// Each thread's record; its destructor runs when that thread exits.
thread_local ThreadRecord tRecord;

// Both under sLock.
void releaseAll(ThreadRecord &record)
{
    // Newest first, as the objects were built.
    while (record.count > 0) {
        // Taken from the end, so the newest entry is released first, and count drops before its
        // release runs.
        const ThreadWorkEntry e = record.entries[--record.count];
        e.release(e.object);
    }
}

void unlink(ThreadRecord &record)
{
    if (!record.linked)
        return;
    if (record.prev)
        record.prev->next = record.next;
    else
        sThreads = record.next;
    if (record.next)
        record.next->prev = record.prev;
    record.next = record.prev = nullptr;
    record.linked = false;
    --sThreadCount;
}

// unlink does nothing here when releaseEveryThread already removed this record.
ThreadRecord::~ThreadRecord()
{
    std::lock_guard<std::mutex> guard(sThreadWorkLock);
    releaseAll(*this);
    unlink(*this);
}

void releaseEveryThread(void)
{
    std::lock_guard<std::mutex> guard(sThreadWorkLock);
    // Each pass unlinks the head, so the loop ends when the list is empty; the records themselves
    // stay as thread_local storage and can be linked again.
    while (sThreads) {
        ThreadRecord *record = sThreads;
        releaseAll(*record);
        unlink(*record);
    }
    // Cleared so that a keep under a later framework adds the callback again.
    sCallbackFramework = nullptr;
}

} // namespace

bool LokcThreadWorkKeep(void *object, LokcThreadWorkRelease release)
{
    LOKC_ASSERT(object && release);
    if (!object || !release)
        return false;
    ThreadRecord &record = tRecord;
    std::lock_guard<std::mutex> guard(sThreadWorkLock);
    bool known = false;
    // A duplicate object keeps its first release function and takes no new entry.
    for (int i = 0; i < record.count && !known; ++i)
        known = record.entries[i].object == object;
    if (!known) {
        LOKC_ASSERT(record.count < kMaxObjectsPerThread);
        if (record.count >= kMaxObjectsPerThread)
            return false;
        record.entries[record.count++] = ThreadWorkEntry{object, release};
    }
    // The record is linked even when the callback step below fails, so the thread-exit release
    // still applies.
    if (!record.linked) {
        record.next = sThreads;
        record.prev = nullptr;
        if (sThreads)
            sThreads->prev = &record;
        sThreads = &record;
        record.linked = true;
        ++sThreadCount;
    }
    // The object stays kept for thread exit, but false tells the caller that no termination
    // callback covers it.
    if (!gLokcFramework)
        return false;
    if (sCallbackFramework != gLokcFramework) {
        if (!LokcAddTerminationCallback(releaseEveryThread))
            return false;
        sCallbackFramework = gLokcFramework;
    }
    return true;
}

void LokcThreadWorkReleaseNow(void *object)
{
    ThreadRecord &record = tRecord;
    std::lock_guard<std::mutex> guard(sThreadWorkLock);
    for (int i = 0; i < record.count; ++i) {
        if (record.entries[i].object != object)
            continue;
        // Copied before later entries shift down one place, which keeps their order; the release
        // runs last.
        const ThreadWorkEntry e = record.entries[i];
        for (int j = i + 1; j < record.count; ++j)
            record.entries[j - 1] = record.entries[j];
        --record.count;
        e.release(e.object);
        return;
    }
}

namespace {

void releaseBlock(void *object)
{
    // The kept object is the slot itself, so releasing frees the block and nulls the slot, and the
    // thread's next LokcThreadWorkBlock allocates again.
    void **slot = static_cast<void **>(object);
    KaMemoryAPI.destroy(*slot);
    *slot = nullptr;
}

} // namespace

void *LokcThreadWorkBlock(void **slot, size_t bytes, const char *name)
{
    if (*slot)
        return *slot;
    void *block = KaMemoryAPI.createZeroed(bytes);
    if (!block) {
        LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, name);
        return nullptr;
    }
    *slot = block;
    // After a failed keep the slot is either kept (no framework, or the callback failed) or not
    // (record full). ReleaseNow frees it in the first case and the *slot check frees it in the
    // second, so it is freed once and *slot ends null.
    if (!LokcThreadWorkKeep(slot, releaseBlock)) {
        LokcThreadWorkReleaseNow(slot);
        if (*slot)
            releaseBlock(slot);
        LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, name);
        return nullptr;
    }
    return block;
}

int LokcThreadWorkGetThreadCount(void)
{
    std::lock_guard<std::mutex> guard(sThreadWorkLock);
    return sThreadCount;
}
