#include "api/collision/zkorientedcapsule.h"

#include <cfloat>
#include <cmath>

#include "api/collision/zkgeometrytools.h"

namespace Zk {

double OrientedCapsule::volume() const { return M_PI * mRadius * mRadius * (4.0 * mRadius / 3.0 + mLength); }

void OrientedCapsule::fitInOrientation(const ZkVector3 *points, int count, bool keepCentre)
{
    ZkVector3 &c = mTM.getRow(3);
    const ZkVector3 &a = mTM.getRow(2);
    if (!keepCentre) {
        ZkVector3 mean;
        for (int i = 0; i < count; ++i)
            mean += points[i];
        c = mean * (1.0 / count);
    }
    const double R = ZkGeometryTools::computeMaxDistanceToLine(points, count, c, a, nullptr, nullptr);
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (int i = 0; i < count; ++i) {
        const ZkVector3 r = points[i] - c;
        const double z = r.dot(a);
        // Measured across the axis, not as |r|^2 - z^2, whose cancellation
        // leaves an error of the order of rounding times |r|^2 in rho^2 and
        // of its square root in h when the points lie close to the axis.
        const double rho2 = (r - a * z).length2();
        // The cap centres must lie within h of the point along the axis.
        const double h = std::sqrt(std::fabs(R * R - rho2));
        lo = std::fmin(lo, z + h);
        hi = std::fmax(hi, z - h);
    }
    mRadius = R;
    if (keepCentre) {
        mLength = 2.0 * std::fmax(std::fabs(hi), std::fabs(lo));
    } else {
        c.addScaled(0.5 * (hi + lo), a);
        mLength = hi - lo;
    }
}

void OrientedCapsule::computeSmallestEnclosingPCA(const ZkVector3 *points, int count, bool keepCentre)
{
    double v[3][3], l[3];
    if (principalAxes(points, count, v, l, "OrientedCapsule")) {
        const ZkVector3 r2 = column(v, 0), r0 = column(v, 1);
        ZkVector3 r1;
        r1.cross(r2, r0);
        setAxesChecked(r0, r1, r2, "OrientedCapsule");
    }
    fitInOrientation(points, count, keepCentre);
}

ZkVector3 OrientedCapsule::rotationAxis(double *magnitude) const
{
    const ZkVector3 &c = mTM.getRow(3);
    const ZkVector3 &a = mTM.getRow(2);
    // The segment reaches the full length to each side of the centre.
    const ZkVector3 s0 = c - a * mLength, s1 = c + a * mLength;
    ZkVector3 sum;
    for (int i = 0; i < 3; ++i) {
        for (const ZkVector3 *p : {&mMaxPoints[i], &mMinPoints[i]}) {
            ZkVector3 foot, term;
            ZkGeometryTools::computeDistanceToLineSegment(*p, s0, s1, &foot);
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
