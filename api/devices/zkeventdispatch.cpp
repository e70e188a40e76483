/*
 * Fans one notification out over five table lookups in a fixed order, giving kind lookups the code
 * C and code lookups each entry's own event number.
 */
#include "api/devices/zkeventdispatch.h"

namespace Zk {

bool ZkNotifyEventSubscribers(const ZkSubscriptionTable<ZkEventSubscriber> &table, size_t visible, int S, int K,
                              int C, double V, bool withSourceAlone)
{
    bool hit = false;
    // With K = -1 the kind lookups never set hit, even after calling someone.
    auto count = [&hit](int calls, int second) {
        if (calls > 0 && second != -1)
            hit = true;
    };
    const double v = V;
    auto callWithCode = [C, v](const ZkSubscriptionTable<ZkEventSubscriber>::Entry &e) {
        e.subscriber->notifyEvent(C, v);
    };
    auto callWithEvent = [v](const ZkSubscriptionTable<ZkEventSubscriber>::Entry &e) {
        e.subscriber->notifyEvent(e.event, v);
    };
    count(table.forEach(S, K, visible, callWithCode), K);
    // Its call count is dropped, so this lookup never sets hit.
    if (withSourceAlone)
        table.forEach(S, -1, visible, callWithCode);
    count(table.forEach(-1, K, visible, callWithCode), K);
    count(table.forEach(S, C, visible, callWithEvent), C);
    count(table.forEach(-1, C, visible, callWithEvent), C);
    return hit;
}

} // namespace Zk
