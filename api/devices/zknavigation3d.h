#ifndef ZKNAVIGATION3D_H
#define ZKNAVIGATION3D_H

#include "api/devices/zkdevice.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

// A 3D navigation device: a translation, a rotation and buttons, all written
// by the host's derived device (the library writes none of them). Its
// notifications are the base device's.
class Navigation3D : public ZkDevice {
public:
    Navigation3D() {}
    // Copies translation, rotation and buttons; see ZkDevice for the
    // subscriptions.
    Navigation3D(const Navigation3D &other);
    Navigation3D &operator=(const Navigation3D &other);
    ~Navigation3D() override {}

    eDeviceType getType() const override { return kNavigation3D; }

    const ZkVector3 &getTranslation() const { return mTranslation; }
    const ZkVector3 &getRotation() const { return mRotation; }
    const ZkArray<bool> &getButtons() const { return mButtons; }

protected:
    ZkVector3 mTranslation;
    ZkVector3 mRotation;
    ZkArray<bool> mButtons;
};

} // namespace Zk

#endif
