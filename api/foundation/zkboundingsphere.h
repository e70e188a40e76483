#ifndef ZKBOUNDINGSPHERE_H
#define ZKBOUNDINGSPHERE_H

#include "api/foundation/zkreal.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkBoundingBox;

// A sphere from its centre and radius (metres), grown by points, spheres and
// boxes. A negative radius means empty, and any expansion replaces an empty
// sphere. expandBy moves the centre to keep the sphere small; expandRadiusBy
// keeps the centre and only grows the radius.
class ZkBoundingSphere {
public:
    // The empty sphere: centre (0, 0, 0), radius −1.
    ZkBoundingSphere() : mRadius(-1.0) {}
    ZkBoundingSphere(const ZkVector3 &center, ZkReal radius) : mCenter(center), mRadius(radius) {}

    const ZkVector3 &getCenter() const { return mCenter; }
    ZkReal getRadius() const { return mRadius; }
    void set(const ZkVector3 &center, ZkReal radius)
    {
        mCenter = center;
        mRadius = radius;
    }

    // radius >= 0.
    bool isValid() const { return mRadius >= 0.0; }

    // Grows to include the point: with d = point − c and L = |d| > r, the
    // centre moves by d·(g/L) and the radius grows by g = (L − r)/2, so the
    // far side of the old sphere stays on the new one. An empty sphere becomes
    // the point with radius 0.
    void expandBy(const ZkVector3 &point);
    // Keeps the centre: radius = max(radius, |point − c|). An empty sphere
    // becomes the point with radius 0.
    void expandRadiusBy(const ZkVector3 &point);
    // The smallest sphere containing this and other. An empty other changes
    // nothing; an empty this becomes a copy of other.
    void expandBy(const ZkBoundingSphere &other);
    // Keeps the centre: radius = max(radius, |other c − c| + other r). An
    // empty other changes nothing; an empty this becomes a copy of other.
    void expandRadiusBy(const ZkBoundingSphere &other);
    // Grows to include the box: the box is extended by the point of the
    // sphere opposite each of its corners, and the sphere through that box's
    // corners is taken, or (when that one would not hold the old sphere) the
    // smallest sphere holding it and the old sphere. An invalid box changes
    // nothing; an empty sphere becomes the box's centre and radius.
    void expandBy(const ZkBoundingBox &box);
    // Keeps the centre and grows the radius to the farthest of the box's
    // corners. An invalid box changes nothing; an empty sphere becomes the
    // box's centre and radius.
    void expandRadiusBy(const ZkBoundingBox &box);

private:
    ZkVector3 mCenter;
    ZkReal mRadius;
};

} // namespace Zk

#endif
