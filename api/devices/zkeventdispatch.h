#ifndef ZKEVENTDISPATCH_H
#define ZKEVENTDISPATCH_H

#include <cstddef>

#include "api/devices/zkeventsubscriber.h"
#include "api/devices/zksubscriptiontable.h"

namespace Zk {

// The event subscribers' share of a device's or device handler's
// notification of (source S, kind K, code C, value V), over the first
// `visible` entries of the table: the subscribers under (S, K), then (when
// withSourceAlone) under (S, -1), then under (-1, K) are called with the code
// C; those under (S, C), then (-1, C) with their own event number. True when
// a lookup whose second member is not -1 called someone; (S, -1) never
// counts.
bool ZkNotifyEventSubscribers(const ZkSubscriptionTable<ZkEventSubscriber> &table, size_t visible, int S, int K,
                              int C, double V, bool withSourceAlone);

} // namespace Zk

#endif
