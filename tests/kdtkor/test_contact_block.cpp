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

// The box LCP's conditions on a solution x with row states s: a free row
// within its bounds with w = 0, a clamped row at its bound with w on its
// side; big: the largest force, for the tolerances.
void expectComplementary(const Block &k, const double *x, const int *s, double big, int n)
{
    for (int i = 0; i < 3; ++i) {
        const double w = residual(k, x, i), tol = 1e-12 * (1.0 + big) * (1.0 + k.A[4 * i]);
        if (s[i] == kFree) {
            EXPECT_GE(x[i], k.lo[i]) << "block " << n;
            EXPECT_LE(x[i], k.hi[i]) << "block " << n;
            EXPECT_NEAR(w, 0.0, tol) << "block " << n;
        } else {
            ASSERT_TRUE(s[i] == kLower || s[i] == kUpper) << s[i];
            EXPECT_EQ(x[i], s[i] == kLower ? k.lo[i] : k.hi[i]) << "block " << n;
            EXPECT_GE(s[i] == kLower ? w : -w, -tol) << "block " << n;
        }
    }
}

} // namespace

// Random contact blocks of every kind, from no row states and from
// arbitrary ones: the direct solve meets the box LCP's conditions by itself (its free rows within their bounds, its clamped
// rows' residuals on their side) and agrees with the Keller method to
// rounding, with and without the inverses prepared once for the block;
// every active set a contact takes occurs.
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
        int sp[3] = {sd[0], sd[1], sd[2]};
        double xp[3], P[kDirect3Prepared];
        ASSERT_TRUE(KdtKorDirect3Prepare(k.A, P)) << "block " << n;
        EXPECT_EQ(KdtKorBoxedDirect3(k.A, xd, k.b, k.lo, k.hi, sd),
                  KdtKorBoxedKeller3(k.A, xk, k.b, k.lo, k.hi, sk));
        EXPECT_EQ(KdtKorBoxedDirect3(k.A, xp, k.b, k.lo, k.hi, sp, P), 0);
        double big = 0.0;
        for (int i = 0; i < 3; ++i)
            big = std::fmax(big, std::fabs(xk[i]));
        for (int i = 0; i < 3; ++i) {
            ASSERT_NEAR(xd[i], xk[i], 1e-12 * (1.0 + big)) << "block " << n << " row " << i;
            ASSERT_NEAR(xp[i], xk[i], 1e-12 * (1.0 + big)) << "prepared, block " << n << " row " << i;
            worst = std::fmax(worst, std::fabs(xd[i] - xk[i]) / (1.0 + big));
            worst = std::fmax(worst, std::fabs(xp[i] - xk[i]) / (1.0 + big));
        }
        expectComplementary(k, xd, sd, big, n);
        expectComplementary(k, xp, sp, big, n);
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

// A contact without normal force has its friction rows' box shut (equal
// bounds, +-0 or a cohesion's value): the direct solve holds them there and
// solves the normal row as the Keller method does, bit for bit, whether the
// normal row pushes or separates, and leaves a normal row bounded otherwise
// to the Keller method, also bit for bit.
TEST(ContactBlock, ShutFrictionBoxIsTheKellerMethodsBitForBit)
{
    std::mt19937 rng(65);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int pushed = 0, apart = 0;
    for (int n = 0; n < 4000; ++n) {
        Block k = randomBlock(rng, n % 4);
        const double shut[] = {0.0, -0.0, 0.25 * u(rng)};
        for (int i = 1; i < 3; ++i) {
            const double c = shut[(n + i) % 3];
            k.lo[i] = i == 1 && n % 5 == 0 ? -c : c;
            k.hi[i] = c;
            if (k.lo[i] != k.hi[i])
                k.lo[i] = c;
        }
        k.b[0] = u(rng);
        k.lo[0] = n % 2 ? 0.0 : -0.0;
        if (n % 7 == 0)
            k.lo[0] = -0.5; // not a contact's normal row: the Keller method
        double xd[3], xk[3], P[kDirect3Prepared];
        int sd[3] = {kFree, kFree, kFree}, sk[3];
        ASSERT_TRUE(KdtKorDirect3Prepare(k.A, P));
        EXPECT_EQ(KdtKorBoxedDirect3(k.A, xd, k.b, k.lo, k.hi, sd, n % 3 ? P : nullptr),
                  KdtKorBoxedKeller3(k.A, xk, k.b, k.lo, k.hi, sk));
        EXPECT_EQ(std::memcmp(xd, xk, sizeof xd), 0) << "block " << n << ": " << xd[0] << " " << xk[0];
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sd[i], sk[i]) << "block " << n << " row " << i;
        ++(sk[0] == kFree ? pushed : apart);
    }
    EXPECT_GT(pushed, 1000);
    EXPECT_GT(apart, 1000);
}

// A block the direct solve cannot trust is not prepared: a singular one (two
// equal friction rows) and one with a non-finite entry.
TEST(ContactBlock, PreparationRefusesBlocksItCannotTrust)
{
    const double singular[9] = {2, 0, 0, 0, 1, 1, 0, 1, 1};
    const double nan[9] = {2, 0.1, 0.2, 0.1, std::numeric_limits<double>::quiet_NaN(), 0, 0.2, 0, 1};
    const double notPositive[9] = {2, 0.1, 0.2, 0.1, -1, 0, 0.2, 0, 1};
    double P[kDirect3Prepared];
    EXPECT_FALSE(KdtKorDirect3Prepare(singular, P));
    EXPECT_FALSE(KdtKorDirect3Prepare(nan, P));
    EXPECT_FALSE(KdtKorDirect3Prepare(notPositive, P));
}

} // namespace test_contact_block
