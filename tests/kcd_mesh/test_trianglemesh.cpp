#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kcd/kcd_test_support.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "mesh_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_trianglemesh {

namespace {

using kcdtest::CountingHooks;
using kcdtest::Message;
using kcdtest::MessageCapture;
using meshtest::Face;
using meshtest::Point;
using meshtest::TestMesh;

bool contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

TEST(TriangleMesh, AddTriangleRefusesDegenerateTrianglesAtTheTolerance)
{
    MessageCapture capture;
    KaReal p[3] = {0, 0, 0}, q[3] = {1, 0, 0};
    struct Case {
        KaReal r[3];
        int accepted;
    } cases[] = {
        {{2, 0, 0}, 0},                                           // collinear
        {{0, 2e-14, 0}, 1},                                       // area exactly 1e-14
        {{0, 1.9e-14, 0}, 0},                                     // just below
        {{0, std::numeric_limits<KaReal>::quiet_NaN(), 0}, 0},    // not a number
        {{0, std::numeric_limits<KaReal>::infinity(), 0}, 0},     // not finite
        {{0, 1, 0}, 1},
    };
    LokcGeometry *mesh = LokcTriangleMeshCreateBasic(4);
    int expectedCount = 0;
    for (Case &c : cases) {
        capture.clear();
        EXPECT_EQ(LokcTriangleMeshAddTriangle(mesh, p, q, c.r), c.accepted) << c.r[0] << " " << c.r[1];
        expectedCount += c.accepted;
        EXPECT_EQ(LokcTriangleMeshGetTriangleCount(mesh), expectedCount);
        if (!c.accepted) {
            ASSERT_EQ(capture.count(Message::kInfo), 1u);
            EXPECT_TRUE(contains(capture.all()[0].text, "LokcTriangleMeshAddTriangle(): degenerate triangle ignored"));
        } else {
            EXPECT_TRUE(capture.all().empty());
        }
    }
    LokcTriangleMeshDestroy(mesh);
}

TEST(TriangleMesh, CapacityBelowOneBecomesOneAndDoublesAsNeeded)
{
    // Half-edge indices are ints: a capacity beyond what they can number is refused.
    {
        MessageCapture capture;
        EXPECT_EQ(LokcTriangleMeshCreateBasic(kLokcTriangleMeshMaxTriangles + 1), nullptr);
        EXPECT_EQ(capture.count(Message::kWarning), 1u);
    }
    for (int capacity : {0, -5}) {
        LokcGeometry *geometry = LokcTriangleMeshCreateBasic(capacity);
        CxTriangleMesh *mesh = static_cast<CxTriangleMesh *>(geometry);
        EXPECT_EQ(mesh->mCapacity, 1);
        std::vector<lsVec3> points(3 * 9);
        const int expected[9] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
        for (int t = 0; t < 9; ++t) {
            points[3 * t].set(t, 0, 0);
            points[3 * t + 1].set(t + 1, 0, 0);
            points[3 * t + 2].set(t, 1, 0);
            ASSERT_EQ(LokcTriangleMeshAddTriangle(geometry, &points[3 * t].x, &points[3 * t + 1].x,
                                                  &points[3 * t + 2].x),
                      1);
            EXPECT_EQ(mesh->mCapacity, expected[t]);
        }
        // Every triangle kept its corners across the moves of the array.
        for (int t = 0; t < 9; ++t) {
            KaReal *p, *q, *r;
            LokcTriangleMeshGetTriangleVertices(geometry, t, &p, &q, &r);
            EXPECT_EQ(p, &points[3 * t].x);
            EXPECT_EQ(r, &points[3 * t + 2].x);
        }
        LokcTriangleMeshDestroy(geometry);
    }
}

TEST(TriangleMesh, BuiltOnlyWithNormalsAndTriangles)
{
    MessageCapture capture;
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::boxSurface({0, 0, 0}, {1, 1, 1}, points, faces);
    TestMesh cube(points, faces);

    // Added triangles and a build, but no normals: not built; normals are computed.
    ASSERT_EQ(cube.add(12), 12);
    EXPECT_EQ(LokcTriangleMeshBuild(cube.geometry), 1);
    EXPECT_FALSE(LokcTriangleMeshIsBuilt(cube.geometry));
    KaVector3 n;
    LokcTriangleMeshComputeTriangleNormal(cube.geometry, 0, n); // face z = 0, outward -z
    EXPECT_NEAR(n[2], -1, 1e-15);
    int *flags;
    LokcTriangleMeshGetTriangleFlags(cube.geometry, &flags);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags[11], 1);

    // Normals installed: built.
    EXPECT_EQ(cube.build(), 1);
    EXPECT_TRUE(LokcTriangleMeshIsBuilt(cube.geometry));

    // Nothing to build: error 28, not built, and the former tree is gone.
    capture.clear();
    LokcTriangleMeshSetArrays(cube.geometry, nullptr, nullptr, 0);
    EXPECT_EQ(LokcTriangleMeshBuild(cube.geometry), 0);
    EXPECT_FALSE(LokcTriangleMeshIsBuilt(cube.geometry));
    EXPECT_EQ(cube.mesh()->mTree, nullptr);
    ASSERT_EQ(capture.count(Message::kWarning), 1u);
    EXPECT_TRUE(contains(capture.all()[0].text, "TriangleMesh has no triangles, cannot build triangle mesh."));
}

TEST(TriangleMesh, ClosedCubeHasTheSolidCubesMassProperties)
{
    MessageCapture capture;
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::boxSurface({2, -1, 3}, {1, 1, 1}, points, faces);
    TestMesh cube(points, faces);
    ASSERT_EQ(cube.build(), 1);
    KaMatrix4 com;
    KaMatrix3 inertia;
    KaReal volume;
    ASSERT_EQ(LokcTriangleMeshGetMassProperties(cube.geometry, com, inertia, &volume), 1);
    EXPECT_NEAR(volume, 1, 1e-12);
    EXPECT_NEAR(com[12], 2.5, 1e-12);
    EXPECT_NEAR(com[13], -0.5, 1e-12);
    EXPECT_NEAR(com[14], 3.5, 1e-12);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(inertia[k], k % 4 == 0 ? 1.0 / 6 : 0, 1e-12) << k;
    EXPECT_TRUE(capture.all().empty());

    // One face (two triangles) missing: the information message, and a result all the same.
    faces.resize(10);
    TestMesh open(points, faces);
    ASSERT_EQ(open.build(), 1);
    EXPECT_EQ(LokcTriangleMeshGetMassProperties(open.geometry, com, inertia, &volume), 1);
    ASSERT_EQ(capture.count(Message::kInfo), 1u);
    EXPECT_TRUE(contains(capture.all()[0].text, "TriangleMesh: mesh volume seems not to be closed."));
}

TEST(TriangleMesh, BoundsSphereAndCullingThresholdsAfterABuild)
{
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::boxSurface({-1, 0, 2}, {2, 4, 6}, points, faces);
    TestMesh box(points, faces);
    box.add(12);
    LokcTriangleMeshSetMeshMeshContactCullingThresholds(box.geometry, 5, 0.1);
    ASSERT_EQ(box.build(), 1);
    KaReal distance, cosine;
    LokcTriangleMeshGetMeshMeshContactCullingThresholds(box.geometry, &distance, &cosine);
    const KaReal radius = std::sqrt(1 + 4 + 9);
    EXPECT_DOUBLE_EQ(distance, 0.009999999776482582 * radius);
    EXPECT_DOUBLE_EQ(cosine, 0.800000011920929);

    KaVector3 centre;
    KaReal r;
    LokcTriangleMeshGetBSphere(box.geometry, centre, &r);
    EXPECT_DOUBLE_EQ(r, radius);
    EXPECT_DOUBLE_EQ(centre[2], 5);

    // World bounds under a turn hold every corner, with the 1e-14 margin.
    std::mt19937 rng(3);
    KaMatrix4 tm;
    kcdtest::randomRigid(rng, tm);
    KaVector3 min, max;
    LokcInterval interval;
    LokcTriangleMeshGetBounds(box.geometry, tm, min, max, interval);
    for (const lsVec3 &p : box.points) {
        lsVec3 w;
        lsTransformFromMatrix(tm)->transformPoint(p, w);
        for (int j = 0; j < 3; ++j) {
            EXPECT_LE(min[j], w[j]);
            EXPECT_GE(max[j], w[j]);
        }
    }
    EXPECT_EQ(interval[1], max[0]);
}

// What the caller hands over is read with care.
TEST(TriangleMesh, CallerDataOutsideTheMeshIsNeverRead)
{
    MessageCapture capture;
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::boxSurface({0, 0, 0}, {1, 1, 1}, points, faces);
    TestMesh cube(points, faces);
    ASSERT_EQ(cube.build(), 1);
    EXPECT_TRUE(capture.all().empty());
    CxTriangleMesh *mesh = cube.mesh();
    EXPECT_GE(CxTriangleMeshGetNeighbour(mesh, 0, 0), 0); // closed: every edge has a neighbour

    // Twins outside the mesh: a warning at the build, border edges afterwards.
    cube.halfEdges[0].twin = 36;
    cube.halfEdges[1].twin = -7;
    ASSERT_EQ(LokcTriangleMeshBuild(cube.geometry), 1);
    ASSERT_EQ(capture.count(Message::kWarning), 1u);
    EXPECT_TRUE(contains(capture.all()[0].text, "2 half-edge twins lie outside the mesh"));
    EXPECT_EQ(CxTriangleMeshGetNeighbour(mesh, 0, 0), -1);
    EXPECT_EQ(CxTriangleMeshGetNeighbour(mesh, 0, 1), -1);
    EXPECT_EQ(CxTriangleMeshGetNeighbour(mesh, 0, 3), -1);  // no edge 3
    EXPECT_EQ(CxTriangleMeshGetNeighbour(mesh, 12, 0), -1); // no triangle 12

    // Triangle indices from the caller: a warning and null or zero results.
    capture.clear();
    KaReal *p = &cube.points[0].x, *q = p, *r = p, *normal = p;
    LokcTriangleMeshGetTriangleVertices(cube.geometry, 12, &p, &q, &r);
    EXPECT_EQ(p, nullptr);
    LokcTriangleMeshGetTriangleNormal(cube.geometry, -1, &normal);
    EXPECT_EQ(normal, nullptr);
    KaVector3 n = {1, 1, 1};
    LokcTriangleMeshComputeTriangleNormal(cube.geometry, 99, n);
    EXPECT_EQ(n[0], 0);
    EXPECT_EQ(capture.count(Message::kWarning), 3u);

    // A vertex that is not a number: not built, and the former tree is dropped.
    capture.clear();
    cube.points[5].y = std::numeric_limits<KaReal>::quiet_NaN();
    EXPECT_EQ(LokcTriangleMeshBuild(cube.geometry), 0);
    EXPECT_FALSE(LokcTriangleMeshIsBuilt(cube.geometry));
    EXPECT_EQ(capture.count(Message::kWarning), 1u);
    cube.points[5].y = 1;

    // Fewer triangles installed under a built tree: the build is dropped, so
    // no leaf can reach past the new count.
    ASSERT_EQ(LokcTriangleMeshBuild(cube.geometry), 1);
    LokcTriangleMeshSetArrays(cube.geometry, cube.halfEdges.data(), &cube.normals[0].x, 6);
    EXPECT_FALSE(LokcTriangleMeshIsBuilt(cube.geometry));
    EXPECT_EQ(LokcTriangleMeshBuild(cube.geometry), 1);
    EXPECT_EQ(cube.tree()->getNodeTotal(), 11);

    // The caller's half-edges cannot grow here.
    capture.clear();
    EXPECT_EQ(LokcTriangleMeshAddTriangle(cube.geometry, &cube.points[0].x, &cube.points[1].x, &cube.points[2].x),
              0);
    EXPECT_EQ(LokcTriangleMeshGetTriangleCount(cube.geometry), 6);
    EXPECT_EQ(capture.count(Message::kWarning), 1u);

    // Bad counts change nothing.
    LokcTriangleMeshSetArrays(cube.geometry, cube.halfEdges.data(), nullptr, -1);
    LokcTriangleMeshSetArrays(cube.geometry, nullptr, nullptr, 4);
    EXPECT_EQ(LokcTriangleMeshGetTriangleCount(cube.geometry), 6);
    EXPECT_TRUE(LokcTriangleMeshIsBuilt(cube.geometry));
}

TEST(TriangleMesh, NormalOfAMeshWithoutNormalsIsErrorThree)
{
    MessageCapture capture;
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::boxSurface({0, 0, 0}, {1, 1, 1}, points, faces);
    TestMesh cube(points, faces);
    cube.add(12);
    KaReal *normal = &cube.points[0].x;
    LokcTriangleMeshGetTriangleNormal(cube.geometry, 0, &normal);
    EXPECT_EQ(normal, nullptr);
    ASSERT_EQ(capture.count(Message::kFatal), 1u);
    EXPECT_TRUE(contains(capture.all()[0].text, "LokcTriangleMeshGetTriangleNormal - mesh must be build."));

    // A null mesh, or another type of geometry, is error 3 as well.
    capture.clear();
    EXPECT_EQ(LokcTriangleMeshGetTriangleCount(nullptr), 0);
    LokcGeometry other = {kLokcGeometryBox};
    EXPECT_EQ(LokcTriangleMeshBuild(&other), 0);
    EXPECT_EQ(capture.count(Message::kFatal), 2u);
}

TEST(TriangleMesh, EveryBlockGoesBackAndTheDestroyCallbackRuns)
{
    CountingHooks hooks;
    {
        std::vector<Point> points;
        std::vector<Face> faces;
        meshtest::boxSurface({0, 0, 0}, {1, 1, 1}, points, faces);
        TestMesh cube(points, faces);
        cube.add(2); // grows twice
        ASSERT_EQ(cube.build(kLokcTriangleMeshDeformable), 1);
        void *argument = KaMemoryAPI.create(64);
        LokcTriangleMeshSetDestroyCallback(cube.geometry, LokcTriangleMeshFreeCallback, argument);
    }
    EXPECT_EQ(hooks.live(), 0);

    // Out of memory at any allocation of a build: no block is lost, the mesh is not built.
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::boxSurface({0, 0, 0}, {1, 1, 1}, points, faces);
    for (int failAt = 1; failAt < 12; ++failAt) {
        MessageCapture capture;
        TestMesh cube(points, faces);
        cube.build(kLokcTriangleMeshDeformable);
        const long before = hooks.allocations();
        hooks.failFrom(before + failAt);
        const int built = LokcTriangleMeshBuild(cube.geometry);
        hooks.failFrom(0);
        EXPECT_EQ(built == 1, LokcTriangleMeshIsBuilt(cube.geometry)) << failAt;
        cube.release();
        EXPECT_EQ(hooks.live(), 0) << failAt;
    }
}

} // namespace

} // namespace test_trianglemesh
