#include "api/collision/zkcapsule.h"

#include "kcd/src/primitives/kcdcapsule.h"

namespace Zk {

ZkCapsule::ZkCapsule(double radius, double length)
{
    const char *text = "ZkCapsule::ZkCapsule:size must be positive.\n";
    if (!_checkSize(radius, false, text) || !_checkSize(length, true, text))
        return;
    mLokcGeometry = LokcCapsuleCreate(radius, length);
    if (!mLokcGeometry)
        _reportOutOfMemory("ZkCapsule::ZkCapsule:out of memory\n");
}

ZkGeometry *ZkCapsule::clone() { return new ZkCapsule(getRadius(), getLength()); }

void ZkCapsule::setRadius(double radius)
{
    if (!_checkSize(radius, false, "ZkCapsule::setRadius:size must be positive.\n") || !mLokcGeometry)
        return;
    LokcCapsuleSetRadius(mLokcGeometry, radius);
    _invalidateMassProperties();
}

double ZkCapsule::getRadius() const { return mLokcGeometry ? LokcCapsuleGetRadius(mLokcGeometry) : 0.0; }

void ZkCapsule::setLength(double length)
{
    if (!_checkSize(length, true, "ZkCapsule::setLength:size must be positive.\n") || !mLokcGeometry)
        return;
    LokcCapsuleSetLength(mLokcGeometry, length);
    _invalidateMassProperties();
}

double ZkCapsule::getLength() const { return mLokcGeometry ? 2.0 * LokcCapsuleGetHalfLength(mLokcGeometry) : 0.0; }

void ZkCapsule::setDimensions(const ZkVector3 &v)
{
    setRadius(v[0]);
    setLength(v[1]);
}

} // namespace Zk
