#ifndef ZKDEVICEHANDLER_H
#define ZKDEVICEHANDLER_H

#include "api/devices/zkeventsubscriber.h"
#include "api/devices/zksubscriptiontable.h"
#include "api/foundation/zkmemory.h"

namespace Zk {

// A receiver of a device handler's input: the handler's id, the source
// number, the control code and the value.
class DeviceHandlerSubscriber {
public:
    virtual ~DeviceHandlerSubscriber() {}
    virtual void notify(int id, int source, int code, float value) = 0;
};

// A dispatcher with tables like a device's that is not itself a device: the
// host derives from it and forwards input through notify. Plain pointers, as
// for devices; the same rule and safety for subscribers that change the
// subscriptions from their callback (warning "DeviceHandler::<operation>:
// subscriptions changed while the handler notifies; ...").
class DeviceHandler {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    virtual ~DeviceHandler() {}
    // The derived handler's own work (reading its sources, say); the library
    // never calls it.
    virtual void update() = 0;

    // Handler subscribers under (S, K), (-1, K), (S, C), (-1, C), in this
    // order, are called notify(id, S, C, V); event subscribers under (S, K),
    // (-1, K) notifyEvent(C, V), under (S, C), (-1, C) notifyEvent(their event
    // number, V). Unlike a device there is no lookup (S, -1). True when a
    // lookup whose key's second member is not -1 called anyone. A NaN value
    // warns "DeviceHandler::notify: the value is not a number; event
    // ignored.\n" and returns false.
    virtual bool notify(int id, int source, int kind, int code, float value);

    // Null subscribers are ignored.
    void addSubscriber(ZkEventSubscriber *s, int first, int second, int event);
    void addSubscriber(DeviceHandlerSubscriber *s, int first, int second);
    // Erase the first entry of s under (first, second).
    void removeSubscriber(ZkEventSubscriber *s, int first, int second);
    void removeSubscriber(DeviceHandlerSubscriber *s, int first, int second);
    // Erase every entry of s from the event-subscriber table.
    void removeSubscriber(ZkEventSubscriber *s);

protected:
    DeviceHandler() {}
    // A copy starts without subscriptions; assignment keeps the target's.
    DeviceHandler(const DeviceHandler &) {}
    DeviceHandler &operator=(const DeviceHandler &) { return *this; }

private:
    void warnIfNotifying(const char *operation) const;

    ZkSubscriptionTable<ZkEventSubscriber> mEventSubscribers;
    ZkSubscriptionTable<DeviceHandlerSubscriber> mHandlerSubscribers;
};

} // namespace Zk

#endif
