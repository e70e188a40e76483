// The frame's step over 1, 10 and 100 trivial steppers: the cost of the four
// phases' dispatch itself (each phase walks a copy of its sorted list), which
// grows linearly with the steppers and allocates nothing per step.
#include <benchmark/benchmark.h>

#include <vector>

#include "api/simulation/zkframe.h"
#include "api/simulation/zkstepperbase.h"
#include "tests/support/allocation_counter.h"

namespace {

// A stepper whose phases do (almost) nothing.
class TrivialStepper : public Zk::ZkStepperBase {
public:
    const char *getClassName() const override { return "TrivialStepper"; }
    void preStepUpdate() override { ++calls; }
    void updateCollision() override { ++calls; }
    void updateForces() override { ++calls; }
    void advance() override { ++calls; }
    void postStepUpdate() override { ++calls; }
    long calls = 0;
};

void BM_FrameStep(benchmark::State &state)
{
    Zk::ZkFrame *frame = Zk::ZkFrame::instance();
    frame->setTimeStep(1.0 / 60.0);
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
        frame->addStepper(new TrivialStepper);
    frame->step();  // grows the walk copy and builds the scene-graph traversal
    long allocations = 0, steps = 0;
    {
        zktest::AllocationCounter counter;
        for (auto _ : state) {
            frame->step();
            ++steps;
        }
        allocations = zktest::AllocationCounter::calls();
    }
    state.counters["steppers"] = count;
    state.counters["allocs/step"] = steps ? static_cast<double>(allocations) / static_cast<double>(steps) : 0.0;
    state.counters["ns/stepper"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    Zk::ZkFrame::release();  // deletes the steppers
}
BENCHMARK(BM_FrameStep)->Arg(1)->Arg(10)->Arg(100);

} // namespace

BENCHMARK_MAIN();
