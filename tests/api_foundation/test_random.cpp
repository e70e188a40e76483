#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "api/foundation/zkrandom.h"
#include "message_capture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_random {
using output_capture::MessageCapture;

namespace {

// The first output of MT19937 from the default seed 5489.
const double kFirstTwisterDraw = 3499211612.0 / 4294967295.0;

struct Moments {
    double mean;
    double deviation;
};

template <typename Draw>
Moments moments(int count, Draw draw)
{
    double sum = 0.0;
    double sumSquares = 0.0;
    for (int i = 0; i < count; ++i) {
        const double x = draw();
        sum += x;
        sumSquares += x * x;
    }
    const double mean = sum / count;
    return {mean, std::sqrt(sumSquares / count - mean * mean)};
}

// The quick generator's sequence, from its state at load.
struct QuickSequence {
    int state = 1;
    double next()
    {
        state = (state * 1093 + 18257) % 86436;
        return state / 86436.0;
    }
};

// Runs in a process of its own, so that the quick generator and the deviate
// cache are as the library loaded them; exits with the number of mismatches.
void checkQuickGeneratorFromLoad()
{
    int mismatches = 0;
    auto check = [&](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "mismatch: %s\n", what);
            ++mismatches;
        }
    };
    // A direction takes two draws: the azimuth, then the height.
    double v[3];
    Zk::ZkRandomDirection(v);
    const double q1 = 19350.0 / 86436.0;
    const double q2 = ((19350 * 1093 + 18257) % 86436) / 86436.0;
    double azimuth = std::atan2(v[0], v[2]);
    if (azimuth < 0.0)
        azimuth += 6.283185307179586;
    check(std::fabs(azimuth / 6.283185307179586 - q1) < 1e-12, "the first draw is 19350 / 86436");
    check(v[1] == 2.0 * q2 - 1.0, "the second draw gives the height");

    // ZkGasDev from an empty cache: both deviates of each accepted pair, the
    // one from w first and the one from u from the cache.
    QuickSequence quick;
    quick.next();
    quick.next();
    for (int pair = 0; pair < 50; ++pair) {
        double u, w, s;
        do {
            u = quick.next() - 0.5;
            w = quick.next() - 0.5;
            s = u * u + w * w;
        } while (s >= 0.25 || s == 0.0);
        const double factor = std::sqrt(-2.0 * std::log(4.0 * s) / s);
        check(Zk::ZkGasDev() == w * factor, "first deviate of a pair");
        check(Zk::ZkGasDev() == u * factor, "cached deviate of a pair");
    }
    std::exit(mismatches);
}

TEST(QuickGeneratorDeathTest, StartsFromStateOneAndPairsTheDeviates)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, not a fork
    EXPECT_EXIT(checkQuickGeneratorFromLoad(), ::testing::ExitedWithCode(0), "");
}

TEST(Twister, SeedRestartsTheStandardSequence)
{
    Zk::ZkRandomStaticSeed(5489);
    EXPECT_EQ(Zk::ZkRandom(1), kFirstTwisterDraw);
    std::vector<double> first;
    for (int i = 0; i < 5; ++i)
        first.push_back(Zk::ZkRandom(1));
    // The 10000th output from the default seed is the generator's published check value.
    Zk::ZkRandomStaticSeed(5489);
    for (int i = 0; i < 9999; ++i)
        Zk::ZkRandom(1);
    EXPECT_EQ(Zk::ZkRandom(4294967295.0), 4123659995.0);

    Zk::ZkRandomStaticSeed(5489);
    Zk::ZkRandom(1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Zk::ZkRandom(1), first[i]);
    Zk::ZkRandomStaticSeed(77);
    const double a = Zk::ZkRandom(1);
    Zk::ZkRandomStaticSeed(77);
    EXPECT_EQ(Zk::ZkRandom(1), a);
    EXPECT_NE(a, kFirstTwisterDraw);
}

TEST(Twister, UniformDrawsScaleTheFirstOutput)
{
    const double u = kFirstTwisterDraw;
    struct Case {
        const char *name;
        double (*draw)();
        double expected;
    };
    const Case cases[] = {
        {"ZkRandom(3)", [] { return Zk::ZkRandom(3); }, u * 3},
        {"ZkRandom(0)", [] { return Zk::ZkRandom(0); }, 0},
        {"ZkRandomSym(2)", [] { return Zk::ZkRandomSym(2); }, u * 4 - 2},
        {"ZkRandomInRange(2, 5)", [] { return Zk::ZkRandomInRange(2, 5); }, 2 + u * 3},
        {"ZkRandomFnLinear(10, 1)", [] { return Zk::ZkRandomFnLinear(10, 1); }, u * 2 - 1 + 10},
    };
    for (const Case &c : cases) {
        Zk::ZkRandomStaticSeed(5489);
        EXPECT_NEAR(c.draw(), c.expected, 1e-15 * (1 + std::fabs(c.expected))) << c.name;
    }
    // Ranges hold over many draws.
    for (int i = 0; i < 10000; ++i) {
        const double sym = Zk::ZkRandomSym(1);
        ASSERT_TRUE(sym >= -1 && sym <= 1) << sym;
        const double inRange = Zk::ZkRandomInRange(2, 5);
        ASSERT_TRUE(inRange >= 2 && inRange <= 5) << inRange;
    }
}

TEST(Twister, GaussianHasItsMeanAndDeviation)
{
    Zk::ZkRandomStaticSeed(5489);
    EXPECT_EQ(Zk::ZkRandomFnGaussian(3, 0), 3.0);
    EXPECT_EQ(Zk::ZkRandom(1), kFirstTwisterDraw); // nothing was drawn
    const Moments m = moments(100000, [] { return Zk::ZkRandomFnGaussian(2, 0.5); });
    // Standard errors 0.0016 and 0.0011.
    EXPECT_NEAR(m.mean, 2.0, 0.01);
    EXPECT_NEAR(m.deviation, 0.5, 0.01);
}

TEST(QuickGenerator, GasDevIsStandardNormal)
{
    const Moments m = moments(100000, [] { return Zk::ZkGasDev(); });
    EXPECT_NEAR(m.mean, 0.0, 0.01);
    EXPECT_NEAR(m.deviation, 1.0, 0.01);
}

TEST(QuickGenerator, PoissonCountsHaveMeanAndVarianceOfTheMean)
{
    // Mean 5 takes the product of uniforms, mean 100 the normal approximation
    // (whose rounding adds 1/12 to the variance).
    for (double mean : {5.0, 100.0}) {
        const Moments m = moments(20000, [mean] { return static_cast<double>(Zk::ZkPoisson(mean)); });
        EXPECT_NEAR(m.mean, mean, 0.02 * mean) << mean;
        EXPECT_NEAR(m.deviation * m.deviation, mean, 0.06 * mean) << mean;
    }
}

TEST(QuickGenerator, PoissonOfMeansWithoutCountsIsClear)
{
    MessageCapture capture;
    EXPECT_EQ(Zk::ZkPoisson(0), 0);
    EXPECT_EQ(Zk::ZkPoisson(-1), 0);
    EXPECT_EQ(capture.warningCount(), 0);
    // A NaN mean would never end the product loop.
    EXPECT_EQ(Zk::ZkPoisson(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(capture.warningCount(), 1);
    EXPECT_NE(capture.warnings().find("ZkPoisson: the mean is not a number"), std::string::npos);
    // Counts an int cannot hold saturate.
    EXPECT_EQ(Zk::ZkPoisson(1e12), INT_MAX);
    EXPECT_EQ(Zk::ZkPoisson(std::numeric_limits<double>::infinity()), INT_MAX);
    EXPECT_EQ(capture.warningCount(), 3);
    EXPECT_GT(Zk::ZkPoisson(1e9), 900000000);
}

TEST(RandomPoints, SphereAndDiscPointsReachEveryQuadrant)
{
    Zk::ZkRandomStaticSeed(1);
    int octants[8] = {};
    int quadrants[4] = {};
    for (int i = 0; i < 2000; ++i) {
        double x, y, z;
        Zk::ZkSphereRandom(&x, &y, &z);
        ASSERT_NEAR(x * x + y * y + z * z, 1.0, 1e-12);
        ++octants[(x < 0) + 2 * (y < 0) + 4 * (z < 0)];
        Zk::ZkDiscRandom(&x, &y);
        ASSERT_LE(x * x + y * y, 1.0);
        ++quadrants[(x < 0) + 2 * (y < 0)];
    }
    for (int n : octants)
        EXPECT_GT(n, 150); // 250 expected
    for (int n : quadrants)
        EXPECT_GT(n, 400); // 500 expected
}

TEST(RandomPoints, DirectionsAreUniformUnitVectors)
{
    // Uniform on the sphere: each component has mean 0 and mean square 1/3.
    const int count = 20000;
    double sum[3] = {}, squares[3] = {};
    for (int i = 0; i < count; ++i) {
        double v[3];
        Zk::ZkRandomDirection(v);
        ASSERT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0, 1e-12);
        for (int k = 0; k < 3; ++k) {
            sum[k] += v[k];
            squares[k] += v[k] * v[k];
        }
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(sum[k] / count, 0.0, 0.02) << k;
        EXPECT_NEAR(squares[k] / count, 1.0 / 3.0, 0.01) << k;
    }
}

TEST(RandomPoints, ConeVectorsStayWithinTheirAngleUniformly)
{
    // Over a cap of half-angle a, the height y is uniform on [cos a, 1].
    for (double angle : {0.0, 0.3, 1.2, 3.141592653589793}) {
        const double c = std::cos(angle);
        const int count = 20000;
        double sumY = 0.0;
        for (int i = 0; i < count; ++i) {
            double v[3];
            Zk::ZkRandomVector(v, angle);
            ASSERT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0, 1e-12);
            ASSERT_GE(v[1], c - 1e-12) << angle;
            sumY += v[1];
        }
        EXPECT_NEAR(sumY / count, 0.5 * (1.0 + c), 0.01 * (1.0 - c) + 1e-12) << angle;
    }
}

TEST(RandomPoints, TrianglePointsLieInsideAroundTheCentroid)
{
    const double a[3] = {1, 0, 0}, b[3] = {4, 1, 2}, c[3] = {0, 3, -1};
    const int count = 20000;
    double sum[3] = {};
    for (int i = 0; i < count; ++i) {
        double p[3];
        Zk::ZkRandomPointInTriangle(p, a, b, c);
        // Solve p - a = s (b - a) + t (c - a) in the plane of the triangle by
        // the normal equations of the two edges.
        double e1[3], e2[3], d[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = b[k] - a[k];
            e2[k] = c[k] - a[k];
            d[k] = p[k] - a[k];
        }
        auto dot = [](const double *x, const double *y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
        const double m11 = dot(e1, e1), m12 = dot(e1, e2), m22 = dot(e2, e2);
        const double r1 = dot(e1, d), r2 = dot(e2, d);
        const double det = m11 * m22 - m12 * m12;
        const double s = (r1 * m22 - r2 * m12) / det;
        const double t = (m11 * r2 - m12 * r1) / det;
        ASSERT_GE(s, -1e-12);
        ASSERT_GE(t, -1e-12);
        ASSERT_LE(s + t, 1.0 + 1e-12);
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(d[k], s * e1[k] + t * e2[k], 1e-12); // in the plane
            sum[k] += p[k];
        }
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(sum[k] / count, (a[k] + b[k] + c[k]) / 3.0, 0.02) << k;
}

TEST(RandomPoints, NullPointsWarnAndDrawNothing)
{
    MessageCapture capture;
    double x = 0, v[3] = {};
    Zk::ZkRandomStaticSeed(5489);
    Zk::ZkSphereRandom(&x, nullptr, &x);
    Zk::ZkDiscRandom(nullptr, &x);
    EXPECT_EQ(Zk::ZkRandom(1), kFirstTwisterDraw);
    Zk::ZkRandomVector(nullptr, 0.5);
    Zk::ZkRandomDirection(nullptr);
    Zk::ZkRandomPointInTriangle(v, v, nullptr, v);
    EXPECT_EQ(capture.warningCount(), 5);
    EXPECT_NE(capture.warnings().find("ZkRandomNumberGenerator::generateDisc: null point given"), std::string::npos);
}

TEST(RandomGeneratorObjects, OwnTheirTwister)
{
    Zk::ZkRandomNumberGenerator own;
    EXPECT_EQ(own.generate(1), kFirstTwisterDraw);
    own.seed(5489);
    EXPECT_EQ(own.generate(1), kFirstTwisterDraw);
}

} // namespace

} // namespace test_random
