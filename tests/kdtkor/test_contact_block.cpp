#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "kdtkor/src/smv_matrix.h"

// The direct solve of a three-row contact block against the boxed Keller
// method it stands in for: the same forces to rounding on every kind of
// block a contact gives (all rows free, the normal row at 0, one or both
// friction rows at a bound of their box), and the Keller method's own result
// where the block is not one the direct solve trusts.

namespace test_contact_block {

namespace {

const double kInf = DBL_MAX;
enum { kFree = 0, kLower = 2, kUpper = 4 };

// A contact block of two bodies: A = G G^T + eps I, G being the rows of
// J M^-1/2 (3 x 12) with masses and lever arms spread over two orders of
// magnitude, b along and across the normal.
struct Block {
    double A[9], b[3], lo[3], hi[3];
};

Block randomBlock(std::mt19937 &rng, int kind)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0), scale(-1.0, 1.0);
    Block k;
    double G[3][12];
    for (int s = 0; s < 2; ++s) {
        const double m = std::pow(10.0, scale(rng)); // per body
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 6; ++j)
                G[i][6 * s + j] = u(rng) / std::sqrt(m);
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = i == j ? 1e-6 : 0.0;
            for (int c = 0; c < 12; ++c)
                s += G[i][c] * G[j][c];
            k.A[3 * i + j] = s;
        }
    // kind 0: pressed, little slip (all free); 1: pulled apart (normal at
    // 0); 2: pressed and sliding (friction at its box); 3: a thin box.
    const double push = kind == 1 ? -std::fabs(u(rng)) : 1.0 + std::fabs(u(rng));
    const double slip = kind == 0 ? 0.05 : kind == 2 ? 3.0 : 1.0;
    k.b[0] = push;
    k.b[1] = slip * u(rng);
    k.b[2] = slip * u(rng);
    const double ln = 0.5 + std::fabs(u(rng)), mu = kind == 3 ? 0.01 : 0.5;
    k.lo[0] = 0.0;
    k.hi[0] = kInf;
    for (int i = 1; i < 3; ++i) {
        k.lo[i] = -mu * ln;
        k.hi[i] = mu * ln;
    }
    return k;
}

double residual(const Block &k, const double *x, int i)
{
    return k.A[3 * i] * x[0] + k.A[3 * i + 1] * x[1] + k.A[3 * i + 2] * x[2] - k.b[i];
}

} // namespace

// Random contact blocks of every kind, from no row states and from
// arbitrary ones: the direct solve meets the box LCP's conditions by itself (its free rows within their bounds, its clamped
// rows' residuals on their side) and agrees with the Keller method to
// rounding; every active set a contact takes occurs.
TEST(ContactBlock, DirectSolveGivesTheBoxedKellerForcesToRounding)
{
    std::mt19937 rng(64);
    int seen[4] = {0, 0, 0, 0}; // all free, normal at 0, one friction row clamped, both
    double worst = 0.0;
    for (int n = 0; n < 20000; ++n) {
        const Block k = randomBlock(rng, n % 4);
        double xd[3], xk[3];
        // Every other block starts from row states of its own (a sweep
        // passes the last solve's), which need not hold.
        int sd[3] = {-1, -1, -1}, sk[3];
        if (n % 2)
            for (int &s : sd)
                s = static_cast<int>(rng() % 3) * 2;
        EXPECT_EQ(KdtKorBoxedDirect3(k.A, xd, k.b, k.lo, k.hi, sd),
                  KdtKorBoxedKeller3(k.A, xk, k.b, k.lo, k.hi, sk));
        double big = 0.0;
        for (int i = 0; i < 3; ++i)
            big = std::fmax(big, std::fabs(xk[i]));
        for (int i = 0; i < 3; ++i) {
            ASSERT_NEAR(xd[i], xk[i], 1e-12 * (1.0 + big)) << "block " << n << " row " << i;
            worst = std::fmax(worst, std::fabs(xd[i] - xk[i]) / (1.0 + big));
            const double w = residual(k, xd, i), tol = 1e-12 * (1.0 + big) * (1.0 + k.A[4 * i]);
            if (sd[i] == kFree) {
                EXPECT_GE(xd[i], k.lo[i]);
                EXPECT_LE(xd[i], k.hi[i]);
                EXPECT_NEAR(w, 0.0, tol);
            } else {
                ASSERT_TRUE(sd[i] == kLower || sd[i] == kUpper) << sd[i];
                EXPECT_EQ(xd[i], sd[i] == kLower ? k.lo[i] : k.hi[i]);
                EXPECT_GE(sd[i] == kLower ? w : -w, -tol);
            }
        }
        const int clampedFriction = (sd[1] != kFree) + (sd[2] != kFree);
        ++seen[sd[0] != kFree ? 1 : clampedFriction == 0 ? 0 : clampedFriction == 1 ? 2 : 3];
    }
    for (int s = 0; s < 4; ++s)
        EXPECT_GT(seen[s], 100) << "active set " << s;
    RecordProperty("largest_relative_difference", std::to_string(worst));
}

// Blocks the direct solve leaves to the Keller method come out exactly as
// the Keller method gives them: friction rows with equal bounds (a contact
// without normal force), a singular block (two equal friction rows, no
// regularisation), a right-hand side that is not a number.
TEST(ContactBlock, BlocksItDoesNotTrustAreTheKellerMethodsBitForBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        double A[9], b[3], lo[3], hi[3];
    } cases[] = {
        {"friction box shut", {2, 0.1, 0.2, 0.1, 1, 0, 0.2, 0, 1}, {1, 0.5, -0.3}, {0, 0, 0}, {kInf, 0, 0}},
        {"singular", {2, 0, 0, 0, 1, 1, 0, 1, 1}, {1, 0.5, 0.2}, {0, -1, -1}, {kInf, 1, 1}},
        {"not a number", {2, 0.1, 0.2, 0.1, 1, 0, 0.2, 0, 1}, {nan, 0.5, -0.3}, {0, -1, -1}, {kInf, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double xd[3], xk[3];
        int sd[3], sk[3];
        EXPECT_EQ(KdtKorBoxedDirect3(c.A, xd, c.b, c.lo, c.hi, sd), KdtKorBoxedKeller3(c.A, xk, c.b, c.lo, c.hi, sk));
        EXPECT_EQ(std::memcmp(xd, xk, sizeof xd), 0) << xd[0] << " " << xk[0];
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sd[i], sk[i]) << i;
    }
}

} // namespace test_contact_block
