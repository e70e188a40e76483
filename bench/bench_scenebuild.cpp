// Building a scene through the class layer: n dynamic box parts (0.5 m,
// density 1000) on a square grid 1 m apart, each made dynamic, given its box
// geometry and added flat to one universe's root assembly (which applies the
// root's self-collision to every newcomer's pairs), n = 1 000, 4 000 and
// 16 000. The time is the building alone; the universe's deletion is left
// out. Hosts build scenes of tens of thousands of parts: the cost per part
// must not grow with n beyond a logarithm.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"

namespace {

void BM_SceneBuildFlat(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Zk::ZkFrame *frame = Zk::ZkFrame::instance();
    Zk::ZkFrameRegisterAllInteractions(frame);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (auto _ : state) {
        Zk::ZkUniverse *u = new Zk::ZkUniverse();
        frame->addUniverse(u);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            Zk::ZkPart *box = new Zk::ZkPart();
            box->setControl(Zk::ZkEntity::kControlDynamic);
            box->setPosition(0.5 + i % side, 0.5 + i / side, 0.25);
            box->addGeometry(new Zk::ZkBox(0.5, 0.5, 0.5), nullptr, nullptr, 1000.0);
            u->addEntity(box);
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        frame->removeUniverse(u);
        delete u;
    }
    state.counters["parts"] = n;
    Zk::ZkFrame::release();
}

} // namespace

BENCHMARK(BM_SceneBuildFlat)->Arg(1000)->Arg(4000)->Arg(16000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
