// Time per world step for free bodies, ball-joint chains, many small
// islands on 1-8 threads and a stack of boxes on placed contacts, with the
// standard (0) and the iterative (1) constraint solver. Counters: rows and
// workspace bytes of the solver slots, LCP iterations and allocating memory
// hook calls per step, and the peak resident set.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_world_scenes.h"

using namespace benchworld;

namespace {

// (a) 1000 bodies falling freely, each its own island.
void BM_FreeBodies(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    World world(n);
    for (int i = 0; i < n; ++i)
        world.body(1.0, (i % 32) * 2.0, 100.0, (i / 32) * 2.0, 0.4);
    run(state, world);
}
BENCHMARK(BM_FreeBodies)->Arg(1000)->MinTime(0.2)->Unit(benchmark::kMicrosecond);

// The largest joint gap (m) of a chain of n links released horizontally and
// stepped for 10 s at 60 Hz with the given solver: the distance between the
// joint points of neighbouring links (each link's joints at -0.05 m and
// +0.05 m along its own x axis), and between the first and the pivot.
double largestChainGap(int n, int solver)
{
    World world(n + 1, solver);
    const std::vector<LokdBody *> links = world.chain(n);
    double worst = 0;
    for (int step = 0; step < 600; ++step) {
        KdtWorldStep(world.w, kStep);
        double previous[3] = {0, 0, 0};
        for (LokdBody *b : links) {
            KaMatrix4 tm;
            KdtBodyGetTransform(b, tm);
            double d2 = 0;
            for (int k = 0; k < 3; ++k) {
                const double start = tm[12 + k] - 0.05 * tm[k];
                d2 += (start - previous[k]) * (start - previous[k]);
                previous[k] = tm[12 + k] + 0.05 * tm[k];
            }
            worst = std::fmax(worst, std::sqrt(d2));
        }
    }
    return worst;
}

// (b, e) A chain of n links swinging from a pivot; args: links, solver. The
// counter gap_10s_m is the largest joint gap of the same chain over its first
// 10 s (an untimed run of its own).
void BM_Chain(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    World world(n + 1, static_cast<int>(state.range(1)));
    world.chain(n);
    run(state, world, 10);
    state.counters["gap_10s_m"] = largestChainGap(n, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_Chain)
    ->ArgNames({"links", "solver"})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->MinTime(0.2)
    ->Unit(benchmark::kMicrosecond);

// n independent two-link pendulums (n islands) on `threads` threads.
void Pendulums(benchmark::State &state, int n, int threads)
{
    World world(2 * n, 0, threads);
    for (int i = 0; i < n; ++i) {
        const double z = 2.0 * i, a = 0.2 + 0.005 * (i % 200);
        LokdBody *top = world.body(1, std::sin(a), -std::cos(a), z, 0.01);
        LokdBody *bottom = world.body(1, 2 * std::sin(a), -2 * std::cos(a), z, 0.01);
        world.ball(top, nullptr, 0, 0, z);
        world.ball(bottom, top, 1.5 * std::sin(a), -1.5 * std::cos(a), z);
    }
    run(state, world);
}

// The threaded scenes: 1, 2, 4 and 8 stepping threads, timed by the clock
// on the wall (the workers' time is not the caller's).
void ThreadCounts(benchmark::internal::Benchmark *b)
{
    b->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->MinTime(0.2)->UseRealTime()->Unit(benchmark::kMicrosecond);
}

// (c) 200 independent two-link pendulums (200 islands); args: threads.
void BM_Pendulums(benchmark::State &state) { Pendulums(state, 200, static_cast<int>(state.range(0))); }
BENCHMARK(BM_Pendulums)->Apply(ThreadCounts);

// (c) 2000 pendulums: ten times the work per wave of BM_Pendulums, to show
// how the threads scale once a wave's work outweighs its fixed costs.
void BM_ManyPendulums(benchmark::State &state) { Pendulums(state, 2000, static_cast<int>(state.range(0))); }
BENCHMARK(BM_ManyPendulums)->Apply(ThreadCounts);

// (c) 20 chains of 50 links (20 larger islands); args: threads.
void BM_Chains(benchmark::State &state)
{
    World world(1100, 0, static_cast<int>(state.range(0)));
    for (int i = 0; i < 20; ++i)
        world.chain(50, 2.0 * i);
    run(state, world, 10);
}
BENCHMARK(BM_Chains)->Apply(ThreadCounts);

// (d, e) A stack of unit cubes (1 kg) on the ground, each resting on the one
// below through four contacts at its bottom corners, placed before every
// step from the boxes' positions; args: height, solver.
struct Stack {
    std::vector<LokdBody *> boxes;
    std::vector<LokdContactID> contacts;   // 4 per box

    static void place(void *data)
    {
        Stack *s = static_cast<Stack *>(data);
        for (size_t i = 0; i < s->boxes.size(); ++i) {
            KaMatrix4 tm;
            KdtBodyGetTransform(s->boxes[i], tm);
            double floor = 0;
            if (i > 0) {
                KaVector3 below;
                KdtBodyGetPosition(s->boxes[i - 1], below);
                floor = below[1] + 0.5;
            }
            for (int k = 0; k < 4; ++k) {
                const double lx = (k & 1) ? 0.5 : -0.5, lz = (k & 2) ? 0.5 : -0.5;
                double p[3];
                for (int a = 0; a < 3; ++a)
                    p[a] = lx * tm[a] - 0.5 * tm[4 + a] + lz * tm[8 + a] + tm[12 + a];
                LokdContactSetPosition(s->contacts[4 * i + k], p[0], floor, p[2]);
                LokdContactSetPenetration(s->contacts[4 * i + k], floor - p[1]);
            }
        }
    }
};

void BM_Stack(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    World world(5 * n, static_cast<int>(state.range(1)));
    Stack stack;
    for (int i = 0; i < n; ++i) {
        LokdBody *box = world.body(1.0, 0, 0.5 + i, 0, 1.0 / 6);
        for (int k = 0; k < 4; ++k) {
            LokdContactID c = KdtContactCreate(world.w);
            LokdContactSetBodies(c, box, i ? stack.boxes.back() : nullptr);
            LokdContactSetNormal(c, 0, 1, 0);
            LokdMaterialValues &m = LokdContactGetParams(c)->values;
            m.frictionModel[0] = m.frictionModel[1] = kLokdFrictionModelScaledBox;
            m.frictionCoefficient[0] = m.frictionCoefficient[1] = 0.5;
            KdtConstraintEnable(c);
            stack.contacts.push_back(c);
        }
        stack.boxes.push_back(box);
    }
    run(state, world, 60, Stack::place, &stack);
    KaVector3 top;
    KdtBodyGetPosition(stack.boxes.back(), top);
    state.counters["top_drop_m"] = (0.5 + n - 1) - top[1];
}
BENCHMARK(BM_Stack)
    ->ArgNames({"height", "solver"})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Args({50, 0})
    ->Args({50, 1})
    ->MinTime(0.2)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
