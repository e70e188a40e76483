// Cost of one wave on the worker pool (queue, start, wait) against running
// the same units on the caller, for small and large units.
#include <benchmark/benchmark.h>

#include <vector>

#include "api/foundation/zkthread.h"
#include "api/foundation/zkthreadpool.h"

namespace {

class SpinUnit : public Zk::ZkThreadPool::WorkUnit {
public:
    void execute(unsigned) override
    {
        double x = 1.0;
        for (int i = 0; i < iterations; ++i)
            x = x * 1.0000001 + 1e-9;
        benchmark::DoNotOptimize(x);
    }
    int iterations = 0;
};

void BM_PoolWave(benchmark::State &state)
{
    const unsigned threads = Zk::ZkThreadGetCPUCount();
    Zk::ZkThreadPool *pool = Zk::ZkThreadPool::createNew(threads, "bench");
    pool->setAffinityEnabled(state.range(2) != 0);
    std::vector<SpinUnit> units(static_cast<size_t>(state.range(0)));
    for (SpinUnit &u : units)
        u.iterations = static_cast<int>(state.range(1));
    for (auto _ : state) {
        for (SpinUnit &u : units)
            pool->addSerial(&u);
        pool->startSerial();
        pool->waitForCompletion();
    }
    delete pool;
}
BENCHMARK(BM_PoolWave)
    ->Args({8, 0, 1})
    ->Args({8, 10000, 1})
    ->Args({64, 10000, 1})
    ->Args({8, 0, 0})
    ->Args({8, 10000, 0})
    ->Args({64, 10000, 0})
    ->UseRealTime();

void BM_SerialWave(benchmark::State &state)
{
    std::vector<SpinUnit> units(static_cast<size_t>(state.range(0)));
    for (SpinUnit &u : units)
        u.iterations = static_cast<int>(state.range(1));
    for (auto _ : state) {
        for (SpinUnit &u : units)
            u.execute(0);
    }
}
BENCHMARK(BM_SerialWave)->Args({8, 0})->Args({8, 10000})->Args({64, 10000})->UseRealTime();

} // namespace

BENCHMARK_MAIN();
