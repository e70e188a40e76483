#include "kdtkor/src/denseldlt.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// a . b over n reals, in four interleaved partial sums (independent chains
// that the processor overlaps).
inline KaReal LdltDot(const KaReal *__restrict a, const KaReal *__restrict b, int n)
{
    KaReal s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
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
}

// Four dot products a_r . b over n reals sharing b, each summed exactly as
// Dot sums it (the partial sums s0, s1 and s2, s3 side by side in two
// lanes): every b[k] is read once for four rows.
inline void Dot4(const KaReal *a0, const KaReal *a1, const KaReal *a2, const KaReal *a3, const KaReal *b, int n,
                 KaReal out[4])
{
#if defined(__SSE2__)
    __m128d s01[4], s23[4];
    for (int r = 0; r < 4; ++r)
        s01[r] = s23[r] = _mm_setzero_pd();
    const KaReal *a[4] = {a0, a1, a2, a3};
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128d b01 = _mm_loadu_pd(b + k), b23 = _mm_loadu_pd(b + k + 2);
        s01[0] = _mm_add_pd(s01[0], _mm_mul_pd(_mm_loadu_pd(a0 + k), b01));
        s23[0] = _mm_add_pd(s23[0], _mm_mul_pd(_mm_loadu_pd(a0 + k + 2), b23));
        s01[1] = _mm_add_pd(s01[1], _mm_mul_pd(_mm_loadu_pd(a1 + k), b01));
        s23[1] = _mm_add_pd(s23[1], _mm_mul_pd(_mm_loadu_pd(a1 + k + 2), b23));
        s01[2] = _mm_add_pd(s01[2], _mm_mul_pd(_mm_loadu_pd(a2 + k), b01));
        s23[2] = _mm_add_pd(s23[2], _mm_mul_pd(_mm_loadu_pd(a2 + k + 2), b23));
        s01[3] = _mm_add_pd(s01[3], _mm_mul_pd(_mm_loadu_pd(a3 + k), b01));
        s23[3] = _mm_add_pd(s23[3], _mm_mul_pd(_mm_loadu_pd(a3 + k + 2), b23));
    }
    for (int r = 0; r < 4; ++r) {
        KaReal s[4];
        _mm_storeu_pd(s, s01[r]);
        _mm_storeu_pd(s + 2, s23[r]);
        for (int t = k; t < n; ++t)
            s[0] += a[r][t] * b[t];
        out[r] = (s[0] + s[1]) + (s[2] + s[3]);
    }
#else
    out[0] = LdltDot(a0, b, n);
    out[1] = LdltDot(a1, b, n);
    out[2] = LdltDot(a2, b, n);
    out[3] = LdltDot(a3, b, n);
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KDTKOR_DENSE_AVX 1
#include <immintrin.h>

// Rows j .. j + 7: their sums over every finished row i < j, subtracted as
// the row-by-row order subtracts them. Each row's four partial sums s0 .. s3
// are the four lanes of one accumulator (multiplied, then added: no fused
// multiply-add, so every lane rounds as the scalar sums do); eight rows keep
// eight independent accumulators in flight.
__attribute__((target("avx"))) void SharedSums8(KaReal *D, int stride, int j)
{
    KaReal *r0 = D + static_cast<long>(j) * stride, *r1 = r0 + stride, *r2 = r1 + stride, *r3 = r2 + stride;
    KaReal *r4 = r3 + stride, *r5 = r4 + stride, *r6 = r5 + stride, *r7 = r6 + stride;
    KaReal *r[8] = {r0, r1, r2, r3, r4, r5, r6, r7};
    for (int i = 0; i < j; ++i) {
        const KaReal *b = D + static_cast<long>(i) * stride;
        __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
        int k = 0;
        for (; k + 4 <= i; k += 4) {
            const __m256d bk = _mm256_loadu_pd(b + k);
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_loadu_pd(r0 + k), bk));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(_mm256_loadu_pd(r1 + k), bk));
            s2 = _mm256_add_pd(s2, _mm256_mul_pd(_mm256_loadu_pd(r2 + k), bk));
            s3 = _mm256_add_pd(s3, _mm256_mul_pd(_mm256_loadu_pd(r3 + k), bk));
            s4 = _mm256_add_pd(s4, _mm256_mul_pd(_mm256_loadu_pd(r4 + k), bk));
            s5 = _mm256_add_pd(s5, _mm256_mul_pd(_mm256_loadu_pd(r5 + k), bk));
            s6 = _mm256_add_pd(s6, _mm256_mul_pd(_mm256_loadu_pd(r6 + k), bk));
            s7 = _mm256_add_pd(s7, _mm256_mul_pd(_mm256_loadu_pd(r7 + k), bk));
        }
        KaReal t[8][4];
        _mm256_storeu_pd(t[0], s0);
        _mm256_storeu_pd(t[1], s1);
        _mm256_storeu_pd(t[2], s2);
        _mm256_storeu_pd(t[3], s3);
        _mm256_storeu_pd(t[4], s4);
        _mm256_storeu_pd(t[5], s5);
        _mm256_storeu_pd(t[6], s6);
        _mm256_storeu_pd(t[7], s7);
        for (int q = 0; q < 8; ++q) {
            for (int kk = k; kk < i; ++kk)
                t[q][0] += r[q][kk] * b[kk];
            r[q][i] -= (t[q][0] + t[q][1]) + (t[q][2] + t[q][3]);
        }
    }
}

bool HasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
#endif

inline KaReal *Row(KaReal *D, int stride, int j) { return D + static_cast<long>(j) * stride; }
inline const KaReal *Row(const KaReal *D, int stride, int j) { return D + static_cast<long>(j) * stride; }

// Row j of the factor from the finished rows above it (see
// KdtKorDenseLdltFactorRows); when `t` is given, the row's t_ji = L_ji d_i
// are copied there before they become L_ji.
inline void FactorRow(KaReal *D, int stride, int j, KaReal *t, int done = 0)
{
    KaReal *Dj = Row(D, stride, j);
    for (int i = done; i < j; ++i)
        Dj[i] -= LdltDot(Dj, Row(D, stride, i), i);
    if (t)
        std::memcpy(t, Dj, sizeof(KaReal) * static_cast<size_t>(j));
    KaReal djj = Dj[j];
    for (int i = 0; i < j; ++i) {
        const KaReal ti = Dj[i];
        const KaReal l = ti / Row(D, stride, i)[i];
        Dj[i] = l;
        djj -= ti * l;
    }
    Dj[j] = djj;
}

// Rank-one change L' D' L'^T = L D L^T + sigma v v^T of the factor's t rows
// and columns from `first` on (Gill, Golub, Murray and Saunders, method C1),
// walked row by row so that every access runs along a stored row: for row r,
//   w   = v_r - sum_{j<r} p_j L_rj            (accumulated as L_rj is updated)
//   L'_rj = L_rj + beta_j w_r^(j+1)
//   d'_r = d_r + alpha_r w^2,  beta_r = w alpha_r / d'_r,
//   alpha_(r+1) = alpha_r d_r / d'_r,  p_r = w.
// An update (sigma > 0) only raises the pivots. A downdate subtracts, and a
// pivot that falls to a small part of what it was has lost the digits that
// cancelled: false when d'_r is not above floor * d_r, or not finite.
bool RankOne(KaReal *D, int stride, int first, int t, const KaReal *v, KaReal sigma, KaReal floor,
             KaReal *p, KaReal *beta)
{
    KaReal alpha = sigma;
    for (int r = 0; r < t; ++r) {
        KaReal *Lr = Row(D, stride, first + r) + first;
        KaReal w = v[r];
        for (int j = 0; j < r; ++j) {
            w -= p[j] * Lr[j];
            Lr[j] += beta[j] * w;
        }
        const KaReal d = Lr[r];
        const KaReal dNew = d + alpha * w * w;
        if (!(dNew > floor * d) || !std::isfinite(dNew))
            return false;
        beta[r] = w * alpha / dNew;
        alpha = alpha * d / dNew;
        p[r] = w;
        Lr[r] = dNew;
    }
    return true;
}

} // namespace

// D = L diag(d) L^T with L unit lower triangular, computed row by row. With
// t_jk = L_jk d_k, row j of L follows from the finished rows above it:
//   t_ji = D_ji - sum_{k<i} t_jk L_ik      (i < j)
//   L_ji = t_ji / d_i
//   d_j  = D_jj - sum_{k<j} t_jk L_jk
// t is kept in row j itself until the row is done, so every inner sum is a
// dot product of two contiguous row segments, and the whole factorisation
// costs m^3 / 6 multiply-adds. Only the lower triangle is read or written.
//
// Rows are made four at a time (eight where the processor has AVX): their
// sums over the rows above the group (each finished) read every such row
// once for the group, which is most of the memory traffic of a large
// factor; each sum is the one the row-by-row order makes, so the factor is
// the same bit for bit. Then the rows of the group finish one after the
// other.
void KdtKorDenseLdltFactorRows(KaReal *D, int stride, int from, int m)
{
    int j = from < 0 ? 0 : from;
#if defined(KDTKOR_DENSE_AVX)
    static const bool avx = HasAvx();
    if (avx)
        for (; j + 8 <= m; j += 8) {
            SharedSums8(D, stride, j);
            for (int r = 0; r < 8; ++r)
                FactorRow(D, stride, j + r, nullptr, j);
        }
#endif
    for (; j + 4 <= m; j += 4) {
        KaReal *r0 = Row(D, stride, j), *r1 = Row(D, stride, j + 1);
        KaReal *r2 = Row(D, stride, j + 2), *r3 = Row(D, stride, j + 3);
        for (int i = 0; i < j; ++i) {
            KaReal s[4];
            Dot4(r0, r1, r2, r3, Row(D, stride, i), i, s);
            r0[i] -= s[0];
            r1[i] -= s[1];
            r2[i] -= s[2];
            r3[i] -= s[3];
        }
        for (int r = 0; r < 4; ++r)
            FactorRow(D, stride, j + r, nullptr, j);
    }
    for (; j < m; ++j)
        FactorRow(D, stride, j, nullptr);
}

void KdtKorDenseLdltFactor(KaReal *D, int m) { KdtKorDenseLdltFactorRows(D, m, 0, m); }

// L y = b, y /= d, L^T x = y, all in b.
void KdtKorDenseLdltSolveRows(const KaReal *D, int stride, KaReal *b, int m)
{
    for (int i = 1; i < m; ++i) {
        const KaReal *Di = Row(D, stride, i);
        KaReal s = b[i];
        for (int k = 0; k < i; ++k)
            s -= Di[k] * b[k];
        b[i] = s;
    }
    for (int i = 0; i < m; ++i)
        b[i] /= Row(D, stride, i)[i];
    for (int i = m - 1; i > 0; --i) {
        const KaReal *Di = Row(D, stride, i);
        KaReal xi = b[i];
        for (int k = 0; k < i; ++k)
            b[k] -= Di[k] * xi;
    }
}

void KdtKorDenseLdltSolve(const KaReal *D, KaReal *b, int m) { KdtKorDenseLdltSolveRows(D, m, b, m); }

// With A = [A11 a12 A13; a21 alpha a23; A31 a32 A33] (the new row in the
// middle) and the old factor [L11 0; L31 L33] diag(D1, D3):
//   L11 y = a12, l21 = D1^-1 y, delta = alpha - y . l21   (row p, as factorised)
//   l32 = (a32 - L31 y) / delta
//   L33' D3' L33'^T = L33 D3 L33^T - delta l32 l32^T.
bool KdtKorDenseLdltInsert(KaReal *D, int stride, int m, int p, const KaReal *a, KaReal floor, KaReal *work)
{
    // Rows p .. m - 1 move down one, opening column p (from the last row up:
    // each row goes where the one below it has already left).
    for (int r = m - 1; r >= p; --r) {
        const KaReal *from = Row(D, stride, r);
        KaReal *to = Row(D, stride, r + 1);
        std::memmove(to + p + 1, from + p, sizeof(KaReal) * static_cast<size_t>(r - p + 1));
        std::memcpy(to, from, sizeof(KaReal) * static_cast<size_t>(p));
    }
    KaReal *Dp = Row(D, stride, p);
    std::memcpy(Dp, a, sizeof(KaReal) * static_cast<size_t>(p + 1));
    KaReal *y = work;
    FactorRow(D, stride, p, y);
    const KaReal delta = Dp[p];
    if (!(delta > floor * a[p]) || !std::isfinite(delta))
        return false;
    const int t = m - p;
    KaReal *v = work + p;
    for (int r = 0; r < t; ++r) {
        KaReal *Dr = Row(D, stride, p + 1 + r);
        const KaReal l = (a[p + 1 + r] - LdltDot(Dr, y, p)) / delta;
        Dr[p] = l;
        v[r] = l;
    }
    return RankOne(D, stride, p + 1, t, v, -delta, floor, work + (m + 1), work + 2 * (m + 1));
}

// Without row p, the rows below it keep their columns before p and the
// trailing factor takes back what pivot p had taken from it:
//   L33' D3' L33'^T = L33 D3 L33^T + d_p l32 l32^T.
bool KdtKorDenseLdltRemove(KaReal *D, int stride, int m, int p, KaReal *work)
{
    const KaReal dp = Row(D, stride, p)[p];
    const int t = m - 1 - p;
    KaReal *v = work;
    for (int r = 0; r < t; ++r)
        v[r] = Row(D, stride, p + 1 + r)[p];
    // Rows p + 1 .. m - 1 move up one, closing column p.
    for (int r = p + 1; r < m; ++r) {
        const KaReal *from = Row(D, stride, r);
        KaReal *to = Row(D, stride, r - 1);
        std::memcpy(to, from, sizeof(KaReal) * static_cast<size_t>(p));
        std::memmove(to + p, from + p + 1, sizeof(KaReal) * static_cast<size_t>(r - p));
    }
    if (!(dp > 0.0) || !std::isfinite(dp))
        return false;
    return RankOne(D, stride, p, t, v, dp, 0.0, work + m, work + 2 * m);
}
