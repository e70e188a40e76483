// Cables stepped through the frame: n parts hanging from a fixed anchor,
// still, or paying out at 0.5 m/s (parts inserted behind the first part as
// the first segment grows). Counters: parts at the end, allocating
// memory-hook calls per timed step, time per part.
//
// The cable hangs from a fixed anchor by a ball joint on its dynamic first
// part, so that the post-step changes its length; capsule geometry (or
// none) with self-collision off (the parts' pairs disabled), level of detail and the
// sleep test off (the part count is the cable's own), h = 0.01 s.

#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>

#include "api/cables/zkcable.h"
#include "api/cables/zkcableproperties.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/constraints/zkballandsocket.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "tests/support/allocation_counter.h"

namespace {

using Zk::ZkCable;
using Zk::ZkCableProperties;
using Zk::ZkVector3;

struct HangingCable {
    Zk::ZkFrame *frame;
    Zk::ZkUniverse *universe;
    ZkCable *cable;

    // n parts of 0.1 m hanging from (0, 0, 0) down -z, room in the pool for
    // the parts paying out adds.
    HangingCable(int n, int extra, ZkCableProperties::CableGeometryType type)
    {
        frame = Zk::ZkFrame::instance();
        Zk::ZkFrameRegisterAllInteractions(frame);
        frame->setTimeStep(0.01);
        universe = new Zk::ZkUniverse();
        universe->setGravity(0, 0, -9.81);
        frame->addUniverse(universe);
        cable = new ZkCable("bench", 0.5, type, 0.01, 0.05, 0.2, 0.1 * (n - 1), n,
                            ZkVector3(0, 0, 0), ZkVector3(0, 0, -1), n + extra, false);
        cable->getProperties()->setSleepTestEnabled(false);
        cable->getProperties()->setLODTestFrameCount(INT_MAX, INT_MAX);
        Zk::ZkPart *anchor = new Zk::ZkPart(1.0);
        anchor->setControl(Zk::ZkEntity::kControlAnimated);
        universe->addEntity(anchor);
        universe->addAssembly(cable);
        const double at[3] = {0, 0, 0}, axis[3] = {1, 0, 0};
        universe->addConstraint(new Zk::ZkBallAndSocket(anchor, cable->getCablePart(0, 0), at, axis));
    }
    ~HangingCable()
    {
        delete universe;
        Zk::ZkFrame::release();
    }
};

void run(benchmark::State &state, bool payOut)
{
    const int n = static_cast<int>(state.range(0));
    // 0.5 m/s over at most 1 000 timed steps and the warm-up: 5.1 m, a part
    // each 0.09 m at most (0.45 x segment maximum).
    const auto type = static_cast<ZkCableProperties::CableGeometryType>(state.range(1));
    HangingCable scene(n, 80, type);
    for (int i = 0; i < 20; ++i)
        scene.frame->step();
    if (payOut)
        scene.cable->setElongationVelocity(0.5);
    scene.frame->step();
    long allocations = 0, steps = 0;
    {
        zktest::AllocationCounter counter;
        for (auto _ : state) {
            scene.frame->step();
            ++steps;
        }
        allocations = zktest::AllocationCounter::calls();
    }
    const int parts = scene.cable->getCablePartCount(0);
    state.counters["parts"] = parts;
    state.counters["allocs/step"] = steps ? static_cast<double>(allocations) / static_cast<double>(steps) : 0.0;
    state.counters["time/part"] = benchmark::Counter(static_cast<double>(parts),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
    const double length = scene.cable->getCurrentLength();
    if (!std::isfinite(length))
        state.SkipWithError("the cable's length is not finite");
}

void BM_CableHanging(benchmark::State &state) { run(state, false); }
void BM_CablePayingOut(benchmark::State &state) { run(state, true); }

// Arguments: parts, geometry type (0 none, 2 capsules).
BENCHMARK(BM_CableHanging)
    ->Args({100, 2})
    ->Args({1000, 2})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CablePayingOut)
    ->Args({100, 2})
    ->Args({1000, 2})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
