/*
 * Fits a cylinder, with placement row 2 as its axis, around a point set. fitInOrientation can keep
 * the centre, taking the height from the axial extremes and the radius from the largest distance
 * to the axis. Otherwise it moves the centre to the middle of the three projection ranges and
 * calls refine, which slides the centre across the axis to cut the radius.
 * computeSmallestEnclosingPCA first picks the axis from the principal variances. rotationAxis
 * reads the extreme points stored by computeExtremes, and only a fit without keepCentre refreshes
 * those of axes 0 and 1.
 */
#include "api/collision/zkorientedcylinder.h"

#include <cfloat>
#include <cmath>

#include "api/collision/zkgeometrytools.h"

namespace Zk {

double OrientedCylinder::volume() const { return M_PI * mRadius * mRadius * mLength; }

void OrientedCylinder::refine(const ZkVector3 *points, int count)
{
    const ZkVector3 &a = mTM.getRow(2);
    ZkVector3 &c = mTM.getRow(3);
    const double start = mRadius;
    double f = 0.5, best = DBL_MAX;
    ZkVector3 fallback = c;
    for (int step = 0; step < kIterations; ++step) {
        ZkVector3 far, foot;
        const double d = ZkGeometryTools::computeMaxDistanceToLine(points, count, c, a, &far, &foot);
        const double e = d - start;
        if (e < kMinimumDimension)
            break;
        // A strictly smaller excess resets the step factor to 0.5, while an equal one keeps it.
        // Example: with start 1, d 1.2 and f 0.5, the centre moves 0.2 * 0.5 / 1.2 times far -
        // foot, which has length 1.2, so it moves 0.1 toward the farthest point.
        if (e <= best) {
            if (e < best)
                f = 0.5;
            fallback = c;
            best = e;
            // A step of f times the excess toward the farthest point, across
            // the axis (far - foot is perpendicular to it).
            c.addScaled(e * f / d, far - foot);
        } else {
            // A step that made the excess grow is undone and then tried again at half the size.
            c = fallback;
            f *= 0.5;
        }
    }
    // The last step was never checked, so if it worsened the fit the best centre seen is put back.
    if (ZkGeometryTools::computeMaxDistanceToLine(points, count, c, a, nullptr, nullptr) - start > best)
        c = fallback;
    mRadius = ZkGeometryTools::computeMaxDistanceToLine(points, count, c, a, nullptr, nullptr);
}

void OrientedCylinder::fitInOrientation(const ZkVector3 *points, int count, bool keepCentre)
{
    double hi[3], lo[3];
    if (keepCentre) {
        const ZkVector3 &c = mTM.getRow(3);
        computeExtremes(points, count, 2, &hi[2], &lo[2]);
        const double cd = c.dot(mTM.getRow(2));
        // Example: axial extremes of 3 and -1, with the centre projecting to 0, give a height of 2
        // * 3 = 6.
        mLength = 2.0 * std::fmax(std::fabs(hi[2] - cd), std::fabs(lo[2] - cd));
        mRadius = ZkGeometryTools::computeMaxDistanceToLine(points, count, c, mTM.getRow(2), nullptr, nullptr);
        return;
    }
    ZkVector3 centre;
    for (int i = 0; i < 3; ++i) {
        computeExtremes(points, count, i, &hi[i], &lo[i]);
        centre.addScaled(0.5 * (hi[i] + lo[i]), mTM.getRow(i));
    }
    mTM.getRow(3) = centre;
    mLength = hi[2] - lo[2];
    mRadius = 0.5 * std::fmax(hi[0] - lo[0], hi[1] - lo[1]);
    refine(points, count);
}

void OrientedCylinder::computeSmallestEnclosingPCA(const ZkVector3 *points, int count, bool keepCentre)
{
    double v[3][3], l[3];
    if (principalAxes(points, count, v, l, "OrientedCylinder")) {
        // The axis is the eigenvector whose value stands apart from the
        // closest pair: a cylinder's two cross-section variances are equal.
        const double d01 = std::fabs(l[0] - l[1]), d02 = std::fabs(l[0] - l[2]), d12 = std::fabs(l[1] - l[2]);
        int k;
        // Example: values (5, 1, 1) give d01 = d02 = 4 and d12 = 0, so k = 0. Values (3, 3, 1)
        // give d01 = 0 and d02 = d12 = 2, so k = 2.
        if (d02 > d01)
            k = d01 < d12 ? 2 : 0;
        else
            k = d12 > d02 ? 1 : 0;
        const ZkVector3 r2 = column(v, k), r0 = column(v, (k + 1) % 3);
        ZkVector3 r1;
        r1.cross(r2, r0);
        setAxesChecked(r0, r1, r2, "OrientedCylinder");
    }
    fitInOrientation(points, count, keepCentre);
}

ZkVector3 OrientedCylinder::rotationAxis(double *magnitude) const
{
    const ZkVector3 &c = mTM.getRow(3);
    ZkVector3 sum;
    for (int i = 0; i < 3; ++i) {
        for (const ZkVector3 *p : {&mMaxPoints[i], &mMinPoints[i]}) {
            ZkVector3 foot, term;
            ZkGeometryTools::computeDistanceToLine(*p, c, mTM.getRow(2), &foot);
            term.cross(*p - foot, *p - c);
            sum += term;
        }
    }
    *magnitude = sum.length();
    if (*magnitude > kMinimumDimension)
        sum *= 1.0 / *magnitude;
    return sum;
}

} // namespace Zk
