/*
 * Sends intersect events to listeners through three layers. ZkIntersectSubscriberList keeps
 * subscribers it does not own, in priority order, and forwards each notification to all of them;
 * ZkSubscriberListResponse adds a pair of response ids, an event and an optional cloned predicate
 * that gates the forwarding. ZkSubscriberListResponseHandler owns a table of such lists, finds one
 * by its ids in either order plus the event, creates it on the first add and deletes it once a
 * removal leaves it empty. Copies clone the owned lists and predicates, so each is deleted exactly
 * once.
 */
#include "api/collision/zkintersectsubscriberlist.h"

namespace Zk {

// ---- ZkIntersectSubscriberList ----

void ZkIntersectSubscriberList::notifyDisjoint(ZkIntersectEventType event, ZkIntersectResult *result)
{
    // Subscribers are called in list order, index 0 first.
    for (size_t i = 0; i < mSubscribers.size(); ++i)
        mSubscribers[i]->notifyDisjoint(event, result);
}

void ZkIntersectSubscriberList::notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *result,
                                                ZkDynamicsResponseInput *input)
{
    for (size_t i = 0; i < mSubscribers.size(); ++i)
        mSubscribers[i]->notifyIntersect(event, result, input);
}

bool ZkIntersectSubscriberList::addSubscriber(ZkIntersectSubscriber *subscriber, unsigned priority)
{
    // A subscriber already listed is refused, so each subscriber appears once.
    if (!subscriber || getSubscriberPriority(subscriber) >= 0)
        return false;
    // Priority is clamped to the count: with 2 subscribers, priority 5 inserts at index 2 (the
    // end), and priority 0 puts the subscriber first and shifts the rest.
    const size_t at = priority < mSubscribers.size() ? priority : mSubscribers.size();
    const size_t before = mSubscribers.size();
    mSubscribers.insert(mSubscribers.begin() + at, subscriber);
    // Success is reported only when the array actually grew.
    return mSubscribers.size() != before;
}

bool ZkIntersectSubscriberList::removeSubscriber(ZkIntersectSubscriber *subscriber)
{
    return mSubscribers.remove(subscriber);
}

int ZkIntersectSubscriberList::getSubscriberPriority(const ZkIntersectSubscriber *subscriber) const
{
    for (size_t i = 0; i < mSubscribers.size(); ++i)
        if (mSubscribers[i] == subscriber)
            return static_cast<int>(i);
    return -1;
}

ZkIntersectSubscriber *ZkIntersectSubscriberList::getSubscriber(int index) const
{
    // An index out of range, negative ones included, gives null rather than an error.
    return index >= 0 && static_cast<size_t>(index) < mSubscribers.size() ? mSubscribers[index] : nullptr;
}

// ---- ZkSubscriberListResponse ----

ZkSubscriberListResponse::ZkSubscriberListResponse(int responseId1, int responseId2, ZkIntersectEventType event,
                                                   ZkAcceptNotificationBase *predicate)
    : mResponseId1(responseId1), mResponseId2(responseId2), mEvent(event),
      mPredicate(predicate ? predicate->clone() : nullptr)
{
}

// The predicate is cloned so the copy owns its own and both destructors can delete theirs.
ZkSubscriberListResponse::ZkSubscriberListResponse(const ZkSubscriberListResponse &other)
    : ZkIntersectSubscriberList(other), mResponseId1(other.mResponseId1), mResponseId2(other.mResponseId2),
      mEvent(other.mEvent), mPredicate(other.mPredicate ? other.mPredicate->clone() : nullptr)
{
}

// The list owns only the predicate; its subscribers are not deleted.
ZkSubscriberListResponse::~ZkSubscriberListResponse() { delete mPredicate; }

bool ZkSubscriberListResponse::accepts(ZkIntersectResult *result) const
{
    // A null predicate accepts every result.
    return !mPredicate || mPredicate->accept(result);
}

void ZkSubscriberListResponse::notifyDisjoint(ZkIntersectEventType event, ZkIntersectResult *result)
{
    if (accepts(result))
        ZkIntersectSubscriberList::notifyDisjoint(event, result);
}

void ZkSubscriberListResponse::notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *result,
                                               ZkDynamicsResponseInput *input)
{
    if (accepts(result))
        ZkIntersectSubscriberList::notifyIntersect(event, result, input);
}

bool ZkSubscriberListResponse::matches(int id1, int id2, ZkIntersectEventType event) const
{
    // E.g. a list for (3, 8) and kIntersectNewTouching matches (3, 8) and (8, 3) with that event,
    // but not with kIntersectStillTouching.
    return mEvent == event &&
           ((mResponseId1 == id1 && mResponseId2 == id2) || (mResponseId1 == id2 && mResponseId2 == id1));
}

// ---- ZkSubscriberListResponseHandler ----

ZkSubscriberListResponseHandler::ZkSubscriberListResponseHandler(const ZkSubscriberListResponseHandler &other)
{
    // The empty table receives clones of other's lists; the subscribers inside are shared with
    // other's lists.
    copyLists(other);
}

ZkSubscriberListResponseHandler &
ZkSubscriberListResponseHandler::operator=(const ZkSubscriberListResponseHandler &other)
{
    if (this != &other) {
        // This handler's own lists are deleted first, so replacing them loses none.
        removeAllIntersectSubscriber();
        copyLists(other);
    }
    return *this;
}

ZkSubscriberListResponseHandler::~ZkSubscriberListResponseHandler()
{
    for (ZkSubscriberListResponse *list : mLists)
        delete list;
    mLists.clear();
}

void ZkSubscriberListResponseHandler::copyLists(const ZkSubscriberListResponseHandler &other)
{
    for (const ZkSubscriberListResponse *list : other.mLists) {
        ZkSubscriberListResponse *copy = new ZkSubscriberListResponse(*list);
        if (copy)
            mLists.push_back(copy);
    }
}

ZkSubscriberListResponse *ZkSubscriberListResponseHandler::getIntersectSubscriberList(int id1, int id2,
                                                                                      ZkIntersectEventType event) const
{
    // The search is linear and the first match wins; addIntersectSubscriber creates a list only
    // when none matches.
    for (ZkSubscriberListResponse *list : mLists)
        if (list->matches(id1, id2, event))
            return list;
    return nullptr;
}

void ZkSubscriberListResponseHandler::addIntersectSubscriber(int id1, int id2, ZkIntersectEventType event,
                                                             ZkIntersectSubscriber *subscriber, unsigned priority)
{
    ZkSubscriberListResponse *list = getIntersectSubscriberList(id1, id2, event);
    if (!list) {
        // createList is virtual, so derived handlers can supply their own list type; a null list
        // adds nothing.
        list = createList(id1, id2, event);
        if (!list)
            return;
        const size_t before = mLists.size();
        mLists.push_back(list);
        // When the push did not grow the table, the new list is deleted rather than lost.
        if (mLists.size() == before) {
            delete list;
            return;
        }
    }
    // The list's own rules apply, so a null or already listed subscriber is not added.
    list->addSubscriber(subscriber, priority);
}

int ZkSubscriberListResponseHandler::getIntersectSubscriberPriority(int id1, int id2, ZkIntersectEventType event,
                                                                    const ZkIntersectSubscriber *subscriber) const
{
    const ZkSubscriberListResponse *list = getIntersectSubscriberList(id1, id2, event);
    return list ? list->getSubscriberPriority(subscriber) : -1;
}

bool ZkSubscriberListResponseHandler::removeIntersectSubscriber(int id1, int id2, ZkIntersectEventType event,
                                                                ZkIntersectSubscriber *subscriber)
{
    ZkSubscriberListResponse *list = getIntersectSubscriberList(id1, id2, event);
    if (!list)
        return false;
    const bool found = list->removeSubscriber(subscriber);
    // The emptiness test runs whether or not the subscriber was found, so any list found empty
    // here is dropped.
    if (list->getSubscriberCount() == 0) {
        // The list leaves the table before it is deleted, so no deleted list stays in the table.
        remove(list);
        delete list;
    }
    return found;
}

void ZkSubscriberListResponseHandler::removeAllIntersectSubscriber()
{
    // Only the lists are deleted; their subscribers are not owned and remain.
    for (ZkSubscriberListResponse *list : mLists)
        delete list;
    mLists.clear();
}

bool ZkSubscriberListResponseHandler::remove(ZkSubscriberListResponse *list) { return mLists.remove(list); }

ZkSubscriberListResponse *ZkSubscriberListResponseHandler::createList(int id1, int id2, ZkIntersectEventType event)
{
    return new ZkSubscriberListResponse(id1, id2, event, nullptr);
}

ZkSubscriberListResponse *ZkSubscriberListResponseHandler::getList(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < mLists.size() ? mLists[index] : nullptr;
}

} // namespace Zk
