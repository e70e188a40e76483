// The sort-and-sweep broad phase: one step of a space (path update, publish,
// read the pairs into a container, commit) against the model count at small
// motion and against the motion at a fixed count; bulk insertion of N models
// into an empty space; removal of models from a space of N. Counters: pairs
// reported per step, hello pairs per step, marker swaps per step (the
// motion: pairs of box ends on one axis whose order a step changes, counted
// over the untimed warm-up steps) and allocating memory hook calls per step.
//
// Every benchmark takes an `impl` argument: 0 runs the former space (pair
// states in an n^2 table, each model placed as it is inserted; kept in
// tests/kcd/reference_sortspace.h for this comparison and the property
// tests), 1 the library's. `space MB` is the heap the space takes once its
// models are in and stepped (mallinfo2's bytes in use, mapped blocks
// included, before and after).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdspace.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/reference_sortspace.h"
#include "tests/support/allocation_counter.h"

namespace {

using zktest::AllocationCounter;

// n unit boxes at uniform random places in a cube holding one box per 8 m^3
// (about one neighbour each), each moving at `speed` m per step along a
// random direction and bouncing off the cube's walls.
struct Scene {
    LokcGeometry *box;
    std::vector<LokcModel *> models;
    std::vector<KaReal> transforms; // 16 per model
    std::vector<KaReal> velocity;   // 3 per model, m per step
    KaReal side;
    LokcSpace space = nullptr;
    LokcModelPairContainer *container = nullptr;

    Scene(int n, KaReal speed)
    {
        LokcInit(20, 20);
        LokcBoxRegisterType();
        box = LokcBoxCreate(1, 1, 1);
        side = std::cbrt(8.0 * n);
        std::mt19937 rng(7);
        std::uniform_real_distribution<KaReal> place(0, side), unit(-1, 1);
        transforms.assign(16 * static_cast<size_t>(n), 0);
        velocity.resize(3 * static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            KaReal *tm = &transforms[16 * static_cast<size_t>(i)];
            tm[0] = tm[5] = tm[10] = tm[15] = 1;
            KaReal d[3] = {unit(rng), unit(rng), unit(rng)};
            const KaReal length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-12;
            for (int a = 0; a < 3; ++a) {
                tm[12 + a] = place(rng);
                velocity[3 * static_cast<size_t>(i) + a] = speed * d[a] / length;
            }
        }
        for (int i = 0; i < n; ++i) {
            LokcModel *m = LokcModelCreate(box);
            LokcModelSetTransformPtr(m, &transforms[16 * static_cast<size_t>(i)]);
            models.push_back(m);
        }
    }
    ~Scene()
    {
        if (space) {
            for (LokcModel *m : models)
                LokcSpaceRemoveModel(m);
            LokcSpaceDestroy(space);
        }
        LokcModelPairContainerDestroy(container);
        for (LokcModel *m : models)
            LokcModelDestroy(m);
        LokcGeometryDestroy(box);
        LokcTerm();
    }
    // impl 0: the former space; 1: the library's.
    void makeSpace(int pairs, int impl)
    {
        const int n = static_cast<int>(models.size());
        space = impl == 0 ? kcdref::ReferenceAxisSortCreate(7, n, pairs, 0, modelBounds)
                          : LokcAxisSortCreate(7, n, pairs, 0);
        if (!container)
            container = LokcModelPairContainerCreate(4 * pairs);
    }
    static void modelBounds(LokcModel *model, KaReal *min, KaReal *max, KaReal time)
    {
        LokcModelGetAABB(model, min, max, time);
    }
    void insertAll()
    {
        for (LokcModel *m : models)
            LokcSpaceInsertModel(space, m);
    }
    void move()
    {
        const size_t n = models.size();
        for (size_t i = 0; i < n; ++i) {
            KaReal *p = &transforms[16 * i + 12];
            KaReal *v = &velocity[3 * i];
            for (int a = 0; a < 3; ++a) {
                p[a] += v[a];
                if (p[a] < 0 || p[a] > side)
                    v[a] = -v[a];
            }
        }
    }
    // One step as the class layer runs it; returns the hello and stay pairs.
    int step(int *hellos)
    {
        LokcSpacePathUpdateAll(space, 1.0 / 60);
        LokcSpaceEndChanges(space);
        LokcSpacePairIterator iterator;
        LokcSpacePairIteratorBegin(space, &iterator);
        int pairs = 0;
        *hellos = 0;
        bool more = true;
        while (more) {
            LokcModelPairContainerReset(container);
            more = LokcSpaceGetPairs(space, &iterator, container);
            *hellos += LokcModelPairContainerGetHelloCount(container);
            pairs += LokcModelPairContainerGetHelloCount(container) + LokcModelPairContainerGetStayCount(container);
        }
        LokcSpaceBeginChanges(space);
        return pairs;
    }
};

// Inversions of `values` (merge sort; `values` ends sorted).
long long inversions(std::vector<KaReal> &values, std::vector<KaReal> &scratch, size_t lo, size_t hi)
{
    if (hi - lo < 2)
        return 0;
    const size_t mid = (lo + hi) / 2;
    long long count = inversions(values, scratch, lo, mid) + inversions(values, scratch, mid, hi);
    size_t i = lo, j = mid, k = lo;
    while (i < mid && j < hi) {
        if (values[j] < values[i]) {
            count += static_cast<long long>(mid - i);
            scratch[k++] = values[j++];
        } else {
            scratch[k++] = values[i++];
        }
    }
    while (i < mid)
        scratch[k++] = values[i++];
    while (j < hi)
        scratch[k++] = values[j++];
    for (k = lo; k < hi; ++k)
        values[k] = scratch[k];
    return count;
}

// The marker swaps one move of the scene makes: on each axis, the pairs of
// box ends (centre -+ 0.5) whose order the move changes.
long long markerSwaps(Scene &scene)
{
    const size_t n = scene.models.size();
    std::vector<KaReal> before(6 * n);
    for (size_t i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) {
            before[6 * i + 2 * a] = scene.transforms[16 * i + 12 + a] - 0.5;
            before[6 * i + 2 * a + 1] = scene.transforms[16 * i + 12 + a] + 0.5;
        }
    scene.move();
    long long swaps = 0;
    std::vector<std::pair<KaReal, KaReal>> ends(2 * n);
    std::vector<KaReal> order(2 * n), scratch(2 * n);
    for (int a = 0; a < 3; ++a) {
        for (size_t i = 0; i < n; ++i) {
            const KaReal c = scene.transforms[16 * i + 12 + a];
            ends[2 * i] = {before[6 * i + 2 * a], c - 0.5};
            ends[2 * i + 1] = {before[6 * i + 2 * a + 1], c + 0.5};
        }
        std::sort(ends.begin(), ends.end());
        for (size_t k = 0; k < 2 * n; ++k)
            order[k] = ends[k].second;
        swaps += inversions(order, scratch, 0, 2 * n);
    }
    return swaps;
}

// Heap bytes in use, the blocks the allocator maps on their own included.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

void runSteps(benchmark::State &state, int n, KaReal speed, int impl)
{
    Scene scene(n, speed);
    scene.container = LokcModelPairContainerCreate(4 * n);
    const double before = heapInUse();
    scene.makeSpace(n, impl);
    scene.insertAll();
    int hellos = 0, pairs = 0;
    scene.step(&hellos);
    const double spaceBytes = heapInUse() - before;
    long long swaps = 0;
    const int warmup = n > 20000 ? 5 : 30;
    for (int i = 0; i < warmup; ++i) { // grow every table first, count the swaps of a step
        swaps += markerSwaps(scene);
        scene.step(&hellos);
    }
    long steps = 0, helloTotal = 0, pairTotal = 0;
    AllocationCounter counter;
    for (auto _ : state) {
        scene.move();
        pairs = scene.step(&hellos);
        ++steps;
        helloTotal += hellos;
        pairTotal += pairs;
    }
    state.counters["pairs"] = static_cast<double>(pairTotal) / static_cast<double>(steps);
    state.counters["hello/step"] = static_cast<double>(helloTotal) / static_cast<double>(steps);
    state.counters["swaps/step"] = static_cast<double>(swaps) / warmup;
    state.counters["allocs/step"] = static_cast<double>(AllocationCounter::calls()) / static_cast<double>(steps);
    state.counters["space MB"] = spaceBytes / 1e6;
}

// Models moving 1 cm per step (0.6 m/s at 60 Hz).
void BM_UpdateByModels(benchmark::State &state)
{
    runSteps(state, static_cast<int>(state.range(0)), 0.01, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_UpdateByModels)
    ->ArgNames({"models", "impl"})
    ->ArgsProduct({{1000, 4096, 16000}, {0, 1}})
    ->Args({65536, 1})
    ->MinTime(0.3)
    ->Unit(benchmark::kMicrosecond);

// 4000 models; the argument is the motion per step in mm.
void BM_UpdateByMotion(benchmark::State &state)
{
    runSteps(state, 4000, 0.001 * static_cast<KaReal>(state.range(0)), static_cast<int>(state.range(1)));
}
BENCHMARK(BM_UpdateByMotion)
    ->ArgNames({"mm/step", "impl"})
    ->ArgsProduct({{1, 10, 100, 500}, {0, 1}})
    ->MinTime(0.3)
    ->Unit(benchmark::kMicrosecond);

// All n models into an empty space of capacity n, up to the first
// look at the pairs (EndChanges: a bulk insertion is placed there).
void BM_InsertAll(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const int impl = static_cast<int>(state.range(1));
    Scene scene(n, 0);
    for (auto _ : state) {
        state.PauseTiming();
        scene.makeSpace(n, impl);
        state.ResumeTiming();
        scene.insertAll();
        LokcSpaceEndChanges(scene.space);
        state.PauseTiming();
        LokcSpaceBeginChanges(scene.space);
        for (LokcModel *m : scene.models)
            LokcSpaceRemoveModel(m);
        LokcSpaceDestroy(scene.space);
        scene.space = nullptr;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertAll)
    ->ArgNames({"models", "impl"})
    ->ArgsProduct({{1000, 2048, 4096, 8000}, {0, 1}})
    ->Args({16000, 1})
    ->Args({65536, 1})
    ->Unit(benchmark::kMillisecond);

// 64 models taken out of a space of n (and put back untimed): the time of
// one removal follows n.
void BM_Remove64(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Scene scene(n, 0);
    scene.makeSpace(n, static_cast<int>(state.range(1)));
    scene.insertAll();
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            LokcSpaceRemoveModel(scene.models[static_cast<size_t>(i * (n / 64))]);
        state.PauseTiming();
        for (int i = 0; i < 64; ++i)
            LokcSpaceInsertModel(scene.space, scene.models[static_cast<size_t>(i * (n / 64))]);
        LokcSpaceEndChanges(scene.space);
        LokcSpaceBeginChanges(scene.space);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Remove64)
    ->ArgNames({"models", "impl"})
    ->ArgsProduct({{1000, 4096, 16000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
