#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <cmath>
#include <random>

#include "acceptance/acceptance_scene.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkheightfield.h"
#include "api_collision/bridge_scene.h"
#include "kcd/src/primitives/ixheightfieldpairs.h"

namespace test_heightfield {

namespace {

using namespace Zk;
using bridge_scene::Messages;

#ifdef ZK_DEBUG
const bool kDebug = true;
#else
const bool kDebug = false;
#endif

// Index reports are fatal errors in the debug configuration, warnings in release.
const std::vector<std::string> &reports(const Messages &m) { return kDebug ? m.fatals : m.warnings; }

class HeightFieldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ZkFrame::instance(); }
    static void TearDownTestSuite() { ZkFrame::release(); }
};

// A field of random heights in [-1, 1] on cells of 0.75 x 1.25 m from
// (-2.25, 0.5): binary fractions, so vertex positions are exact.
struct RandomField {
    static const int kCellsX = 7, kCellsY = 5;
    static constexpr double kDx = 0.75, kDy = 1.25, kX0 = -2.25, kY0 = 0.5;

    explicit RandomField(unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> height(-1, 1);
        for (int k = 0; k < (kCellsX + 1) * (kCellsY + 1); ++k)
            heights.push_back(height(random));
        field = new ZkHeightField(kCellsX, kCellsY, kDx, kDy, kX0, kY0, heights);
    }
    ~RandomField() { delete field; }
    double h(int i, int j) const { return heights[size_t(i + j * (kCellsX + 1))]; }

    ZkArray<double> heights;
    ZkHeightField *field;
};

TEST_F(HeightFieldTest, FlatFieldIsCentredAndAnswersAtItsFirstVertex)
{
    ZkHeightField field(4, 2, 1.0, 2.0, 3.0);
    double x, y, h = 0;
    int nx, ny;
    field.getOrigin(&x, &y);
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, -2);
    field.getVerticesCount(&nx, &ny);
    EXPECT_EQ(nx, 5);
    EXPECT_EQ(ny, 3);
    field.getCellCount(&nx, &ny);
    EXPECT_EQ(nx, 4);
    EXPECT_EQ(ny, 2);
    ASSERT_EQ(field.getHeights().size(), 15u);
    for (size_t k = 0; k < 15; ++k)
        EXPECT_EQ(field.getHeights()[k], 3);
    EXPECT_TRUE(field.getHeightAtPosition(-2, -2, h));
    EXPECT_EQ(h, 3);
    EXPECT_TRUE(field.isOfType(303));
    EXPECT_STREQ(field.getClassName(), "ZkHeightField");

    // Flat: elevation 3 and the normal straight up.
    double n[3] = {0, 0, 0};
    EXPECT_EQ(field.getElevation(0.3, 0.7, n, 10), 3);
    EXPECT_EQ(n[0], 0);
    EXPECT_EQ(n[1], 0);
    EXPECT_EQ(n[2], 1);
    // Below the lowest height there is nothing; the bound is strict.
    EXPECT_EQ(field.getElevation(0.3, 0.7, n, 2.5), -1.7976931348623157e308);
    EXPECT_EQ(field.getElevation(0.3, 0.7, nullptr, 3), -DBL_MAX);
    EXPECT_EQ(field.getElevation(9, 0.7, nullptr, 10), -DBL_MAX);
    double lo = 0, hi = 0;
    field.getMinMaxElevation(&lo, &hi);
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 3);

    // A field is shared, not copied; a deformable one says so.
    Messages messages;
    EXPECT_EQ(field.clone(), &field);
    EXPECT_TRUE(messages.warnings.empty());
    field.setDeformable(true);
    EXPECT_EQ(field.clone(), &field);
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_EQ(messages.warnings[0], "ZkHeightField::clone(): cloning of a deformable ZkHeightField is not "
                                    "implemented, it will be shared.\n");
}

TEST_F(HeightFieldTest, SinusoidBuildAndDeformationSwapSineAndCosine)
{
    ZkHeightField field;
    ASSERT_TRUE(field.build(6, 4, 0.5, 0.5, 0.7, 0.9));
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(field.getHeightAt(i, j), 0.7 * std::sin(0.9 * j) * std::cos(0.9 * i));
    field.addDeformation(0.2, 0.4);
    double highest = -1;
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 7; ++i) {
            const double expected = 0.7 * std::sin(0.9 * j) * std::cos(0.9 * i) + 0.2 * std::sin(0.4 * i) * std::cos(0.4 * j);
            EXPECT_NEAR(field.getHeightAt(i, j), expected, 1e-15);
            highest = std::fmax(highest, field.getHeightAt(i, j));
        }
    }
    // addDeformation updates the collision module's height range.
    double lo = 0, hi = 0;
    field.getMinMaxElevation(&lo, &hi);
    EXPECT_EQ(hi, highest);
}

// On the far edge of the grid a point belongs to the last cell (tx = 1);
// off the grid rectangle on any side there is no height.
TEST_F(HeightFieldTest, InterpolationAnswersOnTheFarEdgeAndNowhereOffTheGrid)
{
    RandomField r(7);
    const double farX = r.kX0 + r.kCellsX * r.kDx, farY = r.kY0 + r.kCellsY * r.kDy;
    double h = 42;
    for (int j = 0; j <= r.kCellsY; ++j) {
        ASSERT_TRUE(r.field->getInterpolatedHeightAtPosition(farX, r.kY0 + j * r.kDy, h));
        EXPECT_EQ(h, r.h(r.kCellsX, j));
    }
    ASSERT_TRUE(r.field->getInterpolatedHeightAtPosition(farX, farY, h));
    EXPECT_EQ(h, r.h(r.kCellsX, r.kCellsY));
    h = 42;
    // The point slightly before the first vertex line is refused like the one
    // slightly beyond the last: both lie off the field.
    const double off[][2] = {{farX + 1e-9, r.kY0 + 1},        {r.kX0 - 1e-9, r.kY0 + 1}, {r.kX0 + 1, farY + 1e-9},
                             {r.kX0 + 1, r.kY0 - 1e-9},       {NAN, r.kY0 + 1},          {r.kX0 + 1, INFINITY},
                             {1e300, r.kY0 + 1},              {-1e300, -1e300}};
    for (const auto &p : off) {
        EXPECT_FALSE(r.field->getInterpolatedHeightAtPosition(p[0], p[1], h)) << p[0] << " " << p[1];
        EXPECT_EQ(h, 42);
    }
}

// Interpolation is bilinear over the cell (exact at the vertices) and
// getElevation the height of the cell triangle (cells split along Q-R) with
// that triangle's upward normal, both checked against heights computed here.
TEST_F(HeightFieldTest, InterpolationIsBilinearAndElevationFollowsTheCellTriangles)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        RandomField r(seed);
        double h = 0;
        for (int j = 0; j <= r.kCellsY; ++j) {
            for (int i = 0; i <= r.kCellsX; ++i) {
                ASSERT_TRUE(r.field->getInterpolatedHeightAtPosition(r.kX0 + i * r.kDx, r.kY0 + j * r.kDy, h));
                EXPECT_EQ(h, r.h(i, j));
            }
        }
        std::mt19937 random(seed + 100);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int n = 0; n < 200; ++n) {
            const int i = int(unit(random) * r.kCellsX), j = int(unit(random) * r.kCellsY);
            const double u = unit(random), v = unit(random);
            if (std::fabs(u + v - 1) < 1e-9)
                continue;
            const double x = r.kX0 + (i + u) * r.kDx, y = r.kY0 + (j + v) * r.kDy;
            const double hP = r.h(i, j), hQ = r.h(i + 1, j), hR = r.h(i, j + 1), hS = r.h(i + 1, j + 1);
            ASSERT_TRUE(r.field->getInterpolatedHeightAtPosition(x, y, h));
            const double bilinear = hP * (1 - u) * (1 - v) + hQ * u * (1 - v) + hR * (1 - u) * v + hS * u * v;
            EXPECT_NEAR(h, bilinear, 1e-13);

            // The plane of (P, Q, R) below the Q-R diagonal, of (Q, S, R) above it.
            double plane, dhdx, dhdy;
            if (u + v < 1) {
                plane = hP + u * (hQ - hP) + v * (hR - hP);
                dhdx = (hQ - hP) / r.kDx;
                dhdy = (hR - hP) / r.kDy;
            } else {
                plane = hS + (1 - u) * (hR - hS) + (1 - v) * (hQ - hS);
                dhdx = (hS - hR) / r.kDx;
                dhdy = (hS - hQ) / r.kDy;
            }
            double normal[3] = {0, 0, 0};
            EXPECT_NEAR(r.field->getElevation(x, y, normal, 2), plane, 1e-13);
            EXPECT_NEAR(r.field->getElevation(x, y, nullptr, 2), plane, 1e-13);
            const double len = std::sqrt(dhdx * dhdx + dhdy * dhdy + 1);
            EXPECT_NEAR(normal[0], -dhdx / len, 1e-12);
            EXPECT_NEAR(normal[1], -dhdy / len, 1e-12);
            EXPECT_NEAR(normal[2], 1 / len, 1e-12);
        }
    }
}

// Triangle 2c = (P, Q, R) and 2c + 1 = (Q, S, R) of cell c = i + j cellsX.
TEST_F(HeightFieldTest, TriangleCornersFollowTheCellSplit)
{
    RandomField r(11);
    const int i = 3, j = 2, c = i + j * r.kCellsX;
    double a[3], b[3], d[3], p[3];
    ASSERT_TRUE(r.field->getVerticesPosition(2 * c, a, b, d));
    ASSERT_TRUE(r.field->getVertexPosition(i, j, p));
    EXPECT_EQ(p[0], r.kX0 + i * r.kDx);
    EXPECT_EQ(p[2], r.h(i, j));
    EXPECT_EQ(a[2], r.h(i, j));
    EXPECT_EQ(b[2], r.h(i + 1, j));
    EXPECT_EQ(d[2], r.h(i, j + 1));
    ASSERT_TRUE(r.field->getVerticesPosition(2 * c + 1, a, b, d));
    EXPECT_EQ(a[2], r.h(i + 1, j));
    EXPECT_EQ(b[2], r.h(i + 1, j + 1));
    EXPECT_EQ(d[2], r.h(i, j + 1));
    EXPECT_EQ(b[0], r.kX0 + (i + 1) * r.kDx);
    EXPECT_EQ(b[1], r.kY0 + (j + 1) * r.kDy);

    // Index ranges and the height range over them.
    const double lo[2] = {r.kX0 + 1.1 * r.kDx, r.kY0 + 0.2 * r.kDy}, hi[2] = {r.kX0 + 2.5 * r.kDx, r.kY0 + 1.9 * r.kDy};
    int i0, i1, j0, j1;
    ASSERT_TRUE(r.field->getIndicesOfInterest(lo, hi, &i0, &i1, &j0, &j1));
    EXPECT_EQ(i0, 1);
    EXPECT_EQ(i1, 3);
    EXPECT_EQ(j0, 0);
    EXPECT_EQ(j1, 2);
    double expectedMin = 1e30, expectedMax = -1e30, mn = 0, mx = 0;
    for (int jj = j0; jj <= j1; ++jj)
        for (int ii = i0; ii <= i1; ++ii) {
            expectedMin = std::fmin(expectedMin, r.h(ii, jj));
            expectedMax = std::fmax(expectedMax, r.h(ii, jj));
        }
    EXPECT_EQ(r.field->getMinMaxElevation(lo, hi, &mn, &mx), expectedMax);
    EXPECT_EQ(mn, expectedMin);
    const double farLo[2] = {100, 100}, farHi[2] = {101, 101};
    EXPECT_FALSE(r.field->getIndicesOfInterest(farLo, farHi, &i0, &i1, &j0, &j1));
    mn = mx = 5;
    r.field->getMinMaxElevation(farLo, farHi, &mn, &mx);
    EXPECT_EQ(mn, 5);
}

// Smooth vertex normals of z = a sin(kx) cos(ky) sampled on ever finer
// grids approach the surface's normal (-dz/dx, -dz/dy, 1) / |.|: the error at
// the vertices and inside the cells (getSurfaceNormal at a point of the
// surface) falls as the cells shrink.
TEST_F(HeightFieldTest, VertexNormalsOfASinusoidApproachTheAnalyticNormal)
{
    const double a = 0.3, k = 1.3, side = 4;
    auto exact = [&](double x, double y, double out[3]) {
        const double gx = a * k * std::cos(k * x) * std::cos(k * y), gy = -a * k * std::sin(k * x) * std::sin(k * y);
        const double len = std::sqrt(gx * gx + gy * gy + 1);
        out[0] = -gx / len;
        out[1] = -gy / len;
        out[2] = 1 / len;
    };
    auto distance = [](const double u[3], const double v[3]) {
        return std::sqrt((u[0] - v[0]) * (u[0] - v[0]) + (u[1] - v[1]) * (u[1] - v[1]) + (u[2] - v[2]) * (u[2] - v[2]));
    };
    double previousVertexError = 1, previousCentreError = 1;
    for (int cells : {8, 16, 32, 64}) {
        const double d = side / cells;
        ZkArray<double> heights;
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i)
                heights.push_back(a * std::sin(k * i * d) * std::cos(k * j * d));
        ZkHeightField field(cells, cells, d, d, 0, 0, heights);
        double n0[3], n1[3], n2[3], expected[3];
        EXPECT_FALSE(field.getVerticesNormal(0, n0, n1, n2));
        field.computeVerticesNormal();
        double vertexError = 0, centreError = 0;
        for (int j = 1; j < cells - 1; ++j) {
            for (int i = 1; i < cells - 1; ++i) {
                const int t = 2 * (i + j * cells);
                ASSERT_TRUE(field.getVerticesNormal(t, n0, n1, n2));
                exact(i * d, j * d, expected);
                vertexError = std::fmax(vertexError, distance(n0, expected));
                double centre[3] = {(i + 0.25) * d, (j + 0.25) * d, 0};
                centre[2] = field.getElevation(centre[0], centre[1], nullptr, 1e9);
                double n[3];
                ASSERT_TRUE(field.getSurfaceNormal(t, centre, n));
                exact(centre[0], centre[1], expected);
                centreError = std::fmax(centreError, distance(n, expected));
            }
        }
        std::printf("sinusoid normals, %d cells: vertex error %.3e, centre error %.3e\n", cells, vertexError,
                    centreError);
        EXPECT_LT(vertexError, previousVertexError / 1.8);
        EXPECT_LT(centreError, previousCentreError / 1.8);
        previousVertexError = vertexError;
        previousCentreError = centreError;
    }
    EXPECT_LT(previousVertexError, 2e-3);
    EXPECT_LT(previousCentreError, 2e-3);

    // Flat: every normal is +z, wherever in the triangle.
    ZkHeightField flat(3, 3, 1, 1, 0.5);
    flat.computeVerticesNormal();
    double n[3];
    const double p[3] = {-0.2, -1.3, 0.5};
    ASSERT_TRUE(flat.getSurfaceNormal(1, p, n));
    EXPECT_EQ(n[2], 1);
}

TEST_F(HeightFieldTest, ThicknessSwitchesExtendedBoundsAndEmptyFieldsWarn)
{
    ZkHeightField field(2, 2, 1, 1, 0);
    EXPECT_TRUE(field.getUseExtendedBoundingBox());
    field.setSurfaceThickness(-0.1);
    EXPECT_TRUE(field.getUseExtendedBoundingBox());
    EXPECT_EQ(field.getSurfaceThickness(), -0.1);
    field.setSurfaceThickness(0);
    EXPECT_FALSE(field.getUseExtendedBoundingBox());
    field.setSurfaceThickness(NAN);
    EXPECT_TRUE(field.getUseExtendedBoundingBox());
    field.setUseExtendedBoundingBox(false);
    EXPECT_FALSE(field.getUseExtendedBoundingBox());

    Messages messages;
    ZkHeightField empty;
    empty.setUseExtendedBoundingBox(true);
    EXPECT_FALSE(empty.getUseExtendedBoundingBox());
    empty.setSurfaceThickness(1);
    EXPECT_EQ(empty.getSurfaceThickness(), 0);
    for (const char *name : {"setUseExtendedBoundingBox", "getUseExtendedBoundingBox", "setSurfaceThickness",
                             "getSurfaceThickness"})
        EXPECT_EQ(Messages::count(messages.warnings,
                                  std::string("ZkHeightField::") + name + ": call build() prior to this call.\n"),
                  1)
            << name;
    // An empty field has no elevation and no height anywhere.
    double h = 7;
    EXPECT_EQ(empty.getElevation(0, 0, nullptr, 1e9), -DBL_MAX);
    EXPECT_FALSE(empty.getHeightAtPosition(0, 0, h));
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(empty.getInterpolatedHeightAtPosition(0, 0, h));
    EXPECT_EQ(messages.warnings.size(), 4u);
}

TEST_F(HeightFieldTest, SetHeightsCopiesInPlaceOnlyAnArrayOfTheSameSize)
{
    ZkHeightField field(2, 1, 1, 1, 0);
    const double *storage = field.getHeights().data();
    Messages messages;
    ZkArray<double> tooMany(7, 1.0), withNan(6, 1.0);
    withNan[3] = NAN;
    field.setHeights(tooMany);
    field.setHeights(withNan);
    EXPECT_EQ(field.getHeightAt(0, 0), 0);
    ASSERT_EQ(messages.warnings.size(), 2u);
    EXPECT_EQ(messages.warnings[0], "ZkHeightField:setHeights() heights array have different sizes.\n");

    ZkArray<double> raised(6, 2.0);
    field.setHeights(raised);
    EXPECT_EQ(field.getHeights().data(), storage);
    // The collision module reads the heights in place; update() refreshes its range.
    EXPECT_EQ(field.getElevation(0.1, 0.1, nullptr, 10), 2);
    double lo = 0, hi = 0;
    field.getMinMaxElevation(&lo, &hi);
    EXPECT_EQ(hi, 0);
    field.update();
    field.getMinMaxElevation(&lo, &hi);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 2);
}

// Refused grids warn and change nothing: a field built before keeps its grid.
TEST_F(HeightFieldTest, BadGridsAndHeightsAreRefused)
{
    struct Case {
        const char *what;
        int cellsX, cellsY;
        double sizeX, sizeY, height;
    } cases[] = {{"no cell", 0, 2, 1, 1, 0},
                 {"negative cells", 2, -1, 1, 1, 0},
                 {"zero size", 2, 2, 0, 1, 0},
                 {"negative size", 2, 2, 1, -1, 0},
                 {"NaN size", 2, 2, NAN, 1, 0},
                 {"infinite size", 2, 2, 1, INFINITY, 0},
                 {"size overflowing the grid", 4, 4, 1e308, 1, 0},
                 {"cell count overflowing int", INT_MAX, 1, 1, 1, 0},
                 {"vertex count overflowing int", 65536, 65536, 1, 1, 0},
                 {"NaN height", 2, 2, 1, 1, NAN},
                 {"infinite height", 2, 2, 1, 1, -INFINITY}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Messages messages;
        ZkHeightField refused(c.cellsX, c.cellsY, c.sizeX, c.sizeY, c.height);
        EXPECT_EQ(refused.getLokcGeometry(), nullptr);
        EXPECT_TRUE(refused.getHeights().empty());
        ZkHeightField kept(3, 2, 1, 1, 0.5);
        EXPECT_FALSE(kept.build(c.cellsX, c.cellsY, c.sizeX, c.sizeY, c.height));
        int nx = 0, ny = 0;
        kept.getCellCount(&nx, &ny);
        EXPECT_EQ(nx, 3);
        EXPECT_EQ(kept.getElevation(0, 0, nullptr, 10), 0.5);
        EXPECT_EQ(messages.warnings.size(), 2u);
        EXPECT_EQ(Messages::count(messages.warnings, "ZkHeightField::build: "), 2);
        EXPECT_TRUE(messages.fatals.empty());
    }

    // Height arrays of the wrong size: fatal in both configurations; after
    // the report the constructed field is empty and a built one unchanged.
    Messages messages;
    ZkArray<double> five(5, 1.0);
    ZkHeightField wrong(2, 1, 1, 1, 0, 0, five);
    EXPECT_EQ(wrong.getLokcGeometry(), nullptr);
    ZkHeightField kept(2, 1, 1, 1, 0.25);
    EXPECT_FALSE(kept.build(2, 1, 1, 1, 0, 0, five));
    EXPECT_EQ(kept.getHeightAt(0, 0), 0.25);
    ASSERT_EQ(messages.fatals.size(), 2u);
    EXPECT_EQ(messages.fatals[0], "ZkHeightField::CONSTRUCTOR: size of height array must be "
                                  "(cellCountX+1)*(cellCountY+1).\n");
    EXPECT_EQ(messages.fatals[1], "ZkHeightField::build: size of height array must be "
                                  "(cellCountX+1)*(cellCountY+1).\n");

    // Non-finite origins and deformations change nothing either.
    kept.setOrigin(NAN, 0);
    kept.addDeformation(INFINITY, 1);
    double x, y;
    kept.getOrigin(&x, &y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(kept.getHeightAt(1, 1), 0.25);
    EXPECT_EQ(messages.warnings.size(), 2u);
}

// Bad indices and positions never leave the arrays.
TEST_F(HeightFieldTest, BadIndicesAndPositionsStayInsideTheArrays)
{
    ZkHeightField field(4, 2, 1, 1, 1);
    Messages messages;
    field.getHeightAt(-1, 0) = 99;      // the scratch value, not a height
    field.getHeightAt(0, 3) = 99;
    field.getHeightAt(INT_MAX, INT_MAX) = 99;
    const ZkHeightField &constant = field;
    EXPECT_EQ(constant.getHeightAt(5, 2), 0);
    for (double h : field.getHeights())
        EXPECT_EQ(h, 1);
    double a[3], b[3], c[3];
    EXPECT_FALSE(field.getVertexPosition(5, 0, a));
    EXPECT_FALSE(field.getVertexPosition(0, -1, a));
    EXPECT_FALSE(field.getVerticesPosition(16, a, b, c));
    EXPECT_FALSE(field.getVerticesPosition(-1, a, b, c));
    EXPECT_TRUE(field.getVerticesPosition(15, a, b, c));
    field.computeVerticesNormal();
    EXPECT_FALSE(field.getVerticesNormal(16, a, b, c));
    const double p[3] = {0, 0, 0};
    double n[3];
    EXPECT_FALSE(field.getSurfaceNormal(INT_MIN, p, n));
    EXPECT_EQ(reports(messages).size(), 10u);
    EXPECT_EQ(Messages::count(reports(messages), "ZkHeightField::getHeightAt: Invalid index.\n"), 4);

    // Positions: the vertex at or before the point along each axis; a point
    // off the grid on either axis, NaN or huge, answers false with the first
    // height. A point beyond the x edge does not wrap into the next row.
    field.getHeightAt(0, 1) = 5;
    const double off[][2] = {{3.5, -1}, {NAN, 0}, {0, NAN}, {1e300, 0}, {-1e300, 0}, {0, 1e20}, {-3.5, 0}};
    for (const auto &q : off) {
        double h = -7;
        EXPECT_FALSE(field.getHeightAtPosition(q[0], q[1], h)) << q[0] << " " << q[1];
        EXPECT_EQ(h, 1);
    }
    double h = 0;
    EXPECT_TRUE(field.getHeightAtPosition(-1.5, 0.5, h));
    EXPECT_EQ(h, 5);
    EXPECT_EQ(reports(messages).size(), 10u);
}

TEST_F(HeightFieldTest, NormalsGivenToTheFieldAreCopiedOrTaken)
{
    ZkHeightField field(1, 1, 1, 1, 0);
    double given[6][3];
    for (int k = 0; k < 6; ++k) {
        given[k][0] = 0;
        given[k][1] = k;
        given[k][2] = 1;
    }
    field.setVerticesNormal(given, true);
    given[4][1] = -1;
    double a[3], b[3], c[3];
    ASSERT_TRUE(field.getVerticesNormal(1, a, b, c));
    EXPECT_EQ(b[1], 4);
    // Taken: the field frees it through ZkMemory (the sanitizers see a leak or
    // a mismatched free otherwise).
    auto *owned = static_cast<double(*)[3]>(ZkMemory::create(sizeof given));
    std::memcpy(owned, given, sizeof given);
    field.setVerticesNormal(owned, false);
    field.setVerticesNormal(owned, false);
    ASSERT_TRUE(field.getVerticesNormal(1, a, b, c));
    EXPECT_EQ(b[1], -1);
    field.setVerticesNormal(nullptr, false);
    EXPECT_FALSE(field.getVerticesNormal(1, a, b, c));
    field.setVerticesNormal(given, true);
    // A build drops the normals of the previous grid.
    ASSERT_TRUE(field.build(3, 3, 1, 1, 0.0));
    EXPECT_FALSE(field.getVerticesNormal(1, a, b, c));
}

// The collision layer reads the heights in place: a field that collision
// geometries use is not built again; one that none uses is.
TEST_F(HeightFieldTest, FieldInUseIsNotBuiltAgain)
{
    auto *field = new ZkHeightField(2, 2, 1, 1, 0);
    ASSERT_TRUE(field->build(4, 3, 0.5, 0.5, 1.0));
    auto *geometry = new ZkCollisionGeometry(field);
    const double *storage = field->getHeights().data();
    LokcGeometry *grid = field->getLokcGeometry();
    Messages messages;
    EXPECT_FALSE(field->build(8, 8, 1, 1, 2.0));
    ZkArray<double> nine(9, 0.0);
    EXPECT_FALSE(field->build(2, 2, 1, 1, 0, 0, nine));
    EXPECT_EQ(Messages::count(messages.warnings, "the field is used by collision geometries"), 2);
    EXPECT_EQ(field->getLokcGeometry(), grid);
    EXPECT_EQ(field->getHeights().data(), storage);
    EXPECT_EQ(field->getElevation(0.1, 0.1, nullptr, 10), 1);
    delete geometry;
}

TEST_F(HeightFieldTest, BufferSizeIsSetForTheFourPrimitivePairs)
{
    int *sizes[] = {&gLokcBoxRGHeightFieldContactBufferSize, &gLokcSphereRGHeightFieldContactBufferSize,
                    &gLokcCylinderRGHeightFieldContactBufferSize, &gLokcCapsuleRGHeightFieldContactBufferSize};
    int saved[4];
    for (int k = 0; k < 4; ++k)
        saved[k] = *sizes[k];
    Messages messages;
    ZkHeightField::setDefaultPrimitiveBufferSize(0);
    EXPECT_EQ(*sizes[0], saved[0]);
    ASSERT_EQ(messages.fatals.size(), 1u);
    EXPECT_EQ(messages.fatals[0], "ZkHeightField::setDefaultPrimitiveBufferSize: buffer size must be larger than 0\n");
    ZkHeightField::setDefaultPrimitiveBufferSize(77);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(*sizes[k], 77);
        *sizes[k] = saved[k];
    }
}

// A 0.5 m sphere resting on a flat field rises onto a plateau of 0.3 m made
// by writing the heights under it, once update() has refreshed the field
// (its owners re-sort their models): it comes to rest with its centre 0.8 m
// up, within the 2e-3 m of contact compliance and tolerance.
TEST(HeightFieldScene, RestingSphereRisesWithTheEditedVertices)
{
    const bool owners = ZkCollisionGeometry::getAutomaticGeometryOwnerListMaintenance();
    ZkCollisionGeometry::setAutomaticGeometryOwnerListMaintenance(true);
    {
        acceptance::MessageCount messages;
        acceptance::Scene s;
        auto *field = new ZkHeightField(8, 8, 1, 1, 0);
        auto *ground = new ZkPart();
        ground->addGeometry(field, nullptr, nullptr, 1);
        s.universe->addEntity(ground);
        ZkPart *ball = s.sphere(0.5, 1, 0, 0, 0.5);
        s.step(acceptance::scaled(100, 60));
        EXPECT_NEAR(ball->getPosition()[2], 0.5, 2e-3);

        // The vertex under the sphere and its eight neighbours.
        for (int j = 3; j <= 5; ++j)
            for (int i = 3; i <= 5; ++i)
                field->getHeightAt(i, j) = 0.3;
        field->update();
        // The sphere fell asleep at rest; update() refreshes the field and
        // its owners only, so the host wakes what rests on the edit.
        EXPECT_FALSE(ball->isDynamicsAwake());
        ball->wakeDynamics(true);
        s.step(acceptance::scaled(300, 200));
        EXPECT_NEAR(ball->getPosition()[2], 0.8, 2e-3);
        EXPECT_NEAR(ball->getPosition()[0], 0, 1e-3);
        EXPECT_NEAR(ball->getPosition()[1], 0, 1e-3);
        EXPECT_LT(acceptance::speed(ball), 1e-2);
        EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
    }
    ZkCollisionGeometry::setAutomaticGeometryOwnerListMaintenance(owners);
}

} // namespace

} // namespace test_heightfield
