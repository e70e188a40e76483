// Class-layer queries against scene size.
//
// BM_UniverseSegment/n: one line-segment query (nearest hit) across a
// universe of n boxes in node-driven parts, 10 to 10 000; the walk visits
// every geometry, so the cost is expected linear in n.
//
// BM_ScanHeightField/n and BM_ScanMesh/n: one 64 x 48 ray scan looking down
// on a wavy ground of about n triangles (10^4 to 10^6), a height field and a
// triangle mesh, 100 m on a side. The step that gathers the candidates runs
// outside the timing; the scan tests each ray against the one gathered
// ground, so the cost is expected linear in the rays and near logarithmic in
// the triangles (one descent per ray).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkheightfield.h"
#include "api/collision/zklinesegintersect.h"
#include "api/collision/zkraycastsensor.h"
#include "api/collision/zktrianglemesh.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"

namespace {

using namespace Zk;

ZkUniverse *newScene(ZkFrame *&frame)
{
    frame = ZkFrame::instance();
    ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(0.01);
    ZkUniverse *universe = new ZkUniverse();
    frame->addUniverse(universe);
    return universe;
}

void addPart(ZkUniverse *universe, ZkGeometry *shape, double x, double y, double z)
{
    ZkPart *part = new ZkPart();
    const double p[3] = {x, y, z};
    part->setPosition(p);
    part->addGeometry(shape, static_cast<ZkMaterial *>(nullptr), nullptr, 1.0);
    universe->addEntity(part);
}

void BM_UniverseSegment(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    ZkFrame *frame = nullptr;
    ZkUniverse *universe = newScene(frame);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> at(-50, 50);
    for (int i = 0; i < n; ++i)
        addPart(universe, new ZkBox(1, 1, 1), at(rng), at(rng), at(rng));
    int k = 0;
    for (auto _ : state) {
        const double a = 0.1 * (k++ % 64);
        ZkLineSegIntersectResult r;
        benchmark::DoNotOptimize(
            ZkLineSegIntersect(universe, ZkVector3(-60, a - 3, a), ZkVector3(60, 3 - a, -a), false, &r, nullptr));
    }
    state.SetComplexityN(n);
    ZkFrame::release();
}
BENCHMARK(BM_UniverseSegment)->RangeMultiplier(10)->Range(10, 10000)->Complexity(benchmark::oN);

// Ground height at (x, y): waves of 1 m amplitude.
double wave(double x, double y) { return std::sin(0.3 * x) * std::cos(0.2 * y); }

// A sensor 20 m above the ground looking down with a 64 x 48 fan 30 m x 20 m
// wide at its range of 40 m.
void scanBench(benchmark::State &state, ZkFrame *frame, ZkUniverse *universe)
{
    ZkRayCastSensor sensor(40, 0, 30, 20);
    sensor.setRayArrayDimensions(64, 48);
    sensor.getOrCreateZkGeometry();
    const double down[4][4] = {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 0, 20, 1}};
    sensor.getCollisionSensor()->setTransform(down);
    sensor.setUniverse(universe);
    int hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        frame->step();
        state.ResumeTiming();
        sensor.scan();
        hits = 0;
        for (const ZkRayCastSensor::RayIntersectResult &r : sensor.getRayIntersectResults())
            hits += r.geometry != nullptr;
    }
    state.counters["hits"] = hits;
    sensor.setUniverse(nullptr);
}

void BM_ScanHeightField(benchmark::State &state)
{
    const int cells = static_cast<int>(std::sqrt(state.range(0) / 2.0));
    const double size = 100.0 / cells;
    ZkArray<double> heights;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            heights.push_back(wave(-50 + i * size, -50 + j * size));
    ZkFrame *frame = nullptr;
    ZkUniverse *universe = newScene(frame);
    addPart(universe, new ZkHeightField(cells, cells, size, size, -50, -50, heights), 0, 0, 0);
    scanBench(state, frame, universe);
    state.SetComplexityN(2 * cells * cells);
    ZkFrame::release();
}
BENCHMARK(BM_ScanHeightField)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMicrosecond);

void BM_ScanMesh(benchmark::State &state)
{
    const int cells = static_cast<int>(std::sqrt(state.range(0) / 2.0));
    const double size = 100.0 / cells;
    ZkFrame *frame = nullptr;
    ZkUniverse *universe = newScene(frame);
    ZkTriangleMesh *mesh = new ZkTriangleMesh(2 * cells * cells);
    auto corner = [&](int i, int j, double out[3]) {
        out[0] = -50 + i * size;
        out[1] = -50 + j * size;
        out[2] = wave(out[0], out[1]);
    };
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            double a[3], b[3], c[3], d[3];
            corner(i, j, a);
            corner(i + 1, j, b);
            corner(i + 1, j + 1, c);
            corner(i, j + 1, d);
            mesh->addTriangleByVertexCopy(a, b, c);
            mesh->addTriangleByVertexCopy(a, c, d);
        }
    mesh->build();
    addPart(universe, mesh, 0, 0, 0);
    scanBench(state, frame, universe);
    state.SetComplexityN(2 * cells * cells);
    ZkFrame::release();
}
BENCHMARK(BM_ScanMesh)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
