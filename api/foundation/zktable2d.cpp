#include "api/foundation/zktable2d.h"

#include "api/foundation/zkmessages.h"
#include "api/foundation/zktable1d.h"
#include "kaglobals/include/kaconfig.h"

namespace Zk {

namespace {

double table2DLerp(double v, double a, double b, double fa, double fb) { return fa + (v - a) * (fb - fa) / (b - a); }

bool table2DFill(ZkArray<double> &array, const double *values, size_t n)
{
    array.clear();
    array.insert(array.end(), values, values + n);
    if (array.size() == n)
        return true;
    array.clear();
    return false;
}

// The smallest i in [1, n) with v <= grid[i], or n − 1 when there is none
// (only a NaN v, or a grid that does not increase, gets there).
int segmentOf(const double *grid, int n, double v)
{
    for (int i = 1; i < n; ++i)
        if (v <= grid[i])
            return i;
    return n - 1;
}

} // namespace

ZkTable2D::ZkTable2D(int nx, int ny, const double *x, const double *y, const double *z) { set(nx, ny, x, y, z); }

ZkTable2D::ZkTable2D(const ZkTable2D &other) : mX(other.mX), mY(other.mY), mZ(other.mZ), mNx(other.mNx), mNy(other.mNy)
{
    if (mX.size() != other.mX.size() || mY.size() != other.mY.size() || mZ.size() != other.mZ.size())
        clear(); // a copy that could not get its memory (the array warned)
}

ZkTable2D &ZkTable2D::operator=(const ZkTable2D &other)
{
    if (this == &other)
        return *this;
    mX = other.mX;
    mY = other.mY;
    mZ = other.mZ;
    mNx = other.mNx;
    mNy = other.mNy;
    if (mX.size() != other.mX.size() || mY.size() != other.mY.size() || mZ.size() != other.mZ.size())
        clear();
    return *this;
}

ZkTable2D::~ZkTable2D() = default;

void ZkTable2D::clear()
{
    mNx = 0;
    mNy = 0;
    mX.clear();
    mY.clear();
    mZ.clear();
}

void ZkTable2D::set(int nx, int ny, const double *x, const double *y, const double *z)
{
    if (nx < 0 || ny < 0) {
        ZkWarning(0, "ZkTable2D::set: negative grid size %d x %d; the table is unchanged.\n", nx, ny);
        return;
    }
    const size_t count = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    if ((nx > 0 && !x) || (ny > 0 && !y) || (count > 0 && !z)) {
        ZkWarning(0, "ZkTable2D::set: null grid or z values for %d x %d points; the table is unchanged.\n", nx, ny);
        return;
    }
    mNx = nx;
    mNy = ny;
    if (!table2DFill(mX, x, static_cast<size_t>(nx)) || !table2DFill(mY, y, static_cast<size_t>(ny)) ||
        !table2DFill(mZ, z, count)) {
        clear();
        return;
    }
    checkVector();
}

void ZkTable2D::checkVector() const
{
    if (!KA_DEBUG)
        return;
    for (int i = 0; i + 1 < mNx; ++i)
        if (!(mX[i + 1] > mX[i]))
            ZkFatalError(0, "ZkTable2D::checkVector: must have x[i] < x[i+1].\n");
    for (int j = 0; j + 1 < mNy; ++j)
        if (!(mY[j + 1] > mY[j]))
            ZkFatalError(0, "ZkTable2D::checkVector: must have y[i] < y[i+1].\n");
}

double ZkTable2D::interp_z(double x, double y) const
{
    if (empty()) {
        if (KA_DEBUG)
            ZkFatalError(0, "ZkTable2D::interp_z: table is empty.\n");
        return 0.0;
    }
    const double *gx = mX.data();
    const double *gy = mY.data();
    // At or beyond the ends of the x grid: the 1-D lookup of the boundary row
    // along y. A NaN x takes the last row, as a NaN takes the last value in 1-D.
    if (x <= gx[0])
        return implementation::lookupClamped(mNy, gy, zrow(0), y);
    if (!(x < gx[mNx - 1]))
        return implementation::lookupClamped(mNy, gy, zrow(mNx - 1), y);
    // Here nx >= 2 and x[i−1] < x <= x[i].
    const int i = segmentOf(gx, mNx, x);
    // Beyond the y grid: the boundary column along x (a NaN y the last one).
    if (y <= gy[0])
        return table2DLerp(x, gx[i - 1], gx[i], zval(i - 1, 0), zval(i, 0));
    if (!(y < gy[mNy - 1]))
        return table2DLerp(x, gx[i - 1], gx[i], zval(i - 1, mNy - 1), zval(i, mNy - 1));
    const int j = segmentOf(gy, mNy, y);
    const double low = table2DLerp(x, gx[i - 1], gx[i], zval(i - 1, j - 1), zval(i, j - 1));
    const double high = table2DLerp(x, gx[i - 1], gx[i], zval(i - 1, j), zval(i, j));
    return table2DLerp(y, gy[j - 1], gy[j], low, high);
}

} // namespace Zk
