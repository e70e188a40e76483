#ifndef BVBCHOLRRT_H
#define BVBCHOLRRT_H

#include "kdtkor/src/bandprofile.h"
#include "kdtkor/src/lcpmatrix.h"

// Variable-band Cholesky on a grid of 4 x 4 tiles (the default linear
// solver). The band is kept per tile row (`min_col`) and, for the upper
// mirror of the factor, per tile row of the upper triangle (`max_col`); the
// factorisation and the triangular solves work a whole tile at a time. The
// matrix is padded to N = 4 * ceil(n / 4) rows with identity rows, which
// factor to identity and never disturb the real rows.
//
// Storage: a profile of tiles of 16 reals, element (a, b) of a tile at
// a * 4 + b. Tile row I stores its tiles from `min_col`[I] to the diagonal,
// packed one tile row after the other, so memory is 16 reals per stored tile
// and never nb^2 tiles. The tiles hold the matrix and then L. The upper
// triangle is L^T and is not stored: the backward solve and the product
// read tile (K, I) of L transposed where they need tile (I, K) of L^T, over
// the upper envelope `max_col` (tiles of the envelope that L does not store
// are zero and are skipped).
//
// A build from a large input (at least kOrderMinTiles tile rows, with a
// packed band wider than kOrderMinBandTiles tiles on average) stores
// P A P^T instead of A, with P the row order of KdtKorOrderRows, when that
// order needs clearly fewer tile products to factorise than the packed one:
// every operation maps its rows and vectors through the order, so callers
// see A as packed and get its solutions to rounding. L^-1 e_i
// (solveUnitLower, lowerStart) is that of the stored matrix, whose products
// give the same entries of A^-1. A matrix set element by element keeps the
// packed order. Rows pinned by pinRows that fill whole tiles (the order puts
// friction rows together) leave those tiles out of the factorisation.
class bvbCholRRT : public LCPMatrix {
public:
    enum { tile = 4, tile_area = 16 };

    bvbCholRRT();
    ~bvbCholRRT() override;

    // Takes inv_d, x0, max_col, the tile-row profile and the inverse-column
    // counters; the band storage and the cache follow the profile at the
    // build. Without a memory handler: fatal error at level 1
    // ("memory_handler"), the matrix stays unallocated.
    void allocate(int n) override;
    void deallocate() override;
    void clear() override;
    // A value of 0 is not stored and does not widen the band. Left of the
    // band: widens the tile row, shifting the tile rows after it.
    int setElement(int i, int j, KaReal value) override;
    KaReal getElement(int i, int j) const override;
    KaReal getFactorElement(int i, int j) const override;
    // Lays the tiles out after the tile rows' profile, then adds the
    // products, and sizes the inverse-column cache for the clampable rows.
    void calcJinvMJT(const KdtKorInput *input) override;
    // Tiled skyline Cholesky; a pivot p gives L = sqrt(|p|) and
    // inv_d = 1 / (L + 1e-14), so it never fails. Then extends the upper
    // envelope max_col over the tiles of L^T.
    void factorize() override;
    // y = A x (through the factor once factorised); x and y hold N reals.
    void multiply(const KaReal *x, KaReal *y) override;
    // x (N reals) = A^-1 x.
    void solve(KaReal *x, int m) override;
    void solveUnit(KaReal *x, int i) override;
    // Several columns of A^-1 in one pass over the factor per direction:
    // each tile is read once for all of them while it is in the cache (the
    // band of a large island is far larger than the caches; one column at a
    // time streams all of it for every column). Each column is solveUnit's
    // to rounding (bit for bit in the packed order).
    void solveUnitMany(KaReal *const *cols, const int *rows, int count) override;
    // y = L^-1 e_i (of the stored matrix), zero before the tile row of i's place.
    int lowerStart(int i) const override { return i >= 0 && i < N ? tile * (place(i) / tile) : -1; }
    void solveUnitLower(KaReal *y, int i) override;
    KaReal getDiagonal(int i) const override;
    const char *description() const override { return "block vb chol with tiling using inline functs"; }
    int getPaddedSize() const override { return N; }

    // True when the stored matrix is P A P^T (see above); place(i) is row i's
    // row in the storage.
    bool isOrdered() const { return ordered; }
    int place(int i) const { return ordered ? order[i] : i; }
    // Builds of fewer tile rows, or whose packed band averages at most
    // kOrderMinBandTiles tiles a tile row, keep the packed order.
    enum { kOrderMinTiles = 64, kOrderMinBandTiles = 8 };
    // Whether builds may reorder the rows (on by default); takes effect at
    // the next build.
    void setRowOrdering(bool on) { allow_order = on; }

    int getMinTileColumn(int I) const { return min_col[I]; }
    int getMaxTileColumn(int I) const { return max_col[I]; }
    KaReal getInverseDiagonal(int i) const { return inv_d[i]; }
    // Tiles the band storage holds for the current profile.
    size_t getBandTiles() const { return band.used; }

    int num_tiles;   // nb = ceil(n / 4)
    int N;           // 4 * nb

private:
    // Tile (I, J) of the lower triangle, min_col[I] <= J <= I.
    KaReal *T(int I, int J) { return band.at(I, J); }
    const KaReal *T(int I, int J) const { return band.at(I, J); }
    void extendBand(int I, int J);
    void forward(KaReal *x, int from) const;
    void backward(KaReal *x) const;
    // y = A x in the stored order (x and y may be the same array).
    void multiplyStored(const KaReal *x, KaReal *y);
    // Tile products a factorisation of the tile-row profile `first` makes.
    double factorWork(const int *first) const;
    // Chooses the row order of a build (see above) and leaves min_col at the
    // profile of the order chosen.
    void chooseOrder(const KdtKorInput *input);

    KdtKorBandProfile band;  // tile rows from min_col to the diagonal
    KaReal *inv_d;   // N: 1 / (L(i, i) + 1e-14)
    int *min_col;    // per tile row: first stored tile column (band.first)
    int *max_col;    // per tile row: last nonzero upper tile column
    KaReal *x0;      // N reals of work
    KaReal *x1;      // N reals of work: vectors in the stored order
    int *order;      // N: row i's row in the storage (identity unless ordered)
    int *row_at;     // N: the row stored at each place
    int *held;       // per tile row: 1 when all its rows are pinned
    bool any_held;   // some tile row is held
    bool ordered;
    bool allow_order;
    // The input A was built from, when A is assembled again from it to unpin
    // rows (a band above kCopiedBandBytes); null otherwise or once A was
    // changed element by element.
    const KdtKorInput *built_from;
    // `zeroed`: the band was just laid out, every element 0 already.
    void assemble(const KdtKorInput *input, bool zeroed = false);
protected:
    // For LCPMatrix::pinRows: when its input has rows that may be pinned, a
    // build keeps a copy of a band of at most kCopiedBandBytes, and
    // assembles a larger one again from the input.
    enum : size_t { kCopiedBandBytes = 1u << 20 };
    bool hasMatrixCopy() const override { return band.hasCopy() || built_from != nullptr; }
    void restorePinnedMatrix(int count) override;
};

#endif
