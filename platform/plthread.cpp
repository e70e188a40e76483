/*
 * Wraps POSIX threads behind a heap record shared by the handle and the running thread through an
 * atomic count that starts at 2. Each thread enters through trampoline, which publishes its record
 * in a thread-local so PlThreadStopRequested needs no handle. Joining or releasing drops the
 * handle's reference; the thread's end drops the other. Processor counts and affinity use the
 * usable set read once at static initialisation.
 */
#include "platform/plthread.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

// One record per started thread. Two references keep it alive: the handle's
// and the running thread's; whichever lets go last frees it, so a released
// handle and a thread still running never touch freed memory.
struct PlThread {
    pthread_t id;
    PlThreadFunction function;
    void *argument;
    std::atomic<int> references;
    std::atomic<bool> stopRequested;
};

namespace {

thread_local PlThread *tCurrent = nullptr;

void releaseReference(PlThread *thread)
{
    // fetch_sub returns the old value, so 1 means this was the last reference; acq_rel makes the
    // other side's writes visible before the delete.
    if (thread->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete thread;
}

// Drops the running thread's reference however the thread ends: by returning
// or by PlThreadExit, whose unwinding runs this destructor.
struct ThreadReference {
    PlThread *thread;
    ~ThreadReference()
    {
        tCurrent = nullptr;
        releaseReference(thread);
    }
};

void *trampoline(void *argument)
{
    PlThread *thread = static_cast<PlThread *>(argument);
    ThreadReference guard{thread};
    tCurrent = thread;
    unsigned code = thread->function(thread->argument);
    // The unsigned exit code travels through the void* result; PlThreadJoin converts it back.
    return reinterpret_cast<void *>(static_cast<uintptr_t>(code));
}

// The processors this process may use, read once when the library is loaded
// (before any worker pins itself, so the mask is the process's own).
cpu_set_t readUsableSet()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // A failed query or an empty set falls back to the first n online processors, at least one and
    // at most CPU_SETSIZE.
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) == 0) {
        CPU_ZERO(&set);
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        if (n < 1)
            n = 1;
        for (long i = 0; i < n && i < CPU_SETSIZE; ++i)
            CPU_SET(i, &set);
    }
    return set;
}

const cpu_set_t sUsable = readUsableSet();

void sleepFor(time_t seconds, long nanoseconds)
{
    timespec request{seconds, nanoseconds};
    timespec remaining{};
    // A signal interrupting the sleep resumes it for the time still remaining instead of cutting
    // it short.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

} // namespace

PlThread *PlThreadCreate(PlThreadFunction function, void *argument)
{
    if (!function)
        return nullptr;
    PlThread *thread = new (std::nothrow) PlThread;
    if (!thread)
        return nullptr;
    thread->function = function;
    thread->argument = argument;
    // One reference for the returned handle and one for the new thread, set before it starts so it
    // never sees zero early.
    thread->references.store(2);
    thread->stopRequested.store(false);
    if (pthread_create(&thread->id, nullptr, trampoline, thread) != 0) {
        // No thread started, so nothing else holds the record.
        delete thread;
        return nullptr;
    }
    return thread;
}

bool PlThreadJoin(PlThread *thread, unsigned *exitCode)
{
    // A thread cannot join itself; that case is refused before pthread_join.
    if (!thread || PlThreadIsCurrent(thread))
        return false;
    void *result = nullptr;
    if (pthread_join(thread->id, &result) != 0)
        return false;
    if (exitCode)
        *exitCode = result == PTHREAD_CANCELED ? 0u : static_cast<unsigned>(reinterpret_cast<uintptr_t>(result));
    releaseReference(thread);
    return true;
}

void PlThreadRelease(PlThread *thread)
{
    if (!thread)
        return;
    // Detaching lets the system reclaim the thread when it ends, since no join will follow.
    pthread_detach(thread->id);
    releaseReference(thread);
}

bool PlThreadIsCurrent(const PlThread *thread)
{
    return thread && pthread_equal(thread->id, pthread_self());
}

void PlThreadRequestStop(PlThread *thread)
{
    if (thread)
        thread->stopRequested.store(true, std::memory_order_release);
}

bool PlThreadStopRequested(void)
{
    // False for threads not started through PlThreadCreate, whose tCurrent stays null.
    return tCurrent && tCurrent->stopRequested.load(std::memory_order_acquire);
}

void PlThreadExit(unsigned exitCode)
{
    pthread_exit(reinterpret_cast<void *>(static_cast<uintptr_t>(exitCode)));
}

unsigned long PlThreadCurrentId(void)
{
    // The kernel's thread id, not the pthread_t value.
    return static_cast<unsigned long>(syscall(SYS_gettid));
}

bool PlThreadSetName(PlThread *thread, const char *name)
{
    if (!thread || !name)
        return false;
    char cut[16];
    // Linux thread names hold at most 15 characters plus the terminator and longer ones make
    // pthread_setname_np fail, so the name is cut; strncpy leaves a cut name unterminated, hence
    // the next line.
    std::strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';
    return pthread_setname_np(thread->id, cut) == 0;
}

bool PlThreadGetCurrentName(char *buffer, unsigned size)
{
    if (!buffer || size == 0)
        return false;
    return pthread_getname_np(pthread_self(), buffer, size) == 0;
}

unsigned PlProcessorCount(void)
{
    int n = CPU_COUNT(&sUsable);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

bool PlThreadSetAffinity(PlThread *thread, int processor)
{
    if (!thread)
        return false;
    cpu_set_t set;
    if (processor < 0) {
        set = sUsable;
    } else {
        // The k-th usable processor, k = processor mod count.
        int k = processor % static_cast<int>(PlProcessorCount());
        CPU_ZERO(&set);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &sUsable) && k-- == 0) {
                CPU_SET(cpu, &set);
                break;
            }
        }
    }
    return pthread_setaffinity_np(thread->id, sizeof set, &set) == 0;
}

unsigned PlThreadCurrentAffinityCount(void)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Returns 0 when the query fails.
    if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0)
        return 0;
    return static_cast<unsigned>(CPU_COUNT(&set));
}

void PlThreadSleep(unsigned long milliseconds)
{
    // 1500 ms becomes 1 s plus 500000000 ns.
    sleepFor(static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L);
}

void PlThreadMicroSleep(unsigned long microseconds)
{
    sleepFor(static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000L);
}

void PlThreadYield(void) { sched_yield(); }
