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

} // namespace

BENCHMARK_MAIN();
