// The universe's text dump of a scene of n parts, each with a box, spread
// over ten assemblies, written to /dev/null. Every sensor and constraint line
// names the object by its reference path below the universe.
//
//   ./build/bench/bench_universe_dump

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

#include "api/collision/zkbox.h"
#include "api/constraints/zkhinge.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"

namespace {

void BM_UniverseDump(benchmark::State &state)
{
    const int n = int(state.range(0));
    Zk::ZkFrame *frame = Zk::ZkFrame::instance();
    Zk::ZkUniverse *universe = new Zk::ZkUniverse(n + 10, 4 * n);
    frame->addUniverse(universe);
    Zk::ZkAssembly *assemblies[10];
    for (Zk::ZkAssembly *&a : assemblies) {
        a = new Zk::ZkAssembly;
        universe->addAssembly(a);
    }
    Zk::ZkPart *previous = nullptr;
    for (int i = 0; i < n; ++i) {
        Zk::ZkPart *part = new Zk::ZkPart(1);
        part->setPosition(2.0 * i, 0, 0);
        part->addGeometry(new Zk::ZkBox(1, 1, 1), nullptr, nullptr, 1);
        assemblies[i % 10]->addEntity(part);
        if (previous) {
            const Zk::ZkReal pivot[3] = {2.0 * i - 1, 0, 0}, axis[3] = {0, 1, 0};
            assemblies[i % 10]->addConstraint(new Zk::ZkHinge(previous, part, pivot, axis));
        }
        previous = part;
    }
    // The counts also go to standard output: keep them out of the report.
    std::fflush(stdout);
    const int console = dup(1);
    std::FILE *sink = std::freopen("/dev/null", "w", stdout);
    for (auto _ : state)
        universe->printContent("/dev/null");
    std::fflush(stdout);
    dup2(console, 1);
    close(console);
    (void)sink;
    state.SetItemsProcessed(state.iterations() * n);
    Zk::ZkFrame::release();
}
BENCHMARK(BM_UniverseDump)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
