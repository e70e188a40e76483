// Filling a ZkTriangleMeshData against the triangle count (1 000 to 100 000):
// additions by copy with exact welding (weld distance 0: an ordered lookup
// per corner) and with positive welding (a linear search over the vertices
// per corner), and the half-edge build (one sort of the half-edges, one
// pass). The mesh is a closed torus given triangle by triangle, as a file
// reader gives it: every vertex arrives six times. The tree build of the
// collision module has its figures in bench_bvtree. Counter `vertices`: the
// vertex count once welded. Google Benchmark fits the growth (`BigO`).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "api/collision/zktrianglemeshdata.h"

namespace {

using Zk::ZkTriangleMeshData;
using Zk::ZkVector3;

// A torus (radii 2 and 0.7) of about `triangles` triangles on a u x v grid,
// corners listed three per triangle.
std::vector<ZkVector3> torus(int triangles)
{
    const int v = static_cast<int>(std::sqrt(triangles / 8.0));
    const int u = triangles / (2 * v);
    auto point = [&](int i, int j) {
        const double s = 2 * M_PI * (i % u) / u, t = 2 * M_PI * (j % v) / v;
        return ZkVector3((2 + 0.7 * std::cos(t)) * std::cos(s), (2 + 0.7 * std::cos(t)) * std::sin(s),
                         0.7 * std::sin(t));
    };
    std::vector<ZkVector3> corners;
    corners.reserve(6 * static_cast<size_t>(u) * v);
    for (int i = 0; i < u; ++i)
        for (int j = 0; j < v; ++j) {
            const ZkVector3 a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
            for (const ZkVector3 &p : {a, b, c, a, c, d})
                corners.push_back(p);
        }
    return corners;
}

void fill(ZkTriangleMeshData &data, const std::vector<ZkVector3> &corners, double weld)
{
    data.reserveTriangles(static_cast<unsigned>(corners.size() / 3));
    for (size_t k = 0; k < corners.size(); k += 3)
        data.addTriangle(corners[k], corners[k + 1], corners[k + 2], weld);
}

void additions(benchmark::State &state, double weld)
{
    const std::vector<ZkVector3> corners = torus(static_cast<int>(state.range(0)));
    unsigned triangles = 0;
    for (auto _ : state) {
        ZkTriangleMeshData data;
        fill(data, corners, weld);
        triangles = data.getTriangleCount();
        benchmark::DoNotOptimize(data.getHalfEdges());
    }
    // Two triangles per grid vertex, all of them welded.
    state.counters["vertices"] = triangles / 2;
    state.SetComplexityN(triangles);
}

void BM_AddExactWeld(benchmark::State &state) { additions(state, 0); }
void BM_AddPositiveWeld(benchmark::State &state) { additions(state, 1e-6); }

void BM_BuildHalfEdges(benchmark::State &state)
{
    const std::vector<ZkVector3> corners = torus(static_cast<int>(state.range(0)));
    unsigned triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ZkTriangleMeshData *data = new ZkTriangleMeshData;
        fill(*data, corners, 0);
        state.ResumeTiming();
        data->buildHalfEdges();
        benchmark::DoNotOptimize(data->getHalfEdges());
        state.PauseTiming();
        triangles = data->getTriangleCount();
        delete data;
        state.ResumeTiming();
    }
    state.SetComplexityN(triangles);
}

void counts(benchmark::internal::Benchmark *b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_AddExactWeld)->Apply(counts)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_AddPositiveWeld)->Apply(counts)->Complexity(benchmark::oNSquared);
BENCHMARK(BM_BuildHalfEdges)->Apply(counts)->Complexity(benchmark::oNLogN);

BENCHMARK_MAIN();
