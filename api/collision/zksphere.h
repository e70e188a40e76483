#ifndef ZKSPHERE_H
#define ZKSPHERE_H

#include "api/collision/zkgeometry.h"

namespace Zk {

// A sphere centred on its origin. The radius (m) must be positive and
// finite; a refused radius is reported ("ZkSphere::ZkSphere:radius must be
// positive.\n", "ZkSphere::setRadius:radius must be positive.\n") as a fatal
// error in the debug configuration and a warning in the release one, and
// leaves a sphere without geometry (constructor) or the radius unchanged.
class ZkSphere : public ZkGeometry {
    ZK_DECLARE_CLASS_TYPE(ZkSphere, 305, ZkGeometry)

public:
    explicit ZkSphere(double radius);

    const char *getClassName() const override { return "ZkSphere"; }
    ZkGeometry *clone() override;

    void setRadius(double radius);
    // 0 for a sphere without geometry.
    double getRadius() const;
    // setRadius(v[0]).
    void setDimensions(const ZkVector3 &v) override { setRadius(v[0]); }

    // Fits the sphere around the points: with keepCentre the centre stays at
    // placement's row 3 and the radius is the largest distance to a point;
    // otherwise the minimal enclosing sphere (MinSphere; its shuffle draws
    // from ZkRandomSym). The radius is set and placement's translation
    // becomes the centre; its rotation is left alone. A radius below 1e-14
    // warns ("ZkSphere::computeSmallestEnclosing: computed sphere radius
    // invalid. enforcing minimum radius.\n") and becomes 1e-14. Nothing
    // changes, with a warning, for a count of 0 or less, a null array or
    // placement, a non-finite point, a placement that is not rigid, or a fit
    // that overflowed; a failed MinSphere keeps the centre and the radius.
    void computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *placement, bool keepCentre);
    void computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *placement, bool keepCentre);
    // The form with locked axes: any value but -1 warns "ZkSphere::
    // computeSmallestEnclosing: locking axes is not supported.\n" and
    // changes nothing.
    void computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *placement,
                                  eSmallestEnclosingLockedAxes locked, bool keepCentre) override;
    void computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *placement,
                                  eSmallestEnclosingLockedAxes locked, bool keepCentre) override;

protected:
    // The largest distance from centre to a point (at least 1e-14, with the
    // warning "ZkSphere::_computeSmallestEnclosingRadius: computed sphere
    // radius invalid. enforcing minimum radius.\n" below it).
    static double _computeSmallestEnclosingRadius(const ZkVector3 *points, int count, const ZkVector3 &centre);
};

} // namespace Zk

#endif
