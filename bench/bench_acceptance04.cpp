// Scenes of fluids, soft soil, cables and controllers as a host builds them, stepped
// through ZkFrame::step at 0.01 s: each benchmark builds its scene, runs
// untimed steps until it is in the state it measures, then times frame
// steps (the host's own calls around a step, such as the tire subscribers'
// preStep and postStep, included). Counters, per step: dynamics contacts and
// allocating memory-hook calls; and the heap the scene holds (bytes in use
// through malloc after the warm-up, less those before the scene was built)
// and the process's peak resident set.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "api/cables/zkcable.h"
#include "api/cables/zkcableproperties.h"
#include "api/collision/zkbox.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkfrictiondirectionaxissub.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zksphere.h"
#include "api/constraints/zkballandsocket.h"
#include "api/constraints/zkhinge.h"
#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkcontrollerbase.h"
#include "api/data/zkinputoutput.h"
#include "api/fluids/zkfluidinteractionuniverseupdate.h"
#include "api/fluids/zkfluidstate.h"
#include "api/foundation/zktransform.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api/terrain/zkterrain.h"
#include "api/vehicles/zktiremodelparamsfiala.h"
#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "api/vehicles/zktiremodelparamssoftterrain.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"
#include "kdt/src/kdtworld.h"
#include "tests/support/allocation_counter.h"
#include "bench_class_scene.h"

namespace {

using namespace Zk;

const double kG = 9.8, kStep = 0.01, kPi = 3.141592653589793;

class Scene : public bench::ClassScene {
public:
    explicit Scene(int maxGeometries = 32, int maxPairs = 256) : ClassScene(maxGeometries, maxPairs, kG) {}

    // The host's calls around each frame step (none by default).
    void step()
    {
        if (before)
            before();
        frame->step();
        if (after)
            after();
    }

    std::function<void()> before, after;
    // The dynamics contacts of the step just taken, when the world's
    // constraints less the scene's joints do not tell them (a cable's
    // segments come and go).
    std::function<double()> contacts;
};

// Times host steps after `warm` untimed ones and reports the counters.
void run(benchmark::State &state, Scene &s, int warm)
{
    for (int i = 0; i < warm; ++i)
        s.step();
    const size_t held = s.heapHeld();
    long allocations = 0, steps = 0;
    double contacts = 0;
    {
        zktest::AllocationCounter counter;
        for (auto _ : state) {
            s.step();
            ++steps;
            state.PauseTiming();
            contacts += s.contacts ? s.contacts()
                                   : KdtWorldGetTotalConstraints(s.universe->getLokdWorld()) - s.joints;
            state.ResumeTiming();
        }
        allocations = zktest::AllocationCounter::calls();
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double n = steps ? static_cast<double>(steps) : 1.0;
    state.counters["contacts/step"] = contacts / n;
    state.counters["allocs/step"] = static_cast<double>(allocations) / n;
    state.counters["heap_kB"] = static_cast<double>(held) / 1024.0;
    state.counters["peak_rss_kB"] = static_cast<double>(usage.ru_maxrss);
}

// n boxes of 1 m and density 600, 1.5 m apart on a square grid, floating in
// a planar water (each cut into eight sub-boxes for buoyancy, drag on its
// faces), timed after 3 s, once they have settled at their draft.
void BM_FloatingBoxes(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Scene s(n + 8, 4 * n + 16);
    s.universe->addFluidState(new ZkPlanarFluidState(0.0));
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
        ZkPart *p = new ZkPart(600);
        p->setPosition(1.5 * (i % side), 1.5 * (i / side), -0.1);
        p->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1);
        p->setLinearVelocityDamping(1000);
        s.universe->addEntity(p);
    }
    ZkSetDefaultFluidInteractionForceFn(s.universe);
    run(state, s, 300);
}
BENCHMARK(BM_FloatingBoxes)->Arg(1000)->Unit(benchmark::kMicrosecond);

struct AxisSub : ZkFrictionDirectionPerpendicularToAxisSub {
    explicit AxisSub(const ZkVector3 &axis) : ZkFrictionDirectionPerpendicularToAxisSub(axis) {}
};

// A 200 kg chassis on four motorised wheels (radius 0.3, width 0.1), each
// wheel with its tire subscriber under params: after 1 s settling, the wheel
// motors drive towards 5 rad/s; timed from 2 s, rolling.
void vehicle(benchmark::State &state, const ZkTireModelParams &params)
{
    Scene s;
    ZkMaterial *tire = s.frame->getMaterialTable()->registerMaterial("tire");
    ZkMaterial *soil = s.frame->getMaterialTable()->registerMaterial("soil");
    s.frame->getMaterialTable()->getContactMaterial(tire, soil)->setTireModelParams(&params);
    ZkPart *ground = new ZkPart();
    ground->setPosition(0, 0, -0.5);
    ground->addGeometry(new ZkBox(400, 40, 1), soil, nullptr, 1);
    s.universe->addEntity(ground);
    const double R = 0.3, height = R - 0.001;
    ZkPart *chassis = new ZkPart(200);
    chassis->setPosition(0, 0, height);
    chassis->addGeometry(new ZkBox(0.4, 0.4, 0.2), nullptr, nullptr, 1);
    s.universe->addEntity(chassis);
    std::vector<std::unique_ptr<ZkWheelTireModelSubscriber>> subscribers;
    std::vector<ZkHinge *> hinges;
    for (int w = 0; w < 4; ++w) {
        const double x = w < 2 ? 0.8 : -0.8, y = w % 2 ? 0.6 : -0.6;
        ZkPart *wheel = new ZkPart();
        wheel->setControl(ZkEntity::kControlDynamic);
        ZkTransform tm;
        tm.setRotationFromEulerAngles(-kPi / 2, 0, 0, ZkEulerAngles::kXYZs);
        tm.setTranslation(x, y, height);
        wheel->setTransform(tm);
        wheel->addGeometry(new ZkCylinder(R, 0.1), tire, nullptr, 1000.0);
        wheel->setFrictionDirectionSubscriber(new AxisSub(ZkVector3(0, 0, 1)));
        s.universe->addEntity(wheel);
        const ZkReal at[3] = {x, y, height}, axis[3] = {0, 1, 0};
        ZkHinge *hinge = new ZkHinge(wheel, chassis, at, axis);
        s.universe->addConstraint(hinge);
        hinges.push_back(hinge);
        ++s.joints;
        subscribers.emplace_back(new ZkWheelTireModelSubscriber(ZkVector3(1, 0, 0), ZkVector3(0, 0, 1),
                                                                wheel->getTransform().getRow(2), wheel, R, 0.1,
                                                                nullptr, 0));
        const int id = wheel->getNewResponseID();
        wheel->setResponseID(id);
        for (ZkIntersectEventType e : {kIntersectNewTouching, kIntersectStillTouching})
            s.universe->addIntersectSubscriber(id, ground->getResponseID(), e, subscribers.back().get(), 0);
    }
    s.before = [&] {
        for (auto &sub : subscribers)
            sub->preStep();
    };
    s.after = [&] {
        for (auto &sub : subscribers)
            sub->postStep();
    };
    for (int i = 0; i < 100; ++i)
        s.step();
    for (ZkHinge *h : hinges) {
        h->setControl(0, ZkConstraint::kControlMotorized);
        h->setMotorParameters(0, 5, 400, 0);
    }
    // The soil resistance motor of each wheel joins the universe in the
    // collision phase and leaves it in postStep: not counted as a contact.
    run(state, s, 100);
}

// On Bekker soil (the soft-terrain defaults).
void BM_VehicleOnSoftSoil(benchmark::State &state) { vehicle(state, ZkTireModelParamsSoftTerrain()); }
BENCHMARK(BM_VehicleOnSoftSoil)->Unit(benchmark::kMicrosecond);

// On rigid ground with each rigid-ground model (default parameters), 1 000
// timed steps (10 s), so that runs compare the same motion.
template <typename Params>
void BM_VehicleOnRigidGround(benchmark::State &state)
{
    vehicle(state, Params());
}
BENCHMARK_TEMPLATE(BM_VehicleOnRigidGround, ZkTireModelParamsFiala)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_VehicleOnRigidGround, ZkTireModelParamsMagicFormula)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// A source that emits a new value at every traversal (it marks itself dirty
// again), and a gain that passes Gain × Angle on when its input changes.
class Source : public ZkControllerBase {
public:
    Source() : out(0.0, "Out", this) {}
    const char *getClassName() const override { return "Source"; }
    void update() override
    {
        out.setValue(out.getValue() + 1.0);
        setDirty(true);
    }
    ZkOutput<double> out;
};

class Gain : public ZkControllerBase {
public:
    Gain() : in(0.0, "In", this, true), gain(0.5, "Gain", this), out(0.0, "Out", this) {}
    const char *getClassName() const override { return "Gain"; }
    void update() override { out.setValue(gain.getValue() * in.getValue()); }
    ZkInput<double> in;
    ZkParameter<double> gain;
    ZkOutput<double> out;
};

// n controllers in the root composite of an empty universe, as n / 4 chains
// of a source and three gains linked by connections: every step the graph
// orders and updates all of them, each connection copying one value. Added
// in reverse order, so that the order comes from the connections. Timed
// after 10 steps (the first builds the graph's maps).
void BM_Controllers(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Scene s;
    ZkCompositeController *root = s.universe->getControllerInterface();
    for (int c = 0; c < n / 4; ++c) {
        Source *source = new Source;
        Gain *g[3] = {new Gain, new Gain, new Gain};
        for (int k = 2; k >= 0; --k)
            root->addController(g[k]);
        root->addController(source);
        root->createConnection(source->getOutput(ZkID("Out")), g[0]->getInput(ZkID("In")), false);
        for (int k = 0; k < 2; ++k)
            root->createConnection(g[k]->getOutput(ZkID("Out")), g[k + 1]->getInput(ZkID("In")), false);
    }
    run(state, s, 10);
}
BENCHMARK(BM_Controllers)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 500 spheres (radius 0.2 m, 1 kg, friction 0.5 with rolling resistance)
// dropped 1 m apart onto a terrain of 1 002 528 triangles: a 708 × 708 grid of
// squares over 100 m × 100 m, gentle waves 0.5 m high, binned on 354 × 354
// cells (eight triangles a cell). Timed after 3 s, once they rest in the
// hollows: asleep (second argument 1) or kept awake with sleeping off (0),
// so that every step tests and solves every sphere's contacts; `height_m`
// is the spheres' mean height and `lowest_m` the lowest sphere's centre.
void BM_SpheresOnTerrain(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0)), grid = 708;
    const double size = 100.0;
    // The host's arrays, used in place by the terrain: they outlive it.
    std::vector<double> xyz(3 * static_cast<size_t>(grid + 1) * (grid + 1));
    std::vector<double *> corners;
    corners.reserve(6 * static_cast<size_t>(grid) * grid);
    auto vertex = [&](int i, int j) { return &xyz[3 * (static_cast<size_t>(j) * (grid + 1) + i)]; };
    for (int j = 0; j <= grid; ++j)
        for (int i = 0; i <= grid; ++i) {
            double *v = vertex(i, j);
            v[0] = size * i / grid - size / 2;
            v[1] = size * j / grid - size / 2;
            v[2] = 0.25 * (std::sin(0.3 * v[0]) + std::cos(0.4 * v[1]));
        }
    for (int j = 0; j < grid; ++j)
        for (int i = 0; i < grid; ++i)
            for (double *c : {vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j), vertex(i + 1, j + 1),
                              vertex(i, j + 1)})
                corners.push_back(c);
    Scene s(n + 8, 8 * n + 64);
    ZkMaterial *m = s.frame->getMaterialTable()->registerMaterial("ground");
    m->setFrictionModel(ZkMaterialBase::kFrictionAxisLinear, ZkMaterialBase::kFrictionModelScaledBox);
    m->setFrictionCoefficient(ZkMaterialBase::kFrictionAxisLinear, 0.5);
    for (int axis : {ZkMaterialBase::kFrictionAxisAngularNormal, ZkMaterialBase::kFrictionAxisAngularPrimary,
                     ZkMaterialBase::kFrictionAxisAngularSecondary}) {
        m->setFrictionModel(axis, ZkMaterialBase::kFrictionModelScaledBox);
        m->setFrictionCoefficient(axis, 0.08);
    }
    ZkTerrain *terrain = new ZkTerrain;
    terrain->setExternalVertices(reinterpret_cast<double(*)[3]>(xyz.data()), corners.data(),
                                 (grid + 1) * (grid + 1), grid * grid * 2);
    if (!terrain->createTerrain(0, 1, grid / 2, grid / 2, 0, 10, 20, 0)) {
        state.SkipWithError("the terrain was not created");
        return;
    }
    ZkPart *ground = new ZkPart();
    ground->addGeometry(terrain, m, nullptr, 1);
    s.universe->addEntity(ground);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    std::vector<ZkPart *> spheres;
    for (int i = 0; i < n; ++i) {
        ZkPart *p = new ZkPart(1);
        const double x = (i % side - 0.5 * side), y = (i / side - 0.5 * side);
        p->setPosition(x, y, 1.0);
        p->addGeometry(new ZkSphere(0.2), m, nullptr, 1);
        if (!state.range(1))
            p->setAutoSleepLinearSpeedThreshold(1e-20), p->setAutoSleepAngularSpeedThreshold(1e-20);
        s.universe->addEntity(p);
        spheres.push_back(p);
    }
    run(state, s, 300);
    double height = 0, lowest = 1e300;
    for (ZkPart *p : spheres)
        height += p->getPosition()[2] / n, lowest = std::fmin(lowest, p->getPosition()[2]);
    state.counters["height_m"] = height;
    // Above −0.5 + 0.2 less the contact tolerance: none went through.
    state.counters["lowest_m"] = lowest;
}
BENCHMARK(BM_SpheresOnTerrain)->Args({500, 0})->Args({500, 1})->Unit(benchmark::kMicrosecond);

// A winch drum (a fixed cylinder of radius 0.5 m across y) with a cable of
// n parts (capsules of radius 0.02 m, 0.1 m links, 1 kg/m) wound a quarter
// turn over it from its top and hanging from there, its first part held at
// the top of the drum by a ball joint; the drum culled within 0.3 m of the
// cable's start, level of detail and the parking of resting parts off (the
// part count is the paying out's own). After 0.5 s settling it pays out at
// 0.5 m/s (a part goes in behind the first part every 18 steps or so); timed
// from 0.5 s later, over 500 steps. `parts` is the count at the end,
// `contacts/step` the drum's contacts with the cable. Second argument 1:
// the cable first pays out 3 m and reels them in again, so that the timed
// paying out goes over ground the pools and workspaces have seen.
void BM_CablePayingOut(benchmark::State &state)
{
    const bool again = state.range(1) != 0;
    const int n = static_cast<int>(state.range(0));
    const double R = 0.5, r = 0.02, link = 0.1;
    Scene s(2 * n + 256, 8 * n + 256);
    const ZkVector3 centre(0, 0, 0);
    ZkPart *drum = new ZkPart();
    ZkTransform tm;
    tm.setRotationFromEulerAngles(-kPi / 2, 0, 0, ZkEulerAngles::kXYZs);
    drum->setTransform(tm);
    drum->addGeometry(new ZkCylinder(R, 0.4), static_cast<ZkMaterial *>(nullptr), nullptr, 1);
    s.universe->addEntity(drum);
    const double wound = (R + r) * kPi / 2;
    ZkArray<ZkVector3> points;
    for (int i = 0; i < n; ++i) {
        const double along = i * link;
        if (along <= wound)
            points.push_back(centre + ZkVector3(std::sin(along / (R + r)), 0, std::cos(along / (R + r))) * (R + r));
        else
            points.push_back(centre + ZkVector3(R + r, 0, -(along - wound)));
    }
    // Room for 600 steps of paying out (3 m: 34 parts) and then some.
    ZkCable *cable = new ZkCable("winch rope", points, 1.0, n + 100);
    ZkCableProperties *p = cable->getProperties();
    cable->setCableGeometryType(ZkCableProperties::kGeometryCapsule, r);
    p->setLODTestFrameCount(INT_MAX, INT_MAX);
    p->setSleepTestEnabled(false);
    p->setAutoSleepThreshold(0, 0, 0, 0);
    p->setCullingLength(0.3);
    p->addCollisionGeometryToBeCulledWithinLength(drum->getCollisionGeometry(0));
    s.universe->addAssembly(cable);
    ZkPart *first = cable->getCablePart(0, 0);
    const ZkReal axis[3] = {1, 0, 0};
    cable->registerAttachmentConstraint(new ZkBallAndSocket(drum, first, first->getPosition().data(), axis));
    s.contacts = [drum] {
        double k = 0;
        for (ZkPart::DynamicsContactIterator it = drum->dynamicsContactBegin(); it != drum->dynamicsContactEnd(); ++it)
            k += (*it)->isEnabled() ? 1 : 0;
        return k;
    };
    for (int i = 0; i < 50; ++i)
        s.step();
    if (again) {
        cable->setElongationVelocity(0.5);
        for (int i = 0; i < 600; ++i)
            s.step();
        cable->setElongationVelocity(-0.5);
        for (int i = 0; i < 600; ++i)
            s.step();
    }
    cable->setElongationVelocity(0.5);
    run(state, s, 50);
    state.counters["parts"] = cable->getCablePartCount(0);
    if (!std::isfinite(cable->getCurrentLength()))
        state.SkipWithError("the cable's length is not finite");
}
BENCHMARK(BM_CablePayingOut)->Args({1000, 0})->Args({1000, 1})->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
