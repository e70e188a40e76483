#include "kdtkor/src/bvbcholrrt.h"

#include <cmath>
#include <cstring>

#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/jinvmjt.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/memory.h"

namespace {

// Added to every diagonal element of L before inverting it, so that a zero
// pivot gives a huge but finite inverse.
const KaReal kPivotGuard = 1e-14;

// acc += A B^T for 4 x 4 tiles (acc(a, b) += row a of A . row b of B).
inline void tileAccumulateABt(KaReal *__restrict acc, const KaReal *__restrict A, const KaReal *__restrict B)
{
    for (int a = 0; a < 4; ++a) {
        const KaReal a0 = A[4 * a], a1 = A[4 * a + 1], a2 = A[4 * a + 2], a3 = A[4 * a + 3];
        for (int b = 0; b < 4; ++b)
            acc[4 * a + b] += a0 * B[4 * b] + a1 * B[4 * b + 1] + a2 * B[4 * b + 2] + a3 * B[4 * b + 3];
    }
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
    : num_tiles(0), N(0), G(nullptr), inv_d(nullptr), min_col(nullptr), max_col(nullptr), x0(nullptr)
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
    const size_t NN = static_cast<size_t>(N) * static_cast<size_t>(N);
    MemoryHandler *m = memory_handler;
    G = static_cast<KaReal *>(m->create_aligned(sizeof(KaReal) * (NN ? NN : 1), 16, "G"));
    inv_d = static_cast<KaReal *>(m->create_aligned(sizeof(KaReal) * (N + 1), 16, "inv_d"));
    min_col = static_cast<int *>(m->create_aligned(sizeof(int) * (num_tiles + 1), 16, "min_col"));
    max_col = static_cast<int *>(m->create_aligned(sizeof(int) * (num_tiles + 1), 16, "max_col"));
    x0 = static_cast<KaReal *>(m->create_aligned(sizeof(KaReal) * (N + 1), 16, "x0"));
    inverse_columns = static_cast<KaReal *>(m->create_aligned(KdtKorInverseCacheBytes(inverse_stride), 16, "inverse"));
    column_solved = static_cast<int *>(m->create_aligned_zeroed(sizeof(int) * (N + 1), 16, "column_solved"));
    for (int I = 0; I < num_tiles; ++I)
        min_col[I] = max_col[I] = I;
    state = kAllocated;
}

void bvbCholRRT::deallocate()
{
    if (memory_handler) {
        memory_handler->destroy_aligned(G);
        memory_handler->destroy_aligned(inv_d);
        memory_handler->destroy_aligned(min_col);
        memory_handler->destroy_aligned(max_col);
        memory_handler->destroy_aligned(x0);
        memory_handler->destroy_aligned(inverse_columns);
        memory_handler->destroy_aligned(column_solved);
    }
    G = inv_d = x0 = inverse_columns = nullptr;
    min_col = max_col = column_solved = nullptr;
    state = 0;
}

void bvbCholRRT::clear()
{
    if (state & kCleared)
        return;
    std::memset(column_solved, 0, sizeof(int) * static_cast<size_t>(N));
    for (int I = 0; I < num_tiles; ++I) {
        min_col[I] = max_col[I] = I;
        std::memset(T(I, I), 0, sizeof(KaReal) * tile_area);
    }
    for (int i = n; i < N; ++i)
        T(i / tile, i / tile)[(i % tile) * (tile + 1)] = 1.0;
    state = (state | kCleared) & ~kFactorised;
}

// Moves the first stored tile column of tile row I left to J, zeroing the
// new tiles.
void bvbCholRRT::extendBand(int I, int J)
{
    if (J < min_col[I]) {
        std::memset(T(I, J), 0, sizeof(KaReal) * tile_area * static_cast<size_t>(min_col[I] - J));
        min_col[I] = J;
    }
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
    clear();
    const int I = i / tile, J = j / tile;
    extendBand(I, J);
    T(I, J)[(i % tile) * tile + j % tile] = value;
    state &= ~kFactorised;
    return 1;
}

KaReal bvbCholRRT::getElement(int i, int j) const
{
    if (i < j) {
        int t = i;
        i = j;
        j = t;
    }
    if (i < 0 || j < 0 || i >= N)
        return 0.0;
    const int I = i / tile, J = j / tile;
    return min_col[I] <= J ? T(I, J)[(i % tile) * tile + j % tile] : 0.0;
}

KaReal bvbCholRRT::getFactorElement(int i, int j) const { return getElement(i, j); }

KaReal bvbCholRRT::getDiagonal(int i) const { return T(i / tile, i / tile)[(i % tile) * (tile + 1)]; }

void bvbCholRRT::calcJinvMJT(const KdtKorInput *input)
{
    state &= ~kCleared;
    clear();
    for (int i = 0; i < n; ++i)
        T(i / tile, i / tile)[(i % tile) * (tile + 1)] = input->epsilon[i];
    KdtKorAssembleJinvMJT(
        input, [this](int r, int firstColumn) { extendBand(r / tile, firstColumn / tile); },
        [this](int rowB, int rowK, int nB, int nK, const KaReal (*P)[kKdtKorMaxConstraintRows], bool diagonal) {
            for (int c = 0; c < nB; ++c) {
                const int r = rowB + c;
                KaReal *tileRow = G + static_cast<long>(r / tile) * num_tiles * tile_area + (r % tile) * tile;
                const int last = diagonal ? c + 1 : nK;
                for (int d = 0; d < last; ++d) {
                    const int col = rowK + d;
                    tileRow[(col / tile) * tile_area + col % tile] += P[c][d];
                }
            }
        });
    state = (state & ~(kFactorised | kCleared)) | kAllocated;
}

void bvbCholRRT::factorize()
{
    const int nb = num_tiles;
    if (!(state & kFactorised)) {
        for (int I = 0; I < nb; ++I) {
            const int m = min_col[I];
            for (int J = m; J <= I; ++J) {
                // T(I, J) -= sum_K T(I, K) T(J, K)^T over the tiles both rows store.
                const int k0 = m > min_col[J] ? m : min_col[J];
                if (k0 < J) {
                    KaReal acc[tile_area] = {};
                    for (int K = k0; K < J; ++K)
                        tileAccumulateABt(acc, T(I, K), T(J, K));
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
    // Mirror L^T into the upper tiles so that the backward solve runs along
    // tile rows; max_col records how far each upper tile row reaches.
    for (int I = 1; I < nb; ++I) {
        for (int J = min_col[I]; J < I; ++J) {
            if (max_col[J] < I) {
                std::memset(T(J, max_col[J] + 1), 0,
                            sizeof(KaReal) * tile_area * static_cast<size_t>(I - 1 - max_col[J]));
                max_col[J] = I;
            }
            const KaReal *src = T(I, J);
            KaReal *dst = T(J, I);
            for (int a = 0; a < tile; ++a)
                for (int b = 0; b < tile; ++b)
                    dst[tile * b + a] = src[tile * a + b];
        }
    }
}

void bvbCholRRT::solve(KaReal *x, int)
{
    const int nb = num_tiles;
    for (int I = 0; I < nb; ++I) {
        KaReal *y = x + tile * I;
        for (int K = min_col[I]; K < I; ++K)
            tileSubtractMatVec(y, T(I, K), x + tile * K);
        tileSolveLower(T(I, I), inv_d + tile * I, y);
    }
    for (int I = nb - 1; I >= 0; --I) {
        KaReal *z = x + tile * I;
        for (int K = I + 1; K <= max_col[I]; ++K)
            tileSubtractMatVec(z, T(I, K), x + tile * K);
        tileSolveLowerT(T(I, I), inv_d + tile * I, z);
    }
}

void bvbCholRRT::solveUnit(KaReal *x, int i)
{
    std::memset(x, 0, sizeof(KaReal) * static_cast<size_t>(N));
    x[i] = 1.0;
    solve(x, 1);
}

void bvbCholRRT::multiply(const KaReal *x, KaReal *y)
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
                tileAddMatVec(t, T(I, K), y + tile * K);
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
