#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "api/foundation/zkdelaunaytriangulation2d.h"
#include "api/foundation/zkinterpolatedfunction2d.h"
#include "api/foundation/zkmessages.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_interpolatedfunction2d {

using Zk::ZkDelaunayTriangulation2d;
using Zk::ZkInterpolatedFunction2d;
using Zk::ZkVector2;

namespace {

std::vector<std::string> gWarnings;
std::vector<std::string> gFatals;

void captureWarning(int level, const char *format, va_list args)
{
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    EXPECT_EQ(level, 0);
    gWarnings.push_back(text);
}
void returningFatal(int, const char *format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    gFatals.push_back(text);
}

int countContaining(const std::vector<std::string> &texts, const std::string &part)
{
    int n = 0;
    for (const std::string &t : texts)
        n += t.find(part) != std::string::npos;
    return n;
}

// Captures warnings and fatal errors (the fatal handler returns), and
// standard error, which must stay silent.
class Interpolation : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWarnings.clear();
        gFatals.clear();
        oldWarning = Zk::ZkSetWarningHandler(captureWarning);
        oldFatal = Zk::ZkSetFatalErrorHandler(returningFatal);
        std::fflush(stderr);
        char pattern[] = "/tmp/zk_interp_XXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        unlink(pattern);
        savedErr = dup(2);
        dup2(fd, 2);
        captured = fd;
    }
    void TearDown() override
    {
        std::fflush(stderr);
        dup2(savedErr, 2);
        close(savedErr);
        char text[512] = {0};
        EXPECT_EQ(pread(captured, text, sizeof text - 1, 0), 0) << "printed: " << text;
        close(captured);
        Zk::ZkSetWarningHandler(oldWarning);
        Zk::ZkSetFatalErrorHandler(oldFatal);
    }
    KaMessageHandler oldWarning, oldFatal;
    int savedErr = -1, captured = -1;
};

double plane(double x, double y) { return 0.75 - 2.5 * x + 1.25 * y; }

// Random samples of a plane in the unit square, with its corners so that the
// hull is the whole square.
void addPlaneSamples(ZkInterpolatedFunction2d &f, int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto &c : corners)
        f.add(c[0], c[1], plane(c[0], c[1]));
    for (int i = 4; i < n; ++i) {
        double x = u(random), y = u(random);
        f.add(x, y, plane(x, y));
    }
}

TEST_F(Interpolation, ReproducesAPlaneInsideTheHullAndExtrapolatesItBeyond)
{
    ZkInterpolatedFunction2d f;
    addPlaneSamples(f, 40, 7);
    ASSERT_TRUE(f.build());
    std::mt19937 random(11);
    std::uniform_real_distribution<double> inside(0.0, 1.0), outside(-4.0, 5.0);
    for (int i = 0; i < 200; ++i) {
        double x = inside(random), y = inside(random);
        EXPECT_NEAR(f.get(x, y), plane(x, y), 1e-12) << x << ", " << y;
    }
    for (int i = 0; i < 100; ++i) {
        double x = outside(random), y = outside(random);
        EXPECT_NEAR(f.get(x, y), plane(x, y), 1e-11) << x << ", " << y;
    }
    EXPECT_TRUE(gWarnings.empty());
}

TEST_F(Interpolation, SamplesAreReturnedAndEdgesBlendTheirEndsOnly)
{
    // Delaunay: (0,0) (1,0) (0,1) form a triangle ((3,3) lies outside its
    // circumcircle), the other triangle is (1,0) (3,3) (0,1).
    ZkInterpolatedFunction2d f;
    const double samples[4][3] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}, {3, 3, 10}};
    for (const auto &s : samples)
        f.add(s[0], s[1], s[2]);
    ASSERT_TRUE(f.build());
    for (const auto &s : samples)
        EXPECT_NEAR(f.get(s[0], s[1]), s[2], 1e-12);
    EXPECT_NEAR(f.get(0.2, 0.3), 0.2 * 1 + 0.3 * 2, 1e-12);   // plane z = x + 2y
    EXPECT_NEAR(f.get(0.25, 0.75), 0.25 * 1 + 0.75 * 2, 1e-12); // on the shared edge
    EXPECT_NEAR(f.get(4.0 / 3, 4.0 / 3), (1.0 + 2.0 + 10.0) / 3, 1e-12); // centroid of (1,0) (0,1) (3,3)
}

TEST_F(Interpolation, FiniteRectangleRefusesSamplesAndClampsQueries)
{
    // The y range is given high end first: samples and queries take it in
    // either order.
    ZkInterpolatedFunction2d f(0.0, 1.0, 1.0, 0.0);
    EXPECT_EQ(f.getMinY(), 1.0);
    f.add(1.5, 0.5, 7.0);
    f.add(0.5, -0.1, 7.0);
    f.add(NAN, 0.5, 7.0);
    EXPECT_EQ(countContaining(gWarnings, "ZkInterpolatedFunction2d::add: coordinates out of range.\n"), 3);
    gWarnings.clear();
    f.add(0, 0, 0);
    f.add(1, 0, 1);
    f.add(0, 1, 2);
    f.add(1, 1, 5);
    f.add(0.5, 0.5, 2);
    ASSERT_TRUE(f.build());
    EXPECT_DOUBLE_EQ(f.get(3.0, 0.25), f.get(1.0, 0.25));
    EXPECT_DOUBLE_EQ(f.get(-2.0, 0.75), f.get(0.0, 0.75));
    EXPECT_DOUBLE_EQ(f.get(0.25, 9.0), f.get(0.25, 1.0));
    EXPECT_DOUBLE_EQ(f.get(-1.0, -1.0), 0.0);
    EXPECT_TRUE(gWarnings.empty());
}

TEST_F(Interpolation, AddAfterBuildAndASecondBuildOnlyWarn)
{
    ZkInterpolatedFunction2d f;
    addPlaneSamples(f, 6, 3);
    ASSERT_TRUE(f.build());
    int hulls = ZkDelaunayTriangulation2d::m_numHulls;
    f.add(0.5, 0.5, 100.0);
    EXPECT_TRUE(f.build());
    EXPECT_EQ(gWarnings, (std::vector<std::string>{
                             "ZkInterpolatedFunction2d::add: table already built. Added data will not be considered.\n",
                             "ZkInterpolatedFunction2d::build: table already built.\n"}));
    EXPECT_NEAR(f.get(0.5, 0.5), plane(0.5, 0.5), 1e-12);
    EXPECT_EQ(ZkDelaunayTriangulation2d::m_numHulls, hulls);
}

TEST_F(Interpolation, CopiesOwnTheirTriangulations)
{
    int hulls = ZkDelaunayTriangulation2d::m_numHulls;
    ZkInterpolatedFunction2d *original = new ZkInterpolatedFunction2d(-1, 2, -1, 2);
    addPlaneSamples(*original, 12, 5);
    ASSERT_TRUE(original->build());
    ZkInterpolatedFunction2d copy(*original);
    EXPECT_EQ(ZkDelaunayTriangulation2d::m_numHulls, hulls + 2);
    EXPECT_NE(copy.getTriangulation(), original->getTriangulation());
    ZkInterpolatedFunction2d assigned;
    assigned.add(0, 0, 1);
    assigned = *original;
    EXPECT_EQ(ZkDelaunayTriangulation2d::m_numHulls, hulls + 3);
    EXPECT_EQ(assigned.getMaxX(), 2.0);
    delete original;
    EXPECT_EQ(ZkDelaunayTriangulation2d::m_numHulls, hulls + 2);
    EXPECT_NEAR(copy.get(0.3, 0.6), plane(0.3, 0.6), 1e-12);
    EXPECT_NEAR(assigned.get(0.3, 0.6), plane(0.3, 0.6), 1e-12);
    assigned = assigned;
    EXPECT_EQ(ZkDelaunayTriangulation2d::m_numHulls, hulls + 2);

    ZkInterpolatedFunction2d unbuilt;
    unbuilt.add(0, 0, 1);
    ZkInterpolatedFunction2d unbuiltCopy(unbuilt); // a copy of an unbuilt function stays unbuilt
    EXPECT_EQ(ZkDelaunayTriangulation2d::m_numHulls, hulls + 2);
    EXPECT_TRUE(gWarnings.empty());
}

TEST_F(Interpolation, TooFewSamplesFailWithQhullsMessageAndTheFunctionKeepsCollecting)
{
    int hulls = ZkDelaunayTriangulation2d::m_numHulls;
    ZkInterpolatedFunction2d f;
    f.add(0, 0, 0);
    f.add(1, 0, 1);
    f.add(2, 0, 2); // three collinear samples
    EXPECT_FALSE(f.build());
    EXPECT_EQ(countContaining(gWarnings, "qhull input error: not enough points(3) to construct initial simplex"), 1);
    EXPECT_EQ(countContaining(gWarnings, "While executing"), 0); // Qhull's context is not reported
    EXPECT_EQ(countContaining(gWarnings, "qhull terminated with errorcode 1"), KA_DEBUG ? 1 : 0);
    EXPECT_EQ(gWarnings.back(),
              "ZkInterpolatedFunction2d::build: an error occurred while trying to build the triangulation.\n");
    EXPECT_EQ(ZkDelaunayTriangulation2d::m_numHulls, hulls);
    gWarnings.clear();
    f.add(0, 1, 0);
    EXPECT_TRUE(f.build());
    EXPECT_EQ(ZkDelaunayTriangulation2d::m_numHulls, hulls + 1);
    EXPECT_TRUE(gWarnings.empty());
}

TEST_F(Interpolation, OptionsQhullRefusesFailTheBuild)
{
    const char *const refused[] = {"qhull d Zx", "delaunay d", "qhull d Qz Qx QJ Qbb Qs Qg Qm Qa"};
    for (const char *flags : refused) {
        SCOPED_TRACE(flags);
        gWarnings.clear();
        ZkInterpolatedFunction2d f;
        addPlaneSamples(f, 8, 1);
        f.getTriangulation()->setTriangulationFlags(flags);
        EXPECT_STREQ(f.getTriangulation()->getTriangulationFlags(), flags);
        EXPECT_FALSE(f.build());
        EXPECT_GE(countContaining(gWarnings, "qhull"), 1);
    }
    gWarnings.clear();
    ZkInterpolatedFunction2d none;
    EXPECT_FALSE(none.build()); // no samples at all
    EXPECT_EQ(gWarnings.back(),
              "ZkInterpolatedFunction2d::build: an error occurred while trying to build the triangulation.\n");
}

// Qhull does not survive a point that is not a number: such points, and
// points whose lifted value x² + y² overflows, are refused with one warning
// before Qhull runs, and the triangulation built before stays in use.
TEST_F(Interpolation, NonFinitePointsAreRefusedAndTheFormerTriangulationStays)
{
    ZkVector2 good[4] = {ZkVector2(0, 0), ZkVector2(1, 0), ZkVector2(1, 1), ZkVector2(0, 1)};
    ZkDelaunayTriangulation2d triangulation;
    ASSERT_TRUE(triangulation.build(4, good));
    int before[3];
    triangulation.locatePointInTriangulation(ZkVector2(0.25, 0.5), before, nullptr, nullptr, nullptr);
    const int hulls = ZkDelaunayTriangulation2d::m_numHulls;
    const double inf = HUGE_VAL;
    const struct {
        const char *name;
        ZkVector2 bad;
        int count;
        const char *warning;
    } cases[] = {
        {"NaN x", ZkVector2(NAN, 0.5), 4, "ZkDelaunayTriangulation2d::build: point 2 (nan, 0.5) is not finite or too large.\n"},
        {"infinite y", ZkVector2(0.5, inf), 4, "ZkDelaunayTriangulation2d::build: point 2 (0.5, inf) is not finite or too large.\n"},
        {"-infinite x", ZkVector2(-inf, 0), 4, "ZkDelaunayTriangulation2d::build: point 2 (-inf, 0) is not finite or too large.\n"},
        {"lifted value overflows", ZkVector2(1e200, 0), 4,
         "ZkDelaunayTriangulation2d::build: point 2 (1e+200, 0) is not finite or too large.\n"},
        {"negative count", ZkVector2(0.5, 0.5), -1, "ZkDelaunayTriangulation2d::build: no points (-1 given).\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZkVector2 points[4] = {good[0], good[1], c.bad, good[3]};
        gWarnings.clear();
        EXPECT_FALSE(triangulation.build(c.count, points));
        EXPECT_EQ(gWarnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(ZkDelaunayTriangulation2d::m_numHulls, hulls);
        int after[3];
        triangulation.locatePointInTriangulation(ZkVector2(0.25, 0.5), after, nullptr, nullptr, nullptr);
        EXPECT_EQ(std::vector<int>(after, after + 3), std::vector<int>(before, before + 3));
    }
    gWarnings.clear();
    EXPECT_FALSE(triangulation.build(4, nullptr));
    EXPECT_EQ(gWarnings, std::vector<std::string>{"ZkDelaunayTriangulation2d::build: no points (4 given).\n"});
    // A sample whose value is not finite never enters a function.
    ZkInterpolatedFunction2d f;
    gWarnings.clear();
    f.add(0.5, 0.5, NAN);
    f.add(0.5, 0.5, -inf);
    EXPECT_EQ(gWarnings, std::vector<std::string>(2, "ZkInterpolatedFunction2d::add: the value is not finite.\n"));
}

TEST_F(Interpolation, UnbuiltFunctionAndNotANumberGiveZero)
{
    ZkInterpolatedFunction2d f;
    addPlaneSamples(f, 6, 2);
    EXPECT_EQ(f.get(0.5, 0.5), 0.0);
    const char *text = "ZkDelaunayTriangulation2d::locatePointInTriangulation: no triangulation built.\n";
    EXPECT_EQ(countContaining(KA_DEBUG ? gFatals : gWarnings, text), 1);
    ASSERT_TRUE(f.build());
    gWarnings.clear();
    EXPECT_EQ(f.get(NAN, 0.5), 0.0);
    EXPECT_EQ(gWarnings, std::vector<std::string>{"ZkInterpolatedFunction2d::get: coordinates are not numbers.\n"});
    double far = f.get(1e300, -1e300); // no crash or hang for huge queries
    (void)far;
}

TEST_F(Interpolation, CollinearSamplesAreJoggledIntoThinTrianglesThatInterpolateAlongTheLine)
{
    // Qhull's joggle turns exactly collinear samples into a triangulation of
    // slivers. Each located triangle is exactly degenerate in the samples'
    // own coordinates, so the value comes from the edge projection, which is
    // linear along the line.
    ZkInterpolatedFunction2d f;
    for (int i = 0; i < 6; ++i)
        f.add(i, 2.0 * i, 3.0 * i);
    ASSERT_TRUE(f.build());
    for (double s : {0.0, 0.5, 2.25, 4.0}) {
        double z = f.get(s, 2.0 * s);
        EXPECT_NEAR(z, 3.0 * s, 1e-9) << s;
    }
}

TEST(Vector2, NormalizeReturnsTheFormerLengthAndLeavesZeroAlone)
{
    ZkVector2 v(3, 4);
    EXPECT_DOUBLE_EQ(v.normalize(), 5.0);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.y, 0.8);
    EXPECT_DOUBLE_EQ(ZkVector2(1, 2).cross(ZkVector2(3, 4)), -2.0);
    gFatals.clear();
    KaMessageHandler old = Zk::ZkSetFatalErrorHandler(returningFatal);
    ZkVector2 zero;
    EXPECT_EQ(zero.normalize(), 0.0);
    Zk::ZkSetFatalErrorHandler(old);
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);
    EXPECT_EQ(gFatals, KA_DEBUG ? std::vector<std::string>{"ZkVector2::normalize(): this has 0 norm.\n"}
                                : std::vector<std::string>{});
}

struct BarycentricCase {
    const char *name;
    ZkVector2 a, b, c, p;
    double wA, wB, wC;
};

TEST(Barycentric, WeightsOfRegularAndDegenerateTriangles)
{
    const BarycentricCase cases[] = {
        {"inside", {0, 0}, {2, 0}, {0, 2}, {0.5, 0.5}, 0.5, 0.25, 0.25},
        {"corner", {1, 1}, {3, 1}, {1, 4}, {3, 1}, 0, 1, 0},
        {"outside", {0, 0}, {1, 0}, {0, 1}, {2, 3}, -4, 2, 3},
        // Exactly collinear, order 1: projected onto AB (s = 0.5 is no
        // farther from the edge's end than t = 0.25).
        {"collinear AB", {0, 0}, {2, 0}, {4, 0}, {1, 0}, 0.5, 0.5, 0},
        // Projected onto AC: t = 0.75 lies nearer the end than s = 3.
        {"collinear AC", {0, 0}, {1, 1}, {4, 4}, {3, 3}, 0.25, 0, 0.75},
        // A zero-length edge AB: s = 0, so AC (t = 0.5) is used.
        {"zero edge", {1, 1}, {1, 1}, {3, 1}, {2, 1}, 0.5, 0, 0.5},
        // All three corners at one point: everything at A.
        {"one point", {1, 2}, {1, 2}, {1, 2}, {5, 5}, 1, 0, 0},
    };
    std::vector<std::string> ignored;
    KaMessageHandler old = Zk::ZkSetWarningHandler(nullptr);
    for (const BarycentricCase &c : cases) {
        SCOPED_TRACE(c.name);
        double wA = NAN, wB = NAN, wC = NAN;
        ZkDelaunayTriangulation2d::computeBarycentricCoords(c.a, c.b, c.c, c.p, &wA, &wB, &wC);
        EXPECT_NEAR(wA, c.wA, 1e-14);
        EXPECT_NEAR(wB, c.wB, 1e-14);
        EXPECT_NEAR(wC, c.wC, 1e-14);
        EXPECT_DOUBLE_EQ(wA + wB + wC, 1.0);
    }
    Zk::ZkSetWarningHandler(old);
}

TEST(Barycentric, SmallTrianglesFallUnderTheAbsoluteThreshold)
{
    // The degeneracy threshold is absolute (|cross| <= 1e-7): a well-shaped
    // triangle with legs of 1e-4 (cross 1e-8) is treated as degenerate and
    // ends in the edge projection, one weight 0.
    ZkVector2 a(0, 0), b(1e-4, 0), c(0, 1e-4), p(2e-5, 6e-5);
    double wA, wB, wC;
    KaMessageHandler old = Zk::ZkSetWarningHandler(nullptr);
    ZkDelaunayTriangulation2d::computeBarycentricCoords(a, b, c, p, &wA, &wB, &wC);
    Zk::ZkSetWarningHandler(old);
    EXPECT_NEAR(wA, 0.4, 1e-12); // projection onto AC: t = 0.6
    EXPECT_EQ(wB, 0.0);
    EXPECT_NEAR(wC, 0.6, 1e-12);
}

// The warning count is process-wide, so it is counted in a fresh process.
void narrowWarningsInFreshProcess()
{
    gWarnings.clear();
    Zk::ZkSetWarningHandler(captureWarning);
    double wA, wB, wC;
    for (int i = 0; i < 40; ++i)
        ZkDelaunayTriangulation2d::computeBarycentricCoords(ZkVector2(0, 0), ZkVector2(1, 0), ZkVector2(2, 0),
                                                            ZkVector2(0.5, 0), &wA, &wB, &wC);
    int narrow = countContaining(gWarnings, "triangle is very narrow. computed coordinates may not be correct!\n");
    int further = countContaining(gWarnings, "Further warnings will be suppressed.\n");
    bool lastIsFurther = !gWarnings.empty() && gWarnings.back().find("Further") != std::string::npos;
    std::fprintf(stderr, "narrow %d further %d last %d\n", narrow, further, lastIsFurther);
    std::exit(0);
}

TEST(BarycentricDeathTest, NarrowTriangleWarnsThirtyTimesThenFallsSilent)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(narrowWarningsInFreshProcess(), ::testing::ExitedWithCode(0), "narrow 30 further 1 last 1");
}

TEST_F(Interpolation, RepeatedBuildsReleaseEverything)
{
    // Run under the leak checker of the debug configuration: every build and
    // rebuild releases Qhull's state.
    int hulls = ZkDelaunayTriangulation2d::m_numHulls;
    std::vector<ZkVector2> points;
    std::mt19937 random(4);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < 30; ++i)
        points.push_back(ZkVector2(u(random), u(random)));
    ZkDelaunayTriangulation2d triangulation;
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(triangulation.build(int(points.size()), points.data()));
        int ids[3];
        bool outside = true;
        double distance = 1.0;
        triangulation.locatePointInTriangulation(points[5], ids, nullptr, &outside, &distance);
        EXPECT_TRUE(ids[0] == 5 || ids[1] == 5 || ids[2] == 5);
        EXPECT_FALSE(triangulation.build(2, points.data()));
    }
    EXPECT_EQ(ZkDelaunayTriangulation2d::m_numHulls, hulls);
}

} // namespace

} // namespace test_interpolatedfunction2d
