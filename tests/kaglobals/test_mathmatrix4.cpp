#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "kaglobals/include/kamath.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_mathmatrix4 {

namespace {

const KaReal kPi = 3.14159265358979323846;

// Quarter turn about z in the row-vector convention: x → y, y → −x.
const KaMatrix4 kZ90 = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};

void expectMatrix4(const KaMatrix4 a, const KaMatrix4 b, KaReal tol)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "element " << i / 4 << "," << i % 4;
}

void expectVector3(const KaReal *a, KaReal x, KaReal y, KaReal z, KaReal tol)
{
    EXPECT_NEAR(a[0], x, tol);
    EXPECT_NEAR(a[1], y, tol);
    EXPECT_NEAR(a[2], z, tol);
}

// A general rigid transform: Euler rotation and a translation.
void makeTM(KaMatrix4 tm, KaReal a1, KaReal a2, KaReal a3, KaReal tx, KaReal ty, KaReal tz)
{
    KaMatrix4MakeIdentity(tm);
    KaMatrix4FromEulerAngles(tm, a1, a2, a3);
    tm[12] = tx;
    tm[13] = ty;
    tm[14] = tz;
}

TEST(MathMatrix4, RotateAndTransformPointUseRowVectors)
{
    const KaVector3 x = {1, 0, 0};
    KaVector3 out;
    KaMatrix4TMRotate(out, kZ90, x);
    expectVector3(out, 0, 1, 0, 0);
    KaMatrix4TMTransformPoint(out, kZ90, x);
    expectVector3(out, 1, 3, 3, 0);
}

TEST(MathMatrix4, TMInvertMatchesTheHandWorkedInverseAndMapsPointsBack)
{
    KaMatrix4 inv;
    KaMatrix4Copy(inv, kZ90);
    KaMatrix4TMInvert(inv);
    // Rᵀ, and t' = −t·Rᵀ = −((0,1,0)·t, (−1,0,0)·t, (0,0,1)·t) = (−2, 1, −3).
    const KaMatrix4 expected = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 1};
    expectMatrix4(inv, expected, 0);

    const KaVector3 world = {1, 3, 3};
    KaVector3 local;
    KaMatrix4TMTransformPoint(local, inv, world);
    expectVector3(local, 1, 0, 0, 1e-15);
}

TEST(MathMatrix4, ComposeAppliesTheFirstTransformFirst)
{
    KaMatrix4 a;
    KaMatrix4MakeIdentity(a);
    a[12] = 1; // translate by x
    KaMatrix4 b;
    KaMatrix4Copy(b, kZ90);
    b[12] = 0;
    b[13] = 0;
    b[14] = 5;
    KaMatrix4 out;
    for (KaReal &x : out)
        x = 9; // column 3 must be rewritten
    EXPECT_EQ(KaMatrix4TMCompose(out, a, b), out);
    // The origin of a goes to (1, 0, 0), then through b to (0, 1, 0) + (0, 0, 5).
    const KaMatrix4 expected = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 5, 1};
    expectMatrix4(out, expected, 0);

    // a then a⁻¹ is the identity, also with out aliasing a.
    makeTM(a, 0.3, -0.7, 1.1, 1.5, -2, 0.25);
    KaMatrix4 ainv;
    KaMatrix4Copy(ainv, a);
    KaMatrix4TMInvert(ainv);
    KaMatrix4TMCompose(a, a, ainv);
    EXPECT_EQ(KaMatrix4IsIdentity(a, 1e-14), 1);
}

TEST(MathMatrix4, RelativeIsComposeWithTheInverse)
{
    KaMatrix4 a, b, ab;
    makeTM(a, 0.3, -0.7, 1.1, 1.5, -2, 0.25);
    makeTM(b, -1.2, 0.4, 2.0, -3, 0.5, 4);

    // (a then b) relative to b is a.
    KaMatrix4TMCompose(ab, a, b);
    KaMatrix4 rel;
    KaMatrix4MakeIdentity(rel);
    KaMatrix4TMRelative(rel, ab, b);
    expectMatrix4(rel, a, 1e-14);

    // a relative to itself: identity rotation and zero translation; column 3 of out
    // is left as it was.
    KaMatrix4 self;
    for (KaReal &x : self)
        x = 9;
    KaMatrix4TMRelative(self, a, a);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(self[i * 4 + j], i == j ? 1.0 : 0.0, 1e-15);
    expectVector3(self + 12, 0, 0, 0, 0);
    EXPECT_EQ(self[3], 9.0);
    EXPECT_EQ(self[15], 9.0);
}

TEST(MathMatrix4, RotationOnlyFormsKeepTheOutputTranslation)
{
    KaMatrix4 a, b, full, out;
    makeTM(a, 0.3, -0.7, 1.1, 1.5, -2, 0.25);
    makeTM(b, -1.2, 0.4, 2.0, -3, 0.5, 4);
    struct Case {
        void (*op)(KaMatrix4, const KaMatrix4, const KaMatrix4);
        const char *name;
    } const cases[] = {
        {KaMatrix4TMComposeRotations, "ComposeRotations"},
        {KaMatrix4TMRelativeRotation, "RelativeRotation"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (KaReal &x : out)
            x = 9;
        c.op(out, a, b);
        if (c.op == KaMatrix4TMComposeRotations)
            KaMatrix4TMCompose(full, a, b);
        else {
            KaMatrix4MakeIdentity(full);
            KaMatrix4TMRelative(full, a, b);
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(out[i * 4 + j], full[i * 4 + j], 1e-15);
        expectVector3(out + 12, 9, 9, 9, 0);
        EXPECT_EQ(out[3], 0.0);
        EXPECT_EQ(out[7], 0.0);
        EXPECT_EQ(out[11], 0.0);
        EXPECT_EQ(out[15], 1.0);
    }
}

TEST(MathMatrix4, ValidityTestsCheckColumnThreeAndTheRotation)
{
    KaMatrix4 tm;
    makeTM(tm, 0.3, -0.7, 1.1, 1e6, -2, 0.25);
    EXPECT_EQ(KaMatrix4IsValidTM(tm, 1e-7), 1);
    struct Case {
        int element;
        KaReal value;
    } const bad[] = {
        {15, 1.01}, // (3,3) off by 1 %
        {3, 0.002}, // (0,3)
        {11, -0.002},
        {0, 1.01}, // rotation no longer orthonormal
    };
    for (const Case &c : bad) {
        KaMatrix4 m;
        KaMatrix4Copy(m, tm);
        m[c.element] = c.value;
        EXPECT_EQ(KaMatrix4IsValidTM(m, 0.001), 0) << "element " << c.element;
    }

    KaMatrix4 id;
    KaMatrix4MakeIdentity(id);
    EXPECT_EQ(KaMatrix4IsIdentity(id, 1e-14), 1);
    id[13] = 5e-4;
    EXPECT_EQ(KaMatrix4IsIdentity(id, 1e-3), 1);
    id[13] = 2e-3;
    EXPECT_EQ(KaMatrix4IsIdentity(id, 1e-3), 0);
}

TEST(MathMatrix4, EulerAnglesTouchOnlyTheRotation)
{
    KaMatrix4 tm;
    for (KaReal &x : tm)
        x = 9;
    EXPECT_EQ(KaMatrix4FromEulerAngles(tm, 0.3, -0.7, 1.1), tm);
    EXPECT_EQ(tm[3], 9.0);
    EXPECT_EQ(tm[12], 9.0);
    EXPECT_EQ(tm[15], 9.0);
    KaVector3 angles;
    KaMatrix4ToEulerAngles(tm, angles);
    expectVector3(angles, 0.3, -0.7, 1.1, 1e-14);
}

// The quaternion step divides ω by |ω| + 1e-14, which shortens the axis by about
// 1e-14/|ω|: results are compared within 1e-14.
TEST(MathMatrix4, IntegrateTurnsInTheParentFrameAndMovesTheOrigin)
{
    KaMatrix4 tm;
    KaMatrix4MakeIdentity(tm);
    tm[12] = 1;
    tm[13] = 2;
    tm[14] = 3;
    const KaVector3 v = {1, 0, 0}, w = {0, 0, kPi / 2};
    KaMatrix4 out;
    KaMatrix4MakeIdentity(out);
    KaMatrix4TMIntegrate(out, 0, 1.0, v, w, tm, nullptr);
    const KaMatrix4 expected = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 2, 2, 3, 1};
    expectMatrix4(out, expected, 1e-14);

    // A given quaternion replaces the transform's rotation and is left unchanged:
    // a quarter turn about x, then a quarter turn about parent z.
    const KaReal r = std::sqrt(0.5);
    const KaVector4 qx = {r, r, 0, 0};
    KaMatrix4TMIntegrate(out, 0, 1.0, v, w, tm, qx);
    EXPECT_EQ(qx[0], r);
    EXPECT_EQ(qx[3], 0.0);
    // x → y, y → z, z → x.
    const KaMatrix4 both = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 2, 2, 3, 1};
    expectMatrix4(out, both, 1e-14);
}

TEST(MathMatrix4, IntegrateAboutPointKeepsTheTurningPointOnItsPath)
{
    // Centre of mass at local (1, 0, 0); the caller passes its negation.
    KaMatrix4 tm;
    KaMatrix4MakeIdentity(tm);
    const KaVector3 c = {1, 0, 0}, p = {-1, 0, 0};
    const KaVector3 v = {0, 0, 2}, w = {0, 0, kPi / 2};
    KaMatrix4 out;
    KaMatrix4MakeIdentity(out);
    KaMatrix4TMIntegrateAboutPoint(out, 1e-4, 1.0, v, w, tm, nullptr, p);
    // The body turns a quarter about z around the centre of mass, which itself
    // moves by v: the origin ends at c − c·R' + h·v = (1, −1, 2).
    expectVector3(out + 12, 1, -1, 2, 1e-14);
    KaVector3 com;
    KaMatrix4TMTransformPoint(com, out, c);
    expectVector3(com, 1, 0, 2, 1e-15);

    // Output aliasing the input transform gives the same result.
    KaMatrix4TMIntegrateAboutPoint(tm, 1e-4, 1.0, v, w, tm, nullptr, p);
    expectMatrix4(tm, out, 0);
}

TEST(MathMatrix4, IntegrateWithAccelerationFollowsConstantAccelerationKinematics)
{
    KaMatrix4 tm;
    KaMatrix4MakeIdentity(tm);
    tm[12] = 1;
    const KaVector3 v = {0, 2, 0}, a = {0, 0, -9.81};
    const KaVector3 w = {0, 0, 1}, alpha = {0, 0, 2};
    const KaReal h = 0.5;
    KaMatrix4 out;
    KaMatrix4TMIntegrateWithAcceleration(out, 1e-12, h, v, a, w, alpha, tm);
    // x = x0 + v·h + a·h²/2; the angle is h times the end velocity ω + h·α:
    // 0.5 · (1 + 0.5 · 2) = 1.
    expectVector3(out + 12, 1, 1, -9.81 * 0.125, 1e-15);
    const KaReal c = std::cos(1.0), s = std::sin(1.0);
    const KaMatrix4 expected = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 1, 1, -9.81 * 0.125, 1};
    expectMatrix4(out, expected, 1e-15);
}

TEST(MathMatrix4, IntegrateWithAccelerationTurnsAboutBodyAxesAndStaysARotation)
{
    // Start a quarter turn about x; spin about the body's own z axis: body z (row 2)
    // stays, rows 0 and 1 turn within their plane.
    KaMatrix4 tm;
    KaMatrix4MakeIdentity(tm);
    KaMatrix4FromEulerAngles(tm, kPi / 2, 0, 0);
    const KaVector3 zero = {0, 0, 0}, w = {0, 0, 0.4};
    KaMatrix4 out;
    KaMatrix4TMIntegrateWithAcceleration(out, 1e-12, 1.0, zero, zero, w, zero, tm);
    const KaReal c = std::cos(0.4), s = std::sin(0.4);
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(out[8 + j], tm[8 + j], 1e-15);
        EXPECT_NEAR(out[j], c * tm[j] + s * tm[4 + j], 1e-15);
        EXPECT_NEAR(out[4 + j], -s * tm[j] + c * tm[4 + j], 1e-15);
    }

    // Angular acceleration across the spin axis, or slowing the spin, turns
    // by h·|ω + h·α| about ω + h·α and gives a proper rotation (with the
    // angle h·(|ω| + h·|α|) the directions across the axis would shrink, by
    // 30% in the first case).
    struct Case {
        KaVector3 omega, alpha;
        KaReal h;
    } cases[] = {{{0, 0, 1}, {1, 0, 0}, 1.0}, {{0, 0, 1}, {0, 0, -1}, 0.5}, {{0, 0, 0.4}, {3, -1, 0}, 0.1}};
    for (const Case &k : cases) {
        KaMatrix4TMIntegrateWithAcceleration(out, 1e-12, k.h, zero, zero, k.omega, k.alpha, tm);
        EXPECT_EQ(KaMatrix4IsValidTM(out, 1e-13), 1);
        KaVector3 end;
        for (int j = 0; j < 3; ++j)
            end[j] = k.omega[j] + k.h * k.alpha[j];
        const KaReal rate = KaVector3Magnitude(end), angle = k.h * rate;
        const KaVector3 n = {end[0] / rate, end[1] / rate, end[2] / rate};
        // Row i of the turn D is e_i turned about n: e_i cos + (n x e_i) sin
        // + n n_i (1 - cos); the new rotation rows are D R.
        KaReal D[3][3];
        for (int i = 0; i < 3; ++i) {
            KaVector3 e = {0, 0, 0}, nxe;
            e[i] = 1;
            KaVector3Cross(nxe, n, e);
            for (int j = 0; j < 3; ++j)
                D[i][j] = e[j] * std::cos(angle) + nxe[j] * std::sin(angle) + n[j] * n[i] * (1 - std::cos(angle));
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(out[4 * i + j], D[i][0] * tm[j] + D[i][1] * tm[4 + j] + D[i][2] * tm[8 + j], 1e-14)
                    << i << j;
    }

    // Below tol (time step or rate): the rotation is copied, the translation moves.
    const KaVector3 v = {1, 0, 0};
    KaMatrix4TMIntegrateWithAcceleration(out, 1e-3, 1e-4, v, zero, w, zero, tm);
    for (int i = 0; i < 11; ++i) {
        if (i % 4 != 3) {
            EXPECT_EQ(out[i], tm[i]);
        }
    }
    EXPECT_NEAR(out[12], 1e-4, 1e-19);
    KaMatrix4TMIntegrateWithAcceleration(out, 1e-3, 1.0, v, zero, zero, zero, tm);
    EXPECT_EQ(out[0], tm[0]);
    EXPECT_EQ(out[12], 1.0);
}

TEST(MathMatrix4, PrintWritesColumnMajorValuesRowByRowWithBareZeros)
{
    // [[1.5, 0, −2], [0, 3.25, 0]] stored column by column.
    const KaReal values[] = {1.5, 0, 0, 3.25, -2, 0};
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    KaMatrixPrintToFile(f, values, 2, 3, "%6.2f");
    std::rewind(f);
    char buffer[128] = {0};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buffer, n), "  1.50      0  -2.00\n     0   3.25      0\n");
}

} // namespace

} // namespace test_mathmatrix4
