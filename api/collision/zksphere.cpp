#include "api/collision/zksphere.h"

#include "kcd/src/primitives/kcdsphere.h"

namespace Zk {

ZkSphere::ZkSphere(double radius)
{
    if (!_checkSize(radius, false, "ZkSphere::ZkSphere:radius must be positive.\n"))
        return;
    mLokcGeometry = LokcSphereCreate(radius);
    if (!mLokcGeometry)
        _reportOutOfMemory("ZkSphere::ZkSphere:out of memory\n");
}

ZkGeometry *ZkSphere::clone() { return new ZkSphere(getRadius()); }

void ZkSphere::setRadius(double radius)
{
    if (!_checkSize(radius, false, "ZkSphere::setRadius:radius must be positive.\n") || !mLokcGeometry)
        return;
    LokcSphereSetRadius(mLokcGeometry, radius);
    _invalidateMassProperties();
}

double ZkSphere::getRadius() const { return mLokcGeometry ? LokcSphereGetRadius(mLokcGeometry) : 0.0; }

} // namespace Zk
