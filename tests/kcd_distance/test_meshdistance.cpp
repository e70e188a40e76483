/*
 * Checks mesh distance queries against independent references: meshes built from hand-made or
 * random triangles are placed as models and compared with exact triangle-triangle distances or
 * with alternating-projection minima from the disttest helpers. The fixture registers the mesh
 * type and its distance functions in SetUp. place() keeps every model it makes so TearDown can
 * destroy them. approximate() sets up the pair and the request and expects the query to return 1.
 * Besides full searches, searches stopped by a near limit, a far limit or a relative tolerance are
 * checked to bracket the true distance: their distance lies at or below it and their upperBound at
 * or above it.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "distance_test_support.h"
#include "kcd/kcd_test_support.h"
#include "kcd/placed_model_support.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/mesh/meshdistance.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd_mesh/mesh_test_support.h"

namespace {

using disttest::Shape;
using meshtest::Face;
using meshtest::Point;
using meshtest::TestMesh;

class MeshDistanceTest : public kcdtest::PrimitiveTest {
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        // The registered type id must equal kLokcGeometryTriangleMesh, or the mesh geometries
        // built below would not be recognised by the distance tables.
        ASSERT_EQ(LokcTriangleMeshRegisterType(), kLokcGeometryTriangleMesh);
        LokcRegisterMeshPrimitiveApproximateDistances();
        LokcRegisterMeshPrimitiveDistances();
        LokcRegisterTriangleMeshApproximateDistance();
        LokcRegisterTriangleMeshDistance();
        // Both transforms start as identity in every test, so a test only writes the entries it
        // moves, such as the translation in entries 12 to 14.
        kcdtest::identity(tm1);
        kcdtest::identity(tm2);
    }
    void TearDown() override
    {
        // Tests that destroy their models early also clear the list, so no model is destroyed
        // twice here.
        for (LokcModel *m : models)
            LokcModelDestroy(m);
        PrimitiveTest::TearDown();
    }
    LokcModel *place(LokcGeometry *g, KaReal *tm)
    {
        // The model goes into models so it is destroyed in TearDown, or when a test clears the
        // list itself.
        LokcModel *m = LokcModelCreate(g);
        LokcModelSetTransformPtr(m, tm);
        models.push_back(m);
        return m;
    }
    LokcDistanceResult approximate(LokcModel *a, LokcModel *b, KaReal nearLimit = 0, KaReal farLimit = DBL_MAX,
                                   KaReal relative = 0)
    {
        // Arguments are near limit, far limit and relative tolerance in that order; the defaults
        // 0, DBL_MAX and 0 ask for a full search. The result starts at DBL_MAX so any field the
        // query leaves unwritten shows up in the checks.
        LokcModelPairInit(&pair, a, b);
        LokcDistanceRequest request{nearLimit, farLimit, relative};
        LokcDistanceResult r{};
        r.distance = r.upperBound = DBL_MAX;
        EXPECT_EQ(LokcApproximateDistance(&pair, &request, &r), 1);
        return r;
    }
    // The world triangle t of a mesh placed by tm.
    static void worldTriangle(const TestMesh &m, int t, const KaReal *tm, lsVec3 out[3])
    {
        // Each vertex index of face t is looked up in points and moved to world coordinates.
        const lsTransform T(tm);
        for (int k = 0; k < 3; ++k)
            T.transformPoint(m.points[m.faces[t][k]], out[k]);
    }

    KaMatrix4 tm1, tm2;
    std::vector<LokcModel *> models;
    LokcModelPair pair;
};

TEST_F(MeshDistanceTest, SingleTrianglesOneApartAreTheirOwnLeafPair)
{
    TestMesh a({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}), b({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ASSERT_EQ(a.build(), 1);
    ASSERT_EQ(b.build(), 1);
    // Lifting b one unit along z puts two identical single-triangle meshes in parallel planes 1
    // apart, so each is its own leaf and both triangle indices are 0.
    tm2[14] = 1;
    LokcModel *ma = place(a.geometry, tm1), *mb = place(b.geometry, tm2);
    LokcModelPairInit(&pair, ma, mb);
    LokcDistanceResult r{};
    EXPECT_EQ(LokcDistance(&pair, &r), 1);
    EXPECT_DOUBLE_EQ(r.distance, 1);
    EXPECT_DOUBLE_EQ(r.upperBound, 1);
    EXPECT_EQ(r.triangle1, 0);
    EXPECT_EQ(r.triangle2, 0);
    EXPECT_DOUBLE_EQ((r.point2 - r.point1).norm(), 1);
    EXPECT_DOUBLE_EQ(r.point2.z - r.point1.z, 1);
}

TEST_F(MeshDistanceTest, NearLimitAboveTheRootsUpperBoundReturnsTheRootsBounds)
{
    std::vector<Point> p1, p2;
    std::vector<Face> f1, f2;
    // Box a spans 0 to 1 in x and box b starts at x = 3, so the gap between them is 3 - 1 = 2.
    meshtest::boxSurface({0, 0, 0}, {1, 1, 1}, p1, f1);
    meshtest::boxSurface({3, 0, 0}, {1, 2, 1}, p2, f2);
    TestMesh a(p1, f1), b(p2, f2);
    ASSERT_EQ(a.build(), 1);
    ASSERT_EQ(b.build(), 1);
    LokcModel *ma = place(a.geometry, tm1), *mb = place(b.geometry, tm2);
    const LokcDistanceResult exact = approximate(ma, mb);
    EXPECT_NEAR(exact.distance, 2, 1e-12);
    // A near limit of 1000 lies above any upper bound, so the search stops at the roots; their
    // bounds must bracket 2 without closing on it.
    const LokcDistanceResult r = approximate(ma, mb, 1000);
    EXPECT_LE(r.distance, 2);
    EXPECT_GE(r.upperBound, 2);
    EXPECT_LT(r.distance, r.upperBound);
    // The leftmost leaves of both trees, with their closest points.
    BVNode *left1 = a.tree()->root(), *left2 = b.tree()->root();
    while (left1->left)
        left1 = left1->left;
    while (left2->left)
        left2 = left2->left;
    EXPECT_EQ(r.triangle1, left1->triangle);
    EXPECT_EQ(r.triangle2, left2->triangle);
}

// A node box thin along the line to the other shape but wide across it: the
// extents along the line alone would give an upper bound of about 10 for
// triangles 38 away; a search stopped at the root must still bracket them.
TEST_F(MeshDistanceTest, StoppedSearchOverAWideThinNodeBracketsTheDistance)
{
    // Both triangles stand in the plane x = 10, about 40 off the axis in y on either side, while
    // the small triangle sits at the origin, so the true gap is above 38.
    TestMesh wide({{10, 39, -1}, {10, 41, -1}, {10, 40, 1}, {10, -39, -1}, {10, -41, -1}, {10, -40, 1}},
                  {{0, 1, 2}, {3, 5, 4}});
    TestMesh small({{-0.1, -0.1, 0}, {0.1, -0.1, 0}, {0, 0.1, 0}}, {{0, 1, 2}});
    ASSERT_EQ(wide.build(), 1);
    ASSERT_EQ(small.build(), 1);
    LokcModel *mw = place(wide.geometry, tm1), *ms = place(small.geometry, tm2);
    lsVec3 W[3], S[3];
    worldTriangle(small, 0, tm2, S);
    KaReal truth = DBL_MAX;
    for (int t = 0; t < 2; ++t) {
        worldTriangle(wide, t, tm1, W);
        truth = std::min(truth, disttest::triangleTriangleDistance(W, S));
    }
    ASSERT_GT(truth, 38);
    const LokcDistanceResult exact = approximate(mw, ms);
    EXPECT_NEAR(exact.distance, truth, 1e-9);
    // A near limit of 11 stops the search early, yet the bounds must still contain the exact
    // value.
    const LokcDistanceResult stopped = approximate(mw, ms, 11);
    EXPECT_LE(stopped.distance, truth);
    EXPECT_GE(stopped.upperBound, truth);
    // A box of size 0.2 matches the reference box of half extents 0.1 built with the identity
    // transform below.
    kcdtest::GeometryPtr box(LokcBoxCreate(0.2, 0.2, 0.2));
    LokcModel *mb = place(box.get(), tm2);
    const LokcDistanceResult boxStopped = approximate(mw, mb, 11);
    std::mt19937 rng(1);
    lsTransform identity;
    identity.setIdentity();
    KaReal boxTruth = DBL_MAX;
    for (int t = 0; t < 2; ++t) {
        worldTriangle(wide, t, tm1, W);
        boxTruth = std::min(boxTruth, disttest::bruteDistance(disttest::box(identity, lsVec3(0.1, 0.1, 0.1)),
                                                              disttest::triangle(W[0], W[1], W[2]), rng));
    }
    EXPECT_LE(boxStopped.distance, boxTruth);
    EXPECT_GE(boxStopped.upperBound, boxTruth);
    // The looser 1e-7 allows for bruteDistance, which approaches the true value from above.
    EXPECT_NEAR(approximate(mw, mb).distance, boxTruth, 1e-7);
    // Destroyed and cleared here so TearDown finds an empty list.
    for (LokcModel *m : models)
        LokcModelDestroy(m);
    models.clear();
}

// The surface of a unit cube against a sphere and a cylinder beside it: the
// gap, the nearest triangle on the facing side, points in world coordinates.
TEST_F(MeshDistanceTest, CubeSurfaceAgainstSphereAndCylinder)
{
    std::vector<Point> p;
    std::vector<Face> f;
    meshtest::boxSurface({0, 0, 0}, {1, 1, 1}, p, f);
    TestMesh cube(p, f);
    ASSERT_EQ(cube.build(), 1);
    // The cube gets a rotation and an offset, so the expected points are compared in its own frame
    // through T1.
    kcdtest::rotationAbout(tm1, 0, 0, 1, 0.3, 1, 2, 3);
    LokcModel *mc = place(cube.geometry, tm1);
    // (2.5, 0.5, 0.5) in the cube's frame: 1.5 from the face x = 1.
    const lsTransform T1(tm1);
    lsVec3 centre;
    T1.transformPoint(lsVec3(2.5, 0.5, 0.5), centre);
    tm2[12] = centre.x;
    tm2[13] = centre.y;
    tm2[14] = centre.z;
    kcdtest::GeometryPtr sphere(LokcSphereCreate(0.5));
    const LokcDistanceResult r = approximate(mc, place(sphere.get(), tm2));
    // The centre is 1.5 from the face x = 1 and the sphere radius is 0.5, giving 1.5 - 0.5 = 1.
    EXPECT_NEAR(r.distance, 1, 1e-12);
    ASSERT_GE(r.triangle1, 0);
    EXPECT_NEAR(cube.computedNormal(r.triangle1).x, 1, 1e-12); // a triangle of the face x = 1
    lsVec3 onCube, onSphere;
    T1.inverseTransformPoint(r.point1, onCube);
    T1.inverseTransformPoint(r.point2, onSphere);
    EXPECT_NEAR((onCube - lsVec3(1, 0.5, 0.5)).norm(), 0, 1e-12);
    EXPECT_NEAR((onSphere - lsVec3(2, 0.5, 0.5)).norm(), 0, 1e-12);
    // A cylinder of radius 0.5 standing there (axis along the world z).
    kcdtest::GeometryPtr cylinder(LokcCylinderCreate(0.5, 4));
    KaMatrix4 tm3;
    // The cylinder takes the cube's rotation about z and sits at the same centre, so its curved
    // side of radius 0.5 is again 1 from the face.
    kcdtest::rotationAbout(tm3, 0, 0, 1, 0.3, centre.x, centre.y, centre.z);
    const LokcDistanceResult c = approximate(mc, place(cylinder.get(), tm3));
    EXPECT_NEAR(c.distance, 1, 1e-9);
    EXPECT_NEAR((c.point1 - c.point2).norm(), 1, 1e-9);
}

// A sphere wrapping a whole mesh of several triangles: the root's upper
// bound is 0 (every triangle lies inside), and a search stopped at the root
// reports it.
TEST_F(MeshDistanceTest, SphereAroundTheMeshGivesTheRootUpperBoundZero)
{
    std::vector<Point> p;
    std::vector<Face> f;
    meshtest::boxSurface({-0.5, -0.5, -0.5}, {1, 1, 1}, p, f);
    TestMesh cube(p, f);
    ASSERT_EQ(cube.build(), 1);
    kcdtest::GeometryPtr sphere(LokcSphereCreate(5));
    LokcModel *mc = place(cube.geometry, tm1), *ms = place(sphere.get(), tm2);
    // A far limit of -100 ends the search at the root. Every cube corner is about 0.87 from the
    // centre, inside radius 5, so the upper bound is 0 and the lower bound negative.
    const LokcDistanceResult stopped = approximate(mc, ms, 0, -100);
    EXPECT_EQ(stopped.upperBound, 0);
    EXPECT_LT(stopped.distance, 0);
    EXPECT_EQ(stopped.triangle1, -1);
    // With a near limit of 0 an upper bound of 0 already answers (they
    // overlap): the bounds bracket the signed distance 0.5 - 5 of the nearest
    // triangle point (a face centre).
    const LokcDistanceResult full = approximate(mc, ms);
    EXPECT_EQ(full.upperBound, 0);
    // A face centre is 0.5 from the cube's centre, so its signed distance is 0.5 - 5 = -4.5, and
    // the lower bound must not exceed it.
    EXPECT_LE(full.distance, 0.5 - 5);
}

// Random triangle soups against every triangle pair, and stopped searches
// bracketing the distance.
TEST_F(MeshDistanceTest, RandomMeshesAgreeWithEveryTrianglePair)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<KaReal> shift(-6, 6);
#ifdef ZK_DEBUG
    const int rounds = 6;
#else
    const int rounds = 20;
#endif
    for (int round = 0; round < rounds; ++round) {
        std::vector<Point> p1, p2;
        std::vector<Face> f1, f2;
        meshtest::randomSoup(rng, 30, 1.0, p1, f1);
        meshtest::randomSoup(rng, 25, 0.6, p2, f2);
        TestMesh a(p1, f1), b(p2, f2);
        ASSERT_EQ(a.build(), 1);
        ASSERT_EQ(b.build(), 1);
        kcdtest::randomRigid(rng, tm1);
        kcdtest::randomRigid(rng, tm2);
        // The extra 8 puts b between 2 and 14 along x from a, so the soups are usually apart.
        tm2[12] = tm1[12] + shift(rng) + 8;
        tm2[13] = tm1[13] + shift(rng);
        tm2[14] = tm1[14] + shift(rng);
        KaReal truth = DBL_MAX;
        // The reference tries every pair of triangles: 30 by 25 in each round.
        for (int i = 0; i < a.count(); ++i)
            for (int j = 0; j < b.count(); ++j) {
                lsVec3 A[3], B[3];
                worldTriangle(a, i, tm1, A);
                worldTriangle(b, j, tm2, B);
                truth = std::min(truth, disttest::triangleTriangleDistance(A, B));
            }
        LokcModel *ma = place(a.geometry, tm1), *mb = place(b.geometry, tm2);
        SCOPED_TRACE(testing::Message() << "round " << round);
        const LokcDistanceResult r = approximate(ma, mb);
        EXPECT_NEAR(r.distance, truth, 1e-3 * (1 + truth));
        // A full search closes the bracket, so upperBound equals distance exactly.
        EXPECT_EQ(r.upperBound, r.distance);
        ASSERT_GE(r.triangle1, 0);
        ASSERT_GE(r.triangle2, 0);
        lsVec3 A[3], B[3];
        worldTriangle(a, r.triangle1, tm1, A);
        worldTriangle(b, r.triangle2, tm2, B);
        // The reported triangles must themselves realise the minimum, not just any pair near it.
        EXPECT_NEAR(disttest::triangleTriangleDistance(A, B), truth, 1e-9);
        EXPECT_NEAR((r.point1 - r.point2).norm(), r.distance, 1e-3 * (1 + truth));
        // Stopped searches bracket the distance.
        const KaReal limits[3][3] = {{truth + 2, DBL_MAX, 0}, {0, truth - 0.5, 0}, {0, DBL_MAX, 0.5}};
        for (const auto &l : limits) {
            const LokcDistanceResult s = approximate(ma, mb, l[0], l[1], l[2]);
            EXPECT_LE(s.distance, truth + 1e-9);
            EXPECT_GE(s.upperBound, truth - 1e-9);
        }
        // Mesh against a box.
        kcdtest::GeometryPtr box(LokcBoxCreate(1.2, 0.8, 2));
        KaMatrix4 tmBox;
        kcdtest::randomRigid(rng, tmBox);
        tmBox[12] = tm1[12] + shift(rng);
        tmBox[13] = tm1[13] + shift(rng);
        tmBox[14] = tm1[14] + shift(rng);
        LokcModel *mbox = place(box.get(), tmBox);
        // LokcBoxCreate takes full sizes 1.2, 0.8 and 2, so the reference box has half extents
        // 0.6, 0.4 and 1.
        const Shape boxShape = disttest::box(lsTransform(tmBox), lsVec3(0.6, 0.4, 1));
        KaReal boxTruth = DBL_MAX;
        for (int i = 0; i < a.count(); ++i) {
            worldTriangle(a, i, tm1, A);
            boxTruth = std::min(boxTruth, disttest::bruteDistance(boxShape, disttest::triangle(A[0], A[1], A[2]),
                                                                  rng, 3, 2000));
        }
        const LokcDistanceResult m = approximate(ma, mbox);
        EXPECT_LE(m.distance, boxTruth + 1e-9);
        // bruteDistance never lies below the true distance, so the mesh result may undercut it by
        // up to 1e-6 but exceed it only by rounding.
        EXPECT_GE(m.distance, boxTruth - 1e-6);
        ASSERT_GE(m.triangle1, 0);
        // The box is not a mesh, so it has no triangle and reports -1.
        EXPECT_EQ(m.triangle2, -1);
        if (m.distance > 0) {
            EXPECT_NEAR((m.point1 - m.point2).norm(), m.distance, 1e-9);
            // When they are apart, point2 must lie on the box surface, where the signed distance
            // is 0.
            EXPECT_NEAR(boxShape.signedDistance(m.point2), 0, 1e-9);
        }
        for (const auto &l : limits) {
            // The limits are moved by boxTruth - truth so each keeps the same offset from the box
            // distance as it had from the mesh distance.
            const LokcDistanceResult s = approximate(ma, mbox, l[0] - truth + boxTruth, l[1] - truth + boxTruth,
                                                     l[2]);
            EXPECT_LE(s.distance, boxTruth + 1e-9);
            EXPECT_GE(s.upperBound, boxTruth - 1e-9);
        }
        // Mesh against a sphere (signed: compared where they are apart).
        kcdtest::GeometryPtr ball(LokcSphereCreate(0.7));
        KaMatrix4 tmBall;
        kcdtest::identity(tmBall);
        tmBall[12] = tm1[12] + shift(rng);
        tmBall[13] = tm1[13] + shift(rng);
        tmBall[14] = tm1[14] + shift(rng);
        const Shape ballShape = disttest::ball(lsTransform(tmBall), 0.7);
        KaReal ballTruth = DBL_MAX;
        for (int i = 0; i < a.count(); ++i) {
            worldTriangle(a, i, tm1, A);
            ballTruth = std::min(ballTruth, disttest::bruteDistance(ballShape, disttest::triangle(A[0], A[1], A[2]),
                                                                    rng, 3, 2000));
        }
        const LokcDistanceResult sb = approximate(ma, place(ball.get(), tmBall));
        // Only checked when apart, because the reference measures 0 on overlap while the query's
        // distance is signed.
        if (ballTruth > 1e-6) {
            EXPECT_LE(sb.distance, ballTruth + 1e-9);
            EXPECT_GE(sb.distance, ballTruth - 1e-6);
            EXPECT_NEAR(ballShape.signedDistance(sb.point2), 0, 1e-9);
        }
        // Each round destroys its models before the meshes and geometries of that round go out of
        // scope.
        for (LokcModel *model : models)
            LokcModelDestroy(model);
        models.clear();
    }
}

} // namespace
