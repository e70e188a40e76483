#ifndef VBCHOL_H
#define VBCHOL_H

#include "kdtkor/src/lcpmatrix.h"

// Variable-band (skyline) Cholesky A = L L^T. The matrix lives in a dense
// N x N row-major array (N = n rounded up to 4), but every loop starts at the
// first stored column of its row (`min_col`), so work follows the band that
// the packing keeps narrow by placing the rows of a body's constraints close
// together. Only the lower triangle is stored; the factor overwrites it.
class vbChol : public LCPMatrix {
public:
    vbChol();
    ~vbChol() override;

    // Takes G, Diag, x0, min_col, the inverse-column cache and its counters
    // from the memory handler. Without a handler: fatal error at level 1
    // ("memory_handler") and the matrix stays unallocated.
    void allocate(int n) override;
    void deallocate() override;
    void clear() override;
    int setElement(int i, int j, KaReal value) override;
    KaReal getElement(int i, int j) const override;
    KaReal getFactorElement(int i, int j) const override;
    void calcJinvMJT(const KdtKorInput *input) override;
    // Row-oriented skyline Cholesky; a pivot <= 0 is replaced by 1e-12f.
    void factorize() override;
    // y = A x (through the factor once factorised).
    void multiply(const KaReal *x, KaReal *y) override;
    void solve(KaReal *x, int m) override;
    void solveUnit(KaReal *x, int i) override;
    KaReal getDiagonal(int i) const override;
    const char *description() const override { return "variable bandwith cholesky"; }
    int getPaddedSize() const override { return N; }

    int getMinColumn(int i) const { return min_col[i]; }

    int size;        // n again
    int N;           // n rounded up to a multiple of 4

private:
    KaReal *row(int i) { return G + static_cast<long>(i) * N; }
    const KaReal *row(int i) const { return G + static_cast<long>(i) * N; }
    void extendBand(int i, int j);

    KaReal *G;       // N x N: the matrix, then L, in the lower triangle
    KaReal *Diag;    // N + 2: 1 / L(i, i)
    KaReal *x0;      // N + 2: work vector
    int *min_col;    // skyline: first stored column of each row
};

#endif
