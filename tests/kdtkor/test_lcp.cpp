// The cycle-detecting active-set LCP solver, its active-set keys and the
// friction bounds taken from normal forces.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/bvbcholrrt.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "kdtkor/src/lcpsolver.h"
#include "kdtkor/src/memory.h"
#include "kdtkor/src/vbchol.h"
#include "chain_input.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_lcp {

namespace {

const double kInf = DBL_MAX;

std::string g_messages;
void CaptureSink(int, const char *text) { g_messages += text; }
void CaptureFatal(int, const char *format, va_list args) {
    char buf[512];
    vsnprintf(buf, sizeof buf, format, args);
    g_messages += buf;
}

// Installs message sinks that collect text, and restores the old ones.
struct MessageCapture {
    KaOutputFunction oldWarning;
    KaMessageHandler oldFatal;
    int oldLevel;
    MessageCapture() {
        g_messages.clear();
        oldLevel = KaGetWarningLevel();
        KaSetWarningLevel(12);
        oldWarning = KaSetWarningOutput(CaptureSink);
        oldFatal = KaSetFatalErrorHandler(CaptureFatal);
    }
    ~MessageCapture() {
        KaSetWarningOutput(oldWarning);
        KaSetFatalErrorHandler(oldFatal);
        KaSetWarningLevel(oldLevel);
    }
};

typedef std::vector<std::vector<double>> Dense;

// A factorised system matrix over a workspace, built from a dense matrix.
struct LcpFixture {
    std::vector<unsigned char> workspace;
    MemoryPool pool;
    vbChol skyline;
    bvbCholRRT tiled;
    LCPMatrix *A;
    KdtKorLcpParameters lcp;

    explicit LcpFixture(bool useTiles = false) : workspace(1 << 20), A(nullptr) {
        pool.init(workspace.data(), workspace.size());
        KdtKorParameters defaults;
        lcp = defaults.lcp;
        A = useTiles ? static_cast<LCPMatrix *>(&tiled) : static_cast<LCPMatrix *>(&skyline);
        A->setMemoryHandler(&pool);
    }
    ~LcpFixture() { A->deallocate(); }

    // A tridiagonal A of n rows (4 on the diagonal, 1 beside it: diagonally
    // dominant), factored in a 64 MB workspace.
    void buildTridiagonal(int n) {
        workspace.assign(size_t(64) << 20, 0);
        pool.init(workspace.data(), workspace.size());
        A->allocate(n);
        A->clear();
        for (int i = 0; i < n; ++i) {
            A->setElement(i, i, 4.0);
            if (i > 0) A->setElement(i, i - 1, 1.0);
        }
        A->factorize();
    }

    void build(const Dense &m) {
        const int n = (int)m.size();
        A->allocate(n);
        A->clear();
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) A->setElement(i, j, m[i][j]);
        A->factorize();
    }

    int solve(std::vector<double> &x, const std::vector<double> &b, const std::vector<double> &lo,
              const std::vector<double> &hi, std::vector<int> &state) {
        x.assign(A->getPaddedSize() + 4, 0.0);
        return KdtKorCycleDetectLcp(A, x.data(), b.data(), lo.data(), hi.data(), state.data(), &lcp,
                                    &pool);
    }
};

// Solves m x = r by Gaussian elimination with partial pivoting.
std::vector<double> DenseSolve(Dense m, std::vector<double> r) {
    const int n = (int)r.size();
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int i = c + 1; i < n; ++i)
            if (std::fabs(m[i][c]) > std::fabs(m[p][c])) p = i;
        std::swap(m[c], m[p]);
        std::swap(r[c], r[p]);
        for (int i = c + 1; i < n; ++i) {
            const double f = m[i][c] / m[c][c];
            for (int j = c; j < n; ++j) m[i][j] -= f * m[c][j];
            r[i] -= f * r[c];
        }
    }
    std::vector<double> x(n);
    for (int i = n - 1; i >= 0; --i) {
        double s = r[i];
        for (int j = i + 1; j < n; ++j) s -= m[i][j] * x[j];
        x[i] = s / m[i][i];
    }
    return x;
}

// The boxed LCP by enumeration of all 3^n assignments (free, at lower, at
// upper): the one whose free rows lie in their boxes and whose clamped rows
// have residuals of the right sign. A positive definite A has exactly one.
bool BruteForceLcp(const Dense &A, const std::vector<double> &b, const std::vector<double> &lo,
                   const std::vector<double> &hi, std::vector<double> &x) {
    const int n = (int)b.size();
    int total = 1;
    for (int i = 0; i < n; ++i) total *= 3;
    const double eps = 1e-11;
    for (int code = 0; code < total; ++code) {
        std::vector<int> s(n);
        bool usable = true;
        for (int i = 0, c = code; i < n; ++i, c /= 3) {
            s[i] = c % 3;  // 0 free, 1 lower, 2 upper
            if ((s[i] == 1 && lo[i] <= -kInf) || (s[i] == 2 && hi[i] >= kInf)) usable = false;
        }
        if (!usable) continue;
        std::vector<int> freeRows;
        x.assign(n, 0.0);
        for (int i = 0; i < n; ++i) {
            if (s[i] == 1) x[i] = lo[i];
            else if (s[i] == 2) x[i] = hi[i];
            else freeRows.push_back(i);
        }
        const int f = (int)freeRows.size();
        if (f > 0) {
            Dense m(f, std::vector<double>(f));
            std::vector<double> r(f);
            for (int a = 0; a < f; ++a) {
                r[a] = b[freeRows[a]];
                for (int i = 0; i < n; ++i)
                    if (s[i] != 0) r[a] -= A[freeRows[a]][i] * x[i];
                for (int c = 0; c < f; ++c) m[a][c] = A[freeRows[a]][freeRows[c]];
            }
            std::vector<double> xf = DenseSolve(m, r);
            for (int a = 0; a < f; ++a) x[freeRows[a]] = xf[a];
        }
        bool ok = true;
        for (int i = 0; i < n && ok; ++i) {
            double w = -b[i];
            for (int j = 0; j < n; ++j) w += A[i][j] * x[j];
            if (s[i] == 0) ok = x[i] >= lo[i] - eps && x[i] <= hi[i] + eps;
            else if (s[i] == 1) ok = w >= -eps;
            else ok = w <= eps;
        }
        if (ok) return true;
    }
    return false;
}

// 2 x 2 problem used by the small cases: A = [[2, 1], [1, 2]], A^-1 b = (1, 1)
// for b = (3, 3).
Dense SmallMatrix() { return {{2.0, 1.0}, {1.0, 2.0}}; }

}  // namespace

TEST(LcpSolver, RandomBoxedProblemsAgreeWithEnumeration) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int cases = 0;
    for (int useTiles = 0; useTiles < 2; ++useTiles) {
        for (int n = 1; n <= 8; ++n) {
            for (int trial = 0; trial < 25; ++trial) {
                // A = B B^T + 0.2 n I: symmetric positive definite with a
                // spread of coupling between the rows.
                Dense B(n, std::vector<double>(n)), A(n, std::vector<double>(n, 0.0));
                for (auto &row : B)
                    for (double &v : row) v = u(rng);
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) {
                        for (int k = 0; k < n; ++k) A[i][j] += B[i][k] * B[j][k];
                        if (i == j) A[i][j] += 0.2 * n;
                    }
                std::vector<double> b(n), lo(n), hi(n);
                for (int i = 0; i < n; ++i) {
                    b[i] = 3.0 * u(rng);
                    switch ((trial + i) % 4) {
                    case 0: lo[i] = -kInf; hi[i] = kInf; break;                  // equality row
                    case 1: lo[i] = 0.0; hi[i] = kInf; break;                    // contact normal
                    case 2: lo[i] = -0.2 - std::fabs(u(rng)); hi[i] = -lo[i]; break;  // friction box
                    default: lo[i] = -1.0 - std::fabs(u(rng)); hi[i] = 0.1 + std::fabs(u(rng)); break;
                    }
                }
                std::vector<double> expected;
                ASSERT_TRUE(BruteForceLcp(A, b, lo, hi, expected));

                LcpFixture f(useTiles != 0);
                f.lcp.lcp_tolerance = 1e-12;
                f.lcp.lcp_max_iterations = 100;
                f.build(A);
                std::vector<double> x;
                std::vector<int> state(n, 0);
                const int its = f.solve(x, b, lo, hi, state);
                EXPECT_GT(its, 0) << "n=" << n << " trial=" << trial;
                for (int i = 0; i < n; ++i)
                    EXPECT_NEAR(x[i], expected[i], 1e-9) << "n=" << n << " trial=" << trial << " row " << i;
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 400);
}

TEST(LcpSolver, FreeRowsWithinBoundsSettleInOneIteration) {
    LcpFixture f;
    f.build(SmallMatrix());
    std::vector<double> x;
    std::vector<int> state = {2, 4};  // cleared without warm start
    EXPECT_EQ(f.solve(x, {3.0, 3.0}, {-5.0, -5.0}, {5.0, 5.0}, state), 1);
    EXPECT_NEAR(x[0], 1.0, 1e-14);
    EXPECT_NEAR(x[1], 1.0, 1e-14);
    EXPECT_EQ(state[0], 0);
    EXPECT_EQ(state[1], 0);
}

TEST(LcpSolver, RowWithBothBoundsNearZeroIsFixedAtZero) {
    LcpFixture f;
    f.build(SmallMatrix());
    std::vector<double> x;
    std::vector<int> state = {0, 0};
    // Row 0's bounds are within the tolerance (0.001) of zero.
    const int its = f.solve(x, {3.0, 3.0}, {-0.0005, -kInf}, {0.0005, kInf}, state);
    EXPECT_EQ(its, 1);
    EXPECT_EQ(state[0], kKdtKorLcpFixedAtZero);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_NEAR(x[1], 1.5, 1e-14);  // 2 x1 = 3 with x0 held at 0
}

TEST(LcpSolver, ForceAboveUpperBoundIsClampedThere) {
    LcpFixture f;
    f.build(SmallMatrix());
    std::vector<double> x;
    std::vector<int> state = {0, 0};
    // Unconstrained (1, 1); row 0 capped at 0.5, so row 1 carries
    // x1 = (3 - 0.5) / 2 and row 0's residual 2(0.5) + 1.25 - 3 < 0 keeps it there.
    const int its = f.solve(x, {3.0, 3.0}, {-kInf, -kInf}, {0.5, kInf}, state);
    EXPECT_EQ(its, 2);
    EXPECT_EQ(state[0], kKdtKorLcpAtUpper);
    EXPECT_EQ(x[0], 0.5);
    EXPECT_NEAR(x[1], 1.25, 1e-14);
}

TEST(LcpSolver, WarmStartBeginsFromThePreviousActiveSet) {
    LcpFixture f;
    f.build(SmallMatrix());
    std::vector<double> x;
    std::vector<int> state = {0, 0};
    const std::vector<double> b = {3.0, 3.0}, lo = {0.0, -kInf}, hi = {0.5, kInf};
    ASSERT_EQ(f.solve(x, b, lo, hi, state), 2);
    f.lcp.lcp_warm_start = 1;
    EXPECT_EQ(f.solve(x, b, lo, hi, state), 1);
    EXPECT_EQ(x[0], 0.5);
    f.lcp.lcp_warm_start = 0;
    EXPECT_EQ(f.solve(x, b, lo, hi, state), 2);
}

TEST(LcpSolver, ZeroIterationsGiveTheUnconstrainedSolution) {
    MessageCapture capture;
    LcpFixture f;
    f.lcp.lcp_max_iterations = 0;
    f.build(SmallMatrix());
    std::vector<double> x;
    std::vector<int> state = {0, 0};
    EXPECT_EQ(f.solve(x, {3.0, 3.0}, {0.0, 0.0}, {0.5, 0.5}, state), 0);
    EXPECT_NEAR(x[0], 1.0, 1e-14);
    EXPECT_NEAR(x[1], 1.0, 1e-14);
#if KA_DEBUG
    EXPECT_NE(g_messages.find("cycle detect LCP solver: maximum iteration exceeded 0"), std::string::npos);
#else
    EXPECT_EQ(g_messages, "");
#endif
}

// The same with rows whose bounds are both zero in a matrix built from a
// packed input (one that can hold such rows out of its factor): the rows are
// marked fixed at zero, but without an iteration nothing holds them, and x
// is A^-1 b over every row, as the plain solve gives it.
TEST(LcpSolver, ZeroIterationsIgnoreRowsFixedAtZero) {
    MessageCapture capture;
    kortest::ChainInput chain(5, 1e-4, [](int r) { return r % 4 == 0 ? 0.0 : 1.0; });
    const KdtKorInput *in = chain.input;
    const int n = in->num_rows;
    for (bool tiles : {false, true}) {
        SCOPED_TRACE(tiles);
        LcpFixture f(tiles);
        f.lcp.lcp_max_iterations = 0;
        f.A->allocate(n);
        f.A->calcJinvMJT(in);
        f.A->factorize();
        std::vector<double> b(n), x(f.A->getPaddedSize() + 4), plain(f.A->getPaddedSize(), 0.0);
        for (int i = 0; i < n; ++i) plain[i] = b[i] = 1.0 + 0.1 * i;
        f.A->solve(plain.data(), 1);
        std::vector<int> state(n, 0);
        EXPECT_EQ(KdtKorCycleDetectLcp(f.A, x.data(), b.data(), in->lo, in->hi, state.data(), &f.lcp, &f.pool), 0);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(state[i], i % 4 == 0 ? kKdtKorLcpFixedAtZero : kKdtKorLcpFree) << i;
            EXPECT_EQ(x[i], plain[i]) << i;
        }
        EXPECT_NE(plain[0], 0.0);
    }
}

TEST(LcpSolver, IterationLimitReturnsMinusTheIterations) {
    MessageCapture capture;
    LcpFixture f;
    f.lcp.lcp_max_iterations = 1;
    f.build(SmallMatrix());
    std::vector<double> x;
    std::vector<int> state = {0, 0};
    EXPECT_EQ(f.solve(x, {3.0, 3.0}, {-kInf, -kInf}, {0.5, kInf}, state), -1);
}

// An active set that settles while the solver is strict (here from the
// start) is a success, not a repeated set.
TEST(LcpSolver, SettlingWhileStrictIsASuccess) {
    LcpFixture f;
    f.lcp.lcp_strict_iteration = -1;
    Dense A = {{4.0, 1.0, 0.5}, {1.0, 3.0, 0.2}, {0.5, 0.2, 2.0}};
    f.build(A);
    std::vector<double> x, expected;
    std::vector<int> state(3, 0);
    const std::vector<double> b = {5.0, -4.0, 3.0}, lo = {0.0, 0.0, -0.3}, hi = {1.0, kInf, 0.3};
    ASSERT_TRUE(BruteForceLcp(A, b, lo, hi, expected));
    const int its = f.solve(x, b, lo, hi, state);
    EXPECT_GT(its, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], expected[i], 1e-12);
}

TEST(LcpSolver, WorkArraysGoBackToThePool) {
    LcpFixture f;
    f.build(SmallMatrix());
    const unsigned char *top = f.pool.get_top();
    std::vector<double> x;
    std::vector<int> state = {0, 0};
    f.solve(x, {3.0, 3.0}, {-kInf, -kInf}, {0.5, kInf}, state);
    EXPECT_EQ(f.pool.get_top(), top);
    EXPECT_FALSE(f.pool.is_overflowed());
}

TEST(LcpSolver, NullArgumentsWarnAndReturnZero) {
    MessageCapture capture;
    KdtKorLcpParameters lcp = KdtKorParameters().lcp;
    double x[4] = {7, 7, 7, 7};
    int state[1] = {0};
    EXPECT_EQ(KdtKorCycleDetectLcp(nullptr, x, x, x, x, state, &lcp, nullptr), 0);
    EXPECT_EQ(x[0], 7.0);
    EXPECT_NE(g_messages.find("null argument"), std::string::npos);
}

TEST(LcpHashTable, RepeatsAreFoundAndAFullTableIsFatalNotAnOverflow) {
    MessageCapture capture;
    StdMemoryAllocator heap;
    lcp_simple_hash_table table;
    ASSERT_TRUE(table.create(&heap, 3));
    EXPECT_FALSE(table.insert(11));
    EXPECT_TRUE(table.insert(11));
    EXPECT_FALSE(table.insert(12));
    EXPECT_EQ(table.count, 2);
    EXPECT_FALSE(table.insert(13));  // count + 1 reaches the capacity
    EXPECT_EQ(table.count, 2);
    EXPECT_NE(g_messages.find("lcp_simple_hash_table: error in size: current item: 2 size = 3"),
              std::string::npos);
    table.clear();
    EXPECT_FALSE(table.insert(11));
    table.release();
}

TEST(LcpStateKey, DependsOnEveryRowState) {
    std::vector<int> s(13, 0);
    const uint32_t base = KdtKorLcpStateKey(s.data(), 13);
    EXPECT_EQ(base, KdtKorLcpStateKey(s.data(), 13));
    for (int i = 0; i < 13; ++i) {
        std::vector<int> t = s;
        t[i] = kKdtKorLcpAtLower;
        EXPECT_NE(KdtKorLcpStateKey(t.data(), 13), base) << "row " << i;
    }
    EXPECT_NE(KdtKorLcpStateKey(s.data(), 12), base);  // the length enters the key
}

TEST(OverrideInfiniteValues, FrictionBoundsFollowTheNormalForce) {
    struct Case {
        double normal, mu, cohesion, bound;
    } cases[] = {
        {10.0, 0.5, 0.0, 5.0},   // mu f_n
        {10.0, 0.5, 1.0, 6.0},   // plus cohesion
        {-10.0, 0.5, 1.0, 6.0},  // a pulling normal force counts by magnitude
        {0.0, 0.5, 2.0, 2.0},    // no normal force: cohesion alone
        {10.0, 0.0, 2.0, 2.0},   // no friction coefficient: cohesion alone
    };
    for (const Case &c : cases) {
        double x[2] = {c.normal, 0.0}, lo[2] = {0.0, -kInf}, hi[2] = {kInf, kInf};
        double mu[2] = {NAN, c.mu}, kappa[2] = {0.0, c.cohesion};
        int state[2] = {0, kKdtKorLcpAtUpper}, offset[2] = {-1, 1};
        EXPECT_EQ(KdtKorOverrideInfiniteValues(2, x, lo, hi, state, offset, mu, kappa), 1);
        EXPECT_DOUBLE_EQ(hi[1], c.bound) << c.normal << " " << c.mu;
        EXPECT_DOUBLE_EQ(lo[1], -c.bound);
        EXPECT_EQ(state[1], 0);
        EXPECT_EQ(hi[0], kInf);  // the normal row is left alone
    }
}

TEST(OverrideInfiniteValues, NonFiniteInputsCountAsZeroWithAWarning) {
    MessageCapture capture;
    double x[2] = {INFINITY, 0.0}, lo[2] = {0, 0}, hi[2] = {0, 0};
    double mu[2] = {0.0, 0.5}, kappa[2] = {0.0, NAN};
    int state[2] = {0, 0}, offset[2] = {-1, 1};
    KdtKorOverrideInfiniteValues(2, x, lo, hi, state, offset, mu, kappa);
    EXPECT_EQ(hi[1], 0.0);
    EXPECT_EQ(lo[1], 0.0);
    EXPECT_NE(g_messages.find("Overriding a normal force that was infinite."), std::string::npos);
    EXPECT_NE(g_messages.find("Overriding a cohesion coefficient that was infinite"), std::string::npos);
}

// A long chain of bilateral joints has no row that can ever be clamped, so
// the solve needs working memory linear in the rows: for 600 unbounded rows
// of a banded matrix it takes well under 64 KB (a dense tight-set matrix
// alone would be 2.9 MB) and gives A^-1 b.
TEST(LcpSolver, UnboundedRowsNeedNoDenseTightSetMatrix) {
    LcpFixture f;
    const int n = 600;
    f.A->allocate(n);
    f.A->clear();
    for (int i = 0; i < n; ++i) {
        f.A->setElement(i, i, 4.0);
        if (i > 0) f.A->setElement(i, i - 1, -1.0);
    }
    f.A->factorize();
    const unsigned char *top = f.pool.get_top();
    f.pool.take_heap_bytes();
    std::vector<double> x, b(n, 2.0), lo(n, -kInf), hi(n, kInf);
    std::vector<int> state(n, 0);
    EXPECT_GT(f.solve(x, b, lo, hi, state), 0);
    EXPECT_LT(f.pool.take_heap_bytes(), size_t(64 * 1024));
    EXPECT_EQ(f.pool.get_top(), top);
    for (int i = 0; i < n; ++i) {
        double r = 4.0 * x[i] - b[i];
        if (i > 0) r -= x[i - 1];
        if (i + 1 < n) r -= x[i + 1];
        ASSERT_NEAR(r, 0.0, 1e-12) << i;
    }
}

// The tight-set matrix grows with the rows actually clamped, not with the
// rows that have bounds: 600 bounded rows of which none clamps need as
// little working memory as unbounded ones, and a few clamped rows little
// more; the forces are those of the plain solve where free.
TEST(LcpSolver, TightSetMatrixFollowsTheClampedRowsNotTheBoundedOnes) {
    for (int clamped : {0, 5}) {
        LcpFixture f;
        const int n = 600;
        f.A->allocate(n);
        f.A->clear();
        for (int i = 0; i < n; ++i) {
            f.A->setElement(i, i, 4.0);
            if (i > 0) f.A->setElement(i, i - 1, -1.0);
        }
        f.A->reserveInverseColumns(8);  // the cache is not what this measures
        f.A->factorize();
        const unsigned char *top = f.pool.get_top();
        f.pool.take_heap_bytes();
        std::vector<double> x, b(n, 2.0), lo(n, -100.0), hi(n, 100.0);
        for (int k = 0; k < clamped; ++k) hi[100 * k + 50] = 0.5;  // x would be 1 there
        std::vector<int> state(n, 0);
        EXPECT_GT(f.solve(x, b, lo, hi, state), 0) << clamped;
        EXPECT_LT(f.pool.take_heap_bytes(), size_t(64 * 1024)) << clamped;
        EXPECT_EQ(f.pool.get_top(), top);
        int atUpper = 0;
        for (int i = 0; i < n; ++i) atUpper += state[i] == kKdtKorLcpAtUpper;
        EXPECT_EQ(atUpper, clamped);
        if (clamped == 0) {
            for (int i = 1; i + 1 < n; ++i) ASSERT_NEAR(4.0 * x[i] - x[i - 1] - x[i + 1], 2.0, 1e-12);
        }
    }
}

// Rows that are all free and unbounded (ball joints) take a short way to
// the unconstrained solution; it must give what the full method gives, bit
// for bit, which a single bound too far away to be reached forces back on.
// The cases: random positive definite systems on both factorisations, a
// right-hand side of -0s (the full method turns a -0 of x into +0),
// and a non-finite one (the full method's failure, with its last x).
TEST(LcpSolver, UnboundedRowsGiveTheBitsOfTheFullMethod) {
    struct Case {
        int n;
        bool tiles;
        int rhs;        // 0 random, 1 all -0, 2 one infinite entry
        bool diagonal;  // A diagonal: a -0 goes through the solve as -0
    };
    const Case cases[] = {{3, false, 0, false}, {6, true, 0, false}, {13, false, 0, false},
                          {13, true, 0, false},  {6, true, 1, false},  {5, false, 1, true},
                          {6, true, 1, true},    {6, true, 2, false}};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Case &c : cases) {
        Dense m(c.n, std::vector<double>(c.n, 0.0));
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j <= i; ++j) m[i][j] = m[j][i] = i == j ? 4.0 + u(rng) : c.diagonal ? 0.0 : 0.5 * u(rng);
        std::vector<double> b(c.n);
        for (int i = 0; i < c.n; ++i) b[i] = c.rhs == 0 ? 10.0 * u(rng) : c.rhs == 1 ? -0.0 : 0.0;
        if (c.rhs == 2) b[2] = HUGE_VAL;
        std::vector<double> x[2];
        int its[2];
        for (int run = 0; run < 2; ++run) {
            LcpFixture f(c.tiles);
            f.build(m);
            std::vector<double> lo(c.n, -kInf), hi(c.n, kInf);
            if (run == 1) lo[c.n - 1] = -1e300, hi[c.n - 1] = 1e300;
            std::vector<int> state(c.n, 0);
            MessageCapture quiet;
            its[run] = f.solve(x[run], b, lo, hi, state);
        }
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " tiles " << c.tiles << " rhs " << c.rhs);
        EXPECT_EQ(its[0], its[1]);
        ASSERT_EQ(x[0].size(), x[1].size());
        EXPECT_EQ(std::memcmp(x[0].data(), x[1].data(), sizeof(double) * x[0].size()), 0);
        if (c.rhs == 1) {
            for (int i = 0; i < c.n; ++i) EXPECT_FALSE(std::signbit(x[0][i])) << i;
        }
    }
}

// A large island hands over to the standard solver's fallback (a failed
// solve) once its next tight set would exceed kKdtKorLcpTightBudget rows; at
// the budget it settles as before. Every row of a diagonally dominant
// tridiagonal A is pushed below its lower bound 0, so the first iteration
// makes the whole island tight and the second settles at x = 0.
TEST(LcpSolver, ALargeIslandHandsOverWhenItsTightSetOutgrowsTheBudget) {
    for (const int n : {int(kKdtKorLcpTightBudget), int(kKdtKorLcpTightBudget) + 1}) {
        SCOPED_TRACE(n);
        LcpFixture f(true);
        f.buildTridiagonal(n);
        std::vector<double> x;
        std::vector<int> state(n, 0);
        const std::vector<double> b(n, -1.0), lo(n, 0.0), hi(n, kInf);
        const int its = f.solve(x, b, lo, hi, state);
        if (n <= kKdtKorLcpTightBudget) {
            EXPECT_EQ(its, 2);
            for (int i = 0; i < n; ++i) ASSERT_EQ(x[i], 0.0) << i;
        } else {
            EXPECT_EQ(its, -1);
        }
    }
}

// A warm-started solve of a large island (the friction re-solve) hands over
// once the products of its tight rows' columns of L^-1 would pass
// kKdtKorLcpProductBudget x n x iterative_max_iterations; a cold solve of the
// same island pivots as before. Every row of the tridiagonal A of the test
// above is pushed below its lower bound 0, so the whole island turns tight
// in the second iteration: about n^3 / 6 products (L^-1 of a band factor is
// full below the diagonal). 64 rows stay within the budget, 512 do not; the
// handed-over solve is a failed one of the iterations done, and it stops
// before the tight rows' factor, x still the unconstrained A^-1 b.
TEST(LcpSolver, AWarmStartedLargeIslandHandsOverWhenItsProductsOutgrowTheBudget) {
    for (const int n : {64, 512}) {
        for (const int warm : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "n " << n << " warm " << warm);
            LcpFixture f(true);
            f.lcp.lcp_warm_start = warm;
            f.buildTridiagonal(n);
            std::vector<double> x;
            std::vector<int> state(n, 0);
            const std::vector<double> b(n, -1.0), lo(n, 0.0), hi(n, kInf);
            const double budget = double(kKdtKorLcpProductBudget) * n * f.lcp.iterative_max_iterations;
            ASSERT_EQ(n == 512, double(n) * n * n / 6.0 > budget);
            const int its = f.solve(x, b, lo, hi, state);
            if (warm && n == 512) {
                EXPECT_EQ(its, -2);
                for (int i = 0; i < n; ++i) ASSERT_LT(x[i], 0.0) << i;
            } else {
                EXPECT_EQ(its, 2);
                for (int i = 0; i < n; ++i) ASSERT_EQ(x[i], 0.0) << i;
            }
        }
    }
}

} // namespace test_lcp
