/*
 * Dispatches a device's reported input to its two subscription tables and guards edits to them.
 * notifySubscribers rejects NaN, then notifyTables brackets one pass over both tables with
 * beginNotify and endNotify. During that pass it calls device subscribers through five key lookups
 * and hands the event subscribers to ZkNotifyEventSubscribers. The add and remove methods ignore
 * null subscribers and warn when either table is still notifying.
 */
#include "api/devices/zkdevice.h"

#include "api/devices/zkeventdispatch.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

bool ZkDevice::refuseNaN(const char *who)
{
    ZkWarning(0, "%s: the value is not a number; event ignored.\n", who);
    return false;
}

bool ZkDevice::notifySubscribers(int source, int kind, int code, float value)
{
    // Only NaN compares unequal to itself, so this is the NaN test; nothing is looked up for such
    // a value.
    if (value != value)
        return refuseNaN("ZkDevice::notifySubscribers");
    return notifyTables(source, kind, code, value);
}

bool ZkDevice::notifyTables(int S, int K, int C, float V)
{
    // A lookup counts as a hit only when it called someone through a key
    // whose second member names a kind or code: (S, -1) never counts, nor
    // does (x, K) when K is -1 or (x, C) when C is -1.
    bool hit = false;
    auto count = [&hit](int calls, int second) {
        if (calls > 0 && second != -1)
            hit = true;
    };

    // Each count taken here is the bound passed to forEach below. Both tables stay in notifying
    // state until the endNotify calls, and that state is what warnIfNotifying checks.
    const size_t devices = mDeviceSubscribers.beginNotify();
    const size_t events = mEventSubscribers.beginNotify();

    auto callDevice = [this, S, C, V](const ZkSubscriptionTable<ZkDeviceSubscriber>::Entry &e) {
        e.subscriber->notify(this, S, C, V);
    };
    // Example: S 3, K 2, C 7 looks up (3, 2), (3, -1), (-1, 2), (-1, 7) and (3, 7). A subscriber
    // only under (3, -1) is called but leaves hit false.
    const int deviceKeys[5][2] = {{S, K}, {S, -1}, {-1, K}, {-1, C}, {S, C}};
    for (int k = 0; k < 5; ++k) {
        const int calls = mDeviceSubscribers.forEach(deviceKeys[k][0], deviceKeys[k][1], devices, callDevice);
        // Index 1 is the (S, -1) lookup, which is never counted.
        if (k != 1)
            count(calls, deviceKeys[k][1]);
    }

    // This call passes true; DeviceHandler::notify, whose lookups lack (S, -1), passes false.
    if (ZkNotifyEventSubscribers(mEventSubscribers, events, S, K, C, V, true))
        hit = true;

    mEventSubscribers.endNotify();
    mDeviceSubscribers.endNotify();
    return hit;
}

void ZkDevice::warnIfNotifying(const char *operation) const
{
    if (mEventSubscribers.isNotifying() || mDeviceSubscribers.isNotifying())
        ZkWarning(0,
                  "ZkDevice::%s: subscriptions changed while the device notifies; a removed subscriber is not "
                  "called again, an added one from the next event.\n",
                  operation);
}

void ZkDevice::addSubscriber(ZkEventSubscriber *s, int first, int second, int event)
{
    if (!s)
        return;
    warnIfNotifying("addSubscriber");
    mEventSubscribers.add(s, first, second, event);
}

void ZkDevice::addSubscriber(ZkDeviceSubscriber *s, int first, int second)
{
    if (!s)
        return;
    warnIfNotifying("addSubscriber");
    mDeviceSubscribers.add(s, first, second, 0);
}

void ZkDevice::removeSubscriber(ZkDeviceSubscriber *s, int first, int second)
{
    if (!s)
        return;
    warnIfNotifying("removeSubscriber");
    mDeviceSubscribers.removeFirst(s, first, second);
}

void ZkDevice::removeSubscriber(ZkEventSubscriber *s, int first, int second, int)
{
    if (!s)
        return;
    warnIfNotifying("removeSubscriber");
    mEventSubscribers.removeFirst(s, first, second);
}

void ZkDevice::removeSubscriber(ZkDeviceSubscriber *s)
{
    if (!s)
        return;
    warnIfNotifying("removeSubscriber");
    mDeviceSubscribers.removeAll(s);
}

void ZkDevice::removeSubscriber(ZkEventSubscriber *s)
{
    if (!s)
        return;
    warnIfNotifying("removeSubscriber");
    mEventSubscribers.removeAll(s);
}

} // namespace Zk
