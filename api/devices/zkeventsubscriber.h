#ifndef ZKEVENTSUBSCRIBER_H
#define ZKEVENTSUBSCRIBER_H

namespace Zk {

// A receiver of device events: a device (or the device manager on its
// behalf) calls notifyEvent with an event number and a value. What the pair
// means is the receiver's: the constraint controllers read events 0 to 3 as
// step up, step down, set and zero. Devices keep plain pointers to their
// receivers and never delete them.
class ZkEventSubscriber {
public:
    virtual ~ZkEventSubscriber() {}
    // event: the control code of a subscription by kind, or the event number
    // the receiver registered with for a subscription by code.
    virtual void notifyEvent(int event, double value) = 0;
};

} // namespace Zk

#endif
