/*
 * Holds the steps shared by the oriented fitting volumes: a zero default rotation axis, turning
 * the axes, recording the extreme points per axis, principal component analysis that warns on
 * failure, and setting the axes with a fallback to identity. It also has the input checks that run
 * before any fit.
 */
#include "api/collision/zkorientedvolume.h"

#include <cmath>

#include "api/collision/zkgeometrytools.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

ZkVector3 OrientedVolume::rotationAxis(double *magnitude) const
{
    *magnitude = 0.0;
    return ZkVector3();
}

void OrientedVolume::rotateAxes(const ZkVector3 &u, double angle)
{
    // Rodrigues' rotation is applied to each of rows 0-2. u must be a unit vector, and row 3, the
    // centre, stays where it is.
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 3; ++i) {
        const ZkVector3 v = mTM.getRow(i);
        ZkVector3 uxv;
        uxv.cross(u, v);
        mTM.getRow(i) = v * c + uxv * s + u * (u.dot(v) * (1.0 - c));
    }
}

void OrientedVolume::computeExtremes(const ZkVector3 *points, int count, int i, double *maxDot, double *minDot)
{
    // The extreme points are stored in mMaxPoints[i] and mMinPoints[i], where rotationAxis reads
    // them later.
    ZkGeometryTools::computeExtremalVertices(points, count, mTM.getRow(i), &mMaxPoints[i], &mMinPoints[i], maxDot,
                                             minDot);
}

bool OrientedVolume::principalAxes(const ZkVector3 *points, int count, double vectors[3][3], double values[3],
                                   const char *className)
{
    double cov[3][3];
    if (ZkGeometryTools::performPrincipalComponentAnalysis(points, count, vectors, values, cov, nullptr))
        return true;
    ZkWarning(0, "%s::computeSmallestEnclosingPCA: could not perform eigenvector decomposition of covariance matrix.\n",
              className);
    return false;
}

void OrientedVolume::setAxesChecked(const ZkVector3 &r0, const ZkVector3 &r1, const ZkVector3 &r2,
                                    const char *className)
{
    // The rotation is built on a copy, so mTM only changes after it has been checked. The centre
    // row is kept in either case.
    ZkTransform t = mTM;
    t.setRotation(r0, r1, r2);
    if (!t.isValid()) {
        ZkWarning(0, "%s::computeSmallestEnclosingPCA: computed transformation matrix is invalid. Falling back to "
                     "identity.\n",
                  className);
        t.setRotation(ZkVector3(1, 0, 0), ZkVector3(0, 1, 0), ZkVector3(0, 0, 1));
    }
    mTM = t;
}

bool allFinite(const double *values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

bool checkEnclosingInput(const char *className, const ZkVector3 *points, int count, const ZkTransform *placement)
{
    // The checks run in this order, so a count of 0 with a null array warns about the count.
    if (count <= 0) {
        ZkWarning(0, "%s::computeSmallestEnclosing: insufficient number of points (%d) specified.\n", className,
                  count);
        return false;
    }
    if (!points) {
        ZkWarning(0, "%s::computeSmallestEnclosing: null point array.\n", className);
        return false;
    }
    if (!placement) {
        ZkWarning(0, "%s::computeSmallestEnclosing: null transform.\n", className);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(points[i][0]) || !std::isfinite(points[i][1]) || !std::isfinite(points[i][2])) {
            ZkWarning(0, "%s::computeSmallestEnclosing: point %d is not finite.\n", className, i);
            return false;
        }
    }
    // All 16 entries must be finite before isValid is asked whether the transform is rigid.
    if (!allFinite(placement->data(), 16) || !placement->isValid()) {
        ZkWarning(0, "%s::computeSmallestEnclosing: transform is not a rigid transformation.\n", className);
        return false;
    }
    return true;
}

} // namespace Zk
