#ifndef ZKTABLE1D_H
#define ZKTABLE1D_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkinrange.h"

namespace Zk {

// A tabulated function y(x): n points (x[i], y[i]) with x strictly increasing,
// looked up by piecewise-linear interpolation and held at the end values
// outside the sampled range (no extrapolation). Copies by value. Lookups
// allocate nothing.
//
// The debug configuration reports misuse with fatal errors at level 0: x
// values that do not increase (the data are kept), and lookups on an empty
// table. When a host fatal handler returns, or in the release configuration,
// which does not check, a lookup on an empty table returns 0.
class ZkTable1D {
public:
    // The empty table.
    ZkTable1D() = default;
    // As set(n, x, y).
    ZkTable1D(int n, const double *x, const double *y);
    ZkTable1D(const ZkTable1D &other);
    ZkTable1D &operator=(const ZkTable1D &other);
    virtual ~ZkTable1D();

    // No points; the storage is kept.
    virtual void clear();
    // Replaces the points by x[0..n−1], y[0..n−1], then checkVector(). A
    // negative n, or null arrays with n > 0, warn and leave the table
    // unchanged; a table that cannot get the memory warns and becomes empty.
    virtual void set(int n, const double *x, const double *y);

    // No points.
    bool empty() const { return mCount == 0; }
    // Debug: each neighbour pair with x[i+1] not greater than x[i] is a fatal
    // error "ZkTable1D::checkVector: must have x[i] < x[i+1].\n". Release: nothing.
    void checkVector() const;

    // y at x: y[0] below the first x, y[n−1] at or above the last x (and for a
    // NaN x), the sample's y at a sample x, linear between samples.
    double interp_y(double x) const;
    // The inverse lookup, x at the value v, for y values monotonic over the
    // table: x[0] when v is at or beyond y[0] on the side away from the
    // table's initial direction, x[n−1] likewise at the end, else linear on the
    // first segment whose y values bracket v (ends included). Without such a
    // segment (y not monotonic, v NaN) the last segment is extended, after the
    // debug fatal error "ZkTable1D::interp_x: interpolation error.\n". A
    // one-point table gives its x.
    double interp_x(double v) const;

    // Same points, exactly.
    bool operator==(const ZkTable1D &other) const;
    bool operator!=(const ZkTable1D &other) const { return !(*this == other); }

private:
    ZkArray<double> mX;
    ZkArray<double> mY;
    int mCount = 0;
};

namespace implementation {

// interp_y's lookup over n >= 1 points in caller arrays: f at v, held at the
// end values outside [x[0], x[n−1]].
double lookupClamped(int n, const double *x, const double *f, double v);

} // namespace implementation

} // namespace Zk

#endif
