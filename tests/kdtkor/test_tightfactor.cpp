// The dense LDL^T kernels behind the pivoting solver's tight-set matrix: a
// factor finished from any row gives what the whole factorisation gives,
// inserting or removing one row by rank-one changes gives the factor of the
// changed matrix, and the kept tight-set factor follows a changing tight set
// and solves with it as a fresh factorisation would.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kdtkor/src/denseldlt.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "kdtkor/src/lcpsolver.h"
#include "kdtkor/src/memory.h"
#include "kdtkor/src/tightfactor.h"
#include "kdtkor/src/vbchol.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_tightfactor {

namespace {

using Matrix = std::vector<double>;  // row-major n x n

// G = B B^T + shift I over n rows: symmetric positive definite, every row
// coupled to every other, the smallest eigenvalue about `shift` (a shift
// well below the rows' scale makes the pivots fall steeply, as in a tight
// set of stacked contacts).
Matrix Gram(int n, double shift, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Matrix B(static_cast<size_t>(n) * n), G(B.size(), 0.0);
    for (double &v : B)
        v = u(rng);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = i == j ? shift : 0.0;
            for (int k = 0; k < n; ++k)
                s += B[static_cast<size_t>(i) * n + k] * B[static_cast<size_t>(j) * n + k];
            G[static_cast<size_t>(i) * n + j] = s;
            G[static_cast<size_t>(j) * n + i] = s;
        }
    return G;
}

// The rows `rows` of G (rows x rows, lower triangle), at row stride `stride`.
std::vector<double> Sub(const Matrix &G, int n, const std::vector<int> &rows, int stride)
{
    std::vector<double> S(static_cast<size_t>(stride) * stride, 0.0);
    for (size_t a = 0; a < rows.size(); ++a)
        for (size_t b = 0; b <= a; ++b)
            S[a * stride + b] = G[static_cast<size_t>(rows[a]) * n + rows[b]];
    return S;
}

// Largest |F - R| over the m-row lower triangles, relative to R's largest
// entry.
double FactorDifference(const double *F, int fs, const double *R, int rs, int m)
{
    double diff = 0.0, scale = 0.0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j <= i; ++j) {
            diff = std::fmax(diff, std::fabs(F[i * fs + j] - R[i * rs + j]));
            scale = std::fmax(scale, std::fabs(R[i * rs + j]));
        }
    return diff / scale;
}

// The factorisation row by row with one dot product at a time (four
// interleaved partial sums), as the kernel's arithmetic is defined.
void ReferenceFactor(double *D, int m)
{
    auto dot = [](const double *a, const double *b, int n) {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            s0 += a[k] * b[k];
            s1 += a[k + 1] * b[k + 1];
            s2 += a[k + 2] * b[k + 2];
            s3 += a[k + 3] * b[k + 3];
        }
        for (; k < n; ++k)
            s0 += a[k] * b[k];
        return (s0 + s1) + (s2 + s3);
    };
    for (int j = 0; j < m; ++j) {
        double *Dj = D + static_cast<size_t>(j) * m;
        for (int i = 0; i < j; ++i)
            Dj[i] -= dot(Dj, D + static_cast<size_t>(i) * m, i);
        double djj = Dj[j];
        for (int i = 0; i < j; ++i) {
            const double t = Dj[i];
            const double l = t / D[static_cast<size_t>(i) * m + i];
            Dj[i] = l;
            djj -= t * l;
        }
        Dj[j] = djj;
    }
}

// True when `toggled` brings the twin in.
bool JoinsTwin(const std::vector<int> &toggled, int twin)
{
    return std::find(toggled.begin(), toggled.end(), twin) != toggled.end();
}

} // namespace

// The factorisation gives the bits of the row-by-row definition, and so
// does finishing a factor from any row `from`, its rows before that
// factorised already, at a row stride larger than the matrix; the strided
// solve gives the bits of the plain one.
TEST(DenseLdlt, FactorFinishedFromAnyRowIsTheWholeFactorisation)
{
    std::mt19937 rng(7);
    const int m = 37, stride = 45;
    std::vector<int> all(m);
    for (int i = 0; i < m; ++i)
        all[i] = i;
    const Matrix G = Gram(m, 0.5, rng);
    std::vector<double> whole = Sub(G, m, all, m), reference = whole;
    KdtKorDenseLdltFactor(whole.data(), m);
    ReferenceFactor(reference.data(), m);
    ASSERT_EQ(0, std::memcmp(whole.data(), reference.data(), sizeof(double) * whole.size()));
    for (int from : {0, 1, 18, 36, 37}) {
        std::vector<double> F = Sub(G, m, all, stride);
        KdtKorDenseLdltFactorRows(F.data(), stride, 0, from);
        KdtKorDenseLdltFactorRows(F.data(), stride, from, m);
        for (int i = 0; i < m; ++i)
            ASSERT_EQ(0, std::memcmp(&F[static_cast<size_t>(i) * stride], &whole[static_cast<size_t>(i) * m],
                                     sizeof(double) * (i + 1)))
                << "from " << from << " row " << i;
        std::vector<double> b(m), c(m);
        for (int i = 0; i < m; ++i)
            b[i] = c[i] = std::sin(i + 1.0);
        KdtKorDenseLdltSolve(whole.data(), b.data(), m);
        KdtKorDenseLdltSolveRows(F.data(), stride, c.data(), m);
        ASSERT_EQ(0, std::memcmp(b.data(), c.data(), sizeof(double) * m)) << "from " << from;
    }
}

// One row inserted at or removed from the first, a middle and the last
// position of factors of well and poorly conditioned matrices: the factor
// of the changed matrix to rounding (relative to its largest entry, scaled
// by the condition the shift gives).
TEST(DenseLdlt, InsertedAndRemovedRowsGiveTheChangedMatrixFactor)
{
    struct Case {
        int m;
        int p;
        double shift;
        double tolerance;
    };
    const Case cases[] = {{1, 0, 1.0, 1e-14},   {1, 1, 1.0, 1e-14},   {12, 0, 1.0, 1e-12},
                          {12, 6, 1.0, 1e-12},  {12, 12, 1.0, 1e-12}, {60, 0, 1e-3, 1e-9},
                          {60, 29, 1e-3, 1e-9}, {60, 60, 1e-3, 1e-9}};
    std::mt19937 rng(11);
    for (const Case &c : cases) {
        const int n = c.m + 1, stride = n + 3;
        const Matrix G = Gram(n, c.shift, rng);
        // Insertion: the factor of every row but p, then row p joins.
        std::vector<int> without, with(n);
        for (int i = 0; i < n; ++i) {
            with[i] = i;
            if (i != c.p)
                without.push_back(i);
        }
        std::vector<double> F = Sub(G, n, without, stride);
        KdtKorDenseLdltFactorRows(F.data(), stride, 0, c.m);
        std::vector<double> a(n), work(KdtKorDenseLdltWorkSize(c.m));
        for (int j = 0; j < n; ++j)
            a[j] = G[static_cast<size_t>(c.p) * n + j];
        ASSERT_TRUE(KdtKorDenseLdltInsert(F.data(), stride, c.m, c.p, a.data(), kKdtKorTightFactorPivotFloor,
                                          work.data()))
            << "m " << c.m << " p " << c.p;
        std::vector<double> R = Sub(G, n, with, n);
        KdtKorDenseLdltFactor(R.data(), n);
        EXPECT_LT(FactorDifference(F.data(), stride, R.data(), n, n), c.tolerance) << "insert m " << c.m << " p " << c.p;

        // Removal: row p leaves the factor of all n rows again.
        if (c.p < n) {
            std::vector<double> work2(KdtKorDenseLdltWorkSize(n));
            ASSERT_TRUE(KdtKorDenseLdltRemove(R.data(), n, n, c.p, work2.data()));
            std::vector<double> S = Sub(G, n, without, n);
            KdtKorDenseLdltFactorRows(S.data(), n, 0, c.m);
            EXPECT_LT(FactorDifference(R.data(), n, S.data(), n, c.m), c.tolerance)
                << "remove m " << c.m << " p " << c.p;
        }
    }
}

// A joining row that is nearly a copy of a row already factorised leaves
// a pivot of a small part of what it was: refused, whether the lost pivot
// is the joining row's own (joining after its twin) or its twin's
// (downdated when the row joins before it).
TEST(DenseLdlt, InsertionThatCancelsAPivotIsRefused)
{
    const double c = 1.0 - 1e-9;
    // The factor of [1] (the twin), stride 3.
    for (int p : {0, 1}) {
        std::vector<double> F = {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        std::vector<double> a = p == 0 ? std::vector<double>{1.0, c} : std::vector<double>{c, 1.0};
        std::vector<double> work(KdtKorDenseLdltWorkSize(1));
        EXPECT_FALSE(KdtKorDenseLdltInsert(F.data(), 3, 1, p, a.data(), kKdtKorTightFactorPivotFloor, work.data()))
            << p;
    }
    // Far from twins the same insertion is kept.
    std::vector<double> F = {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::vector<double> a = {1.0, 0.5}, work(KdtKorDenseLdltWorkSize(1));
    EXPECT_TRUE(KdtKorDenseLdltInsert(F.data(), 3, 1, 0, a.data(), kKdtKorTightFactorPivotFloor, work.data()));
    EXPECT_DOUBLE_EQ(F[3 + 0], 0.5);   // L_10
    EXPECT_DOUBLE_EQ(F[3 + 1], 0.75);  // d_1 = 1 - 0.5^2
}

// The kept factor through a sequence of tight sets as a pivoting solve goes
// through them: single rows joining and leaving in the middle and at the
// front (rank-one changes), at the end (one row factorised, or dropped),
// two or three at once (rank-one changes or a factorisation, whichever
// costs less), the set emptied and refilled, and a near twin of a
// tight row joining just before it (the twin's downdate is refused and the
// rows from it on are factorised again). After every step the solve with the
// kept factor is as good as the solve with a fresh factorisation of the same
// tight set: its residual within ten times the fresh one's (and 1e-10).
TEST(TightFactor, FollowsTheTightSetAsAFreshFactorisationWould)
{
    const int n = 120, twin = 39;
    std::mt19937 rng(3);
    Matrix G = Gram(n, 0.05, rng);
    // Row 39 is row 40 again but for 1e-10 of its diagonal.
    for (int j = 0; j < n; ++j) {
        const double v = G[40 * static_cast<size_t>(n) + j];
        G[static_cast<size_t>(twin) * n + j] = v;
        G[static_cast<size_t>(j) * n + twin] = v;
    }
    G[static_cast<size_t>(twin) * n + twin] = G[40 * static_cast<size_t>(n) + 40] * (1 + 1e-10);
    G[static_cast<size_t>(twin) * n + 40] = G[40 * static_cast<size_t>(n) + twin] = G[40 * static_cast<size_t>(n) + 40];
    std::vector<int> slot(n);
    for (int i = 0; i < n; ++i)
        slot[i] = i;
    std::vector<unsigned char> block(KdtKorTightFactorBytes(n) + 16);
    KdtKorTightFactor f;
    KdtKorTightFactorInit(&f, block.data(), n);

    struct Step {
        std::vector<int> toggled;
        bool rankOne;  // followed by rank-one changes
    };
    const Step steps[] = {
        {{}, false},            // 50 rows, even 0 .. 98: a fresh factorisation
        {{51}, true},           // one joins in the middle
        {{0}, true},            // the first leaves
        {{98}, false},          // the last leaves: nothing to factorise
        {{1}, true},            // one joins at the front
        {{110}, false},         // one joins at the end: its row factorised
        {{2, 23}, true},        // two change near the front
        {{20, 21, 77}, false},  // three: factorising again is cheaper
        {{twin}, false},        // the twin joins before row 40: refused
        {{40}, true},           // row 40 leaves, its twin stays
        {{-1}, false},          // emptied
        {{5, 6, 7}, false},     // refilled
    };
    std::vector<char> in(n, 0);
    for (int r = 0; r < 100; r += 2)
        in[r] = 1;
    int s = 0;
    for (const Step &step : steps) {
        for (int r : step.toggled) {
            if (r < 0)
                std::fill(in.begin(), in.end(), 0);
            else
                in[r] = !in[r];
        }
        std::vector<int> t;
        for (int i = 0; i < n; ++i)
            if (in[i])
                t.push_back(i);
        const int m = static_cast<int>(t.size());
        const long changes = f.rank_one_changes, fallbacks = f.fallbacks;
        KdtKorTightFactorFollow(&f, t.data(), m, G.data(), n, slot.data());
        ASSERT_EQ(f.m, m) << "step " << s;
        EXPECT_EQ(f.rank_one_changes > changes, step.rankOne) << "step " << s;
        EXPECT_EQ(f.fallbacks > fallbacks, JoinsTwin(step.toggled, twin)) << "step " << s;

        std::vector<double> b(m), z(m), fresh(m);
        for (int k = 0; k < m; ++k)
            b[k] = z[k] = fresh[k] = std::cos(3.0 * t[k]);
        KdtKorTightFactorSolve(&f, z.data());
        std::vector<double> F = Sub(G, n, t, m > 0 ? m : 1);
        KdtKorDenseLdltFactor(F.data(), m);
        KdtKorDenseLdltSolve(F.data(), fresh.data(), m);
        auto residual = [&](const std::vector<double> &x) {
            double worst = 0.0;
            for (int k = 0; k < m; ++k) {
                double r = -b[k];
                for (int l = 0; l < m; ++l)
                    r += G[static_cast<size_t>(t[k]) * n + t[l]] * x[l];
                worst = std::fmax(worst, std::fabs(r));
            }
            return worst;
        };
        EXPECT_LE(residual(z), std::fmax(1e-10, 10 * residual(fresh))) << "step " << s << " rows " << m;
        ++s;
    }
}

// The pivoting solve of a box-constrained problem of 160 coupled rows made
// strict from the first iteration, so that exactly one row joins or leaves
// the tight set per iteration and the tight-set factor follows by rank-one
// changes: it settles, and its forces satisfy the problem's conditions
// (free rows within bounds with zero residual, clamped rows on their bound
// with a residual of the right sign) to 1e-9.
TEST(TightFactor, StrictPivotingSolveSatisfiesTheBoxedProblem)
{
    const int n = 160;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const Matrix G = Gram(n, 2.0, rng);
    std::vector<unsigned char> workspace(8 << 20);
    MemoryPool pool;
    pool.init(workspace.data(), workspace.size());
    vbChol A;
    A.setMemoryHandler(&pool);
    A.allocate(n);
    A.clear();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            A.setElement(i, j, G[static_cast<size_t>(i) * n + j]);
    A.factorize();
    std::vector<double> b(n), lo(n), hi(n);
    for (int i = 0; i < n; ++i) {
        b[i] = 20.0 * u(rng);
        lo[i] = i % 3 == 0 ? -DBL_MAX : -1.0 - std::fabs(u(rng));
        hi[i] = i % 3 == 1 ? DBL_MAX : 0.5 + std::fabs(u(rng));
    }
    KdtKorParameters defaults;
    KdtKorLcpParameters lcp = defaults.lcp;
    lcp.lcp_tolerance = 1e-12;
    lcp.lcp_max_iterations = 2 * n;
    lcp.lcp_strict_iteration = -1;
    std::vector<double> x(A.getPaddedSize() + 4, 0.0);
    std::vector<int> state(n, 0);
    const int its = KdtKorCycleDetectLcp(&A, x.data(), b.data(), lo.data(), hi.data(), state.data(), &lcp, &pool);
    A.deallocate();
    ASSERT_GT(its, 10);
    int clamped = 0;
    for (int i = 0; i < n; ++i) {
        double w = -b[i];
        for (int j = 0; j < n; ++j)
            w += G[static_cast<size_t>(i) * n + j] * x[j];
        if (state[i] == kKdtKorLcpAtLower) {
            EXPECT_EQ(x[i], lo[i]) << i;
            EXPECT_GT(w, -1e-9) << i;
            ++clamped;
        } else if (state[i] == kKdtKorLcpAtUpper) {
            EXPECT_EQ(x[i], hi[i]) << i;
            EXPECT_LT(w, 1e-9) << i;
            ++clamped;
        } else {
            EXPECT_NEAR(w, 0.0, 1e-9) << i;
            EXPECT_GE(x[i], lo[i] - 1e-9) << i;
            EXPECT_LE(x[i], hi[i] + 1e-9) << i;
        }
    }
    EXPECT_GT(clamped, 30);
}

} // namespace test_tightfactor
