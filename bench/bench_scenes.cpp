// The acceptance scenes as a host builds them (frame, universe, parts,
// shapes, materials, joints), stepped through ZkFrame::step at 0.01 s.
// Each benchmark builds its scene, runs untimed steps until it is in the
// state it measures (landed, settled, swinging), then times frame steps.
// Counters, per step: dynamics contacts, constraint rows of the last step,
// allocating memory-hook calls; and the heap the scene holds (bytes in use
// through malloc after the warm-up, less those before the scene was built)
// and the process's peak resident set.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <time.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "acceptance/terrain_grid.h"
#include "bench_class_scene.h"
#include "api/collision/zkbox.h"
#include "api/collision/zkcapsule.h"
#include "api/collision/zkconvexmesh.h"
#include "api/collision/zkheightfield.h"
#include "api/collision/zktrianglemesh.h"
#include "api/constraints/zkcarwheel.h"
#include "api/constraints/zkwheelconstraint.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zkplane.h"
#include "api/collision/zksphere.h"
#include "api/constraints/zkballandsocket.h"
#include "api/constraints/zkhinge.h"
#include "api/foundation/zktransform.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zksolverparameters.h"
#include "api/simulation/zkuniverse.h"
#include "kdt/src/kdtworld.h"
#include "kdtkor/src/kdtkorframe.h"
#include "kdtkor/src/itrconstraintsolver.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "tests/support/allocation_counter.h"

namespace {

using namespace Zk;

const double kG = 9.81, kStep = 0.01;

class Scene : public bench::ClassScene {
public:
    explicit Scene(int maxGeometries = 32, int maxPairs = 256) : ClassScene(maxGeometries, maxPairs, kG) {}

    ZkPart *fixed(ZkGeometry *shape, double x, double y, double z, ZkMaterial *m = nullptr)
    {
        ZkPart *p = new ZkPart();
        p->setPosition(x, y, z);
        p->addGeometry(shape, m, nullptr, 1);
        universe->addEntity(p);
        return p;
    }
    ZkPart *body(ZkGeometry *shape, double mass, double x, double y, double z, ZkMaterial *m = nullptr)
    {
        ZkPart *p = new ZkPart(mass);
        p->setPosition(x, y, z);
        p->addGeometry(shape, m, nullptr, 1);
        universe->addEntity(p);
        return p;
    }
    ZkMaterial *friction(const char *name, double mu)
    {
        ZkMaterial *m = frame->getMaterialTable()->registerMaterial(name);
        m->setFrictionModel(ZkMaterialBase::kFrictionAxisLinear, ZkMaterialBase::kFrictionModelScaledBox);
        m->setFrictionCoefficient(ZkMaterialBase::kFrictionAxisLinear, mu);
        return m;
    }
    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            frame->step();
    }
};

// Rows of the last step over the world's solver slots.
long lastRows(ZkUniverse *u)
{
    LokdWorldID w = u->getLokdWorld();
    long rows = 0;
    const int n = KdtKorConstraintFramesGetCount(w->constraintFrames);
    for (int i = 0; i < n; ++i)
        rows += KdtKorConstraintFramesGetInput(w->constraintFrames, i)->num_rows;
    return rows;
}

// Times frame steps after `warm` untimed ones and reports the counters.
void run(benchmark::State &state, Scene &s, int warm)
{
    s.step(warm);
    const size_t held = s.heapHeld();
    long allocations = 0, steps = 0;
    double contacts = 0, rows = 0;
    {
        zktest::AllocationCounter counter;
        for (auto _ : state) {
            s.frame->step();
            ++steps;
            state.PauseTiming();
            contacts += KdtWorldGetTotalConstraints(s.universe->getLokdWorld()) - s.joints;
            rows += static_cast<double>(lastRows(s.universe));
            state.ResumeTiming();
        }
        allocations = zktest::AllocationCounter::calls();
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double n = steps ? static_cast<double>(steps) : 1.0;
    state.counters["contacts/step"] = contacts / n;
    state.counters["rows/step"] = rows / n;
    state.counters["allocs/step"] = static_cast<double>(allocations) / n;
    state.counters["heap_kB"] = static_cast<double>(held) / 1024.0;
    state.counters["peak_rss_kB"] = static_cast<double>(usage.ru_maxrss);
}

void BM_EmptyUniverse(benchmark::State &state)
{
    Scene s;
    run(state, s, 10);
}
BENCHMARK(BM_EmptyUniverse)->Unit(benchmark::kMicrosecond);

// A 1 m box dropped 1 m onto the ground, timed once it sleeps.
void BM_BoxAtRest(benchmark::State &state)
{
    Scene s;
    s.fixed(new ZkPlane, 0, 0, 0);
    s.body(new ZkBox(1, 1, 1), 1, 0, 0, 1.5);
    run(state, s, 300);
}
BENCHMARK(BM_BoxAtRest)->Unit(benchmark::kMicrosecond);

// The CPU time this process has used, s.
double processSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Height of the centre of a 1 m box in the given row (0 on the ground), each
// box sunk 0.1 mm into what carries it so that its contacts are there from
// the first step, as in the acceptance suite.
double rowHeight(int row) { return 0.5 + row - (row + 1) * 1e-4; }
// The same, each box exactly touching what carries it.
double touchingRowHeight(int row) { return 0.5 + row; }

// A pyramid with a base of n unit boxes of 1 kg (friction 0.5) on the fixed
// plane: n (n + 1) / 2 boxes, 1.1 m apart along x, row r's centres at
// height(r). Returns the boxes, the base row first.
std::vector<ZkPart *> pyramid(Scene &s, int n, double (*height)(int) = rowHeight)
{
    ZkMaterial *m = s.friction("box", 0.5);
    s.fixed(new ZkPlane, 0, 0, 0, m);
    std::vector<ZkPart *> boxes;
    for (int row = 0; row < n; ++row)
        for (int i = 0; i < n - row; ++i)
            boxes.push_back(s.body(new ZkBox(1, 1, 1), 1, (i - 0.5 * (n - row - 1)) * 1.1, 0, height(row), m));
    return boxes;
}

// A stack of n boxes (friction 0.5), timed after 1 s.
void BM_Stack(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Scene s(n + 8, 8 * n + 16);
    ZkMaterial *m = s.friction("box", 0.5);
    s.fixed(new ZkPlane, 0, 0, 0, m);
    for (int i = 0; i < n; ++i)
        s.body(new ZkBox(1, 1, 1), 1, 0, 0, rowHeight(i), m);
    run(state, s, 100);
}
BENCHMARK(BM_Stack)->Arg(10)->Unit(benchmark::kMicrosecond);

// A pyramid with a base of n boxes (n (n + 1) / 2 boxes), timed after 1 s.
void BM_Pyramid(benchmark::State &state)
{
    const int base = static_cast<int>(state.range(0));
    Scene s(base * (base + 1) / 2 + 8, 8 * base * base);
    pyramid(s, base);
    run(state, s, 100);
}
BENCHMARK(BM_Pyramid)->Arg(20)->Unit(benchmark::kMicrosecond);

// Times one frame step per iteration; untimed after each, calls `after()`
// and adds the step's rows. Sets the counter rows/step.
template <class After> void timeStepRows(benchmark::State &state, Scene &s, After after)
{
    long steps = 0;
    double rows = 0;
    for (auto _ : state) {
        s.frame->step();
        ++steps;
        state.PauseTiming();
        after();
        rows += static_cast<double>(lastRows(s.universe));
        state.ResumeTiming();
    }
    const double n = steps ? static_cast<double>(steps) : 1.0;
    state.counters["rows/step"] = rows / n;
}

// Solver workspace bytes of the universe's solver slots: what the solves of
// the last step asked of their pools (each slot's workspace grows to hold
// what its previous solve took, heap spills included).
double solverWorkspace(ZkUniverse *u)
{
    LokdWorldID w = u->getLokdWorld();
    double bytes = 0;
    const int n = KdtKorConstraintFramesGetCount(w->constraintFrames);
    for (int i = 0; i < n; ++i) {
        const KdtKorParameters *p = KdtKorConstraintFramesGetParameters(w->constraintFrames, i);
        bytes += static_cast<double>(p->workspace_size + p->workspace_shortfall);
    }
    return bytes;
}

// The same pyramid awake: sleeping off, so every timed step solves the whole
// pyramid as one island with the standard solver (about 4 800 rows). Timed
// from the third step; `workspace_MB` is the largest solver workspace any
// step asked for, warm-up included.
void BM_PyramidAwake(benchmark::State &state)
{
    const int base = static_cast<int>(state.range(0));
    Scene s(base * (base + 1) / 2 + 8, 8 * base * base);
    s.universe->setAutoSleep(false);
    pyramid(s, base);
    double peak = 0;
    for (int i = 0; i < 2; ++i) {
        s.step();
        peak = std::fmax(peak, solverWorkspace(s.universe));
    }
    timeStepRows(state, s, [&]() { peak = std::fmax(peak, solverWorkspace(s.universe)); });
    state.counters["workspace_MB"] = peak / (1024.0 * 1024.0);
    state.counters["heap_kB"] = static_cast<double>(s.heapHeld()) / 1024.0;
}
BENCHMARK(BM_PyramidAwake)->Arg(20)->Iterations(4)->Unit(benchmark::kMillisecond);

// The pyramid placed exactly touching (no box sunk into what carries it).
// Box contacts used to come only from overlaps, so the pyramid fell row by
// row into its contacts, and with a base of 20 (210 boxes) the landing's
// pivoting solves (4 000 to 4 800 rows, two a step) failed from step 16 on,
// seconds a step. Boxes that exactly touch now have their contacts from the
// first step and the pyramid stands: steps 17 and 18 cost what the sunk
// pyramid's do. Sleeping off; `warm` untimed steps first, then one step per
// iteration.
void BM_PyramidTouchingLanding(benchmark::State &state)
{
    const int base = static_cast<int>(state.range(0));
    const int warm = static_cast<int>(state.range(1));
    Scene s(base * (base + 1) / 2 + 8, 8 * base * base);
    s.universe->setAutoSleep(false);
    pyramid(s, base, touchingRowHeight);
    s.step(warm);
    timeStepRows(state, s, []() {});
}
BENCHMARK(BM_PyramidTouchingLanding)->Args({20, 16})->Iterations(2)->Unit(benchmark::kMillisecond);

// The 210-box pyramid with the standard solver, sleeping off, stepped for
// 5 s: placed sunk 0.1 mm (1) or exactly touching (0). Counters: the largest distance any box moved from
// where it was placed over the run, and the process's CPU time per step
// (the whole step, collision included; the library steps on one thread).
void BM_PyramidStands(benchmark::State &state)
{
    const int base = 20;
    for (auto _ : state) {
        Scene s(base * (base + 1) / 2 + 8, 8 * base * base);
        s.universe->setAutoSleep(false);
        const std::vector<ZkPart *> boxes = pyramid(s, base, state.range(0) ? rowHeight : touchingRowHeight);
        std::vector<ZkVector3> placed;
        for (ZkPart *box : boxes)
            placed.push_back(box->getPosition());
        double worst = 0, cpu = 0, slowest = 0;
        const int steps = 500;
        for (int n = 0; n < steps; ++n) {
            const double before = processSeconds();
            s.frame->step();
            const double spent = processSeconds() - before;
            cpu += spent;
            slowest = std::fmax(slowest, spent);
            for (size_t i = 0; i < boxes.size(); ++i) {
                const ZkVector3 p = boxes[i]->getPosition();
                const double dx = p[0] - placed[i][0], dy = p[1] - placed[i][1], dz = p[2] - placed[i][2];
                worst = std::fmax(worst, std::sqrt(dx * dx + dy * dy + dz * dz));
            }
        }
        state.counters["largest_move_m"] = worst;
        state.counters["cpu_ms/step"] = 1e3 * cpu / steps;
        state.counters["slowest_step_ms"] = 1e3 * slowest;
    }
}
BENCHMARK(BM_PyramidStands)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// n frictionless spheres of 1 kg rained into a 5 m bin (as in the
// acceptance suite), timed after 5 s, once they have settled. As there, the
// pile runs with the iterative solver at 100 sweeps: the standard solver's
// pivoting solve often ends unsettled on a pile's contacts and the pile
// keeps jostling.
// The rain: `count` spheres of 0.1 m and 1 kg in layers of 100, 0.5 m
// apart, above the ground in a bin of 5 m by 5 m with 6 m walls; returns the
// spheres.
std::vector<ZkPart *> rainScene(Scene &s, int count)
{
    const double half = 2.5, wall = 6;
    s.fixed(new ZkPlane, 0, 0, 0);
    s.fixed(new ZkBox(0.5, 2 * half + 1, wall), -half - 0.25, 0, wall / 2);
    s.fixed(new ZkBox(0.5, 2 * half + 1, wall), half + 0.25, 0, wall / 2);
    s.fixed(new ZkBox(2 * half, 0.5, wall), 0, -half - 0.25, wall / 2);
    s.fixed(new ZkBox(2 * half, 0.5, wall), 0, half + 0.25, wall / 2);
    std::vector<ZkPart *> spheres;
    for (int i = 0; i < count; ++i) {
        const int layer = i / 100, k = i % 100;
        spheres.push_back(s.body(new ZkSphere(0.1), 1, -2.25 + 0.5 * (k % 10) + 0.05 * (layer % 2),
                                 -2.25 + 0.5 * (k / 10), 1 + 0.5 * layer));
    }
    return spheres;
}

void BM_SphereRain(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Scene s(count + 16, 8 * count + 64);
    Zk::ZkSolverParameters *solver = s.universe->getSolverParameters(0);
    solver->setConstraintSolver(Zk::ZkSolverParameters::kIterativeSolver);
    solver->setConstraintIterativeSolverMaxIteration(100);
    rainScene(s, count);
    run(state, s, 500);
}
BENCHMARK(BM_SphereRain)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A 1 m box sliding down a 30 degree slope (mu 0.3), timed from 0.5 s.
void BM_Slope(benchmark::State &state)
{
    Scene s;
    ZkMaterial *m = s.friction("slope", 0.3);
    const double a = M_PI / 6;
    ZkTransform tilt;
    tilt.setRotation(ZkVector3(std::cos(a), 0, -std::sin(a)), ZkVector3(0, 1, 0), ZkVector3(std::sin(a), 0, std::cos(a)));
    ZkPart *ground = s.fixed(new ZkPlane, 0, 0, 0, m);
    ground->setTransform(tilt);
    ZkPart *box = s.body(new ZkBox(1, 1, 1), 1, 0, 0, 0, m);
    box->setTransform(tilt);
    box->setPosition(0.5 * std::sin(a), 0, 0.5 * std::cos(a));
    run(state, s, 50);
}
BENCHMARK(BM_Slope)->Unit(benchmark::kMicrosecond);

// A 1 m rod swinging on a hinge, timed from 0.5 s.
void BM_Pendulum(benchmark::State &state)
{
    Scene s;
    ZkPart *rod = s.body(new ZkBox(0.1, 0.1, 1), 1, 0.5, 0, 0);
    ZkTransform tm;
    tm.setRotation(ZkVector3(0, 0, 1), ZkVector3(0, 1, 0), ZkVector3(-1, 0, 0));
    tm.setTranslation(ZkVector3(0.5, 0, 0));
    rod->setTransform(tm);
    const ZkReal pivot[3] = {0, 0, 0}, axis[3] = {0, 1, 0};
    s.universe->addConstraint(new ZkHinge(rod, nullptr, pivot, axis));
    s.joints = 1;
    run(state, s, 50);
}
BENCHMARK(BM_Pendulum)->Unit(benchmark::kMicrosecond);

// A chain of n 1 m links joined by ball-and-socket joints, released
// horizontally, timed from 1 s.
void BM_Chain(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Scene s(n + 8, 64);
    ZkPart *previous = nullptr;
    for (int i = 0; i < n; ++i) {
        ZkPart *p = s.body(new ZkBox(0.9, 0.05, 0.05), 1, i + 0.5, 0, 0);
        const ZkReal joint[3] = {static_cast<ZkReal>(i), 0, 0};
        s.universe->addConstraint(new ZkBallAndSocket(p, previous, joint, nullptr));
        previous = p;
    }
    s.joints = n;
    run(state, s, 100);
}
BENCHMARK(BM_Chain)->Arg(100)->Unit(benchmark::kMicrosecond);

// A wheel on a hinge motorised towards 10 rad/s at 2 N m, timed from 1 s
// (still spinning up).
void BM_MotorisedWheel(benchmark::State &state)
{
    Scene s;
    ZkPart *wheel = s.body(new ZkCylinder(0.5, 0.2), 10, 0, 0, 1);
    const ZkReal hub[3] = {0, 0, 1}, axis[3] = {0, 0, 1};
    ZkHinge *motor = new ZkHinge(wheel, nullptr, hub, axis);
    motor->setControl(ZkHinge::kAngularCoordinate, ZkConstraint::kControlMotorized);
    motor->setMotorParameters(ZkHinge::kAngularCoordinate, 10, 2, 0);
    s.universe->addConstraint(motor);
    s.joints = 1;
    run(state, s, 100);
}
BENCHMARK(BM_MotorisedWheel)->Unit(benchmark::kMicrosecond);

// ---- Collision on the frame's worker threads ----
//
// The rain of 1 000 spheres and the 210-box pyramid kept awake (no
// auto-sleep, so every pair is tested in every step; the rain with the
// iterative solver at 20 sweeps), on `threads` threads (the frame's pool of
// threads - 1 workers; 1: the pool off). Timed after the warm-up; the
// counter collision_ms/step is the universe's measured collision phase (the
// space's update, the bridge's walk and its pair tests), the figure that
// the thread count changes.
void runCollision(benchmark::State &state, Scene &s, int warm)
{
    s.step(warm);
    double collision = 0, steps = 0;
    for (auto _ : state) {
        s.frame->step();
        collision += s.universe->getCollisionTime();
        ++steps;
    }
    state.counters["collision_ms/step"] = steps > 0 ? collision / steps : 0;
    state.counters["contacts/step"] = KdtWorldGetTotalConstraints(s.universe->getLokdWorld()) - s.joints;
}

void BM_SphereRainCollision(benchmark::State &state)
{
    const int count = 1000;
    Scene s(count + 16, 8 * count + 64);
    s.frame->setMaxThreadCount(static_cast<int>(state.range(0)) - 1);
    s.universe->setAutoSleep(false);
    Zk::ZkSolverParameters *solver = s.universe->getSolverParameters(0);
    solver->setConstraintSolver(Zk::ZkSolverParameters::kIterativeSolver);
    solver->setConstraintIterativeSolverMaxIteration(20);
    rainScene(s, count);
    runCollision(state, s, 200);
}
BENCHMARK(BM_SphereRainCollision)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_PyramidCollision(benchmark::State &state)
{
    const int base = 20;
    Scene s(base * (base + 1) / 2 + 8, 8 * base * base);
    s.frame->setMaxThreadCount(static_cast<int>(state.range(0)) - 1);
    s.universe->setAutoSleep(false);
    pyramid(s, base);
    runCollision(state, s, 20);
}
BENCHMARK(BM_PyramidCollision)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

// ---- The iterative constraint solver on large islands ----
//
// The pyramid of 210 boxes (friction 0.5) and the rain of 1 000 frictionless
// spheres, kept awake (no auto-sleep), stepped with the iterative constraint
// solver at the given sweeps (iterative_max_iterations). Counters per timed
// step: the dynamics' own time (the universe's measured dynamics phase, ms),
// the rows solved, the sweeps the solves made (rows x sweeps over rows) and
// the dynamics time per row and sweep (ns). The
// counter row_sweeps_all sums rows x sweeps over every step of the run,
// warm-up included, to divide a profile's instruction count by.
namespace itrbench {

using namespace Zk;

void iterative(Scene &s, int sweeps)
{
    s.universe->setAutoSleep(false);
    Zk::ZkSolverParameters *solver = s.universe->getSolverParameters(0);
    solver->setConstraintSolver(Zk::ZkSolverParameters::kIterativeSolver);
    solver->setConstraintIterativeSolverMaxIteration(sweeps);
}

void runIterative(benchmark::State &state, Scene &s, int warm)
{
    const double start = static_cast<double>(itr_constraint_solver::totalRowSweeps());
    s.step(warm);
    double dynamics = 0, rows = 0, rs = 0, steps = 0;
    double last = static_cast<double>(itr_constraint_solver::totalRowSweeps());
    double lastRows = static_cast<double>(itr_constraint_solver::totalRows());
    for (auto _ : state) {
        s.frame->step();
        state.PauseTiming();
        dynamics += s.universe->getDynamicsTime();
        const double now = static_cast<double>(itr_constraint_solver::totalRowSweeps());
        const double solved = static_cast<double>(itr_constraint_solver::totalRows());
        rs += now - last;
        rows += solved - lastRows;
        last = now;
        lastRows = solved;
        ++steps;
        state.ResumeTiming();
    }
    const double n = steps > 0 ? steps : 1;
    state.counters["dynamics_ms/step"] = dynamics / n;
    state.counters["rows/step"] = rows / n;
    state.counters["sweeps/step"] = rows > 0 ? rs / rows : 0;
    state.counters["ns/row/sweep"] = rs > 0 ? dynamics * 1e6 / rs : 0;
    state.counters["row_sweeps_all"] = static_cast<double>(itr_constraint_solver::totalRowSweeps()) - start;
}

// The 210-box pyramid, timed after 1 s.
void BM_PyramidIterative(benchmark::State &state)
{
    const int base = 20;
    Scene s(base * (base + 1) / 2 + 8, 8 * base * base);
    iterative(s, static_cast<int>(state.range(0)));
    pyramid(s, base);
    runIterative(state, s, 100);
}
BENCHMARK(BM_PyramidIterative)->Arg(20)->Arg(200)->Iterations(30)->Unit(benchmark::kMillisecond);

// The rain of 1 000 spheres, timed after 2 s (the last layer lands at
// about 1 s).
void BM_SphereRainIterative(benchmark::State &state)
{
    const int count = 1000;
    Scene s(count + 16, 8 * count + 64);
    iterative(s, static_cast<int>(state.range(0)));
    rainScene(s, count);
    runIterative(state, s, 200);
}
BENCHMARK(BM_SphereRainIterative)->Arg(20)->Arg(200)->Iterations(30)->Unit(benchmark::kMillisecond);

// The same two scenes stepped on the calling thread alone (no worker pool):
// the dynamics' time then does not depend on how the pool's threads are
// scheduled on a busy machine, and a profile's toggle on the world step
// sees every partition.
void BM_PyramidIterativeOneThread(benchmark::State &state)
{
    const int base = 20;
    Scene s(base * (base + 1) / 2 + 8, 8 * base * base);
    s.frame->setMaxThreadCount(0);
    iterative(s, static_cast<int>(state.range(0)));
    pyramid(s, base);
    runIterative(state, s, 100);
}
BENCHMARK(BM_PyramidIterativeOneThread)->Arg(20)->Arg(200)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_SphereRainIterativeOneThread(benchmark::State &state)
{
    const int count = 1000;
    Scene s(count + 16, 8 * count + 64);
    s.frame->setMaxThreadCount(0);
    iterative(s, static_cast<int>(state.range(0)));
    rainScene(s, count);
    runIterative(state, s, 200);
}
BENCHMARK(BM_SphereRainIterativeOneThread)->Arg(20)->Arg(200)->Iterations(30)->Unit(benchmark::kMillisecond);

// How well the sweeps hold the scenes, next to what they cost: the pyramid
// stepped for 10 s (auto-sleep as a host has it by default), its largest
// move from where a box was placed; the rain stepped for 5 s, its deepest
// contact through the fifth second (as the acceptance suite measures them).
// One run each; counters: the measure and the mean dynamics time per step.
void BM_PyramidIterativeStands(benchmark::State &state)
{
    const int base = 20;
    for (auto _ : state) {
        Scene s(base * (base + 1) / 2 + 8, 8 * base * base);
        Zk::ZkSolverParameters *solver = s.universe->getSolverParameters(0);
        solver->setConstraintSolver(Zk::ZkSolverParameters::kIterativeSolver);
        solver->setConstraintIterativeSolverMaxIteration(static_cast<int>(state.range(0)));
        const std::vector<ZkPart *> boxes = pyramid(s, base);
        std::vector<ZkVector3> placed;
        for (ZkPart *box : boxes)
            placed.push_back(box->getPosition());
        double worst = 0, dynamics = 0;
        const int steps = 1000;
        for (int n = 0; n < steps; ++n) {
            s.frame->step();
            dynamics += s.universe->getDynamicsTime();
            for (size_t i = 0; i < boxes.size(); ++i) {
                const ZkVector3 p = boxes[i]->getPosition();
                const double dx = p[0] - placed[i][0], dy = p[1] - placed[i][1], dz = p[2] - placed[i][2];
                worst = std::fmax(worst, std::sqrt(dx * dx + dy * dy + dz * dz));
            }
        }
        state.counters["largest_move_m"] = worst;
        state.counters["dynamics_ms/step"] = dynamics / steps;
    }
}
BENCHMARK(BM_PyramidIterativeStands)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SphereRainIterativeDepth(benchmark::State &state)
{
    const int count = 1000;
    for (auto _ : state) {
        Scene s(count + 16, 8 * count + 64);
        Zk::ZkSolverParameters *solver = s.universe->getSolverParameters(0);
        solver->setConstraintSolver(Zk::ZkSolverParameters::kIterativeSolver);
        solver->setConstraintIterativeSolverMaxIteration(static_cast<int>(state.range(0)));
        const std::vector<ZkPart *> spheres = rainScene(s, count);
        double deepest = 0, dynamics = 0;
        const int steps = 500;
        for (int n = 1; n <= steps; ++n) {
            s.frame->step();
            dynamics += s.universe->getDynamicsTime();
            if (n <= 400)
                continue;
            for (ZkPart *p : spheres)
                for (ZkPart::DynamicsContactIterator it = p->dynamicsContactBegin(); it != p->dynamicsContactEnd(); ++it)
                    deepest = std::fmax(deepest, (*it)->getPenetration());
        }
        state.counters["deepest_m"] = deepest;
        state.counters["dynamics_ms/step"] = dynamics / steps;
    }
}
BENCHMARK(BM_SphereRainIterativeDepth)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace itrbench

// ---- Terrain scenes ----
namespace terrainbench {

// The grid's terrain as a fixed part: form 0 a triangle mesh read from an
// OBJ file, 1 a height field read from a bitmap (surface thickness 0, as
// the acceptance scenes set it); the file is written first and removed.
ZkPart *terrain(Scene &s, const acceptance::Grid &g, int form, ZkMaterial *m)
{
    const std::string path = "/tmp/zk_bench_" + std::to_string(getpid()) + (form == 0 ? "_terrain.obj" : "_terrain.bmp");
    ZkGeometry *shape;
    if (form == 0) {
        acceptance::writeObj(g, path);
        shape = new ZkTriangleMesh(path.c_str(), 1, true, 0, false);
    } else {
        acceptance::writeBmp(g, path);
        double r, gr, b;
        acceptance::bitmapScales(&r, &gr, &b);
        ZkHeightField *f = new ZkHeightField(path.c_str(), g.originX, g.originY, g.lengthX(), g.lengthY(), r, gr, b, g.offset);
        f->setSurfaceThickness(0);
        shape = f;
    }
    std::remove(path.c_str());
    return s.fixed(shape, 0, 0, 0, m);
}

// Friction mu with rolling and spinning resistance (arm 0.08 m).
ZkMaterial *rough(Scene &s, double mu)
{
    ZkMaterial *m = s.friction("rough", mu);
    for (int axis : {ZkMaterialBase::kFrictionAxisAngularNormal, ZkMaterialBase::kFrictionAxisAngularPrimary,
                     ZkMaterialBase::kFrictionAxisAngularSecondary}) {
        m->setFrictionModel(axis, ZkMaterialBase::kFrictionModelScaledBox);
        m->setFrictionCoefficient(axis, 0.08);
    }
    return m;
}

// The acceptance suite's terrain drop: 200 boxes, spheres, capsules and
// convex rocks in two layers over the hills (state.range(1) cells a side
// over the same 32 m: 64 gives 8 192 triangles, 128 gives 32 768), the
// iterative solver at 100 sweeps; timed from 1.5 s, when all have landed
// and most still roll.
void BM_TerrainDrop(benchmark::State &state)
{
    const int form = static_cast<int>(state.range(0)), cells = static_cast<int>(state.range(1)), count = 200;
    const acceptance::Grid g = acceptance::hills(cells);
    Scene s(count + 16, 16 * count + 64);
    s.universe->getSolverParameters(0)->setConstraintSolver(Zk::ZkSolverParameters::kIterativeSolver);
    s.universe->getSolverParameters(0)->setConstraintIterativeSolverMaxIteration(100);
    ZkMaterial *m = rough(s, 0.6);
    terrain(s, g, form, m);
    std::mt19937 random(75);
    std::uniform_real_distribution<double> unit(-1, 1);
    const int perLayer = count / 2, side = 10;
    for (int n = 0; n < count; ++n) {
        const int k = n % perLayer;
        const double x = -10 + 2.0 * (k % side + 0.5) + 0.2 * unit(random);
        const double y = -10 + 2.0 * (k / side + 0.5) + 0.2 * unit(random);
        double ground = 0;
        acceptance::surfaceHeight(g, x, y, &ground);
        const double z = ground + 1.5 * (n / perLayer + 1);
        switch (n % 4) {
        case 0: s.body(new ZkBox(0.4, 0.4, 0.4), 1, x, y, z, m); break;
        case 1: s.body(new ZkSphere(0.2), 1, x, y, z, m); break;
        case 2: s.body(new ZkCapsule(0.15, 0.4), 1, x, y, z, m)->setOrientationQuaternion(std::sqrt(0.5), std::sqrt(0.5), 0, 0); break;
        default: {
            double p[12][3];
            for (auto &q : p) {
                const double d[3] = {unit(random), unit(random), unit(random)};
                const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-12;
                q[0] = 0.3 * d[0] / l, q[1] = 0.22 * d[1] / l, q[2] = 0.16 * d[2] / l;
            }
            s.body(new ZkConvexMesh(p, 12, 0), 1, x, y, z, m);
        }
        }
    }
    run(state, s, 150);
    state.counters["triangles"] = 2.0 * cells * cells;
}
BENCHMARK(BM_TerrainDrop)->ArgsProduct({{0, 1}, {64, 128}})->Iterations(100)->Unit(benchmark::kMillisecond);

// The acceptance suite's car: a 400 kg chassis on four sprung, motorised
// wheels (state.range(0): 0 car wheels, 1 wheel constraints) with sphere
// tyres on the bitmap height field, driven at 1.5 m/s on its flat; timed
// from its second second.
void BM_CarOnHeightField(benchmark::State &state)
{
    const bool carWheels = state.range(0) == 0;
    Scene s(16, 64);
    ZkMaterial *rubber = s.friction("rubber", 1);
    const acceptance::Grid g = acceptance::makeGrid(48, 8, 0.5, -1, [](double x, double) {
        return std::fmax(0.0, std::fabs(x) - 5) * std::tan(10 * M_PI / 180);
    });
    terrain(s, g, 1, rubber);
    ZkPart *chassis = new ZkPart(400);
    const double I[3][3] = {{400 / 12.0 * 1.53, 0, 0}, {0, 400 / 12.0 * 5.85, 0}, {0, 0, 400 / 12.0 * 7.2}};
    chassis->setMassAndInertia(400, I);
    chassis->setPosition(0, 0, 0.5);
    chassis->setAutoSleepThreshold(0, 0, 0, 0, 1000000);
    s.universe->addEntity(chassis);
    const ZkReal up[3] = {0, 0, 1}, axle[3] = {0, 1, 0};
    ZkConstraint *joints[4];
    int spin = 0;
    for (int i = 0; i < 4; ++i) {
        const ZkReal c[3] = {i < 2 ? 0.9 : -0.9, i % 2 ? 0.8 : -0.8, 0.3};
        ZkPart *tyre = s.body(new ZkSphere(0.3), 20, c[0], c[1], c[2], rubber);
        tyre->setAutoSleepThreshold(0, 0, 0, 0, 1000000);
        if (carWheels) {
            ZkCarWheel *w = new ZkCarWheel(chassis, tyre, c, up, axle);
            w->setSuspensionParams(4e4, 2e3, 0);
            w->setLockParameters(ZkCarWheel::kSteeringCoordinate, 0, DBL_MAX, DBL_MAX, 0, 0);
            w->setControl(ZkCarWheel::kSteeringCoordinate, ZkConstraint::kControlLocked);
            spin = ZkCarWheel::kWheelCoordinate;
            joints[i] = w;
        } else {
            ZkWheelConstraint *w = new ZkWheelConstraint(chassis, tyre, c, axle, up);
            w->setVerticalParams(4e4, 2e3, 0);
            spin = ZkWheelConstraint::kPitchCoordinate;
            joints[i] = w;
        }
        joints[i]->setMotorParameters(spin, 0, 300, 0);
        joints[i]->setControl(spin, ZkConstraint::kControlMotorized);
        s.universe->addConstraint(joints[i]);
        ++s.joints;
    }
    s.step(100);
    for (ZkConstraint *j : joints)
        j->setMotorDesiredVelocity(spin, 5);
    run(state, s, 100);
}
BENCHMARK(BM_CarOnHeightField)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace terrainbench

BENCHMARK_MAIN();
