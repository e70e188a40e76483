#include <gtest/gtest.h>

#include <vector>

#include "controller_support.h"

namespace test_steppingcontroller {

namespace {

using Zk::ZkBase;

// A stepping controller that records the objects it hears are being
// destroyed, with their names as they read at that moment.
class WatchingController : public Zk::ZkSteppingController {
public:
    const char *getClassName() const override { return "WatchingController"; }
    void update() override {}
    void preStep() override {}
    void step() override {}
    void postStep() override {}

    void watch(ZkBase *object) { object->addSubscriber(ZkBase::kDestroyed, getBaseSubscriber()); }
    bool watches(ZkBase *object) { return object->isSubscribed(ZkBase::kDestroyed, getBaseSubscriber()); }
    Subscriber *subscriber() { return getBaseSubscriber(); }

    std::vector<ZkBase *> deleted;
    std::vector<std::string> names;

protected:
    void onDelete(ZkBase *object) override
    {
        deleted.push_back(object);
        names.push_back(object->getName());
    }
};

using SteppingController = ControllerTest;

TEST_F(SteppingController, HasNoUniverseUntilSetAndAnswersForItsOwnClassId)
{
    WatchingController c;
    EXPECT_EQ(c.getUniverse(), nullptr);
    EXPECT_TRUE(c.isOfClassType(384));
    EXPECT_TRUE(c.isOfClassType(383));
    EXPECT_TRUE(c.isOfExactClassType(384));
    EXPECT_FALSE(c.isOfExactClassType(383));
    EXPECT_TRUE(c.isActive());
}

TEST_F(SteppingController, DestructionEventCallsOnDeleteOnceAndUnsubscribes)
{
    WatchingController c;
    LoggingController watched;
    c.watch(&watched);

    // Any other event is ignored and keeps the subscription.
    c.subscriber()->notify(ZkBase::kConstructed, &watched);
    EXPECT_TRUE(c.deleted.empty());
    EXPECT_TRUE(c.watches(&watched));

    c.subscriber()->notify(ZkBase::kDestroyed, &watched);
    ASSERT_EQ(c.deleted.size(), 1u);
    EXPECT_EQ(c.deleted[0], &watched);
    EXPECT_FALSE(c.watches(&watched));

    // A real destruction: once, with the name still readable.
    auto *doomed = new LoggingController();
    doomed->setName("doomed");
    c.watch(doomed);
    delete doomed;
    ASSERT_EQ(c.deleted.size(), 2u);
    EXPECT_EQ(c.deleted[1], doomed);
    EXPECT_EQ(c.names[1], "doomed");
}

} // namespace

} // namespace test_steppingcontroller
