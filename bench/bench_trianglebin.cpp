// The triangle bin: building the grid over 10^5 and 10^6 triangles, and a
// small box query over meshes of 10^4 to 10^6 triangles. The ground is a
// hilly n × n grid of squares (2 n² triangles). The build is timed on a
// fresh bin each iteration (the mesh's half-edges were built once before);
// the query box is about one cell wide, at a seeded random place.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "api/collision/zktrianglemeshdata.h"
#include "api/terrain/zktrianglebin.h"
#include "api/terrain/zkterrainparameters.h"
#include "support/allocation_counter.h"

namespace {

using Zk::ZkReal;
using Zk::ZkVector3;

// One mesh per size, kept for the whole run.
Zk::ZkTriangleMeshData *ground(int n)
{
    static std::map<int, std::unique_ptr<Zk::ZkTriangleMeshData>> meshes;
    std::unique_ptr<Zk::ZkTriangleMeshData> &mesh = meshes[n];
    if (mesh)
        return mesh.get();
    mesh.reset(new Zk::ZkTriangleMeshData);
    mesh->reserveTriangles(static_cast<unsigned>(2 * n * n));
    auto at = [&](int i, int j) {
        const ZkReal x = i, y = j;
        return ZkVector3(x, y, 2 * std::sin(0.05 * x) * std::cos(0.07 * y) + 0.2 * std::sin(0.9 * x + 0.4 * y));
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            mesh->addTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1), 0.0);
            mesh->addTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1), 0.0);
        }
    mesh->buildHalfEdges();
    return mesh.get();
}

Zk::ZkTriangleBin *makeBin(Zk::ZkTriangleMeshData *mesh, int maxDepth)
{
    Zk::ZkTerrainParameters *p = new Zk::ZkTerrainParameters;
    p->setAxis(0, 1);
    p->setMaxDepth(maxDepth);
    return new Zk::ZkTriangleBin(p, mesh);
}

// Arguments: squares per side n, cells per side, maximum depth.
void BM_TriangleBinBuild(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0)), cells = static_cast<int>(state.range(1));
    Zk::ZkTriangleMeshData *mesh = ground(n);
    long allocations = 0;
    for (auto _ : state) {
        std::unique_ptr<Zk::ZkTriangleBin> bin(makeBin(mesh, static_cast<int>(state.range(2))));
        zktest::AllocationCounter counter;
        const int result = bin->build(0.0, cells, cells);
        allocations = zktest::AllocationCounter::calls();
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        bin.reset();
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(mesh->getTriangleCount());
    state.counters["cells"] = static_cast<double>(cells) * cells;
    state.counters["allocs/build"] = static_cast<double>(allocations);
}
BENCHMARK(BM_TriangleBinBuild)
    ->Args({224, 50, 0})   // 1.0e5 triangles, 2 500 cells (40 per cell)
    ->Args({224, 158, 0})  // 1.0e5 triangles, 25 000 cells (4 per cell)
    ->Args({224, 50, 1})   // 1.0e5 triangles, 2 500 cells, one level of sub-bins
    ->Args({708, 158, 0})  // 1.0e6 triangles, 25 000 cells (40 per cell)
    ->Args({708, 500, 0})  // 1.0e6 triangles, 250 000 cells (4 per cell)
    ->Unit(benchmark::kMillisecond);

// Arguments: squares per side n, cells per side (about 8 triangles per cell
// whatever the size, so that the query touches the same amount of ground),
// and the number of places the box visits in turn (1024 spread over the
// ground, or 4, whose triangles stay in the processor's caches).
void BM_TriangleBinSmallBoxQuery(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0)), cells = static_cast<int>(state.range(1));
    std::unique_ptr<Zk::ZkTriangleBin> bin(makeBin(ground(n), 0));
    if (bin->build(0.0, cells, cells) != Zk::ZkTriangleBin::kSuccess) {
        state.SkipWithError("build failed");
        return;
    }
    std::vector<LokcUserTriangle> buffer(4096);
    Zk::ZkUserTriangleBuffer out;
    out.triangles = buffer.data();
    out.capacity = static_cast<int>(buffer.size());
    Zk::ZkArray<int> scratch;
    std::mt19937 rng(5);
    std::uniform_real_distribution<ZkReal> u(0, n - 2);
    const size_t places = static_cast<size_t>(state.range(2));
    std::vector<ZkVector3> centres(places);
    for (ZkVector3 &c : centres)
        c = ZkVector3(u(rng) + 1, u(rng) + 1, 0);
    const ZkReal half = 0.5 * n / cells;
    size_t i = 0;
    long delivered = 0, queries = 0;
    for (auto _ : state) {
        const ZkVector3 &c = centres[i++ % places];
        const ZkReal m[3] = {c[0] - half, c[1] - half, -5}, M[3] = {c[0] + half, c[1] + half, 5};
        delivered += bin->collectBox(m, M, 0, scratch, out);
        ++queries;
    }
    state.counters["triangles"] = static_cast<double>(bin->getTriangleCount());
    state.counters["delivered/query"] = static_cast<double>(delivered) / static_cast<double>(queries);
}
BENCHMARK(BM_TriangleBinSmallBoxQuery)
    ->Args({71, 25, 1024})   // 1.0e4 triangles
    ->Args({224, 79, 1024})  // 1.0e5 triangles
    ->Args({708, 250, 1024}) // 1.0e6 triangles
    ->Args({71, 25, 4})
    ->Args({224, 79, 4})
    ->Args({708, 250, 4});

} // namespace

BENCHMARK_MAIN();
