#include "kdtkor/src/smv_matrix.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/jinvmjt.h"
#include "kdtkor/src/kdtkorinput.h"

smv_matrix::smv_matrix() : size(0)
{
    std::memset(A, 0, sizeof A);
    std::memset(F, 0, sizeof F);
    std::memset(solved, 0, sizeof solved);
    bindCache();
}

smv_matrix::smv_matrix(const smv_matrix &other) : LCPMatrix(other), size(other.size)
{
    std::memcpy(A, other.A, sizeof A);
    std::memcpy(F, other.F, sizeof F);
    std::memcpy(inverse, other.inverse, sizeof inverse);
    std::memcpy(solved, other.solved, sizeof solved);
    bindCache();
}

smv_matrix &smv_matrix::operator=(const smv_matrix &other)
{
    if (this != &other) {
        LCPMatrix::operator=(other);
        size = other.size;
        std::memcpy(A, other.A, sizeof A);
        std::memcpy(F, other.F, sizeof F);
        std::memcpy(inverse, other.inverse, sizeof inverse);
        std::memcpy(solved, other.solved, sizeof solved);
        bindCache();
    }
    return *this;
}

void smv_matrix::bindCache()
{
    inverse_columns = inverse;
    column_solved = solved;
    inverse_stride = n;
}

void smv_matrix::allocate(int rows)
{
    if (rows > kMaxSize) {
        KdtKorReportMisuse("size<=16\n");
        rows = kMaxSize;
    }
    if (rows < 0)
        rows = 0;
    n = size = rows;
    bindCache();
    std::memset(A, 0, sizeof(KaReal) * static_cast<size_t>(n * n));
    std::memset(solved, 0, sizeof(int) * static_cast<size_t>(n));
    state = kAllocated;
}

void smv_matrix::deallocate() { state = 0; }

void smv_matrix::clear()
{
    if (state & kCleared)
        return;
    std::memset(solved, 0, sizeof(int) * static_cast<size_t>(n));
    state = (state | kCleared) & ~kFactorised;
}

int smv_matrix::setElement(int i, int j, KaReal value)
{
    if (i < 0 || j < 0 || i >= n || j >= n)
        return 0;
    clear();
    // Both triangles: factorize reads the lower one, multiply the whole matrix.
    A[i * size + j] = value;
    A[j * size + i] = value;
    state &= ~kFactorised;
    return 1;
}

KaReal smv_matrix::getElement(int i, int j) const
{
    if (i < 0 || j < 0 || i >= n || j >= n)
        return 0.0;
    return i < j ? A[i * size + j] : A[j * size + i];
}

KaReal smv_matrix::getFactorElement(int i, int j) const
{
    if (i < 0 || j < 0 || i >= n || j >= n)
        return 0.0;
    // The factor lives in the lower triangle.
    return i > j ? F[i * size + j] : F[j * size + i];
}

KaReal smv_matrix::getDiagonal(int i) const { return F[i * size + i]; }

void smv_matrix::mirrorLower()
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            A[j * size + i] = A[i * size + j];
}

void smv_matrix::calcJinvMJT(const KdtKorInput *input)
{
    state &= ~kCleared;
    clear();
    std::memset(A, 0, sizeof(KaReal) * static_cast<size_t>(n * n));
    for (int i = 0; i < n; ++i)
        A[i * size + i] = input->epsilon[i];
    KdtKorAssembleJinvMJT(
        input, [](int, int) {},
        [this](int rowB, int rowK, int nB, int nK, const KaReal (*P)[kKdtKorMaxConstraintRows], bool diagonal) {
            for (int c = 0; c < nB; ++c) {
                KaReal *a = A + (rowB + c) * size + rowK;
                const int last = diagonal ? c + 1 : nK;
                for (int d = 0; d < last; ++d)
                    a[d] += P[c][d];
            }
        });
    mirrorLower();
    state = (state & ~(kFactorised | kCleared)) | kAllocated;
}

void smv_matrix::calcJinvMJTBlock(const KdtKorInput *input, int c)
{
    state &= ~kCleared;
    clear();
    const int first = input->constraint_first_block[c];
    const int r0 = input->block_first_row[first];
    std::memset(A, 0, sizeof(KaReal) * static_cast<size_t>(n * n));
    for (int i = 0; i < n; ++i)
        A[i * size + i] = input->epsilon[r0 + i];
    // Sum over every ordered pair of the constraint's blocks on the same body:
    // normally each block with itself, but a constraint that lists a body
    // twice also needs the cross terms of its two blocks.
    const int end = first + input->constraint_block_count[c];
    for (int b = first; b < end; ++b) {
        for (int k = first; k < end; ++k) {
            if (input->block_body_index[k] != input->block_body_index[b])
                continue;
            const KaReal *invMJ = input->block_inv_mass_jacobian[b];
            const KaReal *J = input->block_jacobian[k];
            for (int i = 0; i < n; ++i) {
                const KaReal *u = invMJ + 6 * i;
                for (int j = 0; j <= i; ++j) {
                    const KaReal *v = J + 6 * j;
                    A[i * size + j] += u[0] * v[0] + u[1] * v[1] + u[2] * v[2] + u[3] * v[3] + u[4] * v[4] + u[5] * v[5];
                }
            }
        }
    }
    mirrorLower();
    state = (state & ~(kFactorised | kCleared)) | kAllocated;
}

void smv_matrix::factorize()
{
    for (int i = 0; i < n; ++i)
        std::memcpy(F + i * size, A + i * size, sizeof(KaReal) * static_cast<size_t>(i + 1));
    factorizeDense(F, n);
    state = (state | kFactorised) & ~kCleared;
}

void smv_matrix::multiply(const KaReal *x, KaReal *y)
{
    for (int i = 0; i < n; ++i) {
        const KaReal *a = A + i * size;
        KaReal s = 0.0;
        for (int j = 0; j < n; ++j)
            s += a[j] * x[j];
        y[i] = s;
    }
}

void smv_matrix::solve(KaReal *x, int) { solveDense(F, x, n); }

void smv_matrix::solveUnit(KaReal *x, int i)
{
    std::memset(x, 0, sizeof(KaReal) * static_cast<size_t>(n));
    x[i] = 1.0;
    solve(x, 1);
}

// ---------------------------------------------------------------------------
// Boxed Keller.
//
// The tableau T maps y = q + A x0 (x0: the clamped rows at their bounds, the
// free rows at 0) to the current values v = T y: the force x_i of a free row,
// the residual w_i of a clamped row. With F the free and C the clamped rows,
//     T = [ -A_FF^-1          0 ]
//         [ -A_CF A_FF^-1     I ],
// built by exchange steps, one per row that enters or leaves the free set.
// A clamped row whose residual has the wrong sign is driven off its bound;
// its column c = T A(:, d) gives the rates of change of every value, and the
// pivot e = A_dd + sum_F A_dF c_F (the Schur complement, > 0 for a positive
// definite A) the rate of its own residual.

namespace {

enum { kMax = smv_matrix::kMaxSize, kFree = 0, kSmvLower = 2, kSmvUpper = 4 };

const KaReal kKellerTolerance = 1e-12;
const int kKellerMaxSteps = 14;  // more steps than this end the solve

bool unboundedBelow(KaReal lo) { return lo <= -DBL_MAX; }
bool unboundedAbove(KaReal hi) { return hi >= DBL_MAX; }

// N > 0: a solver for exactly N rows, its loops of known length (the one-
// and three-row contact blocks of the iterative solver); N = 0: any n up to
// 16. Both do the same arithmetic in the same order.
// The fixed-size solvers' loops are unrolled: the same operations in the
// same order, without the loop control.
#define KELLER_UNROLL _Pragma("GCC unroll 4")

template <int N>
struct Keller {
    enum { kDim = N > 0 ? N : kMax };
    int rows;
    const KaReal *A;
    int lda;
    const KaReal *q, *lo, *hi;
    int *state;
    KaReal T[kDim][kDim];
    KaReal v[kDim];
    // x0: the clamped rows at their bounds, the free rows at 0; kept in step
    // with the states by clamp().
    KaReal x0[kDim];

    // Row i takes state st (free, at lower, at upper) and its x0 entry with it.
    void clamp(int i, int st)
    {
        state[i] = st;
        x0[i] = st == kSmvLower ? lo[i] : st == kSmvUpper ? hi[i] : 0.0;
    }

    int dim() const { return N > 0 ? N : rows; }
    // A fixed-size solver reads A as N x N (kellerSolve copies it so when
    // its row stride is not N).
    KaReal a(int i, int j) const { return A[i * (N > 0 ? N : lda) + j]; }

    // Exchange step on row i with the column a: every other row k of T
    // loses (a_k / a_i) times row i, and row i is divided by a_i.
    void exchange(int i, const KaReal *col)
    {
        const int n = dim();
        KaReal r[kDim];
        KELLER_UNROLL
        for (int j = 0; j < n; ++j)
            r[j] = T[i][j];
        const KaReal p = 1.0 / col[i];
        KELLER_UNROLL
        for (int k = 0; k < n; ++k) {
            if (k == i)
                continue;
            const KaReal f = p * col[k];
            if (f != 0.0)
                KELLER_UNROLL
                for (int j = 0; j < n; ++j)
                    T[k][j] -= f * r[j];
        }
        KELLER_UNROLL
        for (int j = 0; j < n; ++j)
            T[i][j] = p * r[j];
    }
    // Row i enters the free set: a = -T A(:, i).
    void pivotWithMatrix(int i)
    {
        const int n = dim();
        KaReal col[kDim];
        KELLER_UNROLL
        for (int k = 0; k < n; ++k) {
            KaReal s = 0.0;
            KELLER_UNROLL
            for (int j = 0; j < n; ++j)
                s += T[k][j] * a(j, i);
            col[k] = -s;
        }
        exchange(i, col);
    }
    // Row i leaves the free set: a = column i of T.
    void pivotWithOwnColumn(int i)
    {
        const int n = dim();
        KaReal col[kDim];
        KELLER_UNROLL
        for (int k = 0; k < n; ++k)
            col[k] = T[k][i];
        exchange(i, col);
    }
    void computeValues()
    {
        const int n = dim();
        KaReal y[kDim];
        KELLER_UNROLL
        for (int i = 0; i < n; ++i) {
            KaReal s = q[i];
            KELLER_UNROLL
            for (int j = 0; j < n; ++j)
                s += a(i, j) * x0[j];
            y[i] = s;
        }
        KELLER_UNROLL
        for (int i = 0; i < n; ++i) {
            KaReal s = 0.0;
            KELLER_UNROLL
            for (int j = 0; j < n; ++j)
                s += T[i][j] * y[j];
            v[i] = s;
        }
    }
    KaReal violation() const
    {
        const int n = dim();
        KaReal s = 0.0;
        KELLER_UNROLL
        for (int i = 0; i < n; ++i)
            if ((state[i] == kSmvLower && v[i] < 0.0) || (state[i] == kSmvUpper && v[i] > 0.0))
                s += v[i] * v[i];
        return std::sqrt(s);
    }
};

template <int N>
KdtKorKellerResult kellerSolve(int rows, const KaReal *A, int lda, const KaReal *q, const KaReal *lo,
                               const KaReal *hi, KaReal *x, KaReal *w, int *state)
{
    KdtKorKellerResult result = {0, 0};
    Keller<N> k;
    k.rows = rows;
    KaReal Acopy[N > 0 ? N * N : 1];
    // The states live in the solver while it pivots and are written out at
    // the end (the caller's states are not read: every row starts from its
    // bounds).
    int *out = state;
    int st[Keller<N>::kDim];
    state = st;
    if (N > 0 && lda != N) {
        KELLER_UNROLL
        for (int i = 0; i < N; ++i)
            KELLER_UNROLL
            for (int j = 0; j < N; ++j)
                Acopy[i * N + j] = A[i * lda + j];
        A = Acopy;
    }
    k.A = A;
    k.lda = lda;
    k.q = q;
    k.lo = lo;
    k.hi = hi;
    k.state = state;
    const int n = k.dim();
    KELLER_UNROLL
    for (int i = 0; i < n; ++i)
        KELLER_UNROLL
        for (int j = 0; j < n; ++j)
            k.T[i][j] = i == j ? 1.0 : 0.0;

    KELLER_UNROLL

    for (int i = 0; i < n; ++i) {
        if (unboundedBelow(lo[i]) && unboundedAbove(hi[i]))
            k.clamp(i, kFree);
        else if (unboundedBelow(lo[i]))
            k.clamp(i, kSmvUpper);
        else
            k.clamp(i, kSmvLower);
    }
    KELLER_UNROLL
    for (int i = 0; i < n; ++i)
        if (state[i] == kFree)
            k.pivotWithMatrix(i);
    k.computeValues();

    bool done = false;
    int steps = 0;
    while (!done && steps <= kKellerMaxSteps) {
        int lower = -1, upper = -1;
        KELLER_UNROLL
        for (int i = 0; i < n; ++i) {
            if (state[i] == kSmvLower && k.v[i] < 0.0 && (lower < 0 || k.v[i] < k.v[lower]))
                lower = i;
            if (state[i] == kSmvUpper && k.v[i] > 0.0 && (upper < 0 || k.v[i] > k.v[upper]))
                upper = i;
        }
        if (lower < 0 && upper < 0) {
            done = true;
            break;
        }
        int d;
        KaReal s;
        if (lower < 0 || (upper >= 0 && -k.v[upper] < k.v[lower])) {
            d = upper;
            s = -1.0;
        } else {
            d = lower;
            s = 1.0;
        }
        for (;;) {
            KaReal c[Keller<N>::kDim];
            KELLER_UNROLL
            for (int i = 0; i < n; ++i) {
                KaReal t = 0.0;
                KELLER_UNROLL
                for (int j = 0; j < n; ++j)
                    t += k.T[i][j] * k.a(j, d);
                c[i] = t;
            }
            KaReal e = k.a(d, d);
            KELLER_UNROLL
            for (int i = 0; i < n; ++i)
                if (state[i] == kFree)
                    e += k.a(d, i) * c[i];

            // Ratio test: how far the driving variable may move before an event.
            KaReal step = DBL_MAX;
            int which = 0, blocking = -1;
            if (e > 0.0 && std::fabs(k.v[d]) / e < step) {
                step = std::fabs(k.v[d]) / e;
                which = 1;
            }
            const KaReal box = hi[d] - lo[d];
            if (box < step) {
                step = box;
                which = 2;
            }
            KELLER_UNROLL
            for (int i = 0; i < n; ++i) {
                if (state[i] != kFree)
                    continue;
                const KaReal rate = s * c[i];
                if (rate < 0.0 && !unboundedBelow(lo[i])) {
                    const KaReal t = (lo[i] - k.v[i]) / rate;
                    if (t < step) {
                        step = t, which = 3, blocking = i;
                    }
                }
            }
            KELLER_UNROLL
            for (int i = 0; i < n; ++i) {
                if (state[i] != kFree)
                    continue;
                const KaReal rate = s * c[i];
                if (rate > 0.0 && !unboundedAbove(hi[i])) {
                    const KaReal t = (hi[i] - k.v[i]) / rate;
                    if (t < step) {
                        step = t, which = 4, blocking = i;
                    }
                }
            }
            if (which == 0 || !(step < DBL_MAX)) {
                KaFatalError(1, "Internal solver error: smv_boxed_keller: terminating on a ray\n");
                done = true;
                break;
            }
            switch (which) {
            case 1:
                k.clamp(d, kFree);
                k.pivotWithMatrix(d);
                break;
            case 2:
                k.pivotWithOwnColumn(d);
                k.clamp(d, s > 0.0 ? kSmvUpper : kSmvLower);
                break;
            default:
                k.pivotWithOwnColumn(blocking);
                k.clamp(blocking, which == 3 ? kSmvLower : kSmvUpper);
                break;
            }
            k.computeValues();
            ++steps;
            done = k.violation() < kKellerTolerance;
            if (done || blocking < 0 || steps > kKellerMaxSteps)
                break;
        }
    }
    KELLER_UNROLL
    for (int i = 0; i < n; ++i) {
        out[i] = state[i];
        if (state[i] == kSmvLower) {
            x[i] = lo[i];
            w[i] = k.v[i];
        } else if (state[i] == kSmvUpper) {
            x[i] = hi[i];
            w[i] = k.v[i];
        } else {
            x[i] = k.v[i];
            w[i] = 0.0;
        }
    }
    result.steps = steps;
    result.done = done ? 1 : 0;
    return result;
}

} // namespace

KdtKorKellerResult KdtKorKellerSolve(int n, const KaReal *A, int lda, const KaReal *q, const KaReal *lo,
                                     const KaReal *hi, KaReal *x, KaReal *w, int *state)
{
    if (n <= 0) {
        KdtKorKellerResult result = {0, 1};
        return result;
    }
    if (n > kMax)
        n = kMax;
    switch (n) {
    case 1:
        return kellerSolve<1>(n, A, lda, q, lo, hi, x, w, state);
    case 2:
        return kellerSolve<2>(n, A, lda, q, lo, hi, x, w, state);
    case 3:
        return kellerSolve<3>(n, A, lda, q, lo, hi, x, w, state);
    default:
        return kellerSolve<0>(n, A, lda, q, lo, hi, x, w, state);
    }
}

int KdtKorBoxedKeller(LCPMatrix *M, KaReal *x, const KaReal *b, const KaReal *lo, const KaReal *hi, int *state,
                      const KdtKorLcpParameters *, MemoryHandler *)
{
    if (!M || !x || !b || !lo || !hi || !state)
        return -1;
    const int n = M->size();
    if (n > kMax) {
        KaWarning(12, "KdtKorBoxedKeller: block of %d rows exceeds 16.\n", n);
        return -1;
    }
    if (n <= 0)
        return 0;
    if (const smv_matrix *s = dynamic_cast<const smv_matrix *>(M))
        return KdtKorBoxedKellerDense(n, s->matrix(), s->size, x, b, lo, hi, state);
    KaReal Abuf[kMax * kMax];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            Abuf[i * kMax + j] = M->getElement(i, j);
    return KdtKorBoxedKellerDense(n, Abuf, kMax, x, b, lo, hi, state);
}

int KdtKorBoxedKeller3(const KaReal *A, KaReal *x, const KaReal *b, const KaReal *lo, const KaReal *hi,
                       int *state)
{
    // Rows with equal bounds (friction rows before their first bounds) take
    // the general path.
    if (lo[0] == hi[0] || lo[1] == hi[1] || lo[2] == hi[2])
        return KdtKorBoxedKellerDense(3, A, 3, x, b, lo, hi, state);
    const KaReal q[3] = {-b[0], -b[1], -b[2]};
    KaReal w[3];
    kellerSolve<3>(3, A, 3, q, lo, hi, x, w, state);
    return 0;
}

namespace {

// A pivot below this fraction of its row's diagonal entry is not trusted:
// the block is then (nearly) singular and the Keller method decides.
const KaReal kDirectPivot = 1e-12;
// Active-set tries before the Keller method takes over. In a sweep most
// contact blocks hold at the first guess (their last solve's set) and
// nearly all by the second; a fourth is rarely needed.
const int kDirectRounds = 4;

// The free rows of a guessed active set, bit i of Mask set when row i is
// free: their count and the k-th of them, known when the code is compiled
// so that each set's solve is straight-line code.
template <int Mask>
struct FreeRows {
    static constexpr int m = (Mask & 1) + ((Mask >> 1) & 1) + ((Mask >> 2) & 1);
    static constexpr int at(int k)
    {
        int c = 0;
        for (int i = 0; i < 3; ++i)
            if ((Mask >> i) & 1) {
                if (c == k)
                    return i;
                ++c;
            }
        return 0;
    }
    static constexpr bool free(int i) { return (Mask >> i) & 1; }
};

// Solves the free rows of a 3 x 3 block with the clamped rows held at
// their values in x: A_FF x_F = b_F - A_FC x_C, by Gaussian elimination in
// the rows' order (A_FF positive definite needs no row exchanges). False
// when a pivot is not clearly positive or a value is not finite.
template <int Mask>
bool solveFreeRows3(const KaReal *A, const KaReal *b, KaReal *x)
{
    typedef FreeRows<Mask> F;
    constexpr int m = F::m;
    KaReal r[3], M[3][3];
    KELLER_UNROLL
    for (int k = 0; k < m; ++k) {
        const int i = F::at(k);
        KaReal s = b[i];
        KELLER_UNROLL
        for (int j = 0; j < 3; ++j)
            if (!F::free(j))
                s -= A[i * 3 + j] * x[j];
        r[k] = s;
        KELLER_UNROLL
        for (int l = 0; l < m; ++l)
            M[k][l] = A[i * 3 + F::at(l)];
    }
    KELLER_UNROLL
    for (int k = 0; k < m; ++k) {
        if (!(M[k][k] > kDirectPivot * std::fabs(A[F::at(k) * 4])))
            return false;
        KELLER_UNROLL
        for (int i = k + 1; i < m; ++i) {
            const KaReal l = M[i][k] / M[k][k];
            KELLER_UNROLL
            for (int j = k + 1; j < m; ++j)
                M[i][j] -= l * M[k][j];
            r[i] -= l * r[k];
        }
    }
    KaReal y[3];
    bool finite = true;
    KELLER_UNROLL
    for (int k = m - 1; k >= 0; --k) {
        KaReal s = r[k];
        KELLER_UNROLL
        for (int j = k + 1; j < m; ++j)
            s -= M[k][j] * y[j];
        y[k] = s / M[k][k];
        finite = finite && std::isfinite(y[k]);
    }
    KELLER_UNROLL
    for (int k = 0; k < m; ++k)
        x[F::at(k)] = y[k];
    return finite;
}

bool solveFreeRows3(int mask, const KaReal *A, const KaReal *b, KaReal *x)
{
    switch (mask) {
    case 1: return solveFreeRows3<1>(A, b, x);
    case 2: return solveFreeRows3<2>(A, b, x);
    case 3: return solveFreeRows3<3>(A, b, x);
    case 4: return solveFreeRows3<4>(A, b, x);
    case 5: return solveFreeRows3<5>(A, b, x);
    case 6: return solveFreeRows3<6>(A, b, x);
    case 7: return solveFreeRows3<7>(A, b, x);
    default: return true; // every row clamped
    }
}

// Two free rows i < j with row c clamped, by the pair's inverse Q (its
// entries ii, ij, jj): x_F = Q (b_F - A_Fc x_c).
inline bool solveFreePair(const KaReal *A, const KaReal *Q, int i, int j, int c, const KaReal *b, KaReal *x)
{
    const KaReal ri = b[i] - A[3 * i + c] * x[c], rj = b[j] - A[3 * j + c] * x[c];
    x[i] = Q[0] * ri + Q[1] * rj;
    x[j] = Q[1] * ri + Q[2] * rj;
    return std::isfinite(x[i]) && std::isfinite(x[j]);
}

// The free rows of a guessed set with the block's prepared data P (see
// KdtKorDirect3Prepare): every row free, x = A^-1 b by the inverse; one
// free row i, x_i = (b_i - A_iC x_C) / A_ii by its reciprocal; two free
// rows by their pair's inverse. False for a value that is not finite.
bool solveFreeRows3(int mask, const KaReal *A, const KaReal *P, const KaReal *b, KaReal *x)
{
    switch (mask) {
    case 7: {
        x[0] = P[0] * b[0] + P[1] * b[1] + P[2] * b[2];
        x[1] = P[1] * b[0] + P[3] * b[1] + P[4] * b[2];
        x[2] = P[2] * b[0] + P[4] * b[1] + P[5] * b[2];
        return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]);
    }
    case 1:
        x[0] = (b[0] - A[1] * x[1] - A[2] * x[2]) * P[6];
        return std::isfinite(x[0]);
    case 2:
        x[1] = (b[1] - A[3] * x[0] - A[5] * x[2]) * P[7];
        return std::isfinite(x[1]);
    case 4:
        x[2] = (b[2] - A[6] * x[0] - A[7] * x[1]) * P[8];
        return std::isfinite(x[2]);
    case 3:
        return solveFreePair(A, P + 9, 0, 1, 2, b, x);
    case 5:
        return solveFreePair(A, P + 12, 0, 2, 1, b, x);
    case 6:
        return solveFreePair(A, P + 15, 1, 2, 0, b, x);
    default:
        return true; // every row clamped
    }
}

// A contact whose friction rows have equal bounds (no normal force to bound
// them: the box is shut) and whose normal row is bounded by [0, largest]:
// the boxed Keller method holds the friction rows at their value, moves
// their effect to the normal row's right-hand side and solves that row
// alone. These are its operations in its order (one exchange step makes
// T = 1 / -A_00, the value T (q + A_00 x0)), so the result is the same bit
// for bit. False, with nothing written, for any other block and where the
// Keller method would meet a ray (it reports that).
bool shutFrictionBox3(const KaReal *A, KaReal *x, const KaReal *b, const KaReal *lo, const KaReal *hi,
                      int *state)
{
    if (!(lo[1] == hi[1] && lo[2] == hi[2] && lo[0] == 0.0 && unboundedAbove(hi[0]) && A[0] > 0.0))
        return false;
    KaReal q = -b[0];
    q += A[1] * lo[1];
    q += A[2] * lo[2];
    // At the lower bound: v = q + A_00 lo_0.
    const KaReal v = 0.0 + (q + A[0] * lo[0]);
    KaReal x0 = lo[0];
    int s0 = kSmvLower;
    if (v < 0.0) {
        if (!(std::fabs(v) / A[0] < DBL_MAX))
            return false;
        const KaReal t = 1.0 / -A[0];
        x0 = 0.0 + t * (q + A[0] * 0.0);
        s0 = kFree;
    } else if (!(v == v)) {
        return false;
    }
    x[0] = x0;
    x[1] = lo[1];
    x[2] = lo[2];
    state[0] = s0;
    state[1] = kSmvLower;
    state[2] = kSmvLower;
    return true;
}

} // namespace

bool KdtKorDirect3Prepare(const KaReal *A, KaReal *P)
{
    // The pivots the elimination of all three rows meets, trusted as
    // solveFreeRows3 trusts them, and every diagonal entry positive (the
    // one-row sets).
    const KaReal m11 = A[4] - A[3] / A[0] * A[1];
    const KaReal l2 = A[6] / A[0];
    const KaReal m21 = A[7] - l2 * A[1];
    const KaReal m22 = A[8] - l2 * A[2] - m21 / m11 * (A[5] - A[3] / A[0] * A[2]);
    if (!(A[0] > 0.0 && A[4] > 0.0 && A[8] > 0.0 && m11 > kDirectPivot * std::fabs(A[4]) &&
          m22 > kDirectPivot * std::fabs(A[8])))
        return false;
    // A is symmetric: its inverse is the cofactors over the determinant.
    const KaReal c00 = A[4] * A[8] - A[5] * A[7], c01 = A[5] * A[6] - A[3] * A[8],
                 c02 = A[3] * A[7] - A[4] * A[6], c11 = A[0] * A[8] - A[2] * A[6],
                 c12 = A[1] * A[6] - A[0] * A[7], c22 = A[0] * A[4] - A[1] * A[3];
    const KaReal det = A[0] * c00 + A[1] * c01 + A[2] * c02;
    const KaReal r = 1.0 / det;
    P[0] = c00 * r;
    P[1] = c01 * r;
    P[2] = c02 * r;
    P[3] = c11 * r;
    P[4] = c12 * r;
    P[5] = c22 * r;
    P[6] = 1.0 / A[0];
    P[7] = 1.0 / A[4];
    P[8] = 1.0 / A[8];
    // The pairs of rows (0 1), (0 2), (1 2): each 2 x 2 block's inverse,
    // its pivot trusted as the elimination of that pair trusts it.
    static const int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    bool finite = det > 0.0;
    for (int p = 0; p < 3; ++p) {
        const int i = kPairs[p][0], j = kPairs[p][1];
        const KaReal aii = A[4 * i], aij = A[3 * i + j], ajj = A[4 * j];
        finite = finite && ajj - A[3 * j + i] / aii * aij > kDirectPivot * std::fabs(ajj);
        const KaReal d = 1.0 / (aii * ajj - aij * aij);
        KaReal *Q = P + 9 + 3 * p;
        Q[0] = ajj * d;
        Q[1] = -aij * d;
        Q[2] = aii * d;
    }
    for (int i = 0; i < kDirect3Prepared; ++i)
        finite = finite && std::isfinite(P[i]);
    return finite;
}

int KdtKorBoxedDirect3(const KaReal *A, KaReal *x, const KaReal *b, const KaReal *lo, const KaReal *hi,
                       int *state, const KaReal *P)
{
    KELLER_UNROLL
    for (int i = 0; i < 3; ++i)
        if (!(lo[i] < hi[i])) {
            // Equal bounds, or not a number.
            if (shutFrictionBox3(A, x, b, lo, hi, state))
                return 1;
            return KdtKorBoxedKeller3(A, x, b, lo, hi, state);
        }
    // st: the guessed state of each row, first the one the caller's state
    // holds (the block's last solve, in a sweep) where that is a state the
    // row can take, else free; v: its value (the bound of a clamped row,
    // the solved value of a free one).
    int st[3];
    KELLER_UNROLL
    for (int i = 0; i < 3; ++i) {
        st[i] = kFree;
        if ((state[i] == kSmvLower && !unboundedBelow(lo[i])) || (state[i] == kSmvUpper && !unboundedAbove(hi[i])))
            st[i] = state[i];
    }
    KaReal v[3] = {0.0, 0.0, 0.0};
    for (int round = 0; round < kDirectRounds; ++round) {
        int mask = 0;
        KELLER_UNROLL
        for (int i = 0; i < 3; ++i) {
            if (st[i] == kFree)
                mask |= 1 << i;
            else
                v[i] = st[i] == kSmvLower ? lo[i] : hi[i];
        }
        if (!(P ? solveFreeRows3(mask, A, P, b, v) : solveFreeRows3(mask, A, b, v)))
            break;
        // Complementarity: a free row within its bounds, a row at its lower
        // bound pushed against it (w >= 0), one at its upper bound pulled
        // against it (w <= 0). A row that breaks it changes state, every
        // such row at once.
        bool consistent = true, stuck = false;
        KELLER_UNROLL
        for (int i = 0; i < 3; ++i) {
            if (st[i] == kFree) {
                if (v[i] < lo[i]) {
                    st[i] = kSmvLower;
                    consistent = false;
                    stuck = stuck || unboundedBelow(lo[i]);
                } else if (v[i] > hi[i]) {
                    st[i] = kSmvUpper;
                    consistent = false;
                    stuck = stuck || unboundedAbove(hi[i]);
                }
                continue;
            }
            const KaReal w = A[i * 3] * v[0] + A[i * 3 + 1] * v[1] + A[i * 3 + 2] * v[2] - b[i];
            if ((st[i] == kSmvLower && w < 0.0) || (st[i] == kSmvUpper && w > 0.0) || !std::isfinite(w)) {
                st[i] = kFree;
                consistent = false;
            }
        }
        if (consistent) {
            KELLER_UNROLL
            for (int i = 0; i < 3; ++i) {
                x[i] = v[i];
                state[i] = st[i];
            }
            return 0;
        }
        if (stuck)
            break;
    }
    return KdtKorBoxedKeller3(A, x, b, lo, hi, state);
}

int KdtKorBoxedKellerDense(int n, const KaReal *A, int lda, KaReal *x, const KaReal *b, const KaReal *lo,
                           const KaReal *hi, int *state)
{
    if (n <= 0)
        return 0;
    int fixed = 0;
    for (int i = 0; i < n; ++i)
        fixed += lo[i] == hi[i];
    KaReal q[kMax], w[kMax];
    if (fixed == 0) {
        for (int i = 0; i < n; ++i)
            q[i] = -b[i];
        KdtKorKellerSolve(n, A, lda, q, lo, hi, x, w, state);
        return 0;
    }

    // Rows with equal bounds hold their value; the others see it through the
    // right-hand side: q_R = -b_R + A_RF x_F, and the reduced problem over R
    // is solved as before.
    int rows[kMax], m = 0;
    for (int i = 0; i < n; ++i) {
        if (lo[i] == hi[i]) {
            x[i] = lo[i];
            state[i] = kSmvLower;
        } else {
            rows[m++] = i;
        }
    }
    if (m == 0)
        return 1;
    KaReal Ar[kMax * kMax], lor[kMax], hir[kMax], xr[kMax];
    int str[kMax];
    for (int r = 0; r < m; ++r) {
        const int i = rows[r];
        KaReal s = -b[i];
        for (int j = 0; j < n; ++j)
            if (lo[j] == hi[j])
                s += A[i * lda + j] * x[j];
        q[r] = s;
        lor[r] = lo[i];
        hir[r] = hi[i];
        for (int c = 0; c < m; ++c)
            Ar[r * kMax + c] = A[i * lda + rows[c]];
    }
    KdtKorKellerSolve(m, Ar, kMax, q, lor, hir, xr, w, str);
    for (int r = 0; r < m; ++r) {
        x[rows[r]] = xr[r];
        state[rows[r]] = str[r];
    }
    return 1;
}
