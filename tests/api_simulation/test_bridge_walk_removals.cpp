// Removals from inside the bridge's pair walk (a response functor's or an
// intersect subscriber's call): the space's change phase is not reopened
// under the walk, walks over more pairs than the pair container held at
// first are read whole, the removed models' pairs end in the same step and
// a part deleted in the call leaves nothing behind (the sanitizers of the
// debug configuration watch).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkintersectresult.h"
#include "api/collision/zkintersectsubscriber.h"
#include "api/collision/zkplane.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api/simulation/zkuniverseconnector.h"
#include "entity_fixture.h"
#include "frame_test_util.h"
#include "kcd/src/frame/kcdspace.h"
#include "kdt/src/kdtworld.h"

namespace test_bridge_walk_removals {

using namespace Zk;
using entity_fixture::Capture;

namespace {

using entity_fixture::GeometryPair;
using entity_fixture::pairOf;

// A warning of the space about a change or a query outside its phase.
bool phaseWarned(const Capture &capture) { return capture.hasWarning("Function name:"); }

} // namespace

struct BridgeWalkRemovals : FrameTest {};

// 50 sensors over one another make 1 225 new pairs, more than the pair
// container's first 1 000. The first notification takes a sensor out of
// the universe: every other pair is still reported exactly once in that
// step, none of the removed sensor's is, and the sensor has left the space
// when the step ends.
TEST_F(BridgeWalkRemovals, LongWalkReportsEveryOtherPairOnceAfterARemoval)
{
    ZkFrame *frame = ZkFrame::instance();
    ZkFrameRegisterAllInteractions(frame);
    ZkUniverse *u = new ZkUniverse();
    frame->addUniverse(u);
    const int n = 50;
    std::vector<ZkCollisionGeometry *> sensors;
    for (int i = 0; i < n; ++i) {
        ZkCollisionGeometry *g = new ZkCollisionGeometry(new ZkSphere(0.5));
        g->setResponseID(ZkUniverse::kResponseSensor);
        UniverseConnector::connectModel(u, g->getLokcModel());
        sensors.push_back(g);
    }
    struct Remover : ZkIntersectSubscriber {
        ZkUniverse *universe = nullptr;
        std::vector<ZkCollisionGeometry *> *sensors = nullptr;
        ZkCollisionGeometry *victim = nullptr;
        std::vector<GeometryPair> seen;
        void notifyDisjoint(ZkIntersectEventType, ZkIntersectResult *) override {}
        void notifyIntersect(ZkIntersectEventType, ZkIntersectResult *result, ZkDynamicsResponseInput *) override
        {
            const GeometryPair p = pairOf(result);
            seen.push_back(p);
            if (victim)
                return;
            for (ZkCollisionGeometry *g : *sensors)
                if (g != p.first && g != p.second) {
                    victim = g;
                    break;
                }
            UniverseConnector::disconnectModel(universe, victim->getLokcModel());
            // Gone for the universe at once, though the space keeps it until
            // the walk is over.
            EXPECT_EQ(universe->getCollisionGeometryCount(), 49);
        }
    } remover;
    remover.universe = u;
    remover.sensors = &sensors;
    u->addIntersectSubscriber(ZkUniverse::kResponseSensor, ZkUniverse::kResponseSensor, kIntersectNewTouching,
                              &remover, 0);
    Capture capture;
    frame->step();
    ASSERT_NE(remover.victim, nullptr);
    EXPECT_EQ(static_cast<int>(remover.seen.size()), n * (n - 1) / 2 - (n - 1));
    std::set<GeometryPair> unique(remover.seen.begin(), remover.seen.end());
    EXPECT_EQ(unique.size(), remover.seen.size());
    for (size_t k = 1; k < remover.seen.size(); ++k)
        EXPECT_TRUE(remover.seen[k].first != remover.victim && remover.seen[k].second != remover.victim);
    EXPECT_EQ(remover.victim->getLokcModel()->mSpace, nullptr);
    EXPECT_EQ(u->getCollisionGeometryCount(), n - 1);
    EXPECT_FALSE(phaseWarned(capture));
    EXPECT_TRUE(capture.fatals.empty());

    // The pairs stay: no new ones in the next step.
    const size_t before = remover.seen.size();
    frame->step();
    EXPECT_EQ(remover.seen.size(), before);
    EXPECT_TRUE(LokcSpaceIsChanging(u->getLokcSpace()));

    u->removeIntersectSubscriber(ZkUniverse::kResponseSensor, ZkUniverse::kResponseSensor, kIntersectNewTouching,
                                 &remover);
    for (ZkCollisionGeometry *g : sensors)
        if (g != remover.victim)
            UniverseConnector::disconnectModel(u, g->getLokcModel());
    for (ZkCollisionGeometry *g : sensors)
        delete g;
    frame->removeUniverse(u);
    delete u;
}

// Three boxes resting on the ground. From inside the walk, while the pairs
// of parts are reported, one box is taken out of the universe and deleted:
// its contacts go in the same step, nothing of it stays in the space, and
// the other boxes rest on as before.
TEST_F(BridgeWalkRemovals, PartRemovedAndDeletedInsideTheWalkLeavesNothingBehind)
{
    ZkFrame *frame = ZkFrame::instance();
    ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(0.01);
    ZkUniverse *u = new ZkUniverse();
    frame->addUniverse(u);
    u->setGravity(0, 0, -9.81);
    ZkPart *ground = new ZkPart();
    ground->addGeometry(new ZkPlane, nullptr, nullptr, 1);
    u->addEntity(ground);
    std::vector<ZkPart *> boxes;
    for (int i = 0; i < 3; ++i) {
        ZkPart *box = new ZkPart(1);
        box->setPosition(2.0 * i, 0, 0.4999);
        box->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1);
        box->setAutoSleepThreshold(0, 0, 0, 0, 1000000);
        u->addEntity(box);
        boxes.push_back(box);
    }
    for (int i = 0; i < 5; ++i)
        frame->step();
    LokdWorldID world = u->getLokdWorld();
    const int contactsBefore = LokPoolGetUsedCount(&world->constraintPool);
    ASSERT_GT(contactsBefore, 0);

    struct Deleter : ZkIntersectSubscriber {
        ZkUniverse *universe = nullptr;
        ZkPart *victim = nullptr;
        int calls = 0;
        void notifyDisjoint(ZkIntersectEventType, ZkIntersectResult *) override {}
        void notifyIntersect(ZkIntersectEventType, ZkIntersectResult *, ZkDynamicsResponseInput *) override
        {
            if (calls++ > 0 || !victim)
                return;
            universe->removeEntity(victim);
            delete victim;
            victim = nullptr;
        }
    } deleter;
    deleter.universe = u;
    deleter.victim = boxes[1];
    u->addIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, kIntersectStillTouching,
                              &deleter, 0);
    Capture capture;
    frame->step();
    EXPECT_EQ(deleter.victim, nullptr);
    EXPECT_GE(deleter.calls, 2); // the walk went on after the deletion
    EXPECT_EQ(u->getCollisionGeometryCount(), 3);
    EXPECT_EQ(LokcSpaceGetModelCount(u->getLokcSpace()), 3);
    EXPECT_LT(LokPoolGetUsedCount(&world->constraintPool), contactsBefore);
    EXPECT_FALSE(phaseWarned(capture));
    EXPECT_TRUE(capture.fatals.empty());
    u->removeIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, kIntersectStillTouching,
                                 &deleter);
    for (int i = 0; i < 20; ++i)
        frame->step();
    for (ZkPart *box : {boxes[0], boxes[2]})
        EXPECT_NEAR(box->getPosition()[2], 0.5, 2e-3);
    frame->removeUniverse(u);
    delete u;
}

} // namespace test_bridge_walk_removals
