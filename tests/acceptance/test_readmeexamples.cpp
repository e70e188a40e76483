// The README's examples of a fluid, a tire, a cable and a controller, as it
// prints them (between the EXAMPLE markers), each run in a scene of its own
// (the frame and a universe under gravity 9.81 along -z, stepped at 0.01 s)
// and checked against what it claims: half a density-500 ball under water,
// four wheels carrying the cart's weight on soft soil, the rope paying out
// v t, the arm held at its target.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "acceptance_scene.h"
#include "api/cables/zkcable.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkfrictiondirectionaxissub.h"
#include "api/constraints/zkhinge.h"
#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkcontrollerbase.h"
#include "api/data/zkinputoutput.h"
#include "api/fluids/zkfluidforces.h"
#include "api/fluids/zkfluidstate.h"
#include "api/foundation/zkeulerangles.h"
#include "api/vehicles/zktiremodelparamssoftterrain.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"

namespace test_readmeexamples {

using namespace Zk;

const double kPi = 3.14159265358979323846;

// EXAMPLE controller (declaration)
// Drives a hinge's motor at Gain x (Target - angle) rad/s: the controller
// graph updates it once per frame step, before the universes step.
class HoldAngle : public ZkControllerBase {
public:
    explicit HoldAngle(ZkConstraint *hinge)
        : mHinge(hinge), target(0.0, "Target", this), gain(4.0, "Gain", this), speed(0.0, "Speed", this)
    {
    }
    const char *getClassName() const override { return "HoldAngle"; }
    void update() override
    {
        speed.setValue(gain.getValue() * (target.getValue() - mHinge->getCoordinateCurrentPosition(0)));
        mHinge->setMotorDesiredVelocity(0, speed.getValue());
        setDirty(true); // again next step: the angle is read, not connected
    }

private:
    ZkConstraint *mHinge;

public:
    ZkParameter<double> target, gain;
    ZkOutput<double> speed; // for other controllers to connect to
};
// END

// EXAMPLE tire (declaration)
// Friction directions across the axle (the wheel's own z axis).
struct AxleFriction : ZkFrictionDirectionPerpendicularToAxisSub {
    AxleFriction() : ZkFrictionDirectionPerpendicularToAxisSub(ZkVector3(0, 0, 1)) {}
};
// END

TEST(ReadmeExamples, FluidBallFloatsHalfSubmerged)
{
    acceptance::MessageCount messages;
    acceptance::Scene scene;
    ZkUniverse *universe = scene.universe;
    // EXAMPLE fluid
    // Water below z = 0, and a ball of density 500 that floats half in it.
    ZkPlanarFluidState *water = new ZkPlanarFluidState(0); // the universe owns it
    water->setGravity(0, 0, -9.81);                        // a fluid has a gravity of its own
    water->setDefaultDensity(1000);
    universe->addFluidState(water);
    const double R = 0.5;
    ZkPart *ball = new ZkPart(500 * 4.0 / 3.0 * M_PI * R * R * R);
    ball->setPosition(0, 0, 0.2);
    ZkCollisionGeometry *g = ball->addGeometry(new ZkSphere(R), nullptr, nullptr, 1);
    g->setFluidInteractionForceFn(ZkAddSphereFluidInteractionForce); // buoyancy, drag and lift
    ball->setLinearVelocityDamping(1000);                           // its heave settles sooner
    universe->addEntity(ball);
    // END
    scene.step(acceptance::scaled(2000, 1000));
    // Half its volume under water: the centre at the surface (a cap of
    // height h holds pi h^2 (3R - h) / 3, which is half the ball at h = R).
    const double z = ball->getPosition()[2], h = R - z;
    const double submerged = kPi * h * h * (3 * R - h) / 3 / (4.0 / 3.0 * kPi * R * R * R);
    EXPECT_NEAR(submerged, 0.5, 0.005) << "centre " << z << " m";
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

TEST(ReadmeExamples, TiresCarryTheCartOnSoftSoil)
{
    acceptance::MessageCount messages;
    acceptance::Scene scene;
    ZkFrame *frame = scene.frame;
    ZkUniverse *universe = scene.universe;
    // EXAMPLE tire
    // A 200 kg cart on four 20 kg wheels on hinges, on soft soil: the
    // soft-terrain tire model with its default soil (Bekker's pressure law).
    ZkMaterialTable *table = frame->getMaterialTable();
    ZkMaterial *rubber = table->registerMaterial("rubber"), *soil = table->registerMaterial("soil");
    ZkTireModelParamsSoftTerrain bekker;
    table->getContactMaterial(rubber, soil)->setTireModelParams(&bekker); // keeps a copy
    ZkPart *ground = new ZkPart();
    ground->setPosition(0, 0, -0.5);
    ground->addGeometry(new ZkBox(40, 40, 1), soil, nullptr, 1);
    universe->addEntity(ground);
    ZkPart *cart = new ZkPart(200);
    cart->setPosition(0, 0, 0.3);
    cart->addGeometry(new ZkBox(1, 0.6, 0.2), nullptr, nullptr, 1);
    universe->addEntity(cart);
    std::vector<std::unique_ptr<ZkWheelTireModelSubscriber>> tires;
    for (int w = 0; w < 4; ++w) {
        const ZkReal at[3] = {w < 2 ? 0.6 : -0.6, w % 2 ? 0.5 : -0.5, 0.3}, axle[3] = {0, 1, 0};
        ZkPart *wheel = new ZkPart(20);
        ZkTransform tm;
        tm.setRotationFromEulerAngles(-M_PI / 2, 0, 0, ZkEulerAngles::kXYZs); // the cylinder's axis along y
        tm.setTranslation(at[0], at[1], at[2]);
        wheel->setTransform(tm);
        wheel->addGeometry(new ZkCylinder(0.3, 0.1), rubber, nullptr, 1);
        wheel->setFrictionDirectionSubscriber(new AxleFriction); // the part owns it
        universe->addEntity(wheel);
        ZkHinge *hinge = new ZkHinge(wheel, cart, at, axle);
        universe->addConstraint(hinge);
        // The wheel's tire model, told of its touching pairs with the ground.
        tires.emplace_back(new ZkWheelTireModelSubscriber(ZkVector3(1, 0, 0), ZkVector3(0, 0, 1),
                                                          wheel->getTransform().getRow(2), wheel, 0.3, 0.1, hinge, 0));
        wheel->setResponseID(wheel->getNewResponseID());
        for (ZkIntersectEventType e : {kIntersectNewTouching, kIntersectStillTouching})
            universe->addIntersectSubscriber(wheel->getResponseID(), ground->getResponseID(), e, tires.back().get(), 0);
    }
    for (int i = 0; i < 300; ++i) { // the host runs the tire models around each step
        for (auto &t : tires)
            t->preStep();
        frame->step();
        for (auto &t : tires)
            t->postStep();
    }
    // END
    // At rest the soil carries the cart and its wheels: the tires' measured
    // loads sum to the weight.
    double load = 0;
    for (auto &t : tires)
        load += t->getPreviousContactForce()[2];
    const double weight = (200 + 4 * 20) * acceptance::kG;
    EXPECT_NEAR(load, weight, 0.01 * weight);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

TEST(ReadmeExamples, RopePaysOutAtItsVelocity)
{
    acceptance::MessageCount messages;
    acceptance::Scene scene;
    ZkFrame *frame = scene.frame;
    ZkUniverse *universe = scene.universe;
    // EXAMPLE cable
    // A 2 m rope of 1 kg/m, 9 capsule parts hanging from a hook, paying out
    // at 0.2 m/s (parts go in behind the first one as it lengthens, and the
    // level of detail merges straight runs).
    const ZkVector3 hook(0, 0, 5);
    ZkCable *rope = new ZkCable("rope", 1.0, ZkCableProperties::kGeometryCapsule, 0.02, 0.1, 0.5, 2.0, 9, hook,
                                ZkVector3(0, 0, -1), 100, false);
    universe->addAssembly(rope);  // the universe's assemblies own it
    ZkCable::Attachment fastening; // its first part on a ball joint at the hook
    fastening.setType(ZkConstraintAttachment::kAttachmentAbsolute);
    fastening.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
    ZkTransform tm;
    tm.setTranslation(hook);
    fastening.setTransform(tm);
    rope->setAttachment(fastening, 0);
    rope->setElongationVelocity(0.2);
    for (int i = 0; i < 100; ++i)
        frame->step();
    const double paidOut = rope->getRestLength() - 2.0; // 0.2 m/s for 1 s
    // END
    EXPECT_NEAR(paidOut, 0.2, 1e-9);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

TEST(ReadmeExamples, ControllerHoldsTheArmAtItsTarget)
{
    acceptance::MessageCount messages;
    acceptance::Scene scene;
    ZkFrame *frame = scene.frame;
    ZkUniverse *universe = scene.universe;
    // EXAMPLE controller
    // A 2 kg arm on a motorised hinge (at most 100 N m), held at 0.5 rad.
    ZkPart *arm = new ZkPart(2);
    arm->setPosition(0.5, 0, 2);
    arm->addGeometry(new ZkBox(1, 0.1, 0.1), nullptr, nullptr, 1);
    universe->addEntity(arm);
    const ZkReal pivot[3] = {0, 0, 2}, axis[3] = {0, 1, 0};
    ZkHinge *hinge = new ZkHinge(arm, nullptr, pivot, axis);
    universe->addConstraint(hinge);
    hinge->setControl(ZkHinge::kAngularCoordinate, ZkConstraint::kControlMotorized);
    hinge->setMotorMinimumAndMaximumForce(ZkHinge::kAngularCoordinate, -100, 100);
    HoldAngle *hold = new HoldAngle(hinge);
    hold->target.setValue(0.5);
    universe->getControllerInterface()->addController(hold); // the universe's root composite
    for (int i = 0; i < 300; ++i)
        frame->step();
    // END
    EXPECT_NEAR(hinge->getCoordinateCurrentPosition(ZkHinge::kAngularCoordinate), 0.5, 1e-3);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

} // namespace test_readmeexamples
