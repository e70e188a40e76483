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
};

} // namespace Zk

#endif
