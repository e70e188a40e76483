/*
 * Checks ZkVector3's component-wise arithmetic and in-place updates, its exact comparisons,
 * normalize with and without a tolerance, computeOrthogonalAxes on fixed and seeded random inputs,
 * and the fatal message that cross reports when it writes onto one of its own arguments. Each TEST
 * builds its own vectors, so the tests share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "api/foundation/zkvector3.h"
#include "messagecapture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_vector3 {

using Zk::ZkReal;
using Zk::ZkVector3;

namespace {

// Checks each of the three components within tol and names any failing component, because
// EXPECT_EQ on whole vectors allows no tolerance.
void expectNear(const ZkVector3 &actual, const ZkVector3 &expected, ZkReal tol)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tol) << "component " << i;
}

TEST(ZkVector3, ArithmeticIsComponentWise)
{
    ZkVector3 a(1, 2, 3);
    const ZkVector3 b(-4, 0.5, 2);
    EXPECT_EQ(a + b, ZkVector3(-3, 2.5, 5));
    EXPECT_EQ(a - b, ZkVector3(5, 1.5, 1));
    EXPECT_EQ(-a, ZkVector3(-1, -2, -3));
    EXPECT_EQ(a * 2.0, ZkVector3(2, 4, 6));
    EXPECT_EQ(2.0 * a, a * 2.0);
    EXPECT_EQ(ZkVector3(2, 4, 8) / 4.0, ZkVector3(0.5, 1, 2));
    // Dot product traced: 1 * -4 + 2 * 0.5 + 3 * 2 = 3.
    EXPECT_EQ(a.dot(b), -4 + 1 + 6);
    // The squares 4 + 9 + 36 give 49 and a norm of exactly 7, so exact equality holds.
    EXPECT_EQ(ZkVector3(2, 3, 6).length2(), 49.0);
    EXPECT_EQ(ZkVector3(2, 3, 6).norm(), 7.0);
    EXPECT_EQ(a.distance(a + ZkVector3(0, 3, 4)), 5.0);

    // addScaled adds 2b in place: (1 - 8, 2 + 1, 3 + 4) = (-7, 3, 7).
    a.addScaled(2.0, b);
    EXPECT_EQ(a, ZkVector3(-7, 3, 7));
    // Subtracting b gives (-3, 2.5, 5), and adding ones then gives (-2, 3.5, 6).
    a -= b;
    a += ZkVector3(1, 1, 1);
    EXPECT_EQ(a, ZkVector3(-2, 3.5, 6));
    // minimize and maximize clamp each component on its own: the min with zeros keeps -2 and
    // zeroes the rest, then the max with (-1, -1, 1) lifts x to -1 and z to 1.
    a.minimize(ZkVector3(0, 0, 0));
    EXPECT_EQ(a, ZkVector3(-2, 0, 0));
    a.maximize(ZkVector3(-1, -1, 1));
    EXPECT_EQ(a, ZkVector3(-1, 0, 1));

    const ZkReal raw[3] = {7, 8, 9};
    ZkReal out[3];
    ZkVector3(raw).get(out);
    EXPECT_EQ(out[2], 9.0);
    EXPECT_EQ(ZkVector3().data()[1], 0.0);
    EXPECT_TRUE(ZkVector3().isZero());
    // isZero uses no tolerance, so a z of 1e-300 is enough to make the vector non-zero.
    EXPECT_FALSE(ZkVector3(0, -0.0, 1e-300).isZero());
    EXPECT_FALSE(ZkVector3(0, std::numeric_limits<ZkReal>::infinity(), 0).isFinite());
    // Equality is exact: this z differs from 1 by one unit in the last place.
    EXPECT_NE(ZkVector3(0, 0, 1), ZkVector3(0, 0, 1.0000000000000002));
}

TEST(ZkVector3, NormalizeLeavesZeroAndNaNAlone)
{
    ZkVector3 v(3, 0, 4);
    // normalize returns the old length, 5 for (3, 0, 4), and scales the vector to (0.6, 0, 0.8).
    EXPECT_EQ(v.normalize(), 5.0);
    expectNear(v, ZkVector3(0.6, 0, 0.8), 1e-15);

    ZkVector3 zero;
    EXPECT_EQ(zero.normalize(), 0.0);
    EXPECT_TRUE(zero.isZero());
    ZkVector3 nan(std::nan(""), 1, 0);
    // A NaN component makes it return 0 and leave the vector as it was, so y stays 1.
    EXPECT_EQ(nan.normalize(), 0.0);
    EXPECT_EQ(nan.y(), 1.0);

    ZkReal length = -1;
    ZkVector3 small(0, 1e-4, 0);
    // A length of 1e-4 does not exceed 1e-3, so the call returns false, sets length to 0 and
    // leaves the vector unchanged.
    EXPECT_FALSE(small.normalize(1e-3, length));
    EXPECT_EQ(length, 0.0);
    EXPECT_EQ(small, ZkVector3(0, 1e-4, 0));
    EXPECT_TRUE(small.normalize(1e-5, length));
    EXPECT_DOUBLE_EQ(length, 1e-4);
    EXPECT_DOUBLE_EQ(small.y(), 1.0);
    ZkVector3 atTolerance(0, 0, 2);
    EXPECT_FALSE(atTolerance.normalize(2.0, length)); // must exceed the tolerance
}

TEST(ZkVector3, OrthogonalAxesFormRightHandedFrames)
{
    ZkVector3 a, b;
    ZkVector3(0, 1, 0).computeOrthogonalAxes(a, b);
    EXPECT_EQ(a, ZkVector3(0, 0, 1));
    EXPECT_EQ(b, ZkVector3(1, 0, 0));
    // The zero vector takes the axes of (0, 1, 0) instead of dividing 0 by 0;
    // a vector whose squares underflow still gets unit axes.
    ZkVector3().computeOrthogonalAxes(a, b);
    EXPECT_EQ(a, ZkVector3(0, 0, 1));
    EXPECT_EQ(b, ZkVector3(1, 0, 0));
    // Squaring 1e-200 underflows to 0, yet the axes still come out as unit vectors.
    ZkVector3(1e-200, 0, 0).computeOrthogonalAxes(a, b);
    EXPECT_EQ(a, ZkVector3(0, 0, -1));

    std::mt19937_64 rng(23);
    std::uniform_real_distribution<ZkReal> u(-1, 1);
    for (int n = 0; n < 1000; ++n) {
        ZkVector3 v(u(rng), u(rng), u(rng));
        // Every third vector has x or y zeroed, chosen by whether n is even or odd.
        if (n % 3 == 0)
            v[n % 2] = 0.0; // vectors in the coordinate planes too
        if (v.normalize() == 0.0)
            continue;
        v.computeOrthogonalAxes(a, b);
        EXPECT_NEAR(a.length(), 1.0, 1e-15);
        EXPECT_NEAR(b.length(), 1.0, 1e-15);
        EXPECT_NEAR(a.dot(v), 0.0, 1e-15);
        EXPECT_NEAR(b.dot(v), 0.0, 1e-15);
        EXPECT_NEAR(a.dot(b), 0.0, 1e-15);
        ZkVector3 third;
        third.cross(a, b); // v, a, b right-handed: a × b = v
        expectNear(third, v, 1e-15);
    }
    // The outputs may be the vector itself.
    ZkVector3 v(0, 0, 1), other;
    // The first output is v itself, yet the result still comes from the input (0, 0, 1): (1, 0, 0)
    // × (0, 1, 0) gives it back.
    v.computeOrthogonalAxes(v, other);
    EXPECT_EQ(v, ZkVector3(1, 0, 0));
    EXPECT_EQ(other, ZkVector3(0, 1, 0));
}

TEST(ZkVector3, CrossOntoAnArgumentIsAFatalErrorInDebug)
{
    MessageCapture capture;
    ZkVector3 a(1, 0, 0);
    const ZkVector3 b(0, 1, 0);
    // a is both an argument and the target: (1, 0, 0) × (0, 1, 0) = (0, 0, 1).
    a.cross(a, b);
    // After a returning handler the product is still right.
    EXPECT_EQ(a, ZkVector3(0, 0, 1));
    if (kDebugBuild) {
        ASSERT_EQ(capture.fatals.size(), 1u);
        EXPECT_EQ(capture.fatals[0], "ZkVector3::cross: can't use this as a parameter\n");
    } else {
        EXPECT_TRUE(capture.fatals.empty());
    }
    ZkVector3 c;
    // a is now (0, 0, 1), so b × a = (1, 0, 0); c aliases neither argument, so no further fatal is
    // raised.
    c.cross(b, a);
    EXPECT_EQ(c, ZkVector3(1, 0, 0));
    EXPECT_EQ(capture.fatals.size(), kDebugBuild ? 1u : 0u);
}

} // namespace

} // namespace test_vector3
