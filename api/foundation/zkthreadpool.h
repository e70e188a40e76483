#ifndef ZKTHREADPOOL_H
#define ZKTHREADPOOL_H

#include "api/foundation/zkmemory.h"

namespace Zk {

// A pool of worker threads that run work units. The stepping thread queues a
// wave of units (addSerial each, then startSerial, or addWorkUnits), waits
// for all of them (waitForCompletion) and reuses them for the next wave. The
// pool never owns or deletes a unit. A pool of 0 workers runs every unit on
// the calling thread as it is started, so waiting never hangs.
class ZkThreadPool {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // One piece of work. Override execute(workerIndex), or execute() when the
    // worker does not matter; discard() is called instead for a unit still
    // queued when the pool shuts down.
    class WorkUnit {
    public:
        virtual ~WorkUnit() {}
        virtual void execute() {}
        // workerIndex is in [0, worker count); 0 on a pool without workers.
        virtual void execute(unsigned workerIndex)
        {
            (void)workerIndex;
            execute();
        }
        virtual void discard() {}
    };

    // Shuts the workers down (discarding queued units) and releases the pool.
    virtual ~ZkThreadPool() {}

    // Starts threadCount workers (named "<name><i>", cut to 15 characters, and
    // pinned to processor i mod the processor count while affinity is on).
    // False when a worker cannot be started: the pool keeps those started.
    virtual bool init(unsigned threadCount) = 0;
    // addSerial for each unit, then startSerial.
    virtual bool addWorkUnits(WorkUnit **units, int count) = 0;
    // Queues one unit and wakes a worker; usable while other units run.
    virtual bool addWorkUnit(WorkUnit *unit) = 0;
    // Returns once every started unit has finished (at once when none pends).
    virtual void waitForCompletion() = 0;
    // Queues a unit without waking a worker; only between waves (a fatal error
    // in the debug configuration while units are pending). False for null.
    virtual bool addSerial(WorkUnit *unit) = 0;
    // Starts every queued unit at once; false for an empty queue.
    virtual bool startSerial() = 0;
    // Ends the workers after their current unit and discards the queued units;
    // a thread waiting in waitForCompletion returns.
    virtual void shutdown() = 0;
    virtual const char *getName() const = 0;
    // Names workers started later; running workers keep their names.
    virtual void setName(const char *name) = 0;
    virtual bool isAffinityEnabled() const = 0;
    // On: worker i runs only on processor i mod the processor count. Off: on all.
    virtual void setAffinityEnabled(bool enabled) = 0;

    // Workers running (for the solver's choice between serial and threaded).
    virtual unsigned getThreadCount() const = 0;

    // Takes back the started units that no worker has taken yet: they leave
    // the queue and the pending count, and are neither executed nor
    // discarded (they are the caller's again). Returns how many. A caller
    // that finished a wave's work itself uses it to stop waiting for workers
    // that have not woken up yet. The default takes back nothing.
    virtual int withdrawStarted() { return 0; }

    // A new platform pool named `name` (when not null) with threadCount
    // workers; null only when memory runs out. Delete it to shut it down.
    static ZkThreadPool *createNew(unsigned threadCount, const char *name);
};

} // namespace Zk

#endif
