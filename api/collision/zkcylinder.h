#ifndef ZKCYLINDER_H
#define ZKCYLINDER_H

#include "api/collision/zkgeometry.h"

namespace Zk {

// A cylinder about the shape's z axis, centred on its origin, of the given
// radius and full height (m); the collision module stores half the height.
// Sizes must be positive and finite; a refused size is reported
// ("ZkCylinder::ZkCylinder:size must be positive.\n", "ZkCylinder::setRadius:
// size must be positive.\n", "ZkCylinder::setHeight:size must be
// positive.\n") as a fatal error in the debug configuration and a warning in
// the release one, and leaves a cylinder without geometry (constructor) or
// the size unchanged.
//
// A new cylinder accepts edge contacts up to the edge cosine 0.98 (single
// precision, 0.9800000190734863) and culls contacts at its flat edge.
class ZkCylinder : public ZkGeometry {
    ZK_DECLARE_CLASS_TYPE(ZkCylinder, 302, ZkGeometry)

public:
    ZkCylinder(double radius, double height);

    const char *getClassName() const override { return "ZkCylinder"; }
    // A new cylinder of this radius and height; the edge cosine and the cull
    // flag take their defaults again.
    ZkGeometry *clone() override;

    void setRadius(double radius);
    double getRadius() const;
    void setHeight(double height);
    double getHeight() const;
    // The cosine limit of edge contacts in the cylinder pair tests.
    void setMaxEdgeCosForEdgeContact(double cosine);
    double getMaxEdgeCosForEdgeContact() const;
    // Whether the pair tests may cull contacts at the flat edge.
    void setCullContactAtFlatEdge(bool cull);
    bool getCullContactAtFlatEdge() const;
    // setRadius(v[0]), then setHeight(v[1]).
    void setDimensions(const ZkVector3 &v) override;

    // Fits the cylinder around the points: placement (in and out, in the
    // points' frame) gives the starting axis (row 2) and, with keepCentre,
    // the centre kept (row 3); it receives the fitted placement and the
    // cylinder the fitted radius or height. lockOrientation keeps the axis; otherwise the
    // fit starts from the principal axes and turns the axis to shrink the
    // volume. A radius or height below 1e-14 warns ("ZkCylinder::computeSmallestEnclosing:
    // computed cylinder dimensions invalid. enforcing minimum dimensions.\n")
    // and becomes 1e-14. Nothing changes, with a warning, for a count of 0 or
    // less, a null array or placement, a non-finite point, a placement that
    // is not rigid, or a fit that overflowed.
    void computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *placement, bool lockOrientation,
                                  bool keepCentre);
    void computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *placement, bool lockOrientation,
                                  bool keepCentre);
    // The form with locked axes: 2 and 3 lock the orientation, -1 frees it;
    // any other value warns "ZkCylinder::computeSmallestEnclosing: locking axis
    // <value> is not supported.\n" and changes nothing.
    void computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *placement,
                                  eSmallestEnclosingLockedAxes locked, bool keepCentre) override;
    void computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *placement,
                                  eSmallestEnclosingLockedAxes locked, bool keepCentre) override;
};

} // namespace Zk

#endif
