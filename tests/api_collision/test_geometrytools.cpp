#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "api/collision/zkgeometrytools.h"
#include "api_simulation/entity_fixture.h"

namespace test_geometrytools {

using entity_fixture::Capture;
using namespace Zk;

TEST(GeometryTools, SegmentDistanceClampsToTheEndsAndMeasuresAcrossBetween)
{
    const ZkVector3 a(0, 0, 0), b(2, 0, 0);
    struct Case {
        ZkVector3 p, closest;
        double distance;
    };
    const Case cases[] = {
        {ZkVector3(5, 4, 0), b, 5},                 // beyond b: distance to b
        {ZkVector3(-3, 0, 4), a, 5},                // before a: distance to a
        {ZkVector3(1.5, 0, -2), ZkVector3(1.5, 0, 0), 2}, // across the segment
    };
    for (const Case &c : cases) {
        ZkVector3 closest(9, 9, 9);
        EXPECT_DOUBLE_EQ(ZkGeometryTools::computeDistanceToLineSegment(c.p, a, b, &closest), c.distance);
        EXPECT_EQ(closest, c.closest);
    }
    // A segment of one point is that point.
    ZkVector3 closest;
    EXPECT_DOUBLE_EQ(ZkGeometryTools::computeDistanceToLineSegment(ZkVector3(0, 3, 4), a, a, &closest), 5);
    EXPECT_EQ(closest, a);
    // The line does not clamp.
    EXPECT_DOUBLE_EQ(ZkGeometryTools::computeDistanceToLine(ZkVector3(5, 4, 0), a, ZkVector3(1, 0, 0), &closest), 4);
    EXPECT_EQ(closest, ZkVector3(5, 0, 0));
}

TEST(GeometryTools, TiesKeepTheFirstPointMet)
{
    // Points 0 and 2 tie on every query; 1 and 3 tie for the minimum.
    const ZkVector3 pts[] = {ZkVector3(1, 1, 0), ZkVector3(-1, 0, 0), ZkVector3(1, -1, 0), ZkVector3(-1, 0, 0)};
    ZkVector3 hi, lo, far, foot;
    double maxDot = 0, minDot = 0;
    ZkGeometryTools::computeExtremalVertices(pts, 4, ZkVector3(1, 0, 0), &hi, &lo, &maxDot, &minDot);
    EXPECT_EQ(hi, pts[0]);
    EXPECT_EQ(lo, pts[1]);
    EXPECT_EQ(maxDot, 1);
    EXPECT_EQ(minDot, -1);

    const ZkVector3 tied[] = {ZkVector3(0, 2, 0), ZkVector3(0, 1, 0), ZkVector3(0, -2, 0)};
    EXPECT_DOUBLE_EQ(ZkGeometryTools::computeMaxDistanceToOrigin(tied, 3, ZkVector3(), &far), 2);
    EXPECT_EQ(far, tied[0]);
    EXPECT_DOUBLE_EQ(ZkGeometryTools::computeMaxDistanceToLine(tied, 3, ZkVector3(), ZkVector3(1, 0, 0), &far, &foot), 2);
    EXPECT_EQ(far, tied[0]);
    EXPECT_EQ(foot, ZkVector3());
    EXPECT_DOUBLE_EQ(
        ZkGeometryTools::computeMaxDistanceToLineSegment(tied, 3, ZkVector3(-1, 0, 0), ZkVector3(1, 0, 0), &far, &foot), 2);
    EXPECT_EQ(far, tied[0]);
}

// An empty set has no farthest point: the queries report it and return 0
// instead of the square root of -largest double (not a number), leaving the
// outputs untouched.
TEST(GeometryTools, EmptySetsWarnAndGiveZeroNotNaN)
{
    Capture capture;
    const ZkVector3 one(1, 2, 3);
    ZkVector3 far = one, foot = one;
    EXPECT_EQ(ZkGeometryTools::computeMaxDistanceToOrigin(nullptr, 0, ZkVector3(), &far), 0.0);
    EXPECT_EQ(ZkGeometryTools::computeMaxDistanceToLine(&one, 0, ZkVector3(), ZkVector3(1, 0, 0), &far, &foot), 0.0);
    EXPECT_EQ(ZkGeometryTools::computeMaxDistanceToLineSegment(ZkArray<ZkVector3>(), ZkVector3(), one, &far, &foot),
              0.0);
    EXPECT_EQ(far, one);
    EXPECT_EQ(foot, one);
    double maxDot = 0, minDot = 0;
    ZkGeometryTools::computeExtremalVertices(&one, -1, ZkVector3(1, 0, 0), &far, &foot, &maxDot, &minDot);
    EXPECT_EQ(maxDot, -DBL_MAX);
    EXPECT_EQ(minDot, DBL_MAX);
    EXPECT_EQ(far, one);
    double cov[3][3] = {{7, 0, 0}, {0, 7, 0}, {0, 0, 7}}, vectors[3][3], values[3];
    ZkVector3 mean = one;
    ZkGeometryTools::generateCovarianceMatrix(nullptr, 3, cov, &mean);
    EXPECT_EQ(cov[0][0], 7);
    EXPECT_EQ(mean, one);
    EXPECT_FALSE(ZkGeometryTools::performPrincipalComponentAnalysis(nullptr, 0, vectors, values, cov, &mean));
    EXPECT_EQ(capture.warnings.size(), 6u);
    EXPECT_TRUE(capture.hasWarning("ZkGeometryTools::computeMaxDistanceToOrigin: no points given.\n"));
}

TEST(GeometryTools, PrincipalAxesOfAKnownSetSortedByDecreasingVariance)
{
    // Points at +-1 along x, +-3 along y, +-2 along z, about (1, 1, 1): the
    // variances are 1/3, 9/3 and 4/3 (six points, each axis two of them).
    ZkArray<ZkVector3> pts;
    const double ext[3] = {1, 3, 2};
    for (int i = 0; i < 3; ++i)
        for (double s : {-1.0, 1.0}) {
            ZkVector3 p(1, 1, 1);
            p[i] += s * ext[i];
            pts.push_back(p);
        }
    double vectors[3][3], values[3], cov[3][3];
    ZkVector3 mean;
    ASSERT_TRUE(ZkGeometryTools::performPrincipalComponentAnalysis(pts, vectors, values, cov, &mean));
    EXPECT_EQ(mean, ZkVector3(1, 1, 1));
    EXPECT_NEAR(values[0], 3.0, 1e-15);
    EXPECT_NEAR(values[1], 4.0 / 3, 1e-15);
    EXPECT_NEAR(values[2], 1.0 / 3, 1e-15);
    // Column j is the eigenvector of values[j]: y, z, x.
    EXPECT_NEAR(std::fabs(vectors[1][0]), 1, 1e-15);
    EXPECT_NEAR(std::fabs(vectors[2][1]), 1, 1e-15);
    EXPECT_NEAR(std::fabs(vectors[0][2]), 1, 1e-15);

    // A full matrix: m v = lambda v for every sorted pair.
    const double m[3][3] = {{4, 1, 0.5}, {1, 3, 0.25}, {0.5, 0.25, 1}};
    ASSERT_TRUE(ZkGeometryTools::computeSortedEigenvectors(m, vectors, values));
    EXPECT_GE(values[0], values[1]);
    EXPECT_GE(values[1], values[2]);
    for (int j = 0; j < 3; ++j)
        for (int r = 0; r < 3; ++r) {
            double mv = 0;
            for (int c = 0; c < 3; ++c)
                mv += m[r][c] * vectors[c][j];
            // The decomposition stops at an off-diagonal norm of 0.001.
            EXPECT_NEAR(mv, values[j] * vectors[r][j], 2e-3);
        }
    // Non-finite entries never settle: a failure, not a result.
    const double bad[3][3] = {{NAN, 1, 0}, {1, 1, 0}, {0, 0, 1}};
    EXPECT_FALSE(ZkGeometryTools::computeSortedEigenvectors(bad, vectors, values));
}

} // namespace test_geometrytools
