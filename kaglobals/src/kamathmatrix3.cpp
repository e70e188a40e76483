/*
 * Row-major 3x3 matrix helpers, with element (r, c) at index r*3+c: copying, identity, transpose,
 * products, determinant, rotations about one axis and Euler-angle conversion, general and
 * symmetric inversion, an LU factorisation with scaled pivoting, and tolerance checks for identity
 * and rotation matrices. Both symmetric inverses build on one cofactor helper. The inverting
 * functions return 1 on success; on 0 they leave the matrix unchanged. Problems go to KaWarning,
 * and debug-build assertion failures go to KaFatalError.
 */
#include "kaglobals/include/kamathmatrix3.h"

#include <cmath>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"

namespace {

// The debug configuration's assertion report: a fatal error at level 0 naming
// the failed condition (the same form as the other runtime checks).
void matrix3ReportAssertion(const char *condition)
{
    KaFatalError(0, "Assertion failed: %s\n", condition);
}

// The six distinct cofactors of a symmetric matrix and its determinant
// (expanded along row 0).
struct SymmetricCofactors {
    // cIJ is the cofactor at (I, J). A symmetric matrix has a symmetric cofactor matrix, so these
    // six entries give the whole adjugate, and the inverse is each of them divided by det.
    KaReal c00, c01, c02, c11, c12, c22, det;
};

// Reads entries from both triangles, so the six values are only a consistent cofactor set when m
// is symmetric. For the identity, the diagonal cofactors are 1, the others are 0, and det is 1.
SymmetricCofactors symmetricCofactors(const KaMatrix3 m)
{
    SymmetricCofactors c;
    c.c00 = m[4] * m[8] - m[5] * m[7];
    c.c01 = m[5] * m[6] - m[3] * m[8];
    c.c02 = m[3] * m[7] - m[4] * m[6];
    c.c11 = m[0] * m[8] - m[2] * m[6];
    c.c12 = m[2] * m[3] - m[0] * m[5];
    c.c22 = m[0] * m[4] - m[1] * m[3];
    c.det = m[0] * c.c00 + m[1] * c.c01 + m[2] * c.c02;
    return c;
}

} // namespace

void KaMatrix3Copy(KaMatrix3 out, const KaMatrix3 m)
{
    for (int i = 0; i < 9; ++i)
        out[i] = m[i];
}

void KaMatrix3MakeIdentity(KaMatrix3 m)
{
    // i % 4 == 0 picks indices 0, 4 and 8, which are exactly the diagonal of the row-major layout.
    for (int i = 0; i < 9; ++i)
        m[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

void KaMatrix3TransposeInPlace(KaMatrix3 m)
{
    KaReal t;
    // Swaps each mirror pair (0,1)/(1,0), (0,2)/(2,0) and (1,2)/(2,1). The diagonal stays in
    // place.
    t = m[1]; m[1] = m[3]; m[3] = t;
    t = m[2]; m[2] = m[6]; m[6] = t;
    t = m[5]; m[5] = m[7]; m[7] = t;
}

void KaMatrix3Multiply(KaMatrix3 out, const KaMatrix3 a, const KaMatrix3 b)
{
    // Works in the temporary r, so out may be the same array as a or b.
    KaMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    KaMatrix3Copy(out, r);
}

KaReal KaMatrix3Trace(const KaMatrix3 m) { return m[0] + m[4] + m[8]; }

KaReal KaMatrix3Determinant(const KaMatrix3 m)
{
    // Cofactor expansion along row 0. It gives the same value as the det from symmetricCofactors
    // for any input.
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

void KaMatrix3MakeRotationX(KaMatrix3 m, KaReal theta)
{
    const KaReal c = std::cos(theta), s = std::sin(theta);
    m[0] = 1.0; m[1] = 0.0; m[2] = 0.0;
    m[3] = 0.0; m[4] = c;   m[5] = -s;
    m[6] = 0.0; m[7] = s;   m[8] = c;
}

void KaMatrix3MakeRotationY(KaMatrix3 m, KaReal theta)
{
    const KaReal c = std::cos(theta), s = std::sin(theta);
    m[0] = c;   m[1] = 0.0; m[2] = -s;
    m[3] = 0.0; m[4] = 1.0; m[5] = 0.0;
    m[6] = s;   m[7] = 0.0; m[8] = c;
}

void KaMatrix3MakeRotationZ(KaMatrix3 m, KaReal theta)
{
    const KaReal c = std::cos(theta), s = std::sin(theta);
    m[0] = c;   m[1] = -s;  m[2] = 0.0;
    m[3] = s;   m[4] = c;   m[5] = 0.0;
    m[6] = 0.0; m[7] = 0.0; m[8] = 1.0;
}

void KaMatrix3FromEulerAngles(KaMatrix3 m, KaReal a1, KaReal a2, KaReal a3)
{
    // X(a1)·Y(a2)·Z(a3) multiplied out.
    const KaReal c1 = std::cos(a1), s1 = std::sin(a1);
    const KaReal c2 = std::cos(a2), s2 = std::sin(a2);
    const KaReal c3 = std::cos(a3), s3 = std::sin(a3);
    m[0] = c2 * c3;
    m[1] = -c2 * s3;
    m[2] = -s2;
    m[3] = c1 * s3 - s1 * s2 * c3;
    m[4] = c1 * c3 + s1 * s2 * s3;
    m[5] = -s1 * c2;
    m[6] = s1 * s3 + c1 * s2 * c3;
    m[7] = s1 * c3 - c1 * s2 * s3;
    m[8] = c1 * c2;
}

// Inverts KaMatrix3FromEulerAngles. There m[2] = −sin a2, so b = asin(m02) = −a2 and out[1] = −b
// lies in [−π/2, π/2]. out[0] and out[2] come from atan2 and lie in (−π, π].
void KaMatrix3ToEulerAngles(const KaMatrix3 m, KaVector3 out)
{
    // m02 = −sin a2. Rounding can push it a hair past ±1 for a valid rotation;
    // clamping keeps asin from returning NaN there.
    KaReal m02 = m[2];
    if (m02 > 1.0)
        m02 = 1.0;
    else if (m02 < -1.0)
        m02 = -1.0;
    const KaReal b = std::asin(m02);
    const KaReal k = std::cos(b);
    // k = cos a2 is never negative here. Dividing by it turns m[5], m[8], m[1] and m[0] back into
    // the plain sines and cosines of a1 and a3. Below 0.005 those quotients lose accuracy, so the
    // lock branch is taken.
    if (std::fabs(k) > 0.005) {
        out[0] = std::atan2(-m[5] / k, m[8] / k);
        out[2] = std::atan2(-m[1] / k, m[0] / k);
    } else {
        // Gimbal lock: only a3 − a1 is determined (rows 1 hold sin and cos of
        // it); put it all in a3.
        out[0] = 0.0;
        out[2] = std::atan2(m[3], m[4]);
    }
    out[1] = -b;
}

// c holds the adjugate, the transposed cofactor matrix; for example, c[1] is the cofactor at (1,
// 0). So c/det is the inverse.
int KaMatrix3Invert(KaMatrix3 m)
{
    KaMatrix3 c;
    c[0] = m[4] * m[8] - m[5] * m[7];
    c[1] = m[2] * m[7] - m[1] * m[8];
    c[2] = m[1] * m[5] - m[2] * m[4];
    c[3] = m[5] * m[6] - m[3] * m[8];
    c[4] = m[0] * m[8] - m[2] * m[6];
    c[5] = m[2] * m[3] - m[0] * m[5];
    c[6] = m[3] * m[7] - m[4] * m[6];
    c[7] = m[1] * m[6] - m[0] * m[7];
    c[8] = m[0] * m[4] - m[1] * m[3];
    // c[0], c[3] and c[6] are the row-0 cofactors, so this is the row-0 expansion of det.
    const KaReal det = m[0] * c[0] + m[1] * c[3] + m[2] * c[6];
    // Only an exact zero or a non-finite det is rejected. Nearly singular matrices are still
    // inverted, and m is untouched on failure.
    if (det == 0.0 || !std::isfinite(det))
        return 0;
    const KaReal inv = 1.0 / det;
    for (int i = 0; i < 9; ++i)
        m[i] = c[i] * inv;
    return 1;
}

int KaMatrix3SymmetricInvert(KaMatrix3 m)
{
    // Symmetry is tested by exact equality, so rounding noise in one off-diagonal pair is enough
    // to refuse the matrix.
    if (m[1] != m[3] || m[2] != m[6] || m[5] != m[7]) {
        // Level 12 is above the default warning threshold of 0, so the default handler drops this
        // unless the threshold is raised.
        KaWarning(12, "KaMatrix3SymmetricInvert - the input matrix is asymmetric - use "
                      "KaMatrix3Invert.\n");
        return 0;
    }
    const SymmetricCofactors c = symmetricCofactors(m);
    if (c.det == 0.0 || !std::isfinite(c.det)) {
        KaWarning(12, "KaMatrix3SymmetricInvert - unable to invert a singular matrix.\n");
        return 0;
    }
    const KaReal inv = 1.0 / c.det;
    m[0] = c.c00 * inv;
    // The chained assignments write one value into both mirror slots, so the result is exactly
    // symmetric.
    m[1] = m[3] = c.c01 * inv;
    m[2] = m[6] = c.c02 * inv;
    m[4] = c.c11 * inv;
    m[5] = m[7] = c.c12 * inv;
    m[8] = c.c22 * inv;
    return 1;
}

// Does no symmetry or determinant check and leaves m unchanged. It writes the inverse's rows to
// three separate arrays. A zero determinant makes inv infinite, and the rows then hold infinities
// or NaN.
void KaMatrix3SymmetricInvertRows(const KaMatrix3 m, KaReal *r0, KaReal *r1, KaReal *r2)
{
    const SymmetricCofactors c = symmetricCofactors(m);
    const KaReal inv = 1.0 / c.det;
    r0[0] = c.c00 * inv; r0[1] = c.c01 * inv; r0[2] = c.c02 * inv;
    r1[0] = c.c01 * inv; r1[1] = c.c11 * inv; r1[2] = c.c12 * inv;
    r2[0] = c.c02 * inv; r2[1] = c.c12 * inv; r2[2] = c.c22 * inv;
}

// Produces a unit lower L and an upper U whose product is m with its rows permuted as pivotCode
// records. Code 1 or 2 means row 0 was swapped with row 1 or 2, and adding 3 means rows 1 and 2
// were swapped afterwards; for example, 4 is swap(0,1) then swap(1,2). scale returns 1/max|row|
// for the permuted rows.
void KaMatrix3LUDecompose(KaMatrix3 L, KaMatrix3 U, const KaMatrix3 m, int *pivotCode,
                          KaVector3 scale)
{
    if (KA_DEBUG && pivotCode == nullptr)
        matrix3ReportAssertion("SwappedRow != 0");
    int localCode = 0;
    // code refers to the caller's int when one is given, otherwise to localCode, so the rest of
    // the function needs no null checks.
    int &code = pivotCode != nullptr ? *pivotCode : localCode;
    code = 0;

    // Implicit (scaled) partial pivoting: a pivot is judged relative to the
    // largest element of its row, so row scaling does not change the choice.
    const KaReal eps = 2.8e-17;
    KaReal A[9];
    KaMatrix3Copy(A, m);
    for (int r = 0; r < 3; ++r) {
        KaReal big = 0.0;
        for (int c = 0; c < 3; ++c)
            big = std::fmax(big, std::fabs(A[r * 3 + c]));
        // An all-zero row gets scale 0. Its scaled pivot is then always 0 and never passes the ≥
        // eps test.
        scale[r] = big != 0.0 ? 1.0 / big : 0.0;
    }
    auto swapRows = [&](int r1, int r2) {
        for (int c = 0; c < 3; ++c) {
            const KaReal t = A[r1 * 3 + c];
            A[r1 * 3 + c] = A[r2 * 3 + c];
            A[r2 * 3 + c] = t;
        }
        const KaReal t = scale[r1];
        scale[r1] = scale[r2];
        scale[r2] = t;
    };

    // The first pivot is only replaced when it is relatively negligible, not whenever a larger one
    // exists. For example, A0 = 1e-20 with a row maximum of 1 fails the test and row 1 is tried.
    if (std::fabs(A[0] * scale[0]) < eps) {
        if (std::fabs(A[3] * scale[1]) >= eps) {
            swapRows(0, 1);
            code = 1;
        } else if (std::fabs(A[6] * scale[2]) >= eps) {
            swapRows(0, 2);
            code = 2;
        }
    }
    // The second pivot is the leading 2x2 minor over A00; a (relatively) vanishing
    // minor means row 2 must supply it.
    const KaReal d = A[0] * A[4] - A[1] * A[3];
    // With A0 ≠ 0, the second pivot U4 equals d/A0. Scaling d by both row factors makes the test
    // independent of row magnitudes. Swapping rows 1 and 2 leaves the first pivot as it is.
    if (scale[0] != 0.0 && scale[1] != 0.0 && std::fabs(scale[1] * scale[0] * d) < eps) {
        swapRows(1, 2);
        code += 3;
    }

    for (int i = 0; i < 9; ++i) {
        L[i] = 0.0;
        U[i] = 0.0;
    }
    L[0] = L[4] = L[8] = 1.0;
    // A zero first pivot gives multipliers of 0 instead of a division by zero.
    L[3] = A[0] != 0.0 ? A[3] / A[0] : 0.0;
    L[6] = A[0] != 0.0 ? A[6] / A[0] : 0.0;
    U[0] = A[0];
    U[1] = A[1];
    U[2] = A[2];
    U[4] = A[4] - A[1] * L[3];
    U[5] = A[5] - A[2] * L[3];
    // When U4 is relatively negligible, L7 is set to 0 instead of dividing by it, and U8 keeps
    // only the first-column elimination.
    const bool smallPivot = scale[1] == 0.0 || std::fabs(scale[1] * U[4]) < eps;
    L[7] = smallPivot ? 0.0 : (A[7] - A[1] * L[6]) / U[4];
    U[8] = A[8] - A[2] * L[6] - U[5] * L[7];
}

void KaMatrix3SwapColumns(KaMatrix3 m, int col1, int col2)
{
    // Out-of-range columns are reported in debug builds and ignored in every build. Equal columns
    // produce a warning, and the swap loop then has no effect.
    const bool ok1 = col1 >= 0 && col1 < 3;
    const bool ok2 = col2 >= 0 && col2 < 3;
    if (KA_DEBUG) {
        if (!ok1)
            matrix3ReportAssertion("col1 < 3");
        if (!ok2)
            matrix3ReportAssertion("col2 < 3");
    }
    if (!ok1 || !ok2)
        return;
    if (col1 == col2)
        KaWarning(12, "KaMatrix3SwapColumns - col1 and col2 are equal - no effect.\n");
    for (int r = 0; r < 3; ++r) {
        const KaReal t = m[r * 3 + col1];
        m[r * 3 + col1] = m[r * 3 + col2];
        m[r * 3 + col2] = t;
    }
}

// Uses an absolute test when x is near zero and a relative one otherwise, so the result can change
// if x and y are exchanged. For example, with tol 1e-3, (1, 1.0005) gives 1 and (0, 5e-4) gives 1.
// NaN gives 0.
int KaRealEqualWithin(KaReal x, KaReal y, KaReal tol)
{
    if (std::fabs(x) < tol)
        return std::fabs(y) < tol ? 1 : 0;
    return std::fabs((y - x) / x) < tol ? 1 : 0;
}

int KaMatrix3IsIdentity(const KaMatrix3 m, KaReal tol)
{
    // Diagonal entries get the relative test against 1. Off-diagonal entries get the absolute
    // test, because x is 0 there.
    for (int i = 0; i < 9; ++i)
        if (!KaRealEqualWithin(i % 4 == 0 ? 1.0 : 0.0, m[i], tol))
            return 0;
    return 1;
}

// Orthonormal rows alone also admit reflections, whose det is −1. The determinant check keeps only
// proper rotations.
int KaMatrix3IsValidOrientation(const KaMatrix3 R, KaReal tol)
{
    // Orthonormal rows (R·Rᵀ = I) and no reflection (det R = +1).
    KaMatrix3 rrt;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rrt[i * 3 + j] =
                R[i * 3] * R[j * 3] + R[i * 3 + 1] * R[j * 3 + 1] + R[i * 3 + 2] * R[j * 3 + 2];
    if (!KaMatrix3IsIdentity(rrt, tol))
        return 0;
    return std::fabs(KaMatrix3Determinant(R) - 1.0) < tol ? 1 : 0;
}
