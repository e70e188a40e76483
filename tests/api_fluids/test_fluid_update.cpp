#include <gtest/gtest.h>

#include <cmath>

#include "api/collision/zkcompositecollisiongeometry.h"
#include "api/collision/zkplane.h"
#include "fluid_fixture.h"

namespace test_fluid_update {

using namespace Zk;
using namespace fluid_fixture;

int gCalls = 0;
bool countingForce(ZkCollisionGeometry *, const ZkFluidState *)
{
    ++gCalls;
    return true;
}

struct FluidUpdateTest : FluidScene {
    ZkFluidInteractionUniverseUpdate *updater() { return universe->getFluidInteractionUpdate(); }
    bool registered(ZkCollisionGeometry *g)
    {
        return updater() && updater()->containsCollisionGeometry(g);
    }
};

// A geometry with a force function joins the fluid update with its part and
// leaves with it, or when its function is cleared; a geometry deleted with
// its part leaves nothing behind (the sanitizers watch the next steps).
TEST_F(FluidUpdateTest, GeometriesRegisterWithTheirPartsAndLeaveWithThem)
{
    ZkPart *p = part(new ZkSphere(0.5), 1.0, 0, 0, 0);
    ZkCollisionGeometry *g = p->getCollisionGeometry(0);
    EXPECT_EQ(updater(), nullptr);
    ASSERT_TRUE(universe->addEntity(p));
    ASSERT_NE(updater(), nullptr);
    EXPECT_TRUE(universe->containsUpdateSubscriber(updater()));
    EXPECT_TRUE(registered(g));

    ASSERT_TRUE(universe->removeEntity(p));
    EXPECT_FALSE(registered(g));
    ASSERT_TRUE(universe->addEntity(p));
    EXPECT_TRUE(registered(g));

    g->setFluidInteractionForceFn(nullptr);
    EXPECT_FALSE(registered(g));
    EXPECT_EQ(g->getInternalFlag() & ZkCollisionGeometry::sUseInFluidInteractionBit, 0u);
    g->setDefaultFluidInteractionForceFn();
    EXPECT_TRUE(registered(g));
    EXPECT_EQ(updater()->getCollisionGeometryCount(), 1);

    // Collision off, the geometry still takes part in fluid interaction.
    ZkPart *q = part(new ZkBox(1, 1, 1), 1.0, 5, 0, 0);
    q->getCollisionGeometry(0)->setCollisionEnable(false);
    ASSERT_TRUE(universe->addEntity(q));
    EXPECT_TRUE(registered(q->getCollisionGeometry(0)));

    // Removed from its part, a geometry leaves the update.
    ZkCollisionGeometry *qg = q->getCollisionGeometry(0);
    ASSERT_TRUE(q->removeCollisionGeometry(0));
    EXPECT_FALSE(registered(qg));
    delete qg;

    universe->addFluidState(new ZkPlanarFluidState(0));
    step(2);
    universe->removeEntity(p);
    delete p;
    EXPECT_EQ(updater()->getCollisionGeometryCount(), 0);
    step(2);
}

// A part deleted while still in its universe (reported) takes its geometry
// out of the fluid update before the geometry goes.
TEST_F(FluidUpdateTest, PartDeletedInItsUniverseLeavesNoDanglingGeometry)
{
    ZkPart *p = addSphere(0.5, 1.0, 0, 0, 0);
    universe->addFluidState(new ZkPlanarFluidState(0));
    step();
    {
        Capture capture;
        delete p;
    }
    EXPECT_EQ(updater()->getCollisionGeometryCount(), 0);
    step(2);
}

TEST_F(FluidUpdateTest, UnsupportedShapesGetNoFunctionAndAnInfo)
{
    Capture capture;
    ZkPart *p = new ZkPart();
    p->addGeometry(new ZkPlane, nullptr, nullptr, 1.0);
    EXPECT_FALSE(p->getCollisionGeometry(0)->setDefaultFluidInteractionForceFn());
    universe->addEntity(p);
    EXPECT_FALSE(p->getCollisionGeometry(0)->getFluidInteractionEnabled());
    EXPECT_EQ(updater(), nullptr);
    ZkPart *hf = new ZkPart();
    hf->addGeometry(new ZkHeightField(2, 2, 1, 1, 0.0), nullptr, nullptr, 1.0);
    EXPECT_FALSE(hf->getCollisionGeometry(0)->setDefaultFluidInteractionForceFn());
    EXPECT_TRUE(capture.has("ZkCollisionGeometry::setDefaultFluidInteractionForceFn: geom ZkHeightField not "
                            "supported"));
    delete hf;
}

// The universe-wide call gives every part's geometries their defaults.
TEST_F(FluidUpdateTest, DefaultFunctionsForAWholeUniverse)
{
    ZkPart *a = new ZkPart(1.0), *b = new ZkPart(1.0);
    a->addGeometry(new ZkSphere(0.5), nullptr, nullptr, 1.0);
    b->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1.0);
    universe->addEntity(a);
    universe->addEntity(b);
    EXPECT_EQ(updater(), nullptr);
    ZkSetDefaultFluidInteractionForceFn(universe);
    EXPECT_TRUE(registered(a->getCollisionGeometry(0)));
    EXPECT_TRUE(registered(b->getCollisionGeometry(0)));
    ZkSetDefaultFluidInteractionForceFn(static_cast<ZkUniverse *>(nullptr));
    ZkSetDefaultFluidInteractionForceFn(static_cast<ZkPart *>(nullptr));
}

// No fluid states: the update calls no force function.
TEST_F(FluidUpdateTest, NoStatesNoCall)
{
    ZkPart *p = addSphere(0.5, 1.0, 0, 0, 0);
    p->getCollisionGeometry(0)->setFluidInteractionForceFn(countingForce);
    gCalls = 0;
    step(3);
    EXPECT_EQ(gCalls, 0);
    universe->addFluidState(new ZkPlanarFluidState(0));
    step(3);
    EXPECT_EQ(gCalls, 3);
}

// Densest first whatever the order of addition; an equal density goes
// before the states already listed with it.
TEST_F(FluidUpdateTest, StatesAreListedDensestFirst)
{
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}};
    const double densities[3] = {1.2, 1000, 1025};
    for (const auto &order : orders) {
        ZkFluidInteractionUniverseUpdate u;
        ZkPlanarFluidState s[3];
        for (int i = 0; i < 3; ++i)
            s[i].setDefaultDensity(densities[i]);
        for (int i : order)
            u.addFluidState(&s[i]);
        u.addFluidState(&s[order[0]]);
        ASSERT_EQ(u.getFluidStateCount(), 3);
        EXPECT_EQ(u.getFluidState(0), &s[2]);
        EXPECT_EQ(u.getFluidState(1), &s[1]);
        EXPECT_EQ(u.getFluidState(2), &s[0]);
        ZkPlanarFluidState second;
        u.addFluidState(&second);
        EXPECT_EQ(u.getFluidState(1), &second);
        EXPECT_EQ(u.getFluidState(2), &s[1]);
        ZkPlanarFluidState stranger;
        EXPECT_FALSE(u.removeFluidState(&stranger));
        // Stack states: the updater must not delete them.
        u.removeFluidState(&second);
        for (auto &st : s)
            EXPECT_TRUE(u.removeFluidState(&st));
    }
}

// A geometry touching the water gets the water's forces only; above the
// water but under the air's level, the air's.
TEST_F(FluidUpdateTest, DensestTouchedFluidWins)
{
    std::vector<RecordingSub::Call> waterLog, airLog;
    auto *air = new ZkPlanarFluidState(20);
    air->setDefaultDensity(1.2);
    air->setSubscriber(new RecordingSub(&airLog, false));
    auto *water = new ZkPlanarFluidState(0);
    water->setSubscriber(new RecordingSub(&waterLog, false));
    universe->addFluidState(air);
    universe->addFluidState(water);

    ZkPart *half = addSphere(1.0, 1.0, 0, 0, 0);
    ZkPart *high = addSphere(1.0, 1.0, 10, 0, 5);
    step();
    ASSERT_EQ(waterLog.size(), 1u);
    EXPECT_EQ(waterLog[0].geometry, half->getCollisionGeometry(0));
    EXPECT_NEAR(waterLog[0].force[2], kWater * kG * 2 * kPi / 3, 1e-9);
    ASSERT_EQ(airLog.size(), 1u);
    EXPECT_EQ(airLog[0].geometry, high->getCollisionGeometry(0));
    EXPECT_NEAR(airLog[0].force[2], 1.2 * kG * 4 * kPi / 3, 1e-9);
}

// A subscriber that answers false drops that call's force and torque, and
// only that call's.
TEST_F(FluidUpdateTest, VetoDropsOneCallOnly)
{
    struct VetoFirst : ZkFluidState::Subscriber {
        ZkCollisionGeometry *victim;
        bool notifyFluidForce(ZkCollisionGeometry *g, ZkVector3 &, ZkVector3 &, bool) override
        {
            return g != victim;
        }
    };
    auto *water = new ZkPlanarFluidState(10);
    auto *veto = new VetoFirst;
    water->setSubscriber(veto);
    universe->addFluidState(water);
    ZkPart *a = addSphere(0.5, 1000.0, 0, 0, 0);
    ZkPart *b = addSphere(0.5, 1000.0, 5, 0, 0);
    veto->victim = a->getCollisionGeometry(0);
    step();
    double va[3], vb[3];
    a->getLinearVelocity(va);
    b->getLinearVelocity(vb);
    // Universe gravity only for a; gravity plus buoyancy 4/3 pi 0.125 x 1000
    // x 9.8 on 1000 kg for b.
    const double dt = 0.01, buoy = 4.0 / 3 * kPi * 0.125 * kWater * kG / 1000.0;
    EXPECT_NEAR(va[2], -kG * dt, 1e-9);
    EXPECT_NEAR(vb[2], (buoy - kG) * dt, 1e-9);
}

// The composite forwards to its children: it is registered, its children
// are not, and each child's forces reach the part.
TEST_F(FluidUpdateTest, CompositeForwardsToItsChildren)
{
    std::vector<RecordingSub::Call> log;
    auto *water = new ZkPlanarFluidState(10);
    water->setSubscriber(new RecordingSub(&log, false));
    universe->addFluidState(water);

    auto *composite = new ZkCompositeCollisionGeometry();
    auto *c1 = new ZkCollisionGeometry(new ZkSphere(0.5));
    auto *c2 = new ZkCollisionGeometry(new ZkBox(1, 1, 1));
    c2->setRelativePosition(3, 0, 0);
    composite->addCollisionGeometry(c1);
    composite->addCollisionGeometry(c2);
    ZkPart *p = new ZkPart(10.0);
    p->addCollisionGeometry(composite);
    universe->addEntity(p);
    EXPECT_TRUE(composite->setDefaultFluidInteractionForceFn());
    EXPECT_TRUE(c1->getFluidInteractionEnabled());
    EXPECT_TRUE(c2->getFluidInteractionEnabled());
    EXPECT_TRUE(registered(composite));
    EXPECT_FALSE(registered(c1));
    EXPECT_FALSE(registered(c2));
    step();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].geometry, c1);
    EXPECT_EQ(log[1].geometry, c2);
    EXPECT_NEAR(log[0].force[2], kWater * kG * 4.0 / 3 * kPi * 0.125, 1e-8);
    EXPECT_NEAR(log[1].force[2], kWater * kG, 1e-8);
    // Lifted above the water but under the air, the composite is offered
    // the air: its children touch nothing denser.
    std::vector<RecordingSub::Call> airLog;
    auto *air = new ZkPlanarFluidState(30);
    air->setDefaultDensity(1.2);
    air->setSubscriber(new RecordingSub(&airLog, false));
    universe->addFluidState(air);
    p->setPosition(0, 0, 20);
    log.clear();
    step();
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(airLog.size(), 2u);
    EXPECT_EQ(airLog[0].geometry, c1);
    // A child with a function joining a composite in a universe is reached
    // through the composite only.
    auto *c3 = new ZkCollisionGeometry(new ZkSphere(0.25));
    c3->setFluidInteractionForceFn(ZkAddSphereFluidInteractionForce);
    composite->addCollisionGeometry(c3);
    EXPECT_FALSE(registered(c3));
}

// The universe hands states over, moves them between universes, and
// deletes what it still holds; a state the host deletes leaves first.
TEST_F(FluidUpdateTest, StatesMoveBetweenUniversesAndDieOnce)
{
    auto *other = new ZkUniverse();
    frame->addUniverse(other);
    auto *s = new ZkPlanarFluidState(0);
    universe->addFluidState(s);
    {
        Capture capture;
        other->addFluidState(s);
        EXPECT_TRUE(capture.has("A fluid state can only be in one universe at a time"));
    }
    EXPECT_EQ(universe->getFluidStateCount(), 0);
    EXPECT_EQ(other->getFluidStateCount(), 1);
    EXPECT_EQ(s->getUniverse(), other);
    EXPECT_FALSE(universe->removeFluidState(s));
    EXPECT_TRUE(other->removeFluidState(s));
    EXPECT_EQ(s->getUniverse(), nullptr);
    EXPECT_FALSE(other->removeFluidState(s));
    other->addFluidState(s);
    auto *t = new ZkPlanarFluidState(0);
    other->addFluidState(t);
    delete t;
    EXPECT_EQ(other->getFluidStateCount(), 1);
    {
        Capture capture;
        universe->addFluidState(nullptr);
        EXPECT_EQ(capture.total(), 1u);
    }
    // A copy of an updater owns none of the states.
    {
        ZkFluidInteractionUniverseUpdate copy(*other->getFluidInteractionUpdate());
        EXPECT_EQ(copy.getFluidStateCount(), 1);
    }
    delete other;
    EXPECT_EQ(universe->getFluidState(0), nullptr);
}

} // namespace test_fluid_update
