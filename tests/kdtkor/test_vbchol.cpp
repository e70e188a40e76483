#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "kdtkor/src/bvbcholrrt.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "kdtkor/src/lcpsolver.h"
#include "kdtkor/src/memory.h"
#include "kdtkor/src/vbchol.h"
#include "chain_input.h"
#include "partition_test_support.h"
#include "solver_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_vbchol {

using kortest::Dense;

namespace {

// Both skyline solvers must reproduce a dense Cholesky: the same factor, the
// same solutions, the same products. Sizes include ones that are not
// multiples of the tile size.
template <class Solver>
class SkylineCholesky : public ::testing::Test {
protected:
    void load(const Dense &A)
    {
        solver.setMemoryHandler(&memory);
        solver.allocate(A.n);
        solver.clear();
        for (int i = 0; i < A.n; ++i)
            for (int j = 0; j <= i; ++j)
                if (A(i, j) != 0.0)
                    solver.setElement(i, j, A(i, j));
    }
    void TearDown() override { solver.deallocate(); }

    StdMemoryAllocator memory;
    Solver solver;
};

using Solvers = ::testing::Types<vbChol, bvbCholRRT>;
TYPED_TEST_SUITE(SkylineCholesky, Solvers);

const int kSizes[] = {1, 3, 4, 5, 7, 16, 29, 64, 101};

TYPED_TEST(SkylineCholesky, FactorAndSolutionsMatchDenseReference)
{
    std::mt19937 rng(7);
    for (int n : kSizes) {
        for (int band : {0, 2, 9, 40}) {
            SCOPED_TRACE(testing::Message() << "n = " << n << ", band = " << band);
            Dense A = kortest::randomSkylineSpd(n, band, rng);
            this->load(A);
            this->solver.factorize();
            Dense L = kortest::denseCholesky(A);
            const double scale = kortest::maxAbs(L);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j <= i; ++j)
                    ASSERT_NEAR(this->solver.getFactorElement(i, j), L(i, j), 1e-10 * scale) << i << "," << j;

            std::uniform_real_distribution<double> u(-10.0, 10.0);
            const int N = this->solver.getPaddedSize();
            std::vector<double> b(n), x(N, 0.0);
            for (int i = 0; i < n; ++i)
                x[i] = b[i] = u(rng);
            std::vector<double> ref = kortest::denseSolve(A, b);
            this->solver.solve(x.data(), 1);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(x[i], ref[i], 1e-10 * (1.0 + std::fabs(ref[i])));

            // A x through the factor gives b back.
            std::vector<double> y(N, 0.0);
            this->solver.multiply(x.data(), y.data());
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(y[i], b[i], 1e-10 * (1.0 + std::fabs(b[i])));
        }
    }
}

TYPED_TEST(SkylineCholesky, InverseColumnsAreCachedColumnsOfTheInverse)
{
    std::mt19937 rng(11);
    const int n = 13;
    Dense A = kortest::randomSkylineSpd(n, 5, rng);
    this->load(A);
    this->solver.factorize();
    for (int i : {0, 6, 12}) {
        const double *c = this->solver.inverseColumn(i);
        std::vector<double> e(n, 0.0);
        e[i] = 1.0;
        std::vector<double> ref = kortest::denseSolve(A, e);
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(c[k], ref[k], 1e-12);
        EXPECT_EQ(this->solver.inverseColumn(i), c);  // same cached storage
        EXPECT_EQ(this->solver.column_solved[i], 2);
    }
    EXPECT_EQ(this->solver.column_solved[1], 0);
}

TYPED_TEST(SkylineCholesky, UnfactorisedMultiplyUsesTheStoredMatrix)
{
    std::mt19937 rng(5);
    const int n = 10;
    Dense A = kortest::randomSkylineSpd(n, 4, rng);
    this->load(A);
    const int N = this->solver.getPaddedSize();
    std::vector<double> x(N, 0.0), y(N, 0.0);
    for (int i = 0; i < n; ++i)
        x[i] = i - 4.5;
    this->solver.multiply(x.data(), y.data());
    std::vector<double> ref = kortest::multiply(A, std::vector<double>(x.begin(), x.begin() + n));
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(y[i], ref[i], 1e-12);
}

// Assembled from a packed partition, the matrix equals the dense
// J M^-1 J^T + diag(epsilon); factorised, it solves like the dense one.
TYPED_TEST(SkylineCholesky, AssembledMatrixEqualsDenseJInvMJt)
{
    std::mt19937 rng(17);
    const struct {
        int bodies, constraints, maxRows;
        bool repeat;
    } cases[] = {{1, 1, 1, false}, {3, 4, 6, false}, {10, 12, 5, true}, {40, 60, 6, true}, {7, 9, 16, false}};
    for (const auto &c : cases) {
        kortest::Partition p;
        p.build(c.bodies, c.constraints, c.maxRows, rng, c.repeat);
        const int n = p.input->num_rows;
        SCOPED_TRACE(testing::Message() << "rows = " << n);
        this->solver.setMemoryHandler(&this->memory);
        this->solver.allocate(n);
        this->solver.calcJinvMJT(p.input);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                ASSERT_NEAR(this->solver.getElement(i, j), p.reference(i, j), 1e-12) << i << "," << j;
        this->solver.factorize();
        Dense L = kortest::denseCholesky(p.reference);
        const double tolerance = 1e-10 * kortest::maxAbs(L);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j)
                ASSERT_NEAR(this->solver.getFactorElement(i, j), L(i, j), tolerance);
        std::vector<double> b(n), x(this->solver.getPaddedSize(), 0.0);
        for (int i = 0; i < n; ++i)
            x[i] = b[i] = std::cos(3.0 * i);
        this->solver.solve(x.data(), 1);
        std::vector<double> ref = kortest::denseSolve(p.reference, b);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(x[i], ref[i], 1e-10 * (1.0 + std::fabs(ref[i])));
        // A rebuild starts from a clean band and an empty cache.
        this->solver.inverseColumn(0);
        this->solver.calcJinvMJT(p.input);
        EXPECT_EQ(this->solver.column_solved[0], 0);
        EXPECT_NEAR(this->solver.getElement(n - 1, 0), p.reference(n - 1, 0), 1e-12);
    }
}

// Elements set in a scrambled order widen rows in the middle of the packed
// profile (shifting the rows after them) and grow its block; the result must
// still be the matrix, its factor and its solutions.
TYPED_TEST(SkylineCholesky, ScrambledElementOrderGivesTheSameFactorAndSolutions)
{
    std::mt19937 rng(23);
    for (int n : {9, 37, 120}) {
        SCOPED_TRACE(n);
        Dense A = kortest::randomSkylineSpd(n, 11, rng);
        std::vector<std::pair<int, int>> order;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j)
                if (A(i, j) != 0.0)
                    order.emplace_back(i, j);
        std::shuffle(order.begin(), order.end(), rng);
        this->solver.setMemoryHandler(&this->memory);
        this->solver.allocate(n);
        this->solver.clear();
        for (const auto &e : order)
            this->solver.setElement(e.second, e.first, A(e.first, e.second));  // upper or lower alike
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                ASSERT_EQ(this->solver.getElement(i, j), A(i, j)) << i << "," << j;
        this->solver.factorize();
        Dense L = kortest::denseCholesky(A);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j)
                ASSERT_NEAR(this->solver.getFactorElement(i, j), L(i, j), 1e-10 * kortest::maxAbs(L));
        std::vector<double> b(n), x(this->solver.getPaddedSize(), 0.0);
        for (int i = 0; i < n; ++i)
            x[i] = b[i] = std::sin(1.0 + i);
        this->solver.solve(x.data(), 1);
        std::vector<double> ref = kortest::denseSolve(A, b);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(x[i], ref[i], 1e-10 * (1.0 + std::fabs(ref[i])));
    }
}

using kortest::ChainInput;

// One partition solve as the standard constraint solver runs it: build,
// factorise, LCP. With a pool over `workspace`; returns the bytes the pool
// reports as needed beyond it.
template <class Solver>
size_t SolveInWorkspace(Solver &solver, MemoryPool &pool, std::vector<unsigned char> &workspace,
                        const KdtKorInput *in, const std::vector<double> &b, int *lcpResult = nullptr)
{
    const int n = in->num_rows;
    pool.init(workspace.data(), workspace.size());
    solver.setMemoryHandler(&pool);
    solver.allocate(n);
    solver.calcJinvMJT(in);
    solver.factorize();
    KdtKorLcpParameters lcp = KdtKorParameters().lcp;
    std::vector<double> x(solver.getPaddedSize() + 4, 0.0);
    std::vector<int> state(n, 0);
    const int r = KdtKorCycleDetectLcp(&solver, x.data(), b.data(), in->lo, in->hi, state.data(), &lcp, &pool);
    if (lcpResult)
        *lcpResult = r;
    pool.reset();
    return pool.take_heap_bytes();
}

// The workspace a solve reports it needs follows the band, not the square of
// the rows: for a chain of 3 000 rows (band 5) it stays under 64 bytes per
// row and band element (a dense 3 000 x 3 000 array alone is 72 MB), and
// twice the rows need about twice the bytes. The same holds when every row
// has finite bounds and a few of them (6 of bound 0.5, whatever the length;
// the others' bounds are far away) clamp: the inverse-column cache holds the
// columns the solve asked for, not one per bounded row.
TYPED_TEST(SkylineCholesky, NeededWorkspaceIsLinearInRowsTimesBand)
{
    for (bool bounded : {false, true}) {
        SCOPED_TRACE(bounded);
        size_t needed[2] = {};
        const int rows[2] = {3000, 6000};
        for (int k = 0; k < 2; ++k) {
            ChainInput chain(rows[k] / 3, 1e-4,
                             [bounded](int r) { return !bounded ? -1.0 : r >= 300 && r < 306 ? 0.5 : 1e30; });
            std::vector<double> b(rows[k], 1.0);
            std::vector<unsigned char> tiny(16);  // everything goes to the heap and is reported
            MemoryPool pool;
            TypeParam solver;
            int iterations = 0;
            needed[k] = SolveInWorkspace(solver, pool, tiny, chain.input, b, &iterations);
            if (bounded)
                EXPECT_GT(iterations, 1);
            else
                EXPECT_EQ(iterations, 1);
            solver.deallocate();
        }
        const size_t band = 5;
        EXPECT_LT(needed[0], 64u * 3000u * (band + 1));
        EXPECT_LT(needed[1], 2.1 * needed[0]);
    }
}

// The workspace contract: a solve in a workspace grown by the bytes the
// previous one reported takes nothing from the heap, even when its LCP asks
// for more inverse columns than the cache first holds (the rows with tight
// bounds clamp; every seventh row is fixed at zero).
TYPED_TEST(SkylineCholesky, AWorkspaceGrownByTheReportedBytesHoldsTheNextSolve)
{
    ChainInput chain(100, 1e-4, [](int r) { return r % 7 == 0 ? 0.0 : 0.05; });
    const int n = chain.input->num_rows;
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i)
        b[i] = std::sin(0.7 * i);
    MemoryPool pool;
    TypeParam solver;
    std::vector<unsigned char> workspace(16);
    const size_t first = SolveInWorkspace(solver, pool, workspace, chain.input, b);
    EXPECT_GT(first, 0u);
    workspace.resize(workspace.size() + first);
    EXPECT_EQ(SolveInWorkspace(solver, pool, workspace, chain.input, b), 0u);
    EXPECT_GT(solver.getCachedColumnCapacity(), static_cast<int>(LCPMatrix::kMinCachedColumns));
    EXPECT_EQ(SolveInWorkspace(solver, pool, workspace, chain.input, b), 0u);
    solver.deallocate();
}

// A solver that counts the inverse columns (or the columns of L^-1) it
// computes in each factorisation.
template <class Solver>
struct ColumnCounting : Solver {
    std::vector<int> computed;  // per row, in the current factorisation
    int most = 0;               // the most times one column was computed in one factorisation
    int total = 0;
    void factorize() override
    {
        if (!(this->state & LCPMatrix::kFactorised))
            computed.assign(static_cast<size_t>(this->n), 0);
        Solver::factorize();
    }
    void solveUnit(KaReal *x, int i) override
    {
        most = std::max(most, ++computed.at(static_cast<size_t>(i)));
        ++total;
        Solver::solveUnit(x, i);
    }
    // The LCP asks a Cholesky solver for L^-1 e_i instead of A^-1 e_i.
    void solveUnitLower(KaReal *y, int i) override
    {
        most = std::max(most, ++computed.at(static_cast<size_t>(i)));
        ++total;
        Solver::solveUnitLower(y, i);
    }
};

// An LCP whose tight set outgrows the cache the build reserved (16 columns)
// grows the cache instead of solving a column again: no inverse column is
// computed twice in one factorisation, also across a warm-started second
// solve of the same factorisation (as the scale-box re-solve does) and with
// rows fixed at zero (each pinned set is a factorisation of its own). The
// grown cache outlives the LCP's scratch mark: the forces equal those of a
// solver whose cache held every column from the start.
TYPED_TEST(SkylineCholesky, NoInverseColumnIsComputedTwiceInOneFactorisation)
{
    for (bool fixedRows : {false, true}) {
        SCOPED_TRACE(fixedRows);
        ChainInput chain(60, 1e-4, [fixedRows](int r) { return fixedRows && r % 7 == 0 ? 0.0 : 0.05; });
        const KdtKorInput *in = chain.input;
        const int n = in->num_rows;
        std::vector<unsigned char> workspace(1 << 22);
        MemoryPool pool;
        pool.init(workspace.data(), workspace.size());
        ColumnCounting<TypeParam> solver;
        solver.setMemoryHandler(&pool);
        solver.allocate(n);
        solver.calcJinvMJT(in);
        solver.factorize();
        ASSERT_EQ(solver.getInverseCacheSlots(), static_cast<int>(LCPMatrix::kMinCachedColumns));
        TypeParam reference;
        reference.setMemoryHandler(&this->memory);
        reference.allocate(n);
        reference.calcJinvMJT(in);
        reference.reserveInverseColumns(n);
        reference.factorize();

        KdtKorLcpParameters lcp = KdtKorParameters().lcp;
        std::vector<double> b(n);
        std::vector<int> s1(n, 0), s2(n, 0);
        for (double scale : {1.0, 1.2}) {
            for (int i = 0; i < n; ++i)
                b[i] = scale * std::sin(0.7 * i);
            std::vector<double> x1(solver.getPaddedSize() + 4), x2(reference.getPaddedSize() + 4);
            const int r1 = KdtKorCycleDetectLcp(&solver, x1.data(), b.data(), in->lo, in->hi, s1.data(), &lcp, &pool);
            const int r2 =
                KdtKorCycleDetectLcp(&reference, x2.data(), b.data(), in->lo, in->hi, s2.data(), &lcp, &this->memory);
            EXPECT_GT(r1, 1);
            EXPECT_EQ(r1, r2);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(x1[i], x2[i]) << i;
            lcp.lcp_warm_start = 1;
        }
        EXPECT_EQ(solver.most, 1);
        EXPECT_GT(solver.total, static_cast<int>(LCPMatrix::kMinCachedColumns));
        EXPECT_GT(solver.getInverseCacheSlots(), static_cast<int>(LCPMatrix::kMinCachedColumns));
        EXPECT_FALSE(pool.is_overflowed());
        solver.deallocate();
        reference.deallocate();
    }
}

// Rows fixed at zero are pinned out of the factor when the matrix was built
// from an input (it keeps a copy of A), and carried in the LCP's dense
// tight-set system when it was set element by element (no copy): both give
// the same active set and forces, and the pinned matrix is put back after.
TYPED_TEST(SkylineCholesky, RowsFixedAtZeroSolveTheSameWhetherPinnedOrCarried)
{
    std::mt19937 rng(31);
    kortest::Partition p;
    p.build(30, 40, 5, rng);
    KdtKorInput *in = p.input;
    const int n = in->num_rows;
    for (int i = 0; i < n; i += 4)
        in->lo[i] = in->hi[i] = 0.0;
    std::vector<double> b(n);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (double &v : b)
        v = u(rng);
    KdtKorLcpParameters lcp = KdtKorParameters().lcp;

    TypeParam pinned, carried;
    pinned.setMemoryHandler(&this->memory);
    pinned.allocate(n);
    pinned.calcJinvMJT(in);
    pinned.factorize();
    carried.setMemoryHandler(&this->memory);
    carried.allocate(n);
    carried.clear();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            if (p.reference(i, j) != 0.0)
                carried.setElement(i, j, p.reference(i, j));
    carried.factorize();

    std::vector<double> x1(pinned.getPaddedSize() + 4), x2(carried.getPaddedSize() + 4);
    std::vector<int> s1(n, 0), s2(n, 0);
    const int r1 = KdtKorCycleDetectLcp(&pinned, x1.data(), b.data(), in->lo, in->hi, s1.data(), &lcp, &this->memory);
    const int r2 = KdtKorCycleDetectLcp(&carried, x2.data(), b.data(), in->lo, in->hi, s2.data(), &lcp, &this->memory);
    EXPECT_GT(r1, 1);  // some rows clamp
    EXPECT_EQ(r1, r2);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(s1[i], s2[i]) << i;
        ASSERT_NEAR(x1[i], x2[i], 1e-9 * (1.0 + std::fabs(x2[i]))) << i;
        if (i % 4 == 0) {
            ASSERT_EQ(x1[i], 0.0) << i;
        }
    }
    EXPECT_EQ(pinned.pinRows(s1.data(), kKdtKorLcpFixedAtZero), (n + 3) / 4);
    EXPECT_EQ(carried.pinRows(s2.data(), kKdtKorLcpFixedAtZero), -1);

    // Unpinned again, the factor is A's.
    EXPECT_EQ(pinned.pinRows(nullptr, 0), 0);
    std::vector<double> y(pinned.getPaddedSize(), 0.0);
    std::copy(b.begin(), b.end(), y.begin());
    pinned.solve(y.data(), 1);
    std::vector<double> ref = kortest::denseSolve(p.reference, b);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(y[i], ref[i], 1e-10 * (1.0 + std::fabs(ref[i])));
    pinned.deallocate();
    carried.deallocate();
}

TEST(VbCholSkyline, IndependentConstraintsGiveABlockDiagonalSkyline)
{
    std::mt19937 rng(1);
    kortest::Partition p;
    p.build(4, 1, 1, rng);  // only to have bodies and a map
    KdtKorInput *in = p.input;
    KdtKorInputResize(in, 3, 4, 9, nullptr);
    KdtKorInputReset(in, 9, 3, 4);
    KdtKorJacobianBuffer J[2] = {};
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 2; ++s)
            J[s][r][r] = J[s][r][3 + r] = 1.0;
    KdtKorRowView view;
    const int rowCounts[3] = {3, 2, 3};
    for (int c = 0; c < 3; ++c) {
        KdtKorInputGetRowView(in, &view, J);
        for (int r = 0; r < rowCounts[c]; ++r)
            view.epsilon[r] = 0.1;
        KdtKorBody *bodies[2] = {&p.bodies[c], c == 2 ? &p.bodies[3] : nullptr};
        KdtKorInputAddConstraint(in, &view, bodies, 2, rowCounts[c], c);
    }
    KdtKorInputComputeInvMassJacobian(in, p.invMass.data());
    StdMemoryAllocator memory;
    vbChol m;
    m.setMemoryHandler(&memory);
    m.allocate(in->num_rows);
    m.calcJinvMJT(in);
    const int expected[8] = {0, 0, 0, 3, 3, 5, 5, 5};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m.getMinColumn(i), expected[i]) << i;
    EXPECT_EQ(m.getElement(3, 2), 0.0);
    m.deallocate();
}

class VbCholTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.setMemoryHandler(&memory);
        m.allocate(6);
        m.clear();
    }
    void TearDown() override { m.deallocate(); }
    StdMemoryAllocator memory;
    vbChol m;
};

TEST_F(VbCholTest, ElementsLeftOfTheSkylineReadZeroAndSettingOneWidensTheBand)
{
    m.setElement(4, 4, 2.0);
    m.setElement(4, 3, 0.5);
    EXPECT_EQ(m.getMinColumn(4), 3);
    EXPECT_EQ(m.getElement(4, 1), 0.0);
    EXPECT_EQ(m.getElement(3, 4), 0.5);  // symmetric access
    m.setElement(1, 4, 0.25);            // (4, 1): left of the band
    EXPECT_EQ(m.getMinColumn(4), 1);
    EXPECT_EQ(m.getElement(4, 1), 0.25);
    EXPECT_EQ(m.getElement(4, 2), 0.0);  // the gap is zeroed
    EXPECT_EQ(m.getElement(4, 3), 0.5);
}

TEST_F(VbCholTest, NonPositivePivotBecomesTinyInsteadOfFailing)
{
    for (int i = 0; i < 6; ++i)
        m.setElement(i, i, 1.0);
    m.setElement(2, 2, -3.0);
    m.setElement(3, 3, 0.0);
    m.factorize();
    const double tiny = std::sqrt(static_cast<double>(1e-12f));
    EXPECT_DOUBLE_EQ(m.getFactorElement(2, 2), tiny);
    EXPECT_DOUBLE_EQ(m.getFactorElement(3, 3), tiny);
    std::vector<double> x(m.getPaddedSize(), 1.0);
    m.solve(x.data(), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(std::isfinite(x[i]));
    EXPECT_NEAR(x[2], 1.0 / static_cast<double>(1e-12f), 1e-3 / static_cast<double>(1e-12f));
}

TEST(LinearSolverDescriptions, NameTheirMethods)
{
    EXPECT_STREQ(vbChol().description(), "variable bandwith cholesky");
    EXPECT_STREQ(bvbCholRRT().description(), "block vb chol with tiling using inline functs");
}

TEST(LinearSolverMisuse, AllocateWithoutMemoryHandlerIsReportedAndLeavesTheMatrixUnallocated)
{
    kortest::MessageCapture capture;
    vbChol a;
    bvbCholRRT b;
    a.allocate(8);
    b.allocate(8);
    EXPECT_TRUE(capture.contains("memory_handler"));
    EXPECT_EQ(a.state, 0);
    EXPECT_EQ(b.state, 0);
}

TEST(LinearSolverStride, CacheStrideRoundsToTwelveThenSixteen)
{
    const int cases[][2] = {{1, 16}, {5, 16}, {12, 16}, {13, 32}, {24, 32}, {48, 48}, {49, 64}, {96, 96}};
    for (const auto &c : cases)
        EXPECT_EQ(KdtKorInverseStride(c[0]), c[1]) << c[0];
}

} // namespace

} // namespace test_vbchol
