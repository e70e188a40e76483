// Factor-and-solve of the two skyline linear solvers on the system of a chain
// of bodies joined by 3-row constraints: A = J M^-1 J^T + eps is banded with
// a band of 6 rows, the typical shape of a jointed mechanism. Counter
// workspace_B: the workspace the build, factorisation and solve need (as a
// partition's pool reports it), which follows rows x band. Also the dense
// LDL^T the LCP solver runs on its tight-set matrix.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kaglobals/include/kaintpair.h"
#include "kaglobals/include/kamemory.h"
#include "kdtkor/src/bvbcholrrt.h"
#include "kdtkor/src/kdtkorbody.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/lcpmatrix.h"
#include "kdtkor/src/memory.h"
#include "kdtkor/src/vbchol.h"
#include "tests/kdtkor/chain_input.h"

namespace {

// A chain of (rows + 2) / 3 joints, unbounded rows.
struct Chain : kortest::ChainInput {
    explicit Chain(int rows) : kortest::ChainInput((rows + 2) / 3, 1e-6, [](int) { return -1.0; }) {}
};

template <class Solver>
void FactorAndSolve(benchmark::State &state)
{
    Chain chain(static_cast<int>(state.range(0)));
    const int n = chain.input->num_rows;
    // The workspace a partition's pool would grow to: one run in a tiny
    // workspace reports what it needs; after that nothing is allocated.
    MemoryPool pool;
    Solver solver;
    solver.setMemoryHandler(&pool);
    std::vector<double> x(static_cast<size_t>(n) + 8);
    auto run = [&](std::vector<unsigned char> &workspace) {
        pool.init(workspace.data(), workspace.size());
        solver.allocate(n);
        solver.calcJinvMJT(chain.input);
        solver.factorize();
        for (int i = 0; i < n; ++i)
            x[i] = 1.0;
        solver.solve(x.data(), 1);
        benchmark::DoNotOptimize(x.data());
        pool.reset();
    };
    std::vector<unsigned char> workspace(16);
    run(workspace);
    workspace.resize(workspace.size() + pool.take_heap_bytes());
    for (auto _ : state)
        run(workspace);
    if (pool.take_heap_bytes() != 0)
        state.SkipWithError("workspace spilled to the heap");
    state.counters["workspace_B"] = static_cast<double>(workspace.size());
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK_TEMPLATE(FactorAndSolve, vbChol)->Arg(6)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(FactorAndSolve, bvbCholRRT)->Arg(6)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// In-place LDL^T of a dense m x m SPD matrix, as the LCP solver factorises
// its tight-set matrix (m^3 / 6 multiply-adds).
void DenseLdlt(benchmark::State &state)
{
    const int m = static_cast<int>(state.range(0));
    std::vector<double> A(static_cast<size_t>(m) * m), D(A.size());
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            A[static_cast<size_t>(i) * m + j] = i == j ? m + 1.0 : 1.0 / (1.0 + std::abs(i - j));
    for (auto _ : state) {
        D = A;
        KdtKorDenseLdltFactor(D.data(), m);
        benchmark::DoNotOptimize(D.data());
    }
}
BENCHMARK(DenseLdlt)->Arg(50)->Arg(200)->Arg(600)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
