// The fluid update: one call of the universe's fluid update over n floating
// spheres, boxes or capsules (each half in a flat water surface, drifting,
// so that buoyancy and drag are both computed), and over one floating mesh
// of 10^2 to 10^4 triangles by each of the three mesh functions. The update
// is called directly, without the rest of the step; the subscriber is
// removed so that nothing but the force functions and the part's force
// accumulation is timed. items/s counts geometries (or triangles) per
// second; allocs/update counts the allocating memory-hook
// calls of one (untimed) update.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcapsule.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkconvexmesh.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zksphere.h"
#include "api/collision/zktrianglemesh.h"
#include "api/fluids/zkfluidforces.h"
#include "api/fluids/zkfluidinteractionuniverseupdate.h"
#include "api/fluids/zkfluidstate.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "support/allocation_counter.h"

namespace {

using namespace Zk;

struct Scene {
    ZkFrame *frame;
    ZkUniverse *universe;
    Scene()
    {
        frame = ZkFrame::instance();
        ZkFrameRegisterAllInteractions(frame);
        universe = new ZkUniverse();
        universe->setGravity(0, 0, -9.8);
        frame->addUniverse(universe);
        ZkPlanarFluidState *water = new ZkPlanarFluidState(0.0);
        water->setSubscriber(nullptr);
        universe->addFluidState(water);
    }
    ~Scene() { ZkFrame::release(); }
    ZkPart *add(ZkGeometry *shape, double x, double y, double z)
    {
        ZkPart *p = new ZkPart(100.0);
        p->setPosition(x, y, z);
        p->setOrientationEulerXYZ(0.1, 0.2, 0.0);
        p->addGeometry(shape, nullptr, nullptr, 1.0);
        p->getCollisionGeometry(0)->setDefaultFluidInteractionForceFn();
        universe->addEntity(p);
        p->setLinearVelocity(0.3, 0.1, 0.05);
        p->setAngularVelocity(0.0, 0.1, 0.2);
        return p;
    }
    void run(benchmark::State &state, long forces)
    {
        ZkFluidInteractionUniverseUpdate *update = universe->getFluidInteractionUpdate();
        long allocations = 0;
        {
            zktest::AllocationCounter counter;
            update->update(universe);
            allocations = zktest::AllocationCounter::calls();
        }
        for (auto _ : state)
            update->update(universe);
        state.counters["allocs/update"] = static_cast<double>(allocations);
        state.counters["items/s"] = benchmark::Counter(static_cast<double>(forces), benchmark::Counter::kIsRate |
                                                                                         benchmark::Counter::kIsIterationInvariant);
    }
};

// Arguments: shape (0 sphere, 1 box, 2 capsule), count.
void BM_FluidUpdatePrimitives(benchmark::State &state)
{
    Scene scene;
    const int shape = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    for (int i = 0; i < n; ++i) {
        const double x = 3.0 * (i % 40), y = 3.0 * (i / 40);
        ZkGeometry *g = shape == 0 ? static_cast<ZkGeometry *>(new ZkSphere(0.5))
                        : shape == 1 ? static_cast<ZkGeometry *>(new ZkBox(1.0, 0.8, 0.6))
                                     : static_cast<ZkGeometry *>(new ZkCapsule(0.3, 1.0));
        scene.add(g, x, y, 0.1);
    }
    state.SetLabel(shape == 0 ? "spheres" : shape == 1 ? "boxes" : "capsules");
    scene.run(state, n);
}
BENCHMARK(BM_FluidUpdatePrimitives)
    ->ArgsProduct({{0, 1, 2}, {250, 1000}})
    ->Unit(benchmark::kMicrosecond);

// A closed latitude-longitude sphere of radius 1 with about `triangles`
// triangles (2 s (r − 1) for s sectors and r rings).
ZkTriangleMesh *sphereMesh(int triangles, std::vector<ZkVector3> *points)
{
    const int s = static_cast<int>(std::sqrt(triangles)), r = triangles / (2 * s) + 1;
    const double pi = 3.14159265358979323846;
    auto at = [&](int i, int j) {
        const double th = pi * j / r, ph = 2 * pi * i / s;
        return ZkVector3(std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th));
    };
    ZkTriangleMesh *mesh = new ZkTriangleMesh(2 * s * r);
    for (int j = 0; j < r; ++j)
        for (int i = 0; i < s; ++i) {
            const ZkVector3 a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
            if (j > 0)
                mesh->addTriangleByVertexCopy(a.data(), b.data(), d.data());
            if (j < r - 1)
                mesh->addTriangleByVertexCopy(b.data(), c.data(), d.data());
            points->push_back(b);
        }
    mesh->build();
    return mesh;
}

// Arguments: method (0 mesh data, 1 planar, 2 convex), triangles.
void BM_FluidUpdateMesh(benchmark::State &state)
{
    Scene scene;
    const int method = static_cast<int>(state.range(0));
    std::vector<ZkVector3> points;
    ZkTriangleMesh *mesh = sphereMesh(static_cast<int>(state.range(1)), &points);
    int triangles = mesh->getTriangleCount();
    ZkPart *p;
    if (method == 2) {
        ZkConvexMesh *hull = new ZkConvexMesh(reinterpret_cast<const double(*)[3]>(points.data()),
                                              static_cast<int>(points.size()), 0.0);
        delete mesh;
        p = scene.add(hull, 0, 0, 0.2);
        triangles = 0;
        for (int f = 0; f < hull->getPolygonCount(); ++f)
            triangles += hull->getPolygonVertexCount(f) - 2;
    } else {
        p = scene.add(mesh, 0, 0, 0.2);
        if (method == 1)
            p->getCollisionGeometry(0)->setFluidInteractionForceFn(ZkAddTriangleMeshFluidInteractionForcePlanar);
    }
    state.SetLabel(method == 0 ? "mesh data" : method == 1 ? "planar" : "convex");
    state.counters["triangles"] = triangles;
    scene.run(state, triangles);
}
BENCHMARK(BM_FluidUpdateMesh)
    ->ArgsProduct({{0, 1, 2}, {100, 1000, 10000}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
