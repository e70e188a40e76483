#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kdtkor/src/bvbcholrrt.h"
#include "kdtkor/src/memory.h"
#include "kdtkor/src/vbchol.h"
#include "partition_test_support.h"
#include "solver_test_support.h"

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
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j)
                ASSERT_NEAR(this->solver.getFactorElement(i, j), L(i, j), 1e-10 * kortest::maxAbs(L));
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
