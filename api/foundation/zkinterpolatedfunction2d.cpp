/*
 * Collects samples into two parallel arrays and triangulates the point array in place with
 * ZkDelaunayTriangulation2d on build. get locates the query in a triangle and blends the three
 * corner values with barycentric weights. The triangulation reads mPoints.data() directly, so the
 * point array must not change after a successful build. For the same reason each copy gets a fresh
 * triangulation over its own array.
 */
#include "api/foundation/zkinterpolatedfunction2d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "api/foundation/zkinrange.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

ZkInterpolatedFunction2d::ZkInterpolatedFunction2d()
    : ZkInterpolatedFunction2d(-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX)
{
}

ZkInterpolatedFunction2d::ZkInterpolatedFunction2d(double minX, double maxX, double minY, double maxY)
    : mBuilt(false), mMinX(minX), mMaxX(maxX), mMinY(minY), mMaxY(maxY),
      mTriangulation(new ZkDelaunayTriangulation2d)
{
}

ZkInterpolatedFunction2d::ZkInterpolatedFunction2d(const ZkInterpolatedFunction2d &other)
    : mBuilt(false), mMinX(other.mMinX), mMaxX(other.mMaxX), mMinY(other.mMinY), mMaxY(other.mMaxY),
      mPoints(other.mPoints), mValues(other.mValues), mTriangulation(new ZkDelaunayTriangulation2d)
{
    // The copy cannot share other's triangulation, which indexes other's point array, so it is
    // rebuilt here over the copied points.
    if (other.mBuilt)
        build();
}

ZkInterpolatedFunction2d &ZkInterpolatedFunction2d::operator=(const ZkInterpolatedFunction2d &other)
{
    if (this == &other)
        return *this;
    mMinX = other.mMinX;
    mMaxX = other.mMaxX;
    mMinY = other.mMinY;
    mMaxY = other.mMaxY;
    copySamples(other);
    // The old triangulation was built over the point array that copySamples has just replaced. The
    // new one starts unbuilt; if operator new yields null, build and get see the null pointer and
    // fail.
    delete mTriangulation;
    mTriangulation = new ZkDelaunayTriangulation2d;
    mBuilt = false;
    if (other.mBuilt)
        build();
    return *this;
}

ZkInterpolatedFunction2d::~ZkInterpolatedFunction2d() { delete mTriangulation; }

// The arrays keep their sizes equal even when memory runs out mid-copy.
void ZkInterpolatedFunction2d::copySamples(const ZkInterpolatedFunction2d &other)
{
    mPoints = other.mPoints;
    mValues = other.mValues;
    size_t n = std::min(mPoints.size(), mValues.size());
    mPoints.resize(n);
    mValues.resize(n);
}

void ZkInterpolatedFunction2d::add(double x, double y, double z)
{
    // Appending could reallocate mPoints, which the built triangulation reads in place.
    if (mBuilt) {
        ZkWarning(0, "ZkInterpolatedFunction2d::add: table already built. Added data will not be considered.\n");
        return;
    }
    if (!inRange(x, mMinX, mMaxX) || !inRange(y, mMinY, mMaxY)) {
        ZkWarning(0, "ZkInterpolatedFunction2d::add: coordinates out of range.\n");
        return;
    }
    if (!std::isfinite(z)) {
        ZkWarning(0, "ZkInterpolatedFunction2d::add: the value is not finite.\n");
        return;
    }
    size_t n = mPoints.size();
    mPoints.push_back(ZkVector2(x, y));
    // An unchanged size after push_back means the append failed. A failed value append then
    // removes its point, so both arrays keep the same length.
    if (mPoints.size() == n)
        return; // out of memory, reported by the array
    mValues.push_back(z);
    if (mValues.size() == n)
        mPoints.pop_back();
}

bool ZkInterpolatedFunction2d::build()
{
    if (mBuilt) {
        ZkWarning(0, "ZkInterpolatedFunction2d::build: table already built.\n");
        return true;
    }
    // mTriangulation is null when its allocation failed, and mBuilt is set only on success.
    if (mTriangulation && mTriangulation->build(int(mPoints.size()), mPoints.data())) {
        mBuilt = true;
        return true;
    }
    ZkWarning(0, "ZkInterpolatedFunction2d::build: an error occurred while trying to build the triangulation.\n");
    return false;
}

double ZkInterpolatedFunction2d::get(double x, double y) const
{
    if (std::isnan(x) || std::isnan(y)) {
        ZkWarning(0, "ZkInterpolatedFunction2d::get: coordinates are not numbers.\n");
        return 0.0;
    }
    // Clamped to the rectangle as add accepts it: each pair in either order.
    if (!inRange(x, mMinX, mMaxX) || !inRange(y, mMinY, mMaxY)) {
        // Example: with minX = 10 and maxX = 0, x = 12 becomes max(0, min(12, 10)) = 10. An
        // infinite x becomes the nearer bound.
        x = std::max(std::min(mMinX, mMaxX), std::min(x, std::max(mMinX, mMaxX)));
        y = std::max(std::min(mMinY, mMaxY), std::min(y, std::max(mMinY, mMaxY)));
    }
    int ids[3] = {-1, -1, -1};
    ZkVector2 p(x, y);
    if (mTriangulation)
        mTriangulation->locatePointInTriangulation(p, ids, nullptr, nullptr, nullptr);
    // A −1 corner means no triangle was found (nothing built, or a corner Qhull could not name),
    // so the value is 0.
    if (ids[0] < 0 || ids[1] < 0 || ids[2] < 0)
        return 0.0;
    double w0, w1, w2;
    ZkDelaunayTriangulation2d::computeBarycentricCoords(mPoints[size_t(ids[0])], mPoints[size_t(ids[1])],
                                                        mPoints[size_t(ids[2])], p, &w0, &w1, &w2);
    return w0 * mValues[size_t(ids[0])] + w1 * mValues[size_t(ids[1])] + w2 * mValues[size_t(ids[2])];
}

} // namespace Zk
