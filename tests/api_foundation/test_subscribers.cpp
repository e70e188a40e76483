#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/foundation/zkbase.h"
#include "api/foundation/zksubscribercollection.h"
#include "kaglobals/include/kamemory.h"
#include "messagecapture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_subscribers {

using Zk::ZkBase;

namespace {

// A nine-event collection whose subscribers have two callbacks with their own
// arguments, as the entity and constraint events of a universe have.
enum NineEvents : int { kFirst = 0, kLast = 8 };

struct Listener {
    virtual ~Listener() {}
    virtual void entityEvent(int source, NineEvents event, const char *entity) = 0;
    virtual void constraintEvent(int source, NineEvents event, double constraint) = 0;
};

typedef Zk::ZkSubscriberCollection<NineEvents, Listener, 9> Nine;

struct Log {
    std::vector<std::string> calls;
};

struct Recorder : Listener {
    Recorder(Log &l, const char *n) : log(l), name(n) {}
    void entityEvent(int source, NineEvents event, const char *entity) override
    {
        log.calls.push_back(std::string(name) + " entity " + std::to_string(source) + " " + std::to_string(event) +
                            " " + entity);
    }
    void constraintEvent(int, NineEvents event, double constraint) override
    {
        log.calls.push_back(std::string(name) + " constraint " + std::to_string(event) + " " +
                            std::to_string(static_cast<int>(constraint)));
    }
    Log &log;
    const char *name;
};

void tellEntity(const Nine &nine, NineEvents event, const char *entity)
{
    nine.notifyWith(event, [&](Listener *l) { l->entityEvent(7, event, entity); });
}

TEST(SubscriberCollection, EventListThenAllEventsListEachInOrder)
{
    Log log;
    Recorder a(log, "a"), b(log, "b"), c(log, "c");
    Nine nine;
    tellEntity(nine, kLast, "nobody"); // no lists yet
    nine.addSubscriber(&c);
    nine.addSubscriber(static_cast<NineEvents>(3), &b);
    nine.addSubscriber(static_cast<NineEvents>(3), &a);
    nine.addSubscriber(kLast, &a);
    tellEntity(nine, static_cast<NineEvents>(3), "wheel");
    nine.notifyWith(kLast, [](Listener *l) { l->constraintEvent(7, kLast, 42.0); });
    tellEntity(nine, kFirst, "body");
    const std::vector<std::string> expected = {
        "b entity 7 3 wheel", "a entity 7 3 wheel", "c entity 7 3 wheel",
        "a constraint 8 42",  "c constraint 8 42",  "c entity 7 0 body",
    };
    EXPECT_EQ(log.calls, expected);
}

TEST(SubscriberCollection, TwiceAddedIsToldTwiceAndRemovedOneAtATime)
{
    Log log;
    Recorder a(log, "a"), b(log, "b");
    Nine nine;
    EXPECT_FALSE(nine.containSubscriber(&a));
    EXPECT_FALSE(nine.containSubscriber(kFirst, &a));
    nine.addSubscriber(kFirst, &a);
    nine.addSubscriber(kFirst, &a);
    nine.addSubscriber(kLast, &a);
    nine.addSubscriber(&a);
    nine.addSubscriber(&b);
    EXPECT_TRUE(nine.containSubscriber(kFirst, &a));
    EXPECT_FALSE(nine.containSubscriber(kFirst, &b));
    EXPECT_TRUE(nine.containSubscriber(&b));

    tellEntity(nine, kFirst, "x");
    EXPECT_EQ(log.calls.size(), 4u); // a, a, then a, b from the all-events list

    nine.removeSubscriber(kFirst, &a);
    EXPECT_TRUE(nine.containSubscriber(kFirst, &a));
    // All events and every event's list lose their first occurrence.
    nine.removeSubscriber(&a);
    EXPECT_FALSE(nine.containSubscriber(kFirst, &a));
    EXPECT_FALSE(nine.containSubscriber(kLast, &a));
    EXPECT_FALSE(nine.containSubscriber(&a));
    log.calls.clear();
    tellEntity(nine, kFirst, "y");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"b entity 7 0 y"}));

    // A copy starts without subscribers and frees its own lists.
    Nine copy(nine);
    EXPECT_FALSE(copy.containSubscriber(&b));
    copy.addSubscriber(kLast, &b);
    nine = copy;
    EXPECT_FALSE(nine.containSubscriber(kLast, &b));
    EXPECT_TRUE(nine.containSubscriber(&b));
}

void *noMemory(size_t) { return nullptr; }

// The walk copies a list before it tells it; without memory for the copy
// the notice used to reach nobody, so that a subscriber told of a deletion
// kept the deleted object. A short list is told as from a copy (in order,
// once each), a long one in pieces.
TEST(SubscriberCollection, WithoutMemoryForTheCopyEverySubscriberIsStillTold)
{
    Log log;
    std::vector<Recorder> recorders;
    const char *names[40];
    std::vector<std::string> held(40);
    for (int i = 0; i < 40; ++i)
        held[static_cast<size_t>(i)] = "r" + std::to_string(i);
    for (int i = 0; i < 40; ++i)
        names[i] = held[static_cast<size_t>(i)].c_str();
    recorders.reserve(40);
    for (int i = 0; i < 40; ++i)
        recorders.emplace_back(log, names[i]);
    Nine shortList, longList;
    for (int i = 0; i < 3; ++i)
        shortList.addSubscriber(kFirst, &recorders[static_cast<size_t>(i)]);
    for (Recorder &r : recorders)
        longList.addSubscriber(kFirst, &r);

    formatted_capture::MessageCapture capture;
    void *(*create)(size_t) = KaMemoryAPI.create;
    KaMemoryAPI.create = noMemory;
    tellEntity(shortList, kFirst, "gone");
    const std::vector<std::string> shortCalls = log.calls;
    log.calls.clear();
    tellEntity(longList, kFirst, "gone");
    KaMemoryAPI.create = create;
    EXPECT_EQ(shortCalls, (std::vector<std::string>{"r0 entity 7 0 gone", "r1 entity 7 0 gone",
                                                    "r2 entity 7 0 gone"}));
    ASSERT_EQ(log.calls.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(log.calls[static_cast<size_t>(i)], std::string(names[i]) + " entity 7 0 gone");
    EXPECT_EQ(capture.warnings.size(), 2u); // the copies that could not be made
}

TEST(SubscriberCollection, EventsOutOfRangeAreRefused)
{
    Log log;
    Recorder a(log, "a");
    Nine nine;
    nine.addSubscriber(&a);
    for (int event : {-1, 9, 1000}) {
        MessageCapture capture;
        const NineEvents e = static_cast<NineEvents>(event);
        nine.addSubscriber(e, &a);
        nine.removeSubscriber(e, &a);
        EXPECT_FALSE(nine.containSubscriber(e, &a));
        tellEntity(nine, e, "never");
        ASSERT_EQ(capture.warnings.size(), 4u) << event;
        EXPECT_EQ(capture.warnings[0], "ZkSubscriberCollection::addSubscriber: event " + std::to_string(event) +
                                           " is not between 0 and 8.\n");
        EXPECT_EQ(capture.warnings[3], "ZkSubscriberCollection::notify: event " + std::to_string(event) +
                                           " is not between 0 and 8.\n");
    }
    EXPECT_TRUE(log.calls.empty());
}

// Subscribes to event 0 and to all events, and leaves every list the first
// time it hears of anything.
struct Leaver : ZkBase::Subscriber {
    explicit Leaver(std::vector<std::string> &c) : calls(c) {}
    void notify(ZkBase::Event event, ZkBase *object) override
    {
        calls.push_back(std::string("leaver ") + std::to_string(event));
        object->removeSubscriber(this);
        object->removeSubscriber(ZkBase::kDestroyed, this);
    }
    std::vector<std::string> &calls;
};

struct Joiner : ZkBase::Subscriber {
    Joiner(std::vector<std::string> &c, const char *n, ZkBase::Subscriber *l) : calls(c), name(n), late(l) {}
    void notify(ZkBase::Event event, ZkBase *object) override
    {
        calls.push_back(std::string(name) + " " + std::to_string(event));
        if (late)
            object->addSubscriber(late); // counts from the next notification
    }
    std::vector<std::string> &calls;
    const char *name;
    ZkBase::Subscriber *late;
};

class Node : public ZkBase {
    ZK_DECLARE_CLASS_TYPE(Node, 310, ZkBase)
public:
    const char *getClassName() const override { return "Node"; }
};

TEST(BaseSubscribers, ChangesDuringANotificationCountFromTheNextWalk)
{
    std::vector<std::string> calls;
    Leaver leaver(calls);
    Joiner late(calls, "late", nullptr);
    Joiner afterLeaver(calls, "after", &late);
    Joiner everything(calls, "all", nullptr);
    {
        Node node;
        node.addSubscriber(ZkBase::kDestroyed, &leaver);
        node.addSubscriber(ZkBase::kDestroyed, &afterLeaver);
        node.addSubscriber(&leaver);
        node.addSubscriber(&everything);
        EXPECT_TRUE(node.isSubscribed(ZkBase::kDestroyed, &leaver));
        EXPECT_TRUE(node.isSubscribed(&leaver));
        EXPECT_FALSE(node.isSubscribed(ZkBase::kConstructed, &leaver));
    }
    // The leaver is gone from the all-events list before its walk began; the
    // late subscriber joined that list before its walk began, too.
    EXPECT_EQ(calls, (std::vector<std::string>{"leaver 0", "after 0", "all 0", "late 0"}));
}

} // namespace

} // namespace test_subscribers
