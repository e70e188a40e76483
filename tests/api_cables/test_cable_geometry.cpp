// The parts' collision geometries: capsules reaching back from their part,
// one shared sphere, composites, changes of type and radius, material and
// fluid settings.

#include "api/collision/zkbox.h"
#include "api/collision/zkcapsule.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcompositecollisiongeometry.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zksphere.h"
#include "api_cables/cable_fixture.h"

namespace test_cable_geometry {

using cable_fixture::CableScene;
using cable_fixture::Capture;
using cable_fixture::RecordCable;
using Zk::ZkCableProperties;
using Zk::ZkCollisionGeometry;

typedef CableScene CableGeometry;

ZkCollisionGeometry *geometryOf(const RecordCable *cable, int i) { return cable->part(i)->getCollisionGeometry(0); }

TEST_F(CableGeometry, CapsulesReachBackFromTheirPart)
{
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(2, ZkCableProperties::kGeometryCapsule, 0.1, 0.5, 4, 10, 11, 4);
    for (int i = 0; i < 4; ++i) {
        ZkCollisionGeometry *g = geometryOf(cable, i);
        ASSERT_TRUE(g->getGeometry()->isOfExactClassType(Zk::ZkCapsule::getStaticClassType()));
        const Zk::ZkCapsule *c = static_cast<const Zk::ZkCapsule *>(g->getGeometry());
        EXPECT_EQ(c->getLength(), 0.5);
        EXPECT_EQ(c->getRadius(), 0.1);
        Zk::ZkTransform rel;
        ASSERT_TRUE(g->getRelativeTransform(&rel));
        EXPECT_EQ(rel.getTranslation(), Zk::ZkVector3(0, 0, -0.25));
        EXPECT_TRUE(rel.isIdentity(0) || rel.getRow(0) == Zk::ZkVector3(1, 0, 0));
        // Frozen parts start parked.
        EXPECT_EQ(g->getTemporaryDisabledStatus(), ZkCollisionGeometry::kDisabledUnsorted);
    }
    EXPECT_EQ(p->getIntersectSubscriber().mContactCullingOn, 1);
    EXPECT_EQ(p->getIntersectSubscriber().mContactCullingIndex, 1);
    delete cable;
}

TEST_F(CableGeometry, TypeChangesKeepOrReplaceTheGeometries)
{
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(2, ZkCableProperties::kGeometrySphere, 0.1, 0.5, 4, 10, 11, 4);
    const Zk::ZkGeometry *sphere = geometryOf(cable, 0)->getGeometry();
    ASSERT_TRUE(sphere->isOfExactClassType(Zk::ZkSphere::getStaticClassType()));
    ZkCollisionGeometry *before[4];
    for (int i = 0; i < 4; ++i) {
        before[i] = geometryOf(cable, i);
        EXPECT_EQ(before[i]->getGeometry(), sphere);
    }
    // A radius change resizes the one shared sphere.
    p->setCableGeometryType(ZkCableProperties::kGeometrySphere, 0.2);
    EXPECT_EQ(static_cast<const Zk::ZkSphere *>(sphere)->getRadius(), 0.2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(geometryOf(cable, i)->getGeometry(), sphere);

    // Sphere to capsule: the same geometry objects over new shapes.
    p->setCableGeometryType(ZkCableProperties::kGeometryCapsule, 0.2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(geometryOf(cable, i), before[i]);
        EXPECT_TRUE(before[i]->getGeometry()->isOfExactClassType(Zk::ZkCapsule::getStaticClassType()));
        Zk::ZkTransform rel;
        before[i]->getRelativeTransform(&rel);
        EXPECT_EQ(rel.getTranslation(), Zk::ZkVector3(0, 0, -0.25));
    }
    // Capsule to composite: new geometries, one capsule child each.
    p->setCableGeometryType(ZkCableProperties::kGeometryComposite, 0.2);
    for (int i = 0; i < 4; ++i) {
        ZkCollisionGeometry *g = geometryOf(cable, i);
        ASSERT_TRUE(g->isOfExactClassType(Zk::ZkCompositeCollisionGeometry::getStaticClassType()));
        const Zk::ZkCompositeCollisionGeometry *cg = static_cast<const Zk::ZkCompositeCollisionGeometry *>(g);
        ASSERT_EQ(cg->getCollisionGeometryCount(), 1);
        EXPECT_EQ(cg->getRequestID(), 4);
        const Zk::ZkCapsule *c = static_cast<const Zk::ZkCapsule *>(cg->getCollisionGeometry(0)->getGeometry());
        EXPECT_EQ(c->getLength(), 0.5);
        EXPECT_EQ(c->getRadius(), 0.2);
    }
    p->setCompositeRequestID(6);
    EXPECT_EQ(geometryOf(cable, 2)->getRequestID(), 6);
    // None: every part without geometry.
    p->setCableGeometryType(ZkCableProperties::kGeometryNone, 0.2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cable->part(i)->getCollisionGeometryCount(), 0);
    {
        Capture capture;
        p->setCableGeometryType(static_cast<ZkCableProperties::CableGeometryType>(9), 0.2);
        p->setCableGeometryType(ZkCableProperties::kGeometrySphere, -1);
        EXPECT_EQ(capture.warnings.size(), 2u);
        EXPECT_EQ(p->getCableGeometryType(), ZkCableProperties::kGeometryNone);
    }
    delete cable;
}

// A part whose shape changes while it rests on the ground: its pairs used
// to keep the pair test chosen for the old shapes (a sphere test run on the
// new capsule). The new shape now starts its pairs anew.
TEST_F(CableGeometry, ShapeChangeInAUniverseTestsTheNewShape)
{
    Zk::ZkPart *ground = new Zk::ZkPart();
    ground->addGeometry(new Zk::ZkBox(10, 10, 1), nullptr, nullptr, 1);
    ground->setPosition(0, 0, -0.5);
    universe->addEntity(ground);
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(2, ZkCableProperties::kGeometrySphere, 0.1, 0.5, 4, 10, 11, 3);
    ASSERT_TRUE(universe->addAssembly(cable));
    Zk::ZkPart *part = p->pullPart(cable);
    part->freeze(false);
    part->getCollisionGeometry(0)->setTemporaryDisabledStatus(ZkCollisionGeometry::kEnabled);
    // The part's z axis along the world's x axis: a capsule lies flat.
    Zk::ZkTransform tm;
    tm.setRotation(Zk::ZkVector3(0, 0, -1), Zk::ZkVector3(0, 1, 0), Zk::ZkVector3(1, 0, 0));
    tm.setTranslation(0, 0, 0.1);
    part->setTransform(tm);
    step(20);
    EXPECT_NEAR(part->getPosition()[2], 0.1, 0.005);
    // A flat capsule of radius 0.2 lifts the part to 0.2.
    p->setCableGeometryType(ZkCableProperties::kGeometryCapsule, 0.2);
    step(100);
    EXPECT_NEAR(part->getPosition()[2], 0.2, 0.005);
    // Back to a sphere of radius 0.1, which keeps the capsule's placement
    // 0.25 m aside: the part tips over it, the sphere resting on the ground.
    p->setCableGeometryType(ZkCableProperties::kGeometrySphere, 0.1);
    ZkCollisionGeometry *g = part->getCollisionGeometry(0);
    double lowest = 1;
    for (int i = 0; i < 60; ++i) {
        step();
        double mn[3], mx[3];
        g->getBoundingBox(mn, mx);
        lowest = std::min(lowest, mn[2]);
    }
    EXPECT_NEAR(lowest, 0.0, 0.005);
}

TEST_F(CableGeometry, FluidSettingsNeedDragOrBuoyancy)
{
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(2, ZkCableProperties::kGeometrySphere, 0.1, 0.5, 4, 10, 11, 4);
    {
        Capture capture;
        p->setFluidInteraction(true, 0, 0);
        EXPECT_TRUE(capture.has("enabling fluid interaction requires positive drag and buoyancy scale"));
        EXPECT_FALSE(p->getFluidInteractionEnabled());
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(geometryOf(cable, i)->getFluidInteractionEnabled());
    }
    {
        Capture capture;
        p->setFluidInteraction(true, 0, 1);
        EXPECT_EQ(capture.warnings.size(), 0u);
    }
    EXPECT_TRUE(p->getFluidInteractionEnabled());
    // Part 0, the cable's fixed start, is left alone.
    EXPECT_FALSE(geometryOf(cable, 0)->getFluidInteractionEnabled());
    for (int i = 1; i < 4; ++i) {
        const ZkCollisionGeometry *g = geometryOf(cable, i);
        EXPECT_TRUE(g->getFluidInteractionEnabled());
        ASSERT_NE(g->getFluidInteractionData(), nullptr);
        EXPECT_EQ(g->getFluidInteractionData()->mBuoyancyScale, 1.0);
        EXPECT_EQ(g->getFluidInteractionData()->mDragCoefficients[0], 0.0);
        EXPECT_EQ(g->getFluidInteractionData()->mLiftCoefficient, 0.0);
    }
    p->setFluidInteractionEnabled(false);
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(geometryOf(cable, i)->getFluidInteractionEnabled());
    // Capsules take the cable-segment function, with the drag given.
    p->setCableGeometryType(ZkCableProperties::kGeometryCapsule, 0.1);
    p->setFluidInteraction(true, 0.8, 1);
    for (int i = 1; i < 4; ++i) {
        const ZkCollisionGeometry *g = geometryOf(cable, i);
        EXPECT_TRUE(g->getFluidInteractionEnabled());
        EXPECT_EQ(g->getFluidInteractionData()->mDragCoefficients[0], 0.8);
    }
    delete cable;
}

TEST_F(CableGeometry, MaterialsByNameAndByPointer)
{
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(2, ZkCableProperties::kGeometryCapsule, 0.1, 0.5, 4, 10, 11, 3);
    Zk::ZkMaterial *steel = frame->getMaterialTable()->registerMaterial("steel");
    p->setMaterial("steel");
    EXPECT_STREQ(p->getMaterial(), "steel");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(geometryOf(cable, i)->getMaterial(), steel);
    {
        Capture capture;
        p->setMaterial("no such material");
        EXPECT_TRUE(capture.has("unknown material"));
    }
    EXPECT_STREQ(p->getMaterial(), frame->getMaterialTable()->getMaterial(0)->getName());
    EXPECT_EQ(geometryOf(cable, 1)->getMaterial(), nullptr);
    delete cable;
}

} // namespace test_cable_geometry
