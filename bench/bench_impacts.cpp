// The standard solver under impacts, through the class interface: the
// 1 000-sphere rain of bench_scenes stepped from its start (the pile forms
// under the solver, contacts appear by the hundred a step) with the standard
// solver, beside the same rain with the iterative solver; and the 210-box
// pyramid placed exactly touching against the same pyramid sunk 0.1 mm.
// Single thread, h 0.01, sleeping off.
//
// Counters: CPU time per step (mean, and the largest step), contacts per
// step, the process's peak resident set, the solves that failed (a
// negative iteration count: a cycle or the iteration limit) and the
// largest move of a body from where it was placed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_class_scene.h"
#include "bench_step_measures.h"
#include "api/collision/zkbox.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zkplane.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zksolverparameters.h"
#include "api/simulation/zkuniverse.h"
#include "kdt/src/kdtworld.h"
#include "kdtkor/src/kdtkorframe.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "tests/support/allocation_counter.h"

namespace {

using namespace Zk;

using bench::cpuSeconds;
using bench::peakResidentMB;

class Scene : public bench::ClassScene {
public:
    Scene(int maxGeometries, int maxPairs) : ClassScene(maxGeometries, maxPairs, 9.81)
    {
        universe->setAutoSleep(false);
        frame->setMaxThreadCount(0);
    }
    ZkPart *add(ZkGeometry *shape, double mass, double x, double y, double z, ZkMaterial *m = nullptr)
    {
        ZkPart *p = mass > 0 ? new ZkPart(mass) : new ZkPart();
        p->setPosition(x, y, z);
        p->addGeometry(shape, m, nullptr, 1);
        universe->addEntity(p);
        if (mass > 0)
            bodies.push_back(p);
        return p;
    }
    void solver(int kind, int sweeps = 100)
    {
        Zk::ZkSolverParameters *p = universe->getSolverParameters(0);
        p->setConstraintSolver(kind ? Zk::ZkSolverParameters::kIterativeSolver : Zk::ZkSolverParameters::kStdSolver);
        if (kind)
            p->setConstraintIterativeSolverMaxIteration(sweeps);
    }
    void place()
    {
        start.clear();
        for (ZkPart *p : bodies) {
            double q[3];
            p->getPosition(q);
            start.push_back({q[0], q[1], q[2]});
        }
    }
    double largestMove() const
    {
        double d = 0;
        for (size_t i = 0; i < bodies.size(); ++i) {
            double q[3];
            bodies[i]->getPosition(q);
            d = std::max(d, std::sqrt((q[0] - start[i][0]) * (q[0] - start[i][0]) +
                                      (q[1] - start[i][1]) * (q[1] - start[i][1]) +
                                      (q[2] - start[i][2]) * (q[2] - start[i][2])));
        }
        return d;
    }
    double lowest() const
    {
        double low = 1e300;
        for (ZkPart *p : bodies) {
            double q[3];
            p->getPosition(q);
            low = std::min(low, q[2]);
        }
        return low;
    }
    // Failed solves (negative LCP results) and contacts of the last step.
    long contacts() const { return bench::worldContacts(universe); }
    long rows() const { return bench::worldRows(universe); }
    // Largest solver workspace of the slots, and its shortfall, in bytes.
    double workspace(double *shortfall) const
    {
        LokdWorldID w = universe->getLokdWorld();
        double size = 0;
        *shortfall = 0;
        for (int i = 0; i < KdtKorConstraintFramesGetCount(w->constraintFrames); ++i) {
            const KdtKorParameters *p = KdtKorConstraintFramesGetParameters(w->constraintFrames, i);
            size = std::max(size, static_cast<double>(p->workspace_size));
            *shortfall = std::max(*shortfall, static_cast<double>(p->workspace_shortfall));
        }
        return size;
    }
    std::vector<ZkPart *> bodies;
    std::vector<std::vector<double>> start;
};

// Seed 0 places the spheres on their grid as they stand; another seed moves
// each by up to 1 cm along x and y (a heap of its own).
void rain(Scene &s, int count, unsigned seed = 0)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    const double half = 2.5, wall = 6;
    s.add(new ZkPlane, 0, 0, 0, 0);
    s.add(new ZkBox(0.5, 2 * half + 1, wall), 0, -half - 0.25, 0, wall / 2);
    s.add(new ZkBox(0.5, 2 * half + 1, wall), 0, half + 0.25, 0, wall / 2);
    s.add(new ZkBox(2 * half, 0.5, wall), 0, 0, -half - 0.25, wall / 2);
    s.add(new ZkBox(2 * half, 0.5, wall), 0, 0, half + 0.25, wall / 2);
    for (int i = 0; i < count; ++i) {
        const int layer = i / 100, k = i % 100;
        const double dx = seed ? jitter(rng) : 0.0, dy = seed ? jitter(rng) : 0.0;
        s.add(new ZkSphere(0.1), 1, -2.25 + 0.5 * (k % 10) + 0.05 * (layer % 2) + dx, -2.25 + 0.5 * (k / 10) + dy,
              1 + 0.5 * layer);
    }
    s.place();
}

// The rain with solver `range(1)` (0 standard, 1 iterative at 100 sweeps)
// for range(2) steps. With ZK_BENCH_TRACE set, one line a step on stderr.
void BM_RainSteps(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    const int steps = static_cast<int>(state.range(2));
    const bool trace = std::getenv("ZK_BENCH_TRACE") != nullptr;
    for (auto _ : state) {
        Scene s(count + 16, 8 * count + 64);
        s.solver(kind);
        rain(s, count);
        double total = 0, worst = 0, contacts = 0, low = 1e300;
        for (int i = 0; i < steps; ++i) {
            const double t0 = cpuSeconds();
            s.frame->step();
            const double t = cpuSeconds() - t0;
            total += t;
            worst = std::max(worst, t);
            const long c = s.contacts();
            contacts += static_cast<double>(c);
            low = std::min(low, s.lowest());
            if (trace) {
                double shortfall;
                const double ws = s.workspace(&shortfall);
                std::fprintf(stderr, "step %d contacts %ld rows %ld cpu_ms %.3f rss_MB %.1f low %.4f ws_MB %.2f short_MB %.2f\n",
                             i + 1, c, s.rows(), 1e3 * t, peakResidentMB(), s.lowest(), ws / 1048576, shortfall / 1048576);
            }
        }
        state.counters["cpu_ms/step"] = 1e3 * total / steps;
        state.counters["worst_step_ms"] = 1e3 * worst;
        state.counters["contacts/step"] = contacts / steps;
        state.counters["lowest_m"] = low;
    }
    state.counters["peak_rss_MB"] = peakResidentMB();
}
BENCHMARK(BM_RainSteps)
    ->ArgNames({"spheres", "solver", "steps"})
    ->Args({1000, 0, 1000})
    ->Args({1000, 1, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The rain at seeds range(2) to range(3) with solver range(0) (0 standard, 1
// iterative at 100 sweeps), range(1) steps, the first 400 (4 s: the pile
// has formed) a warm-up: per seed the memory-hook allocations of the steps
// after it (the library's and the class layer's), the steps that allocate,
// and the contact count at the warm-up's end and its high after. With
// ZK_BENCH_TRACE set, one line a seed on stderr. Counters: seeds whose steps
// after the warm-up allocate, and their allocations per step over all seeds.
void BM_RainSeeds(benchmark::State &state)
{
    const int kind = static_cast<int>(state.range(0));
    const int steps = static_cast<int>(state.range(1));
    const int first = static_cast<int>(state.range(2)), last = static_cast<int>(state.range(3));
    const int warm = 400, count = 1000;
    const bool trace = std::getenv("ZK_BENCH_TRACE") != nullptr;
    for (auto _ : state) {
        int allocatingSeeds = 0;
        long allocations = 0, counted = 0;
        for (int seed = first; seed <= last; ++seed) {
            Scene s(count + 16, 8 * count + 64);
            s.solver(kind);
            rain(s, count, static_cast<unsigned>(seed));
            long after = 0, atWarm = 0, high = 0;
            int allocatingSteps = 0;
            for (int i = 0; i < steps; ++i) {
                if (i < warm) {
                    s.frame->step();
                    atWarm = s.contacts();
                    continue;
                }
                zktest::AllocationCounter counter;
                s.frame->step();
                const long a = zktest::AllocationCounter::calls();
                after += a;
                allocatingSteps += a > 0;
                high = std::max(high, s.contacts());
                ++counted;
            }
            allocations += after;
            allocatingSeeds += after > 0;
            if (trace)
                std::fprintf(stderr,
                             "seed %d solver %d: allocations after the warm-up %ld in %d steps; contacts %ld at "
                             "its end, high after %ld\n",
                             seed, kind, after, allocatingSteps, atWarm, high);
        }
        state.counters["seeds_allocating"] = allocatingSeeds;
        state.counters["allocs/step"] = counted ? static_cast<double>(allocations) / static_cast<double>(counted) : 0;
    }
}
BENCHMARK(BM_RainSeeds)
    ->ArgNames({"solver", "steps", "first", "last"})
    ->Args({1, 1000, 1, 16})
    ->Args({0, 1000, 1, 8})
    ->Args({0, 1000, 9, 16})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A pyramid with a base of 20 unit boxes of 1 kg (friction 0.5): 210 boxes,
// 1.1 m apart along x, each row over the gaps of the row below; row r's
// centres at 0.5 + r (exactly touching, range(0) = 1) or 0.1 mm lower per
// row (sunk: every box 0.1 mm into what carries it, range(0) = 0). Stepped
// range(1) steps with the standard solver; the largest move of a box from
// where it was placed, over the run and at its end.
void BM_PyramidStands(benchmark::State &state)
{
    const bool touching = state.range(0) != 0;
    const int steps = static_cast<int>(state.range(1));
    const int base = 20;
    const bool trace = std::getenv("ZK_BENCH_TRACE") != nullptr;
    for (auto _ : state) {
        Scene s(base * (base + 1) / 2 + 8, 8 * base * base);
        s.solver(0);
        ZkMaterial *m = s.frame->getMaterialTable()->registerMaterial("box");
        m->setFrictionModel(ZkMaterialBase::kFrictionAxisLinear, ZkMaterialBase::kFrictionModelScaledBox);
        m->setFrictionCoefficient(ZkMaterialBase::kFrictionAxisLinear, 0.5);
        s.add(new ZkPlane, 0, 0, 0, 0, m);
        for (int row = 0; row < base; ++row)
            for (int i = 0; i < base - row; ++i)
                s.add(new ZkBox(1, 1, 1), 1, (i - 0.5 * (base - row - 1)) * 1.1, 0,
                      0.5 + row - (touching ? 0.0 : (row + 1) * 1e-4), m);
        s.place();
        double total = 0, worst = 0, largest = 0;
        for (int i = 0; i < steps; ++i) {
            const double t0 = cpuSeconds();
            s.frame->step();
            const double t = cpuSeconds() - t0;
            total += t;
            worst = std::max(worst, t);
            const double move = s.largestMove();
            largest = std::max(largest, move);
            if (trace)
                std::fprintf(stderr, "step %d contacts %ld rows %ld cpu_ms %.3f move %.5f\n", i + 1, s.contacts(),
                             s.rows(), 1e3 * t, move);
        }
        state.counters["cpu_ms/step"] = 1e3 * total / steps;
        state.counters["worst_step_ms"] = 1e3 * worst;
        state.counters["largest_move_m"] = largest;
        state.counters["final_move_m"] = s.largestMove();
    }
    state.counters["peak_rss_MB"] = peakResidentMB();
}
BENCHMARK(BM_PyramidStands)
    ->ArgNames({"touching", "steps"})
    ->Args({0, 500})
    ->Args({1, 500})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
