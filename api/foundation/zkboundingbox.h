#ifndef ZKBOUNDINGBOX_H
#define ZKBOUNDINGBOX_H

#include "api/foundation/zkreal.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkBoundingSphere;

// An axis-aligned box from its min and max corners (metres), grown by points,
// boxes and spheres. The default box is empty: min = (+M, +M, +M) and
// max = (−M, −M, −M), M the largest finite double, so that any expansion
// replaces it. A box is valid when min <= max on all three axes.
class ZkBoundingBox {
public:
    // The empty box.
    ZkBoundingBox();
    ZkBoundingBox(const ZkVector3 &min, const ZkVector3 &max) : mMin(min), mMax(max) {}
    ZkBoundingBox(const ZkBoundingBox &other) = default;
    ZkBoundingBox &operator=(const ZkBoundingBox &other) = default;

    const ZkVector3 &getMin() const { return mMin; }
    const ZkVector3 &getMax() const { return mMax; }
    void set(const ZkVector3 &min, const ZkVector3 &max)
    {
        mMin = min;
        mMax = max;
    }

    // min <= max on every axis.
    bool isValid() const { return mMin[0] <= mMax[0] && mMin[1] <= mMax[1] && mMin[2] <= mMax[2]; }

    // Component-wise min and max with the point (a NaN component changes nothing).
    void expandBy(const ZkVector3 &point)
    {
        mMin.minimize(point);
        mMax.maximize(point);
    }
    // Per axis, min with the other min and max with the other max; an empty
    // box changes nothing.
    void expandBy(const ZkBoundingBox &other)
    {
        mMin.minimize(other.mMin);
        mMax.maximize(other.mMax);
    }
    // Per axis, min with c − r and max with c + r. An empty sphere (negative
    // radius) changes nothing.
    void expandBy(const ZkBoundingSphere &sphere);

    // max − min.
    ZkVector3 getBBSize() const { return mMax - mMin; }
    // (min + max)·0.5.
    ZkVector3 center() const { return (mMin + mMax) * 0.5; }
    // |max − min|²·0.25, and its square root: the radius of the sphere
    // through the corners.
    ZkReal radius2() const { return (mMax - mMin).length2() * 0.25; }
    ZkReal radius() const;
    // Corner i: x from max when bit 0 of i is set (else min), y from max when
    // bit 1 is set, z from max when bit 2 is set.
    ZkVector3 corner(unsigned i) const
    {
        return ZkVector3((i & 1) ? mMax[0] : mMin[0], (i & 2) ? mMax[1] : mMin[1], (i & 4) ? mMax[2] : mMin[2]);
    }

private:
    ZkVector3 mMin;
    ZkVector3 mMax;
};

} // namespace Zk

#endif
