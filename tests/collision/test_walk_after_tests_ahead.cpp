// The bridge's walk when the pair tests ran ahead of it on the worker
// threads: what a subscriber changes during the walk still counts for the
// pairs after it, and the intersect filters are asked once per pair and
// step, on the stepping thread.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "api/collision/zkbridge.h"
#include "api/collision/zkbridgepairtests.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkintersectfilter.h"
#include "api/collision/zkintersectresult.h"
#include "api/collision/zkintersectsubscriber.h"
#include "api/collision/zkplane.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"

namespace test_walk_after_tests_ahead {

using namespace Zk;

class OpenUniverse : public ZkUniverse {
public:
    using ZkUniverse::ZkUniverse;
    using ZkUniverse::getBridge;
};

// Counts the filter's questions per pair and notes their threads.
class CountingFilter : public ZkIntersectFilter {
public:
    std::map<std::pair<const void *, const void *>, int> asked;
    std::set<std::thread::id> threads;
    bool isPairEnabled(ZkCollisionGeometry *g1, ZkCollisionGeometry *g2) override
    {
        ++asked[std::make_pair(static_cast<const void *>(g1), static_cast<const void *>(g2))];
        threads.insert(std::this_thread::get_id());
        return true;
    }
};

// Takes `target` out of collision (temporarily disabled) at the first event
// that names it, then counts the events that still name it.
class DisablingSubscriber : public ZkIntersectSubscriber {
public:
    ZkCollisionGeometry *target = nullptr;
    bool disabled = false;
    int laterEvents = 0;
    int events = 0;
    void notifyDisjoint(ZkIntersectEventType, ZkIntersectResult *result) override { seen(result); }
    void notifyIntersect(ZkIntersectEventType, ZkIntersectResult *result, ZkDynamicsResponseInput *) override
    {
        seen(result);
    }

private:
    void seen(ZkIntersectResult *result)
    {
        ++events;
        ZkCollisionGeometry *g1 = nullptr, *g2 = nullptr;
        result->getCollisionGeometryPair(&g1, &g2);
        if (g1 != target && g2 != target)
            return;
        if (disabled) {
            ++laterEvents;
            return;
        }
        target->setTemporaryDisabledStatus(ZkCollisionGeometry::kDisabled);
        disabled = true;
    }
};

// A 10 x 10 grid of 0.1 m spheres on the ground, each 1 mm into its
// neighbours and the ground: 280 touching pairs, tested ahead on 4 threads.
TEST(WalkAfterTestsAhead, ASubscriberDisablingAModelEndsItsLaterPairsAndFiltersAreAskedOncePerPair)
{
    ZkFrame *frame = ZkFrame::instance();
    frame->setMaxThreadCount(3);
    ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(0.01);
    OpenUniverse *universe = new OpenUniverse(128, 1024);
    frame->addUniverse(universe);
    universe->setGravity(0, 0, -9.81);
    ZkPart *ground = new ZkPart();
    ground->addGeometry(new ZkPlane, nullptr, nullptr, 1);
    universe->addEntity(ground);
    CountingFilter filter;
    std::vector<ZkCollisionGeometry *> spheres;
    for (int i = 0; i < 100; ++i) {
        ZkPart *part = new ZkPart(1);
        part->setPosition(0.199 * (i % 10), 0.199 * (i / 10), 0.099);
        ZkCollisionGeometry *g = part->addGeometry(new ZkSphere(0.1), nullptr, nullptr, 1);
        g->setIntersectFilter(&filter);
        universe->addEntity(part);
        spheres.push_back(g);
    }
    DisablingSubscriber subscriber;
    for (ZkIntersectEventType event : {kIntersectStillTouching, kIntersectNewTouching, kIntersectStoppedTouching})
        universe->addIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, event, &subscriber, 0);

    frame->step();
    const ZkBridgePairTests *ahead = universe->getBridge()->getPairTests();
    ASSERT_TRUE(ahead);
    EXPECT_GE(ahead->getLastRunPairCount(), 280);
    // Each pair was asked once, on this thread, though its test ran ahead.
    EXPECT_GE(filter.asked.size(), 280u);
    for (const auto &entry : filter.asked)
        EXPECT_EQ(entry.second, 1);
    EXPECT_EQ(filter.threads.size(), 1u);
    EXPECT_EQ(filter.threads.count(std::this_thread::get_id()), 1u);

    // The second step: the sphere in the middle of the grid leaves at its
    // first event; its other pairs (tested ahead) are not delivered.
    subscriber.target = spheres[55];
    subscriber.events = 0;
    frame->step();
    EXPECT_TRUE(subscriber.disabled);
    EXPECT_EQ(subscriber.laterEvents, 0);
    EXPECT_GE(subscriber.events, 270);

    for (ZkIntersectEventType event : {kIntersectStillTouching, kIntersectNewTouching, kIntersectStoppedTouching})
        universe->removeIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, event, &subscriber);
    for (ZkCollisionGeometry *g : spheres)
        g->setIntersectFilter(nullptr);
    frame->removeUniverse(universe);
    delete universe;
    ZkFrame::release();
}

} // namespace test_walk_after_tests_ahead
