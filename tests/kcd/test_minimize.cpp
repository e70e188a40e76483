/*
 * Exercises the conjugate-gradient, bracketing, Brent and line-search minimisers through C-style
 * callbacks that receive the point and an opaque context pointer. Random convex quadratics are
 * checked against a direct linear solve, and the Rosenbrock function against its known minimum at
 * all ones. A nested search checks that one minimisation can run inside another's function. The
 * one-dimensional tests bracket and then refine a minimum, and the line search moves a point along
 * a fixed direction that must come back unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kcd/src/convex/minimize.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_minimize {

namespace {

// f(x) = 1/2 x'Ax - b'x + c with A symmetric positive definite: the minimiser
// solves Ax = b.
struct Quadratic {
    // Dimension in use, 1 to 4; only the top-left n by n block of A and the first n entries of b
    // are read.
    int n;
    KaReal A[4][4];
    KaReal b[4];
    KaReal c;
};

KaReal quadraticValue(const KaReal *x, void *context)
{
    const Quadratic *q = static_cast<const Quadratic *>(context);
    KaReal value = q->c;
    for (int i = 0; i < q->n; ++i) {
        KaReal row = 0;
        for (int j = 0; j < q->n; ++j)
            row += q->A[i][j] * x[j];
        // Accumulates c + sum over i of (x_i (Ax)_i / 2 - b_i x_i).
        value += 0.5 * x[i] * row - q->b[i] * x[i];
    }
    return value;
}

void quadraticGradient(KaReal *gradient, const KaReal *x, void *context)
{
    const Quadratic *q = static_cast<const Quadratic *>(context);
    for (int i = 0; i < q->n; ++i) {
        // Builds Ax - b, which is the true gradient only because A is symmetric.
        gradient[i] = -q->b[i];
        for (int j = 0; j < q->n; ++j)
            gradient[i] += q->A[i][j] * x[j];
    }
}

// Solves Ax = b by Gaussian elimination (A positive definite, no pivoting).
void solve(const Quadratic &q, KaReal *x)
{
    // Augmented matrix [A | b], with column n holding b.
    KaReal M[4][5];
    for (int i = 0; i < q.n; ++i) {
        for (int j = 0; j < q.n; ++j)
            M[i][j] = q.A[i][j];
        M[i][q.n] = q.b[i];
    }
    // Forward elimination needs no row swaps because a positive definite matrix keeps every pivot
    // M[k][k] positive.
    for (int k = 0; k < q.n; ++k)
        for (int i = k + 1; i < q.n; ++i) {
            const KaReal f = M[i][k] / M[k][k];
            for (int j = k; j <= q.n; ++j)
                M[i][j] -= f * M[k][j];
        }
    // Back substitution from the last row; every x[j] with j > i is already solved when row i is
    // reached.
    for (int i = q.n - 1; i >= 0; --i) {
        KaReal sum = M[i][q.n];
        for (int j = i + 1; j < q.n; ++j)
            sum -= M[i][j] * x[j];
        x[i] = sum / M[i][i];
    }
}

TEST(Minimize, ConjugateGradientFindsTheMinimumOfRandomConvexQuadratics)
{
    std::mt19937 random(119);
    std::uniform_real_distribution<KaReal> entry(-1, 1);
    for (int trial = 0; trial < 30; ++trial) {
        Quadratic q;
        // Cycles the dimension through 1, 2, 3, 4 across the 30 trials.
        q.n = 1 + trial % 4;
        // A = M'M + 0.5 I.
        KaReal M[4][4];
        for (int i = 0; i < q.n; ++i)
            for (int j = 0; j < q.n; ++j)
                M[i][j] = entry(random);
        // A[i][j] is the sum over k of M[k][i] M[k][j] plus 0.5 on the diagonal, so every
        // eigenvalue is at least 0.5 and the problem stays well conditioned.
        for (int i = 0; i < q.n; ++i)
            for (int j = 0; j < q.n; ++j) {
                q.A[i][j] = i == j ? 0.5 : 0;
                for (int k = 0; k < q.n; ++k)
                    q.A[i][j] += M[k][i] * M[k][j];
            }
        for (int i = 0; i < q.n; ++i)
            q.b[i] = 3 * entry(random);
        q.c = entry(random);
        KaReal expected[4];
        solve(q, expected);
        KaReal p[4] = {0, 0, 0, 0};
        const KaReal value = MinimizeConjugateGradient(q.n, p, 1e-8, 1e-12, quadraticValue, quadraticGradient, &q);
        for (int i = 0; i < q.n; ++i)
            EXPECT_NEAR(p[i], expected[i], 1e-5) << "trial " << trial << " coordinate " << i;
        // A position error e changes a quadratic's minimum value only by about e squared, so the
        // value is held tighter than the coordinates.
        EXPECT_NEAR(value, quadraticValue(expected, &q), 1e-9) << "trial " << trial;
        // The returned value must be the function at the final point.
        EXPECT_NEAR(value, quadraticValue(p, &q), 1e-12);
    }
}

// The extended Rosenbrock function sum 100 (x[i+1] - x[i]^2)^2 + (1 - x[i])^2,
// minimum 0 at (1, ..., 1).
struct Rosenbrock {
    int n;
    // Incremented on each value call; no test reads it.
    int evaluations;
};

KaReal rosenbrockValue(const KaReal *x, void *context)
{
    Rosenbrock *r = static_cast<Rosenbrock *>(context);
    ++r->evaluations;
    KaReal value = 0;
    for (int i = 0; i + 1 < r->n; ++i)
        value += 100 * (x[i + 1] - x[i] * x[i]) * (x[i + 1] - x[i] * x[i]) + (1 - x[i]) * (1 - x[i]);
    return value;
}

void rosenbrockGradient(KaReal *gradient, const KaReal *x, void *context)
{
    const Rosenbrock *r = static_cast<const Rosenbrock *>(context);
    for (int i = 0; i < r->n; ++i)
        gradient[i] = 0;
    for (int i = 0; i + 1 < r->n; ++i) {
        const KaReal e = x[i + 1] - x[i] * x[i];
        // With e = x[i+1] - x[i]^2, the term 100 e^2 gives -400 x[i] e for x[i] and 200 e for
        // x[i+1]; (1 - x[i])^2 adds -2 (1 - x[i]).
        gradient[i] += -400 * x[i] * e - 2 * (1 - x[i]);
        gradient[i + 1] += 200 * e;
    }
}

TEST(Minimize, ConjugateGradientSolvesRosenbrockInTwoToFourVariables)
{
    for (int n = 2; n <= 4; ++n) {
        Rosenbrock r = {n, 0};
        // Starts at (-1.2, 1, ...); only the first n entries are used.
        KaReal p[4] = {-1.2, 1, -0.5, 0.8};
        const KaReal value = MinimizeConjugateGradient(n, p, 1e-10, 1e-14, rosenbrockValue, rosenbrockGradient, &r);
        EXPECT_LT(value, 1e-6) << n << " variables";
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(p[i], 1, 1e-3) << n << " variables, coordinate " << i;
    }
}

// The search's state is the caller's: a minimisation may run inside the
// function of another.
struct Nested {
    KaReal inner[2];
};

// Each outer evaluation runs a complete inner search, so any search state kept outside the
// caller's arguments would be overwritten mid-search.
KaReal nestedValue(const KaReal *x, void *context)
{
    Nested *nested = static_cast<Nested *>(context);
    Rosenbrock r = {2, 0};
    KaReal p[2] = {-1.2, 1};
    MinimizeConjugateGradient(2, p, 1e-10, 1e-14, rosenbrockValue, rosenbrockGradient, &r);
    nested->inner[0] = p[0];
    nested->inner[1] = p[1];
    // Minimum at (2, -1), independent of the inner search's result.
    return (x[0] - 2) * (x[0] - 2) + 3 * (x[1] + 1) * (x[1] + 1);
}

void nestedGradient(KaReal *gradient, const KaReal *x, void *)
{
    // The context is unused; the gradient matches the value formula above.
    gradient[0] = 2 * (x[0] - 2);
    gradient[1] = 6 * (x[1] + 1);
}

TEST(Minimize, SearchesAreReentrant)
{
    Nested nested = {{0, 0}};
    KaReal p[2] = {0, 0};
    MinimizeConjugateGradient(2, p, 1e-8, 1e-12, nestedValue, nestedGradient, &nested);
    EXPECT_NEAR(p[0], 2, 1e-6);
    EXPECT_NEAR(p[1], -1, 1e-6);
    EXPECT_NEAR(nested.inner[0], 1, 1e-3);
}

KaReal cosine(KaReal t, void *) { return std::cos(t); }
KaReal minusSine(KaReal t, void *) { return -std::sin(t); }

TEST(Minimize, BracketThenBrentFindsTheMinimumOfACosine)
{
    // From 0.5 toward 1 the cosine decreases, so the bracket grows that way toward pi.
    KaReal a = 0.5, b = 1, c, fa, fb, fc;
    MinimizeBracket(&a, &b, &c, &fa, &fb, &fc, cosine, nullptr);
    EXPECT_TRUE((a < b && b < c) || (c < b && b < a));
    EXPECT_LE(fb, fa);
    EXPECT_LE(fb, fc);
    EXPECT_DOUBLE_EQ(fb, std::cos(b));
    KaReal xmin = 0;
    // Refines within the bracket using the derivative; the minimum of cos is -1 at pi.
    const KaReal value = MinimizeBrentDerivative(&xmin, a, b, c, cosine, minusSine, 1e-10, nullptr);
    EXPECT_NEAR(xmin, M_PI, 1e-7);
    EXPECT_NEAR(value, -1, 1e-14);
}

// With a tolerance it cannot reach, Brent stops after its iterations at the
// best point found, inside the bracket.
KaReal flatBottom(KaReal t, void *) { return std::pow(t - 0.3, 8); }
KaReal flatBottomSlope(KaReal t, void *) { return 8 * std::pow(t - 0.3, 7); }

TEST(Minimize, BrentOutOfIterationsReturnsItsBestPoint)
{
    KaReal xmin = -1;
    const KaReal value = MinimizeBrentDerivative(&xmin, -1, 0, 2, flatBottom, flatBottomSlope, 1e-30, nullptr);
    EXPECT_GE(xmin, -1);
    EXPECT_LE(xmin, 2);
    // Exact equality: the returned value is the function at the returned point, not an estimate.
    EXPECT_EQ(value, flatBottom(xmin, nullptr));
    EXPECT_LT(value, flatBottom(0, nullptr));
}

TEST(Minimize, LineSearchMovesThePointAndKeepsTheDirection)
{
    // A = diag(2, 8) and b = (2, 0), so f(x, y) = x^2 + 4 y^2 - 2x.
    Quadratic q = {2, {{2, 0}, {0, 8}}, {2, 0}, 0};
    KaReal p[2] = {0, 1};
    const KaReal direction[2] = {1, -1};
    const KaReal value = MinimizeLineSearch(2, p, direction, 1e-10, quadraticValue, quadraticGradient, &q);
    // f(t, 1 - t) = t^2 + 4 (1 - t)^2 - 2t: minimum at t = 1.
    EXPECT_NEAR(p[0], 1, 1e-8);
    EXPECT_NEAR(p[1], 0, 1e-8);
    // At (1, 0), f = 1 - 2 = -1.
    EXPECT_NEAR(value, -1, 1e-12);
    // The direction is passed const and must be unchanged after the search.
    EXPECT_EQ(direction[0], 1);
    EXPECT_EQ(direction[1], -1);
}

} // namespace

} // namespace test_minimize
