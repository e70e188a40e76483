// The controller graph's pre-step over 1 000 and 10 000 controllers, as a
// chain (each controller's output feeds the next one's input) and as one wide
// composite (children without connections), with and without a rebuild of
// the dependency maps before the step. Every step sets the head's input, so
// every controller of the chain updates (each update passes its input plus
// one to its output). A step without rebuild only runs the ordering over the
// stored maps: linear in the controllers, no allocation. The rebuild walks
// the frame, sorts the controllers by address and files the connections
// under their ends in one pass; the reference benchmark runs, over the same
// lists, the scan the plain definition makes (every connection, twice per
// controller), which is quadratic.
#include <benchmark/benchmark.h>

#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkconnection.h"
#include "api/controllers/zkcontrollergraph.h"
#include "api/data/zkinputoutput.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"
#include "tests/support/allocation_counter.h"

namespace {

class Relay : public Zk::ZkSteppingController {
public:
    Relay() : in(0, "In", this, true), out(0, "Out", this) {}
    const char *getClassName() const override { return "Relay"; }
    void update() override { out = in.getValue() + 1; }
    void preStep() override {}
    void step() override {}
    void postStep() override {}
    Zk::ZkInput<int> in;
    Zk::ZkOutput<int> out;
};

// A universe whose root composite holds the scene: kind 0 a chain of count
// relays, kind 1 one composite with count relays.
struct Scene {
    Scene(int count, int kind)
    {
        universe = new Zk::ZkUniverse();
        Zk::ZkFrame::instance()->addUniverse(universe);
        Zk::ZkCompositeController *root = universe->getControllerInterface();
        Zk::ZkCompositeController *holder = root;
        if (kind == 1) {
            holder = new Zk::ZkCompositeController();
            root->addController(holder);
        }
        Relay *previous = nullptr;
        for (int i = 0; i < count; ++i) {
            Relay *relay = new Relay();
            holder->addController(relay);
            if (kind == 0 && previous)
                holder->createConnection(previous->getOutput(Zk::ZkID("Out")), relay->getInput(Zk::ZkID("In")), false);
            if (!head)
                head = relay;
            previous = relay;
        }
        graph = Zk::ZkControllerGraph::currentInstance();
        graph->preStepUpdate();
    }
    ~Scene()
    {
        delete universe;
        Zk::ZkFrame::release();
        delete Zk::ZkControllerGraph::currentInstance();
    }
    Zk::ZkUniverse *universe = nullptr;
    Zk::ZkControllerGraph *graph = nullptr;
    Relay *head = nullptr;
};

void BM_ControllerGraphPreStep(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    const bool rebuild = state.range(2) != 0;
    Scene scene(count, kind);
    long allocations = 0, steps = 0, value = 0;
    {
        zktest::AllocationCounter counter;
        for (auto _ : state) {
            scene.head->in.setValue(static_cast<int>(++value));
            if (rebuild)
                scene.graph->reset();
            scene.graph->preStepUpdate();
            ++steps;
        }
        allocations = zktest::AllocationCounter::calls();
    }
    state.SetLabel(std::string(kind == 0 ? "chain" : "wide") + (rebuild ? ", rebuild" : ""));
    state.counters["allocs/step"] = steps ? static_cast<double>(allocations) / static_cast<double>(steps) : 0.0;
    state.counters["ns/controller"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ControllerGraphPreStep)
    ->ArgsProduct({{1000, 10000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The plain definition's scan over the lists of a built chain: incoming and
// outgoing connections of every controller by a pass over all connections.
void BM_ControllerGraphQuadraticScanReference(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Scene scene(count, 0);
    const Zk::ZkArray<Zk::ZkControllerBase *> &controllers = scene.graph->getControllers();
    const Zk::ZkArray<Zk::ZkConnection *> &connections = scene.graph->getConnections();
    for (auto _ : state) {
        long links = 0;
        for (Zk::ZkControllerBase *c : controllers) {
            for (Zk::ZkConnection *k : connections)
                links += k->getSinkController() == c && k->getSourceField() && k->getSinkField();
            for (Zk::ZkConnection *k : connections)
                links += k->getSourceController() == c && k->getSourceField() && k->getSinkField();
        }
        benchmark::DoNotOptimize(links);
    }
    state.SetLabel("chain");
}
BENCHMARK(BM_ControllerGraphQuadraticScanReference)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
