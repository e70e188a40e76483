// The constraint solvers on piles, through the class interface, one thread,
// h 0.01:
//  - the deep rain: 1 000 spheres (radius 0.1 m, 1 kg) rained into a
//    2 m x 2 m bin, piling up about ten deep, sleeping off;
//  - a heap of 64 boxes dropped into a 3 m x 3 m bin, sleeping on, 15 s;
//  - the same heap with a quarter each of boxes, spheres, capsules and
//    cylinders.
// Coulomb friction 0.5 (scaled box on both linear axes) on everything. Each
// with the standard solver (0) and with the iterative solver (1), each at
// its defaults (the iterative solver's 20 sweeps), as a host that only
// picks the solver gets them.
//
// Counters: CPU time per step (mean, and the largest step), contacts per
// step, the process's peak resident set, the rows found outside their bounds
// after a step (the last solve of each solver slot), and for the rain the
// deepest overlap at the end, for the heaps the parts found out of the bin.
// With ZK_BENCH_TRACE set, one line every 10 steps (every step with
// ZK_BENCH_TRACE=1) on stderr: contacts, rows, CPU time, peak resident set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench_class_scene.h"
#include "bench_step_measures.h"
#include "api/collision/zkbox.h"
#include "api/collision/zkcapsule.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zkplane.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zksolverparameters.h"
#include "api/simulation/zkuniverse.h"
#include "kdt/src/kdtworld.h"
#include "kdtkor/src/kdtkorframe.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/kdtkorparameters.h"

namespace {

using namespace Zk;

using bench::cpuSeconds;
using bench::peakResidentMB;

int traceEvery()
{
    const char *t = std::getenv("ZK_BENCH_TRACE");
    if (!t)
        return 0;
    return std::strcmp(t, "1") == 0 ? 1 : 10;
}

class Pile : public bench::ClassScene {
public:
    Pile(int maxGeometries, int maxPairs, bool sleeping, int kind) : ClassScene(maxGeometries, maxPairs, 9.81)
    {
        universe->setAutoSleep(sleeping);
        frame->setMaxThreadCount(0);
        Zk::ZkSolverParameters *p = universe->getSolverParameters(0);
        p->setConstraintSolver(kind ? Zk::ZkSolverParameters::kIterativeSolver : Zk::ZkSolverParameters::kStdSolver);
        material = frame->getMaterialTable()->registerMaterial("pile");
        material->setFrictionModel(ZkMaterialBase::kFrictionAxisLinear, ZkMaterialBase::kFrictionModelScaledBox);
        material->setFrictionCoefficient(ZkMaterialBase::kFrictionAxisLinear, 0.5);
    }
    void fixed(ZkGeometry *shape, double x, double y, double z)
    {
        ZkPart *p = new ZkPart();
        p->setPosition(x, y, z);
        p->addGeometry(shape, material, nullptr, 1);
        universe->addEntity(p);
    }
    // A floor plane and four walls `thick` thick and `high` high whose inner
    // faces lie at x, y = +-half.
    void bin(double half, double thick, double high)
    {
        fixed(new ZkPlane, 0, 0, 0);
        const double c = half + thick / 2, span = 2 * (half + thick);
        fixed(new ZkBox(thick, span, high), -c, 0, high / 2);
        fixed(new ZkBox(thick, span, high), c, 0, high / 2);
        fixed(new ZkBox(span, thick, high), 0, -c, high / 2);
        fixed(new ZkBox(span, thick, high), 0, c, high / 2);
        inner = half;
    }
    // A dynamic part of `mass` kg; `fromShape`: its inertia that of the
    // shape's solid at that mass.
    ZkPart *add(ZkGeometry *shape, double mass, double x, double y, double z, bool fromShape = false)
    {
        ZkPart *p = new ZkPart(mass);
        p->setPosition(x, y, z);
        if (fromShape)
            p->addGeometryWithMass(shape, material, nullptr, mass);
        else
            p->addGeometry(shape, material, nullptr, 1);
        universe->addEntity(p);
        bodies.push_back(p);
        return p;
    }
    long contacts() const { return bench::worldContacts(universe); }
    long rows() const { return bench::worldRows(universe); }
    // Rows of each slot's last solve whose force lies outside [lo, hi] by more
    // than the pivoting's tolerance (0.001 N s), or is not finite.
    long outOfBounds() const
    {
        LokdWorldID w = universe->getLokdWorld();
        long out = 0;
        for (int i = 0; i < KdtKorConstraintFramesGetCount(w->constraintFrames); ++i) {
            const KdtKorInput *in = KdtKorConstraintFramesGetInput(w->constraintFrames, i);
            for (int r = 0; in->lambda && r < in->num_rows; ++r) {
                const double x = in->lambda[r];
                out += !std::isfinite(x) || x < in->lo[r] - 1e-3 || x > in->hi[r] + 1e-3;
            }
        }
        return out;
    }
    // Parts whose centre left the bin's inside (or fell below the floor).
    int outside() const
    {
        int n = 0;
        for (ZkPart *p : bodies) {
            double q[3];
            p->getPosition(q);
            n += std::fabs(q[0]) > inner || std::fabs(q[1]) > inner || q[2] < 0;
        }
        return n;
    }
    ZkMaterial *material;
    double inner = 0;
    std::vector<ZkPart *> bodies;
};

// The deep rain: sphere k at x = (k mod 81 mod 9 - 4) 0.22 + 0.01 ((7k mod
// 11) / 5 - 1), y = (floor((k mod 81) / 9) - 4) 0.22 + 0.01 ((13k mod 17) /
// 8 - 1), z = 1 + 9k / 999, at rest, in a bin with inner faces at +-1 m
// (walls 0.1 m thick, 3 m high).
void deepRain(Pile &s, int count)
{
    s.bin(1.0, 0.1, 3.0);
    const double r = 0.1, m = 1.0;
    const ZkReal I[3][3] = {{0.4 * m * r * r, 0, 0}, {0, 0.4 * m * r * r, 0}, {0, 0, 0.4 * m * r * r}};
    for (int k = 0; k < count; ++k) {
        const int c = k % 81;
        const double x = (c % 9 - 4) * 0.22 + 0.01 * ((7 * k % 11) / 5.0 - 1);
        const double y = (c / 9 - 4) * 0.22 + 0.01 * ((13 * k % 17) / 8.0 - 1);
        const double z = 1 + 9.0 * k / 999.0;
        ZkPart *p = s.add(new ZkSphere(r), m, x, y, z);
        p->setMassAndInertia(m, I);
    }
}

// The deepest overlap of the rain's spheres (radius 0.1 m) with each other,
// the floor and the walls, m.
double deepestOverlap(const Pile &s)
{
    const double r = 0.1;
    std::vector<std::array<double, 3>> q(s.bodies.size());
    for (size_t i = 0; i < q.size(); ++i)
        s.bodies[i]->getPosition(q[i].data());
    double deepest = 0;
    for (size_t i = 0; i < q.size(); ++i) {
        deepest = std::max({deepest, r - q[i][2], r - (s.inner - std::fabs(q[i][0])), r - (s.inner - std::fabs(q[i][1]))});
        for (size_t j = i + 1; j < q.size(); ++j) {
            const double dx = q[i][0] - q[j][0], dy = q[i][1] - q[j][1], dz = q[i][2] - q[j][2];
            const double d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < 4 * r * r)
                deepest = std::max(deepest, 2 * r - std::sqrt(d2));
        }
    }
    return deepest;
}

// The heap: 64 parts of 1-2 kg in a bin with inner faces at +-1.5 m (walls
// 0.2 m thick, 5 m high), dropped in 9 columns 1 m apart and layers 0.75 m
// apart from z = 0.6 m, each spinning at up to 1 rad/s about a random axis.
// Boxes 0.4-0.6 x 0.4-0.6 x 0.3-0.5 m; `mixed`: parts 4k+1 spheres of radius
// 0.2-0.3 m, 4k+2 capsules of radius 0.15-0.2 m and length 0.2-0.3 m, 4k+3
// cylinders of radius 0.2-0.3 m and height 0.3-0.5 m.
void heap(Pile &s, bool mixed, unsigned seed)
{
    s.bin(1.5, 0.2, 5.0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0), sym(-1.0, 1.0);
    auto between = [&](double a, double b) { return a + (b - a) * unit(rng); };
    for (int i = 0; i < 64; ++i) {
        const int column = i % 9, layer = i / 9;
        const double x = (column % 3 - 1) * 1.0, y = (column / 3 - 1) * 1.0, z = 0.6 + 0.75 * layer;
        const double mass = between(1, 2);
        ZkGeometry *shape;
        switch (mixed ? i % 4 : 0) {
        case 1: shape = new ZkSphere(between(0.2, 0.3)); break;
        case 2: shape = new ZkCapsule(between(0.15, 0.2), between(0.2, 0.3)); break;
        case 3: shape = new ZkCylinder(between(0.2, 0.3), between(0.3, 0.5)); break;
        default: {
            const double a = between(0.4, 0.6), b = between(0.4, 0.6), c = between(0.3, 0.5);
            shape = new ZkBox(a, b, c);
        }
        }
        ZkPart *p = s.add(shape, mass, x, y, z, true);
        double w[3] = {sym(rng), sym(rng), sym(rng)};
        const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        const double speed = unit(rng);
        for (double &c : w)
            c *= len > 0 ? speed / len : 0;
        p->setAngularVelocity(w);
    }
}

struct Run {
    double total = 0, worst = 0, contacts = 0;
    long out = 0, outSteps = 0;
};

void stepAndMeasure(Pile &s, int steps, Run &run, const char *name)
{
    const int every = traceEvery();
    for (int i = 0; i < steps; ++i) {
        const double t0 = cpuSeconds();
        s.frame->step();
        const double t = cpuSeconds() - t0;
        run.total += t;
        run.worst = std::max(run.worst, t);
        const long c = s.contacts();
        run.contacts += static_cast<double>(c);
        const long out = s.outOfBounds();
        run.out += out;
        run.outSteps += out > 0;
        if (every && (i + 1) % every == 0)
            std::fprintf(stderr, "%s step %d contacts %ld rows %ld cpu_ms %.3f rss_MB %.1f out_of_bounds %ld\n", name,
                         i + 1, c, s.rows(), 1e3 * t, peakResidentMB(), out);
    }
}

// The deep rain with solver range(0) for range(1) steps (ZK_BENCH_STEPS
// steps when set).
void BM_DeepRain(benchmark::State &state)
{
    const int kind = static_cast<int>(state.range(0));
    const char *cut = std::getenv("ZK_BENCH_STEPS");
    const int steps = cut ? std::atoi(cut) : static_cast<int>(state.range(1));
    const int count = 1000;
    for (auto _ : state) {
        Pile s(count + 16, 8 * count + 64, false, kind);
        deepRain(s, count);
        Run run;
        stepAndMeasure(s, steps, run, kind ? "rain/iterative" : "rain/standard");
        state.counters["cpu_ms/step"] = 1e3 * run.total / steps;
        state.counters["worst_step_ms"] = 1e3 * run.worst;
        state.counters["contacts/step"] = run.contacts / steps;
        state.counters["contacts_end"] = static_cast<double>(s.contacts());
        state.counters["out_of_bounds"] = static_cast<double>(run.out);
        state.counters["deepest_m"] = deepestOverlap(s);
        state.counters["outside_bin"] = s.outside();
    }
    state.counters["peak_rss_MB"] = peakResidentMB();
}
BENCHMARK(BM_DeepRain)
    ->ArgNames({"solver", "steps"})
    ->Args({0, 1000})
    ->Args({1, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The heap (range(1) = 0) or the mixed heap (1) with solver range(0), 15 s.
void BM_Heap(benchmark::State &state)
{
    const int kind = static_cast<int>(state.range(0));
    const bool mixed = state.range(1) != 0;
    const int steps = 1500;
    for (auto _ : state) {
        Pile s(80, 1024, true, kind);
        heap(s, mixed, 1);
        Run run;
        stepAndMeasure(s, steps, run, mixed ? "mixed heap" : "heap");
        state.counters["cpu_ms/step"] = 1e3 * run.total / steps;
        state.counters["worst_step_ms"] = 1e3 * run.worst;
        state.counters["contacts/step"] = run.contacts / steps;
        state.counters["out_of_bounds"] = static_cast<double>(run.out);
        state.counters["outside_bin"] = s.outside();
    }
    state.counters["peak_rss_MB"] = peakResidentMB();
}
BENCHMARK(BM_Heap)
    ->ArgNames({"solver", "mixed"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
