#ifndef ZKDEVICE_H
#define ZKDEVICE_H

#include "api/devices/zkdevicesubscriber.h"
#include "api/devices/zkeventsubscriber.h"
#include "api/devices/zksubscriptiontable.h"
#include "api/foundation/zkmemory.h"

namespace Zk {

// An input device. The library polls no hardware and reads no system input:
// a concrete device is the host's class, derived from Keyboard, Joystick or
// Navigation3D, whose update reads its hardware and reports every change
// through notifySubscribers(S, K, C, V): the source number S (the host's
// choice), the kind K (what happened), the control code C (which axis,
// button, hat position or key) and the value V.
//
// Subscriptions are made under a key (first, second). A notification looks
// the key up as (S, K), (S, -1), (-1, K), (-1, C) and (S, C), so that -1 in a
// key works as a wildcard for the source, or for the kind and code (see
// notifySubscribers). The device keeps plain pointers: it never deletes a
// subscriber, and a subscriber destroyed first must be removed from it.
//
// A subscriber must not change the subscriptions of the device that is
// calling it. Doing so warns "ZkDevice::<operation>: subscriptions changed
// while the device notifies; a removed subscriber is not called again, an
// added one from the next event.\n" and is made safely, as that says.
class ZkDevice {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    enum eDeviceType { kKeyboard = 0, kJoystick = 2, kNavigation3D = 4 };

    ZkDevice() {}
    // A copy starts without subscriptions: its subscribers never asked for
    // it, and the device manager could not withdraw them from it.
    ZkDevice(const ZkDevice &) {}
    // Keeps this device's own subscriptions.
    ZkDevice &operator=(const ZkDevice &) { return *this; }
    virtual ~ZkDevice() {}

    // The host's device reads its hardware here and reports changes through
    // notifySubscribers.
    virtual void update() = 0;
    virtual eDeviceType getType() const = 0;

    // Device subscribers under (S, K), (S, -1), (-1, K), (-1, C), (S, C), in
    // this order, each entry in order of registration, are called
    // notify(this, S, C, V). Event subscribers under (S, K), (S, -1), (-1, K)
    // are called notifyEvent(C, V), those under (S, C), (-1, C)
    // notifyEvent(their event number, V). A key equal to two of the looked-up
    // keys is called once per lookup.
    // Returns true when a lookup whose key's second member is not -1 called
    // anyone (the lookup (S, -1) never counts). A NaN value warns
    // "ZkDevice::notifySubscribers: the value is not a number; event
    // ignored.\n" and returns false, with nobody called.
    virtual bool notifySubscribers(int source, int kind, int code, float value);

    // Append (s, event) or s under (first, second); a null s is ignored.
    void addSubscriber(ZkEventSubscriber *s, int first, int second, int event);
    void addSubscriber(ZkDeviceSubscriber *s, int first, int second);
    // Erase the first entry of s under (first, second); the event number is
    // not compared. Nothing when there is none.
    void removeSubscriber(ZkDeviceSubscriber *s, int first, int second);
    void removeSubscriber(ZkEventSubscriber *s, int first, int second, int event);
    // Erase every entry of s.
    void removeSubscriber(ZkDeviceSubscriber *s);
    void removeSubscriber(ZkEventSubscriber *s);

protected:
    // The base lookup without the NaN test, for devices that remapped the
    // code after testing the value themselves.
    bool notifyTables(int source, int kind, int code, float value);
    // The warning of a value that is not a number; false.
    static bool refuseNaN(const char *who);

private:
    void warnIfNotifying(const char *operation) const;

    ZkSubscriptionTable<ZkEventSubscriber> mEventSubscribers;
    ZkSubscriptionTable<ZkDeviceSubscriber> mDeviceSubscribers;
};

} // namespace Zk

#endif
