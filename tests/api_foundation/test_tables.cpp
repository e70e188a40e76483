/*
 * Tests of Zk::inRange, ZkTable1D and ZkTable2D. The table tests check that lookups interpolate
 * linearly or bilinearly inside the samples and hold the end values outside them, that inverse
 * lookups work on monotonic columns, and that bad, null or empty input is reported, refused or
 * answered with zero. Seeded random tables are checked against brute-force reference functions.
 * MessageCapture collects warnings and fatal messages, and the handlers return, so each call still
 * yields a value. Debug builds expect fatal reports for bad data and release builds expect none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "api/foundation/zkinrange.h"
#include "api/foundation/zktable1d.h"
#include "api/foundation/zktable2d.h"
#include "messagecapture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_tables {

using Zk::ZkTable1D;
using Zk::ZkTable2D;

namespace {

// A NaN query is expected to land in the held-end branch of a lookup, not to turn into a NaN
// result.
const double kNaN = std::nan("");

TEST(ZkInRange, BothEndsIncludedInEitherOrder)
{
    // inRange counts both ends and takes them in either order, so {5, 5, 5} is inside. A NaN in
    // the value or in a bound makes the test fail.
    const struct {
        double v, a, b;
        bool inside;
    } cases[] = {{1, 0, 2, true}, {1, 2, 0, true}, {0, 0, 2, true}, {2, 2, 0, true}, {3, 0, 2, false},
                 {-1, 2, 0, false}, {5, 5, 5, true}, {kNaN, 0, 2, false}, {1, kNaN, 2, false}};
    for (const auto &c : cases)
        EXPECT_EQ(Zk::inRange(c.v, c.a, c.b), c.inside) << c.v << " in " << c.a << ", " << c.b;
}

// Inside the samples the result is linear: at x = 2, s = (2 - 1) / (3 - 1) = 0.5, so y = 0.5·20 +
// 0.5·0 = 10. At x = 3.5 the result is halfway between 0 and 5, which is 2.5. Below x[0] the
// lookup holds 10, and above the last x or for NaN it holds 5.
TEST(ZkTable1D, InterpolatesBetweenSamplesAndHoldsTheEnds)
{
    const double x[] = {0, 1, 3, 4};
    const double y[] = {10, 20, 0, 5};
    const ZkTable1D table(4, x, y);
    const struct {
        double x, y;
    } cases[] = {{-5, 10}, {0, 10}, {0.5, 15}, {1, 20}, {2, 10}, {3, 0}, {3.5, 2.5}, {4, 5}, {100, 5}, {kNaN, 5}};
    for (const auto &c : cases)
        EXPECT_EQ(table.interp_y(c.x), c.y) << "x = " << c.x;

    const double one[] = {2}, oneY[] = {7};
    // With one point there is no segment, so every query, NaN included, returns that point's y.
    const ZkTable1D single(1, one, oneY);
    for (double v : {-1.0, 2.0, 3.0, kNaN})
        EXPECT_EQ(single.interp_y(v), 7.0);
}

TEST(ZkTable1D, MatchesABruteForcePiecewiseLinearFunction)
{
    // The fixed seed makes every run draw the same tables and queries.
    std::mt19937_64 rng(2142);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int run = 0; run < 50; ++run) {
        // Tables have from 2 to 21 points.
        const int n = 2 + run % 20;
        std::vector<double> x(n), y(n);
        for (int i = 0; i < n; ++i) {
            x[i] = u(rng);
            y[i] = u(rng);
        }
        std::sort(x.begin(), x.end());
        // Tables with repeated x are skipped, because the table needs x to strictly increase.
        if (std::adjacent_find(x.begin(), x.end()) != x.end())
            continue;
        const ZkTable1D table(n, x.data(), y.data());
        for (int k = 0; k < 100; ++k) {
            // The factor 1.2 lets queries fall outside [-10, 10], which exercises both held ends.
            const double v = 1.2 * u(rng);
            double expected;
            if (v <= x[0]) {
                expected = y[0];
            } else if (v >= x[n - 1]) {
                expected = y[n - 1];
            } else {
                int i = 0;
                // This loop ends because v lies strictly between x[0] and x[n-1].
                while (!(x[i] <= v && v <= x[i + 1]))
                    ++i;
                const double s = (v - x[i]) / (x[i + 1] - x[i]);
                expected = (1 - s) * y[i] + s * y[i + 1];
            }
            EXPECT_NEAR(table.interp_y(v), expected, 1e-12);
        }
    }
}

TEST(ZkTable1D, InverseLookupOnMonotonicColumns)
{
    const double x[] = {0, 1, 2, 3};
    // Inverse lookup on the decreasing column: v = 7 lies between 8 and 6, so x = 0 + (7 - 8) / (6
    // - 8) = 0.5. Values beyond the column hold its end x, so 9 gives 0 and -1 gives 3.
    const double down[] = {8, 6, 2, 0};
    const ZkTable1D decreasing(4, x, down);
    const double up[] = {0, 2, 6, 8};
    const ZkTable1D increasing(4, x, up);
    const struct {
        const ZkTable1D *table;
        double v, x;
    } cases[] = {
        {&decreasing, 9, 0},   {&decreasing, 8, 0}, {&decreasing, 7, 0.5}, {&decreasing, 6, 1},
        {&decreasing, 4, 1.5}, {&decreasing, 0, 3}, {&decreasing, -1, 3},
        {&increasing, -1, 0},  {&increasing, 4, 1.5}, {&increasing, 2, 1}, {&increasing, 9, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.table->interp_x(c.v), c.x) << "v = " << c.v;

    const double one[] = {2}, oneY[] = {7};
    EXPECT_EQ(ZkTable1D(1, one, oneY).interp_x(100), 2.0); // no direction: its x
}

TEST(ZkTable1D, UnbracketedValueExtendsTheLastSegment)
{
    const double x[] = {0, 1, 2};
    // No segment of y = {0, 10, 5} reaches 12, so the lookup extends the last one: x = 1 + (12 -
    // 10) / (5 - 10) = 0.6.
    const double y[] = {0, 10, 5};
    const ZkTable1D table(3, x, y);
    MessageCapture capture;
    EXPECT_DOUBLE_EQ(table.interp_x(12), 0.6);
    EXPECT_TRUE(std::isnan(table.interp_x(kNaN)));
    // In debug builds each of the two unbracketed lookups, 12 and NaN, produces one fatal report.
    if (kDebugBuild) {
        ASSERT_EQ(capture.fatals.size(), 2u);
        EXPECT_EQ(capture.fatals[0], "ZkTable1D::interp_x: interpolation error.\n");
    } else {
        EXPECT_TRUE(capture.fatals.empty());
    }
}

TEST(ZkTable1D, BadDataIsKeptOrRefusedAndEmptyLookupsGiveZero)
{
    MessageCapture capture;
    // The pairs (2, 1) and (1, 1) do not increase. The table keeps the data anyway and only
    // reports it.
    const double x[] = {0, 2, 1, 1, 3};
    const double y[] = {0, 2, 1, 5, 3};
    ZkTable1D table(5, x, y);
    EXPECT_FALSE(table.empty());
    if (kDebugBuild) {
        // One report per pair that does not increase: (2, 1) and (1, 1).
        ASSERT_EQ(capture.fatals.size(), 2u);
        EXPECT_EQ(capture.fatals[1], "ZkTable1D::checkVector: must have x[i] < x[i+1].\n");
    } else {
        EXPECT_TRUE(capture.fatals.empty());
    }
    const ZkTable1D kept = table;
    // Lookups outside the data return the first y (0) and the last y (3).
    EXPECT_EQ(table.interp_y(-1), 0.0); // lookups still answer within the data
    EXPECT_EQ(table.interp_y(10), 3.0);

    // A negative count or a null array is refused and leaves the table equal to kept. Each refusal
    // gives one warning, and the third one (null y) is left unchecked.
    table.set(-1, x, y);
    table.set(3, nullptr, y);
    table.set(3, x, nullptr);
    EXPECT_EQ(table, kept);
    ASSERT_EQ(capture.warnings.size(), 3u);
    EXPECT_EQ(capture.warnings[0], "ZkTable1D::set: negative point count -1; the table is unchanged.\n");
    EXPECT_EQ(capture.warnings[1], "ZkTable1D::set: null x or y values for 3 points; the table is unchanged.\n");

    // A count of zero with null arrays is accepted and empties the table.
    table.set(0, nullptr, nullptr);
    EXPECT_TRUE(table.empty());
    table = kept;
    table.clear();
    EXPECT_TRUE(table.empty());
    // The old reports are cleared so that only the two from the empty lookups are counted.
    capture.fatals.clear();
    EXPECT_EQ(table.interp_y(1), 0.0);
    EXPECT_EQ(table.interp_x(1), 0.0);
    if (kDebugBuild) {
        ASSERT_EQ(capture.fatals.size(), 2u);
        EXPECT_EQ(capture.fatals[0], "ZkTable1D::interp_y: table is empty.\n");
        EXPECT_EQ(capture.fatals[1], "ZkTable1D::interp_x: table is empty.\n");
    } else {
        EXPECT_TRUE(capture.fatals.empty());
    }
}

TEST(ZkTable1D, CopiesCompareEqualPointForPoint)
{
    const double x[] = {0, 1, 2}, y[] = {3, 4, 5}, y2[] = {3, 4, 5.5};
    const ZkTable1D a(3, x, y);
    ZkTable1D b(a);
    EXPECT_EQ(b, a);
    // 1.5 lies halfway between y values 4 and 5, so the result is 4.5.
    EXPECT_EQ(b.interp_y(1.5), 4.5);
    // Equality compares point by point, so a changed y or a shorter table makes the tables
    // unequal.
    b.set(3, x, y2);
    EXPECT_NE(b, a);
    b.set(2, x, y);
    EXPECT_NE(b, a);
    b = a;
    // Self-assignment must leave the table intact.
    b = b;
    EXPECT_EQ(b, a);
    EXPECT_NE(ZkTable1D(), a);
    // A default table equals one set with zero points.
    EXPECT_EQ(ZkTable1D(), ZkTable1D(0, nullptr, nullptr));
}

// z = a + b·x + c·y + d·x·y, which bilinear interpolation reproduces exactly.
double bilinear(double x, double y) { return 1.5 - 2 * x + 0.75 * y + 0.5 * x * y; }

TEST(ZkTable2D, ReproducesABilinearFunctionAndHoldsItBeyondTheGrid)
{
    std::mt19937_64 rng(242);
    std::uniform_real_distribution<double> u(-5, 5);
    for (int run = 0; run < 20; ++run) {
        // Across the 20 runs, nx = 1..5 and ny = 1..4 cover every pair exactly once, including
        // grids that are a single line or a single point.
        const int nx = 1 + run % 5, ny = 1 + (run / 5) % 4;
        std::vector<double> x(nx), y(ny), z;
        for (double &v : x)
            v = u(rng);
        for (double &v : y)
            v = u(rng);
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                z.push_back(bilinear(x[i], y[j]));
        const ZkTable2D table(nx, ny, x.data(), y.data(), z.data());
        EXPECT_EQ(table.zval(nx - 1, ny - 1), z.back());
        EXPECT_EQ(table.zrow(nx - 1)[0], z[(nx - 1) * ny]);
        for (int k = 0; k < 200; ++k) {
            // The factor 1.3 sends queries beyond the grid on either axis.
            const double qx = 1.3 * u(rng), qy = 1.3 * u(rng);
            // Beyond the grid the surface is held: the value at the clamped point.
            const double cx = std::min(std::max(qx, x.front()), x.back());
            const double cy = std::min(std::max(qy, y.front()), y.back());
            EXPECT_NEAR(table.interp_z(qx, qy), bilinear(cx, cy), 1e-12) << nx << " x " << ny;
        }
    }
}

TEST(ZkTable2D, GridLinesAndDegenerateGrids)
{
    const double x[] = {0, 1, 2};
    const double y[] = {0, 10};
    // Each row of z belongs to one x. At (1, 5) the row for x = 1 goes from 1 to 50, giving 25.5.
    // At (0.5, 10) the y = 10 column goes from 100 to 50, giving 75.
    const double z[] = {0, 100,   // x = 0
                        1, 50,    // x = 1
                        4, 0};    // x = 2
    const ZkTable2D table(3, 2, x, y, z);
    const struct {
        double x, y, z;
    } cases[] = {
        {0, 5, 50},     // x exactly x[0]: row 0 along y
        {-1, 20, 100},  // beyond both: row 0 held at its end
        {0.5, 0, 0.5},  // y exactly y[0]: column 0 along x
        {0.5, 10, 75},  // y exactly the last y: column 1 along x
        {1.5, -3, 2.5}, // below the y grid: column 0
        {1, 5, 25.5},   // x exactly x[1], inside
        {3, 5, 2},      // beyond the last x: row 2 along y
        {kNaN, 0, 4},   // a NaN coordinate counts as beyond the last value
        {0.5, kNaN, 75},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(table.interp_z(c.x, c.y), c.z) << "(" << c.x << ", " << c.y << ")";

    const double one[] = {1};
    const double column[] = {3, 7, 11};
    // With ny = 1, y is ignored: x = 1.5 lies halfway between 7 and 11, giving 9, and x = -1 is
    // held at 3.
    const ZkTable2D alongX(3, 1, x, one, column); // ny = 1: 1-D along x
    EXPECT_DOUBLE_EQ(alongX.interp_z(1.5, 99), 9);
    EXPECT_DOUBLE_EQ(alongX.interp_z(-1, -99), 3);
    const ZkTable2D alongY(1, 3, one, x, column); // nx = 1: 1-D along y
    // With nx = 1, y = 0.25 gives 3 + 0.25·(7 - 3) = 4, and y = 3 is held at 11.
    EXPECT_DOUBLE_EQ(alongY.interp_z(-5, 0.25), 4);
    EXPECT_DOUBLE_EQ(alongY.interp_z(5, 3), 11);
    const double single[] = {42};
    const ZkTable2D point(1, 1, one, one, single);
    EXPECT_EQ(point.interp_z(-3, 8), 42.0);
    EXPECT_EQ(point.interp_z(kNaN, kNaN), 42.0);
}

TEST(ZkTable2D, BadDataIsKeptOrRefusedAndEmptyLookupsGiveZero)
{
    MessageCapture capture;
    // x repeats 0 and y decreases, so debug builds report one fatal for each axis. The data is
    // kept anyway: zval(2, 1) is z[2·2 + 1] = 6.
    const double x[] = {0, 0, 1};
    const double y[] = {2, 1};
    const double z[] = {1, 2, 3, 4, 5, 6};
    ZkTable2D table(3, 2, x, y, z);
    if (kDebugBuild) {
        ASSERT_EQ(capture.fatals.size(), 2u);
        EXPECT_EQ(capture.fatals[0], "ZkTable2D::checkVector: must have x[i] < x[i+1].\n");
        EXPECT_EQ(capture.fatals[1], "ZkTable2D::checkVector: must have y[i] < y[i+1].\n");
    } else {
        EXPECT_TRUE(capture.fatals.empty());
    }
    EXPECT_EQ(table.zval(2, 1), 6.0); // kept
    // Only finiteness is checked for a lookup on the bad grid.
    EXPECT_TRUE(std::isfinite(table.interp_z(0.5, 1.5)));

    const ZkTable2D copy(table);
    ZkTable2D assigned;
    assigned = copy;
    EXPECT_EQ(assigned.zval(1, 0), 3.0);

    // A negative size, a null z or a null x is refused with a warning, and the table is left
    // unchanged.
    table.set(-1, 2, x, y, z);
    table.set(3, 2, x, y, nullptr);
    table.set(3, 2, nullptr, y, z);
    EXPECT_EQ(table.zval(2, 1), 6.0);
    ASSERT_EQ(capture.warnings.size(), 3u);
    EXPECT_EQ(capture.warnings[0], "ZkTable2D::set: negative grid size -1 x 2; the table is unchanged.\n");
    EXPECT_EQ(capture.warnings[1], "ZkTable2D::set: null grid or z values for 3 x 2 points; the table is unchanged.\n");

    // A zero-size axis with null arrays is accepted and empties the table.
    table.set(3, 0, x, nullptr, nullptr);
    EXPECT_TRUE(table.empty());
    table = copy;
    table.clear();
    EXPECT_TRUE(table.empty());
    capture.fatals.clear();
    EXPECT_EQ(table.interp_z(0.5, 1.5), 0.0);
    // A default-constructed table is empty too. In debug builds each of these two lookups gives
    // one fatal report.
    EXPECT_EQ(ZkTable2D().interp_z(0, 0), 0.0);
    if (kDebugBuild) {
        ASSERT_EQ(capture.fatals.size(), 2u);
        EXPECT_EQ(capture.fatals[0], "ZkTable2D::interp_z: table is empty.\n");
    } else {
        EXPECT_TRUE(capture.fatals.empty());
    }
}

} // namespace

} // namespace test_tables
