#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "api/collision/zkintersectresult.h"
#include "api/vehicles/zktiremodelparamscompositeslip.h"
#include "api/vehicles/zktiremodelparamsfiala.h"
#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "api/vehicles/zktiremodelparamssoftterrain.h"
#include "vehicles_fixture.h"
#include "wheel_scene.h"

namespace test_wheelsubscriber {

using namespace Zk;
using vehicles_fixture::Capture;
using wheel_scene::kG;
using wheel_scene::kPi;
using wheel_scene::kRadius;
using wheel_scene::Probe;
using wheel_scene::WheelScene;

struct WheelSubscriberTest : WheelScene {
    ZkTireModelParamsMagicFormula magic;

    // The wheel's contacts with the ground.
    std::vector<ZkDynamicsContact *> wheelContacts() const
    {
        std::vector<ZkDynamicsContact *> out;
        for (auto it = wheel->dynamicsContactBegin(); it != wheel->dynamicsContactEnd(); ++it)
            out.push_back(*it);
        return out;
    }
    static int primaryModel(ZkDynamicsContact *c)
    {
        ZkContactMaterial own(c->getContactMaterial());
        return own.getFrictionModel(ZkMaterialBase::kFrictionAxisLinearPrimary);
    }
};

// The load of a step is the force measured after the one before: none in the
// first step; at rest the measured force is the wheel's weight.
TEST_F(WheelSubscriberTest, FirstStepHasNoLoadAndARestingWheelCarriesItsWeight)
{
    pairMaterial()->setTireModelParams(&magic);
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    s->preStep();
    frame->step();
    ASSERT_NE(s->tireParams(), nullptr) << "no contact was handled";
    EXPECT_EQ(s->load(), 0.0);
    s->postStep();
    step(*s, 150);
    ASSERT_TRUE(wheel->isDynamicsAwake());
    const double weight = wheel->getMass() * kG;
    const ZkVector3 &f = s->getPreviousContactForce();
    EXPECT_NEAR(f[2], weight, 1e-3 * weight);
    EXPECT_NEAR(std::hypot(f[0], f[1]), 0.0, 1e-3 * weight);
    // The load of the next step is that force: each contact's share times the
    // contact count gives the whole load. The ground is the contacts' first
    // part, so their normals point out of the wheel: the load is read along
    // the normal into the wheel, not as a pull.
    ASSERT_FALSE(wheelContacts().empty());
    for (ZkDynamicsContact *c : wheelContacts()) {
        ZkPart *p0, *p1;
        c->getPartPair(&p0, &p1);
        EXPECT_EQ(p1, wheel);
        EXPECT_LT(c->getNormal()[2], -0.99);
    }
    s->preStep();
    frame->step();
    EXPECT_NEAR(s->load(), weight, 2e-3 * weight);
    s->postStep();
}

// The measured traction and cornering force are the measured force along the
// mean contact direction and the mean lateral direction (N × D), seen from the
// wheel. Measuring takes every contact of the wheel, tire pair or not: here a
// sliding wheel on a pair without tire parameters, whose friction pushes back.
TEST_F(WheelSubscriberTest, MeasuredForcesLieAlongTheMeanDirections)
{
    pairMaterial()->setFrictionModel(ZkMaterialBase::kFrictionAxisLinear, ZkMaterialBase::kFrictionModelScaledBox);
    pairMaterial()->setFrictionCoefficient(ZkMaterialBase::kFrictionAxisLinear, 0.5);
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    step(*s, 3);
    const double v[3] = {1.0, 0.5, 0}, w[3] = {0, 0, 0};
    wheel->setLinearVelocity(v);
    wheel->setAngularVelocity(w);
    step(*s, 1);
    ZkVector3 force(0, 0, 0), dSum(0, 0, 0), cSum(0, 0, 0);
    for (ZkDynamicsContact *c : wheelContacts()) {
        ZkPart *p0, *p1;
        c->getPartPair(&p0, &p1);
        const double side = p0 == wheel ? 1.0 : -1.0;
        ZkVector3 f, lateral;
        c->getForce(p0 == wheel ? 0 : 1, f);
        lateral.cross(c->getNormal(), c->getDirection());
        force += f, dSum += side * c->getDirection(), cSum += lateral;
    }
    dSum.normalize(), cSum.normalize();
    const double weight = wheel->getMass() * kG;
    // Sliding forwards and to the side: the friction holds the wheel back on
    // both axes.
    ASSERT_GT(std::fabs(force.dot(dSum)), 0.05 * weight);
    ASSERT_GT(std::fabs(force.dot(cSum)), 0.01 * weight);
    EXPECT_NEAR(s->getPreviousTractionForce(), force.dot(dSum), 1e-9 * weight);
    EXPECT_NEAR(s->getPreviousCorneringForce(), force.dot(cSum), 1e-9 * weight);
    // Seen from the wheel the traction opposes its forward motion.
    EXPECT_LT(s->getPreviousTractionForce() * dSum[0], 0.0);
}

// The contact frame (D, A, C) is orthonormal: rotating the wheel's velocity
// into it keeps its length, whichever way the wheel moves.
TEST_F(WheelSubscriberTest, ContactFramesAreOrthonormal)
{
    pairMaterial()->setTireModelParams(&magic);
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    step(*s, 2);
    for (const ZkVector3 &v : {ZkVector3(1, 0, 0), ZkVector3(0, 1, 0), ZkVector3(0.3, -0.4, 0.5)}) {
        wheel->setLinearVelocity(v.data());
        s->preStep();
        frame->step();
        // The frame velocity was taken at the collision phase, from v.
        EXPECT_NEAR(s->wheelVelocity().length(), v.length(), 1e-12) << v[0] << " " << v[1] << " " << v[2];
        s->postStep();
    }
}

// On the ground, whichever part the contacts name first: rolling is slip 0,
// a locked wheel is slip −1, rolling backwards turns the direction sign.
TEST_F(WheelSubscriberTest, SlipOfARollingAndABrakedWheelOnTheGround)
{
    pairMaterial()->setTireModelParams(&magic);
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    step(*s, 2);
    struct Case {
        double v, spin, slip, sign; // spin: ω about world y times R
    };
    for (const Case &c : {Case{1, 1, 0, 1}, Case{1, 0, -1, 1}, Case{-2, -2, 0, -1}, Case{2, 3, 0.5, 1}}) {
        const double v[3] = {c.v, 0, 0}, w[3] = {0, c.spin / kRadius, 0};
        wheel->setLinearVelocity(v);
        wheel->setAngularVelocity(w);
        s->preStep();
        frame->step();
        ASSERT_NE(s->tireParams(), nullptr);
        EXPECT_NEAR(s->getSlip(), c.slip, 1e-9) << c.v << " " << c.spin;
        EXPECT_EQ(s->directionSign(), c.sign) << c.v;
        // Upright: the tire forces tilt it by no more than rounding, which
        // acos near 1 magnifies to about sqrt(2 × 1e-16).
        EXPECT_NEAR(s->camber(), 0.0, 1e-6);
        s->postStep();
    }
}

// A contact on the side of the tire (its normal along the axis) is neither
// handled nor measured: its friction stays the material's, its force counts
// into no load.
TEST_F(WheelSubscriberTest, SideContactsAreSkipped)
{
    pairMaterial()->setTireModelParams(&magic);
    pairMaterial()->setFrictionModel(ZkMaterialBase::kFrictionAxisLinearPrimary, ZkMaterialBase::kFrictionModelBox);
    addWheel();
    // A wall at y = +wheel half width, touching the wheel's flat face.
    const double at[3] = {0, wheel_scene::kWidth / 2 + 0.5 - 0.001, 0.5};
    ZkPart *wall = new ZkPart();
    wall->setPosition(at);
    wall->addGeometry(new ZkBox(4, 1, 1), road, nullptr, 1.0);
    ASSERT_TRUE(universe->addEntity(wall));
    std::unique_ptr<Probe> s = makeSubscriber();
    universe->addIntersectSubscriber(wheel->getResponseID(), wall->getResponseID(), kIntersectStillTouching, s.get(), 0);
    universe->addIntersectSubscriber(wheel->getResponseID(), wall->getResponseID(), kIntersectNewTouching, s.get(), 0);
    const double push[3] = {0, 50, 0};
    int wallContacts = 0;
    for (int i = 0; i < 30; ++i) {
        wheel->addForce(push);
        step(*s);
    }
    double wallForce = 0;
    for (ZkDynamicsContact *c : wheelContacts()) {
        ZkPart *p0, *p1;
        c->getPartPair(&p0, &p1);
        if (p0 != wall && p1 != wall)
            continue;
        ++wallContacts;
        EXPECT_EQ(primaryModel(c), ZkMaterialBase::kFrictionModelBox);
        ZkVector3 f;
        c->getForce(p0 == wheel ? 0 : 1, f);
        wallForce += f[1];
    }
    ASSERT_GT(wallContacts, 0);
    EXPECT_LT(wallForce, -1.0);
    // The measured force is the ground's alone: the wall's push is not in it.
    double groundForce = 0;
    for (ZkDynamicsContact *c : wheelContacts()) {
        ZkPart *p0, *p1;
        c->getPartPair(&p0, &p1);
        if (p0 != ground && p1 != ground)
            continue;
        ZkVector3 f;
        c->getForce(p0 == wheel ? 0 : 1, f);
        groundForce += f[1];
    }
    EXPECT_NEAR(s->getPreviousContactForce()[1], groundForce, 1e-9 * std::fabs(wallForce));
    EXPECT_GT(std::fabs(s->getPreviousContactForce()[1] - wallForce), 1.0);
}

// A pair whose contact material holds no tire parameters keeps its friction.
TEST_F(WheelSubscriberTest, PairWithoutTireParametersIsLeftUntouched)
{
    pairMaterial()->setFrictionModel(ZkMaterialBase::kFrictionAxisLinearPrimary,
                                     ZkMaterialBase::kFrictionModelScaledBox);
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    step(*s, 3);
    ASSERT_FALSE(wheelContacts().empty());
    for (ZkDynamicsContact *c : wheelContacts())
        EXPECT_EQ(primaryModel(c), ZkMaterialBase::kFrictionModelScaledBox);
    EXPECT_EQ(s->tireParams(), nullptr);
    EXPECT_EQ(s->getSlipAngle(), std::numeric_limits<double>::max());
    // With tire parameters the same contacts take the tire's box limits.
    pairMaterial()->setTireModelParams(&magic);
    step(*s, 1);
    for (ZkDynamicsContact *c : wheelContacts())
        EXPECT_EQ(primaryModel(c), ZkMaterialBase::kFrictionModelBox);
}

// A non-finite load (a measurement of a step that went wrong) would make
// non-finite friction limits: the contacts keep their material's friction,
// once warned about, and the next measurement starts afresh.
TEST_F(WheelSubscriberTest, NonFiniteLoadLeavesTheContactsAlone)
{
    pairMaterial()->setTireModelParams(&magic);
    pairMaterial()->setFrictionModel(ZkMaterialBase::kFrictionAxisLinearPrimary,
                                     ZkMaterialBase::kFrictionModelScaledBox);
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    step(*s, 2);
    Capture capture;
    for (int i = 0; i < 2; ++i) {
        s->setPreviousContactForce(ZkVector3(0, std::nan(""), 100));
        s->preStep();
        frame->step();
        ASSERT_FALSE(wheelContacts().empty());
        for (ZkDynamicsContact *c : wheelContacts())
            EXPECT_EQ(primaryModel(c), ZkMaterialBase::kFrictionModelScaledBox);
        s->postStep();
    }
    EXPECT_EQ(Capture::count(capture.warnings, "non-finite"), 1);
    EXPECT_EQ(capture.warnings.size(), 1u);
    step(*s, 1);
    for (ZkDynamicsContact *c : wheelContacts())
        EXPECT_EQ(primaryModel(c), ZkMaterialBase::kFrictionModelBox);
    EXPECT_TRUE(std::isfinite(s->getPreviousContactForce()[2]));
}

// Registered for a pair without its wheel, the subscriber changes nothing.
TEST_F(WheelSubscriberTest, PairsWithoutTheWheelAreIgnored)
{
    pairMaterial()->setTireModelParams(&magic);
    pairMaterial()->setFrictionModel(ZkMaterialBase::kFrictionAxisLinearPrimary, ZkMaterialBase::kFrictionModelBox);
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    // A tire-material box beside the wheel, heard by the wheel's subscriber.
    ZkPart *box = new ZkPart();
    box->setControl(ZkEntity::kControlDynamic);
    const double at[3] = {2, 0, 0.199};
    box->setPosition(at);
    box->addGeometry(new ZkBox(0.4, 0.4, 0.4), tire, nullptr, 100.0);
    ASSERT_TRUE(universe->addEntity(box));
    const int id = box->getNewResponseID();
    ASSERT_TRUE(box->setResponseID(id));
    universe->addIntersectSubscriber(id, ground->getResponseID(), kIntersectNewTouching, s.get(), 0);
    universe->addIntersectSubscriber(id, ground->getResponseID(), kIntersectStillTouching, s.get(), 0);
    universe->removeEntity(wheel); // the wheel's own pair is not there to be handled
    step(*s, 3);
    int boxContacts = 0;
    for (auto it = box->dynamicsContactBegin(); it != box->dynamicsContactEnd(); ++it, ++boxContacts)
        EXPECT_EQ(primaryModel(*it), ZkMaterialBase::kFrictionModelBox);
    EXPECT_GT(boxContacts, 0);
    EXPECT_EQ(s->tireParams(), nullptr);
    EXPECT_EQ(s->soil(), nullptr);
    delete wheel;
    wheel = nullptr;
}

TEST_F(WheelSubscriberTest, WheelWithoutFrictionDirectionWarnsAtConstruction)
{
    addWheel(0, 0.001, false);
    Capture capture;
    std::unique_ptr<Probe> s = makeSubscriber();
    EXPECT_EQ(Capture::count(capture.warnings, "wheel part should normaly have a FrictionDirectionSubscriber"), 1);
    wheel->setFrictionDirectionSubscriber(new wheel_scene::AxisSub(ZkVector3(0, 0, 1)));
    Probe quiet(*s);
    EXPECT_EQ(capture.warnings.size(), 1u);
}

// Camber is the angle between the contact normal and C, at most 30 degrees;
// a tilt past acos 0.8 (36.9 degrees) makes the contact a side contact.
TEST_F(WheelSubscriberTest, CamberIsLimitedTo30Degrees)
{
    pairMaterial()->setTireModelParams(&magic);
    struct Case {
        double tilt, camber; // degrees; camber −1: skipped
    };
    for (const Case &c : {Case{10, 10}, Case{25, 25}, Case{33, 30}, Case{45, -1}}) {
        addWheel(c.tilt * kPi / 180);
        std::unique_ptr<Probe> s = makeSubscriber();
        s->preStep();
        frame->step();
        if (c.camber < 0) {
            EXPECT_EQ(s->tireParams(), nullptr) << c.tilt;
        } else {
            ASSERT_NE(s->tireParams(), nullptr) << c.tilt;
            EXPECT_NEAR(std::fabs(s->camber()) * 180 / kPi, c.camber, 1e-6) << c.tilt;
        }
        s->postStep();
        universe->removeEntity(wheel);
        delete wheel;
        wheel = nullptr;
    }
}

// Slip and slip angle from the relative velocity v in the contact frame and
// the wheel's spin ω.y (world y: the contact frame below is the identity).
TEST_F(WheelSubscriberTest, SlipTable)
{
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    ZkTireModelParamsFiala fiala;
    ZkTireModelParamsCompositeSlip composite;
    ZkTireModelParamsSoftTerrain soft;
    const double R = kRadius, k = 4.0 / (0.5 * 0.5);
    struct Case {
        const ZkTireModelParams *params;
        double vx, vy, spin; // spin: ω.y × R
        double slip, angle, reported, sign;
    };
    const double q = kPi / 4;
    const Case cases[] = {
        {&magic, 2, 0, 2, 0, 0, 0, 1},                 // rolling
        {&magic, 2, 0, 0, -1, 0, 0, 1},                // braked to rest
        {&magic, 2, 2, 2, 0, q, q, 1},                 // slip angle atan(vy/|vx|)
        {&magic, -2, 2, -2, 0, q, q, -1},              // backwards: direction sign −1
        {&magic, 5e-5, 1, 0, 1, 0, 0, 1},              // |vx| < 1e-4: slip 1, angle 0
        {&magic, 5e-4, 1e-4, 5e-4, 0, std::atan(0.2), 0, 1}, // reported 0 below 1e-3
        {&fiala, 2, 0, 3, 1.0 / 3, 0, 0, 1},           // driving: (u − w)/u
        {&fiala, 2, 0, 1, 0.5, 0, 0, 1},               // braking: (w − u)/w
        {&fiala, 2, 0, -6, 2.0 / 3, 0, 0, 1},          // spinning backwards
        {&composite, 2, 0, 0, 1, 0, 0, 1},             // locked
        {&composite, 1, 0, 50, 0.98, 0, 0, 1},
        {&soft, 1, 0, 2, (1 - std::exp(-k * 4)) * 0.5, 0, 0, 1},   // u = Rω
        {&soft, 1, 0, -0.5, -(1 - std::exp(-k * 1)), 0, 0, 1},     // opposite spin, u = vx
        {&soft, 5e-5, 0, 5e-5, 0, 0, 0, 1},                        // |u| < 1e-4
    };
    ZkContactMaterial own;
    for (const Case &c : cases) {
        const double w[3] = {0, c.spin / R, 0};
        wheel->setAngularVelocity(w);
        s->setContact(c.params, ZkVector3(c.vx, c.vy, 0));
        s->useTireModel(pairMaterial(), &own, ZkTransform());
        EXPECT_NEAR(s->getSlip(), c.slip, 1e-12) << c.vx << " " << c.spin;
        if (c.params == &fiala || c.params == &composite) {
            EXPECT_GE(s->getSlip(), 0.0);
            EXPECT_LE(s->getSlip(), 1.0);
        }
        EXPECT_NEAR(s->slipAngle(), c.angle, 1e-12) << c.vx << " " << c.vy;
        EXPECT_NEAR(s->getSlipAngle(), c.reported, 1e-12) << c.vx << " " << c.vy;
        EXPECT_EQ(s->directionSign(), c.sign);
    }
}

// The coefficient of each type against its formula, at several speeds.
TEST_F(WheelSubscriberTest, RollingResistanceTypesFollowTheirFormulas)
{
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    ZkContactMaterial m;
    m.setRollingResistanceBaseCoeff(0.01);
    m.setRollingResistanceSpeedFactor(0.002);
    const double xs[3] = {0, 10, 20}, ys[3] = {0.01, 0.02, 0.05};
    m.setRollingResistanceCoeffTable(3, xs, ys);
    for (double v : {0.0, 3.0, 15.0, 40.0}) {
        m.setRollingResistanceCoeffType(0);
        EXPECT_DOUBLE_EQ(s->getRollingResistanceCoefficient(&m, v), 0.01 + 0.002 * v);
        m.setRollingResistanceCoeffType(1);
        EXPECT_DOUBLE_EQ(s->getRollingResistanceCoefficient(&m, v), 0.01 + 0.002 * v * v);
        m.setRollingResistanceCoeffType(2);
        const double table = v <= 10 ? 0.01 + 0.001 * v : (v < 20 ? 0.02 + 0.003 * (v - 10) : 0.05);
        EXPECT_DOUBLE_EQ(s->getRollingResistanceCoefficient(&m, v), table);
    }
    // Bad input gives no resistance, warned about once each.
    Capture capture;
    m.setRollingResistanceCoeffType(3);
    EXPECT_EQ(s->getRollingResistanceCoefficient(&m, 1), 0.0);
    EXPECT_EQ(s->getRollingResistanceCoefficient(&m, 1), 0.0);
    ZkContactMaterial empty;
    empty.setRollingResistanceCoeffType(2);
    EXPECT_EQ(s->getRollingResistanceCoefficient(&empty, 1), 0.0);
    EXPECT_EQ(capture.warnings.size(), 2u);
    EXPECT_TRUE(capture.fatals.empty());
}

// At rest on the ground the rolling resistance torque is the coefficient
// times the whole load times the radius; rigid ground never needs the motor.
TEST_F(WheelSubscriberTest, RestingRollingResistanceAndNoMotorOnRigidGround)
{
    pairMaterial()->setTireModelParams(&magic);
    pairMaterial()->setRollingResistanceCoeffType(0);
    pairMaterial()->setRollingResistanceBaseCoeff(0.015);
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    const int constraints = universe->getRootAssembly()->getConstraintCount();
    step(*s, 100);
    s->preStep();
    frame->step();
    const double weight = wheel->getMass() * kG;
    EXPECT_NEAR(s->getExternalRollingResistance(), 0.015 * weight * kRadius, 3e-3 * 0.015 * weight * kRadius);
    EXPECT_EQ(s->getExternalRollingResistanceForce(), 0.0);
    EXPECT_EQ(s->motor()->getUniverse(), nullptr);
    EXPECT_EQ(universe->getRootAssembly()->getConstraintCount(), constraints);
    s->postStep();
}

// Each subscriber owns its motor; one deleted while its motor is in the root
// assembly takes it out first.
TEST_F(WheelSubscriberTest, MotorsAreOwnedOncePerSubscriber)
{
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    {
        Probe copy(*s);
        ASSERT_NE(copy.motor(), nullptr);
        EXPECT_NE(copy.motor(), s->motor());
        Probe assigned(copy);
        ZkMotorConstraint *own = assigned.motor();
        assigned = *s;
        EXPECT_EQ(assigned.motor(), own);
    }
    const int constraints = universe->getRootAssembly()->getConstraintCount();
    // As a soft-soil contact switches it on.
    ASSERT_TRUE(universe->getRootAssembly()->addConstraint(s->motor()));
    s->motor()->setParts(wheel, ground);
    s->motor()->enable(true);
    ASSERT_EQ(universe->getRootAssembly()->getConstraintCount(), constraints + 1);
    universe->removeIntersectSubscriber(wheel->getResponseID(), ground->getResponseID(), kIntersectNewTouching, s.get());
    universe->removeIntersectSubscriber(wheel->getResponseID(), ground->getResponseID(), kIntersectStillTouching, s.get());
    s.reset();
    EXPECT_EQ(universe->getRootAssembly()->getConstraintCount(), constraints);
    frame->step();
}

// What the host's returning fatal handler leaves: a subscriber that handles
// nothing.
TEST_F(WheelSubscriberTest, NullWheelPartMakesASubscriberThatHandlesNothing)
{
    Capture capture;
    Probe s(ZkVector3(1, 0, 0), ZkVector3(0, 0, 1), ZkVector3(0, 1, 0), nullptr, kRadius, 0.2, nullptr, 0);
    EXPECT_EQ(Capture::count(capture.fatals, "wheel part can't be null"), 1);
    EXPECT_EQ(s.motor(), nullptr);
    s.preStep();
    s.notifyIntersect(kIntersectStillTouching, nullptr, nullptr);
    s.postStep();
    Probe copy(s);
    EXPECT_EQ(copy.motor(), nullptr);
    EXPECT_EQ(s.getPreviousContactForce().length(), 0.0);
}

// A second soil through the protected handler is reported and ignored; the
// setters refuse what is not a length.
TEST_F(WheelSubscriberTest, SecondSoilAndBadSettings)
{
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    Capture capture;
    s->setSoil(ground);
    ZkIntersectResult result(1);
    s->handleWheelContacts(pairMaterial(), wheel, &result, nullptr);
    EXPECT_EQ(Capture::count(capture.infos, "more than one soil is in contact with the wheel"), 1);
    EXPECT_EQ(s->soil(), ground);
    s->setWheelRadius(std::nan(""));
    s->setWheelWidth(-1);
    EXPECT_EQ(s->getWheelRadius(), kRadius);
    EXPECT_EQ(s->getWheelWidth(), wheel_scene::kWidth);
    EXPECT_EQ(capture.warnings.size(), 2u);
    s->setMinSpeed(0);
    EXPECT_EQ(s->getMinSpeed(), 0.0001);
    Probe bad(ZkVector3(1, 0, 0), ZkVector3(0, 0, 1), ZkVector3(0, 1, 0), wheel, -1, std::nan(""), nullptr, 0);
    EXPECT_EQ(bad.getWheelRadius(), 0.0);
    EXPECT_EQ(bad.getWheelWidth(), 0.0);
    EXPECT_EQ(Capture::count(capture.warnings, "must be finite and 0 or more"), 1);
}

// Wheel settings that give no sound tire: a size of 0, a damping ratio that
// is negative or not finite, a minimum speed that is not above 0 or is
// infinite. Each is warned about; those that have no sound value to take
// leave the setting as it was.
TEST_F(WheelSubscriberTest, SettingsWithoutASoundValueAreWarnedAbout)
{
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    const double inf = HUGE_VAL, nan = std::nan("");
    Capture capture;
    s->setWheelRadius(0);
    s->setWheelWidth(0);
    EXPECT_EQ(s->getWheelRadius(), kRadius);
    EXPECT_EQ(s->getWheelWidth(), wheel_scene::kWidth);
    const double ratio = s->getNormalForceDampingRatio();
    for (double bad : {-0.1, nan, inf})
        s->setNormalForceDampingRatio(bad);
    EXPECT_EQ(s->getNormalForceDampingRatio(), ratio);
    s->setNormalForceDampingRatio(0.3);
    EXPECT_EQ(s->getNormalForceDampingRatio(), 0.3);
    EXPECT_EQ(capture.warnings.size(), 5u);

    s->setMinSpeed(0.5);
    s->setMinSpeed(inf);
    EXPECT_EQ(s->getMinSpeed(), 0.5);
    for (double low : {0.0, -2.0, nan}) {
        s->setMinSpeed(low);
        EXPECT_EQ(s->getMinSpeed(), 0.0001) << low;
    }
    EXPECT_EQ(Capture::count(capture.warnings, "ZkWheelTireModelSubscriber::setMinSpeed"), 4);

    Probe none(ZkVector3(1, 0, 0), ZkVector3(0, 0, 1), ZkVector3(0, 1, 0), wheel, 0, 0.2, nullptr, 0);
    EXPECT_EQ(Capture::count(capture.warnings, "give a wheel of no size"), 1);
}

} // namespace test_wheelsubscriber
