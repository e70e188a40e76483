// One frame step of N boxes (ZkPart, 0.5 m, 125 kg) resting awake on a ground
// part, N = 100 and 1 000: the whole step through the class layer, and the
// share the universe measures in its collision pass (space update, bridge,
// functors) and its world step. What is left is the class layer's own cost
// per step (assembly walks over the entities, pre- and post-step of every
// part, the frame's phases), expected linear in parts and small beside the
// other two.
#include <benchmark/benchmark.h>

#include <cmath>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "tests/support/allocation_counter.h"

namespace {

const double kH = 1.0 / 60.0;

// N boxes on a square grid 1 m apart, resting on a ground slab; sleeping
// off, so that every box stays in the step.
Zk::ZkUniverse *buildScene(Zk::ZkFrame *frame, int n)
{
    Zk::ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(kH);
    Zk::ZkUniverse *u = new Zk::ZkUniverse(n + 2, 4 * n + 16);
    frame->addUniverse(u);
    u->setGravity(0, 0, -9.81);
    u->setAutoSleep(false);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    Zk::ZkPart *ground = new Zk::ZkPart();
    ground->setPosition(side / 2.0, side / 2.0, -0.5);
    ground->addGeometry(new Zk::ZkBox(side + 2.0, side + 2.0, 1.0), nullptr, nullptr, 1.0);
    u->addEntity(ground);
    for (int i = 0; i < n; ++i) {
        Zk::ZkPart *box = new Zk::ZkPart();
        box->setControl(Zk::ZkEntity::kControlDynamic);
        box->setPosition(0.5 + i % side, 0.5 + i / side, 0.25);
        box->addGeometry(new Zk::ZkBox(0.5, 0.5, 0.5), nullptr, nullptr, 1000.0);
        u->addEntity(box);
    }
    return u;
}

void BM_PartsRestingStep(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Zk::ZkFrame *frame = Zk::ZkFrame::instance();
    Zk::ZkUniverse *u = buildScene(frame, n);
    for (int i = 0; i < 120; ++i)  // settle, and grow every workspace
        frame->step();
    double engineMs = 0;
    long allocations = 0, steps = 0;
    {
        zktest::AllocationCounter counter;
        for (auto _ : state) {
            frame->step();
            engineMs += u->getCollisionTime() + u->getDynamicsTime();
            ++steps;
        }
        allocations = zktest::AllocationCounter::calls();
    }
    const double perStep = steps ? 1.0 / static_cast<double>(steps) : 0.0;
    state.counters["parts"] = n;
    state.counters["world+bridge us"] = engineMs * 1000.0 * perStep;
    state.counters["allocs/step"] = static_cast<double>(allocations) * perStep;
    Zk::ZkFrame::release();
}
BENCHMARK(BM_PartsRestingStep)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
