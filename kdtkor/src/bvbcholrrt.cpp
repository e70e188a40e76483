#include "kdtkor/src/bvbcholrrt.h"

#include <cmath>
#include <cstring>

#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/jinvmjt.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/memory.h"
#include "kdtkor/src/rowordering.h"

namespace {

// Added to every diagonal element of L before inverting it, so that a zero
// pivot gives a huge but finite inverse.
const KaReal kPivotGuard = 1e-14;

// acc += sum_k A_k B_k^T over `count` consecutive 4 x 4 tiles A_k and B_k
// (a run of a tile row), tile after tile: acc(a, b) += row a of A_k . row b
// of B_k. The sums stay in registers across the run.
inline void tileAccumulateABtRun(KaReal *__restrict acc, const KaReal *__restrict A, const KaReal *__restrict B,
                                 int count)
{
    KaReal s[16];
#pragma GCC unroll 16
    for (int e = 0; e < 16; ++e)
        s[e] = acc[e];
    for (int k = 0; k < count; ++k, A += 16, B += 16) {
#pragma GCC unroll 4
        for (int a = 0; a < 4; ++a) {
            const KaReal a0 = A[4 * a], a1 = A[4 * a + 1], a2 = A[4 * a + 2], a3 = A[4 * a + 3];
#pragma GCC unroll 4
            for (int b = 0; b < 4; ++b)
                s[4 * a + b] += a0 * B[4 * b] + a1 * B[4 * b + 1] + a2 * B[4 * b + 2] + a3 * B[4 * b + 3];
        }
    }
#pragma GCC unroll 16
    for (int e = 0; e < 16; ++e)
        acc[e] = s[e];
}

// y -= M_k x_k over `count` consecutive tiles M_k and 4-vectors x_k, tile
// after tile (the sums of tileSubtractMatVec), y held in registers.
inline void tileSubtractMatVecRun(KaReal *__restrict y, const KaReal *__restrict M, const KaReal *__restrict x,
                                  int count)
{
    KaReal y0 = y[0], y1 = y[1], y2 = y[2], y3 = y[3];
    for (int k = 0; k < count; ++k, M += 16, x += 4) {
        const KaReal x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
        y0 -= M[0] * x0 + M[1] * x1 + M[2] * x2 + M[3] * x3;
        y1 -= M[4] * x0 + M[5] * x1 + M[6] * x2 + M[7] * x3;
        y2 -= M[8] * x0 + M[9] * x1 + M[10] * x2 + M[11] * x3;
        y3 -= M[12] * x0 + M[13] * x1 + M[14] * x2 + M[15] * x3;
    }
    y[0] = y0, y[1] = y1, y[2] = y2, y[3] = y3;
}

// y -= M x for a 4 x 4 tile.
inline void tileSubtractMatVec(KaReal *__restrict y, const KaReal *__restrict M, const KaReal *__restrict x)
{
    for (int a = 0; a < 4; ++a)
        y[a] -= M[4 * a] * x[0] + M[4 * a + 1] * x[1] + M[4 * a + 2] * x[2] + M[4 * a + 3] * x[3];
}

// y += M x for a 4 x 4 tile.
inline void tileAddMatVec(KaReal *__restrict y, const KaReal *__restrict M, const KaReal *__restrict x)
{
    for (int a = 0; a < 4; ++a)
        y[a] += M[4 * a] * x[0] + M[4 * a + 1] * x[1] + M[4 * a + 2] * x[2] + M[4 * a + 3] * x[3];
}

// y -= M^T x for a 4 x 4 tile: the same sums as tileSubtractMatVec on the
// transposed tile, term for term.
inline void tileSubtractMatTVec(KaReal *__restrict y, const KaReal *__restrict M, const KaReal *__restrict x)
{
    for (int a = 0; a < 4; ++a)
        y[a] -= M[a] * x[0] + M[4 + a] * x[1] + M[8 + a] * x[2] + M[12 + a] * x[3];
}

// y += M^T x for a 4 x 4 tile.
inline void tileAddMatTVec(KaReal *__restrict y, const KaReal *__restrict M, const KaReal *__restrict x)
{
    for (int a = 0; a < 4; ++a)
        y[a] += M[a] * x[0] + M[4 + a] * x[1] + M[8 + a] * x[2] + M[12 + a] * x[3];
}

// X = X L^-T with L the lower triangle of the diagonal tile and d its
// inverse diagonal: column b of the result is
//   c_b = (t_b - sum_{e<b} L(b, e) c_e) d_b.
inline void tileSolveRightLowerT(KaReal *__restrict X, const KaReal *__restrict L, const KaReal *__restrict d)
{
    for (int a = 0; a < 4; ++a) {
        KaReal *x = X + 4 * a;
        const KaReal c0 = x[0] * d[0];
        const KaReal c1 = (x[1] - L[4] * c0) * d[1];
        const KaReal c2 = (x[2] - L[8] * c0 - L[9] * c1) * d[2];
        const KaReal c3 = (x[3] - L[12] * c0 - L[13] * c1 - L[14] * c2) * d[3];
        x[0] = c0, x[1] = c1, x[2] = c2, x[3] = c3;
    }
}

// In-place Cholesky of a diagonal tile (lower triangle); pivots are taken in
// absolute value so that the factorisation never stops.
inline void tileFactorDiagonal(KaReal *__restrict D, KaReal *__restrict d)
{
    for (int a = 0; a < 4; ++a) {
        KaReal s = D[5 * a];
        for (int c = 0; c < a; ++c)
            s -= D[4 * a + c] * D[4 * a + c];
        const KaReal l = std::sqrt(std::fabs(s));
        D[5 * a] = l;
        d[a] = 1.0 / (l + kPivotGuard);
        for (int b = a + 1; b < 4; ++b) {
            KaReal t = D[4 * b + a];
            for (int c = 0; c < a; ++c)
                t -= D[4 * b + c] * D[4 * a + c];
            D[4 * b + a] = t * d[a];
        }
    }
}

// y = L^-1 y with the diagonal tile L.
inline void tileSolveLower(const KaReal *__restrict L, const KaReal *__restrict d, KaReal *__restrict y)
{
    y[0] *= d[0];
    y[1] = (y[1] - L[4] * y[0]) * d[1];
    y[2] = (y[2] - L[8] * y[0] - L[9] * y[1]) * d[2];
    y[3] = (y[3] - L[12] * y[0] - L[13] * y[1] - L[14] * y[2]) * d[3];
}

// y = L^-T y with the diagonal tile L.
inline void tileSolveLowerT(const KaReal *__restrict L, const KaReal *__restrict d, KaReal *__restrict y)
{
    y[3] *= d[3];
    y[2] = (y[2] - L[14] * y[3]) * d[2];
    y[1] = (y[1] - L[9] * y[2] - L[13] * y[3]) * d[1];
    y[0] = (y[0] - L[4] * y[1] - L[8] * y[2] - L[12] * y[3]) * d[0];
}

} // namespace

bvbCholRRT::bvbCholRRT()
    : num_tiles(0), N(0), inv_d(nullptr), min_col(nullptr), max_col(nullptr), x0(nullptr), x1(nullptr),
      order(nullptr), row_at(nullptr), held(nullptr), any_held(false), ordered(false), allow_order(true),
      built_from(nullptr)
{
}

bvbCholRRT::~bvbCholRRT() {}

void bvbCholRRT::allocate(int rows)
{
    if (!memory_handler) {
        KdtKorReportMisuse("memory_handler\n");
        return;
    }
    if (state & kAllocated)
        deallocate();
    if (rows < 0)
        rows = 0;
    n = rows;
    num_tiles = (rows + tile - 1) / tile;
    N = num_tiles * tile;
    inverse_stride = KdtKorInverseStride(N);
    MemoryHandler *m = memory_handler;
    inv_d = static_cast<KaReal *>(m->create_aligned(sizeof(KaReal) * (N + 1), 16, "inv_d"));
    max_col = static_cast<int *>(m->create_aligned(sizeof(int) * (num_tiles + 1), 16, "max_col"));
    x0 = static_cast<KaReal *>(m->create_aligned(sizeof(KaReal) * (N + 1), 16, "x0"));
    // x1, order, row_at and held are taken when a build looks for an order.
    x1 = nullptr;
    order = row_at = held = nullptr;
    const bool profile = band.init(m, num_tiles, tile_area);
    const bool bookkeeping = takeInverseBookkeeping(N);
    if (!inv_d || !max_col || !x0 || !profile || !bookkeeping) {
        KaWarning(12, "bvbCholRRT: no working memory for %d rows.\n", rows);
        deallocate();
        return;
    }
    min_col = band.first;
    for (int I = 0; I < num_tiles; ++I)
        max_col[I] = I;
    any_held = false;
    ordered = false;
    state = kAllocated;
}

void bvbCholRRT::deallocate()
{
    if (memory_handler) {
        memory_handler->destroy_aligned(inv_d);
        memory_handler->destroy_aligned(max_col);
        memory_handler->destroy_aligned(x0);
        memory_handler->destroy_aligned(x1);
        memory_handler->destroy_aligned(order);
        memory_handler->destroy_aligned(row_at);
        memory_handler->destroy_aligned(held);
    }
    band.release();
    releaseInverseCache();
    inv_d = x0 = x1 = nullptr;
    min_col = max_col = order = row_at = held = nullptr;
    ordered = false;
    built_from = nullptr;
    n = num_tiles = N = 0;
    state = 0;
}

void bvbCholRRT::clear()
{
    if (state & kCleared)
        return;
    forgetInverseColumns(N);
    built_from = nullptr;
    ordered = false;
    if (!band.setDiagonalOnly())
        return;
    for (int I = 0; I < num_tiles; ++I)
        max_col[I] = I;
    if (held)
        for (int I = 0; I < num_tiles; ++I)
            held[I] = 0;
    any_held = false;
    for (int i = n; i < N; ++i)
        T(i / tile, i / tile)[(i % tile) * (tile + 1)] = 1.0;
    state = (state | kCleared) & ~kFactorised;
}

// Moves the first stored tile column of tile row I left to J, zeroing the
// new tiles.
void bvbCholRRT::extendBand(int I, int J)
{
    if (J < min_col[I])
        band.widen(I, J);
}

int bvbCholRRT::setElement(int i, int j, KaReal value)
{
    if (value == 0.0)
        return 0;
    if (i < j) {
        int t = i;
        i = j;
        j = t;
    }
    if (i < 0 || j < 0 || i >= n)
        return 0;
    clear();  // also back to the packed order
    built_from = nullptr;  // A is no longer the input's
    const int I = i / tile, J = j / tile;
    extendBand(I, J);
    if (J < min_col[I])
        return 0;
    T(I, J)[(i % tile) * tile + j % tile] = value;
    state &= ~kFactorised;
    return 1;
}

KaReal bvbCholRRT::getElement(int i, int j) const
{
    const_cast<bvbCholRRT *>(this)->settle();
    if (i < j) {
        int t = i;
        i = j;
        j = t;
    }
    if (i < 0 || j < 0 || i >= N || !band.data)
        return 0.0;
    i = place(i);
    j = place(j);
    if (i < j) {
        int t = i;
        i = j;
        j = t;
    }
    const int I = i / tile, J = j / tile;
    return min_col[I] <= J ? T(I, J)[(i % tile) * tile + j % tile] : 0.0;
}

KaReal bvbCholRRT::getFactorElement(int i, int j) const { return getElement(i, j); }

KaReal bvbCholRRT::getDiagonal(int i) const
{
    const_cast<bvbCholRRT *>(this)->settle();
    if (i < 0 || i >= N || !band.data)
        return 0.0;
    i = place(i);
    return T(i / tile, i / tile)[(i % tile) * (tile + 1)];
}

void bvbCholRRT::calcJinvMJT(const KdtKorInput *input)
{
    if (!(state & kAllocated))
        return;
    forgetInverseColumns(N);
    // The tile-row profile first, so that the tiles are laid out once, at
    // their final count, and the products land in place.
    for (int I = 0; I < num_tiles; ++I) {
        min_col[I] = I;
        max_col[I] = I;
    }
    KdtKorJinvMJTProfile(input, [this](int r, int firstColumn) {
        const int I = r / tile, J = firstColumn / tile;
        if (J < min_col[I])
            min_col[I] = J;
    });
    chooseOrder(input);
    if (held)
        for (int I = 0; I < num_tiles; ++I)
            held[I] = 0;
    any_held = false;
    built_from = nullptr;
    if (!band.layout())
        return;
    assemble(input, true);
    // Pinning rows needs A again afterwards. A small band is copied (the
    // copy costs less than assembling it again, which is most of a small
    // island's work); a large one is assembled again from the input, whose
    // rows stay as they are through the solve: the same sums in the same
    // order give A bit for bit without holding a second band.
    // A pinnable row is also a clampable one: without clampable rows there
    // is nothing to pin.
    const int clampable = KdtKorClampableRowCount(input, n);
    if (clampable > 0 && KdtKorHasPinnableRows(input, n)) {
        if (band.used * sizeof(KaReal) * tile_area > kCopiedBandBytes)
            built_from = input;
        else
            band.keepCopy();
    }
    reserveInverseColumnsFor(clampable);
    state = (state & ~(kFactorised | kCleared)) | kAllocated;
}

// The band (laid out for the input's profile) = A = J M^-1 J^T + diag(eps),
// identity on the padding rows.
void bvbCholRRT::assemble(const KdtKorInput *input, bool zeroed)
{
    if (!zeroed)
        std::memset(band.data, 0, sizeof(KaReal) * band.used * static_cast<size_t>(tile_area));
    for (int i = 0; i < n; ++i) {
        const int p = place(i);
        T(p / tile, p / tile)[(p % tile) * (tile + 1)] = input->epsilon[i];
    }
    for (int i = n; i < N; ++i)
        T(i / tile, i / tile)[(i % tile) * (tile + 1)] = 1.0;
    if (ordered) {
        // The same sums in the same order as below, each at its element of
        // P A P^T (the lower one of the pair).
        KdtKorAssembleJinvMJT(
            input, [](int, int) {},
            [this](int rowB, int rowK, int nB, int nK, const KaReal (*P)[kKdtKorMaxConstraintRows], bool diagonal) {
                for (int c = 0; c < nB; ++c) {
                    const int r = order[rowB + c];
                    const int last = diagonal ? c + 1 : nK;
                    for (int d = 0; d < last; ++d) {
                        const int col = order[rowK + d];
                        const int hi = r > col ? r : col, lo = r > col ? col : r;
                        T(hi / tile, lo / tile)[(hi % tile) * tile + lo % tile] += P[c][d];
                    }
                }
            });
        return;
    }
    KdtKorAssembleJinvMJT(
        input, [](int, int) {},
        [this](int rowB, int rowK, int nB, int nK, const KaReal (*P)[kKdtKorMaxConstraintRows], bool diagonal) {
            // Rows and columns are never negative: unsigned, the tile and
            // the place in it are a shift and a mask.
            for (int c = 0; c < nB; ++c) {
                const unsigned r = static_cast<unsigned>(rowB + c);
                // Row r of the tile row at its virtual tile column 0.
                KaReal *tileRow = band.row(static_cast<int>(r / tile)) + (r % tile) * tile;
                const int last = diagonal ? c + 1 : nK;
                for (int d = 0; d < last; ++d) {
                    const unsigned col = static_cast<unsigned>(rowK + d);
                    tileRow[(col / tile) * tile_area + col % tile] += P[c][d];
                }
            }
        });
}

void bvbCholRRT::restorePinnedMatrix(int count)
{
    // The padding rows are never pinned.
    if (built_from)
        assemble(built_from);
    else if (!band.restoreCopy())
        return;
    if (any_held) {
        for (int I = 0; I < num_tiles; ++I)
            held[I] = 0;
        any_held = false;
    }
    if (count <= 0)
        return;
    // pinned[] is by row; the storage holds row row_at[s] at place s. The
    // pins of the stored rows, padding rows unpinned.
    const int *pin = pinned;
    if (ordered) {
        for (int p = 0; p < N; ++p)
            x1[p] = row_at[p] < n && pinned[row_at[p]] ? 1.0 : 0.0;
    }
    auto identityRows = [this](auto isPinned) {
        auto tileHasPin = [&isPinned](int I) {
            return isPinned(tile * I) || isPinned(tile * I + 1) || isPinned(tile * I + 2) || isPinned(tile * I + 3);
        };
        for (int I = 0; I < num_tiles; ++I) {
            // A tile with no pinned row or column keeps A's elements.
            const bool rowPinned = tileHasPin(I);
            for (int J = min_col[I]; J <= I; ++J) {
                if (!rowPinned && !tileHasPin(J))
                    continue;
                KaReal *t = T(I, J);
                for (int a = 0; a < tile; ++a) {
                    const int r = tile * I + a;
                    for (int b = 0; b < tile; ++b) {
                        const int c = tile * J + b;
                        if (c > r || !(isPinned(r) || isPinned(c)))
                            continue;
                        t[tile * a + b] = c == r ? 1.0 : 0.0;
                    }
                }
            }
        }
    };
    if (ordered) {
        const KaReal *stored = x1;
        identityRows([stored](int p) { return stored[p] != 0.0; });
    } else {
        identityRows([pin](int p) { return pin[p] != 0; });
    }
    // A tile row of pinned rows (padding rows count: they are the
    // identity's too) is zero but for its identity diagonal tile.
    if (!ordered)
        return;  // the packed order mixes friction rows with the others
    for (int I = 0; I < num_tiles; ++I) {
        int all = 1;
        for (int a = 0; a < tile && all; ++a) {
            const int p = tile * I + a;
            all = row_at[p] >= n || x1[p] != 0.0;
        }
        held[I] = all;
        any_held = any_held || all;
    }
}

void bvbCholRRT::factorize()
{
    settle();
    const int nb = num_tiles;
    if (!(state & kAllocated) || !band.data)
        return;
    if (!(state & kFactorised)) {
        // A matrix set element by element may have any row clamped.
        if (!cache_reserved)
            reserveInverseColumnsFor(n);
        // Tiles of pinned rows are zero off their identity diagonal tile,
        // and stay zero in L: their products add nothing and are skipped.
        for (int I = 0; I < nb && !any_held; ++I) {
            const int m = min_col[I];
            for (int J = m; J <= I; ++J) {
                // T(I, J) -= sum_K T(I, K) T(J, K)^T over the tiles both rows store.
                const int k0 = m > min_col[J] ? m : min_col[J];
                if (k0 < J) {
                    // A tile row's tiles lie one after the other.
                    KaReal acc[tile_area] = {};
                    tileAccumulateABtRun(acc, T(I, k0), T(J, k0), J - k0);
                    KaReal *t = T(I, J);
                    for (int e = 0; e < tile_area; ++e)
                        t[e] -= acc[e];
                }
                if (J < I)
                    tileSolveRightLowerT(T(I, J), T(J, J), inv_d + tile * J);
            }
            tileFactorDiagonal(T(I, I), inv_d + tile * I);
        }
        for (int I = 0; I < nb && any_held; ++I) {
            const int m = min_col[I];
            for (int J = held[I] ? I : m; J <= I; ++J) {
                if (J < I && held[J])
                    continue;
                // T(I, J) -= sum_K T(I, K) T(J, K)^T over the tiles both rows store.
                const int k0 = m > min_col[J] ? m : min_col[J];
                if (k0 < J && !held[I]) {
                    // Runs of tile columns not held, in order.
                    KaReal acc[tile_area] = {};
                    for (int K = k0; K < J;) {
                        if (held[K]) {
                            ++K;
                            continue;
                        }
                        int end = K + 1;
                        while (end < J && !held[end])
                            ++end;
                        tileAccumulateABtRun(acc, T(I, K), T(J, K), end - K);
                        K = end;
                    }
                    KaReal *t = T(I, J);
                    for (int e = 0; e < tile_area; ++e)
                        t[e] -= acc[e];
                }
                if (J < I)
                    tileSolveRightLowerT(T(I, J), T(J, J), inv_d + tile * J);
            }
            tileFactorDiagonal(T(I, I), inv_d + tile * I);
        }
        state |= kFactorised;
    }
    state &= ~kCleared;
    // The upper envelope of L^T: tile row J of the upper triangle reaches the
    // last tile row I whose band starts at or before J. The backward solve
    // and the product run over it, reading L's tile (I, J) transposed.
    for (int I = 1; I < nb; ++I)
        for (int J = min_col[I]; J < I; ++J)
            if (max_col[J] < I)
                max_col[J] = I;
}

void bvbCholRRT::solve(KaReal *x, int)
{
    if (!band.data)
        return;
    if (!(state & kFactorised))
        factorize();
    if (!ordered) {
        forward(x, 0);
        backward(x);
        return;
    }
    for (int i = 0; i < N; ++i)
        x1[order[i]] = x[i];
    forward(x1, 0);
    backward(x1);
    for (int i = 0; i < N; ++i)
        x[i] = x1[order[i]];
}

// L y = x over tile rows from `from` on, for an x whose tile rows before
// `from` are zero (so are y's): the tiles left of `from` only multiply zeros.
void bvbCholRRT::forward(KaReal *x, int from) const
{
    const int nb = num_tiles;
    for (int I = from; I < nb; ++I) {
        KaReal *y = x + tile * I;
        const int K = min_col[I] > from ? min_col[I] : from;
        if (K < I)
            tileSubtractMatVecRun(y, T(I, K), x + tile * K, I - K);
        tileSolveLower(T(I, I), inv_d + tile * I, y);
    }
}

// L^T z = y: tile (I, K) of L^T is tile (K, I) of L transposed, stored when
// K's band reaches back to I. A reordered matrix walks L by its rows
// instead: once z_I is known, every row K < I of its band gets
// L(I, K)^T z_I taken off, reading tile row I where it lies, one tile after
// the other, instead of one tile from every later tile row (the same terms,
// summed in another order).
void bvbCholRRT::backward(KaReal *x) const
{
    if (ordered) {
        for (int I = num_tiles - 1; I >= 0; --I) {
            KaReal *z = x + tile * I;
            tileSolveLowerT(T(I, I), inv_d + tile * I, z);
            if (held[I])
                continue;  // zero off the diagonal
            for (int K = min_col[I]; K < I; ++K)
                tileSubtractMatTVec(x + tile * K, T(I, K), z);
        }
        return;
    }
    const int nb = num_tiles;
    for (int I = nb - 1; I >= 0; --I) {
        KaReal *z = x + tile * I;
        for (int K = I + 1; K <= max_col[I]; ++K)
            if (min_col[K] <= I)
                tileSubtractMatTVec(z, T(K, I), x + tile * K);
        tileSolveLowerT(T(I, I), inv_d + tile * I, z);
    }
}

void bvbCholRRT::solveUnit(KaReal *x, int i)
{
    std::memset(x, 0, sizeof(KaReal) * static_cast<size_t>(N));
    if (i < 0 || i >= N || !band.data)
        return;
    if (!(state & kFactorised))
        factorize();
    if (!ordered) {
        x[i] = 1.0;
        forward(x, i / tile);
        backward(x);
        return;
    }
    std::memset(x1, 0, sizeof(KaReal) * static_cast<size_t>(N));
    x1[order[i]] = 1.0;
    forward(x1, order[i] / tile);
    backward(x1);
    for (int r = 0; r < N; ++r)
        x[r] = x1[order[r]];
}

void bvbCholRRT::solveUnitMany(KaReal *const *cols, const int *rows, int count)
{
    if (count > kManyColumns)
        count = kManyColumns;
    for (int c = 0; c < count; ++c)
        std::memset(cols[c], 0, sizeof(KaReal) * static_cast<size_t>(N));
    if (!band.data || count <= 0)
        return;
    for (int c = 0; c < count; ++c)
        if (rows[c] < 0 || rows[c] >= N)
            return;
    if (!(state & kFactorised))
        factorize();
    if (!ordered) {
        for (int c = 0; c < count; ++c) {
            cols[c][rows[c]] = 1.0;
            forward(cols[c], rows[c] / tile);
            backward(cols[c]);
        }
        return;
    }
    // In the stored order: forward from the first tile row any column
    // starts in (a column is zero before its own and stays so), then
    // backward by the rows of L as backward() does for a reordered matrix.
    int from = num_tiles;
    for (int c = 0; c < count; ++c) {
        const int p = order[rows[c]];
        cols[c][p] = 1.0;
        if (p / tile < from)
            from = p / tile;
    }
    for (int I = from; I < num_tiles; ++I) {
        for (int K = min_col[I] > from ? min_col[I] : from; K < I; ++K) {
            if (held[K])
                continue;  // zero off its diagonal tile
            const KaReal *t = T(I, K);
            for (int c = 0; c < count; ++c)
                tileSubtractMatVec(cols[c] + tile * I, t, cols[c] + tile * K);
        }
        for (int c = 0; c < count; ++c)
            tileSolveLower(T(I, I), inv_d + tile * I, cols[c] + tile * I);
    }
    for (int I = num_tiles - 1; I >= 0; --I) {
        for (int c = 0; c < count; ++c)
            tileSolveLowerT(T(I, I), inv_d + tile * I, cols[c] + tile * I);
        if (held[I])
            continue;
        for (int K = min_col[I]; K < I; ++K) {
            const KaReal *t = T(I, K);
            for (int c = 0; c < count; ++c)
                tileSubtractMatTVec(cols[c] + tile * K, t, cols[c] + tile * I);
        }
    }
    for (int c = 0; c < count; ++c) {
        std::memcpy(x1, cols[c], sizeof(KaReal) * static_cast<size_t>(N));
        for (int r = 0; r < N; ++r)
            cols[c][r] = x1[order[r]];
    }
}

void bvbCholRRT::solveUnitLower(KaReal *y, int i)
{
    std::memset(y, 0, sizeof(KaReal) * static_cast<size_t>(N));
    if (i < 0 || i >= N || !band.data)
        return;
    if (!(state & kFactorised))
        factorize();
    i = place(i);
    y[i] = 1.0;
    forward(y, i / tile);
}

void bvbCholRRT::multiply(const KaReal *x, KaReal *y)
{
    settle();
    if (!band.data) {
        std::memset(y, 0, sizeof(KaReal) * static_cast<size_t>(N));
        return;
    }
    if (!ordered) {
        multiplyStored(x, y);
        return;
    }
    for (int i = 0; i < N; ++i)
        x1[order[i]] = x[i];
    multiplyStored(x1, x1);
    for (int i = 0; i < N; ++i)
        y[i] = x1[order[i]];
}

void bvbCholRRT::multiplyStored(const KaReal *x, KaReal *y)
{
    const int nb = num_tiles;
    if (y != x)
        std::memcpy(y, x, sizeof(KaReal) * static_cast<size_t>(N));
    if (state & kFactorised) {
        // y = L^T y, ascending: tile row I reads only rows K >= I, not yet
        // overwritten.
        for (int I = 0; I < nb; ++I) {
            KaReal *yi = y + tile * I;
            const KaReal *L = T(I, I);
            KaReal t[tile] = {L[0] * yi[0] + L[4] * yi[1] + L[8] * yi[2] + L[12] * yi[3],
                              L[5] * yi[1] + L[9] * yi[2] + L[13] * yi[3], L[10] * yi[2] + L[14] * yi[3],
                              L[15] * yi[3]};
            for (int K = I + 1; K <= max_col[I]; ++K)
                if (min_col[K] <= I)
                    tileAddMatTVec(t, T(K, I), y + tile * K);
            std::memcpy(yi, t, sizeof t);
        }
        // y = L y, descending: tile row I reads only rows K <= I.
        for (int I = nb - 1; I >= 0; --I) {
            KaReal *yi = y + tile * I;
            const KaReal *L = T(I, I);
            KaReal t[tile] = {L[0] * yi[0], L[4] * yi[0] + L[5] * yi[1],
                              L[8] * yi[0] + L[9] * yi[1] + L[10] * yi[2],
                              L[12] * yi[0] + L[13] * yi[1] + L[14] * yi[2] + L[15] * yi[3]};
            for (int K = min_col[I]; K < I; ++K)
                tileAddMatVec(t, T(I, K), y + tile * K);
            std::memcpy(yi, t, sizeof t);
        }
        return;
    }
    // Symmetric product from the stored lower tiles.
    KaReal *out = x0;
    std::memset(out, 0, sizeof(KaReal) * static_cast<size_t>(N));
    for (int I = 0; I < nb; ++I) {
        const KaReal *xi = x + tile * I;
        KaReal *oi = out + tile * I;
        for (int J = min_col[I]; J < I; ++J) {
            const KaReal *M = T(I, J);
            tileAddMatVec(oi, M, x + tile * J);
            for (int a = 0; a < tile; ++a)
                for (int b = 0; b < tile; ++b)
                    out[tile * J + b] += M[tile * a + b] * xi[a];
        }
        const KaReal *D = T(I, I);
        for (int a = 0; a < tile; ++a)
            for (int b = 0; b <= a; ++b) {
                oi[a] += D[tile * a + b] * xi[b];
                if (b < a)
                    oi[b] += D[tile * a + b] * xi[a];
            }
    }
    std::memcpy(y, out, sizeof(KaReal) * static_cast<size_t>(N));
}

double bvbCholRRT::factorWork(const int *first) const
{
    // Tile row I makes, for each J of its band, one product per tile K that
    // both rows store before J, and one per stored tile for the solves.
    double work = 0;
    for (int I = 0; I < num_tiles; ++I)
        for (int J = first[I]; J <= I; ++J) {
            const int k0 = first[I] > first[J] ? first[I] : first[J];
            work += 1.0 + (J > k0 ? J - k0 : 0);
        }
    return work;
}

void bvbCholRRT::chooseOrder(const KdtKorInput *input)
{
    ordered = false;
    if (!allow_order || num_tiles < kOrderMinTiles)
        return;
    // A band already a few tiles wide (a chain, a stack) leaves an order
    // little to gain for what finding it costs.
    size_t bandTiles = 0;
    for (int I = 0; I < num_tiles; ++I)
        bandTiles += static_cast<size_t>(I - min_col[I] + 1);
    if (bandTiles <= static_cast<size_t>(kOrderMinBandTiles) * static_cast<size_t>(num_tiles))
        return;
    if (!order) {
        MemoryHandler *m = memory_handler;
        x1 = static_cast<KaReal *>(m->create_aligned(sizeof(KaReal) * (N + 1), 16, "x1"));
        order = static_cast<int *>(m->create_aligned(sizeof(int) * (N + 1), 16, "order"));
        row_at = static_cast<int *>(m->create_aligned(sizeof(int) * (N + 1), 16, "row_at"));
        held = static_cast<int *>(m->create_aligned_zeroed(sizeof(int) * (num_tiles + 1), 16, "held"));
        if (!x1 || !order || !row_at || !held) {
            // Without them the packed order stays, which needs none.
            m->destroy_aligned(x1);
            m->destroy_aligned(order);
            m->destroy_aligned(row_at);
            m->destroy_aligned(held);
            x1 = nullptr;
            order = row_at = held = nullptr;
            return;
        }
    }
    if (!KdtKorOrderRows(input, n, N, memory_handler, order, row_at))
        return;
    // The profile of P A P^T: a row of block b reaches back to the first
    // place of any row of a block of the same body (max_col is free until
    // the factorisation rebuilds it).
    int *first = max_col;
    for (int I = 0; I < num_tiles; ++I)
        first[I] = I;
    for (int b = 0; b < input->num_blocks; ++b) {
        int least = N;
        for (int k = input->body_first_block[input->block_body_index[b]]; k >= 0; k = input->block_next[k])
            for (int r = input->block_first_row[k]; r < input->block_first_row[k] + input->block_rows[k]; ++r)
                if (order[r] < least)
                    least = order[r];
        const int J = least / tile;
        for (int r = input->block_first_row[b]; r < input->block_first_row[b] + input->block_rows[b]; ++r) {
            const int I = order[r] / tile;
            if (J < first[I])
                first[I] = J;
        }
    }
    // Worth it only when the order saves a good part of the work.
    if (factorWork(first) < 0.8 * factorWork(min_col)) {
        ordered = true;
        for (int I = 0; I < num_tiles; ++I)
            min_col[I] = first[I];
    }
    for (int I = 0; I < num_tiles; ++I)
        max_col[I] = I;
}
