#include "api/foundation/zkboundingsphere.h"

#include <cmath>

#include "api/foundation/zkboundingbox.h"

namespace Zk {

void ZkBoundingSphere::expandBy(const ZkVector3 &point)
{
    if (!isValid()) {
        set(point, 0.0);
        return;
    }
    const ZkVector3 d = point - mCenter;
    const ZkReal length = d.length();
    if (length > mRadius) {
        const ZkReal grow = 0.5 * (length - mRadius);
        mCenter.addScaled(grow / length, d);
        mRadius += grow;
    }
}

void ZkBoundingSphere::expandRadiusBy(const ZkVector3 &point)
{
    if (!isValid()) {
        set(point, 0.0);
        return;
    }
    const ZkReal length = (point - mCenter).length();
    if (length > mRadius)
        mRadius = length;
}

void ZkBoundingSphere::expandBy(const ZkBoundingSphere &other)
{
    if (!other.isValid())
        return;
    if (!isValid()) {
        *this = other;
        return;
    }
    const ZkReal length = (mCenter - other.mCenter).length();
    if (other.mRadius + length <= mRadius)
        return; // other inside this
    if (other.mRadius >= length + mRadius) {
        *this = other; // this inside other
        return;
    }
    // Here length > 0: with length 0 one sphere holds the other.
    const ZkReal radius = 0.5 * (other.mRadius + length + mRadius);
    mCenter.addScaled((radius - mRadius) / length, other.mCenter - mCenter);
    mRadius = radius;
}

void ZkBoundingSphere::expandRadiusBy(const ZkBoundingSphere &other)
{
    if (!other.isValid())
        return;
    if (!isValid()) {
        *this = other;
        return;
    }
    const ZkReal reach = (other.mCenter - mCenter).length() + other.mRadius;
    if (reach > mRadius)
        mRadius = reach;
}

void ZkBoundingSphere::expandBy(const ZkBoundingBox &box)
{
    if (!box.isValid())
        return;
    if (!isValid()) {
        set(box.center(), box.radius());
        return;
    }
    ZkBoundingBox grown = box;
    for (unsigned i = 0; i < 8; ++i) {
        const ZkVector3 d = box.corner(i) - mCenter;
        const ZkReal length = d.length();
        // A corner at the centre has no opposite point; the corner itself is
        // already in the box.
        if (length > 0.0)
            grown.expandBy(mCenter - d * (mRadius / length));
    }
    // The sphere through the grown box's corners holds the box, but not always
    // the old sphere (a small box inside the sphere, off its centre, gives a
    // smaller sphere): the smallest sphere holding both is then taken, which
    // is the sphere through the corners itself whenever that holds the old one.
    expandBy(ZkBoundingSphere(grown.center(), grown.radius()));
}

void ZkBoundingSphere::expandRadiusBy(const ZkBoundingBox &box)
{
    if (!box.isValid())
        return;
    if (!isValid()) {
        set(box.center(), box.radius());
        return;
    }
    for (unsigned i = 0; i < 8; ++i)
        expandRadiusBy(box.corner(i));
}

} // namespace Zk
