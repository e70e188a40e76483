// Triangle meshes against boxes, spheres and capsules, against the triangle
// count (1 000 to 100 000). The mesh is a flat square grid 10 m wide whose
// cells shrink as the count grows; the primitive is sunk 0.01 m into it:
//   small: the primitive spans about two cells, so the triangles it overlaps
//          stay the same (the walk's cost is the tree's depth);
//   large: the primitive spans a quarter of the grid's width, so the
//          triangles it overlaps grow with the count (1/16 of them).
// Each iteration is one LokcIntersect with the default request (4 contacts).
// Counters: `contacts` (kept), `overlapped` (triangles under the primitive's
// footprint). Google Benchmark fits the growth (`BigO`).
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/mesh/ixtrianglemeshprimitives.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdprimitives.h"
#include "kcd/src/primitives/kcdsphere.h"

namespace {

const double kWidth = 10;

// An n x n grid of 2 n^2 triangles, welded, with half-edges (each cell's
// diagonal twinned), every edge flat, and unit normals, built once per count.
struct Grid {
    int n = 0;
    std::vector<lsVec3> points;
    std::vector<CxHalfEdge> halfEdges;
    std::vector<lsVec3> normals;
    LokcGeometry *geometry = nullptr;

    explicit Grid(int triangles)
    {
        n = static_cast<int>(std::lround(std::sqrt(triangles / 2.0)));
        const double cell = kWidth / n;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                points.emplace_back(i * cell - kWidth / 2, j * cell - kWidth / 2, 0);
        const int count = 2 * n * n;
        halfEdges.resize(3 * static_cast<size_t>(count));
        normals.assign(count, lsVec3(0, 0, 1));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                const int t = 2 * (j * n + i);
                const int corners[2][3] = {{a, b, d}, {a, d, c}};
                for (int k = 0; k < 2; ++k)
                    for (int m = 0; m < 3; ++m)
                        halfEdges[3 * (t + k) + m] = CxHalfEdge{&points[corners[k][m]], -1, 1.0f, 0.0f};
                // The shared diagonal: half-edge 2 of the first, 0 of the second.
                halfEdges[3 * t + 2].twin = 3 * (t + 1);
                halfEdges[3 * (t + 1)].twin = 3 * t + 2;
            }
        int options = 0;
        geometry = LokcTriangleMeshCreate(count, &options);
        LokcTriangleMeshSetArrays(geometry, halfEdges.data(), &normals[0].x, count);
        LokcTriangleMeshBuild(geometry);
    }
    ~Grid() { LokcTriangleMeshDestroy(geometry); }
    int count() const { return 2 * n * n; }
};

Grid &grid(int triangles)
{
    static std::map<int, std::unique_ptr<Grid>> grids;
    std::unique_ptr<Grid> &g = grids[triangles];
    if (!g)
        g.reset(new Grid(triangles));
    return *g;
}

void framework()
{
    static bool ready = false;
    if (ready)
        return;
    LokcInit(20, 20);
    LokcRegisterPrimitiveTypes();
    LokcTriangleMeshRegisterType();
    LokcTriangleMeshRegisterInteractions();
    LokcTriangleMeshCapsuleRegister();
    ready = true;
}

enum Shape { kBox, kSphere, kCapsule };

// The primitive of the footprint's width w (m), its lowest point 0.01 under
// the grid; a capsule lies along x.
LokcGeometry *primitive(Shape shape, double w, KaMatrix4 tm)
{
    for (int k = 0; k < 16; ++k)
        tm[k] = k % 5 == 0 ? 1 : 0;
    tm[12] = 0.013, tm[13] = 0.017; // off the grid lines
    switch (shape) {
    case kBox:
        tm[14] = 0.25 - 0.01;
        return LokcBoxCreate(w, w, 0.5);
    case kSphere:
        tm[14] = w / 2 - 0.01;
        return LokcSphereCreate(w / 2);
    case kCapsule: {
        const double r = w / 4;
        tm[0] = 0, tm[2] = -1, tm[8] = 1, tm[10] = 0; // axis along x
        tm[14] = r - 0.01;
        return LokcCapsuleCreate(r, w - 2 * r);
    }
    }
    return nullptr;
}

void meshAgainst(benchmark::State &state, Shape shape)
{
    framework();
    Grid &g = grid(static_cast<int>(state.range(0)));
    const bool large = state.range(1) != 0;
    const double w = large ? kWidth / 4 : 2 * kWidth / g.n;
    KaMatrix4 meshTm, otherTm;
    for (int k = 0; k < 16; ++k)
        meshTm[k] = k % 5 == 0 ? 1 : 0;
    LokcGeometry *other = primitive(shape, w, otherTm);
    LokcModel *meshModel = LokcModelCreate(g.geometry), *otherModel = LokcModelCreate(other);
    LokcModelSetTransformPtr(meshModel, meshTm);
    LokcModelSetTransformPtr(otherModel, otherTm);
    LokcModelPair pair;
    LokcModelPairInit(&pair, meshModel, otherModel);
    LokcHello(&pair);
    std::vector<LokcContact> contacts(8);
    LokcIntersectResult result = {};
    result.contacts = contacts.data();
    result.contactMaxCount = 8;
    for (auto _ : state) {
        LokcIntersect(&pair, &result);
        benchmark::DoNotOptimize(result.contactCount);
    }
    state.counters["contacts"] = result.contactCount;
    const double cells = w / (kWidth / g.n);
    state.counters["overlapped"] = 2 * cells * cells;
    state.SetComplexityN(g.count());
    LokcModelDestroy(meshModel);
    LokcModelDestroy(otherModel);
    LokcGeometryDestroy(other);
}

void BM_MeshBox(benchmark::State &state) { meshAgainst(state, kBox); }
void BM_MeshSphere(benchmark::State &state) { meshAgainst(state, kSphere); }
void BM_MeshCapsule(benchmark::State &state) { meshAgainst(state, kCapsule); }

void small(benchmark::internal::Benchmark *b)
{
    for (int n : {1000, 3000, 10000, 30000, 100000})
        b->Args({n, 0});
    b->Unit(benchmark::kMicrosecond);
}
void large(benchmark::internal::Benchmark *b)
{
    for (int n : {1000, 3000, 10000, 30000, 100000})
        b->Args({n, 1});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_MeshBox)->Apply(small)->Complexity(benchmark::oLogN)->Name("BM_MeshBox/small");
BENCHMARK(BM_MeshSphere)->Apply(small)->Complexity(benchmark::oLogN)->Name("BM_MeshSphere/small");
BENCHMARK(BM_MeshCapsule)->Apply(small)->Complexity(benchmark::oLogN)->Name("BM_MeshCapsule/small");
BENCHMARK(BM_MeshBox)->Apply(large)->Complexity(benchmark::oN)->Name("BM_MeshBox/large");
BENCHMARK(BM_MeshSphere)->Apply(large)->Complexity(benchmark::oN)->Name("BM_MeshSphere/large");
BENCHMARK(BM_MeshCapsule)->Apply(large)->Complexity(benchmark::oN)->Name("BM_MeshCapsule/large");

} // namespace

BENCHMARK_MAIN();
