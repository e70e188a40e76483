#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "kcd/src/mesh/obbfit.h"
#include "mesh_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_obbfit {

namespace {

using meshtest::Face;
using meshtest::Point;
using meshtest::TestMesh;

std::vector<int> allTriangles(const TestMesh &m)
{
    std::vector<int> indices(m.faces.size());
    std::iota(indices.begin(), indices.end(), 0);
    return indices;
}

KaReal worstOutside(const TestMesh &m, const BVBox &box, const std::vector<int> &run)
{
    KaReal worst = 0;
    for (int t : run)
        for (int j = 0; j < 3; ++j)
            worst = std::max(worst, meshtest::outsideBox(box, m.points[m.faces[t][j]]));
    return worst;
}

TEST(OBBFit, OneTriangleBoxLiesAlongItsLongestEdgeAndNormal)
{
    // Edges P-Q (length 3), Q-R, R-P; the longest is P-Q along x.
    TestMesh m({{0, 0, 0}, {3, 0, 0}, {1, 2, 0}}, {{0, 1, 2}});
    m.build();
    BVBox box;
    OBBFit::fit(m.mesh(), box, std::vector<int>{0}.data(), 1, true);
    EXPECT_NEAR(std::fabs(box.frame[0].x), 1, 1e-15);
    EXPECT_NEAR(box.frame[2].z, 1, 1e-15); // the normal, counter-clockwise about +z
    EXPECT_EQ(box.extents[2], 0);
    EXPECT_NEAR(box.extents[0], 1.5, 1e-15);
    EXPECT_NEAR(box.extents[1], 1, 1e-15);
    EXPECT_LT(meshtest::orthonormalError(box), 1e-15);
    EXPECT_NEAR(box.frame[3].x, 1.5, 1e-15);
    EXPECT_NEAR(box.frame[3].y, 1, 1e-15);
}

// Collinear and coincident corners still give a frame and a box that holds
// them (the box of a triangle without a normal).
TEST(OBBFit, DegenerateTriangleStillGetsAnOrthonormalBoxAroundIt)
{
    for (const std::vector<Point> &corners : {std::vector<Point>{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},
                                              std::vector<Point>{{4, 5, 6}, {4, 5, 6}, {4, 5, 6}}}) {
        TestMesh m(corners, {{0, 1, 2}});
        m.build();
        BVBox box;
        OBBFit::fitTriangle(m.mesh(), box, 0);
        EXPECT_LT(meshtest::orthonormalError(box), 1e-12);
        EXPECT_LT(worstOutside(m, box, {0}), 1e-12);
    }
}

// A run in a plane through the mesh origin scatters without any term along
// the plane's normal: the box is flat and the refinement leaves it alone. (A
// plane away from the origin is not fitted flat: the scatter is taken about
// a point off the plane.)
TEST(OBBFit, CoplanarRunIsFlatAndSkipsTheRefinement)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<KaReal> u(-3, 3);
    std::vector<Point> points;
    std::vector<Face> faces;
    for (int t = 0; t < 20; ++t) {
        Point v[3];
        for (Point &p : v)
            p = {u(rng), u(rng), 0};
        meshtest::addTriangle(points, faces, v[0], v[1], v[2]);
    }
    TestMesh m(points, faces);
    m.build();
    const std::vector<int> run = allTriangles(m);
    BVBox plain, refined;
    OBBFit::fit(m.mesh(), plain, run.data(), m.count(), false);
    OBBFit::fit(m.mesh(), refined, run.data(), m.count(), true);
    EXPECT_EQ(plain.extents[2], 0);
    EXPECT_EQ(std::fabs(plain.frame[2].z), 1);
    for (int a = 0; a < 4; ++a)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(plain.frame[a][j], refined.frame[a][j]);
}

// The faces of an octahedron with corners (+-1, 0, 0), (0, +-2, 0), (0, 0,
// +-3) scatter exactly diagonally: the decomposition does nothing and the
// box keeps the mesh axes, largest extent first.
TEST(OBBFit, DiagonalScatterKeepsTheMeshAxes)
{
    std::vector<Point> points;
    std::vector<Face> faces;
    for (int s = 0; s < 8; ++s) {
        const KaReal x = s & 1 ? -1 : 1, y = s & 2 ? -2 : 2, z = s & 4 ? -3 : 3;
        meshtest::addTriangle(points, faces, {x, 0, 0}, {0, y, 0}, {0, 0, z});
    }
    TestMesh m(points, faces);
    m.build();
    BVBox box;
    OBBFit::fit(m.mesh(), box, allTriangles(m).data(), 8, false);
    EXPECT_EQ(std::fabs(box.frame[0].z), 1);
    EXPECT_EQ(std::fabs(box.frame[1].y), 1);
    EXPECT_EQ(std::fabs(box.frame[2].x), 1);
    EXPECT_EQ(box.extents[0], 3);
    EXPECT_EQ(box.extents[1], 2);
    EXPECT_EQ(box.extents[2], 1);
}

// On random runs: the box holds every corner, its frame is orthonormal and
// right-handed, the refinement never grows the surface, and a fit repeats
// exactly.
TEST(OBBFit, RefinedBoxesHoldTheirRunAndNeverGrow)
{
    std::mt19937 rng(5);
    std::vector<Point> points;
    std::vector<Face> faces;
    for (int trial = 0; trial < 40; ++trial) {
        const int n = 2 + trial % 13;
        meshtest::randomSoup(rng, n, 1 + trial % 3, points, faces);
        TestMesh m(points, faces);
        m.build();
        const std::vector<int> run = allTriangles(m);
        BVBox plain, refined, again;
        OBBFit::fit(m.mesh(), plain, run.data(), n, false);
        OBBFit::fit(m.mesh(), refined, run.data(), n, true);
        OBBFit::fit(m.mesh(), again, run.data(), n, true);
        EXPECT_LE(meshtest::boxCost(refined), meshtest::boxCost(plain)) << trial;
        EXPECT_LT(worstOutside(m, plain, run), 1e-12) << trial;
        EXPECT_LT(worstOutside(m, refined, run), 1e-12) << trial;
        EXPECT_LT(meshtest::orthonormalError(refined), 1e-12) << trial;
        lsVec3 cross;
        refined.frame[0].cross(refined.frame[1], cross);
        EXPECT_LT((cross - refined.frame[2]).norm(), 1e-12) << trial;
        EXPECT_GE(refined.extents[0], refined.extents[1]);
        EXPECT_GE(refined.extents[1], refined.extents[2]);
        for (int a = 0; a < 4; ++a)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(refined.frame[a][j], again.frame[a][j]);
    }
}

TEST(OBBFit, MergedBoxesTurnedByFortyFiveDegreesHoldEveryCorner)
{
    const KaReal c = std::sqrt(0.5);
    BVBox first, second, merged;
    first.frame[0].set(c, c, 0);
    first.frame[1].set(-c, c, 0);
    first.frame[2].set(0, 0, 1);
    first.frame[3].set(1, 2, 3);
    first.extents[0] = 2;
    first.extents[1] = 1;
    first.extents[2] = 0.5;
    second = first;
    second.frame[0].set(c, -c, 0);
    second.frame[1].set(c, c, 0);
    second.frame[3].set(-4, 0, 1);
    second.extents[2] = 3;
    MergeChildBoxes(merged, first, second);
    EXPECT_EQ(meshtest::orthonormalError(merged), 0);
    for (const BVBox *box : {&first, &second})
        for (int k = 0; k < 8; ++k) {
            lsVec3 corner = box->frame[3];
            for (int a = 0; a < 3; ++a)
                corner.addScaled((k >> a & 1 ? 1 : -1) * box->extents[a], box->frame[a]);
            EXPECT_LT(meshtest::outsideBox(merged, corner), 1e-12);
        }
    // Tight: x from -4 - 3c to 1 + 3c.
    EXPECT_NEAR(merged.extents[0], (5 + 6 * c) / 2, 1e-12);
}

TEST(OBBFit, AxisAlignedAndKeepAxesRefitsHoldMovedVertices)
{
    std::mt19937 rng(9);
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::randomSoup(rng, 12, 2, points, faces);
    TestMesh m(points, faces);
    m.build(kLokcTriangleMeshDeformable);
    const std::vector<int> run = allTriangles(m);

    BVBox aabb;
    FitAxisAlignedBox(m.mesh(), aabb, run.data(), 12);
    EXPECT_LT(worstOutside(m, aabb, run), 1e-12);
    EXPECT_EQ(meshtest::orthonormalError(aabb), 0);
    EXPECT_GE(aabb.extents[0], aabb.extents[1]);

    BVBox box;
    OBBFit::fit(m.mesh(), box, run.data(), 12, true);
    const BVBox before = box;
    std::normal_distribution<KaReal> push(0, 0.5);
    for (lsVec3 &p : m.points)
        p += lsVec3(push(rng), push(rng), push(rng));
    BVTree *tree = m.tree();
    OBBFit::refitKeepAxes(m.mesh(), box, run.data(), 12, tree->cornerVertices, tree->vertexStamps, &tree->stamp);
    EXPECT_LT(worstOutside(m, box, run), 1e-12);
    // The same axes, perhaps in another order.
    for (int a = 0; a < 3; ++a) {
        KaReal best = 0;
        for (int b = 0; b < 3; ++b)
            best = std::max(best, std::fabs(box.frame[a].dot(before.frame[b])));
        EXPECT_NEAR(best, 1, 1e-15);
    }
    EXPECT_EQ(tree->stamp, 3);
}

} // namespace

} // namespace test_obbfit
