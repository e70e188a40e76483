// The collision pass of a universe over resting boxes: the space's path
// update, the bridge's walk of the pairs, the box-plane tests and the
// part-part contact update, for N unit boxes resting apart on one plane (N
// touching pairs, four contacts each). The world is not stepped: the boxes
// sit 1 mm deep and their contacts are rewritten and reused every pass.
// Counters: touching pairs, dynamics contacts, allocating memory-hook calls
// per pass (after the warm-up passes that grow the buffers and pools).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkbridge.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkplane.h"
#include "api/collision/zkresponsefunctors.h"
#include "api/simulation/zkframe.h"
#include "kcd/src/frame/kcdspace.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtworld.h"
#include "tests/support/allocation_counter.h"

namespace {

using namespace Zk;

struct RestingBoxes {
    LokcSpace space;
    LokdWorldID world;
    ZkBridge *bridge;
    std::vector<ZkCollisionGeometry *> geometries;

    explicit RestingBoxes(int n)
    {
        ZkFrame *frame = ZkFrame::instance();
        ZkFrameRegisterAllInteractions(frame);
        space = LokcAxisSortCreate(7, n + 1, 4 * n + 16, 0);
        world = KdtWorldCreate(n + 1, 4 * n + 16);
        bridge = new ZkBridge(frame->getMaterialTable(), space, world, 1025);
        ZkResponsePair partPart(bridge->getResponsePair(0, 0));
        partPart.setHello(new ZkResponseStartBody_Body);
        partPart.setActive(new ZkResponseBody_Body);
        partPart.setGoodbye(new ZkResponseEndBody_Body);
        bridge->setResponsePair(0, 0, partPart);
        bridge->getPartPartCollisionPairRequest(0, 0).setGroupMaxCount(4);

        LokdBody *ground = KdtBodyCreate(world);
        KdtBodyKinematic(ground);
        add(new ZkPlane, ground);
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
        for (int i = 0; i < n; ++i) {
            LokdBody *b = KdtBodyCreate(world);
            KdtBodySetMass(b, 1);
            KdtBodySetPosition(b, 2.0 * (i % side), 2.0 * (i / side), 0.499);
            KdtBodyEnable(b);
            add(new ZkBox(1, 1, 1), b);
        }
    }
    ~RestingBoxes()
    {
        for (ZkCollisionGeometry *g : geometries)
            LokcSpaceRemoveModel(g->getLokcModel());
        bridge->updatePairs();
        for (ZkCollisionGeometry *g : geometries)
            delete g;
        delete bridge;
        LokcSpaceDestroy(space);
        KdtWorldDestroy(world);
        ZkFrame::release();
    }
    void add(ZkGeometry *shape, LokdBody *body)
    {
        ZkCollisionGeometry *g = new ZkCollisionGeometry(shape);
        g->_setLokdBody(body);
        LokcModelAttachTransformPtr(g->getLokcModel(), KdtBodyGetTransformPtr(body));
        LokcModelSetVelocityPtrs(g->getLokcModel(), KdtBodyGetLinearVelocityPtr(body),
                                 KdtBodyGetAngularVelocityPtr(body));
        LokcSpaceInsertModel(space, g->getLokcModel());
        geometries.push_back(g);
    }
    void pass(double dt)
    {
        LokcSpacePathUpdateAll(space, dt);
        bridge->update(dt);
    }
};

void BM_BridgeCollisionPass(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    RestingBoxes scene(n);
    for (int i = 0; i < 3; ++i)
        scene.pass(0.01);
    long allocations = 0, passes = 0;
    {
        zktest::AllocationCounter counter;
        for (auto _ : state) {
            scene.pass(0.01);
            ++passes;
        }
        allocations = zktest::AllocationCounter::calls();
    }
    state.counters["pairs"] = n;
    state.counters["contacts"] = KdtWorldGetTotalConstraints(scene.world);
    state.counters["allocs/pass"] = passes ? static_cast<double>(allocations) / static_cast<double>(passes) : 0.0;
    state.counters["time/pair"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_BridgeCollisionPass)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
