#ifndef MESH_TEST_SUPPORT_H
#define MESH_TEST_SUPPORT_H

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "kaglobals/include/katypes.h"
#include "kcd/src/mesh/bvtree.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"

namespace meshtest {

typedef std::array<KaReal, 3> Point;
typedef std::array<int, 3> Face;

// A closed, outward-facing box of 8 corners and 12 triangles: corners at
// origin + (i, j, k) * size for i, j, k in {0, 1}.
inline void boxSurface(const Point &origin, const Point &size, std::vector<Point> &points, std::vector<Face> &faces)
{
    points.clear();
    for (int k = 0; k < 8; ++k)
        points.push_back({origin[0] + (k & 1) * size[0], origin[1] + ((k >> 1) & 1) * size[1],
                          origin[2] + ((k >> 2) & 1) * size[2]});
    // Two triangles per face, counter-clockwise seen from outside.
    faces = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
             {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
}

// A triangle mesh over points and faces the test owns. fill() hands them to
// a new geometry: through LokcTriangleMeshSetArrays with half-edges (twins
// matched across shared edges) and unit normals, or triangle by triangle.
class TestMesh {
public:
    std::vector<lsVec3> points; // reserved before use: the mesh keeps pointers
    std::vector<Face> faces;
    std::vector<CxHalfEdge> halfEdges;
    std::vector<lsVec3> normals;
    LokcGeometry *geometry = nullptr;

    TestMesh() = default;
    TestMesh(const std::vector<Point> &p, const std::vector<Face> &f) { assign(p, f); }
    TestMesh(const TestMesh &) = delete;
    TestMesh &operator=(const TestMesh &) = delete;
    ~TestMesh() { release(); }

    void assign(const std::vector<Point> &p, const std::vector<Face> &f)
    {
        release();
        points.clear();
        points.reserve(p.size());
        for (const Point &q : p)
            points.emplace_back(q[0], q[1], q[2]);
        faces = f;
    }
    void release()
    {
        if (geometry)
            LokcTriangleMeshDestroy(geometry);
        geometry = nullptr;
    }
    CxTriangleMesh *mesh() const { return static_cast<CxTriangleMesh *>(geometry); }
    BVTree *tree() const { return mesh()->mTree; }
    int count() const { return static_cast<int>(faces.size()); }

    lsVec3 computedNormal(int t) const
    {
        const lsVec3 &p = points[faces[t][0]], &q = points[faces[t][1]], &r = points[faces[t][2]];
        lsVec3 n;
        (q - p).cross(r - p, n);
        n.normalize();
        return n;
    }
    void computeNormals()
    {
        normals.resize(faces.size());
        for (int t = 0; t < count(); ++t)
            normals[t] = computedNormal(t);
    }
    void computeHalfEdges()
    {
        halfEdges.assign(3 * faces.size(), CxHalfEdge{nullptr, -1, -2.0f, 0.0f});
        std::map<std::pair<int, int>, int> open;
        for (int t = 0; t < count(); ++t)
            for (int j = 0; j < 3; ++j) {
                const int h = 3 * t + j, a = faces[t][j], b = faces[t][(j + 1) % 3];
                halfEdges[h].vertex = &points[a];
                auto found = open.find({b, a});
                if (found != open.end()) {
                    halfEdges[h].twin = found->second;
                    halfEdges[found->second].twin = h;
                    open.erase(found);
                } else {
                    open[{a, b}] = h;
                }
            }
    }
    // Installs the arrays (SetArrays) and builds; the mesh's return value.
    int build(int options = 0, int subtreeHeight = -1)
    {
        release();
        geometry = LokcTriangleMeshCreate(count(), &options);
        computeHalfEdges();
        computeNormals();
        LokcTriangleMeshSetArrays(geometry, halfEdges.data(), &normals[0].x, count());
        if (subtreeHeight != -1)
            CxTriangleMeshSetOBBSubtreeHeight(geometry, subtreeHeight);
        return LokcTriangleMeshBuild(geometry);
    }
    // Adds the faces one by one (no normals, no twins); the number accepted.
    int add(int capacity, int options = 0)
    {
        release();
        geometry = LokcTriangleMeshCreate(capacity, &options);
        int accepted = 0;
        for (const Face &f : faces)
            accepted += LokcTriangleMeshAddTriangle(geometry, &points[f[0]].x, &points[f[1]].x, &points[f[2]].x);
        return accepted;
    }
};

// Triangle soups for the tree's properties. Each triangle has its own three
// points.
inline void addTriangle(std::vector<Point> &points, std::vector<Face> &faces, const Point &a, const Point &b,
                        const Point &c)
{
    const int base = static_cast<int>(points.size());
    points.push_back(a);
    points.push_back(b);
    points.push_back(c);
    faces.push_back({base, base + 1, base + 2});
}

// n triangles of sizes up to `size` scattered in a cube of side 10.
inline void randomSoup(std::mt19937 &rng, int n, KaReal size, std::vector<Point> &points, std::vector<Face> &faces)
{
    std::uniform_real_distribution<KaReal> where(-5, 5), offset(-size, size);
    points.clear();
    faces.clear();
    for (int t = 0; t < n; ++t) {
        const Point c = {where(rng), where(rng), where(rng)};
        Point v[3];
        for (Point &p : v)
            p = {c[0] + offset(rng), c[1] + offset(rng), c[2] + offset(rng)};
        addTriangle(points, faces, v[0], v[1], v[2]);
    }
}

// n triangles in a few tight clusters far apart, some of them slivers.
inline void clusteredSoup(std::mt19937 &rng, int n, std::vector<Point> &points, std::vector<Face> &faces)
{
    std::uniform_real_distribution<KaReal> unit(-1, 1);
    points.clear();
    faces.clear();
    const Point centres[4] = {{0, 0, 0}, {100, 0, 0}, {0, 1000, 3}, {-50, -50, 50}};
    for (int t = 0; t < n; ++t) {
        const Point &c = centres[t % 4];
        const KaReal s = 0.01;
        const Point a = {c[0] + s * unit(rng), c[1] + s * unit(rng), c[2] + s * unit(rng)};
        const Point b = {a[0] + s * unit(rng), a[1] + s * unit(rng), a[2] + s * unit(rng)};
        Point d = {a[0] + s * unit(rng), a[1] + s * unit(rng), a[2] + s * unit(rng)};
        if (t % 7 == 0) // a sliver: d almost on the line a-b
            d = {(a[0] + b[0]) / 2 + 1e-9, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
        addTriangle(points, faces, a, b, d);
    }
}

// Triangles at x = 2.5^k, each a tenth of its distance in size: every split
// peels off the farthest one, so the tree is about as deep as the triangle
// count (n <= 700).
inline void skewedSoup(int n, std::vector<Point> &points, std::vector<Face> &faces)
{
    points.clear();
    faces.clear();
    for (int t = 0; t < n; ++t) {
        const KaReal x = std::pow(2.5, t);
        addTriangle(points, faces, {x, 0, 0}, {1.1 * x, 0, 0}, {x, 0.1 * x, 0.05 * x});
    }
}

} // namespace meshtest

#endif

#ifndef MESH_TEST_BOX_CHECKS
#define MESH_TEST_BOX_CHECKS
namespace meshtest {

// How far the point lies outside the box (0 inside), along the box's axes.
inline KaReal outsideBox(const BVBox &box, const lsVec3 &p)
{
    KaReal worst = 0;
    for (int a = 0; a < 3; ++a) {
        const KaReal d = std::fabs((p - box.frame[3]).dot(box.frame[a])) - box.extents[a];
        worst = d > worst ? d : worst;
    }
    return worst;
}

// The largest departure of the box's axes from an orthonormal frame.
inline KaReal orthonormalError(const BVBox &box)
{
    KaReal worst = 0;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            const KaReal e = std::fabs(box.frame[a].dot(box.frame[b]) - (a == b ? 1 : 0));
            worst = e > worst ? e : worst;
        }
    return worst;
}

inline KaReal boxCost(const BVBox &box)
{
    const KaReal *e = box.extents;
    return e[0] * e[1] + e[1] * e[2] + e[0] * e[2];
}

} // namespace meshtest
#endif
