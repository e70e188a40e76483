// A terrain under 200 spheres, stepped by the frame: the cost of a step on
// terrains of 10^4, 10^5 and 10^6 triangles whose cells hold the same number
// of triangles, and the allocations per step once the triangle buffer and
// the other workspaces have grown. The ground is an n × n grid of 1 m
// squares (2 n² triangles), level or gently rolling; the spheres (radius
// 0.4 m, 1 kg) sit on a 20 × 10 lattice of 2 m near the origin (the same
// hills under them whatever the size) and never
// sleep, so that every step runs their 200 pair tests against the terrain.
// On the rolling ground they keep rolling, so their contacts and islands
// change from step to step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zksphere.h"
#include "api/collision/zktrianglemeshdata.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api/terrain/zkterrain.h"
#include "support/allocation_counter.h"

namespace {

using Zk::ZkVector3;

bool gRolling = false;

double height(double x, double y)
{
    return gRolling ? 0.6 * std::sin(0.11 * x) * std::cos(0.13 * y) + 0.02 * x : 0.0;
}

Zk::ZkTerrain *ground(int n)
{
    Zk::ZkTerrain *t = new Zk::ZkTerrain;
    Zk::ZkTriangleMeshData *mesh = t->getMeshData();
    mesh->reserveTriangles(static_cast<unsigned>(2 * n * n));
    auto at = [](int i, int j) { return ZkVector3(i, j, height(i, j)); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            mesh->addTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1), 0.0);
            mesh->addTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1), 0.0);
        }
    // About 18 triangles per cell whatever the size.
    t->createTerrain(0, 1, n / 3, n / 3, 0, 10, 20, 0);
    return t;
}

// Arguments: squares per side n, rolling ground (1) or level (0).
void BM_TerrainSpheresStep(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    gRolling = state.range(1) != 0;
    Zk::ZkFrame *frame = Zk::ZkFrame::instance();
    Zk::ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(0.01);
    Zk::ZkUniverse *universe = new Zk::ZkUniverse(256, 2048);
    frame->addUniverse(universe);
    universe->setGravity(0, 0, -9.81);
    Zk::ZkMaterial *rough = frame->getMaterialTable()->registerMaterial("rough");
    rough->setFrictionModel(Zk::ZkMaterialBase::kFrictionAxisLinear, Zk::ZkMaterialBase::kFrictionModelScaledBox);
    rough->setFrictionCoefficient(Zk::ZkMaterialBase::kFrictionAxisLinear, 0.6);
    Zk::ZkTerrain *terrain = ground(n);
    Zk::ZkPart *floor = new Zk::ZkPart();
    floor->addGeometry(terrain, rough, nullptr, 1);
    universe->addEntity(floor);
    const double cx = 10, cy = 10;
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 20; ++i) {
            Zk::ZkPart *p = new Zk::ZkPart(1);
            const double x = cx + 2 * i + 0.3, y = cy + 2 * j + 0.7;
            p->setPosition(x, y, height(x, y) + 0.45);
            p->addGeometry(new Zk::ZkSphere(0.4), rough, nullptr, 1);
            p->setAutoSleepThreshold(0, 0, 0, 0, 1 << 30);
            universe->addEntity(p);
        }
    // Landing, contacts made, workspaces grown.
    for (int k = 0; k < 100; ++k)
        frame->step();
    long steps = 0, allocations = 0;
    for (auto _ : state) {
        zktest::AllocationCounter counter;
        frame->step();
        allocations += zktest::AllocationCounter::calls();
        ++steps;
    }
    int capacity = 0;
    LokcTriangleListGetUserTriangles(terrain->getLokcGeometry(), nullptr, nullptr, &capacity);
    state.counters["triangles"] = terrain->getTriangleCount();
    state.counters["buffer"] = capacity;
    state.counters["allocs/step"] = static_cast<double>(allocations) / static_cast<double>(steps);
    delete universe;
    Zk::ZkFrame::release();
}
BENCHMARK(BM_TerrainSpheresStep)
    ->Args({71, 0})   // 1.0e4 triangles
    ->Args({224, 0})  // 1.0e5 triangles
    ->Args({708, 0})  // 1.0e6 triangles
    ->Unit(benchmark::kMicrosecond);
// The rolling scenes run the same 300 steps after the landing, so that the
// spheres meet the same hollows and clusters on every size.
BENCHMARK(BM_TerrainSpheresStep)
    ->Args({71, 1})
    ->Args({224, 1})
    ->Args({708, 1})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
