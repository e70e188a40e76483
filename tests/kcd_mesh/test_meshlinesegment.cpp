#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/mesh/ixtrianglemeshlinesegment.h"
#include "kcd/src/mesh/segmenttriangle.h"
#include "mesh_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_meshlinesegment {

namespace {

using kcdtest::Message;
using kcdtest::MessageCapture;
using meshtest::Face;
using meshtest::Point;
using meshtest::TestMesh;

// The framework with the triangle-mesh type (and its line segment) registered,
// and a model placed by `transform`.
class MeshSegmentTest : public kcdtest::FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        ASSERT_EQ(LokcTriangleMeshRegisterType(), kLokcGeometryTriangleMesh);
        kcdtest::identity(transform);
    }
    void TearDown() override
    {
        if (model)
            LokcModelDestroy(model);
        FrameworkTest::TearDown();
    }
    void place(TestMesh &m)
    {
        if (model)
            LokcModelDestroy(model);
        model = LokcModelCreate(m.geometry);
        LokcModelSetTransformPtr(model, transform);
    }
    int segment(const lsVec3 &from, const lsVec3 &to, LokcLineSegmentResult &result)
    {
        const KaVector3 p0 = {from.x, from.y, from.z}, p1 = {to.x, to.y, to.z};
        return LokcModelLineSegment(model, p0, p1, &result);
    }

    KaMatrix4 transform;
    LokcModel *model = nullptr;
};

LokcLineSegmentResult blankResult()
{
    LokcLineSegmentResult r;
    r.model = nullptr;
    r.position.set(7, 7, 7);
    r.normal.set(7, 7, 7);
    r.distance = 7;
    r.primitiveModel = nullptr;
    r.faceIndex = 5;
    r.acceptFirstHit = 0;
    return r;
}

// A unit square in the plane z = 1 made of two triangles.
void square(std::vector<Point> &points, std::vector<Face> &faces, KaReal z)
{
    const int base = static_cast<int>(points.size());
    for (const Point &p : {Point{0, 0, z}, Point{1, 0, z}, Point{1, 1, z}, Point{0, 1, z}})
        points.push_back(p);
    faces.push_back({base, base + 1, base + 2});
    faces.push_back({base, base + 2, base + 3});
}

TEST_F(MeshSegmentTest, SegmentsStartingOnEndingOnAndStoppingShortOfATriangle)
{
    std::vector<Point> points;
    std::vector<Face> faces;
    square(points, faces, 1);
    TestMesh m(points, faces);
    ASSERT_EQ(m.build(), 1);
    place(m);

    LokcLineSegmentResult r = blankResult();
    // Starting on the square: a hit at the start.
    ASSERT_EQ(segment({0.3, 0.2, 1}, {0.3, 0.2, 3}, r), 1);
    EXPECT_EQ(r.distance, 0);
    EXPECT_EQ(r.faceIndex, 0);
    EXPECT_EQ(r.model, model);
    EXPECT_EQ(r.normal.z, 1);

    // Ending exactly on it: a hit at the end.
    r = blankResult();
    ASSERT_EQ(segment({0.25, 0.75, -1}, {0.25, 0.75, 1}, r), 1);
    EXPECT_DOUBLE_EQ(r.distance, 2);
    EXPECT_EQ(r.faceIndex, 1);
    EXPECT_DOUBLE_EQ(r.position.z, 1);

    // Stopping 1e-9 short: a miss, nothing written but the face index.
    r = blankResult();
    EXPECT_EQ(segment({0.25, 0.75, -1}, {0.25, 0.75, 1 - 1e-9}, r), 0);
    EXPECT_EQ(r.faceIndex, -1);
    EXPECT_EQ(r.distance, 7);
    EXPECT_EQ(r.position.x, 7);
    EXPECT_EQ(r.normal.x, 7);
}

// Two overlapping squares at z = 1 and z = 2: the nearer is reported, from
// either side and whichever comes first in the mesh.
TEST_F(MeshSegmentTest, OverlappingTrianglesReportTheNearer)
{
    for (bool lowerFirst : {true, false}) {
        std::vector<Point> points;
        std::vector<Face> faces;
        square(points, faces, lowerFirst ? 1 : 2);
        square(points, faces, lowerFirst ? 2 : 1);
        TestMesh m(points, faces);
        ASSERT_EQ(m.build(), 1);
        place(m);
        const int lowerFace = lowerFirst ? 0 : 2;
        LokcLineSegmentResult r = blankResult();
        ASSERT_EQ(segment({0.6, 0.3, 0}, {0.6, 0.3, 3}, r), 1);
        EXPECT_DOUBLE_EQ(r.distance, 1);
        EXPECT_EQ(r.faceIndex, lowerFace);
        ASSERT_EQ(segment({0.6, 0.3, 3}, {0.6, 0.3, 0}, r), 1);
        EXPECT_DOUBLE_EQ(r.distance, 1);
        EXPECT_EQ(r.faceIndex, 2 - lowerFace);
    }
}

// On random meshes, placements and segments: the tree walk finds what testing
// every triangle finds, and the hit lies on the hit triangle's plane.
TEST_F(MeshSegmentTest, MatchesTestingEveryTriangleOnRandomMeshes)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<KaReal> where(-7, 7);
    int hits = 0;
    for (int trial = 0; trial < 6; ++trial) {
        std::vector<Point> points;
        std::vector<Face> faces;
        if (trial % 2)
            meshtest::clusteredSoup(rng, 300, points, faces);
        else
            meshtest::randomSoup(rng, 400, 1.5, points, faces);
        TestMesh m(points, faces);
        ASSERT_EQ(m.build(trial == 4 ? kLokcTriangleMeshDeformable : 0), 1);
        kcdtest::randomRigid(rng, transform);
        place(m);
        const lsTransform &tm = *lsTransformFromMatrix(transform);
        for (int s = 0; s < 300; ++s) {
            lsVec3 a(where(rng), where(rng), where(rng)), b(where(rng), where(rng), where(rng));
            tm.transformPoint(a, a);
            tm.transformPoint(b, b);
            LokcLineSegmentResult r = blankResult();
            const int hit = segment(a, b, r);

            KaReal best = 2, distance = 0;
            int face = -1;
            for (int t = 0; t < m.count(); ++t) {
                lsVec3 v[3], n, x;
                for (int j = 0; j < 3; ++j)
                    tm.transformPoint(m.points[m.faces[t][j]], v[j]);
                tm.transformVector(m.normals[t], n);
                if (SegmentTriangleIntersect(v[0], v[1], v[2], n, a, b, b - a, (b - a).norm(), &best, &x, &distance))
                    face = t;
            }
            ASSERT_EQ(hit, face >= 0 ? 1 : 0) << trial << " " << s;
            if (!hit)
                continue;
            ++hits;
            EXPECT_EQ(r.distance, distance);
            EXPECT_EQ(r.faceIndex, face);
            lsVec3 p0;
            tm.transformPoint(m.points[m.faces[face][0]], p0);
            EXPECT_NEAR((r.position - p0).dot(r.normal), 0, 1e-9);
            EXPECT_NEAR(r.normal.norm(), 1, 1e-12);
        }
    }
    EXPECT_GT(hits, 200);
}

TEST_F(MeshSegmentTest, UnbuiltMeshIsErrorTwentyNineAndAMiss)
{
    MessageCapture capture;
    std::vector<Point> points;
    std::vector<Face> faces;
    square(points, faces, 0);
    TestMesh m(points, faces);
    m.add(2);
    LokcTriangleMeshBuild(m.geometry); // a tree, but no normals
    place(m);
    LokcLineSegmentResult r = blankResult();
    EXPECT_EQ(segment({0.5, 0.2, -1}, {0.5, 0.2, 1}, r), 0);
    EXPECT_EQ(r.faceIndex, -1);
    ASSERT_EQ(capture.count(Message::kFatal), 1u);
    EXPECT_NE(capture.all()[0].text.find("TriangleMesh is not built"), std::string::npos);
}

// The deepest leaf of a skewed tree (30 triangles spread over twelve orders
// of magnitude, as deep as doubles keep boxes apart) is reached.
TEST_F(MeshSegmentTest, DeepSkewedTreeIsWalkedToItsFarthestLeaf)
{
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::skewedSoup(30, points, faces);
    TestMesh m(points, faces);
    ASSERT_EQ(m.build(), 1);
    ASSERT_EQ(m.tree()->getHeight(), 29);
    place(m);
    // Down through the plane z = 0 of the deepest, smallest triangle (x 1 .. 1.1).
    LokcLineSegmentResult r = blankResult();
    ASSERT_EQ(segment({1.02, 0.01, 1}, {1.02, 0.01, -1}, r), 1);
    EXPECT_EQ(r.faceIndex, 0);
}

} // namespace

} // namespace test_meshlinesegment
