/*
 * Checks the 3×3 matrix routines of kamath against hand-worked results: Euler angle conversions in
 * both directions, general and symmetric inversion, LU decomposition with row exchanges, column
 * swaps, tolerance comparison and validity tests. A matrix is a flat array of nine reals read row
 * by row, so element i is row i / 3, column i % 3. Tests that expect warnings or fatal reports use
 * the Matrix3Messages fixture. SetUp installs capturing sinks and TearDown puts the previous ones
 * back. The checks on fatal text differ depending on whether KA_DEBUG is set at build time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamath.h"
#include "kaglobals/include/kamessage.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_mathmatrix3 {

namespace {

const KaReal kPi = 3.14159265358979323846;
// Used to show that inversion, tolerance comparison and the orientation test all reject a NaN
// element.
const KaReal kNaN = std::numeric_limits<KaReal>::quiet_NaN();

// Absolute tolerance per element, so a tol of 0 demands exact equality. The failure message names
// row and column; for example, element 5 prints as 1,2.
void expectMatrix3(const KaMatrix3 a, const KaMatrix3 b, KaReal tol)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "element " << i / 3 << "," << i % 3;
}

// Captures warnings (level 12 needs the threshold raised) and fatal reports,
// restoring the previous sinks and handlers afterwards.
std::vector<std::string> gWarnings;
// Accumulates every fatal report of a test, so checks search it with find rather than compare it
// whole.
std::string gFatal;
// Each call appends one entry. The symmetric-inversion test shows that a single warning arrives as
// two calls, the prefix and then the text.
void captureWarning(int, const char *text) { gWarnings.push_back(text); }
// vsnprintf truncates a report longer than 255 characters instead of overflowing the buffer.
void captureFatal(int, const char *format, va_list args)
{
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    gFatal += text;
}

class Matrix3Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWarnings.clear();
        gFatal.clear();
        // Keeps the sink and handler returned here so that TearDown can restore them. Without
        // that, later tests would keep writing into these globals.
        oldSink = KaSetWarningOutput(captureWarning);
        oldFatal = KaSetFatalErrorHandler(captureFatal);
        // Read before the level is raised, so TearDown restores the caller's level and not 12.
        oldLevel = KaGetWarningLevel();
        KaSetWarningLevel(12);
    }
    void TearDown() override
    {
        KaSetWarningOutput(oldSink);
        KaSetFatalErrorHandler(oldFatal);
        KaSetWarningLevel(oldLevel);
    }
    // The text part of the last warning (each message is prefix then text).
    std::string lastWarning() const { return gWarnings.empty() ? "" : gWarnings.back(); }
    // Previous sink, handler and warning level, saved in SetUp and restored in TearDown.
    KaOutputFunction oldSink;
    KaMessageHandler oldFatal;
    int oldLevel;
};

// The elementary rotations are multiplied in the order X(a1)·Y(a2)·Z(a3). A 1e-15 tolerance allows
// only rounding differences.
TEST(MathMatrix3, EulerMatrixIsTheProductOfTheElementaryRotations)
{
    const KaReal a1 = 0.3, a2 = -0.7, a3 = 1.1;
    KaMatrix3 x, y, z, xy, xyz, m;
    KaMatrix3MakeRotationX(x, a1);
    KaMatrix3MakeRotationY(y, a2);
    KaMatrix3MakeRotationZ(z, a3);
    KaMatrix3Multiply(xy, x, y);
    KaMatrix3Multiply(xyz, xy, z);
    KaMatrix3FromEulerAngles(m, a1, a2, a3);
    expectMatrix3(m, xyz, 1e-15);

    // Hand-worked: X(π/2) has rows (1, 0, 0), (0, 0, −1), (0, 1, 0).
    const KaMatrix3 x90 = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    KaMatrix3FromEulerAngles(m, kPi / 2, 0, 0);
    expectMatrix3(m, x90, 1e-15);
}

TEST(MathMatrix3, ToEulerAnglesInvertsFromEulerAnglesAndHandlesGimbalLock)
{
    struct Case {
        KaVector3 in, out;
    } const cases[] = {
        {{0.3, -0.7, 1.1}, {0.3, -0.7, 1.1}},
        {{-2.0, 1.2, 3.0}, {-2.0, 1.2, 3.0}},
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
        // a2 = ±π/2: only a3 ∓ a1 is determined; a1 becomes 0.
        {{0.4, kPi / 2, 1.0}, {0.0, kPi / 2, 0.6}},
        {{0.4, -kPi / 2, 1.0}, {0.0, -kPi / 2, 1.4}},
    };
    // Round trip from angles to matrix and back. At a2 = π/2 the expected a3 is 1.0 − 0.4 = 0.6;
    // at −π/2 it is 1.0 + 0.4 = 1.4.
    for (const Case &c : cases) {
        KaMatrix3 m;
        KaMatrix3FromEulerAngles(m, c.in[0], c.in[1], c.in[2]);
        KaVector3 out;
        KaMatrix3ToEulerAngles(m, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.out[i], 1e-7) << "angle " << i << " of " << c.in[0] << ","
                                                << c.in[1] << "," << c.in[2];
    }
}

TEST(MathMatrix3, ToEulerAnglesStaysFiniteWhenRoundingPushesSinePastOne)
{
    KaMatrix3 m;
    KaMatrix3FromEulerAngles(m, 0, -kPi / 2, 0);
    // Sets the element the middle angle is read from to the next double above 1. std::asin of such
    // a value is NaN, yet the test requires −π/2 and finite outer angles.
    m[2] = std::nextafter(1.0, 2.0);
    KaVector3 out;
    KaMatrix3ToEulerAngles(m, out);
    EXPECT_NEAR(out[1], -kPi / 2, 1e-15);
    EXPECT_TRUE(std::isfinite(out[0]) && std::isfinite(out[2]));
}

TEST(MathMatrix3, InvertGivesTheHandWorkedInverseAndRefusesSingularOrNaN)
{
    // det = 1·(0 − 24) − 2·(0 − 20) + 3·(0 − 5) = −24 + 40 − 15 = 1. The inverse is therefore the
    // adjugate itself, with first row (−24, 18, 5).
    KaMatrix3 m = {1, 2, 3, 0, 1, 4, 5, 6, 0}; // det 1
    const KaMatrix3 inverse = {-24, 18, 5, 20, -15, -4, -5, 4, 1};
    EXPECT_EQ(KaMatrix3Invert(m), 1);
    expectMatrix3(m, inverse, 1e-13);

    // Row 1 is twice row 0, so the determinant is zero.
    const KaMatrix3 singular = {1, 2, 3, 2, 4, 6, 1, 0, 1};
    const KaMatrix3 withNaN = {1, 0, 0, 0, kNaN, 0, 0, 0, 1};
    // After a refused inversion the input must be left as it was. Only elements 0 and 3 are
    // compared, because the NaN at element 4 never compares equal to itself.
    for (const KaReal *bad : {singular, withNaN}) {
        KaMatrix3 s;
        KaMatrix3Copy(s, bad);
        EXPECT_EQ(KaMatrix3Invert(s), 0);
        EXPECT_EQ(s[0], bad[0]);
        EXPECT_EQ(s[3], bad[3]);
    }
}

TEST_F(Matrix3Messages, SymmetricInvertInvertsExactlySymmetricMatricesOnly)
{
    // Tridiagonal (2, 1): det 4, inverse ¼·[[3, −2, 1], [−2, 4, −2], [1, −2, 3]].
    KaMatrix3 m = {2, 1, 0, 1, 2, 1, 0, 1, 2};
    // A quarter of the adjugate; for example, 3/4 = 0.75 on the corners.
    const KaMatrix3 inverse = {0.75, -0.5, 0.25, -0.5, 1, -0.5, 0.25, -0.5, 0.75};
    EXPECT_EQ(KaMatrix3SymmetricInvert(m), 1);
    expectMatrix3(m, inverse, 1e-15);
    EXPECT_TRUE(gWarnings.empty());

    // Elements (0,1) and (1,0) differ only by 1e-15, and the matrix is still refused. The symmetry
    // test therefore takes no tolerance.
    KaMatrix3 asym = {2, 1, 0, 1 + 1e-15, 2, 1, 0, 1, 2};
    EXPECT_EQ(KaMatrix3SymmetricInvert(asym), 0);
    // A refused matrix is left unchanged.
    EXPECT_EQ(asym[0], 2.0);
    EXPECT_EQ(lastWarning(),
              "KaMatrix3SymmetricInvert - the input matrix is asymmetric - use KaMatrix3Invert.\n");

    KaMatrix3 singular = {1, 1, 0, 1, 1, 0, 0, 0, 1};
    EXPECT_EQ(KaMatrix3SymmetricInvert(singular), 0);
    EXPECT_EQ(singular[0], 1.0);
    EXPECT_EQ(lastWarning(), "KaMatrix3SymmetricInvert - unable to invert a singular matrix.\n");
    // The entry before the text is the prefix, carrying the warning level set in SetUp.
    ASSERT_GE(gWarnings.size(), 2u);
    EXPECT_EQ(gWarnings[gWarnings.size() - 2], "ZkWarning{12}: ");
}

TEST(MathMatrix3, SymmetricInvertRowsWritesIntoRowsOfALargerMatrix)
{
    const KaMatrix3 m = {2, 1, 0, 1, 2, 1, 0, 1, 2};
    KaMatrix4 out = {0};
    out[3] = out[7] = out[11] = 9; // the fourth column is not touched
    // The three row pointers are four reals apart, so the inverse fills the first three columns of
    // the 4×4 rows.
    KaMatrix3SymmetricInvertRows(m, out, out + 4, out + 8);
    const KaMatrix3 inverse = {0.75, -0.5, 0.25, -0.5, 1, -0.5, 0.25, -0.5, 0.75};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(out[i * 4 + j], inverse[i * 3 + j], 1e-15);
    // 9 + 9 + 9: all three fourth-column elements kept their marker.
    EXPECT_EQ(out[3] + out[7] + out[11], 27.0);
}

// Applies the row exchanges a pivot code records: 1 rows 0-1, 2 rows 0-2, then
// +3 rows 1-2.
void permute(KaMatrix3 pm, const KaMatrix3 m, int code)
{
    KaMatrix3Copy(pm, m);
    auto swap = [pm](int a, int b) {
        for (int c = 0; c < 3; ++c)
            std::swap(pm[a * 3 + c], pm[b * 3 + c]);
    };
    // code % 3 picks the first exchange, and code ≥ 3 adds the rows 1-2 exchange. For example,
    // code 4 swaps rows 0-1 and then rows 1-2.
    if (code % 3 == 1)
        swap(0, 1);
    else if (code % 3 == 2)
        swap(0, 2);
    if (code >= 3)
        swap(1, 2);
}

TEST(MathMatrix3, LUDecomposeFactorsThePermutedMatrix)
{
    struct Case {
        KaMatrix3 m;
        int code;
    } const cases[] = {
        {{4, 3, 2, 2, 1, 3, 3, 2, 1}, 0},
        {{0, 1, 2, 3, 4, 5, 6, 7, 9}, 1}, // zero pivot: rows 0 and 1
        {{0, 1, 2, 0, 3, 4, 5, 6, 7}, 2}, // rows 0 and 2
        {{1, 2, 3, 2, 4, 7, 1, 1, 1}, 3}, // vanishing 2x2 minor: rows 1 and 2
        {{0, 0, 5, 1, 2, 3, 4, 1, 2}, 4}, // both
    };
    // For each case, L must be unit lower triangular and U upper triangular. L·U must equal the
    // matrix after the reported row exchanges, and scale[r] must be 1 over the largest magnitude
    // in permuted row r.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        KaMatrix3 L, U, LU, pm;
        KaVector3 scale;
        // Starting at −1 makes a routine that never writes the code fail the check.
        int code = -1;
        KaMatrix3LUDecompose(L, U, c.m, &code, scale);
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(L[0] == 1 && L[4] == 1 && L[8] == 1 && L[1] == 0 && L[2] == 0 && L[5] == 0);
        EXPECT_TRUE(U[3] == 0 && U[6] == 0 && U[7] == 0);
        KaMatrix3Multiply(LU, L, U);
        permute(pm, c.m, code);
        expectMatrix3(LU, pm, 1e-14);
        for (int r = 0; r < 3; ++r) {
            KaReal big = 0;
            for (int k = 0; k < 3; ++k)
                big = std::fmax(big, std::fabs(pm[r * 3 + k]));
            EXPECT_DOUBLE_EQ(scale[r], 1.0 / big);
        }
    }

    // Hand-worked factors of the first exchange case.
    KaMatrix3 L, U;
    KaVector3 scale;
    int code;
    // Rows 0 and 1 are exchanged, giving (3,4,5), (0,1,2), (6,7,9). Then l20 = 6/3 = 2 leaves
    // (0,−1,−1), and l21 = −1/1 = −1 leaves (0,0,1).
    KaMatrix3LUDecompose(L, U, cases[1].m, &code, scale);
    const KaMatrix3 Lh = {1, 0, 0, 0, 1, 0, 2, -1, 1}, Uh = {3, 4, 5, 0, 1, 2, 0, 0, 1};
    expectMatrix3(L, Lh, 1e-15);
    expectMatrix3(U, Uh, 1e-15);
}

TEST_F(Matrix3Messages, LUDecomposeOfZeroMatrixIsFiniteAndNullPivotCodeIsTolerated)
{
    const KaMatrix3 zero = {0};
    KaMatrix3 L, U;
    KaVector3 scale;
    int code = -1;
    // No exchange is reported and U stays zero. L is the identity, whose diagonal elements 0, 4
    // and 8 are exactly those with i % 4 == 0. The scale is 0 rather than 1/0.
    KaMatrix3LUDecompose(L, U, zero, &code, scale);
    EXPECT_EQ(code, 0);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(U[i], 0.0);
        EXPECT_EQ(L[i], i % 4 == 0 ? 1.0 : 0.0);
    }
    EXPECT_EQ(scale[0], 0.0);

    const KaMatrix3 m = {0, 1, 2, 3, 4, 5, 6, 7, 9};
    // A null code pointer still yields the exchanged factorisation. A fatal report naming
    // SwappedRow is expected only in KA_DEBUG builds.
    KaMatrix3LUDecompose(L, U, m, nullptr, scale);
    EXPECT_EQ(U[0], 3.0); // factored with the exchange all the same
#if KA_DEBUG
    EXPECT_NE(gFatal.find("SwappedRow != 0"), std::string::npos) << gFatal;
#else
    EXPECT_TRUE(gFatal.empty());
#endif
}

TEST_F(Matrix3Messages, SwapColumnsExchangesWarnsOnEqualAndRefusesOutOfRange)
{
    KaMatrix3 m = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    KaMatrix3SwapColumns(m, 0, 2);
    const KaMatrix3 swapped = {3, 2, 1, 6, 5, 4, 9, 8, 7};
    expectMatrix3(m, swapped, 0);
    EXPECT_TRUE(gWarnings.empty());

    // Equal columns produce a warning and leave the matrix as it was.
    KaMatrix3SwapColumns(m, 1, 1);
    expectMatrix3(m, swapped, 0);
    EXPECT_EQ(lastWarning(), "KaMatrix3SwapColumns - col1 and col2 are equal - no effect.\n");

    // Column indices 3 and −1 are both out of range, and neither call changes the matrix.
    KaMatrix3SwapColumns(m, 3, 0);
    KaMatrix3SwapColumns(m, 0, -1);
    expectMatrix3(m, swapped, 0);
#if KA_DEBUG
    EXPECT_NE(gFatal.find("col1 < 3"), std::string::npos) << gFatal;
    EXPECT_NE(gFatal.find("col2 < 3"), std::string::npos) << gFatal;
#else
    EXPECT_TRUE(gFatal.empty());
#endif
}

TEST(MathMatrix3, ToleranceComparisonIsAbsoluteNearZeroAndRelativeElsewhere)
{
    struct Case {
        KaReal x, y, tol;
        int equal;
    } const cases[] = {
        {0, 5e-4, 1e-3, 1},       {0, -2e-3, 1e-3, 0},   {1, 1 + 5e-4, 1e-3, 1},
        {1, 1 + 2e-3, 1e-3, 0},   {1000, 1000.5, 1e-3, 1}, {1000, 1002, 1e-3, 0},
        {1e-4, 5e-4, 1e-3, 1},    // reference below tol: absolute test on y
        {1, kNaN, 1e-3, 0},       {0, kNaN, 1e-3, 0},
    };
    // Near zero the difference is absolute: 0 against 5e-4 passes. Elsewhere it is relative: 1000
    // against 1000.5 is 5e-4 apart and passes, while 1000 against 1002 is 2e-3 apart and fails.
    // NaN never compares equal.
    for (const Case &c : cases)
        EXPECT_EQ(KaRealEqualWithin(c.x, c.y, c.tol), c.equal) << c.x << " vs " << c.y;
}

TEST(MathMatrix3, ValidityTestsApplyTheToleranceToEveryElement)
{
    KaMatrix3 m = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(KaMatrix3IsIdentity(m, 1e-3), 1);
    // An off-diagonal 5e-4 is within the absolute tolerance of 1e-3.
    m[5] = 5e-4;
    EXPECT_EQ(KaMatrix3IsIdentity(m, 1e-3), 1);
    // 1.002 on the diagonal is 2e-3 away from 1 in relative terms, so the identity test fails.
    m[8] = 1.002;
    EXPECT_EQ(KaMatrix3IsIdentity(m, 1e-3), 0);

    KaMatrix3 r;
    KaMatrix3FromEulerAngles(r, 0.3, -0.7, 1.1);
    EXPECT_EQ(KaMatrix3IsValidOrientation(r, 1e-12), 1);
    KaMatrix3 scaled;
    KaMatrix3Copy(scaled, r);
    // Scaling by 1.01 makes each row 1.01 long, so the rows are no longer orthonormal.
    for (KaReal &x : scaled)
        x *= 1.01;
    EXPECT_EQ(KaMatrix3IsValidOrientation(scaled, 1e-3), 0);
    const KaMatrix3 reflection = {1, 0, 0, 0, 1, 0, 0, 0, -1}; // orthogonal, det −1
    // Orthonormal rows alone are not enough: a determinant of −1 is rejected.
    EXPECT_EQ(KaMatrix3IsValidOrientation(reflection, 1e-3), 0);
    KaMatrix3 nan;
    KaMatrix3Copy(nan, r);
    nan[4] = kNaN;
    EXPECT_EQ(KaMatrix3IsValidOrientation(nan, 1e-3), 0);
}

} // namespace

} // namespace test_mathmatrix3
