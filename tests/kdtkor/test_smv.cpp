/*
 * Tests smv_matrix, a dense symmetric matrix of at most 16 rows, and the boxed Keller solver that
 * runs on it. Each matrix is filled from its lower triangle and factorized before use. The
 * smv_matrix tests check four things: that a copy keeps its own cache of inverse columns, that
 * solve matches a dense reference, that J M^-1 J^T built from a partition input matches the
 * reference, and that more than 16 rows is refused. The KdtKorBoxedKeller tests cover unbounded
 * rows, rows with one bound, held rows and random boxes, which are checked against the boxed LCP's
 * complementarity conditions.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "kdtkor/src/smv_matrix.h"
#include "partition_test_support.h"
#include "solver_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_smv {

using kortest::Dense;

namespace {

// Stands for an infinite bound: a row with -kInf and kInf is unbounded in that direction.
const double kInf = DBL_MAX;

// Writes only the entries with j <= i, the lower triangle of the symmetric A, then factorizes, so
// the result is ready for solve, inverseColumn and the Keller solver.
smv_matrix makeMatrix(const Dense &A)
{
    smv_matrix m;
    m.allocate(A.n);
    for (int i = 0; i < A.n; ++i)
        for (int j = 0; j <= i; ++j)
            m.setElement(i, j, A(i, j));
    m.factorize();
    return m;
}

// Every row is free with zero residual, or at a bound with the residual
// w = A x - b pointing into the box: the boxed LCP's complementarity.
void expectComplementary(const Dense &A, const std::vector<double> &x, const std::vector<double> &b,
                         const std::vector<double> &lo, const std::vector<double> &hi, double tol)
{
    // The residual w starts as A x, and b is subtracted per row below, which gives w = A x - b.
    std::vector<double> w = kortest::multiply(A, x);
    for (int i = 0; i < A.n; ++i) {
        w[i] -= b[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": x = " << x[i] << ", w = " << w[i]);
        EXPECT_GE(x[i], lo[i] - tol);
        EXPECT_LE(x[i], hi[i] + tol);
        // A row is at a bound only if x sits on it within tol and w does not push x out of the
        // box; otherwise the row must have zero residual.
        const bool atLower = std::fabs(x[i] - lo[i]) <= tol && w[i] >= -tol;
        const bool atUpper = std::fabs(x[i] - hi[i]) <= tol && w[i] <= tol;
        const bool free = std::fabs(w[i]) <= tol;
        EXPECT_TRUE(atLower || atUpper || free);
    }
}

// With A = [[4,1],[1,2]], det A = 7, so column 0 of the inverse is (2/7, -1/7). The copy fills
// this lazily in its own buffer, and the original's flag stays unset.
TEST(SmvMatrix, CopyKeepsItsOwnCache)
{
    Dense A(2);
    A(0, 0) = 4, A(1, 1) = 2, A(0, 1) = A(1, 0) = 1;
    smv_matrix a = makeMatrix(A);
    smv_matrix b = a;
    // inverseColumn(0) returns the start of inverse_columns and marks column_solved[0], so the two
    // buffers must be distinct after the copy.
    EXPECT_EQ(b.inverse_columns, b.inverseColumn(0));
    EXPECT_NE(b.inverse_columns, a.inverse_columns);
    EXPECT_EQ(b.column_solved[0], 1);
    EXPECT_EQ(a.column_solved[0], 0);
    EXPECT_NEAR(b.inverseColumn(0)[0], 2.0 / 7.0, 1e-15);
}

TEST(SmvMatrix, SolveMatchesDenseReference)
{
    std::mt19937 rng(3);
    // The sizes include the smallest matrix and the largest one allowed, 16.
    for (int n : {1, 2, 5, 16}) {
        Dense A = kortest::randomSkylineSpd(n, n, rng);
        smv_matrix m = makeMatrix(A);
        std::vector<double> b(n), x(n);
        for (int i = 0; i < n; ++i)
            x[i] = b[i] = std::sin(i + 1.0);
        // x enters holding b and leaves holding the solution, since it is compared to
        // denseSolve(A, b).
        m.solve(x.data(), 1);
        std::vector<double> ref = kortest::denseSolve(A, b);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[i], ref[i], 1e-12) << n;
    }
    EXPECT_STREQ(smv_matrix().description(), "dense, small matrix using home grown lapack");
}

TEST(SmvMatrix, BuildsAWholeSmallPartitionAndEachConstraintAlone)
{
    std::mt19937 rng(4);
    kortest::Partition p;
    p.build(3, 4, 4, rng, true);
    KdtKorInput *in = p.input;
    ASSERT_LE(in->num_rows, 16);
    smv_matrix whole;
    whole.allocate(in->num_rows);
    whole.calcJinvMJT(in);
    for (int i = 0; i < in->num_rows; ++i)
        for (int j = 0; j < in->num_rows; ++j)
            EXPECT_NEAR(whole.getElement(i, j), p.reference(i, j), 1e-12);
    // A constraint's own matrix is the diagonal block of the whole one.
    for (int c = 0; c < in->num_constraints; ++c) {
        // A constraint's first block gives the row where its block starts in the whole matrix and
        // the block's row count.
        const int first = in->constraint_first_block[c];
        const int r0 = in->block_first_row[first], n = in->block_rows[first];
        smv_matrix block;
        block.allocate(n);
        block.calcJinvMJTBlock(in, c);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(block.getElement(i, j), p.reference(r0 + i, r0 + j), 1e-12) << c;
    }
}

TEST(SmvMatrix, MoreThanSixteenRowsIsRefused)
{
    kortest::MessageCapture capture;
    smv_matrix m;
    // Asking for 17 rows logs a message containing "size<=16" and clamps size to 16 instead of
    // growing.
    m.allocate(17);
    EXPECT_TRUE(capture.contains("size<=16"));
    EXPECT_EQ(m.size, 16);
}

TEST(BoxedKeller, UnboundedRowsGiveTheLinearSolution)
{
    std::mt19937 rng(9);
    const int n = 6;
    Dense A = kortest::randomSkylineSpd(n, n, rng);
    smv_matrix m = makeMatrix(A);
    std::vector<double> b = {1, -2, 3, 0.5, -1, 2}, x(n), lo(n, -kInf), hi(n, kInf);
    // State starts at 7 so the test shows the solver overwrites it: every unbounded row comes back
    // as state 0.
    std::vector<int> state(n, 7);
    EXPECT_EQ(KdtKorBoxedKeller(&m, x.data(), b.data(), lo.data(), hi.data(), state.data(), nullptr, nullptr), 0);
    std::vector<double> ref = kortest::denseSolve(A, b);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(x[i], ref[i], 1e-12);
        EXPECT_EQ(state[i], 0);
    }
}

TEST(BoxedKeller, SingleRowWithLowerBoundZero)
{
    struct Case {
        double b;
        double x;
        int state;
        double w;
    } cases[] = {{6.0, 3.0, 0, 0.0}, {-6.0, 0.0, 2, 6.0}};
    for (const Case &c : cases) {
        Dense A(1);
        A(0, 0) = 2.0;
        smv_matrix m = makeMatrix(A);
        double x = 99, lo = 0, hi = kInf, w = 0;
        int state = -1;
        KdtKorBoxedKeller(&m, &x, &c.b, &lo, &hi, &state, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_EQ(state, c.state);
        // KdtKorKellerSolve takes q = -b and also reports the residual w, which the boxed call
        // does not return.
        double q = -c.b;
        KdtKorKellerSolve(1, m.matrix(), 1, &q, &lo, &hi, &x, &w, &state);
        EXPECT_DOUBLE_EQ(w, c.w);
    }
}

// A row with equal bounds (a friction row of a contact without normal force)
// is held at its value and the other rows are still solved with its effect
// on them, not left as they were.
TEST(BoxedKeller, RowsWithEqualBoundsAreHeldAndTheOthersSolved)
{
    Dense A(3);
    A(0, 0) = 4, A(1, 1) = 3, A(2, 2) = 5;
    A(0, 1) = A(1, 0) = 1;
    A(1, 2) = A(2, 1) = -1;
    smv_matrix m = makeMatrix(A);
    std::vector<double> b = {2, 1, 4}, lo = {0, 0.5, -kInf}, hi = {kInf, 0.5, kInf}, x = {77, 77, 77};
    std::vector<int> state(3, 0);
    // Row 1 has lo = hi = 0.5, so it must come out exactly at 0.5. The call returns 1 here, while
    // the unbounded case returned 0.
    EXPECT_EQ(KdtKorBoxedKeller(&m, x.data(), b.data(), lo.data(), hi.data(), state.data(), nullptr, nullptr), 1);
    EXPECT_EQ(x[1], 0.5);
    // Rows 0 and 2 solve A x = b with x1 = 0.5: 4 x0 + 0.5 = 2, 5 x2 - 0.5 = 4.
    EXPECT_NEAR(x[0], 0.375, 1e-14);
    EXPECT_NEAR(x[2], 0.9, 1e-14);
    std::vector<double> w = kortest::multiply(A, x);
    EXPECT_NEAR(w[0] - b[0], 0.0, 1e-12);
    EXPECT_NEAR(w[2] - b[2], 0.0, 1e-12);
}

TEST(BoxedKeller, RandomBoxedProblemsAreComplementary)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> kind(0, 4);
    int solved = 0;
    for (int trial = 0; trial < 400; ++trial) {
        // n cycles through 1 to 8, so each size is tried 50 times.
        const int n = 1 + trial % 8;
        Dense A = kortest::randomSkylineSpd(n, n, rng);
        std::vector<double> b(n), lo(n), hi(n), x(n, 0.0);
        for (int i = 0; i < n; ++i) {
            b[i] = 10.0 * u(rng);
            switch (kind(rng)) {
            case 0: lo[i] = -kInf, hi[i] = kInf; break;               // equality row
            case 1: lo[i] = 0.0, hi[i] = kInf; break;                 // contact normal
            case 2: lo[i] = -kInf, hi[i] = std::fabs(u(rng)); break;  // upper only
            case 3: hi[i] = 0.1 + std::fabs(u(rng)), lo[i] = -hi[i]; break;  // friction box
            // lo equals hi, so the row is held at a random fixed value.
            default: lo[i] = hi[i] = 0.3 * u(rng); break;             // held row
            }
        }
        smv_matrix m = makeMatrix(A);
        std::vector<int> state(n, 0);
        KdtKorBoxedKeller(&m, x.data(), b.data(), lo.data(), hi.data(), state.data(), nullptr, nullptr);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", n = " << n);
        // Each trial is checked for complementarity only, not against a reference solution, with
        // tolerance 1e-9.
        expectComplementary(A, x, b, lo, hi, 1e-9);
        ++solved;
    }
    EXPECT_EQ(solved, 400);
}

} // namespace

} // namespace test_smv
