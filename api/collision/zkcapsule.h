#ifndef ZKCAPSULE_H
#define ZKCAPSULE_H

#include "api/collision/zkgeometry.h"

namespace Zk {

// A segment of the given length (m) along the shape's z axis with
// hemispherical caps of the given radius (m); the collision module stores
// half the length. The radius must be positive and the length non-negative
// (0 gives a sphere), both finite. A refused size is reported ("ZkCapsule::
// ZkCapsule:size must be positive.\n", "ZkCapsule::setRadius:size must be
// positive.\n", "ZkCapsule::setLength:size must be positive.\n") as a fatal
// error in the debug configuration and a warning in the release one, and
// leaves a capsule without geometry (constructor) or the size unchanged.
class ZkCapsule : public ZkGeometry {
    ZK_DECLARE_CLASS_TYPE(ZkCapsule, 300, ZkGeometry)

public:
    ZkCapsule(double radius, double length);

    const char *getClassName() const override { return "ZkCapsule"; }
    ZkGeometry *clone() override;

    void setRadius(double radius);
    double getRadius() const;
    void setLength(double length);
    // The full length of the axis segment.
    double getLength() const;
    // setRadius(v[0]), then setLength(v[1]).
    void setDimensions(const ZkVector3 &v) override;
};

} // namespace Zk

#endif
