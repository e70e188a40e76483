#ifndef ZKDEVICESUBSCRIBER_H
#define ZKDEVICESUBSCRIBER_H

namespace Zk {

class ZkDevice;

// A receiver of raw device input: the device, the source number, the control
// code (after the joystick's remapping) and the value. The kind is not passed.
class ZkDeviceSubscriber {
public:
    virtual ~ZkDeviceSubscriber() {}
    virtual void notify(ZkDevice *device, int source, int code, float value) = 0;
};

} // namespace Zk

#endif
