#ifndef VBCHOL_H
#define VBCHOL_H

#include "kdtkor/src/bandprofile.h"
#include "kdtkor/src/lcpmatrix.h"

// Variable-band (skyline) Cholesky A = L L^T. Row i stores its columns from
// the first nonzero one (`min_col`) to the diagonal, packed one row after the
// other, and every loop starts at `min_col` of its row: both memory and work
// follow the band that the packing keeps narrow by placing the rows of a
// body's constraints close together (memory sum_i band_i, work
// sum_i band_i^2). Only the lower triangle is stored; the factor overwrites
// it. Vectors handed to solve and multiply hold N = n rounded up to 4 reals.
class vbChol : public LCPMatrix {
public:
    vbChol();
    ~vbChol() override;

    // Takes Diag, x0, the row profile and the inverse-column counters from
    // the memory handler; the band storage and the cache follow the profile
    // at the build (calcJinvMJT, or clear and setElement). Without a handler:
    // fatal error at level 1 ("memory_handler") and the matrix stays
    // unallocated.
    void allocate(int n) override;
    void deallocate() override;
    // Every row keeps its diagonal only (zero).
    void clear() override;
    // Left of the band: widens row i, shifting the rows after it (the build
    // from an input never needs that).
    int setElement(int i, int j, KaReal value) override;
    KaReal getElement(int i, int j) const override;
    KaReal getFactorElement(int i, int j) const override;
    // Lays the band out after the rows' profile, then adds the products, and
    // sizes the inverse-column cache for the clampable rows of the input.
    void calcJinvMJT(const KdtKorInput *input) override;
    // Row-oriented skyline Cholesky; a pivot <= 0 is replaced by 1e-12f.
    void factorize() override;
    // y = A x (through the factor once factorised).
    void multiply(const KaReal *x, KaReal *y) override;
    void solve(KaReal *x, int m) override;
    void solveUnit(KaReal *x, int i) override;
    // y = L^-1 e_i, zero before row i.
    int lowerStart(int i) const override { return i >= 0 && i < n ? i : -1; }
    void solveUnitLower(KaReal *y, int i) override;
    KaReal getDiagonal(int i) const override;
    const char *description() const override { return "variable bandwith cholesky"; }
    int getPaddedSize() const override { return N; }

    int getMinColumn(int i) const { return min_col[i]; }
    // Reals the band storage holds for the current profile.
    size_t getBandElements() const { return band.used; }

    int size;        // n again
    int N;           // n rounded up to a multiple of 4

private:
    // Row i at its virtual column 0: element (i, j) is row(i)[j].
    KaReal *row(int i) { return band.row(i); }
    const KaReal *row(int i) const { return band.row(i); }
    void extendBand(int i, int j);
    void forward(KaReal *x, int from) const;
    void backward(KaReal *x) const;

    KdtKorBandProfile band;  // the matrix, then L, row by row from min_col
    KaReal *Diag;    // N + 2: 1 / L(i, i)
    KaReal *x0;      // N + 2: work vector
    int *min_col;    // skyline: first stored column of each row (band.first)
protected:
    // For LCPMatrix::pinRows: the build keeps a copy of A (as many reals as
    // the band) when its input has rows that may be pinned.
    bool hasMatrixCopy() const override { return band.hasCopy(); }
    void restorePinnedMatrix(int count) override;
};

#endif
