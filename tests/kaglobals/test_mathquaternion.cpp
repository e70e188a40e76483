#include <gtest/gtest.h>

#include <cmath>

#include "kaglobals/include/kamath.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_mathquaternion {

namespace {

const KaReal kPi = 3.14159265358979323846;
const KaReal kR = std::sqrt(0.5); // cos 45° = sin 45°

void expectQuat(const KaVector4 q, KaReal w, KaReal x, KaReal y, KaReal z, KaReal tol)
{
    EXPECT_NEAR(q[0], w, tol);
    EXPECT_NEAR(q[1], x, tol);
    EXPECT_NEAR(q[2], y, tol);
    EXPECT_NEAR(q[3], z, tol);
}

// Rotation rows of a transform, compared element by element.
void expectRotation(const KaMatrix4 tm, const KaMatrix3 r, KaReal tol)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(tm[i * 4 + j], r[i * 3 + j], tol) << "element " << i << "," << j;
}

TEST(MathQuaternion, MultiplyComposesQuarterTurnsAsHandWorked)
{
    const KaVector4 i = {0, 1, 0, 0}, j = {0, 0, 1, 0};
    KaVector4 out;
    KaQuaternionMultiply(out, i, j);
    expectQuat(out, 0, 0, 0, 1, 0); // i j = k
    KaQuaternionMultiply(out, j, i);
    expectQuat(out, 0, 0, 0, -1, 0); // j i = −k

    // 90° about x, then 90° about z: (½, ½, ½, ½), the 120° turn about (1, 1, 1).
    const KaVector4 qx = {kR, kR, 0, 0};
    KaVector4 qz = {kR, 0, 0, kR};
    KaQuaternionMultiply(qz, qz, qx); // output aliases the first factor
    expectQuat(qz, 0.5, 0.5, 0.5, 0.5, 1e-15);
}

TEST(MathQuaternion, IntegrateRotatesInTheParentFrame)
{
    KaVector4 q = {0.5, 0.5, -0.5, 0.5};
    const KaVector3 zero = {0, 0, 0};
    KaQuaternionIntegrate(q, zero, 0.7);
    expectQuat(q, 0.5, 0.5, -0.5, 0.5, 0);

    // Half a turn about z from the identity.
    KaVector4 id = {1, 0, 0, 0};
    const KaVector3 wz = {0, 0, kPi};
    KaQuaternionIntegrate(id, wz, 1.0);
    expectQuat(id, 0, 0, 0, 1, 1e-13);

    // A quarter turn about parent z applied after a quarter turn about x gives the
    // product qz ⊗ qx = (½, ½, ½, ½).
    KaVector4 qx = {kR, kR, 0, 0};
    const KaVector3 w = {0, 0, kPi};
    KaQuaternionIntegrate(qx, w, 0.5);
    expectQuat(qx, 0.5, 0.5, 0.5, 0.5, 1e-13);
}

TEST(MathQuaternion, AngularVelocityRecoversTheIntegratedRotationVector)
{
    // For unit q1 and q2 = dq ⊗ q1 with dq = (cos φ/2, sin φ/2·n), both forms give
    // exactly 2·sin(φ/2)·n, i.e. φ·n to third order.
    const KaVector4 q1 = {0.5, 0.5, -0.5, 0.5};
    const KaVector3 omega = {0.3, -0.2, 0.5};
    const KaReal h = 0.01;
    KaVector4 q2 = {q1[0], q1[1], q1[2], q1[3]};
    KaQuaternionIntegrate(q2, omega, h);
    const KaReal n = KaVector3Magnitude(omega);
    const KaReal f = 2.0 * std::sin(0.5 * n * h) / n;
    KaVector3 a, b;
    KaQuaternionAngularVelocity(a, q1, q2);
    KaQuaternionAngularVelocityAtEnd(b, q1, q2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a[i], f * omega[i], 1e-15);
        EXPECT_NEAR(b[i], f * omega[i], 1e-15);
        EXPECT_NEAR(a[i], h * omega[i], 1e-8);
    }
}

TEST(MathQuaternion, RateMatrixAnnihilatesItsOwnQuaternion)
{
    // G(q)·q = vec(q ⊗ q*) = 0 for any q.
    const KaVector4 q = {1, 2, 3, 4};
    KaReal G[12];
    KaQuaternionRateMatrix(G, q);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(G[r * 4] * q[0] + G[r * 4 + 1] * q[1] + G[r * 4 + 2] * q[2] + G[r * 4 + 3] * q[3],
                  0.0);
    EXPECT_EQ(G[0], -2.0);
    EXPECT_EQ(G[1], 1.0);
}

struct TMCase {
    const char *name;
    KaMatrix3 r;
    KaVector4 q;
};

// Hand-worked rotations in the row-vector convention (row i = local axis i).
const TMCase kTMCases[] = {
    {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0}},
    {"half turn x", {1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 1, 0, 0}},
    {"half turn y", {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 1, 0}},
    {"half turn z", {-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 0, 1}},
    {"quarter turn z", {0, 1, 0, -1, 0, 0, 0, 0, 1}, {kR, 0, 0, kR}},
    {"120 deg about (1,1,1)", {0, 1, 0, 0, 0, 1, 1, 0, 0}, {0.5, 0.5, 0.5, 0.5}},
};

TEST(MathQuaternion, FromTMAndToTMMatchHandWorkedRotations)
{
    for (const TMCase &c : kTMCases) {
        SCOPED_TRACE(c.name);
        KaMatrix4 tm = {0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                tm[i * 4 + j] = c.r[i * 3 + j];
        tm[12] = 7; // translation and column 3 must stay as they were
        tm[15] = 1;
        KaVector4 q;
        KaQuaternionFromTM(q, tm);
        expectQuat(q, c.q[0], c.q[1], c.q[2], c.q[3], 1e-15);

        KaMatrix4 back = {0};
        back[12] = 7;
        back[15] = 1;
        KaQuaternionToTM(back, c.q);
        expectRotation(back, c.r, 1e-15);
        EXPECT_EQ(back[12], 7.0);
        EXPECT_EQ(back[15], 1.0);
        EXPECT_EQ(back[3], 0.0);
    }
}

TEST(MathQuaternion, FromTMRoundTripsAGeneralRotationUpToSign)
{
    KaVector4 q = {0.3, -0.5, 0.7, 0.1};
    KaVector4Scale(q, 1.0 / std::sqrt(KaVector4Dot(q, q)));
    KaMatrix4 tm = {0};
    KaQuaternionToTM(tm, q);
    KaVector4 back;
    KaQuaternionFromTM(back, tm);
    const KaReal sign = back[0] * q[0] < 0 ? -1.0 : 1.0;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(sign * back[i], q[i], 1e-15);
}

TEST(MathQuaternion, FromTwoVectorsTurnsAIntoB)
{
    struct Case {
        KaVector3 a, b;
        KaVector4 q;
    } const cases[] = {
        {{1, 0, 0}, {1, 0, 0}, {1, 0, 0, 0}},
        {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1, 0}}, // half turn about MakeOrthogonal(a) = y
        {{1, 0, 0}, {0, 1, 0}, {kR, 0, 0, kR}},
        {{0, 0, 1}, {0, 0, -1}, {0, -1, 0, 0}},
    };
    for (const Case &c : cases) {
        KaVector4 q;
        KaQuaternionFromTwoVectors(q, c.a, c.b);
        expectQuat(q, c.q[0], c.q[1], c.q[2], c.q[3], 1e-15);
    }
    // General unit vectors: a·R(q) = b.
    KaVector3 a = {1, 2, -2}, b = {-3, 0, 4};
    KaVector3Normalize(a);
    KaVector3Normalize(b);
    KaVector4 q;
    KaQuaternionFromTwoVectors(q, a, b);
    KaMatrix4 tm = {0};
    KaQuaternionToTM(tm, q);
    KaVector3 turned;
    KaMatrix4TMRotate(turned, tm, a);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(turned[i], b[i], 1e-15);
}

TEST(MathQuaternion, SlerpTakesTheShorterArcAndLinearWeightsWhenClose)
{
    const KaVector4 id = {1, 0, 0, 0};
    const KaVector4 z90 = {kR, 0, 0, kR};
    KaVector4 out;
    // Spherical branch: halfway to a quarter turn is an eighth turn.
    KaQuaternionSlerp(out, id, z90, 0.5);
    expectQuat(out, std::cos(kPi / 8), 0, 0, std::sin(kPi / 8), 1e-15);
    // The negated end point is the same rotation: same result.
    const KaVector4 negZ90 = {-kR, 0, 0, -kR};
    KaQuaternionSlerp(out, id, negZ90, 0.5);
    expectQuat(out, std::cos(kPi / 8), 0, 0, std::sin(kPi / 8), 1e-15);

    // q and −q: every t gives q.
    const KaVector4 q = {0.5, 0.5, -0.5, 0.5}, mq = {-0.5, -0.5, 0.5, -0.5};
    for (KaReal t : {0.0, 0.25, 0.5, 1.0}) {
        KaQuaternionSlerp(out, q, mq, t);
        expectQuat(out, 0.5, 0.5, -0.5, 0.5, 1e-15);
    }

    // 1 − cos 0.1 < 0.05: linear weights, not renormalised.
    const KaVector4 near = {std::cos(0.1), 0, 0, std::sin(0.1)};
    KaQuaternionSlerp(out, id, near, 0.5);
    expectQuat(out, 0.5 + 0.5 * std::cos(0.1), 0, 0, 0.5 * std::sin(0.1), 1e-15);
}

} // namespace

} // namespace test_mathquaternion
