#ifndef ZKINTERNALIDINTERSECTSUBSCRIBER_H
#define ZKINTERNALIDINTERSECTSUBSCRIBER_H

#include "api/collision/zkintersectsubscriberlist.h"
#include "api/foundation/zkarray.h"

namespace Zk {

// The universe's subscriber that dispatches intersect events by the internal
// ids of the two collision geometries of a pair: to the subscribers of the
// first geometry's id, then of the second's (when it differs), then of the
// pair of ids. Within one list the subscriber added last is called first.
//
// Internal ids are small sequential numbers; an id outside [0, kMaxInternalID)
// or an event outside [0, 3] is refused with a warning, so no id makes the
// tables grow without bound. Lists left empty stay until destruction. A copy
// holds copies of the lists.
class ZkInternalIDIntersectSubscriber : public ZkIntersectSubscriber {
public:
    enum { kEventCount = 4, kMaxInternalID = 1 << 20 };

    ZkInternalIDIntersectSubscriber() {}
    ZkInternalIDIntersectSubscriber(const ZkInternalIDIntersectSubscriber &other);
    ZkInternalIDIntersectSubscriber &operator=(const ZkInternalIDIntersectSubscriber &other);
    // Deletes every list and inner table it created.
    ~ZkInternalIDIntersectSubscriber() override;

    // Subscribers of one geometry's id, and of a pair of ids (either order).
    void addIntersectSubscriber(int id, ZkIntersectEventType event, ZkIntersectSubscriber *subscriber);
    void addIntersectSubscriber(int id1, int id2, ZkIntersectEventType event, ZkIntersectSubscriber *subscriber);
    void removeIntersectSubscriber(int id, ZkIntersectEventType event, ZkIntersectSubscriber *subscriber);
    void removeIntersectSubscriber(int id1, int id2, ZkIntersectEventType event, ZkIntersectSubscriber *subscriber);

    // Dispatch by the internal ids of the result's two geometries.
    void notifyDisjoint(ZkIntersectEventType event, ZkIntersectResult *result) override;
    void notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *result,
                         ZkDynamicsResponseInput *input) override;

    // The list of an id or of a pair of ids; null when there is none.
    ZkIntersectSubscriberList *getList(int id, ZkIntersectEventType event) const;
    ZkIntersectSubscriberList *getList(int id1, int id2, ZkIntersectEventType event) const;

protected:
    // The dispatch for geometries of internal ids a and b: the list of a,
    // then of b when it differs from a, then of the pair.
    void dispatchDisjoint(int a, int b, ZkIntersectEventType event, ZkIntersectResult *result);
    void dispatchIntersect(int a, int b, ZkIntersectEventType event, ZkIntersectResult *result,
                           ZkDynamicsResponseInput *input);

private:
    typedef ZkArray<ZkIntersectSubscriberList *> ListTable;

    static bool checkArguments(int id1, int id2, ZkIntersectEventType event, const char *operation);
    // The list of the slot, created (and recorded) when missing; null when
    // memory runs out.
    ZkIntersectSubscriberList *listAt(ListTable &table, int id);
    void copyFrom(const ZkInternalIDIntersectSubscriber &other);
    void destroy();

    ListTable mSingle[kEventCount];
    ZkArray<ListTable *> mPairs[kEventCount];
    ZkArray<ZkIntersectSubscriberList *> mCreatedLists;
    ZkArray<ListTable *> mCreatedTables;
};

} // namespace Zk

#endif
