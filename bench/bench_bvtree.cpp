// Bounding-volume trees of triangle meshes against the triangle count (1 000
// to 100 000): the build of an ordinary tree (every node a fitted, refined
// oriented box), of an axis-aligned tree (subtree height 0: no node fitted)
// and of a deformable tree (fitted leaves, axis-aligned boxes above), and the
// refit of a deformable tree after every vertex moved (CxTriangleMeshDeform).
// The mesh is a closed torus of welded vertices. Counters: `bytes/tri`, the
// tree's memory per triangle (nodes, refit bookkeeping), and `height`, the
// tree's largest leaf depth. Google Benchmark fits the growth (`BigO`).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kcd/src/mesh/bvtree.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"

namespace {

// A torus (radii 2 and 0.7) of about `triangles` triangles on a u x v grid
// of welded vertices, with half-edges, twins and unit normals.
struct Torus {
    std::vector<lsVec3> points;
    std::vector<CxHalfEdge> halfEdges;
    std::vector<lsVec3> normals;
    int u = 0, v = 0;

    explicit Torus(int triangles)
    {
        v = static_cast<int>(std::sqrt(triangles / 8.0));
        u = triangles / (2 * v);
        points.resize(static_cast<size_t>(u) * v);
        place(0);
        const int n = 2 * u * v;
        halfEdges.resize(3 * static_cast<size_t>(n));
        normals.resize(n);
        for (int i = 0; i < u; ++i)
            for (int j = 0; j < v; ++j) {
                const int a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
                const int t = 2 * (i * v + j);
                const int corners[2][3] = {{a, b, c}, {a, c, d}};
                for (int k = 0; k < 2; ++k)
                    for (int m = 0; m < 3; ++m)
                        halfEdges[3 * (t + k) + m] = CxHalfEdge{&points[corners[k][m]], -1, -2.0f, 0.0f};
            }
        computeNormals();
    }
    int count() const { return 2 * u * v; }
    int index(int i, int j) const { return (i % u) * v + (j % v); }
    // The torus with its tube swollen by a ripple of phase `phase`.
    void place(double phase)
    {
        for (int i = 0; i < u; ++i)
            for (int j = 0; j < v; ++j) {
                const double s = 2 * M_PI * i / u, t = 2 * M_PI * j / v;
                const double r = 0.7 * (1 + 0.05 * std::sin(3 * s + phase));
                points[index(i, j)].set((2 + r * std::cos(t)) * std::cos(s), (2 + r * std::cos(t)) * std::sin(s),
                                        r * std::sin(t));
            }
    }
    void computeNormals()
    {
        for (int t = 0; t < count(); ++t) {
            const lsVec3 &p = *halfEdges[3 * t].vertex, &q = *halfEdges[3 * t + 1].vertex,
                         &r = *halfEdges[3 * t + 2].vertex;
            (q - p).cross(r - p, normals[t]);
            normals[t].normalize();
        }
    }
    LokcGeometry *mesh(int options, int subtreeHeight)
    {
        LokcGeometry *geometry = LokcTriangleMeshCreate(count(), &options);
        LokcTriangleMeshSetArrays(geometry, halfEdges.data(), &normals[0].x, count());
        CxTriangleMeshSetOBBSubtreeHeight(geometry, subtreeHeight);
        return geometry;
    }
};

void report(benchmark::State &state, LokcGeometry *geometry, int triangles)
{
    const BVTree *tree = static_cast<CxTriangleMesh *>(geometry)->mTree;
    state.counters["bytes/tri"] = static_cast<double>(tree->getMemoryUsed()) / triangles;
    state.counters["height"] = tree->getHeight();
    state.SetComplexityN(triangles);
}

void build(benchmark::State &state, int options, int subtreeHeight)
{
    Torus torus(static_cast<int>(state.range(0)));
    LokcGeometry *geometry = torus.mesh(options, subtreeHeight);
    for (auto _ : state)
        benchmark::DoNotOptimize(LokcTriangleMeshBuild(geometry));
    report(state, geometry, torus.count());
    LokcTriangleMeshDestroy(geometry);
}

void BM_BuildFitted(benchmark::State &state) { build(state, 0, -1); }
void BM_BuildAxisAligned(benchmark::State &state) { build(state, 0, 0); }
void BM_BuildDeformable(benchmark::State &state) { build(state, kLokcTriangleMeshDeformable, -1); }

// One deformation step: the vertices move (untimed), then the tree is refit.
void BM_RefitDeformable(benchmark::State &state)
{
    Torus torus(static_cast<int>(state.range(0)));
    LokcGeometry *geometry = torus.mesh(kLokcTriangleMeshDeformable, -1);
    LokcTriangleMeshBuild(geometry);
    double phase = 0;
    for (auto _ : state) {
        state.PauseTiming();
        torus.place(phase += 0.1);
        state.ResumeTiming();
        CxTriangleMeshDeform(geometry);
    }
    report(state, geometry, torus.count());
    LokcTriangleMeshDestroy(geometry);
}

void counts(benchmark::internal::Benchmark *b)
{
    for (int n : {1000, 3000, 10000, 30000, 100000})
        b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BuildFitted)->Apply(counts)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_BuildAxisAligned)->Apply(counts)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_BuildDeformable)->Apply(counts)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_RefitDeformable)->Apply(counts)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
