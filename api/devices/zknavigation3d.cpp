#include "api/devices/zknavigation3d.h"

namespace Zk {

Navigation3D::Navigation3D(const Navigation3D &other)
    : ZkDevice(other), mTranslation(other.mTranslation), mRotation(other.mRotation), mButtons(other.mButtons)
{
}

Navigation3D &Navigation3D::operator=(const Navigation3D &other)
{
    ZkDevice::operator=(other);
    mTranslation = other.mTranslation;
    mRotation = other.mRotation;
    mButtons = other.mButtons;
    return *this;
}

} // namespace Zk
