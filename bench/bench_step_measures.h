#ifndef BENCH_STEP_MEASURES_H
#define BENCH_STEP_MEASURES_H

// What the solver scene benchmarks read around each step: the process's CPU
// time and peak resident set, and a universe's contacts and constraint rows
// of its last step.

#include <sys/resource.h>
#include <time.h>

#include "api/simulation/zkuniverse.h"
#include "kdt/src/kdtworld.h"
#include "kdtkor/src/kdtkorframe.h"
#include "kdtkor/src/kdtkorinput.h"

namespace bench {

// CPU time of the process, in seconds.
inline double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The process's peak resident set so far, in MB.
inline double peakResidentMB()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Constraints (contacts and joints) of the universe's world.
inline long worldContacts(Zk::ZkUniverse *universe) { return KdtWorldGetTotalConstraints(universe->getLokdWorld()); }

// Rows of the last solve of each solver slot, summed.
inline long worldRows(Zk::ZkUniverse *universe)
{
    LokdWorldID w = universe->getLokdWorld();
    long r = 0;
    for (int i = 0; i < KdtKorConstraintFramesGetCount(w->constraintFrames); ++i)
        r += KdtKorConstraintFramesGetInput(w->constraintFrames, i)->num_rows;
    return r;
}

} // namespace bench

#endif
