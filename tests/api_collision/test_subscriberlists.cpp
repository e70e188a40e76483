/*
 * Exercises the collision subscriber lists through two small test doubles. Recorder appends its
 * tag, 'i' or 'd', and the event number to a shared Log for each notification, so each test checks
 * the order and filtering of calls by comparing the log with an expected list. TouchingOnly is a
 * predicate that counts its live copies, which shows which objects clone and delete it. The tests
 * cover the pair-keyed list handler, dispatch by internal id, range checks that warn, the base
 * filter, and ids taken from real collision geometries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/collision/zkintersectfilter.h"
#include "api/collision/zkintersectresult.h"
#include "api/collision/zkinternalidintersectsubscriber.h"
#include "api_foundation/messagecapture.h"

namespace {

using namespace Zk;
// The expectations below read kNew as event 2 and kGone as event 3, as in "ai2" and "dd3".
typedef std::vector<std::string> Log;

// Logs "<tag><event>" for every call.
class Recorder : public ZkIntersectSubscriber {
public:
    // The log is borrowed, not owned, so it must outlive the recorder; each test declares its Log
    // before its recorders.
    Recorder(std::string tag, Log *log) : tag(std::move(tag)), log(log) {}
    void notifyDisjoint(ZkIntersectEventType event, ZkIntersectResult *) override
    {
        // The result pointer is ignored, so tests may notify with nullptr.
        log->push_back(tag + "d" + std::to_string(event));
    }
    void notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *, ZkDynamicsResponseInput *) override
    {
        log->push_back(tag + "i" + std::to_string(event));
    }
    std::string tag;
    Log *log;
};

// Accepts results that touch; counts its live copies.
class TouchingOnly : public ZkAcceptNotificationBase {
public:
    // Every construction, including the one clone makes, increments *live and each destruction
    // decrements it, so *live is the number of copies alive.
    explicit TouchingOnly(int *live) : live(live) { ++*live; }
    ~TouchingOnly() override { --*live; }
    // A null result is refused; otherwise only touching pairs pass.
    bool accept(ZkIntersectResult *result) override { return result && result->isPairTouching(); }
    // Returns a heap copy that its holder must delete; the counter shows whether it does.
    ZkAcceptNotificationBase *clone() override { return new TouchingOnly(live); }
    int *live;
};

const ZkIntersectEventType kNew = kIntersectNewTouching;
const ZkIntersectEventType kGone = kIntersectStoppedTouching;

// Lists are keyed by the unordered id pair and the event: (1,2) and (2,1) name one list, while
// kGone opens a second one.
TEST(SubscriberListHandler, ListsAreFoundInEitherOrderAndSubscribersTakeTheirPriorityPlace)
{
    Log log;
    Recorder a("a", &log), b("b", &log), c("c", &log), d("d", &log);
    ZkSubscriberListResponseHandler handler;
    EXPECT_EQ(handler.getIntersectSubscriberList(1, 2, kNew), nullptr);
    handler.addIntersectSubscriber(1, 2, kNew, &a, 0);
    handler.addIntersectSubscriber(1, 2, kNew, &a, 0);  // once only
    // b has the same priority 0 as a but lands before it: among equal priorities the later add
    // comes first.
    handler.addIntersectSubscriber(2, 1, kNew, &b, 0);  // first
    handler.addIntersectSubscriber(1, 2, kNew, &c, 100);  // last
    handler.addIntersectSubscriber(1, 2, kGone, &d, 0);   // another event, another list
    EXPECT_EQ(handler.getListCount(), 2);
    ZkSubscriberListResponse *list = handler.getIntersectSubscriberList(2, 1, kNew);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getSubscriberCount(), 3);
    // The query answers the subscriber's 0-based place in the list, not the priority it was added
    // with; c, added at 100, is at place 2.
    EXPECT_EQ(handler.getIntersectSubscriberPriority(1, 2, kNew, &b), 0);
    EXPECT_EQ(handler.getIntersectSubscriberPriority(1, 2, kNew, &a), 1);
    EXPECT_EQ(handler.getIntersectSubscriberPriority(2, 1, kNew, &c), 2);
    // -1 means the subscriber is not on that list or the list does not exist.
    EXPECT_EQ(handler.getIntersectSubscriberPriority(1, 2, kNew, &d), -1);
    EXPECT_EQ(handler.getIntersectSubscriberPriority(1, 3, kNew, &a), -1);

    // Notification walks the list in place order (b, a, c), while the kGone list reaches only d.
    list->notifyIntersect(kNew, nullptr, nullptr);
    handler.getIntersectSubscriberList(1, 2, kGone)->notifyDisjoint(kGone, nullptr);
    EXPECT_EQ(log, (Log{"bi2", "ai2", "ci2", "dd3"}));

    // The last subscriber's removal deletes its list.
    EXPECT_FALSE(handler.removeIntersectSubscriber(1, 2, kGone, &a));
    // Removing d, the only subscriber, answers true and deletes the list, so the lookups find
    // nothing and a second removal answers false.
    EXPECT_TRUE(handler.removeIntersectSubscriber(2, 1, kGone, &d));
    EXPECT_EQ(handler.getIntersectSubscriberList(1, 2, kGone), nullptr);
    EXPECT_EQ(handler.getIntersectSubscriberPriority(1, 2, kGone, &d), -1);
    EXPECT_FALSE(handler.removeIntersectSubscriber(1, 2, kGone, &d));
    EXPECT_EQ(handler.getListCount(), 1);
    // Removing every subscriber deletes all lists.
    handler.removeAllIntersectSubscriber();
    EXPECT_EQ(handler.getListCount(), 0);
}

TEST(SubscriberListHandler, APredicateFiltersTheNotificationsOfItsList)
{
    // The inner scope makes every TouchingOnly copy die before the final check.
    int live = 0;
    {
        Log log;
        Recorder a("a", &log);
        TouchingOnly predicate(&live);
        // The list clones the predicate, so the local object and the list each hold one.
        ZkSubscriberListResponse list(0, 1, kNew, &predicate);
        EXPECT_EQ(live, 2);  // the list keeps a clone
        ASSERT_NE(list.getPredicate(), &predicate);
        list.addSubscriber(&a, 0);
        LokcIntersectResult raw = {};
        ZkIntersectResult result(&raw);
        // The zeroed raw result is not touching, so this first notification is filtered out;
        // setting touch lets the second one through.
        list.notifyIntersect(kNew, &result, nullptr);
        raw.touch = 1;
        list.notifyIntersect(kNew, &result, nullptr);
        // The predicate filters disjoint notifications too; this one passes because touch is still
        // set.
        list.notifyDisjoint(kGone, &result);
        EXPECT_EQ(log, (Log{"ai2", "ad3"}));
        // Copying a list clones its predicate again and keeps its subscribers.
        ZkSubscriberListResponse copy(list);
        EXPECT_EQ(live, 3);
        EXPECT_EQ(copy.getSubscriberCount(), 1);
    }
    // Zero shows that the lists deleted each clone they made.
    EXPECT_EQ(live, 0);
}

// Copies of a handler hold lists of their own: changing or destroying one
// leaves the other's lists alone (and no list is deleted twice).
TEST(SubscriberListHandler, CopiesHoldListsOfTheirOwn)
{
    Log log;
    Recorder a("a", &log), b("b", &log);
    // Heap-allocated so it can be deleted while its copy is still in use.
    ZkSubscriberListResponseHandler *original = new ZkSubscriberListResponseHandler;
    original->addIntersectSubscriber(1, 2, kNew, &a, 0);
    ZkSubscriberListResponseHandler copy(*original);
    // The copy holds a list object of its own, not the original's pointer.
    ASSERT_NE(copy.getIntersectSubscriberList(1, 2, kNew), original->getIntersectSubscriberList(1, 2, kNew));
    copy.addIntersectSubscriber(1, 2, kNew, &b, 0);
    EXPECT_EQ(original->getIntersectSubscriberList(1, 2, kNew)->getSubscriberCount(), 1);
    ZkSubscriberListResponseHandler assigned;
    assigned.addIntersectSubscriber(5, 5, kGone, &b, 0);
    // Assignment drops the (5,5) list and takes copies of the other handler's lists.
    assigned = copy;
    EXPECT_EQ(assigned.getListCount(), 1);
    delete original;
    // The copy's list still dispatches after the original is gone; b, added later at equal
    // priority, is called first.
    copy.getIntersectSubscriberList(2, 1, kNew)->notifyIntersect(kNew, nullptr, nullptr);
    EXPECT_EQ(log, (Log{"bi2", "ai2"}));
}

// Exposes the dispatch by internal ids.
class IdDispatch : public ZkInternalIDIntersectSubscriber {
public:
    using ZkInternalIDIntersectSubscriber::dispatchDisjoint;
    using ZkInternalIDIntersectSubscriber::dispatchIntersect;
};

// Dispatch calls the list of the first id, then the list of the second id, then the pair list.
TEST(InternalIDSubscriber, EventsReachTheListsOfEachIdAndThenOfThePair)
{
    Log log;
    Recorder a("a", &log), b("b", &log), p("p", &log), q("q", &log);
    IdDispatch subscriber;
    subscriber.addIntersectSubscriber(3, kNew, &a);
    // b lands ahead of a, and the repeated add of b below leaves b on the list once.
    subscriber.addIntersectSubscriber(3, kNew, &b);  // added last, called first
    subscriber.addIntersectSubscriber(3, kNew, &b);
    subscriber.addIntersectSubscriber(7, kNew, &q);
    // Pair lists are unordered too: (7,3) is the list that dispatch of (3,7) reaches.
    subscriber.addIntersectSubscriber(7, 3, kNew, &p);
    subscriber.dispatchIntersect(3, 7, kNew, nullptr, nullptr);
    EXPECT_EQ(log, (Log{"bi2", "ai2", "qi2", "pi2"}));

    // The same id on both sides: its list once, then the pair list.
    log.clear();
    subscriber.addIntersectSubscriber(3, 3, kGone, &p);
    subscriber.addIntersectSubscriber(3, kGone, &a);
    // With equal ids, the id list is called once and then the pair list.
    subscriber.dispatchDisjoint(3, 3, kGone, nullptr);
    EXPECT_EQ(log, (Log{"ad3", "pd3"}));

    // Removal keeps the (now empty) list.
    subscriber.removeIntersectSubscriber(3, 3, kGone, &p);
    // Unlike the pair handler, removal here leaves the emptied list in place.
    subscriber.removeIntersectSubscriber(3, 7, kNew, &p);
    ASSERT_NE(subscriber.getList(3, 3, kGone), nullptr);
    EXPECT_EQ(subscriber.getList(3, 3, kGone)->getSubscriberCount(), 0);
    EXPECT_EQ(subscriber.getList(9, kNew), nullptr);
    EXPECT_EQ(subscriber.getList(1, 9, kNew), nullptr);

    // A copy dispatches through lists of its own.
    IdDispatch copy;
    // Assigns through the base-class operator; the copy receives lists of its own.
    static_cast<ZkInternalIDIntersectSubscriber &>(copy) = subscriber;
    ASSERT_NE(copy.getList(3, kNew), nullptr);
    EXPECT_NE(copy.getList(3, kNew), subscriber.getList(3, kNew));
    log.clear();
    // Reversed ids reverse the order of the id lists; p was removed, so the pair list adds
    // nothing.
    copy.dispatchIntersect(7, 3, kNew, nullptr, nullptr);
    EXPECT_EQ(log, (Log{"qi2", "bi2", "ai2"}));
}

TEST(InternalIDSubscriber, IdsAndEventsOutOfRangeAreRefusedWithoutGrowth)
{
    // Collects the warnings, one for each of the four refused adds.
    MessageCapture messages;
    Log log;
    Recorder a("a", &log);
    IdDispatch subscriber;
    subscriber.addIntersectSubscriber(-1, kNew, &a);
    subscriber.addIntersectSubscriber(2000000000, kNew, &a);
    subscriber.addIntersectSubscriber(1, 2000000000, kNew, &a);
    // An event value outside the known ones is refused like an out-of-range id.
    subscriber.addIntersectSubscriber(1, static_cast<ZkIntersectEventType>(9), &a);
    EXPECT_EQ(messages.warnings.size(), 4u);
    EXPECT_EQ(subscriber.getList(-1, kNew), nullptr);
    EXPECT_EQ(subscriber.getList(1, static_cast<ZkIntersectEventType>(9)), nullptr);
    // Dispatch with out-of-range ids or event calls no one.
    subscriber.dispatchIntersect(-5, 2000000000, kNew, nullptr, nullptr);
    subscriber.dispatchIntersect(1, 1, static_cast<ZkIntersectEventType>(-2), nullptr, nullptr);
    EXPECT_TRUE(log.empty());
}

// Even null geometries and particle systems pass.
TEST(IntersectFilter, TheBaseFilterEnablesEveryPair)
{
    ZkIntersectFilter filter;
    EXPECT_TRUE(filter.isPairEnabled(static_cast<ZkCollisionGeometry *>(nullptr), nullptr));
    EXPECT_TRUE(filter.isPairEnabled(static_cast<ZkParticleSystem *>(nullptr), nullptr));
}

} // namespace

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkframe.h"

namespace {

// A result over the models of two collision geometries reaches the lists of
// their internal ids.
TEST(InternalIDSubscriber, NotificationsTakeTheIdsOfTheResultsGeometries)
{
    // The frame must exist before geometries are made; the inner scope destroys them before
    // release.
    Zk::ZkFrame::instance();
    {
        Log log;
        Recorder a("a", &log), b("b", &log), p("p", &log);
        Zk::ZkCollisionGeometry g1(new Zk::ZkSphere(1)), g2(new Zk::ZkSphere(1));
        g1.setInternalID(Zk::ZkSequentialID("InternalIDSubscriber.first"));
        g2.setInternalID(Zk::ZkSequentialID("InternalIDSubscriber.second"));
        // Each geometry's internal id index is the key the subscriber lists use.
        const int id1 = g1.getInternalID().getIndex(), id2 = g2.getInternalID().getIndex();
        ASSERT_NE(id1, id2);
        Zk::ZkInternalIDIntersectSubscriber subscriber;
        subscriber.addIntersectSubscriber(id1, kNew, &a);
        subscriber.addIntersectSubscriber(id2, kNew, &b);
        subscriber.addIntersectSubscriber(id2, id1, kNew, &p);
        subscriber.addIntersectSubscriber(id1, kGone, &a);
        // The subscriber finds the ids through the models of the result's pair.
        LokcModelPair pair = {};
        pair.model1 = g1.getLokcModel();
        pair.model2 = g2.getLokcModel();
        LokcIntersectResult raw = {};
        raw.pair = &pair;
        Zk::ZkIntersectResult result(&raw);
        subscriber.notifyIntersect(kNew, &result, nullptr);
        subscriber.notifyDisjoint(kGone, &result);
        // The order is the first model's id list, then the second's, then the pair list; the
        // disjoint event reaches only id1's kGone list.
        EXPECT_EQ(log, (Log{"ai2", "bi2", "pi2", "ad3"}));
        subscriber.notifyIntersect(kNew, nullptr, nullptr);  // no result: no ids, no call
        EXPECT_EQ(log.size(), 4u);
    }
    Zk::ZkFrame::release();
}

} // namespace
