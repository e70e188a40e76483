#ifndef BVBCHOLRRT_H
#define BVBCHOLRRT_H

#include "kdtkor/src/lcpmatrix.h"

// Variable-band Cholesky on a grid of 4 x 4 tiles (the default linear
// solver). The band is kept per tile row (`min_col`) and, for the upper
// mirror of the factor, per tile row of the upper triangle (`max_col`); the
// factorisation and the triangular solves work a whole tile at a time. The
// matrix is padded to N = 4 * ceil(n / 4) rows with identity rows, which
// factor to identity and never disturb the real rows.
//
// Storage: nb x nb tiles of 16 reals, tile (I, J) at (I * nb + J) * 16,
// element (a, b) of a tile at a * 4 + b. The lower tiles hold the matrix and
// then L; after factorisation the upper tiles hold the transposes of the
// lower ones so that the backward solve also runs along rows.
class bvbCholRRT : public LCPMatrix {
public:
    enum { tile = 4, tile_area = 16 };

    bvbCholRRT();
    ~bvbCholRRT() override;

    // Without a memory handler: fatal error at level 1 ("memory_handler"),
    // the matrix stays unallocated.
    void allocate(int n) override;
    void deallocate() override;
    void clear() override;
    // A value of 0 is not stored and does not widen the band.
    int setElement(int i, int j, KaReal value) override;
    KaReal getElement(int i, int j) const override;
    KaReal getFactorElement(int i, int j) const override;
    void calcJinvMJT(const KdtKorInput *input) override;
    // Tiled skyline Cholesky; a pivot p gives L = sqrt(|p|) and
    // inv_d = 1 / (L + 1e-14), so it never fails. Then mirrors L^T above.
    void factorize() override;
    // y = A x (through the factor once factorised); x and y hold N reals.
    void multiply(const KaReal *x, KaReal *y) override;
    // x (N reals) = A^-1 x.
    void solve(KaReal *x, int m) override;
    void solveUnit(KaReal *x, int i) override;
    KaReal getDiagonal(int i) const override;
    const char *description() const override { return "block vb chol with tiling using inline functs"; }
    int getPaddedSize() const override { return N; }

    int getMinTileColumn(int I) const { return min_col[I]; }
    int getMaxTileColumn(int I) const { return max_col[I]; }
    KaReal getInverseDiagonal(int i) const { return inv_d[i]; }

    int num_tiles;   // nb = ceil(n / 4)
    int N;           // 4 * nb

private:
    KaReal *T(int I, int J) { return G + (static_cast<long>(I) * num_tiles + J) * tile_area; }
    const KaReal *T(int I, int J) const { return G + (static_cast<long>(I) * num_tiles + J) * tile_area; }
    void extendBand(int I, int J);

    KaReal *G;       // nb x nb tiles
    KaReal *inv_d;   // N: 1 / (L(i, i) + 1e-14)
    int *min_col;    // per tile row: first stored tile column
    int *max_col;    // per tile row: last nonzero upper tile column
    KaReal *x0;      // N reals of work
};

#endif
