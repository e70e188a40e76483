// Cached GJK queries on moving pairs of convex hulls with 8 to 1000
// vertices, cold (a fresh state per query) and warm (the pair's state kept
// from query to query, as a pair's cache keeps it), the depth stage on
// overlapping pairs, and hull building against the number of points.
// Both shapes have a fatness of 0.1 m. Counters: closest-point passes per
// query (`passes`), depth-stage expansions per query (`expansions`), the
// share of queries whose cores overlapped (`overlap`) or came within the
// 0.2 m margin (`near`), and the hull's vertex count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kcd/src/convex/cnvhull.h"
#include "kcd/src/convex/gjkstats.h"
#include "kcd/src/convex/gjksup.h"

namespace {

// `count` points on an ellipsoid's surface (every point a hull vertex) or
// inside it.
std::vector<KaReal> cloud(int count, bool surface, unsigned seed)
{
    std::mt19937_64 engine(seed);
    std::normal_distribution<KaReal> normal;
    std::uniform_real_distribution<KaReal> uniform(0, 1);
    std::vector<KaReal> points;
    for (int i = 0; i < count; ++i) {
        KaReal p[3] = {normal(engine), normal(engine), normal(engine)};
        KaReal scale = 1 / std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (!surface)
            scale *= std::cbrt(uniform(engine));
        points.insert(points.end(), {0.5 * p[0] * scale, 0.4 * p[1] * scale, 0.3 * p[2] * scale});
    }
    return points;
}

struct Pose {
    KaReal m[16];
};

Pose pose(KaReal w, KaReal x, KaReal y, KaReal z, KaReal tx, KaReal ty, KaReal tz)
{
    const KaReal n = std::sqrt(w * w + x * x + y * y + z * z);
    w /= n, x /= n, y /= n, z /= n;
    return Pose{{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0, 2 * (x * y - w * z),
                 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0, 2 * (x * z + w * y), 2 * (y * z - w * x),
                 1 - 2 * (x * x + y * y), 0, tx, ty, tz, 1}};
}

// A closed path of `steps` poses: the first hull circles the second on a
// 0.9 m radius while turning, passing in and out of contact (one turn in
// 628 steps: 0.9 m/s at 100 Hz); `overlap` shrinks the radius to 0.25 m so
// that the cores overlap all the way.
std::vector<Pose> path(int steps, bool overlap)
{
    std::vector<Pose> poses;
    const KaReal radius = overlap ? 0.25 : 0.9;
    for (int i = 0; i < steps; ++i) {
        const KaReal t = 2 * M_PI * i / steps;
        poses.push_back(pose(std::cos(t), 0.3 * std::sin(t), std::sin(2 * t), 0.1, radius * std::cos(t),
                             radius * std::sin(t), 0.1 * std::sin(3 * t)));
    }
    return poses;
}

struct Pair {
    CnvPolyhedron *a, *b;
    explicit Pair(int vertices)
    {
        std::vector<KaReal> pa = cloud(vertices, true, 1), pb = cloud(vertices, true, 2);
        a = cnvComputeHull(vertices, pa.data(), 1, nullptr);
        b = cnvComputeHull(vertices, pb.data(), 1, nullptr);
    }
    ~Pair()
    {
        cnvDestroyPolyhedron(a);
        cnvDestroyPolyhedron(b);
    }
};

void runPath(benchmark::State &state, bool warm, bool overlap)
{
    Pair pair(static_cast<int>(state.range(0)));
    // 628 steps: one turn at 100 Hz takes 6.28 s.
    const std::vector<Pose> poses = path(628, overlap);
    const Pose fixed = pose(1, 0.1, 0.2, 0.3, 0, 0, 0);
    GjkKaShape a = {pair.a, nullptr, 0.1}, b = {pair.b, fixed.m, 0.1};
    GjkKaState kept = {};
    lsVec3 direction(1, 0, 0);
    long queries = 0, passes = 0, expansions = 0, overlapping = 0, near = 0;
    size_t step = 0;
    for (auto _ : state) {
        a.transform = poses[step].m;
        step = step + 1 == poses.size() ? 0 : step + 1;
        GjkKaState cold = {};
        const KaReal d = GjkKaDistance(&a, &b, warm ? &kept : &cold, nullptr, nullptr, &direction);
        benchmark::DoNotOptimize(d);
        const GjkKaQueryStats &stats = GjkKaLastQueryStats();
        passes += stats.iterations;
        expansions += stats.penetrationIterations;
        overlapping += d < 0;
        near += d >= 0 && d < 0.2;
        ++queries;
    }
    state.counters["passes"] = double(passes) / double(queries);
    state.counters["expansions"] = double(expansions) / double(queries);
    state.counters["overlap"] = double(overlapping) / double(queries);
    state.counters["near"] = double(near) / double(queries);
    state.counters["vertices"] = pair.a->vertices.count;
}

void BM_GjkCold(benchmark::State &state) { runPath(state, false, false); }
void BM_GjkWarm(benchmark::State &state) { runPath(state, true, false); }
void BM_GjkPenetration(benchmark::State &state) { runPath(state, true, true); }

BENCHMARK(BM_GjkCold)->ArgName("vertices")->Arg(8)->Arg(32)->Arg(128)->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GjkWarm)->ArgName("vertices")->Arg(8)->Arg(32)->Arg(128)->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GjkPenetration)
    ->ArgName("vertices")
    ->Arg(8)
    ->Arg(32)
    ->Arg(128)
    ->Arg(1000)
    ->Unit(benchmark::kNanosecond);

// Hull building: points inside an ellipsoid (most of them interior).
void BM_HullBuild(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<KaReal> points = cloud(n, false, 3);
    int vertices = 0;
    for (auto _ : state) {
        CnvPolyhedron *hull = cnvComputeHull(n, points.data(), 1, nullptr);
        vertices = hull ? hull->vertices.count : 0;
        cnvDestroyPolyhedron(hull);
    }
    state.counters["vertices"] = vertices;
}
BENCHMARK(BM_HullBuild)
    ->ArgName("points")
    ->Arg(8)
    ->Arg(64)
    ->Arg(512)
    ->Arg(4096)
    ->Arg(32768)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
