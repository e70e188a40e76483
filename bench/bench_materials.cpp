// The material table: registering many materials, and looking the contact
// material of a pair up as the response of every contact does.
//
//   ./build/bench/bench_materials
//
// `bytes` is the heap the table holds once the materials are registered
// (mallinfo2's bytes in use, before and after), `bytes/material` the same per
// material.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <vector>

#include "api/collision/zkmaterialtable.h"

namespace {

void registerNamed(Zk::ZkMaterialTable &table, int count)
{
    char name[32];
    for (int i = 1; i < count; ++i) {
        std::snprintf(name, sizeof name, "material %d", i);
        table.registerMaterial(name);
    }
}

// A table of n materials ("default" and n - 1 named ones), made from empty.
void BM_RegisterMaterials(benchmark::State &state)
{
    const int n = int(state.range(0));
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        Zk::ZkMaterialTable *table = new Zk::ZkMaterialTable;
        registerNamed(*table, n);
        state.PauseTiming();
        bytes = double(mallinfo2().uordblks) - double(before);
        if (table->getMaterialCount() != n)
            state.SkipWithError("materials refused");
        delete table;
        state.ResumeTiming();
    }
    state.counters["bytes"] = bytes;
    state.counters["bytes/material"] = bytes / n;
}
BENCHMARK(BM_RegisterMaterials)->RangeMultiplier(2)->Range(64, 4096)->Unit(benchmark::kMillisecond);

// 64 pairs of a table of n materials looked up over and over (each pair's
// first lookup is done before the timing starts).
void BM_ContactMaterialLookup(benchmark::State &state)
{
    const int n = int(state.range(0));
    Zk::ZkMaterialTable table;
    registerNamed(table, n);
    std::vector<Zk::ZkMaterial *> a, b;
    unsigned seed = 12345u;
    for (int k = 0; k < 64; ++k) {
        seed = seed * 1103515245u + 12345u;
        a.push_back(table.getMaterial(int((seed >> 8) % unsigned(n))));
        seed = seed * 1103515245u + 12345u;
        b.push_back(table.getMaterial(int((seed >> 8) % unsigned(n))));
        benchmark::DoNotOptimize(table.getContactMaterial(a.back(), b.back()));
    }
    for (auto _ : state)
        for (int k = 0; k < 64; ++k)
            benchmark::DoNotOptimize(table.getContactMaterial(a[size_t(k)], b[size_t(k)]));
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ContactMaterialLookup)->Arg(4)->Arg(256);

} // namespace

BENCHMARK_MAIN();
