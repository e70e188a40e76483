#ifndef TESTS_API_TERRAIN_TERRAIN_FIXTURE_H
#define TESTS_API_TERRAIN_TERRAIN_FIXTURE_H

// Terrains made in the tests: a regular grid of squares split in two
// triangles over [0, size]^2 with heights from a function, added by copy
// with exact welding (so neighbours share vertices and half-edges), and a
// brute-force vertical ray cast over all triangles of a mesh.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

#include "api/collision/zktrianglemeshdata.h"
#include "api/simulation/zkframe.h"
#include "api/terrain/zkterrain.h"
#include "api/terrain/zktrianglebin.h"
#include "trianglebin_fixture.h"

namespace terrain_fixture {

using Zk::ZkTerrain;
using Zk::ZkVector3;
using trianglebin_fixture::Capture;
using trianglebin_fixture::Tri;

#ifdef ZK_DEBUG
const bool kDebugConfiguration = true;
#else
const bool kDebugConfiguration = false;
#endif

// Terrains are collision-module geometries: a frame (which starts the
// module) lives for each suite.
class TerrainSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Zk::ZkFrame::instance(); }
    static void TearDownTestSuite() { Zk::ZkFrame::release(); }
};

using HeightFn = std::function<double(double, double)>;

inline double flat(double, double) { return 0.0; }

// The triangles of an n × n grid of squares over [0, size]^2 (z up), square
// (i, j) giving triangles 2 (j n + i) and 2 (j n + i) + 1, both facing +z.
inline std::vector<Tri> gridTriangles(int n, double size, const HeightFn &h)
{
    std::vector<Tri> tris;
    auto v = [&](int i, int j) {
        const double x = size * i / n, y = size * j / n;
        return ZkVector3(x, y, h(x, y));
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            tris.push_back({v(i, j), v(i + 1, j), v(i + 1, j + 1)});
            tris.push_back({v(i, j), v(i + 1, j + 1), v(i, j + 1)});
        }
    return tris;
}

// Adds the triangles to the terrain's mesh data by copy; weld 0 merges equal
// corners, -1 keeps every triangle's own corners.
inline void addTriangles(ZkTerrain *t, const std::vector<Tri> &tris, double weld = 0)
{
    for (const Tri &tri : tris)
        ASSERT_GE(t->getMeshData()->addTriangle(tri.a, tri.b, tri.c, weld), 0);
}

// A created terrain over the triangles with z up and cells × cells cells.
inline ZkTerrain *terrainOf(const std::vector<Tri> &tris, int cells, int maxDepth = 0, double threshold = 0,
                            int maxPerCell = 20)
{
    ZkTerrain *t = new ZkTerrain;
    addTriangles(t, tris);
    EXPECT_TRUE(t->createTerrain(0, 1, cells, cells, maxDepth, 10, maxPerCell, threshold));
    return t;
}

// The highest crossing of the vertical line through (x, y) with any
// triangle at or below top (triangles seen edge-on ignored); -DBL_MAX when
// none. *index receives the triangle (-1 when none).
inline double bruteForceElevation(const std::vector<Tri> &tris, double x, double y, double top, int *index)
{
    double best = -DBL_MAX;
    *index = -1;
    for (size_t k = 0; k < tris.size(); ++k) {
        const Tri &t = tris[k];
        const double ax = t.b[0] - t.a[0], ay = t.b[1] - t.a[1], bx = t.c[0] - t.a[0], by = t.c[1] - t.a[1];
        const double det = ax * by - ay * bx;
        if (std::fabs(det) < 1e-12)
            continue;
        const double px = x - t.a[0], py = y - t.a[1];
        const double u = (px * by - py * bx) / det, v = (ax * py - ay * px) / det;
        if (u < 0 || v < 0 || u + v > 1)
            continue;
        const double z = t.a[2] + u * (t.b[2] - t.a[2]) + v * (t.c[2] - t.a[2]);
        if (z <= top && z > best) {
            best = z;
            *index = static_cast<int>(k);
        }
    }
    return best;
}

} // namespace terrain_fixture

#endif
