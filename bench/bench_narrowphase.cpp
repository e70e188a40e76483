// The narrow phase: every registered pair test (the interaction table as the
// collision acceptance suite starts it) on its shapes of tests/collision/
// shape_catalogue.h in penetrating placements (1 to 10 cm deep, the property
// test's), one pair test per iteration over 16 placements in turn; and the bounding-volume tree queries
// of a triangle mesh against its triangle count: a short line segment through
// the surface, and, once registered, a sphere and a small mesh resting on it
// (small overlaps). Counters: contacts per test; for the mesh queries the
// triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "tests/collision/collision_startup.h"
#include "tests/collision/pair_placement.h"
#include "tests/collision/shape_catalogue.h"

namespace {

using namespace collisiontest;

const KaReal kTolerance = 0.001;

void BM_PairTest(benchmark::State &state, int a, int b)
{
    CollisionModule module;
    const int placements = 16;
    std::vector<std::unique_ptr<TestShape>> shapes;
    std::vector<LokcModelPair> pairs(placements);
    LokcRequest request;
    LokcRequestInit(&request);
    for (int k = 0; k < placements; ++k) {
        std::mt19937 rng(1000u * static_cast<unsigned>(a * 64 + b) + static_cast<unsigned>(k));
        shapes.emplace_back(new TestShape(a, rng));
        shapes.emplace_back(new TestShape(b, rng));
        TestShape &A = *shapes[shapes.size() - 2], &B = *shapes.back();
        Placer placer{A, B, rng, {}, {}, {}};
        placer.place(3, 2 * kTolerance);
        A.prepare(kTolerance);
        B.prepare(kTolerance);
        LokcModelPairInit(&pairs[k], A.model(), B.model());
        LokcModelPairSetRequest(&pairs[k], &request);
        LokcHello(&pairs[k]);
    }
    LokcContact contacts[16];
    long count = 0, tests = 0;
    int k = 0;
    for (auto _ : state) {
        LokcIntersectResult result = {};
        result.contacts = contacts;
        result.contactMaxCount = 16;
        LokcIntersect(&pairs[k], &result);
        count += result.contactCount;
        ++tests;
        k = (k + 1) % placements;
    }
    for (LokcModelPair &p : pairs)
        LokcGoodbye(&p);
    state.counters["contacts"] = tests ? static_cast<double>(count) / static_cast<double>(tests) : 0;
}

// A square grid surface of about n triangles (side 10 m, gentle waves) as a
// triangle mesh.
struct GridMesh {
    std::vector<meshtest::Point> points;
    std::vector<meshtest::Face> faces;
    std::unique_ptr<meshtest::TestMesh> mesh;
    explicit GridMesh(int n)
    {
        const int side = static_cast<int>(std::sqrt(n / 2.0)) + 1;
        for (int j = 0; j <= side; ++j)
            for (int i = 0; i <= side; ++i) {
                const double x = 10.0 * i / side - 5, y = 10.0 * j / side - 5;
                points.push_back({x, y, 0.1 * std::sin(x) * std::cos(y)});
            }
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const int v = j * (side + 1) + i;
                faces.push_back({v, v + 1, v + side + 1});
                faces.push_back({v + 1, v + side + 2, v + side + 1});
            }
        mesh.reset(new meshtest::TestMesh(points, faces));
        mesh->build();
    }
};

void BM_MeshLineSegment(benchmark::State &state)
{
    CollisionModule module;
    GridMesh grid(static_cast<int>(state.range(0)));
    KaMatrix4 tm;
    kcdtest::identity(tm);
    LokcModel *model = LokcModelCreate(grid.mesh->geometry);
    LokcModelSetTransformPtr(model, tm);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> where(-4.5, 4.5);
    std::vector<double> ends;
    for (int k = 0; k < 64; ++k) {
        const double x = where(rng), y = where(rng);
        ends.insert(ends.end(), {x, y, 0.5, x + 0.05, y, -0.5});
    }
    long hits = 0, k = 0;
    for (auto _ : state) {
        LokcLineSegmentResult result = {};
        hits += LokcModelLineSegment(model, &ends[6 * k], &ends[6 * k + 3], &result);
        k = (k + 1) % 64;
    }
    LokcModelDestroy(model);
    state.counters["triangles"] = static_cast<double>(grid.faces.size());
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MeshLineSegment)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oLogN);

// A sphere (r 0.3) and a small mesh (a box surface of 0.5 m) resting 1 mm deep
// on the surface, at 16 places in turn.
void BM_MeshPair(benchmark::State &state)
{
    CollisionModule module;
    const bool meshMesh = state.range(1) != 0;
    const int other = meshMesh ? kLokcGeometryTriangleMesh : kLokcGeometrySphere;
    if (!LokcInteractionTableGetElement(kLokcGeometryTriangleMesh, other)->interactions.intersectFn) {
        state.SkipWithError("the pair is not registered");
        return;
    }
    GridMesh grid(static_cast<int>(state.range(0)));
    KaMatrix4 tm;
    kcdtest::identity(tm);
    LokcModel *surface = LokcModelCreate(grid.mesh->geometry);
    LokcModelSetTransformPtr(surface, tm);
    std::vector<meshtest::Point> bp;
    std::vector<meshtest::Face> bf;
    meshtest::boxSurface({-0.25, -0.25, -0.25}, {0.5, 0.5, 0.5}, bp, bf);
    meshtest::TestMesh small(bp, bf);
    small.build();
    kcdtest::GeometryPtr sphere(LokcSphereCreate(0.3));
    LokcModel *mover = LokcModelCreate(meshMesh ? small.geometry : sphere.get());
    KaMatrix4 places[16];
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> where(-4, 4);
    for (KaMatrix4 &p : places) {
        kcdtest::identity(p);
        p[12] = where(rng);
        p[13] = where(rng);
        p[14] = 0.1 * std::sin(p[12]) * std::cos(p[13]) + (meshMesh ? 0.25 : 0.3) - 0.001;
    }
    LokcContact contacts[16];
    long count = 0, k = 0;
    for (auto _ : state) {
        LokcModelSetTransformPtr(mover, places[k]);
        LokcModelPair pair;
        LokcModelPairInit(&pair, surface, mover);
        LokcHello(&pair);
        LokcIntersectResult result = {};
        result.contacts = contacts;
        result.contactMaxCount = 16;
        LokcIntersect(&pair, &result);
        LokcGoodbye(&pair);
        count += result.contactCount;
        k = (k + 1) % 16;
    }
    LokcModelDestroy(mover);
    LokcModelDestroy(surface);
    state.counters["triangles"] = static_cast<double>(grid.faces.size());
    state.counters["contacts"] = static_cast<double>(count) / static_cast<double>(state.iterations());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MeshPair)->ArgNames({"triangles", "meshmesh"})->ArgsProduct({{1000, 10000, 100000}, {0, 1}});

// One benchmark per registered pair kind of the shape catalogue.
// ZK_PAIR_ITERATIONS=<n> runs each exactly n tests (a multiple of the 16
// placements keeps their mix even) instead of timing them: instruction
// counts (callgrind) of two builds then compare the same tests, each pair's
// first, cold test among them in the same share.
int registerPairBenchmarks()
{
    const char *iterations = std::getenv("ZK_PAIR_ITERATIONS");
    CollisionModule module;
    const int n = gLokcInteractionTable.size;
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            LokcInteractionTableElement *element = LokcInteractionTableGetElement(a, b);
            if (element->swap || !element->interactions.intersectFn || !LokcGeometryTypeIsRegistered(a) ||
                !LokcGeometryTypeIsRegistered(b))
                continue;
            const std::string name =
                std::string("BM_PairTest/") + LokcGeometryTypeGetName(a) + "-" + LokcGeometryTypeGetName(b);
            benchmark::internal::Benchmark *bench = benchmark::RegisterBenchmark(name.c_str(), BM_PairTest, a, b);
            if (iterations && std::atoi(iterations) > 0)
                bench->Iterations(std::atoi(iterations));
        }
    return 0;
}
const int kRegistered = registerPairBenchmarks();

// ZK_CONTACT_DUMP=<file>: instead of timing, writes every contact of every
// registered pair test over 1 000 seeded placements each (the collision
// suite's scaled placements: 1 mm to 1 km, plain, needle and plate shapes,
// random requests), every value in hex (%a), so that two builds of the library
// can be compared bit for bit with diff.
void hexReal(FILE *out, KaReal x) { std::fprintf(out, " %a", x); }
void hexVector(FILE *out, const lsVec3 &v)
{
    hexReal(out, v.x);
    hexReal(out, v.y);
    hexReal(out, v.z);
}

void dumpContacts(const char *path)
{
    CollisionModule module;
    FILE *out = std::fopen(path, "w");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return;
    }
    std::vector<std::pair<int, int>> kinds;
    const int n = gLokcInteractionTable.size;
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            LokcInteractionTableElement *element = LokcInteractionTableGetElement(a, b);
            if (!element->swap && element->interactions.intersectFn && LokcGeometryTypeIsRegistered(a) &&
                LokcGeometryTypeIsRegistered(b))
                kinds.push_back({a, b});
        }
    for (const auto &kind : kinds)
        for (unsigned seed = 1; seed <= 1000; ++seed) {
            std::mt19937 rng(seed);
            const ScaledDraws d = drawScaled(rng, 6);
            const KaReal scale = d.scale, scale2 = d.scale2;
            const int placement = d.kind;
            TestShape A(kind.first, rng, scale, d.formA), B(kind.second, rng, scale2, d.formB);
            if (!A.valid() || !B.valid())
                continue;
            const KaReal small = std::min(scale, scale2);
            Placer placer{A, B, rng, {}, {}, {}};
            placer.scale = small;
            placer.deepest = 0.5;
            placer.place(placement == 5 ? 3 : placement, 0.02 * small);
            if (placement == 5)
                placer.distanceAt(0);
            A.prepare(0.01 * small);
            B.prepare(0.01 * small);
            LokcRequest request;
            const int capacity = randomRequest(rng, request);
            LokcModelPair pair;
            LokcModelPairInit(&pair, A.model(), B.model());
            LokcModelPairSetRequest(&pair, &request);
            LokcHello(&pair);
            std::vector<LokcContact> contacts(static_cast<size_t>(capacity));
            LokcIntersectResult result = {};
            result.contacts = contacts.data();
            result.contactMaxCount = capacity;
            LokcIntersect(&pair, &result);
            const int touch = result.touch;
            LokcGoodbye(&pair);
            std::fprintf(out, "%d-%d %u touch %d count %d groups %d normal", kind.first, kind.second, seed, touch,
                         result.contactCount, result.groupCount);
            hexVector(out, result.normal);
            std::fprintf(out, "\n");
            for (int g = 0; g < result.groupCount; ++g) {
                std::fprintf(out, "  group %d", result.groups[g].contactCount);
                hexReal(out, result.groups[g].surface);
                hexVector(out, result.groups[g].normal);
                std::fprintf(out, "\n");
            }
            for (int k = 0; k < result.contactCount; ++k) {
                const LokcContact &c = contacts[static_cast<size_t>(k)];
                std::fprintf(out, "  %u %d %d", c.dims, c.index1, c.index2);
                hexVector(out, c.position);
                hexVector(out, c.normal);
                hexReal(out, c.separation);
                std::fprintf(out, "\n");
            }
        }
    std::fclose(out);
}

} // namespace

int main(int argc, char **argv)
{
    if (const char *path = std::getenv("ZK_CONTACT_DUMP")) {
        dumpContacts(path);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
