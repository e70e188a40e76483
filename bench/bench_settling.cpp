// The settling scene of the collision acceptance suite (tests/collision/
// settling_scene.h): n boxes and spheres dropped into a bin, a step being the
// space's path update, the pair walk with the pair tests into the world's
// contacts, and the world's step. Each benchmark drops its heap, lets it fall
// for `warm` untimed steps, then times steps; counters split the step into
// broad phase (path update and publishing), narrow phase (reading the pairs,
// hello, goodbye, the pair tests and the contacts) and dynamics (the world's
// step), in ms per step, with the touching pairs, the contacts, the
// memory-hook allocations per step, and the contacts per step whose normal
// force came out negative (the standard solver's pivoting solve that did not
// settle; the iterative solver has none) and the kinetic energy of the last
// step against the largest of the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/collision/settling_scene.h"
#include "tests/support/allocation_counter.h"

namespace {

using collisiontest::CollisionModule;
using collisiontest::SettlingScene;

void BM_Settling(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const int warm = static_cast<int>(state.range(1));
    CollisionModule module;
    SettlingScene scene(n, static_cast<SettlingScene::Solver>(state.range(2)));
    double peak = 0;
    for (int i = 0; i < warm; ++i) {
        scene.step();
        peak = std::max(peak, scene.kineticEnergy());
    }
    double broad = 0, narrow = 0, dynamics = 0;
    long steps = 0, allocations = 0, negative = 0;
    for (auto _ : state) {
        zktest::AllocationCounter counter;
        scene.step();
        allocations += zktest::AllocationCounter::calls();
        broad += scene.timing().broad;
        narrow += scene.timing().narrow;
        dynamics += scene.timing().dynamics;
        negative += scene.negativeNormalForces();
        peak = std::max(peak, scene.kineticEnergy());
        ++steps;
    }
    const double k = steps ? 1e3 / static_cast<double>(steps) : 0;
    state.counters["broad_ms"] = broad * k;
    state.counters["narrow_ms"] = narrow * k;
    state.counters["dynamics_ms"] = dynamics * k;
    state.counters["pairs"] = scene.pairCount();
    state.counters["contacts"] = scene.contactCount();
    state.counters["allocs/step"] = steps ? static_cast<double>(allocations) / static_cast<double>(steps) : 0;
    state.counters["ke/peak"] = peak > 0 ? scene.kineticEnergy() / peak : 0;
    state.counters["neg_normal/step"] = steps ? static_cast<double>(negative) / static_cast<double>(steps) : 0;
}
// Bodies, untimed steps before the timing (the heap lands within about 60;
// the full scene is timed at rest, after 10 s),
// the world's solver (0 standard, 1 iterative). The standard solver factors
// the heap's one island as a whole (cost about the cube of the bodies: 1 000
// bodies take it minutes per step) and its solves often fail to settle on a
// heap; the full scene runs with the iterative solver.
BENCHMARK(BM_Settling)
    ->ArgNames({"bodies", "warm", "solver"})
    ->Args({64, 120, 0})
    ->Args({216, 120, 0})
    ->Args({64, 120, 1})
    ->Args({216, 120, 1})
    ->Args({1000, 600, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// The collision suite's heap (125 bodies, iterative solver, 600 steps of
// 1/60 s) at seeds 1 to range(0): per seed, the memory-hook allocations of
// the steps after 2 s (the heap has landed), after 5 s, and in the last
// second (the suite's test counts those), the steps that allocated after 5 s
// and the contact count's highs; the deepest contact once landed and in the
// last second. With ZK_BENCH_TRACE set, one line a seed on stderr (the
// allocating steps after 2 s listed). Counters: seeds whose last second
// allocates, seeds allocating after 5 s, and the last second's deepest
// contact over the seeds (smallest, median, largest, seeds above 8 mm) and
// its resting contacts' (the suite's test: neither body faster than 0.2 m/s
// in the 30 steps before; median and largest).
void BM_SettlingSeeds(benchmark::State &state)
{
    const int seeds = static_cast<int>(state.range(0));
    const int n = 125, steps = 600, landed = 120, late = 300, quiet = 540;
    const bool trace = std::getenv("ZK_BENCH_TRACE") != nullptr;
    for (auto _ : state) {
        std::vector<double> deepest, resting;
        int quietSeeds = 0, lateSeeds = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            CollisionModule module;
            SettlingScene scene(n, SettlingScene::kIterativeSolver, static_cast<unsigned>(seed));
            long afterLanding = 0, afterLate = 0, inQuiet = 0;
            int high = 0, highsAfterLate = 0;
            double deep = 0, deepQuiet = 0, deepResting = 0;
            std::string steppedAt;
            std::vector<int> lastFast(n, 0);
            for (int step = 0; step < steps; ++step) {
                long a = 0;
                {
                    zktest::AllocationCounter counter;
                    scene.step();
                    a = zktest::AllocationCounter::calls();
                }
                const double d = scene.takeDeepest();
                // Resting contacts as the suite's test takes them: neither
                // body faster than 0.2 m/s in the 30 steps before.
                if (step >= quiet) {
                    const auto resting = [&](int i) { return i < 0 || lastFast[i] < step - 30; };
                    for (const SettlingScene::ContactDepth &c : scene.contactDepths())
                        if (resting(c.body1) && resting(c.body2))
                            deepResting = std::max(deepResting, c.depth);
                }
                for (int i = 0; i < n; ++i) {
                    KaVector3 v;
                    KdtBodyGetLinearVelocity(scene.body(i), v);
                    if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 0.04)
                        lastFast[i] = step;
                }
                if (scene.contactCount() > high) {
                    high = scene.contactCount();
                    if (step >= late)
                        ++highsAfterLate;
                }
                if (step < landed)
                    continue;
                deep = std::max(deep, d);
                afterLanding += a;
                if (a > 0)
                    steppedAt += " " + std::to_string(step) + ":" + std::to_string(a);
                if (step >= late)
                    afterLate += a;
                if (step >= quiet) {
                    inQuiet += a;
                    deepQuiet = std::max(deepQuiet, d);
                }
            }
            quietSeeds += inQuiet > 0;
            lateSeeds += afterLate > 0;
            deepest.push_back(deepQuiet);
            resting.push_back(deepResting);
            if (trace)
                std::fprintf(stderr,
                             "seed %d allocations after 2 s %ld, after 5 s %ld, last second %ld; contact highs "
                             "after 5 s %d (high %d); deepest after 2 s %.1f mm, last second %.1f mm, resting %.1f mm; "
                             "allocating steps:%s\n",
                             seed, afterLanding, afterLate, inQuiet, highsAfterLate, high, 1e3 * deep,
                             1e3 * deepQuiet, 1e3 * deepResting, steppedAt.c_str());
        }
        std::sort(deepest.begin(), deepest.end());
        state.counters["seeds_allocating_last_second"] = quietSeeds;
        state.counters["seeds_allocating_after_5s"] = lateSeeds;
        state.counters["deepest_last_second_min_mm"] = 1e3 * deepest.front();
        state.counters["deepest_last_second_median_mm"] =
            1e3 * 0.5 * (deepest[(deepest.size() - 1) / 2] + deepest[deepest.size() / 2]);
        state.counters["deepest_last_second_max_mm"] = 1e3 * deepest.back();
        std::sort(resting.begin(), resting.end());
        state.counters["resting_last_second_median_mm"] =
            1e3 * 0.5 * (resting[(resting.size() - 1) / 2] + resting[resting.size() / 2]);
        state.counters["resting_last_second_max_mm"] = 1e3 * resting.back();
        state.counters["seeds_above_8mm"] =
            static_cast<double>(std::count_if(deepest.begin(), deepest.end(), [](double d) { return d >= 0.008; }));
    }
}
BENCHMARK(BM_SettlingSeeds)->ArgNames({"seeds"})->Arg(16)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
