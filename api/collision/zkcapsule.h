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

    // Fits the capsule around the points: placement (in and out, in the
    // points' frame) gives the starting axis (row 2) and, with keepCentre,
    // the centre kept (row 3); it receives the fitted placement and the
    // capsule the fitted radius or length. lockOrientation keeps the axis; otherwise the
    // fit starts from the principal axes and turns the axis to shrink the
    // volume. A radius or length below 1e-14 warns ("ZkCapsule::computeSmallestEnclosing:
    // computed capsule dimensions invalid. enforcing minimum dimensions.\n")
    // and becomes 1e-14. Nothing changes, with a warning, for a count of 0 or
    // less, a null array or placement, a non-finite point, a placement that
    // is not rigid, or a fit that overflowed.
    void computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *placement, bool lockOrientation,
                                  bool keepCentre);
    void computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *placement, bool lockOrientation,
                                  bool keepCentre);
    // The form with locked axes: 2 and 3 lock the orientation, -1 frees it;
    // any other value warns "ZkCapsule::computeSmallestEnclosing: locking axis
    // <value> is not supported.\n" and changes nothing.
    void computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *placement,
                                  eSmallestEnclosingLockedAxes locked, bool keepCentre) override;
    void computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *placement,
                                  eSmallestEnclosingLockedAxes locked, bool keepCentre) override;
};

} // namespace Zk

#endif
