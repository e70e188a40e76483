#ifndef TESTS_API_TERRAIN_TRIANGLEBIN_FIXTURE_H
#define TESTS_API_TERRAIN_TRIANGLEBIN_FIXTURE_H

// Shared pieces of the triangle-bin tests: meshes made in the test (flat,
// hilly, with vertical cliffs, loose triangles), exact brute-force overlap
// tests of a triangle with a box, a segment and a rectangle, a message
// capture, and the bin's queries returned as index lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "api/collision/zktrianglemeshdata.h"
#include "api/foundation/zkmessages.h"
#include "api/terrain/zksubtribin.h"
#include "api/terrain/zktrianglebin.h"
#include "api/terrain/zkterrainparameters.h"
#include "api_simulation/entity_fixture.h"
#include "kaglobals/include/kamemory.h"
#include "tests/support/failing_hooks.h"

namespace trianglebin_fixture {

using Zk::ZkReal;
using Zk::ZkTriangleBin;
using Zk::ZkTriangleMeshData;
using Zk::ZkVector3;

struct Tri {
    ZkVector3 a, b, c;
};

using entity_fixture::Capture;

// Mesh data holding the triangles by copy, unwelded (weld distance -1), so
// that triangle i of the list is triangle i of the mesh.
inline ZkTriangleMeshData *makeMesh(const std::vector<Tri> &tris)
{
    ZkTriangleMeshData *mesh = new ZkTriangleMeshData;
    for (const Tri &t : tris)
        EXPECT_GE(mesh->addTriangle(t.a, t.b, t.c, -1.0), 0);
    return mesh;
}

// A bin over the mesh with up axis z (axes x, y) and the given settings.
inline ZkTriangleBin *makeBin(ZkTriangleMeshData *mesh, int maxDepth = 0, int subdivision = 10, int maxPerCell = 20)
{
    Zk::ZkTerrainParameters *p = new Zk::ZkTerrainParameters;
    if (!p)
        return nullptr; // out of memory (allocation failure tests)
    p->setAxis(0, 1);
    p->setMaxDepth(maxDepth);
    p->setSubdivisionCount(subdivision);
    p->setMaxTrianglesPerCell(maxPerCell);
    ZkTriangleBin *bin = new ZkTriangleBin(p, mesh);
    if (!bin)
        delete p;
    return bin;
}

// Kinds of random ground.
enum MeshKind { kFlat, kHilly, kCliffs, kLoose };

// A jittered n × n vertex grid over [0, w] × [0, h] as two triangles per
// square; heights from the kind; cliffs add vertical walls; loose adds
// triangles of random size and tilt. Seeded.
inline std::vector<Tri> randomGround(MeshKind kind, int n, ZkReal w, ZkReal h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<ZkReal> u(0, 1);
    std::vector<Tri> tris;
    auto height = [&](ZkReal x, ZkReal y) {
        if (kind == kFlat)
            return 0.0;
        return 1.5 * std::sin(0.7 * x) * std::cos(0.9 * y) + 0.3 * std::sin(2.3 * x + 1.1 * y);
    };
    std::vector<ZkVector3> v(static_cast<size_t>((n + 1) * (n + 1)));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            ZkReal x = w * i / n, y = h * j / n;
            if (i > 0 && i < n)
                x += (u(rng) - 0.5) * 0.4 * w / n;
            if (j > 0 && j < n)
                y += (u(rng) - 0.5) * 0.4 * h / n;
            v[static_cast<size_t>(j * (n + 1) + i)] = ZkVector3(x, y, height(x, y));
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const ZkVector3 &p00 = v[static_cast<size_t>(j * (n + 1) + i)];
            const ZkVector3 &p10 = v[static_cast<size_t>(j * (n + 1) + i + 1)];
            const ZkVector3 &p01 = v[static_cast<size_t>((j + 1) * (n + 1) + i)];
            const ZkVector3 &p11 = v[static_cast<size_t>((j + 1) * (n + 1) + i + 1)];
            tris.push_back({p00, p10, p11});
            tris.push_back({p00, p11, p01});
        }
    if (kind == kCliffs) {
        for (int k = 0; k < n; ++k) {
            const ZkReal x0 = u(rng) * w, y0 = u(rng) * h, len = (0.5 + u(rng)) * w / 6, ang = u(rng) * 6.283;
            const ZkReal x1 = std::clamp(x0 + len * std::cos(ang), 0.0, w);
            const ZkReal y1 = std::clamp(y0 + len * std::sin(ang), 0.0, h);
            const ZkReal z0 = height(x0, y0) - 1, z1 = z0 + 2 + 3 * u(rng);
            const ZkVector3 a(x0, y0, z0), b(x1, y1, z0), c(x1, y1, z1), d(x0, y0, z1);
            tris.push_back({a, b, c});
            tris.push_back({a, c, d});
        }
    }
    if (kind == kLoose) {
        for (int k = 0; k < 4 * n; ++k) {
            const ZkVector3 centre(u(rng) * w, u(rng) * h, 4 * (u(rng) - 0.5));
            const ZkReal size = (0.05 + u(rng)) * w / 4;
            Tri t;
            ZkVector3 *corners[3] = {&t.a, &t.b, &t.c};
            for (ZkVector3 *c : corners)
                *c = centre + ZkVector3((u(rng) - 0.5) * size, (u(rng) - 0.5) * size, (u(rng) - 0.5) * size);
            tris.push_back(t);
        }
    }
    return tris;
}

inline ZkReal dot(const ZkVector3 &a, const ZkVector3 &b) { return a.dot(b); }
inline ZkVector3 cross(const ZkVector3 &a, const ZkVector3 &b)
{
    return ZkVector3(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}

// Separating-axis test of a triangle and the closed box [m, M]: the three box
// axes, the triangle's normal and the nine edge cross products.
inline bool triangleMeetsBox(const Tri &t, const ZkReal m[3], const ZkReal M[3])
{
    const ZkVector3 centre((m[0] + M[0]) / 2, (m[1] + M[1]) / 2, (m[2] + M[2]) / 2);
    const ZkVector3 half((M[0] - m[0]) / 2, (M[1] - m[1]) / 2, (M[2] - m[2]) / 2);
    const ZkVector3 v[3] = {t.a - centre, t.b - centre, t.c - centre};
    const ZkVector3 e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    std::vector<ZkVector3> axes = {ZkVector3(1, 0, 0), ZkVector3(0, 1, 0), ZkVector3(0, 0, 1), cross(e[0], e[1])};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            ZkVector3 unit(0, 0, 0);
            unit[k] = 1;
            axes.push_back(cross(unit, e[i]));
        }
    for (const ZkVector3 &axis : axes) {
        if (axis.length2() == 0)
            continue;
        const ZkReal p0 = dot(axis, v[0]), p1 = dot(axis, v[1]), p2 = dot(axis, v[2]);
        const ZkReal r = half[0] * std::fabs(axis[0]) + half[1] * std::fabs(axis[1]) + half[2] * std::fabs(axis[2]);
        if (std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r)
            return false;
    }
    return true;
}

// Whether the segment p-q crosses the triangle clearly (not within rounding
// of an edge or of the plane): the crossing point's barycentric weights all
// above 1e-9 and the segment's ends clearly on opposite sides.
inline bool segmentClearlyCrosses(const Tri &t, const ZkVector3 &p, const ZkVector3 &q)
{
    const ZkVector3 n = cross(t.b - t.a, t.c - t.a);
    const ZkReal dp = dot(n, p - t.a), dq = dot(n, q - t.a);
    const ZkReal scale = n.length() * (p - q).length();
    if (!(dp * dq < 0) || std::fabs(dp) < 1e-12 * scale || std::fabs(dq) < 1e-12 * scale)
        return false;
    const ZkVector3 x = p + (q - p) * (dp / (dp - dq));
    const ZkReal area = n.length2();
    const ZkReal wa = dot(cross(t.b - x, t.c - x), n) / area, wb = dot(cross(t.c - x, t.a - x), n) / area;
    const ZkReal wc = 1 - wa - wb;
    return wa > 1e-9 && wb > 1e-9 && wc > 1e-9;
}

// Whether the triangle's projection on the plane (axis a, axis b) overlaps
// the closed rectangle [lo, hi]: separating axes of the rectangle and the
// three edge normals.
inline bool projectionMeetsRectangle(const Tri &t, int a, int b, const ZkReal lo[2], const ZkReal hi[2])
{
    const ZkReal p[3][2] = {{t.a[a], t.a[b]}, {t.b[a], t.b[b]}, {t.c[a], t.c[b]}};
    for (int k = 0; k < 2; ++k) {
        const ZkReal mn = std::min({p[0][k], p[1][k], p[2][k]}), mx = std::max({p[0][k], p[1][k], p[2][k]});
        if (mn > hi[k] || mx < lo[k])
            return false;
    }
    for (int i = 0; i < 3; ++i) {
        const ZkReal *s = p[i], *e = p[(i + 1) % 3];
        const ZkReal nx = -(e[1] - s[1]), ny = e[0] - s[0];
        if (nx == 0 && ny == 0)
            continue;
        ZkReal tmin = 1e300, tmax = -1e300;
        for (int k = 0; k < 3; ++k) {
            const ZkReal d = nx * p[k][0] + ny * p[k][1];
            tmin = std::min(tmin, d);
            tmax = std::max(tmax, d);
        }
        ZkReal rmin = 1e300, rmax = -1e300;
        for (int cx = 0; cx < 2; ++cx)
            for (int cy = 0; cy < 2; ++cy) {
                const ZkReal d = nx * (cx ? hi[0] : lo[0]) + ny * (cy ? hi[1] : lo[1]);
                rmin = std::min(rmin, d);
                rmax = std::max(rmax, d);
            }
        if (tmin > rmax || tmax < rmin)
            return false;
    }
    return true;
}

// The triangle indices a whole box or segment query delivers, in order.
inline std::vector<int> queryBox(ZkTriangleBin &bin, const ZkReal m[3], const ZkReal M[3], int thread = 0)
{
    std::vector<LokcUserTriangle> buffer(static_cast<size_t>(bin.getTriangleCount()) + 1);
    Zk::ZkUserTriangleBuffer out;
    out.triangles = buffer.data();
    out.capacity = static_cast<int>(buffer.size());
    Zk::ZkArray<int> cells;
    const int n = bin.collectBox(m, M, thread, cells, out);
    std::vector<int> ids;
    for (int i = 0; i < n; ++i)
        ids.push_back(buffer[static_cast<size_t>(i)].index);
    return ids;
}

inline std::vector<int> querySegment(ZkTriangleBin &bin, const ZkReal p[3], const ZkReal q[3], int thread = 0)
{
    std::vector<LokcUserTriangle> buffer(static_cast<size_t>(bin.getTriangleCount()) + 1);
    Zk::ZkUserTriangleBuffer out;
    out.triangles = buffer.data();
    out.capacity = static_cast<int>(buffer.size());
    Zk::ZkArray<int> cells;
    const int n = bin.collectSegment(p, q, thread, cells, out);
    std::vector<int> ids;
    for (int i = 0; i < n; ++i)
        ids.push_back(buffer[static_cast<size_t>(i)].index);
    return ids;
}

inline std::set<int> cellSet(const ZkTriangleBin &bin, int cell)
{
    const int *list = bin.getCellList(cell);
    return std::set<int>(list, list + bin.getCellCount(cell));
}

using zktest::FailingHooks;

} // namespace trianglebin_fixture

#endif
