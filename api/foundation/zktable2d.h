#ifndef ZKTABLE2D_H
#define ZKTABLE2D_H

#include "api/foundation/zkarray.h"

namespace Zk {

// A tabulated function z(x, y) on a rectangular grid: nx increasing x values,
// ny increasing y values and nx·ny z values row by row (row i, for x[i], holds
// z at y[0] to y[ny−1]). Looked up bilinearly and held constant beyond the
// grid along the exceeded axis (no extrapolation). Copies by value. Lookups
// allocate nothing.
//
// The debug configuration reports grids that do not increase (the data are
// kept) and lookups on an empty table with fatal errors at level 0. When a
// host fatal handler returns, or in the release configuration, which does not
// check, a lookup on an empty table returns 0.
class ZkTable2D {
public:
    // The empty table.
    ZkTable2D() = default;
    // As set(nx, ny, x, y, z).
    ZkTable2D(int nx, int ny, const double *x, const double *y, const double *z);
    ZkTable2D(const ZkTable2D &other);
    ZkTable2D &operator=(const ZkTable2D &other);
    virtual ~ZkTable2D();

    // No grid; the storage is kept.
    virtual void clear();
    // Replaces the grids by x[0..nx−1] and y[0..ny−1] and the values by
    // z[0..nx·ny−1], then checkVector(). A negative count, or a null array
    // with nx·ny > 0, warns and leaves the table unchanged; a table that
    // cannot get the memory warns and becomes empty.
    void set(int nx, int ny, const double *x, const double *y, const double *z);

    // nx or ny is 0.
    bool empty() const { return mNx == 0 || mNy == 0; }
    // z at x index i and y index j, and the address of row i's ny values.
    // Unchecked: i must be below nx and j below ny.
    double zval(int i, int j) const { return mZ[static_cast<size_t>(i) * mNy + j]; }
    const double *zrow(int i) const { return mZ.data() + static_cast<size_t>(i) * mNy; }
    // Debug: each non-increasing neighbour pair of the x grid, then of the y
    // grid, is a fatal error "ZkTable2D::checkVector: must have x[i] < x[i+1].\n"
    // or "... y[i] < y[i+1].\n". Release: nothing.
    void checkVector() const;

    // Bilinear z at (x, y). At or beyond the first or last x, the 1-D lookup
    // of that boundary row along y (held at its ends); inside the x range but
    // beyond the y grid, the boundary column interpolated along x. A NaN
    // coordinate is looked up as one beyond the last grid value.
    double interp_z(double x, double y) const;

private:
    ZkArray<double> mX;
    ZkArray<double> mY;
    ZkArray<double> mZ;
    int mNx = 0;
    int mNy = 0;
};

} // namespace Zk

#endif
