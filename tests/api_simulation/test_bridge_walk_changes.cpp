// Changes that are not removals, made from inside the bridge's pair walk
// (intersect subscribers told of a goodbye, a hello or a stay): a sensor
// moved, a pair switched off, a sensor's markers taken out, a sensor entity
// frozen. Each opens a
// change phase of the space under the walk; the walk still reports exactly
// the pairs it read, once each, and the changes show in the next step (the
// sanitizers of the debug configuration watch the pair records).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkintersectresult.h"
#include "api/collision/zkintersectsubscriber.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"
#include "api/simulation/zkuniverseconnector.h"
#include "entity_fixture.h"
#include "frame_test_util.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdspace.h"

namespace test_bridge_walk_changes {

using namespace Zk;
using entity_fixture::Capture;

namespace {

using entity_fixture::GeometryPair;
using entity_fixture::pairOf;

GeometryPair ordered(ZkCollisionGeometry *a, ZkCollisionGeometry *b)
{
    return a < b ? GeometryPair(a, b) : GeometryPair(b, a);
}

// Sensors of radius 0.5: a group of four over one another at the origin
// (six pairs), a group of four at x = 10, a lone sensor at x = 30 and two at
// x = 50 (one pair).
struct Scene {
    ZkUniverse *universe = nullptr;
    std::vector<ZkCollisionGeometry *> a, b;
    ZkCollisionGeometry *lone = nullptr, *x0 = nullptr, *x1 = nullptr;
    ZkCollisionSensor *entity = nullptr;

    explicit Scene(ZkFrame *frame)
    {
        universe = new ZkUniverse(20, 300);
        frame->addUniverse(universe);
        for (int i = 0; i < 4; ++i) {
            a.push_back(sensor(0, 0.01 * i));
            b.push_back(sensor(10, 0.01 * i));
        }
        lone = sensor(30, 0);
        x0 = sensor(50, 0);
        x1 = sensor(50.2, 0);
        // A sensor entity alone at x = 70, frozen from inside the walk (its
        // model is re-sorted and disabled in the space).
        entity = new ZkCollisionSensor();
        entity->addGeometry(new ZkSphere(0.5), static_cast<ZkMaterial *>(nullptr), nullptr, 1);
        ZkReal tm[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {70, 0, 0, 1}};
        entity->setTransform(tm);
        universe->addEntity(entity);
    }
    ZkCollisionGeometry *sensor(double x, double y)
    {
        ZkCollisionGeometry *g = new ZkCollisionGeometry(new ZkSphere(0.5));
        g->setResponseID(ZkUniverse::kResponseSensor);
        // Each sensor with a transform of its own.
        transforms.emplace_back(new KaReal[16]());
        KaReal *tm = transforms.back().get();
        tm[0] = tm[5] = tm[10] = tm[15] = 1;
        LokcModelAttachTransformPtr(g->getLokcModel(), tm);
        moveTo(g, x, y);
        UniverseConnector::connectModel(universe, g->getLokcModel());
        all.push_back(g);
        return g;
    }
    static void moveTo(ZkCollisionGeometry *g, double x, double y)
    {
        double *tm = g->getTransformPtr();
        tm[12] = x;
        tm[13] = y;
    }
    // The pairs within one group.
    static void groupPairs(const std::vector<ZkCollisionGeometry *> &group, std::set<GeometryPair> &out)
    {
        for (size_t i = 0; i < group.size(); ++i)
            for (size_t j = i + 1; j < group.size(); ++j)
                out.insert(ordered(group[i], group[j]));
    }
    ~Scene()
    {
        universe->removeEntity(entity);
        delete entity;
        for (ZkCollisionGeometry *g : all)
            if (g->getLokcModel()->mSpace)
                UniverseConnector::disconnectModel(universe, g->getLokcModel());
        for (ZkCollisionGeometry *g : all)
            delete g;
        ZkFrame::instance()->removeUniverse(universe);
        delete universe;
    }
    std::vector<ZkCollisionGeometry *> all;
    std::vector<std::unique_ptr<KaReal[]>> transforms;
};

// Records every event with its pair; on the first event of kind `actOn` it
// changes the space: the lone sensor moved onto group b, the x pair
// switched off, the last sensor of group b without markers, the sensor
// entity frozen.
struct Actor : ZkIntersectSubscriber {
    Scene *scene = nullptr;
    ZkIntersectEventType actOn = kIntersectStillTouching;
    bool armed = false;
    bool acted = false;
    std::map<int, std::vector<GeometryPair>> seen;

    void record(ZkIntersectEventType event, ZkIntersectResult *result)
    {
        seen[event].push_back(pairOf(result));
        if (!armed || acted || event != actOn)
            return;
        acted = true;
        Scene::moveTo(scene->lone, 10.1, 0);
        LokcSpaceUpdateModel(scene->lone->getLokcModel());
        LokcSpaceDisablePair(scene->x0->getLokcModel(), scene->x1->getLokcModel());
        LokcSpaceSetModelMarkersOff(scene->b[3]->getLokcModel(), 1);
        scene->entity->freeze(true);
    }
    void notifyDisjoint(ZkIntersectEventType event, ZkIntersectResult *result) override { record(event, result); }
    void notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *result, ZkDynamicsResponseInput *) override
    {
        record(event, result);
    }
};

} // namespace

struct BridgeWalkChanges : FrameTest {};

TEST_F(BridgeWalkChanges, ChangesInsideTheWalkLeaveItsPairsWholeAndShowInTheNextStep)
{
    const ZkIntersectEventType events[] = {kIntersectStoppedTouching, kIntersectNewTouching,
                                           kIntersectStillTouching};
    for (ZkIntersectEventType actOn : events) {
        SCOPED_TRACE(actOn);
        ZkFrame *frame = ZkFrame::instance();
        ZkFrameRegisterAllInteractions(frame);
        Scene scene(frame);
        ZkUniverse *u = scene.universe;
        Actor actor;
        actor.scene = &scene;
        actor.actOn = actOn;
        const int sensor = ZkUniverse::kResponseSensor;
        for (ZkIntersectEventType event : events)
            u->addIntersectSubscriber(sensor, sensor, event, &actor, 0);

        std::set<GeometryPair> first, ending;
        Scene::groupPairs(scene.a, first);
        Scene::groupPairs(scene.b, first);
        first.insert(ordered(scene.x0, scene.x1));
        Scene::groupPairs(scene.a, ending);

        Capture capture;
        actor.armed = actOn == kIntersectNewTouching;
        frame->step(); // thirteen new pairs
        EXPECT_EQ(std::set<GeometryPair>(actor.seen[kIntersectNewTouching].begin(),
                                         actor.seen[kIntersectNewTouching].end()),
                  first);
        EXPECT_EQ(actor.seen[kIntersectNewTouching].size(), first.size());

        if (!actor.acted) {
            // Group a spreads out: its six pairs end in the next step while
            // the seven others stay.
            if (actOn == kIntersectStoppedTouching)
                for (int i = 0; i < 4; ++i)
                    Scene::moveTo(scene.a[i], -20, 3.0 * i);
            actor.armed = true;
            actor.seen.clear();
            frame->step();
            ASSERT_TRUE(actor.acted);
            const std::vector<GeometryPair> &told = actor.seen[actOn];
            const std::set<GeometryPair> unique(told.begin(), told.end());
            EXPECT_EQ(unique.size(), told.size()); // none twice
            if (actOn == kIntersectStoppedTouching)
                EXPECT_EQ(unique, ending);
            else
                EXPECT_EQ(unique, first);
        }

        // The next steps: the lone sensor meets b's first three, b's last
        // and the x pair have stopped touching, and nothing else happens.
        actor.seen.clear();
        frame->step();
        frame->step();
        std::set<GeometryPair> met(actor.seen[kIntersectNewTouching].begin(),
                                   actor.seen[kIntersectNewTouching].end());
        const std::set<GeometryPair> expected = {ordered(scene.lone, scene.b[0]), ordered(scene.lone, scene.b[1]),
                                                 ordered(scene.lone, scene.b[2])};
        EXPECT_EQ(met, expected);
        EXPECT_EQ(actor.seen[kIntersectNewTouching].size(), 3u);
        std::set<GeometryPair> stopped(actor.seen[kIntersectStoppedTouching].begin(),
                                       actor.seen[kIntersectStoppedTouching].end());
        EXPECT_EQ(stopped.count(ordered(scene.x0, scene.x1)), 1u);
        EXPECT_EQ(stopped.count(ordered(scene.b[0], scene.b[3])), 1u);
        EXPECT_TRUE(scene.entity->isFrozen());
        EXPECT_TRUE(capture.fatals.empty());

        for (ZkIntersectEventType event : events)
            u->removeIntersectSubscriber(sensor, sensor, event, &actor);
    }
}

} // namespace test_bridge_walk_changes
