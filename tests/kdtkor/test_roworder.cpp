// The row order of the tiled Cholesky solver: a large input packed in a
// scattered order is stored as P A P^T with a much narrower band, and every
// operation the LCP solver uses gives what the packed order gives, to
// rounding.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kaintpair.h"
#include "kaglobals/include/kamemory.h"
#include "kdtkor/src/bvbcholrrt.h"
#include "kdtkor/src/kdtkorbody.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "kdtkor/src/lcpsolver.h"
#include "kdtkor/src/memory.h"
#include "kdtkor/src/rowordering.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_roworder {

namespace {

// A side x side grid of bodies, each touching its right and upper
// neighbours through a contact of three rows (a normal row, force >= 0, then
// two friction rows pointing back at it), the contacts packed in a shuffled
// order as a collision pass may find them (over the whole grid, or within
// runs of `window` contacts). The grid's own neighbours are close; the
// packing scatters them over the matrix.
struct GridInput {
    std::vector<KdtKorBody> bodies;
    std::vector<KaIntPair> pairs;
    KaIntPairArray map{};
    std::vector<double> invMass;
    KdtKorInput *input;
    int rows = 0;

    explicit GridInput(int side, int window = 0)
    {
        const int nb = side * side;
        bodies.assign(nb, KdtKorBody{});
        pairs.resize(nb);
        for (int i = 0; i < nb; ++i)
            pairs[i] = KaIntPair{reinterpret_cast<intptr_t>(&bodies[i]), i};
        map = KaIntPairArray{nb, pairs.data()};
        KaIntPairArraySort(&map);
        invMass.assign(12 * nb, 0.0);
        for (int b = 0; b < nb; ++b) {
            double *m = &invMass[12 * b];
            m[0] = m[5] = m[10] = 1.0 + 0.1 * std::sin(b);
            m[3] = 6.0 + 0.5 * std::cos(b);
        }
        std::vector<std::pair<int, int>> contacts;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                if (x + 1 < side)
                    contacts.push_back({y * side + x, y * side + x + 1});
                if (y + 1 < side)
                    contacts.push_back({y * side + x, (y + 1) * side + x});
            }
        std::mt19937 rng(7);
        const size_t run = window > 0 ? static_cast<size_t>(window) : contacts.size();
        for (size_t from = 0; from < contacts.size(); from += run)
            std::shuffle(contacts.begin() + from, contacts.begin() + std::min(contacts.size(), from + run), rng);
        const int nc = static_cast<int>(contacts.size());
        rows = 3 * nc;
        input = KdtKorInputCreate(nullptr);
        KdtKorInputResize(input, nc, nb, rows, nullptr);
        KdtKorInputReset(input, rows, nc, nb);
        KdtKorInputSetBodyIndexArray(input, &map);
        std::uniform_real_distribution<double> u(-0.5, 0.5);
        for (int c = 0; c < nc; ++c) {
            // A normal and two tangents with lever arms of about half a unit.
            KdtKorJacobianBuffer J[2] = {};
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k) {
                    const double lin = (r == k ? 1.0 : 0.0) + 0.1 * u(rng);
                    J[0][r][k] = lin;
                    J[1][r][k] = -lin;
                    J[0][r][3 + k] = u(rng);
                    J[1][r][3 + k] = u(rng);
                }
            KdtKorRowView view;
            KdtKorInputGetRowView(input, &view, J);
            for (int r = 0; r < 3; ++r) {
                view.epsilon[r] = 1e-6;
                view.lo[r] = r == 0 ? 0.0 : -0.0;
                view.hi[r] = r == 0 ? DBL_MAX : 0.0;
            }
            KdtKorBody *pair[2] = {&bodies[contacts[c].first], &bodies[contacts[c].second]};
            KdtKorInputAddConstraint(input, &view, pair, 2, 3, 0);
            input->normal_offset[3 * c + 1] = 1;
            input->normal_offset[3 * c + 2] = 2;
            input->friction_coefficient[3 * c + 1] = input->friction_coefficient[3 * c + 2] = 0.5;
            input->cohesion[3 * c + 1] = input->cohesion[3 * c + 2] = 0.0;
        }
        KdtKorInputComputeInvMassJacobian(input, invMass.data());
        // Pressed together (b < 0 pulls apart, b > 0 pushes), sliding.
        for (int i = 0; i < rows; ++i)
            input->rhs[i] = (i % 3 == 0) ? (i % 9 == 0 ? -0.3 : 1.0) : 0.4 * std::sin(i);
    }
    GridInput(const GridInput &) = delete;
    GridInput &operator=(const GridInput &) = delete;
    ~GridInput()
    {
        KdtKorInputFree(input, nullptr);
        KaMemoryAPI.destroy(input);
    }
};

// The same input built into a reordered and a packed-order matrix: 480
// contacts (1 440 rows) in release, 144 (432 rows) in the debug build; with
// a `window`, the packing is shuffled in runs of that many contacts only.
#if KA_DEBUG
const int kGridSide = 9;
#else
const int kGridSide = 16;
#endif
struct OrderFixture : ::testing::Test {
    GridInput grid;
    explicit OrderFixture(int side = kGridSide, int window = 0) : grid(side, window) {}
    std::vector<unsigned char> spaceOrdered = std::vector<unsigned char>(8 << 20);
    std::vector<unsigned char> spacePacked = std::vector<unsigned char>(8 << 20);
    MemoryPool poolOrdered, poolPacked;
    bvbCholRRT ordered, packed;
    int n = 0;

    void SetUp() override
    {
        n = grid.rows;
        poolOrdered.init(spaceOrdered.data(), spaceOrdered.size());
        poolPacked.init(spacePacked.data(), spacePacked.size());
        ordered.setMemoryHandler(&poolOrdered);
        packed.setMemoryHandler(&poolPacked);
        packed.setRowOrdering(false);
        for (bvbCholRRT *m : {&ordered, &packed}) {
            m->allocate(n);
            m->calcJinvMJT(grid.input);
        }
    }
    void TearDown() override
    {
        ordered.deallocate();
        packed.deallocate();
    }
};

double MaxAbs(const std::vector<double> &v, int n)
{
    double m = 0;
    for (int i = 0; i < n; ++i)
        m = std::fmax(m, std::fabs(v[i]));
    return m;
}

TEST(RowOrder, IsAPermutationWithEachRunsFrictionRowsAfterItsNormalRows)
{
    GridInput grid(6);
    StdMemoryAllocator memory;
    const int n = grid.rows, padded = (n + 3) / 4 * 4;
    std::vector<int> order(padded), rowAt(padded);
    ASSERT_TRUE(KdtKorOrderRows(grid.input, n, padded, &memory, order.data(), rowAt.data()));
    std::vector<int> seen(padded, 0);
    for (int i = 0; i < padded; ++i) {
        ASSERT_GE(order[i], 0);
        ASSERT_LT(order[i], padded);
        ++seen[order[i]];
        EXPECT_EQ(rowAt[order[i]], i);
    }
    for (int p = 0; p < padded; ++p)
        EXPECT_EQ(seen[p], 1) << p;
    // Runs of 4 contacts: 4 normal rows then 8 friction rows, so the
    // friction rows fill whole tiles.
    for (int p = 0; p < n; ++p) {
        const bool friction = grid.input->normal_offset[rowAt[p]] != -1;
        EXPECT_EQ(friction, p % 12 >= 4) << p;
    }
}

TEST(RowOrder, TooFewConstraintsOrANullInputLeaveTheIdentity)
{
    StdMemoryAllocator memory;
    GridInput grid(2);  // 4 contacts
    std::vector<int> order(16, -5), rowAt(16, -5);
    grid.input->num_constraints = 2;
    EXPECT_FALSE(KdtKorOrderRows(grid.input, 6, 8, &memory, order.data(), rowAt.data()));
    EXPECT_FALSE(KdtKorOrderRows(nullptr, 6, 8, &memory, order.data(), rowAt.data()));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(rowAt[i], i);
    }
    // More rows than the input packs: refused rather than a partial order.
    grid.input->num_constraints = 4;
    EXPECT_FALSE(KdtKorOrderRows(grid.input, 14, 16, &memory, order.data(), rowAt.data()));
    EXPECT_EQ(order[13], 13);
}

TEST_F(OrderFixture, ScatteredPackingIsReorderedToAFractionOfItsBand)
{
    EXPECT_TRUE(ordered.isOrdered());
    EXPECT_FALSE(packed.isOrdered());
    // A 16 x 16 grid needs a band of about two grid lines of contacts; the
    // shuffled packing spreads each body's contacts over all the rows.
    EXPECT_LT(4 * ordered.getBandTiles(), packed.getBandTiles())
        << ordered.getBandTiles() << " tiles against " << packed.getBandTiles();
    // The elements are A's, whatever the storage.
    for (int i = 0; i < n; i += 7)
        for (int j = 0; j <= i; j += 5)
            ASSERT_EQ(ordered.getElement(i, j), packed.getElement(i, j)) << i << ", " << j;
}

TEST_F(OrderFixture, SolvesProductsAndInverseEntriesAgreeWithThePackedOrder)
{
    const int N = packed.getPaddedSize();
    ASSERT_EQ(ordered.getPaddedSize(), N);
    std::vector<double> b(N, 0.0);
    for (int i = 0; i < n; ++i)
        b[i] = std::cos(0.37 * i);
    std::vector<double> x1 = b, x2 = b;
    ordered.solve(x1.data(), 1);
    packed.solve(x2.data(), 1);
    const double scale = MaxAbs(x2, n);
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(x1[i], x2[i], 1e-10 * scale) << i;
    std::vector<double> y1(N), y2(N);
    ordered.multiply(x1.data(), y1.data());
    packed.multiply(x2.data(), y2.data());
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR(y1[i], b[i], 1e-9) << i;
    // Columns of A^-1 several at a time are those of one at a time.
    const int rows[3] = {n - 1, 3, n / 3};
    std::vector<std::vector<double>> many(3, std::vector<double>(N));
    KaReal *cols[3] = {many[0].data(), many[1].data(), many[2].data()};
    for (bvbCholRRT *m : {&ordered, &packed}) {
        m->solveUnitMany(cols, rows, 3);
        for (int c = 0; c < 3; ++c) {
            m->solveUnit(x1.data(), rows[c]);
            const double s = MaxAbs(x1, n);
            for (int r = 0; r < n; ++r)
                ASSERT_NEAR(many[c][r], x1[r], 1e-12 * s) << m->isOrdered() << ", " << c << ", " << r;
        }
    }
    // A^-1 e_i and the entries (A^-1)_kl = (L^-1 e_k) . (L^-1 e_l).
    for (int i : {0, 1, 2, n / 2, n - 1}) {
        ordered.solveUnit(x1.data(), i);
        packed.solveUnit(x2.data(), i);
        const double s = MaxAbs(x2, n);
        for (int r = 0; r < n; ++r)
            ASSERT_NEAR(x1[r], x2[r], 1e-10 * s) << i << ", " << r;
        for (int l : {0, i / 2, n - 1}) {
            std::vector<double> yk(N), yl(N);
            ordered.solveUnitLower(yk.data(), i);
            ordered.solveUnitLower(yl.data(), l);
            double dot = 0;
            for (int r = std::max(ordered.lowerStart(i), ordered.lowerStart(l)); r < N; ++r)
                dot += yk[r] * yl[r];
            EXPECT_NEAR(dot, x2[l], 1e-10 * s) << i << ", " << l;
        }
    }
}

// The pivoting solves of a contact step, first with the friction rows fixed
// at zero (pinned out of the factor), then with friction bounds from the
// normal forces: the same iterations, row states and forces as in the
// packed order.
void PivotingSolvesAgree(OrderFixture &f)
{
    GridInput &grid = f.grid;
    bvbCholRRT &ordered = f.ordered, &packed = f.packed;
    MemoryPool &poolOrdered = f.poolOrdered, &poolPacked = f.poolPacked;
    const int n = f.n;
    KdtKorParameters defaults;
    KdtKorLcpParameters lcp = defaults.lcp;
    // A tight set past kKdtKorLcpTightBudget rows hands a large island over
    // after the first iteration; with an iteration limit covering every row
    // the island is not large and both orders pivot to the end.
    if (n > kKdtKorLcpTightBudget)
        lcp.lcp_max_iterations = n;
    KdtKorInput &in = *grid.input;
    const int N = packed.getPaddedSize();
    std::vector<double> lo(in.lo, in.lo + n), hi(in.hi, in.hi + n);
    std::vector<double> lo2 = lo, hi2 = hi;
    std::vector<double> x1(N), x2(N);
    std::vector<int> s1(n, 0), s2(n, 0);
    for (int pass = 0; pass < 2; ++pass) {
        const int it1 = KdtKorCycleDetectLcp(&ordered, x1.data(), in.rhs, lo.data(), hi.data(), s1.data(), &lcp,
                                             &poolOrdered);
        const int it2 = KdtKorCycleDetectLcp(&packed, x2.data(), in.rhs, lo2.data(), hi2.data(), s2.data(), &lcp,
                                             &poolPacked);
        EXPECT_EQ(it1, it2) << pass;
        EXPECT_GT(std::abs(it1), 1) << pass;  // some rows clamped (a failed solve stops alike)
        const double scale = MaxAbs(x2, n);
        ASSERT_GT(scale, 0.0);
        int clamped = 0;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(s1[i], s2[i]) << pass << ", " << i;
            ASSERT_NEAR(x1[i], x2[i], 1e-9 * scale) << pass << ", " << i;
            clamped += s2[i] == kKdtKorLcpAtLower || s2[i] == kKdtKorLcpAtUpper;
        }
        EXPECT_GT(clamped, 0) << pass;
        lcp.lcp_warm_start = 1;
        KdtKorOverrideInfiniteValues(n, x1.data(), lo.data(), hi.data(), s1.data(), in.normal_offset,
                                     in.friction_coefficient, in.cohesion);
        KdtKorOverrideInfiniteValues(n, x2.data(), lo2.data(), hi2.data(), s2.data(), in.normal_offset,
                                     in.friction_coefficient, in.cohesion);
    }
}

TEST_F(OrderFixture, PivotingSolvesGiveThePackedOrdersForces) { PivotingSolvesAgree(*this); }

// An island of 2 772 rows (924 contacts, packed in shuffled runs of 60):
// large enough for the LCP solver to take the tight set's entries of A^-1
// from whole columns, several at a time (release build only: its packed
// reference is slow under the sanitizers).
#if !KA_DEBUG
struct LargeOrderFixture : OrderFixture {
    LargeOrderFixture() : OrderFixture(22, 60) {}
};

TEST_F(LargeOrderFixture, PivotingSolvesGiveThePackedOrdersForces)
{
    ASSERT_GE(packed.getPaddedSize(), static_cast<int>(kKdtKorLcpDirectRows));
    EXPECT_TRUE(ordered.isOrdered());
    PivotingSolvesAgree(*this);
}
#endif

} // namespace

} // namespace test_roworder
