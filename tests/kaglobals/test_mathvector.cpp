/*
 * Checks the vector helpers of kamath on hand-worked values and on degenerate input. Normalising
 * returns the length and falls back to the x axis, and MakeOrthogonal is checked in each of its
 * branches. Triangle area must stay zero when rounding makes the squared area negative, and the
 * cross product and arithmetic must allow aliasing. KaRealSwap must refuse null pointers. That
 * test installs a capturing fatal handler, restores the previous one, and then expects different
 * text depending on KA_DEBUG.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamath.h"
#include "kaglobals/include/kamessage.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_mathvector {

namespace {

const KaReal kNaN = std::numeric_limits<KaReal>::quiet_NaN();

// Input vector, the length Normalize must return, and the vector it must leave in place.
struct NormalizeCase {
    KaVector3 v;
    KaReal length;
    KaVector3 unit;
};

TEST(MathVector, NormalizeReturnsLengthAndFallsBackToXForDegenerateVectors)
{
    const NormalizeCase cases[] = {
        {{3, 4, 0}, 5, {0.6, 0.8, 0}},
        {{0, 0, -2}, 2, {0, 0, -1}},
        {{0, 0, 0}, 0, {1, 0, 0}},
        {{kNaN, 1, 0}, 0, {1, 0, 0}},
    };
    // Both the zero vector and a vector containing NaN return length 0 and become (1, 0, 0).
    for (const NormalizeCase &c : cases) {
        // A mutable copy, because Normalize works in place and the cases are const.
        KaVector3 v = {c.v[0], c.v[1], c.v[2]};
        EXPECT_DOUBLE_EQ(KaVector3Normalize(v), c.length);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(v[i], c.unit[i], 1e-15) << "component " << i;
    }
}

TEST(MathVector, MakeOrthogonalGivesTheDocumentedUnitPerpendicular)
{
    struct Case {
        KaVector3 v, expected;
    } const cases[] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{0, 0, 2}, {-1, 0, 0}},  // n.z >= 0.5 branch
        {{0, 0, -1}, {1, 0, 0}},  // (−n.y, n.x, 0) vanishes: the normalise fallback
        {{0, 0, 0}, {0, 1, 0}},   // zero is treated as (1, 0, 0)
        {{3, 4, 0}, {-0.8, 0.6, 0}},
    };
    // For (3, 4, 0) the expected perpendicular is (−4, 3, 0)/5 = (−0.8, 0.6, 0).
    for (const Case &c : cases) {
        KaVector3 out;
        KaVector3MakeOrthogonal(out, c.v);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-15);
    }
    // A general vector, with no hand-worked result: only perpendicularity and unit length are
    // checked.
    const KaVector3 v = {0.3, -1.2, 2.5};
    KaVector3 out;
    KaVector3MakeOrthogonal(out, v);
    EXPECT_NEAR(KaVector3Dot(out, v), 0.0, 1e-15);
    EXPECT_NEAR(KaVector3Magnitude(out), 1.0, 1e-15);
}

TEST(MathVector, TriangleAreaIsHalfTheCrossProductAndZeroForParallelEdges)
{
    const KaVector3 a = {2, 0, 0}, b = {0, 3, 0}, c = {1, 1, 0};
    // a × b = (0, 0, 6), so the area is 6/2 = 3. Likewise a × c = (0, 0, 2), so the area is 1.
    EXPECT_DOUBLE_EQ(KaVector3TriangleArea(a, b), 3.0);
    EXPECT_DOUBLE_EQ(KaVector3TriangleArea(a, c), 1.0);
    // Parallel edges for which (a·a)(b·b) − (a·b)² rounds to −1.8e-15: a naive
    // square root would be NaN.
    const KaVector3 p = {-0.7312715117751976, 0.6948674738744653, 0.5275492379532281};
    const KaReal k = -1.4695858455634698;
    const KaVector3 q = {p[0] * k, p[1] * k, p[2] * k};
    // Must be exactly zero, not NaN.
    EXPECT_EQ(KaVector3TriangleArea(p, q), 0.0);
}

TEST(MathVector, CrossAndArithmeticFollowTheRightHandRuleAndAllowAliasing)
{
    KaVector3 x = {1, 0, 0};
    const KaVector3 y = {0, 1, 0};
    KaVector3 z;
    KaVector3Cross(z, x, y);
    EXPECT_EQ(z[0], 0.0);
    EXPECT_EQ(z[1], 0.0);
    EXPECT_EQ(z[2], 1.0);
    KaVector3Cross(x, x, y); // out aliases a: still x × y
    EXPECT_EQ(x[2], 1.0);
    EXPECT_EQ(x[0], 0.0);

    KaVector3 a = {1, 2, 3}, b = {4, 5, 6}, s;
    KaVector3Add(s, a, b);
    EXPECT_EQ(s[2], 9.0);
    KaVector3Subtract(s, a, b);
    EXPECT_EQ(s[0], -3.0);
    // 1·4 + 2·5 + 3·6 = 32.
    EXPECT_EQ(KaVector3Dot(a, b), 32.0);
    KaVector3Swap(a, b);
    EXPECT_EQ(a[0], 4.0);
    EXPECT_EQ(b[0], 1.0);

    KaVector4 q = {1, 2, 3, 4}, r = {1, 1, 1, 1}, d;
    EXPECT_EQ(KaVector4Dot(q, r), 10.0);
    KaVector4Subtract(d, q, r);
    EXPECT_EQ(d[3], 3.0);
    KaVectorZero(d, 4);
    EXPECT_EQ(d[0] + d[1] + d[2] + d[3], 0.0);
}

// Collects the fatal reports of the null-pointer swap test. It is cleared once at the start of
// that test.
std::string gFatal;
void captureFatal(int, const char *format, va_list args)
{
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    gFatal += text;
}

TEST(MathVector, RealSwapExchangesAndRefusesNullArguments)
{
    KaReal a = 1, b = 2;
    KaRealSwap(&a, &b);
    EXPECT_EQ(a, 2.0);
    EXPECT_EQ(b, 1.0);

    gFatal.clear();
    KaMessageHandler old = KaSetFatalErrorHandler(captureFatal);
    KaRealSwap(nullptr, &b);
    KaRealSwap(&a, nullptr);
    // Restores the previous handler so later tests do not report into this capture.
    KaSetFatalErrorHandler(old);
    // Both null calls leave a and b as they were after the first swap.
    EXPECT_EQ(a, 2.0);
    EXPECT_EQ(b, 1.0);
#if KA_DEBUG
    EXPECT_NE(gFatal.find("a != 0"), std::string::npos) << gFatal;
    EXPECT_NE(gFatal.find("b != 0"), std::string::npos) << gFatal;
#else
    EXPECT_TRUE(gFatal.empty());
#endif
}

} // namespace

} // namespace test_mathvector
