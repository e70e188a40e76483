#include "api/foundation/zktable1d.h"

#include "api/foundation/zkmessages.h"
#include "kaglobals/include/kaconfig.h"

namespace Zk {

namespace {

// fa + (v − a)·(fb − fa)/(b − a).
double table1DLerp(double v, double a, double b, double fa, double fb) { return fa + (v - a) * (fb - fa) / (b - a); }

// The array holds values[0..n−1], or is emptied when memory runs out (the
// array has warned). Returns whether all n are there.
bool table1DFill(ZkArray<double> &array, const double *values, int n)
{
    array.clear();
    array.insert(array.end(), values, values + n);
    if (array.size() == static_cast<size_t>(n))
        return true;
    array.clear();
    return false;
}

} // namespace

namespace implementation {

double lookupClamped(int n, const double *x, const double *f, double v)
{
    // lo = the first sample >= v, hi = the first sample > v, by bisection. A
    // NaN v is neither: lo = 0 and hi = n, the last value.
    int a = 0, b = n;
    while (a < b) {
        const int m = a + (b - a) / 2;
        if (x[m] < v)
            a = m + 1;
        else
            b = m;
    }
    int lo = a;
    b = n;
    while (a < b) {
        const int m = a + (b - a) / 2;
        if (v < x[m])
            b = m;
        else
            a = m + 1;
    }
    const int hi = a;
    if (hi == 0)
        return f[0];
    if (hi == n)
        return f[n - 1];
    if (lo == hi)
        lo = hi - 1; // v between samples lo and hi
    return table1DLerp(v, x[lo], x[hi], f[lo], f[lo + 1]);
}

} // namespace implementation

ZkTable1D::ZkTable1D(int n, const double *x, const double *y) { set(n, x, y); }

ZkTable1D::ZkTable1D(const ZkTable1D &other) : mX(other.mX), mY(other.mY), mCount(other.mCount)
{
    if (mX.size() != static_cast<size_t>(mCount) || mY.size() != static_cast<size_t>(mCount))
        clear(); // a copy that could not get its memory (the array warned)
}

ZkTable1D &ZkTable1D::operator=(const ZkTable1D &other)
{
    if (this == &other)
        return *this;
    mX = other.mX;
    mY = other.mY;
    mCount = other.mCount;
    if (mX.size() != static_cast<size_t>(mCount) || mY.size() != static_cast<size_t>(mCount))
        clear();
    return *this;
}

ZkTable1D::~ZkTable1D() = default;

void ZkTable1D::clear()
{
    mCount = 0;
    mX.clear();
    mY.clear();
}

void ZkTable1D::set(int n, const double *x, const double *y)
{
    if (n < 0) {
        ZkWarning(0, "ZkTable1D::set: negative point count %d; the table is unchanged.\n", n);
        return;
    }
    if (n > 0 && (!x || !y)) {
        ZkWarning(0, "ZkTable1D::set: null x or y values for %d points; the table is unchanged.\n", n);
        return;
    }
    mCount = n;
    if (!table1DFill(mX, x, n) || !table1DFill(mY, y, n)) {
        clear();
        return;
    }
    checkVector();
}

void ZkTable1D::checkVector() const
{
    if (!KA_DEBUG)
        return;
    for (int i = 0; i + 1 < mCount; ++i)
        if (!(mX[i + 1] > mX[i]))
            ZkFatalError(0, "ZkTable1D::checkVector: must have x[i] < x[i+1].\n");
}

double ZkTable1D::interp_y(double x) const
{
    if (mCount == 0) {
        if (KA_DEBUG)
            ZkFatalError(0, "ZkTable1D::interp_y: table is empty.\n");
        return 0.0;
    }
    return implementation::lookupClamped(mCount, mX.data(), mY.data(), x);
}

double ZkTable1D::interp_x(double v) const
{
    if (mCount == 0) {
        if (KA_DEBUG)
            ZkFatalError(0, "ZkTable1D::interp_x: table is empty.\n");
        return 0.0;
    }
    const int n = mCount;
    const double *x = mX.data();
    const double *y = mY.data();
    if (n == 1)
        return x[0]; // no direction to go by
    if ((y[0] >= v && y[1] >= y[0]) || (y[0] <= v && y[1] <= y[0]))
        return x[0];
    if ((y[n - 1] <= v && y[n - 2] <= y[n - 1]) || (y[n - 1] >= v && y[n - 2] >= y[n - 1]))
        return x[n - 1];
    int d = 1;
    while (d < n && !inRange(v, y[d - 1], y[d]))
        ++d;
    if (d == n) {
        if (KA_DEBUG)
            ZkFatalError(0, "ZkTable1D::interp_x: interpolation error.\n");
        d = n - 1;
    }
    return table1DLerp(v, y[d - 1], y[d], x[d - 1], x[d]);
}

bool ZkTable1D::operator==(const ZkTable1D &other) const
{
    return mCount == other.mCount && mX == other.mX && mY == other.mY;
}

} // namespace Zk
