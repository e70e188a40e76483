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

vbChol::vbChol() : size(0), N(0), Diag(nullptr), x0(nullptr), min_col(nullptr) {}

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
    MemoryHandler *m = memory_handler;
    Diag = static_cast<KaReal *>(m->create_aligned(sizeof(KaReal) * (N + 2), 16, "Diag"));
    x0 = static_cast<KaReal *>(m->create_aligned(sizeof(KaReal) * (N + 2), 16, "x0"));
    const bool profile = band.init(m, rows, 1);
    const bool bookkeeping = takeInverseBookkeeping(N);
    if (!Diag || !x0 || !profile || !bookkeeping) {
        KaWarning(12, "vbChol: no working memory for %d rows.\n", rows);
        deallocate();
        return;
    }
    min_col = band.first;
    state = kAllocated;
}

void vbChol::deallocate()
{
    if (memory_handler) {
        memory_handler->destroy_aligned(Diag);
        memory_handler->destroy_aligned(x0);
    }
    band.release();
    releaseInverseCache();
    Diag = x0 = nullptr;
    min_col = nullptr;
    n = size = N = 0;
    state = 0;
}

void vbChol::clear()
{
    if (state & kCleared)
        return;
    forgetInverseColumns(n);
    if (!band.setDiagonalOnly())
        return;
    state = (state | kCleared) & ~kFactorised;
}

// Moves the first stored column of row i left to j, zeroing the gap.
void vbChol::extendBand(int i, int j)
{
    if (j < min_col[i])
        band.widen(i, j);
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
    if (j < min_col[i])
        return 0;
    row(i)[j] = value;
    state &= ~kFactorised;
    return 1;
}

KaReal vbChol::getElement(int i, int j) const
{
    const_cast<vbChol *>(this)->settle();
    if (i < j) {
        int t = i;
        i = j;
        j = t;
    }
    if (i < 0 || j < 0 || i >= n || !band.data)
        return 0.0;
    return min_col[i] <= j ? row(i)[j] : 0.0;
}

KaReal vbChol::getFactorElement(int i, int j) const { return getElement(i, j); }

KaReal vbChol::getDiagonal(int i) const
{
    const_cast<vbChol *>(this)->settle();
    return i >= 0 && i < n && band.data ? row(i)[i] : 0.0;
}

void vbChol::calcJinvMJT(const KdtKorInput *input)
{
    if (!(state & kAllocated))
        return;
    forgetInverseColumns(n);
    // The profile first, so that the band is laid out once, at its final
    // size, and the products land in place.
    for (int i = 0; i < n; ++i)
        min_col[i] = i;
    KdtKorJinvMJTProfile(input, [this](int r, int firstColumn) {
        if (firstColumn < min_col[r])
            min_col[r] = firstColumn;
    });
    if (!band.layout())
        return;
    for (int i = 0; i < n; ++i)
        row(i)[i] = input->epsilon[i];
    KdtKorAssembleJinvMJT(
        input, [](int, int) {},
        [this](int rowB, int rowK, int nB, int nK, const KaReal (*P)[kKdtKorMaxConstraintRows], bool diagonal) {
            for (int c = 0; c < nB; ++c) {
                KaReal *g = row(rowB + c) + rowK;
                const int last = diagonal ? c + 1 : nK;
                for (int d = 0; d < last; ++d)
                    g[d] += P[c][d];
            }
        });
    if (KdtKorHasPinnableRows(input, n))
        band.keepCopy();
    reserveInverseColumnsFor(KdtKorClampableRowCount(input, n));
    state = (state & ~(kFactorised | kCleared)) | kAllocated;
}

void vbChol::restorePinnedMatrix(int count)
{
    band.restoreCopy();
    if (count > 0)
        for (int r = 0; r < n; ++r) {
            KaReal *Ar = row(r);
            for (int j = min_col[r]; j < r; ++j)
                if (pinned[r] || pinned[j])
                    Ar[j] = 0.0;
            if (pinned[r])
                Ar[r] = 1.0;
        }
}

// Row-oriented skyline Cholesky:
//   L(i, j) = (A(i, j) - sum_k L(i, k) L(j, k)) / L(j, j),  k from the later
//   of the two rows' first columns up to j - 1,
//   L(i, i) = sqrt(A(i, i) - sum_k L(i, k)^2).
// Each inner sum is a dot product of two contiguous row segments.
void vbChol::factorize()
{
    settle();
    if (state & kFactorised)
        return;
    if (!(state & kAllocated) || !band.data)
        return;
    // A matrix set element by element may have any row clamped.
    if (!cache_reserved)
        reserveInverseColumnsFor(n);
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
    if (n == 0 || !band.data)
        return;
    if (!(state & kFactorised))
        factorize();
    forward(x, 0);
    backward(x);
}

// L y = x for an x whose entries before `from` are zero (so are y's): rows
// before `from` and the columns before it in every row are skipped, which
// only leaves out products with zero.
void vbChol::forward(KaReal *x, int from) const
{
    x[from] *= Diag[from];
    for (int i = from + 1; i < n; ++i) {
        const KaReal *Li = row(i);
        KaReal s = x[i];
        for (int k = min_col[i] > from ? min_col[i] : from; k < i; ++k)
            s -= Li[k] * x[k];
        x[i] = s * Diag[i];
    }
}

void vbChol::backward(KaReal *x) const
{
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
    if (i < 0 || i >= n || !band.data)
        return;
    if (!(state & kFactorised))
        factorize();
    x[i] = 1.0;
    forward(x, i);
    backward(x);
}

void vbChol::solveUnitLower(KaReal *y, int i)
{
    std::memset(y, 0, sizeof(KaReal) * static_cast<size_t>(N));
    if (i < 0 || i >= n || !band.data)
        return;
    if (!(state & kFactorised))
        factorize();
    y[i] = 1.0;
    forward(y, i);
}

void vbChol::multiply(const KaReal *x, KaReal *y)
{
    settle();
    if (!band.data) {
        for (int i = 0; i < n; ++i)
            y[i] = 0.0;
        return;
    }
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
