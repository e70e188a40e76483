#ifndef ZKDEVICEMANAGER_H
#define ZKDEVICEMANAGER_H

#include "api/devices/zkdevice.h"
#include "api/foundation/zkarray.h"

namespace Zk {

// The process-wide registry of the host's input devices. The host adds its
// devices, subscribes receivers by device kind (ZkDevice::eDeviceType)
// rather than by device, and calls update once per frame so that joysticks
// and 3D navigation devices poll their hardware. Every subscription made
// through the manager is remembered and applied to devices of its kind added
// later, and withdrawn from a device that is removed.
//
// The manager owns neither devices nor subscribers: the host removes a
// subscriber (removeSubscriber(s)) and a device before destroying them. No
// operation reports a message; null devices and subscribers are ignored, and
// removing what is not registered changes nothing. Used from the host's
// thread, between steps; nothing inside the library calls it.
class ZkDeviceManager {
public:
    struct EventSubscriberData {
        int first;
        int second;
        int event;
    };
    struct DeviceSubscriberData {
        int first;
        int second;
    };

    // The one manager, made on the first call and destroyed at process exit.
    static ZkDeviceManager &instance();

    // Index of the device among those of its kind; -1 for null. A device
    // already registered keeps its index and nothing changes; a new one
    // receives the remembered device subscriptions, then the event
    // subscriptions of its kind, in order of registration, and is appended.
    int addDevice(ZkDevice *device);
    // Withdraws the remembered subscriptions of its kind from the device and
    // takes it out; the devices behind it move down one index.
    void removeDevice(ZkDevice *device);
    // The device at index among those of kind; null when index >= count.
    ZkDevice *getDevice(ZkDevice::eDeviceType kind, unsigned index) const;

    // On every device of kind, then remembered even when an equal
    // registration is there (a later device receives it as often).
    void addSubscriber(ZkDeviceSubscriber *s, ZkDevice::eDeviceType kind, int first, int second);
    // From every device of kind; forgets the first equal registration.
    void removeSubscriber(ZkDeviceSubscriber *s, ZkDevice::eDeviceType kind, int first, int second);
    // Forgets every registration of s, then removes s from every device of
    // every kind (kinds ascending, devices in index order).
    void removeSubscriber(ZkDeviceSubscriber *s);

    // On every device of kind, then remembered unless an equal registration
    // is there. Event registrations are equal when subscriber, first and
    // second are equal and the event numbers are equal or one of them is -1.
    void addSubscriber(ZkEventSubscriber *s, ZkDevice::eDeviceType kind, int first, int second, int event);
    // From every device of kind; forgets the first equal registration.
    void removeSubscriber(ZkEventSubscriber *s, ZkDevice::eDeviceType kind, int first, int second, int event);
    // Forgets every registration of s, then removes s from every device.
    void removeSubscriber(ZkEventSubscriber *s);

    // update on every joystick, then on every 3D navigation device, in index
    // order. Keyboards and other kinds are not polled. A device that adds or
    // removes devices from its update is safe: the walk reads the lists
    // afresh at every device.
    void update();
    // Forgets the event and device registrations and the devices. Devices
    // keep what was applied to them; nothing is withdrawn or deleted.
    void reset();

protected:
    ZkDeviceManager() {}
    ~ZkDeviceManager() {}
    ZkDeviceManager(const ZkDeviceManager &) = delete;
    ZkDeviceManager &operator=(const ZkDeviceManager &) = delete;

private:
    struct EventRegistration {
        EventSubscriberData data;
        ZkEventSubscriber *subscriber;
    };
    struct DeviceRegistration {
        DeviceSubscriberData data;
        ZkDeviceSubscriber *subscriber;
    };
    struct Kind {
        int kind;
        ZkArray<EventRegistration> events;
        ZkArray<DeviceRegistration> deviceSubscribers;
        ZkArray<ZkDevice *> devices;
    };

    // The entry of kind; with create, made (in ascending order) when missing.
    // Null when it is missing, or cannot be made.
    Kind *find(int kind, bool create);
    const Kind *find(int kind) const;
    void updateKind(int kind);

    ZkArray<Kind> mKinds; // ascending by kind
};

} // namespace Zk

#endif
