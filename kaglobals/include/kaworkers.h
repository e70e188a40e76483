#ifndef KAWORKERS_H
#define KAWORKERS_H

// The engine modules' door to worker threads. The class layer owns the worker
// pool; the engine (the constraint solver) only hands it waves of work units
// through this table and waits for them. With no table installed, or one
// without workers, every unit runs on the calling thread, in order.

// One unit of work: function(argument, workerIndex), workerIndex in
// [0, thread count); threads that run units of a wave at the same time have
// different indices (the serial path runs every unit as 0).
typedef void (*KaWorkFunction)(void *argument, unsigned workerIndex);

struct KaWorkUnit {
    KaWorkFunction function;
    void *argument;
};

struct KaWorkersAPIType {
    void *context;        // handed back to run
    unsigned threadCount; // threads that run a wave's units (the caller may be one); 0 = serial
    // Runs units[0 .. count) on at most maxThreads threads (the caller
    // included) and returns when all have finished. Returns false when they
    // could not be run (the caller then runs them itself).
    bool (*run)(void *context, const KaWorkUnit *units, int count, unsigned maxThreads);
};

// Installs a table (copied); null installs the serial one. Returns the previous
// table. Install before stepping starts, not while a wave runs.
KaWorkersAPIType KaWorkersSetAPI(const KaWorkersAPIType *api);
// The installed table (the serial one by default: null context, 0 threads).
KaWorkersAPIType KaWorkersGetAPI(void);
unsigned KaWorkersGetThreadCount(void);

// Runs a wave: through the installed table when it has workers, else on the
// calling thread in order (also when the table fails). Units with a null
// function are skipped; a null array or count <= 0 does nothing. Returns when
// every unit has finished.
void KaWorkersRun(const KaWorkUnit *units, int count);
// KaWorkersRun on at most maxThreads threads, the caller included: 1 or 0
// runs the units on the calling thread in order, without the table. For
// waves too small to pay for waking every worker.
void KaWorkersRunOn(const KaWorkUnit *units, int count, unsigned maxThreads);

// Runs the units on the calling thread in order, as worker 0.
void KaWorkersRunSerial(const KaWorkUnit *units, int count);

#endif
