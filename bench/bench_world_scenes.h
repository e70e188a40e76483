#ifndef BENCH_WORLD_SCENES_H
#define BENCH_WORLD_SCENES_H

// Scenes for the world-step benchmarks and the numbers they report besides
// time: rows, LCP iterations and workspace of the solver slots, allocations
// through the memory hooks, and the process's peak resident memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <vector>

#include "api/foundation/zkthreadpool.h"
#include "api/foundation/zkthreadpoolworkers.h"
#include "kaglobals/include/kamemory.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtcontactmaterial.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"
#include "kdtkor/src/kdtkorframe.h"
#include "kdtkor/src/kdtkorinput.h"
#include "tests/support/allocation_counter.h"

namespace benchworld {

const double kG = 9.81;      // m/s^2
const double kStep = 1.0 / 60; // s

using zktest::AllocationCounter;

// A world with gravity along -y, no sleeping (a benchmark must keep its
// bodies awake), the given constraint solver (0 standard, 1 iterative) and
// solver threads (the stepping thread and a pool of threads - 1 workers when
// more than one).
struct World {
    LokdWorld *w;
    std::unique_ptr<Zk::ZkThreadPool> pool;
    std::unique_ptr<Zk::ZkThreadPoolWorkers> workers;

    World(int capacity, int solver = 0, int threads = 1) : w(KdtWorldCreate(capacity, capacity))
    {
        KdtPartitionParamsInit(&w->partitionParameters);
        KdtPartitionParamsSetAutoDisable(&w->partitionParameters, 0);
        KdtWorldSetGravity(w, 0, -kG, 0);
        w->korParameters.constraint_solver = solver;   // 0 standard, 1 iterative
        if (threads > 1) {
            pool.reset(Zk::ZkThreadPool::createNew(static_cast<unsigned>(threads - 1), "bench"));
            workers.reset(new Zk::ZkThreadPoolWorkers(pool.get()));
            workers->install();
        }
        KdtKorSetThreadCount(w->constraintFrames, threads > 1 ? threads : 0);
    }
    ~World()
    {
        KdtPartitionOutputFree(&w->partitionOutput, nullptr);
        KdtWorldDestroy(w);
        if (workers)
            workers->uninstall();
    }
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    LokdBody *body(double m, double x, double y, double z, double inertia)
    {
        LokdBody *b = KdtBodyCreate(w);
        KdtBodySetMass(b, m);
        KdtBodySetSphericalInertiaTensor(b, inertia);
        KdtBodySetPosition(b, x, y, z);
        KdtBodyEnable(b);
        return b;
    }
    LokdConstraintID ball(LokdBody *a, LokdBody *b, double x, double y, double z)
    {
        LokdConstraintID c = KdtBSJointCreate(w);
        KdtConstraintSetBodies(c, a, b);
        KdtConstraintSetPosition(c, x, y, z);
        KdtConstraintEnable(c);
        return c;
    }
    // A chain of n 0.1 m, 0.1 kg links released horizontally from the point
    // (0, 0, z); returns the links from the pivot on.
    std::vector<LokdBody *> chain(int n, double z = 0)
    {
        std::vector<LokdBody *> links;
        LokdBody *previous = nullptr;
        for (int i = 0; i < n; ++i) {
            LokdBody *b = body(0.1, (i + 0.5) * 0.1, 0, z, 1e-4);
            ball(b, previous, i * 0.1, 0, z);
            links.push_back(b);
            previous = b;
        }
        return links;
    }

    // Sums over the solver slots of the last batch.
    struct Slots {
        long rows = 0, lcpIterations = 0, workspace = 0;
    };
    Slots slots() const
    {
        Slots s;
        const int n = KdtKorConstraintFramesGetCount(w->constraintFrames);
        for (int i = 0; i < n; ++i) {
            s.rows += KdtKorConstraintFramesGetInput(w->constraintFrames, i)->num_rows;
            s.lcpIterations += KdtKorConstraintFramesGetInput(w->constraintFrames, i)->lcp_iterations;
            s.workspace += static_cast<long>(KdtKorConstraintFramesGetParameters(w->constraintFrames, i)->workspace_size);
        }
        return s;
    }
};

// Steps the world under the benchmark's timer after `warm` untimed steps,
// then reports per step: rows, LCP iterations, allocating hook calls, and the
// slots' workspace bytes and the process's peak resident set (kB).
inline void run(benchmark::State &state, World &world, int warm = 60, void (*before)(void *) = nullptr,
                void *data = nullptr)
{
    for (int i = 0; i < warm; ++i) {
        if (before)
            before(data);
        KdtWorldStep(world.w, kStep);
    }
    const World::Slots start = world.slots();
    long allocations = 0, steps = 0;
    {
        AllocationCounter counter;
        AllocationCounter::calls() = 0;
        for (auto _ : state) {
            if (before)
                before(data);
            KdtWorldStep(world.w, kStep);
            ++steps;
        }
        allocations = AllocationCounter::calls();
    }
    const World::Slots end = world.slots();
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["rows"] = static_cast<double>(end.rows);
    state.counters["lcp_it/step"] =
        steps ? static_cast<double>(end.lcpIterations - start.lcpIterations) / static_cast<double>(steps) : 0;
    state.counters["allocs/step"] = steps ? static_cast<double>(allocations) / static_cast<double>(steps) : 0;
    state.counters["workspace_B"] = static_cast<double>(end.workspace);
    state.counters["peak_rss_kB"] = static_cast<double>(usage.ru_maxrss);
}

} // namespace benchworld

#endif
