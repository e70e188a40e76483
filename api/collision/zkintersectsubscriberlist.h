#ifndef ZKINTERSECTSUBSCRIBERLIST_H
#define ZKINTERSECTSUBSCRIBERLIST_H

#include "api/collision/zkintersectsubscriber.h"
#include "api/foundation/zkacceptnotificationbase.h"
#include "api/foundation/zkarray.h"

namespace Zk {

// Subscribers called in order; not owned. A subscriber is listed once.
class ZkIntersectSubscriberList : public ZkIntersectSubscriber {
public:
    ZkIntersectSubscriberList() {}
    ZkIntersectSubscriberList(const ZkIntersectSubscriberList &other)
        : ZkIntersectSubscriber(other), mSubscribers(other.mSubscribers)
    {
    }
    ZkIntersectSubscriberList &operator=(const ZkIntersectSubscriberList &other)
    {
        mSubscribers = other.mSubscribers;
        return *this;
    }
    ~ZkIntersectSubscriberList() override {}

    // Calls the same operation of every subscriber in order.
    void notifyDisjoint(ZkIntersectEventType event, ZkIntersectResult *result) override;
    void notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *result,
                         ZkDynamicsResponseInput *input) override;

    // Inserts subscriber at index priority (at the end when priority exceeds
    // the count); false when it is listed already or null.
    bool addSubscriber(ZkIntersectSubscriber *subscriber, unsigned priority);
    // Erases subscriber; false when it was not listed.
    bool removeSubscriber(ZkIntersectSubscriber *subscriber);
    // Its index, -1 when not listed.
    int getSubscriberPriority(const ZkIntersectSubscriber *subscriber) const;
    int getSubscriberCount() const { return static_cast<int>(mSubscribers.size()); }
    ZkIntersectSubscriber *getSubscriber(int index) const;

private:
    ZkArray<ZkIntersectSubscriber *> mSubscribers;
};

// A subscriber list for one pair of response ids and one event, with an
// optional acceptance predicate (owned: a clone of the one given).
class ZkSubscriberListResponse : public ZkIntersectSubscriberList {
public:
    ZkSubscriberListResponse(int responseId1, int responseId2, ZkIntersectEventType event,
                             ZkAcceptNotificationBase *predicate);
    // Subscribers, ids and event, with a clone of the predicate.
    ZkSubscriberListResponse(const ZkSubscriberListResponse &other);
    ZkSubscriberListResponse &operator=(const ZkSubscriberListResponse &) = delete;
    ~ZkSubscriberListResponse() override;

    // Forwarded to the subscribers when there is no predicate or it accepts
    // the result.
    void notifyDisjoint(ZkIntersectEventType event, ZkIntersectResult *result) override;
    void notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *result,
                         ZkDynamicsResponseInput *input) override;

    int getResponseId1() const { return mResponseId1; }
    int getResponseId2() const { return mResponseId2; }
    ZkIntersectEventType getEvent() const { return mEvent; }
    ZkAcceptNotificationBase *getPredicate() const { return mPredicate; }
    // Whether the list is for (id1, id2) in either order and event.
    bool matches(int id1, int id2, ZkIntersectEventType event) const;

private:
    bool accepts(ZkIntersectResult *result) const;

    int mResponseId1;
    int mResponseId2;
    ZkIntersectEventType mEvent;
    ZkAcceptNotificationBase *mPredicate;
};

// The table of subscriber lists, keyed by two response ids (in either order)
// and an event; it owns its lists. The bridge, assemblies and cables derive
// from it. A copy holds copies of the lists (each list is deleted once, by
// the handler holding it).
class ZkSubscriberListResponseHandler {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkSubscriberListResponseHandler() {}
    ZkSubscriberListResponseHandler(const ZkSubscriberListResponseHandler &other);
    ZkSubscriberListResponseHandler &operator=(const ZkSubscriberListResponseHandler &other);
    // Deletes every list.
    virtual ~ZkSubscriberListResponseHandler();

    // The first list for (id1, id2) in either order and event; null when none.
    ZkSubscriberListResponse *getIntersectSubscriberList(int id1, int id2, ZkIntersectEventType event) const;
    // Finds the list (creating it with createList when missing) and adds the
    // subscriber at index priority unless it is listed already.
    virtual void addIntersectSubscriber(int id1, int id2, ZkIntersectEventType event,
                                        ZkIntersectSubscriber *subscriber, unsigned priority);
    // Its index in the list; -1 when not listed or without a list.
    int getIntersectSubscriberPriority(int id1, int id2, ZkIntersectEventType event,
                                       const ZkIntersectSubscriber *subscriber) const;
    // Removes the subscriber; a list left empty is removed and deleted.
    // Returns whether the subscriber was listed (false without a list).
    virtual bool removeIntersectSubscriber(int id1, int id2, ZkIntersectEventType event,
                                           ZkIntersectSubscriber *subscriber);
    // Deletes every list.
    virtual void removeAllIntersectSubscriber();
    void clear() { removeAllIntersectSubscriber(); }
    // Takes the list out of the table without deleting it; whether it was there.
    virtual bool remove(ZkSubscriberListResponse *list);
    // A new list without predicate.
    virtual ZkSubscriberListResponse *createList(int id1, int id2, ZkIntersectEventType event);

    int getListCount() const { return static_cast<int>(mLists.size()); }
    ZkSubscriberListResponse *getList(int index) const;

private:
    void copyLists(const ZkSubscriberListResponseHandler &other);

    ZkArray<ZkSubscriberListResponse *> mLists;
};

} // namespace Zk

#endif
