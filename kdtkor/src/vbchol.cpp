#include "kdtkor/src/vbchol.h"

#include <cmath>
#include <cstring>

#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/jinvmjt.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/memory.h"

namespace {

// The pivot that replaces a non-positive one: 1e-12 in single precision.
const KaReal kMinPivot = 1e-12f;

} // namespace

vbChol::vbChol() : size(0), N(0), G(nullptr), Diag(nullptr), x0(nullptr), min_col(nullptr) {}

vbChol::~vbChol() {}

void vbChol::allocate(int rows)
{
    if (!memory_handler) {
        KdtKorReportMisuse("memory_handler\n");
        return;
    }
    if (state & kAllocated)
        deallocate();
    if (rows < 0)
        rows = 0;
    n = size = rows;
    N = (rows + 3) / 4 * 4;
    inverse_stride = KdtKorInverseStride(rows);
    const size_t NN = static_cast<size_t>(N) * static_cast<size_t>(N);
    MemoryHandler *m = memory_handler;
    G = static_cast<KaReal *>(m->create_aligned(sizeof(KaReal) * (NN ? NN : 1), 16, "G"));
    Diag = static_cast<KaReal *>(m->create_aligned(sizeof(KaReal) * (N + 2), 16, "Diag"));
    x0 = static_cast<KaReal *>(m->create_aligned(sizeof(KaReal) * (N + 2), 16, "x0"));
    min_col = static_cast<int *>(m->create_aligned(sizeof(int) * (N + 1), 16, "min_col"));
    inverse_columns = static_cast<KaReal *>(m->create_aligned(KdtKorInverseCacheBytes(inverse_stride), 16, "solveresultscache"));
    column_solved = static_cast<int *>(m->create_aligned_zeroed(sizeof(int) * (N + 1), 16, "column_solved"));
    for (int i = 0; i < N; ++i)
        min_col[i] = i;
    state = kAllocated;
}

void vbChol::deallocate()
{
    if (memory_handler) {
        memory_handler->destroy_aligned(G);
        memory_handler->destroy_aligned(Diag);
        memory_handler->destroy_aligned(x0);
        memory_handler->destroy_aligned(min_col);
        memory_handler->destroy_aligned(inverse_columns);
        memory_handler->destroy_aligned(column_solved);
    }
    G = Diag = x0 = inverse_columns = nullptr;
    min_col = column_solved = nullptr;
    state = 0;
}

void vbChol::clear()
{
    if (state & kCleared)
        return;
    std::memset(column_solved, 0, sizeof(int) * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        min_col[i] = i;
        row(i)[i] = 0.0;
    }
    state = (state | kCleared) & ~kFactorised;
}

// Moves the first stored column of row i left to j, zeroing the gap.
void vbChol::extendBand(int i, int j)
{
    if (j < min_col[i]) {
        std::memset(row(i) + j, 0, sizeof(KaReal) * static_cast<size_t>(min_col[i] - j));
        min_col[i] = j;
    }
}

int vbChol::setElement(int i, int j, KaReal value)
{
    if (i < j) {
        int t = i;
        i = j;
        j = t;
    }
    if (i < 0 || j < 0 || i >= n)
        return 0;
    clear();
    extendBand(i, j);
    row(i)[j] = value;
    state &= ~kFactorised;
    return 1;
}

KaReal vbChol::getElement(int i, int j) const
{
    if (i < j) {
        int t = i;
        i = j;
        j = t;
    }
    if (i < 0 || j < 0 || i >= n)
        return 0.0;
    return min_col[i] <= j ? row(i)[j] : 0.0;
}

KaReal vbChol::getFactorElement(int i, int j) const { return getElement(i, j); }

KaReal vbChol::getDiagonal(int i) const { return row(i)[i]; }

void vbChol::calcJinvMJT(const KdtKorInput *input)
{
    state &= ~kCleared;
    clear();
    for (int i = 0; i < n; ++i) {
        row(i)[i] = input->epsilon[i];
        min_col[i] = i;
    }
    KdtKorAssembleJinvMJT(
        input, [this](int r, int firstColumn) { extendBand(r, firstColumn); },
        [this](int rowB, int rowK, int nB, int nK, const KaReal (*P)[kKdtKorMaxConstraintRows], bool diagonal) {
            for (int c = 0; c < nB; ++c) {
                KaReal *g = row(rowB + c) + rowK;
                const int last = diagonal ? c + 1 : nK;
                for (int d = 0; d < last; ++d)
                    g[d] += P[c][d];
            }
        });
    state = (state & ~(kFactorised | kCleared)) | kAllocated;
}

// Row-oriented skyline Cholesky:
//   L(i, j) = (A(i, j) - sum_k L(i, k) L(j, k)) / L(j, j),  k from the later
//   of the two rows' first columns up to j - 1,
//   L(i, i) = sqrt(A(i, i) - sum_k L(i, k)^2).
// Each inner sum is a dot product of two contiguous row segments.
void vbChol::factorize()
{
    if (state & kFactorised)
        return;
    for (int i = 0; i < n; ++i) {
        KaReal *Li = row(i);
        const int mi = min_col[i];
        for (int j = mi; j < i; ++j) {
            const KaReal *Lj = row(j);
            const int k0 = mi > min_col[j] ? mi : min_col[j];
            KaReal s = Li[j];
            for (int k = k0; k < j; ++k)
                s -= Li[k] * Lj[k];
            Li[j] = s * Diag[j];
        }
        KaReal d = Li[i];
        for (int k = mi; k < i; ++k)
            d -= Li[k] * Li[k];
        if (!(d > 0.0))
            d = kMinPivot;
        Li[i] = std::sqrt(d);
        Diag[i] = 1.0 / Li[i];
    }
    state |= kFactorised;
}

void vbChol::solve(KaReal *x, int m)
{
    if (m != 1)
        KdtKorReportMisuse("m == 1\n");
    if (n == 0)
        return;
    // L y = x.
    x[0] *= Diag[0];
    for (int i = 1; i < n; ++i) {
        const KaReal *Li = row(i);
        KaReal s = x[i];
        for (int k = min_col[i]; k < i; ++k)
            s -= Li[k] * x[k];
        x[i] = s * Diag[i];
    }
    // L^T x = y, column by column of L^T (row by row of L).
    for (int i = n - 1; i >= 1; --i) {
        const KaReal *Li = row(i);
        const KaReal xi = x[i] * Diag[i];
        x[i] = xi;
        for (int k = min_col[i]; k < i; ++k)
            x[k] -= xi * Li[k];
    }
    x[0] *= Diag[0];
}

void vbChol::solveUnit(KaReal *x, int i)
{
    std::memset(x, 0, sizeof(KaReal) * static_cast<size_t>(N));
    x[i] = 1.0;
    solve(x, 1);
}

void vbChol::multiply(const KaReal *x, KaReal *y)
{
    if (state & kFactorised) {
        // t = L^T x, then y = L t.
        KaReal *t = x0;
        std::memset(t, 0, sizeof(KaReal) * static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const KaReal *Li = row(i);
            const KaReal xi = x[i];
            for (int k = min_col[i]; k <= i; ++k)
                t[k] += Li[k] * xi;
        }
        for (int i = 0; i < n; ++i) {
            const KaReal *Li = row(i);
            KaReal s = 0.0;
            for (int k = min_col[i]; k <= i; ++k)
                s += Li[k] * t[k];
            y[i] = s;
        }
        return;
    }
    // Symmetric product from the stored lower triangle.
    for (int i = 0; i < n; ++i)
        y[i] = 0.0;
    for (int i = 0; i < n; ++i) {
        const KaReal *Ai = row(i);
        KaReal s = Ai[i] * x[i];
        for (int k = min_col[i]; k < i; ++k) {
            s += Ai[k] * x[k];
            y[k] += Ai[k] * x[i];
        }
        y[i] += s;
    }
}
