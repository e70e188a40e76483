/*
 * Routes intersect and disjoint events to subscriber lists selected by the internal ids of the
 * pair's two geometries. For each event, mSingle holds one list per id, and mPairs holds, per
 * smaller id a, an inner table of lists indexed by the larger id b. Lists and inner tables are
 * created lazily when a subscriber is added and are recorded in mCreatedLists and mCreatedTables.
 * destroy deletes them through those records, while the lookup tables only point at them.
 * notifyDisjoint and notifyIntersect turn a result into two ids and hand them to the dispatch
 * methods.
 */
#include "api/collision/zkinternalidintersectsubscriber.h"

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkintersectresult.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

typedef ZkArray<ZkIntersectSubscriberList *> ListTable;

// The internal ids of the result's two geometries; -1 for a missing one
// (whose lists are never found).
void internalIDs(ZkIntersectResult *result, int *a, int *b)
{
    // Pre-set to null because getCollisionGeometryPair writes nothing when the result has no pair.
    // Such a result then yields ids of -1.
    ZkCollisionGeometry *g1 = nullptr, *g2 = nullptr;
    if (result)
        result->getCollisionGeometryPair(&g1, &g2);
    *a = g1 ? g1->getInternalID().getIndex() : -1;
    *b = g2 ? g2->getInternalID().getIndex() : -1;
}

ZkIntersectSubscriberList *internalIdSubscriberEntry(const ListTable &table, int id)
{
    // Negative or out-of-range ids yield null, so lookups never grow a table.
    return id >= 0 && static_cast<size_t>(id) < table.size() ? table[id] : nullptr;
}

} // namespace

ZkInternalIDIntersectSubscriber::ZkInternalIDIntersectSubscriber(const ZkInternalIDIntersectSubscriber &other)
    : ZkIntersectSubscriber(other)
{
    // The base part is copied first. copyFrom then builds new lists, so the two objects share no
    // list.
    copyFrom(other);
}

ZkInternalIDIntersectSubscriber &
ZkInternalIDIntersectSubscriber::operator=(const ZkInternalIDIntersectSubscriber &other)
{
    // Self-assignment must be skipped: destroy would delete the very lists copyFrom is about to
    // read.
    if (this != &other) {
        destroy();
        copyFrom(other);
    }
    return *this;
}

ZkInternalIDIntersectSubscriber::~ZkInternalIDIntersectSubscriber() { destroy(); }

void ZkInternalIDIntersectSubscriber::destroy()
{
    for (ZkIntersectSubscriberList *list : mCreatedLists)
        delete list;
    for (ListTable *table : mCreatedTables)
        delete table;
    mCreatedLists.clear();
    mCreatedTables.clear();
    // The tables are emptied after the deletes so that no slot keeps a pointer to a deleted list.
    for (int e = 0; e < kEventCount; ++e) {
        mSingle[e].clear();
        mPairs[e].clear();
    }
}

void ZkInternalIDIntersectSubscriber::copyFrom(const ZkInternalIDIntersectSubscriber &other)
{
    for (int e = 0; e < kEventCount; ++e) {
        const ListTable &single = other.mSingle[e];
        // Each non-null source list gets its own list through listAt, which records it for
        // deletion, and is then assigned by value.
        for (size_t id = 0; id < single.size(); ++id)
            if (single[id])
                if (ZkIntersectSubscriberList *list = listAt(mSingle[e], static_cast<int>(id)))
                    *list = *single[id];
        const ZkArray<ListTable *> &pairs = other.mPairs[e];
        for (size_t a = 0; a < pairs.size(); ++a) {
            if (!pairs[a])
                continue;
            for (size_t b = 0; b < pairs[a]->size(); ++b) {
                const ZkIntersectSubscriberList *from = (*pairs[a])[b];
                if (!from)
                    continue;
                if (mPairs[e].size() <= a)
                    mPairs[e].resize(a + 1, nullptr);
                // If the resize leaves the array too short, the copy stops at this point.
                if (mPairs[e].size() <= a)
                    return;
                if (!mPairs[e][a]) {
                    ListTable *table = new ListTable();
                    if (!table)
                        return;
                    // Recorded so that destroy deletes the new inner table.
                    mCreatedTables.push_back(table);
                    mPairs[e][a] = table;
                }
                if (ZkIntersectSubscriberList *list = listAt(*mPairs[e][a], static_cast<int>(b)))
                    *list = *from;
            }
        }
    }
}

bool ZkInternalIDIntersectSubscriber::checkArguments(int id1, int id2, ZkIntersectEventType event,
                                                     const char *operation)
{
    // Capping ids at 1 << 20 bounds any table at that many slots. A bad id or event only warns,
    // naming the calling operation.
    if (id1 < 0 || id1 >= kMaxInternalID || id2 < 0 || id2 >= kMaxInternalID) {
        ZkWarning(0, "ZkInternalIDIntersectSubscriber::%s: internal id out of range [0, %d); ignored.\n", operation,
                  static_cast<int>(kMaxInternalID));
        return false;
    }
    if (static_cast<int>(event) < 0 || static_cast<int>(event) >= kEventCount) {
        ZkWarning(0, "ZkInternalIDIntersectSubscriber::%s: event %d out of range; ignored.\n", operation,
                  static_cast<int>(event));
        return false;
    }
    return true;
}

ZkIntersectSubscriberList *ZkInternalIDIntersectSubscriber::listAt(ListTable &table, int id)
{
    if (table.size() <= static_cast<size_t>(id)) {
        // Missing slots are added as null. For example, id 5 on an empty table gives 6 slots, five
        // of them null.
        table.resize(static_cast<size_t>(id) + 1, nullptr);
        if (table.size() <= static_cast<size_t>(id))
            return nullptr;
    }
    if (!table[id]) {
        ZkIntersectSubscriberList *list = new ZkIntersectSubscriberList();
        if (!list)
            return nullptr;
        const size_t before = mCreatedLists.size();
        mCreatedLists.push_back(list);
        // Success of push_back is judged by the size change. A list that could not be recorded is
        // deleted and null is returned, so no list exists without an owner.
        if (mCreatedLists.size() == before) {
            delete list;
            return nullptr;
        }
        table[id] = list;
    }
    return table[id];
}

void ZkInternalIDIntersectSubscriber::addIntersectSubscriber(int id, ZkIntersectEventType event,
                                                             ZkIntersectSubscriber *subscriber)
{
    if (!checkArguments(id, id, event, "addIntersectSubscriber"))
        return;
    if (ZkIntersectSubscriberList *list = listAt(mSingle[event], id))
        list->addSubscriber(subscriber, 0);
}

void ZkInternalIDIntersectSubscriber::addIntersectSubscriber(int id1, int id2, ZkIntersectEventType event,
                                                             ZkIntersectSubscriber *subscriber)
{
    if (!checkArguments(id1, id2, event, "addIntersectSubscriber"))
        return;
    // The pair is ordered so that (3, 7) and (7, 3) share the list at mPairs[e][3], slot 7. Equal
    // ids are allowed.
    const int a = id1 < id2 ? id1 : id2, b = id1 < id2 ? id2 : id1;
    ZkArray<ListTable *> &pairs = mPairs[event];
    if (pairs.size() <= static_cast<size_t>(a)) {
        pairs.resize(static_cast<size_t>(a) + 1, nullptr);
        if (pairs.size() <= static_cast<size_t>(a))
            return;
    }
    if (!pairs[a]) {
        ListTable *table = new ListTable();
        if (!table)
            return;
        const size_t before = mCreatedTables.size();
        mCreatedTables.push_back(table);
        if (mCreatedTables.size() == before) {
            delete table;
            return;
        }
        pairs[a] = table;
    }
    if (ZkIntersectSubscriberList *list = listAt(*pairs[a], b))
        list->addSubscriber(subscriber, 0);
}

void ZkInternalIDIntersectSubscriber::removeIntersectSubscriber(int id, ZkIntersectEventType event,
                                                                ZkIntersectSubscriber *subscriber)
{
    // Uses getList, so removal never creates a list. A list emptied this way remains.
    if (ZkIntersectSubscriberList *list = getList(id, event))
        list->removeSubscriber(subscriber);
}

void ZkInternalIDIntersectSubscriber::removeIntersectSubscriber(int id1, int id2, ZkIntersectEventType event,
                                                                ZkIntersectSubscriber *subscriber)
{
    if (ZkIntersectSubscriberList *list = getList(id1, id2, event))
        list->removeSubscriber(subscriber);
}

ZkIntersectSubscriberList *ZkInternalIDIntersectSubscriber::getList(int id, ZkIntersectEventType event) const
{
    // No id range check is needed here, since internalIdSubscriberEntry rejects any id outside the
    // table.
    if (static_cast<int>(event) < 0 || static_cast<int>(event) >= kEventCount)
        return nullptr;
    return internalIdSubscriberEntry(mSingle[event], id);
}

ZkIntersectSubscriberList *ZkInternalIDIntersectSubscriber::getList(int id1, int id2,
                                                                    ZkIntersectEventType event) const
{
    if (static_cast<int>(event) < 0 || static_cast<int>(event) >= kEventCount)
        return nullptr;
    const int a = id1 < id2 ? id1 : id2, b = id1 < id2 ? id2 : id1;
    const ZkArray<ListTable *> &pairs = mPairs[event];
    // A missing or negative smaller id, such as -1 for an absent geometry, finds no pair list.
    if (a < 0 || static_cast<size_t>(a) >= pairs.size() || !pairs[a])
        return nullptr;
    return internalIdSubscriberEntry(*pairs[a], b);
}

void ZkInternalIDIntersectSubscriber::notifyDisjoint(ZkIntersectEventType event, ZkIntersectResult *result)
{
    int a = -1, b = -1;
    // An absent geometry gives -1, for which every getList call returns null.
    internalIDs(result, &a, &b);
    dispatchDisjoint(a, b, event, result);
}

void ZkInternalIDIntersectSubscriber::notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *result,
                                                      ZkDynamicsResponseInput *input)
{
    int a = -1, b = -1;
    internalIDs(result, &a, &b);
    dispatchIntersect(a, b, event, result, input);
}

void ZkInternalIDIntersectSubscriber::dispatchDisjoint(int a, int b, ZkIntersectEventType event,
                                                       ZkIntersectResult *result)
{
    if (ZkIntersectSubscriberList *list = getList(a, event))
        list->notifyDisjoint(event, result);
    // When both geometries share an id, that id's list is notified only once.
    if (b != a)
        if (ZkIntersectSubscriberList *list = getList(b, event))
            list->notifyDisjoint(event, result);
    // The pair list comes last, after the lists of the single ids.
    if (ZkIntersectSubscriberList *list = getList(a, b, event))
        list->notifyDisjoint(event, result);
}

void ZkInternalIDIntersectSubscriber::dispatchIntersect(int a, int b, ZkIntersectEventType event,
                                                        ZkIntersectResult *result, ZkDynamicsResponseInput *input)
{
    if (ZkIntersectSubscriberList *list = getList(a, event))
        list->notifyIntersect(event, result, input);
    // The same a, b, pair order as dispatchDisjoint.
    if (b != a)
        if (ZkIntersectSubscriberList *list = getList(b, event))
            list->notifyIntersect(event, result, input);
    if (ZkIntersectSubscriberList *list = getList(a, b, event))
        list->notifyIntersect(event, result, input);
}

} // namespace Zk
