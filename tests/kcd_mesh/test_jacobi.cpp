#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kcd/src/mesh/jacobieigen.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_jacobi {

namespace {

void setIdentity(KaMatrix3 m)
{
    for (int k = 0; k < 9; ++k)
        m[k] = k % 4 == 0 ? 1 : 0;
}

KaReal offDiagonalNorm(const KaMatrix3 a) { return std::sqrt(a[3] * a[3] + a[6] * a[6] + a[7] * a[7]); }

TEST(JacobiEigenDecompose, DiagonalMatrixTakesNoSweepAndKeepsV)
{
    KaMatrix3 a = {3, 0, 0, 0, -1, 0, 0, 0, 2};
    KaMatrix3 v;
    setIdentity(v);
    EXPECT_EQ(JacobiEigenDecompose(a, v, 101), 0);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(v[k], k % 4 == 0 ? 1 : 0);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[4], -1);
    EXPECT_EQ(a[8], 2);
}

// On random symmetric matrices of widely spread scales: V stays orthonormal,
// V A' V^T gives back A, and the off-diagonal norm ends at most 0.001 unless
// the sweep limit was reached.
TEST(JacobiEigenDecompose, RandomSymmetricMatricesDecomposeExactly)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<KaReal> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-3, 3);
    for (int trial = 0; trial < 2000; ++trial) {
        const KaReal scale = std::pow(10.0, exponent(rng));
        KaMatrix3 a0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j)
                a0[3 * i + j] = a0[3 * j + i] = scale * unit(rng);
        KaMatrix3 a, v;
        for (int k = 0; k < 9; ++k)
            a[k] = a0[k];
        setIdentity(v);
        const int sweeps = JacobiEigenDecompose(a, v, 101);
        ASSERT_LE(sweeps, 101);
        if (sweeps < 101) {
            EXPECT_LE(offDiagonalNorm(a), 0.001) << trial;
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                KaReal vtv = 0, back = 0;
                for (int k = 0; k < 3; ++k) {
                    vtv += v[3 * k + i] * v[3 * k + j];
                    for (int l = 0; l < 3; ++l)
                        back += v[3 * i + k] * a[3 * k + l] * v[3 * j + l];
                }
                EXPECT_NEAR(vtv, i == j ? 1 : 0, 1e-12) << trial;
                EXPECT_NEAR(back, a0[3 * i + j], 1e-9 * std::max<KaReal>(1, scale)) << trial;
            }
    }
}

TEST(JacobiEigenDecompose, KnownEigenvaluesAndSweepLimit)
{
    // [[2, 1, 0], [1, 2, 0], [0, 0, 5]]: eigenvalues 1, 3, 5.
    KaMatrix3 a = {2, 1, 0, 1, 2, 0, 0, 0, 5};
    KaMatrix3 v;
    setIdentity(v);
    EXPECT_GE(JacobiEigenDecompose(a, v, 101), 1);
    KaReal d[3] = {a[0], a[4], a[8]};
    std::sort(d, d + 3);
    EXPECT_NEAR(d[0], 1, 1e-6);
    EXPECT_NEAR(d[1], 3, 1e-6);
    EXPECT_NEAR(d[2], 5, 1e-6);

    // A limit of 0 sweeps does nothing.
    KaMatrix3 b = {2, 1, 0, 1, 2, 0, 0, 0, 5};
    setIdentity(v);
    EXPECT_EQ(JacobiEigenDecompose(b, v, 0), 0);
    EXPECT_EQ(b[1], 1);
}

} // namespace

} // namespace test_jacobi
