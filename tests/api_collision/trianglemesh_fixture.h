#ifndef TESTS_API_COLLISION_TRIANGLEMESH_FIXTURE_H
#define TESTS_API_COLLISION_TRIANGLEMESH_FIXTURE_H

// Shared pieces of the triangle-mesh tests: closed surfaces with known mass
// properties, a subdivided sphere, file helpers and a message capture.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "api/collision/zktrianglemeshdata.h"
#include "api_simulation/entity_fixture.h"

namespace trianglemesh_fixture {

using Zk::ZkVector3;

struct Triangle {
    ZkVector3 a, b, c;
};

inline ZkVector3 cross(const ZkVector3 &a, const ZkVector3 &b)
{
    ZkVector3 out;
    out.cross(a, b);
    return out;
}

// normalise((b - a) x (c - a)), computed apart from the mesh data.
inline ZkVector3 unitNormal(const ZkVector3 &a, const ZkVector3 &b, const ZkVector3 &c)
{
    ZkVector3 n = cross(b - a, c - a);
    n *= 1.0 / n.length();
    return n;
}

// A box of sides (sx, sy, sz) centred at the origin, 12 triangles with
// outward normals, each corner then mapped by p -> R p + t (R row-major).
inline std::vector<Triangle> box(double sx, double sy, double sz, const double R[9] = nullptr,
                                 const ZkVector3 &t = ZkVector3())
{
    const double hx = sx / 2, hy = sy / 2, hz = sz / 2;
    ZkVector3 v[8];
    for (int i = 0; i < 8; ++i)
        v[i].set(i & 1 ? hx : -hx, i & 2 ? hy : -hy, i & 4 ? hz : -hz);
    // Quads in counter-clockwise order seen from outside.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    auto map = [&](const ZkVector3 &p) {
        if (!R)
            return p + t;
        return ZkVector3(R[0] * p[0] + R[1] * p[1] + R[2] * p[2], R[3] * p[0] + R[4] * p[1] + R[5] * p[2],
                         R[6] * p[0] + R[7] * p[1] + R[8] * p[2]) +
               t;
    };
    std::vector<Triangle> out;
    for (const auto &q : quads) {
        out.push_back({map(v[q[0]]), map(v[q[1]]), map(v[q[2]])});
        out.push_back({map(v[q[0]]), map(v[q[2]]), map(v[q[3]])});
    }
    return out;
}

// The regular octahedron |x| + |y| + |z| <= r about c: 8 outward triangles.
inline std::vector<Triangle> octahedron(double r, const ZkVector3 &c = ZkVector3())
{
    std::vector<Triangle> out;
    for (int s = 0; s < 8; ++s) {
        const ZkVector3 x(s & 1 ? -r : r, 0, 0), y(0, s & 2 ? -r : r, 0), z(0, 0, s & 4 ? -r : r);
        // (x, y, z) is outward when the octant's sign product is positive.
        const bool even = ((s & 1) != 0) == ((s & 2) != 0) ? (s & 4) == 0 : (s & 4) != 0;
        if (even)
            out.push_back({x + c, y + c, z + c});
        else
            out.push_back({x + c, z + c, y + c});
    }
    return out;
}

// The unit octahedron subdivided `levels` times, each edge midpoint pushed
// onto the unit sphere. A midpoint is computed as (a + b) / |a + b| on both
// triangles of its edge, the same bits either way, so exact welding joins them.
inline std::vector<Triangle> sphere(int levels)
{
    std::vector<Triangle> out = octahedron(1);
    auto mid = [](const ZkVector3 &a, const ZkVector3 &b) {
        ZkVector3 m = a + b;
        m *= 1.0 / m.length();
        return m;
    };
    for (int l = 0; l < levels; ++l) {
        std::vector<Triangle> next;
        for (const Triangle &t : out) {
            const ZkVector3 ab = mid(t.a, t.b), bc = mid(t.b, t.c), ca = mid(t.c, t.a);
            next.push_back({t.a, ab, ca});
            next.push_back({ab, t.b, bc});
            next.push_back({ca, bc, t.c});
            next.push_back({ab, bc, ca});
        }
        out.swap(next);
    }
    return out;
}

// Shuffles the triangles and rotates each one's corners (orientation kept).
inline void shuffle(std::vector<Triangle> &triangles, unsigned seed)
{
    std::mt19937 rng(seed);
    std::shuffle(triangles.begin(), triangles.end(), rng);
    for (Triangle &t : triangles) {
        const int turns = static_cast<int>(rng() % 3);
        for (int k = 0; k < turns; ++k)
            t = {t.b, t.c, t.a};
    }
}

// Adds every triangle by copy; returns how many were added.
inline int addAll(Zk::ZkTriangleMeshData &data, const std::vector<Triangle> &triangles, double weld = 0)
{
    int added = 0;
    for (const Triangle &t : triangles)
        added += data.addTriangle(t.a, t.b, t.c, weld) >= 0;
    return added;
}

// In memory when the system offers it: rewriting a file on disk costs
// milliseconds, and the fuzz tests rewrite thousands.
inline std::string tempPath(const std::string &stem)
{
    static const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
    return dir + "zk_trimesh_" + std::to_string(getpid()) + "_" + stem;
}

inline void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A unit cube as OBJ text: 8 vertex lines and 6 quadrilateral faces,
// counter-clockwise seen from outside.
inline std::string objCube()
{
    return "# cube\n"
           "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
           "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
           "g cube\n"
           "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
}

} // namespace trianglemesh_fixture

#endif
