#include "kdtkor/src/lcpmatrix.h"

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"

LCPMatrix::LCPMatrix()
    : n(0), column_solved(nullptr), inverse_columns(nullptr), inverse_stride(0),
      memory_handler(nullptr), state(0)
{
}

int LCPMatrix::setElement(int, int, KaReal) { return 0; }

void LCPMatrix::factorizeDense(KaReal *D, int m) { KdtKorDenseLdltFactor(D, m); }

void LCPMatrix::solveDense(const KaReal *D, KaReal *b, int m) { KdtKorDenseLdltSolve(D, b, m); }

const KaReal *LCPMatrix::inverseColumn(int i)
{
    KaReal *column = inverse_columns + static_cast<long>(i) * inverse_stride;
    if (column_solved[i] == 0)
        solveUnit(column, i);
    ++column_solved[i];
    return column;
}

// D = L diag(d) L^T with L unit lower triangular, computed column by column:
//   d_i    = D_ii - sum_{k<i} L_ik^2 d_k
//   L_ji   = (D_ji - sum_{k<i} L_ik L_jk d_k) / d_i      (j > i)
// Row i of L (k < i) is complete when column i is formed, and every inner sum
// runs along rows, over contiguous memory. Only the lower triangle is used.
void KdtKorDenseLdltFactor(KaReal *D, int m)
{
    for (int i = 0; i < m; ++i) {
        KaReal *Di = D + static_cast<long>(i) * m;
        KaReal dii = Di[i];
        for (int k = 0; k < i; ++k)
            dii -= Di[k] * Di[k] * D[static_cast<long>(k) * m + k];
        Di[i] = dii;
        for (int j = i + 1; j < m; ++j) {
            KaReal *Dj = D + static_cast<long>(j) * m;
            KaReal s = Dj[i];
            for (int k = 0; k < i; ++k)
                s -= Di[k] * Dj[k] * D[static_cast<long>(k) * m + k];
            Dj[i] = s / dii;
        }
    }
}

// L y = b, y /= d, L^T x = y, all in b.
void KdtKorDenseLdltSolve(const KaReal *D, KaReal *b, int m)
{
    for (int i = 1; i < m; ++i) {
        const KaReal *Di = D + static_cast<long>(i) * m;
        KaReal s = b[i];
        for (int k = 0; k < i; ++k)
            s -= Di[k] * b[k];
        b[i] = s;
    }
    for (int i = 0; i < m; ++i)
        b[i] /= D[static_cast<long>(i) * m + i];
    for (int i = m - 1; i > 0; --i) {
        const KaReal *Di = D + static_cast<long>(i) * m;
        KaReal xi = b[i];
        for (int k = 0; k < i; ++k)
            b[k] -= Di[k] * xi;
    }
}

int KdtKorInverseStride(int n)
{
    int s = (n + 11) / 12 * 12;
    if (s % 16 != 0)
        s = (s + 15) / 16 * 16;
    return s;
}

size_t KdtKorInverseCacheBytes(int stride)
{
    size_t bytes = sizeof(KaReal) * static_cast<size_t>(stride) * static_cast<size_t>(stride);
    return (bytes + 63) / 64 * 64 + 64;
}

void KdtKorReportMisuse(const char *text)
{
    if (KA_DEBUG)
        KaFatalError(1, "%s", text);
    else
        KaWarning(12, "%s", text);
}
