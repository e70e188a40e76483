/*
 * Dispatches a handler's forwarded input the way a device does, but without the (S, -1) lookup,
 * and warns when either table is edited mid-notification. notify tests for NaN, then brackets one
 * pass over both tables with beginNotify and endNotify. Its result comes from the four handler
 * lookups and from the event-subscriber dispatch.
 */
#include "api/devices/zkdevicehandler.h"

#include "api/devices/zkeventdispatch.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

bool DeviceHandler::notify(int id, int S, int K, int C, float V)
{
    // The NaN test: only NaN compares unequal to itself.
    if (V != V) {
        ZkWarning(0, "DeviceHandler::notify: the value is not a number; event ignored.\n");
        return false;
    }
    bool hit = false;
    auto count = [&hit](int calls, int second) {
        if (calls > 0 && second != -1)
            hit = true;
    };
    const size_t handlers = mHandlerSubscribers.beginNotify();
    const size_t events = mEventSubscribers.beginNotify();

    auto callHandler = [id, S, C, V](const ZkSubscriptionTable<DeviceHandlerSubscriber>::Entry &e) {
        e.subscriber->notify(id, S, C, V);
    };
    // Each lookup is counted against its own second member, so with K -1 the first two lookups can
    // call subscribers without setting hit. With S -1 the first and second lookups share a key, as
    // do the third and fourth, so those entries are called twice.
    count(mHandlerSubscribers.forEach(S, K, handlers, callHandler), K);
    count(mHandlerSubscribers.forEach(-1, K, handlers, callHandler), K);
    count(mHandlerSubscribers.forEach(S, C, handlers, callHandler), C);
    count(mHandlerSubscribers.forEach(-1, C, handlers, callHandler), C);

    if (ZkNotifyEventSubscribers(mEventSubscribers, events, S, K, C, V, false))
        hit = true;

    // Both tables leave notifying state only here, so an edit made by any callback above warns.
    mEventSubscribers.endNotify();
    mHandlerSubscribers.endNotify();
    return hit;
}

void DeviceHandler::warnIfNotifying(const char *operation) const
{
    if (mEventSubscribers.isNotifying() || mHandlerSubscribers.isNotifying())
        ZkWarning(0,
                  "DeviceHandler::%s: subscriptions changed while the handler notifies; a removed subscriber is "
                  "not called again, an added one from the next event.\n",
                  operation);
}

void DeviceHandler::addSubscriber(ZkEventSubscriber *s, int first, int second, int event)
{
    if (!s)
        return;
    warnIfNotifying("addSubscriber");
    mEventSubscribers.add(s, first, second, event);
}

void DeviceHandler::addSubscriber(DeviceHandlerSubscriber *s, int first, int second)
{
    if (!s)
        return;
    warnIfNotifying("addSubscriber");
    mHandlerSubscribers.add(s, first, second, 0);
}

void DeviceHandler::removeSubscriber(ZkEventSubscriber *s, int first, int second)
{
    if (!s)
        return;
    warnIfNotifying("removeSubscriber");
    mEventSubscribers.removeFirst(s, first, second);
}

void DeviceHandler::removeSubscriber(DeviceHandlerSubscriber *s, int first, int second)
{
    if (!s)
        return;
    warnIfNotifying("removeSubscriber");
    mHandlerSubscribers.removeFirst(s, first, second);
}

void DeviceHandler::removeSubscriber(ZkEventSubscriber *s)
{
    if (!s)
        return;
    warnIfNotifying("removeSubscriber");
    mEventSubscribers.removeAll(s);
}

} // namespace Zk
