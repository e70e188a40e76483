#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkintersectresult.h"
#include "api/collision/zkintersectsubscriber.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkcollisionsensor.h"
#include "entity_fixture.h"
#include "kcd/src/frame/kcdspace.h"
#include "part_fixture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_collisionsensor {

using namespace Zk;
using entity_fixture::Capture;
using part_fixture::kG;
using part_fixture::PartScene;

namespace {

ZkCollisionGeometry *addSphere(ZkCollisionSensor *s, double r, double x, double y, double z)
{
    const ZkReal tm[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}};
    return s->addGeometry(new ZkSphere(r), nullptr, tm, 1.0);
}

// Records the events of one pair of response ids.
struct EventRecorder : ZkIntersectSubscriber {
    void notifyDisjoint(ZkIntersectEventType event, ZkIntersectResult *) override { events.push_back(event); }
    void notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *result, ZkDynamicsResponseInput *) override
    {
        events.push_back(event);
        contacts += result->getContactCount();
    }
    std::vector<int> events;
    int contacts = 0;
};

} // namespace

struct SensorTest : PartScene {};

TEST_F(SensorTest, BoundingSphereGrowsOverTheGeometries)
{
    ZkCollisionSensor *s = new ZkCollisionSensor();
    s->setPosition(1, 1, 1);
    ZkReal c[3], r = -1, lo[3], hi[3];
    EXPECT_FALSE(s->getBoundingSphere(c, &r));
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(c[0], 1.0);
    EXPECT_FALSE(s->getBoundingBox(lo, hi));
    EXPECT_EQ(lo[2], 1.0);
    EXPECT_EQ(hi[2], 1.0);

    // Unit spheres 4 m apart: radius 3, centred midway.
    addSphere(s, 1, -2, 0, 0);
    addSphere(s, 1, 2, 0, 0);
    ASSERT_TRUE(s->getBoundingSphere(c, &r));
    EXPECT_NEAR(r, 3.0, 1e-12);
    EXPECT_NEAR(c[0], 1.0, 1e-12);
    EXPECT_NEAR(c[1], 1.0, 1e-12);
    ASSERT_TRUE(s->getBoundingBox(lo, hi));
    EXPECT_NEAR(lo[0], -2.0, 1e-12);
    EXPECT_NEAR(hi[0], 4.0, 1e-12);

    // Equal spheres at one centre give that sphere; a sphere inside another
    // leaves the larger.
    ZkCollisionSensor *t = new ZkCollisionSensor();
    addSphere(t, 1, 0, 0, 0);
    addSphere(t, 1, 0, 0, 0);
    addSphere(t, 0.5, 0.2, 0, 0);
    ASSERT_TRUE(t->getBoundingSphere(c, &r));
    EXPECT_NEAR(r, 1.0, 1e-15);
    EXPECT_NEAR(c[0], 0.0, 1e-15);

    // Geometries temporarily disabled do not count.
    for (int i = 0; i < t->getCollisionGeometryCount(); ++i)
        t->getCollisionGeometry(i)->setTemporaryDisabledStatus(ZkCollisionGeometry::kDisabled);
    c[0] = 42;
    EXPECT_FALSE(t->getBoundingSphere(c, &r));
    EXPECT_EQ(c[0], 42.0);
    delete s;
    delete t;
}

TEST_F(SensorTest, ControlIsNodeOrAnimatedOnly)
{
    Capture capture;
    ZkCollisionSensor *s = new ZkCollisionSensor();
    EXPECT_EQ(s->getControl(), ZkEntity::kControlNode);
    EXPECT_EQ(s->getResponseID(), ZkUniverse::kResponseSensor);
    s->setControl(ZkEntity::kControlDynamic);
    EXPECT_TRUE(capture.hasWarning("ZkCollisionSensor cannot be dynamically controlled."));
    EXPECT_EQ(s->getControl(), ZkEntity::kControlNode);
    s->setControl(static_cast<ZkEntity::EntityControlTypeEnum>(9));
    EXPECT_TRUE(capture.hasWarning("ZkCollisionSensor::setControl: case not handled"));
    s->setControl(ZkEntity::kControlAnimated);
    EXPECT_EQ(s->getInternalControl(), ZkEntity::kControlAnimated);

    // Response ids need a universe; bad indices are refused.
    EXPECT_FALSE(s->setResponseID(0));
    EXPECT_TRUE(capture.hasFatal("entity must be added to a universe first"));
    EXPECT_EQ(s->getCollisionGeometry(0), nullptr);
    EXPECT_FALSE(s->removeCollisionGeometry(3));
    EXPECT_TRUE(capture.hasFatal("ZkCollisionSensor::removeCollisionGeometry: id out of bound"));
    EXPECT_FALSE(s->removeCollisionGeometry(static_cast<ZkCollisionGeometry *>(nullptr)));
    s->addCollisionGeometry(nullptr);
    EXPECT_TRUE(capture.hasFatal("Can't add NULL geometry"));
    delete s;
}

TEST_F(SensorTest, FrozenSensorIsPlacedOnceAndLeftOutOfTheUpdates)
{
    ZkCollisionSensor *s = new ZkCollisionSensor();
    ZkCollisionGeometry *g = addSphere(s, 1, 0, 0, 0);
    ASSERT_TRUE(universe->addEntity(s));
    LokcModel *m = g->getLokcModel();
    ASSERT_NE(m->mSpace, nullptr);
    EXPECT_FALSE(LokcModelIsFrozen(m));
    s->freeze(true);
    EXPECT_TRUE(LokcModelIsFrozen(m));
    EXPECT_FALSE(LokcModelGetPathIntersectEnabled(m));

    s->setPosition(5, 0, 0);
    EXPECT_TRUE(s->isFrozen());
    EXPECT_TRUE(LokcModelIsFrozen(m));
    // Placed once, at the new place.
    EXPECT_NEAR(m->mBounds[0], 4.0, 1e-9);
    EXPECT_NEAR(m->mBounds[1], 6.0, 1e-9);
    step(2);
    EXPECT_NEAR(m->mBounds[0], 4.0, 1e-9);

    s->freeze(false);
    EXPECT_FALSE(LokcModelIsFrozen(m));
    // Leaving the universe takes the model out of the space.
    ASSERT_TRUE(universe->removeEntity(s));
    EXPECT_EQ(m->mSpace, nullptr);
    delete s;
}

TEST_F(SensorTest, GeometriesOfOneSensorNeverPairAndMoveBetweenSensors)
{
    ZkCollisionSensor *a = new ZkCollisionSensor();
    ZkCollisionSensor *b = new ZkCollisionSensor();
    ZkCollisionGeometry *g1 = addSphere(a, 1, 0, 0, 0);
    ZkCollisionGeometry *g2 = addSphere(a, 1, 0.5, 0, 0);
    ZkCollisionGeometry *g3 = addSphere(b, 1, 0, 0.5, 0);
    ASSERT_TRUE(universe->addEntity(a));
    ASSERT_TRUE(universe->addEntity(b));
    LokcModel *m1 = g1->getLokcModel(), *m2 = g2->getLokcModel(), *m3 = g3->getLokcModel();
    EXPECT_FALSE(LokcSpacePairIsEnabled(m1, m2));
    EXPECT_TRUE(LokcSpacePairIsEnabled(m2, m3));

    // Within one universe the model stays in the space: its pair with its
    // old owner's geometry is enabled again, the one with its new owner's
    // geometry disabled.
    b->addCollisionGeometry(g2);
    EXPECT_EQ(g2->getEntity(), b);
    EXPECT_EQ(a->getCollisionGeometryCount(), 1);
    EXPECT_EQ(b->getCollisionGeometryCount(), 2);
    EXPECT_EQ(m2->mSpace, universe->getLokcSpace());
    EXPECT_TRUE(LokcSpacePairIsEnabled(m1, m2));
    EXPECT_FALSE(LokcSpacePairIsEnabled(m2, m3));
    EXPECT_EQ(LokcModelGetAttachedTransformPtr(m2), b->getTransformPtr()[0]);

    // Collision switched off takes the model out of the space, and back in.
    g2->setCollisionEnable(false);
    EXPECT_EQ(m2->mSpace, nullptr);
    g2->setCollisionEnable(true);
    EXPECT_EQ(m2->mSpace, universe->getLokcSpace());
    EXPECT_FALSE(LokcSpacePairIsEnabled(m2, m3));

    // To a sensor outside the universe: the model leaves the space.
    ZkCollisionSensor *c = new ZkCollisionSensor();
    c->addCollisionGeometry(g2);
    EXPECT_EQ(m2->mSpace, nullptr);
    delete c;
}

// A sensor sphere around the path of a falling box: the sensor-part
// subscriber hears the box arrive and leave, the pair carries no contacts
// and the box falls as it would alone.
TEST_F(SensorTest, SensorReportsOverlapWithoutContacts)
{
    universe->setGravity(0, 0, -kG);
    ZkCollisionSensor *s = new ZkCollisionSensor();
    addSphere(s, 0.5, 0, 0, 0);
    const double at[3] = {0, 0, 1};
    ZkPart *box = boxPart(0.2, 0.2, 0.2, at, true);
    ASSERT_TRUE(universe->addEntity(s));
    ASSERT_TRUE(universe->addEntity(box));
    EventRecorder recorder;
    for (int e = 0; e < 4; ++e)
        universe->addIntersectSubscriber(ZkUniverse::kResponseSensor, ZkUniverse::kResponsePart,
                                         static_cast<ZkIntersectEventType>(e), &recorder, 0);
    const int n = 80;
    step(n);
    const double h = 0.01;
    EXPECT_NEAR(box->getPosition()[2], 1 - kG * h * h * n * (n + 1) / 2, 1e-12);
    EXPECT_EQ(box->dynamicsContactBegin(), box->dynamicsContactEnd());
    ASSERT_GE(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events.front(), kIntersectNewTouching);
    EXPECT_EQ(recorder.events.back(), kIntersectStoppedTouching);
    EXPECT_EQ(recorder.contacts, 0);
    universe->removeIntersectSubscriber(ZkUniverse::kResponseSensor, ZkUniverse::kResponsePart,
                                        kIntersectNewTouching, &recorder);
}

} // namespace test_collisionsensor
