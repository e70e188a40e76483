/*
 * Tests the regular-grid height field: heights read off the two triangles of each cell, the
 * triangle reported for a point, the bounds and bounding sphere, the sample index ranges a box or
 * sphere covers, and the refusal of bad grids and tolerances with one warning. Each test runs in a
 * fixture that registers the height-field type after the framework's own setup. Samples are laid
 * out row by row, so sample (col, row) is heights[col + nx * row]; for example, vertex (2, 1) of
 * the 3 x 2 grid below reads h[5] = 6.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "kcd/kcd_test_support.h"
#include "kcd/src/mesh/kcdrgheightfield.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_heightfield {

namespace {

using kcdtest::GeometryPtr;
using kcdtest::Message;
using kcdtest::MessageCapture;

// True when `part` occurs anywhere in `text`; used to match warning texts by a fragment instead of
// in full.
bool contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

class HeightFieldTest : public kcdtest::FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // Registration must give 8; as an ASSERT in SetUp, a failure here stops the test before
        // its body runs.
        ASSERT_EQ(LokcRGHeightFieldRegisterType(), 8);
    }
};

TEST_F(HeightFieldTest, HeightsInterpolateOnTheCellTrianglesAndFarBordersBelongToTheGrid)
{
    // h00 = 0, h10 = 1, h01 = 0, h11 = 1: the diagonal (1, 0)-(0, 1) splits the cell.
    std::vector<KaReal> h = {0, 1, 0, 1};
    // Height equals x everywhere in this cell (h10 = h11 = 1), so every case below expects z = x.
    // For example, (0.25, 0.1) lies in the lower triangle and gets 0.25.
    GeometryPtr field(LokcRGHeightFieldCreate(h.data(), 2, 2, 1, 1, 0, 0));
    ASSERT_TRUE(field);
    struct Case {
        KaReal x, y, height;
    } cases[] = {{0.5, 0.5, 0.5}, {0.75, 0.75, 0.75}, {0.25, 0.1, 0.25}, {1, 1, 1}, {0, 0, 0}, {1, 0, 1}};
    for (const Case &c : cases) {
        // The sentinel -7 catches a query that reports success without writing its output.
        KaReal z = -7;
        ASSERT_TRUE(LokcRGHeightFieldGetHeightAt(field.get(), c.x, c.y, &z)) << c.x << " " << c.y;
        EXPECT_NEAR(z, c.height, 1e-15) << c.x << " " << c.y;
    }
    // Outside, and not a number: false, output untouched.
    const KaReal nan = std::numeric_limits<KaReal>::quiet_NaN();
    // Points just 1e-12 beyond the near and far borders, NaN coordinates and huge values; the
    // expectation that z stays -7 shows that a refused query writes nothing.
    const KaReal outside[][2] = {{-1e-12, 0.5}, {0.5, 1 + 1e-12}, {nan, 0.5}, {0.5, nan}, {1e300, -1e300}};
    for (const auto &p : outside) {
        KaReal z = -7;
        EXPECT_FALSE(LokcRGHeightFieldGetHeightAt(field.get(), p[0], p[1], &z));
        EXPECT_EQ(z, -7);
    }
}

TEST_F(HeightFieldTest, TriangleQueriesNameTheTriangleUsedAndTheElevationFormExchangesTwoVertices)
{
    // A 3 x 2 grid with spacing (2, 3) at (10, 20); heights differ per vertex.
    std::vector<KaReal> h = {1, 2, 3, 4, 5, 6};
    GeometryPtr field(LokcRGHeightFieldCreate(h.data(), 3, 2, 2, 3, 10, 20));
    ASSERT_TRUE(field);
    KaReal z;
    lsVec3 p0, p1, p2;
    // Lower triangle of cell (1, 0).
    ASSERT_TRUE(LokcRGHeightFieldGetHeightAndTriangleAt(field.get(), 12.2, 20.3, &z, &p0, &p1, &p2));
    // At (12.2, 20.3) the cell fractions are (0.1, 0.1), which sum to less than 1, so the lower
    // triangle is used: (12, 20, 2), (14, 20, 3), (12, 23, 5), i.e. samples (1, 0), (2, 0), (1,
    // 1).
    EXPECT_EQ(p0.x, 12);
    EXPECT_EQ(p0.z, 2);
    EXPECT_EQ(p1.x, 14);
    EXPECT_EQ(p1.z, 3);
    EXPECT_EQ(p2.y, 23);
    EXPECT_EQ(p2.z, 5);
    // The height lies on the plane of the three vertices.
    lsVec3 n;
    lsCross(p1 - p0, p2 - p0, n);
    EXPECT_NEAR(n.dot(lsVec3(12.2, 20.3, z) - p0), 0, 1e-12);
    // Upper triangle of cell (0, 0); the elevation form gives a, c, b.
    lsVec3 a, b, c;
    // Fractions (0.95, 0.97) sum to more than 1: the upper triangle, with samples (1, 0), (1, 1),
    // (0, 1) of heights 2, 5, 4.
    ASSERT_TRUE(LokcRGHeightFieldGetHeightAndTriangleAt(field.get(), 11.9, 22.9, &z, &p0, &p1, &p2));
    ASSERT_TRUE(LokcRGHeightFieldGetElevationAndTriangle(field.get(), 11.9, 22.9, &z, &a, &b, &c));
    EXPECT_EQ(p0.z, 2);
    EXPECT_EQ(p1.z, 5);
    EXPECT_EQ(p2.z, 4);
    EXPECT_EQ(a.z, p0.z);
    EXPECT_EQ(b.z, p2.z);
    EXPECT_EQ(c.z, p1.z);
    lsVec3 vertex;
    CxRGHeightFieldGetVertex(field.get(), vertex, 2, 1);
    EXPECT_EQ(vertex.x, 14);
    EXPECT_EQ(vertex.y, 23);
    EXPECT_EQ(vertex.z, 6);
}

TEST_F(HeightFieldTest, BoundsReachBelowTheLowestSampleByHalfTheLargerSizeOrByTheThickness)
{
    std::vector<KaReal> h(40, 0.0);
    h[7] = -2;
    h[12] = 3;
    GeometryPtr field(LokcRGHeightFieldCreate(h.data(), 10, 4, 1, 1, 0, 0));
    ASSERT_TRUE(field);
    KaReal low, high;
    LokcRGHeightFieldGetMinMaxElevation(field.get(), &low, &high);
    EXPECT_EQ(low, -2);
    EXPECT_EQ(high, 3);
    KaMatrix4 tm;
    // Angle 0 about z, so only the offset (1, 2, 3) moves the bounds: x 0..9 becomes 1..10, y 0..3
    // becomes 2..5.
    kcdtest::rotationAbout(tm, 0, 0, 1, 0, 1, 2, 3);
    KaVector3 min, max;
    LokcInterval interval;
    LokcGeometryGetAABB(field.get(), tm, min, max, interval);
    EXPECT_NEAR(min[0], 1, 1e-12);
    EXPECT_NEAR(max[0], 10, 1e-12);
    EXPECT_NEAR(min[1], 2, 1e-12);
    EXPECT_NEAR(max[1], 5, 1e-12);
    // The default bounds reach 4.5 below the lowest sample (-2): half of 9, the larger of the
    // grid's sizes 9 and 3.
    EXPECT_NEAR(min[2], 3 - 2 - 4.5, 1e-12);
    EXPECT_NEAR(max[2], 3 + 3, 1e-12);
    LokcRGHeightFieldSetUseExtendedBounds(field.get(), 0);
    LokcRGHeightFieldSetSurfaceThickness(field.get(), 0.25);
    LokcGeometryGetAABB(field.get(), tm, min, max, interval);
    // With extended bounds off, the bottom sits the thickness 0.25 below the lowest sample
    // instead.
    EXPECT_NEAR(min[2], 3 - 2 - 0.25, 1e-12);
    // Turned a quarter about x: z of the field becomes -y of the world.
    kcdtest::rotationAbout(tm, 1, 0, 0, M_PI / 2);
    // The field's z range [-2.25, 3] maps to world y [-3, 2.25], and its y range 0..3 becomes
    // world z.
    LokcGeometryGetAABB(field.get(), tm, min, max, interval);
    EXPECT_NEAR(min[2], 0, 1e-12);
    EXPECT_NEAR(max[2], 3, 1e-12);
    EXPECT_NEAR(min[1], -3, 1e-12);
    EXPECT_NEAR(max[1], 2.25, 1e-12);
    // Changed samples count after the update.
    h[0] = -10;
    // The field sees the changed sample in the caller's array only after this update.
    LokcRGHeightFieldUpdate(field.get());
    LokcRGHeightFieldGetMinMaxElevation(field.get(), &low, &high);
    EXPECT_EQ(low, -10);
    // Columns 1..7 of rows 0..1 leave out sample 0 (-10) but include h[7] = -2 and h[12] = 3.
    LokcRGHeightFieldGetMinMaxElevationInRange(field.get(), 1, 7, 0, 1, &low, &high);
    EXPECT_EQ(low, -2);
    EXPECT_EQ(high, 3);
    KaVector3 centre;
    KaReal radius;
    LokcGeometryGetBSphere(field.get(), centre, &radius);
    EXPECT_NEAR(centre[0], 4.5, 1e-12);
    // Half extents of the bounds: 4.5 in x, 1.5 in y, and (3 - (-10.25)) / 2 = 6.625 in z, since
    // the thickness 0.25 still applies below the new lowest sample.
    EXPECT_NEAR(radius, std::sqrt(4.5 * 4.5 + 1.5 * 1.5 + 6.625 * 6.625), 1e-12);
}

TEST_F(HeightFieldTest, IndexRangesNameTheCellsABoxCovers)
{
    std::vector<KaReal> h(40, 0.0);
    GeometryPtr field(LokcRGHeightFieldCreate(h.data(), 10, 4, 1, 1, 0, 0));
    int i0, i1, j0, j1;
    const KaReal inside[4] = {3.2, 3.7, 1.1, 1.9};
    // The box is given as x min, x max, y min, y max; x 3.2..3.7 lies in the cell between samples
    // 3 and 4.
    ASSERT_TRUE(CxRGHeightFieldFindIndicesInBox(field.get(), inside, &i0, &i1, &j0, &j1));
    EXPECT_EQ(i0, 3);
    EXPECT_EQ(i1, 4);
    EXPECT_EQ(j0, 1);
    EXPECT_EQ(j1, 2);
    // Far beyond the grid on either side is clamped, never converted unbounded.
    const KaReal huge[4] = {-1e300, 1e300, -1e300, 1e300};
    ASSERT_TRUE(CxRGHeightFieldFindIndicesInBox(field.get(), huge, &i0, &i1, &j0, &j1));
    EXPECT_EQ(i0, 0);
    EXPECT_EQ(i1, 9);
    EXPECT_EQ(j0, 0);
    EXPECT_EQ(j1, 3);
    const KaReal beyond[4] = {9.5, 12, 1, 2};
    EXPECT_FALSE(CxRGHeightFieldFindIndicesInBox(field.get(), beyond, &i0, &i1, &j0, &j1));
    const KaReal nan = std::numeric_limits<KaReal>::quiet_NaN();
    const KaReal notNumber[4] = {nan, 1, 1, 2};
    EXPECT_FALSE(CxRGHeightFieldFindIndicesInBox(field.get(), notNumber, &i0, &i1, &j0, &j1));
    // The nearest border cells of a box beyond the grid.
    ASSERT_TRUE(CxRGHeightFieldFindIndicesNearBox(field.get(), beyond, &i0, &i1, &j0, &j1));
    // The box lies wholly past x = 9, so the nearest search falls back on the last cell column,
    // samples 8..9.
    EXPECT_EQ(i0, 8);
    EXPECT_EQ(i1, 9);
    EXPECT_EQ(j0, 1);
    EXPECT_EQ(j1, 3);
    const KaReal before[4] = {-5, -4, -9, -8};
    ASSERT_TRUE(CxRGHeightFieldFindIndicesNearBox(field.get(), before, &i0, &i1, &j0, &j1));
    EXPECT_EQ(i0, 0);
    EXPECT_EQ(i1, 1);
    EXPECT_EQ(j0, 0);
    EXPECT_EQ(j1, 1);
    // A sphere above the highest sample touches nothing.
    EXPECT_FALSE(CxRGHeightFieldFindIndicesOfInterest(field.get(), lsVec3(2, 2, 1.5), 1, &i0, &i1, &j0, &j1));
    // The flat field lies at 0; a sphere of radius 1 reaches it only once its centre is below z =
    // 1.
    EXPECT_TRUE(CxRGHeightFieldFindIndicesOfInterest(field.get(), lsVec3(2, 2, 0.5), 1, &i0, &i1, &j0, &j1));
    EXPECT_EQ(i0, 1);
    EXPECT_EQ(i1, 4);
}

// Grids whose samples can be numbered by an int but whose triangles (two per
// cell, numbered up to 2 (nx - 1) (ny - 1) - 1) cannot are refused before a
// sample is read: the small array given is never read past (sanitized run).
TEST_F(HeightFieldTest, GridsWhoseTriangleNumbersOverflowAnIntAreRefused)
{
    MessageCapture capture;
    std::vector<KaReal> h(16, 0.0);
    const int sizes[][2] = {{3, 715827882}, {715827882, 3}, {46341, 46340}, {32769, 32769}};
    for (const auto &n : sizes) {
        // For example, 46341 x 46340 = 2147441940 samples fit an int, but 2 * 46340 * 46339
        // triangles do not.
        ASSERT_LE(static_cast<long>(n[0]) * n[1], INT_MAX);
        ASSERT_GT(2L * (n[0] - 1) * (n[1] - 1), INT_MAX);
        capture.clear();
        EXPECT_EQ(LokcRGHeightFieldCreate(h.data(), n[0], n[1], 1, 1, 0, 0), nullptr) << n[0] << " x " << n[1];
        EXPECT_EQ(capture.only().kind, Message::kWarning);
        EXPECT_TRUE(contains(capture.only().text, "too many triangles")) << capture.only().text;
    }
}

TEST_F(HeightFieldTest, BadGridsAndTolerancesAreRefusedWithAMessage)
{
    MessageCapture capture;
    const KaReal nan = std::numeric_limits<KaReal>::quiet_NaN();
    const KaReal inf = std::numeric_limits<KaReal>::infinity();
    std::vector<KaReal> h(16, 0.0);
    struct Case {
        KaReal *heights;
        int nx, ny;
        KaReal dx, dy, x0, y0;
    } cases[] = {{nullptr, 4, 4, 1, 1, 0, 0}, {h.data(), 1, 4, 1, 1, 0, 0}, {h.data(), 4, 0, 1, 1, 0, 0},
                 {h.data(), -3, -5, 1, 1, 0, 0}, {h.data(), 4, 4, 0, 1, 0, 0}, {h.data(), 4, 4, 1, -1, 0, 0},
                 {h.data(), 4, 4, nan, 1, 0, 0}, {h.data(), 4, 4, 1, inf, 0, 0}, {h.data(), 4, 4, 1, 1, nan, 0},
                 {h.data(), 65536, 65536, 1, 1, 0, 0}};
    // Each of the cases above (null heights, fewer than 2 samples along an axis, non-positive or
    // non-finite spacing, a NaN origin, 65536 x 65536 samples) must give a null field and exactly
    // one warning.
    for (const Case &c : cases) {
        capture.clear();
        EXPECT_EQ(LokcRGHeightFieldCreate(c.heights, c.nx, c.ny, c.dx, c.dy, c.x0, c.y0), nullptr);
        EXPECT_EQ(capture.count(Message::kWarning), 1u);
    }
    // A single NaN sample refuses the whole grid; the sample is reset afterwards so the grid below
    // can be built.
    h[5] = nan;
    capture.clear();
    EXPECT_EQ(LokcRGHeightFieldCreate(h.data(), 4, 4, 1, 1, 0, 0), nullptr);
    EXPECT_TRUE(contains(capture.only().text, "not a number"));
    h[5] = 0;

    GeometryPtr field(LokcRGHeightFieldCreate(h.data(), 4, 4, 1, 1, 0, 0));
    ASSERT_TRUE(field);
    // The loop ends on 0.5, the value each refused tolerance below must leave in place.
    for (KaReal ok : {0.0, 1.0, 0.5}) {
        LokcRGHeightFieldSetForceTriangleNormalTolerance(field.get(), ok);
        EXPECT_EQ(LokcRGHeightFieldGetForceTriangleNormalTolerance(field.get()), ok);
    }
    capture.clear();
    // Values above 1, below 0 or NaN each give a warning and keep the previous tolerance.
    for (KaReal bad : {1.5, -0.1, nan}) {
        LokcRGHeightFieldSetForceTriangleNormalTolerance(field.get(), bad);
        EXPECT_EQ(LokcRGHeightFieldGetForceTriangleNormalTolerance(field.get()), 0.5);
    }
    ASSERT_EQ(capture.count(Message::kWarning), 3u);
    EXPECT_TRUE(contains(capture.all()[0].text,
                         "LokcRGHeightFieldSetForceTriangleNormalTolerance: tolerance must be between 0 and 1"));
}

} // namespace

} // namespace test_heightfield
