// The universe runs its update subscribers in place: a step with subscribers
// installed allocates nothing once the scene has grown, and a subscriber may
// add or remove subscribers (itself included) while the walk runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkplane.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "frame_test_util.h"
#include "support/allocation_counter.h"

namespace test_universe_update_walk {

using namespace Zk;

namespace {

typedef std::vector<std::string> Lines;

// Logs its tag; can remove subscribers or add one on a given call.
struct Subscriber : ZkUniverse::UpdateSubscriber {
    Subscriber(std::string tag, Lines *log) : tag(std::move(tag)), log(log) {}
    void update(ZkUniverse *universe) override
    {
        log->push_back(tag);
        ++calls;
        for (Subscriber *s : removeOnFirstCall)
            if (calls == 1)
                universe->removeUpdateSubscriber(s);
        if (addOnFirstCall && calls == 1)
            universe->addUpdateSubscriber(addOnFirstCall);
    }
    std::string tag;
    Lines *log;
    int calls = 0;
    std::vector<Subscriber *> removeOnFirstCall;
    Subscriber *addOnFirstCall = nullptr;
};

} // namespace

struct UniverseUpdateWalk : FrameTest {};

// A box resting on the ground (contacts every step) with two subscribers:
// after the first steps have grown the pools, a step calls no allocating
// memory hook (the subscriber list used to be copied every step).
TEST_F(UniverseUpdateWalk, StepWithSubscribersAllocatesNothing)
{
    ZkFrame *frame = ZkFrame::instance();
    ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(0.01);
    ZkUniverse *universe = new ZkUniverse();
    frame->addUniverse(universe);
    universe->setGravity(0, 0, -9.81);
    ZkPart *ground = new ZkPart();
    ground->addGeometry(new ZkPlane, nullptr, nullptr, 1);
    ZkPart *box = new ZkPart(1);
    box->setPosition(0, 0, 0.4999);
    box->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1);
    box->setAutoSleepThreshold(0, 0, 0, 0, 1000000);
    universe->addEntity(ground);
    universe->addEntity(box);
    Lines log;
    Subscriber first("first", &log), second("second", &log);
    universe->addUpdateSubscriber(&first);
    universe->addUpdateSubscriber(&second);
    for (int i = 0; i < 10; ++i)
        frame->step();
    log.reserve(log.size() + 100);
    long calls = 0;
    {
        zktest::AllocationCounter counter;
        for (int i = 0; i < 20; ++i)
            frame->step();
        calls = zktest::AllocationCounter::calls();
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(first.calls, 30);
    EXPECT_EQ(second.calls, 30);
    universe->removeUpdateSubscriber(&first);
    universe->removeUpdateSubscriber(&second);
    frame->removeUniverse(universe);
    delete universe;
}

// During the walk: a subscriber that removes itself and one still to come
// keeps the others in order and the removed one does not run; one removed
// after it ran changes nothing for this step; one added runs from the next step.
TEST_F(UniverseUpdateWalk, SubscribersChangedDuringTheWalk)
{
    ZkFrame *frame = ZkFrame::instance();
    ZkUniverse *universe = new ZkUniverse();
    frame->addUniverse(universe);
    Lines log;
    Subscriber a("a", &log), b("b", &log), c("c", &log), d("d", &log), late("late", &log);
    universe->addUpdateSubscriber(&a);
    universe->addUpdateSubscriber(&b);
    universe->addUpdateSubscriber(&c);
    universe->addUpdateSubscriber(&d);
    b.removeOnFirstCall = {&a, &b, &c}; // a ran already, b is running, c is still to come
    b.addOnFirstCall = &late;
    frame->step();
    EXPECT_EQ(log, (Lines{"a", "b", "d"}));
    log.clear();
    frame->step();
    EXPECT_EQ(log, (Lines{"d", "late"}));
    EXPECT_EQ(universe->getUpdateSubscriberCount(), 2);
    frame->removeUniverse(universe);
    delete universe;
}

} // namespace test_universe_update_walk
