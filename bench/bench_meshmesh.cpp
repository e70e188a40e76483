// Triangle mesh against triangle mesh (LokcIntersect through the interaction
// table) against the triangle count of each mesh (1 000 to 100 000). Both
// models share one torus (radii 2 and 0.7, welded vertices, a vertex on the
// outer rim at (2.7, 0, 0)); the second is placed so that
//   small: turned half a turn about z and moved along x, its outer rim
//          vertex lies 1 mm inside the first's (a handful of triangles meet,
//          whatever the count);
//   large: the second torus is lifted by 0.3 along its axis: the tubes cross
//          along two whole circles;
//   apart: turned a quarter turn about x and moved by 2 along x, the two
//          rings hang in each other like chain links, 0.6 apart: the trees'
//          boxes overlap all along, no triangle meets.
// Each is run for contacts (a result of 12, the request asking for 4) and
// touch only (a result of capacity 0). Counters: `contacts`, those left in
// the result. Expected: near logarithmic in the triangle count for a small
// overlap, growing with the overlapped triangles (about their square root
// here) for a large one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kaglobals/include/kamathmatrix4.h"
#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/mesh/ixtrianglemeshtrianglemesh.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"

namespace {

const double kMajor = 2, kMinor = 0.7;

// A torus of about `triangles` triangles on a u x v grid of welded vertices,
// with half-edges and unit normals, built.
struct Torus {
    std::vector<lsVec3> points;
    std::vector<CxHalfEdge> halfEdges;
    std::vector<lsVec3> normals;
    LokcGeometry *geometry = nullptr;

    explicit Torus(int triangles)
    {
        const int v = static_cast<int>(std::sqrt(triangles / 8.0)), u = triangles / (2 * v), n = 2 * u * v;
        auto index = [&](int i, int j) { return (i % u) * v + (j % v); };
        points.resize(static_cast<size_t>(u) * v);
        for (int i = 0; i < u; ++i)
            for (int j = 0; j < v; ++j) {
                const double s = 2 * M_PI * i / u, t = 2 * M_PI * j / v;
                points[index(i, j)].set((kMajor + kMinor * std::cos(t)) * std::cos(s),
                                        (kMajor + kMinor * std::cos(t)) * std::sin(s), kMinor * std::sin(t));
            }
        halfEdges.resize(3 * static_cast<size_t>(n));
        normals.resize(n);
        for (int i = 0; i < u; ++i)
            for (int j = 0; j < v; ++j) {
                const int a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
                const int t = 2 * (i * v + j);
                const int corners[2][3] = {{a, b, c}, {a, c, d}};
                for (int k = 0; k < 2; ++k) {
                    for (int m = 0; m < 3; ++m)
                        halfEdges[3 * (t + k) + m] = CxHalfEdge{&points[corners[k][m]], -1, -2.0f, 0.0f};
                    const lsVec3 &p = points[corners[k][0]], &q = points[corners[k][1]], &r = points[corners[k][2]];
                    (q - p).cross(r - p, normals[t + k]);
                    normals[t + k].normalize();
                }
            }
        geometry = LokcTriangleMeshCreate(n, nullptr);
        LokcTriangleMeshSetArrays(geometry, halfEdges.data(), &normals[0].x, n);
        LokcTriangleMeshBuild(geometry);
    }
    ~Torus() { LokcTriangleMeshDestroy(geometry); }
    int count() const { return static_cast<int>(normals.size()); }
};

enum Placement { kSmall, kLarge, kApart };

void meshMesh(benchmark::State &state, Placement placement, bool touchOnly)
{
    LokcInit(0, 20);
    LokcTriangleMeshRegisterType();
    LokcTriangleMeshTriangleMeshRegister();
    {
        Torus torus(static_cast<int>(state.range(0)));
        KaMatrix4 tmA, tmB;
        KaMatrix4MakeIdentity(tmA);
        KaMatrix4MakeIdentity(tmB);
        if (placement == kSmall) {
            tmB[0] = tmB[5] = -1; // half a turn about z
            tmB[12] = 2 * (kMajor + kMinor) - 0.001;
        } else if (placement == kLarge) {
            tmB[14] = 0.3;
        } else {
            tmB[5] = tmB[10] = 0; // a quarter turn about x: y -> z, z -> -y
            tmB[6] = 1;
            tmB[9] = -1;
            tmB[12] = kMajor;
        }
        LokcModel *a = LokcModelCreate(torus.geometry), *b = LokcModelCreate(torus.geometry);
        LokcModelSetTransformPtr(a, tmA);
        LokcModelSetTransformPtr(b, tmB);
        LokcModelPair pair;
        LokcModelPairInit(&pair, a, b);
        LokcHello(&pair);
        LokcContact contacts[12];
        LokcIntersectResult result = {};
        result.contacts = contacts;
        result.contactMaxCount = touchOnly ? 0 : 12;
        for (auto _ : state) {
            LokcIntersect(&pair, &result);
            benchmark::DoNotOptimize(result.touch);
        }
        state.counters["contacts"] = result.contactCount;
        state.counters["touch"] = result.touch;
        state.SetComplexityN(torus.count());
        LokcGoodbye(&pair);
        LokcModelDestroy(a);
        LokcModelDestroy(b);
    }
    LokcTerm();
}

void BM_MeshMeshSmall(benchmark::State &state) { meshMesh(state, kSmall, false); }
void BM_MeshMeshLarge(benchmark::State &state) { meshMesh(state, kLarge, false); }
void BM_MeshMeshApart(benchmark::State &state) { meshMesh(state, kApart, false); }
void BM_MeshMeshTouchSmall(benchmark::State &state) { meshMesh(state, kSmall, true); }
void BM_MeshMeshTouchLarge(benchmark::State &state) { meshMesh(state, kLarge, true); }

void counts(benchmark::internal::Benchmark *b)
{
    for (int n : {1000, 10000, 100000})
        b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_MeshMeshSmall)->Apply(counts)->Complexity(benchmark::oLogN);
BENCHMARK(BM_MeshMeshLarge)->Apply(counts)->Complexity(benchmark::oAuto);
BENCHMARK(BM_MeshMeshApart)->Apply(counts)->Complexity(benchmark::oLogN);
BENCHMARK(BM_MeshMeshTouchSmall)->Apply(counts)->Complexity(benchmark::oLogN);
BENCHMARK(BM_MeshMeshTouchLarge)->Apply(counts)->Complexity(benchmark::oLogN);

} // namespace

BENCHMARK_MAIN();
