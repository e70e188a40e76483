// Cost of one wave on the worker pool (queue, start, wait) against running
// the same units on the caller, for small and large units; and what it costs
// this machine to hand one cache line from a processor to another, the wait
// behind every line a worker reads after another thread wrote it.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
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

// Pins the calling thread to one processor; false when the system refuses.
bool pinTo(int processor)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// Nanoseconds for one hand-off of a line between a thread on processor a and
// one on processor b: each waits for the other's count, then writes the next
// (a round trip is two hand-offs). Negative when either cannot be pinned.
double handOffNanoseconds(int a, int b, int roundTrips)
{
    alignas(64) std::atomic<int> turn{0};
    std::atomic<bool> pinned{true};
    std::thread other([&] {
        if (!pinTo(b))
            pinned = false;
        for (int i = 0; i < roundTrips; ++i) {
            while (turn.load(std::memory_order_acquire) != 2 * i + 1) {
            }
            turn.store(2 * i + 2, std::memory_order_release);
        }
    });
    cpu_set_t saved;
    pthread_getaffinity_np(pthread_self(), sizeof saved, &saved);
    if (!pinTo(a))
        pinned = false;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < roundTrips; ++i) {
        turn.store(2 * i + 1, std::memory_order_release);
        while (turn.load(std::memory_order_acquire) != 2 * i + 2) {
        }
    }
    const auto end = std::chrono::steady_clock::now();
    other.join();
    pthread_setaffinity_np(pthread_self(), sizeof saved, &saved);
    if (!pinned)
        return -1;
    return std::chrono::duration<double, std::nano>(end - start).count() / (2.0 * roundTrips);
}

// Every ordered pair of the processors this process may use; the counters
// give the fastest, median and slowest pair's hand-off in ns.
void BM_LineHandOff(benchmark::State &state)
{
    cpu_set_t usable;
    CPU_ZERO(&usable);
    sched_getaffinity(0, sizeof usable, &usable);
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &usable))
            processors.push_back(cpu);
    if (processors.size() < 2) {
        state.SkipWithError("one processor: nothing to hand a line to");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (int a : processors)
            for (int b : processors)
                if (a != b) {
                    const double t = handOffNanoseconds(a, b, 2000);
                    if (t >= 0)
                        times.push_back(t);
                }
    }
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters["fastest_ns"] = times.front();
    state.counters["median_ns"] = times[times.size() / 2];
    state.counters["slowest_ns"] = times.back();
}
BENCHMARK(BM_LineHandOff)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
