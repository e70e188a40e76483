// The README's examples, compiled from their copies in fixtures/examples
// (which test_readmecopies holds to the README word for word), each run in a
// scene of its own as a host like the README's first program would run it
// (the frame, a universe under gravity 9.81 m/s^2 along -z, a step of
// 0.01 s) and checked against what the README says of it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "acceptance/acceptance_scene.h"
#include "kaglobals/include/kaworkers.h"
#include "readme/fixtures/examples/cable.cpp"
#include "readme/fixtures/examples/contacts.cpp"
#include "readme/fixtures/examples/controller.cpp"
#include "readme/fixtures/examples/fluid.cpp"
#include "readme/fixtures/examples/forces.cpp"
#include "readme/fixtures/examples/snapshot.cpp"
#include "readme/fixtures/examples/softsoil.cpp"
#include "readme/fixtures/examples/threads.cpp"
#include "readme/fixtures/examples/vehicle.cpp"

namespace test_examples {

const double kPi = 3.14159265358979323846;

using acceptance::MessageCount;
using acceptance::Scene;

// Half its volume under water: the centre at the surface (a cap of height h
// holds pi h^2 (3R - h) / 3, which is half the ball at h = R).
TEST(ReadmeExamples, FluidBallFloatsHalfSubmerged)
{
    MessageCount messages;
    Scene scene;
    ZkPart *ball = floatBall(scene.universe);
    scene.step(acceptance::scaled(2000, 1000));
    const double R = 0.5, z = ball->getPosition()[2], h = R - z;
    const double submerged = kPi * h * h * (3 * R - h) / 3 / (4.0 / 3.0 * kPi * R * R * R);
    EXPECT_NEAR(submerged, 0.5, 0.005) << "centre " << z << " m";
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// At rest the soil carries the cart and its wheels: the tires' measured
// loads sum to the weight.
TEST(ReadmeExamples, TiresCarryTheCartOnSoftSoil)
{
    MessageCount messages;
    Scene scene;
    std::vector<std::unique_ptr<ZkWheelTireModelSubscriber>> tires;
    cartOnSoftSoil(scene.frame, scene.universe, tires);
    double load = 0;
    for (auto &t : tires)
        load += t->getPreviousContactForce()[2];
    const double weight = (200 + 4 * 20) * acceptance::kG;
    EXPECT_NEAR(load, weight, 0.01 * weight);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// The rope pays out v t, and it hangs: every part straight under the hook
// (within 1 mm across), each lower than the one before, the last one as far
// below the hook as the rope is long (within 2 %: the stretch under its own
// weight and the parts' spacing).
TEST(ReadmeExamples, RopeHangsFromTheHookAndPaysOut)
{
    MessageCount messages;
    Scene scene;
    ZkCable *rope = hangRope(scene.frame, scene.universe);
    EXPECT_NEAR(rope->getRestLength() - 2.0, 0.2, 1e-9);
    const int n = rope->getCablePartCount(0);
    ASSERT_GE(n, 2);
    double above = 5.0 + 1e-3;
    for (int i = 0; i < n; ++i) {
        const ZkVector3 &x = rope->getCablePart(0, i)->getPosition();
        EXPECT_LT(std::hypot(x[0], x[1]), 1e-3) << "part " << i;
        EXPECT_LT(x[2], above) << "part " << i;
        above = x[2];
    }
    const double drop = 5.0 - rope->getCablePart(0, n - 1)->getPosition()[2];
    EXPECT_NEAR(drop, rope->getRestLength(), 0.02 * rope->getRestLength());
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

TEST(ReadmeExamples, ControllerHoldsTheArmAtItsTarget)
{
    MessageCount messages;
    Scene scene;
    ZkHinge *hinge = holdArm(scene.frame, scene.universe);
    EXPECT_NEAR(hinge->getCoordinateCurrentPosition(ZkHinge::kAngularCoordinate), 0.5, 1e-3);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// Coulomb's law: the box decelerates at mu g and stops after v^2 / (2 mu g)
// (within 2 %), touching the floor once.
TEST(ReadmeExamples, FrictionStopsTheSlidingBoxAsCoulombSays)
{
    MessageCount messages;
    Scene scene;
    TouchCounter counter;
    ZkPart *box = slideBox(scene.frame, scene.universe, &counter);
    scene.step(200);
    const double expected = 3.0 * 3.0 / (2 * 0.5 * acceptance::kG);
    EXPECT_NEAR(box->getPosition()[0], expected, 0.02 * expected);
    ZkReal v[3];
    box->getLinearVelocity(v);
    EXPECT_LT(std::fabs(v[0]), 1e-3);
    EXPECT_EQ(counter.touches, 1);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// The car sags m g / (4 k) on its springs at rest (within 1 %) and, driven
// at 5 rad/s, rolls along +x at w R (within 1 %).
TEST(ReadmeExamples, CarSagsByHookesLawAndRollsOnRigidGround)
{
    MessageCount messages;
    Scene scene;
    ZkCarWheel *wheels[4];
    ZkPart *chassis = buildCar(scene.frame, scene.universe, wheels);
    auto clearance = [&] {
        double mean = 0;
        for (ZkCarWheel *w : wheels)
            mean += w->getPart(1)->getPosition()[2] / 4;
        return chassis->getPosition()[2] - mean;
    };
    const double start = clearance();
    scene.step(150);
    const double sag = start - clearance(), expected = 400 * acceptance::kG / (4 * 4e4);
    EXPECT_NEAR(sag, expected, 0.01 * expected);
    const double x0 = chassis->getPosition()[0];
    driveCar(scene.frame, wheels);
    ZkReal v[3];
    chassis->getLinearVelocity(v);
    EXPECT_NEAR(v[0], 5 * 0.3, 0.01 * 1.5);
    EXPECT_GT(chassis->getPosition()[0] - x0, 2.0);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// Restored into the new universe, the bob is where it was at 0.5 s (the
// same as a run of 0.5 s from the start, to rounding), under the snapshot's
// gravity.
TEST(ReadmeExamples, SnapshotRestoresIntoANewUniverse)
{
    MessageCount messages;
    ZkVector3 reference;
    {
        Scene scene;
        buildSwing(scene.universe);
        scene.step(50);
        reference = ZkEntity::findFromName("bob")->getPosition();
    }
    Scene scene;
    ZkUniverse *fresh = swingAndRestore(scene.frame, scene.universe);
    scene.universe = fresh; // the scene deletes the new universe
    ZkEntity *bob = ZkEntity::findFromName("bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->getUniverse(), fresh);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(bob->getPosition()[k], reference[k], 1e-12) << k;
    EXPECT_DOUBLE_EQ(fresh->getGravity()[2], -acceptance::kG);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// At rest on the floor the box's contacts carry its weight: the contact
// force on it is m g upward (within 0.5 %: 0.12 % at the second step, 0.05 %
// when it falls asleep at the eleventh) and nothing sideways, read after
// every step from the second on, also once it sleeps (it keeps the forces of
// its last awake step).
TEST(ReadmeExamples, ContactForcesOnTheRestingBoxCarryItsWeight)
{
    MessageCount messages;
    Scene scene;
    ZkPart *box = restBox(scene.universe);
    const double weight = box->getMass() * acceptance::kG;
    EXPECT_DOUBLE_EQ(box->getMass(), 2);
    bool slept = false;
    scene.step(1);
    for (int i = 2; i <= 100; ++i) {
        scene.step(1);
        const ZkVector3 f = contactForceOn(box);
        EXPECT_NEAR(f[2], weight, 0.005 * weight) << "step " << i;
        EXPECT_NEAR(std::hypot(f[0], f[1]), 0, 1e-9 * weight) << "step " << i;
        slept = slept || !box->isDynamicsAwake();
    }
    EXPECT_TRUE(slept);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// With no worker threads the engine's door to them is serial, and a rain of
// spheres (enough pairs to run the pair tests ahead) steps warning-free.
TEST(ReadmeExamples, OneThreadLeavesTheEngineSerial)
{
    MessageCount messages;
    Scene scene;
    runOnOneThread(scene.frame);
    EXPECT_EQ(scene.frame->getMaxThreadCount(), 0);
    EXPECT_EQ(KaWorkersGetThreadCount(), 0u);
    scene.ground();
    for (int i = 0; i < 64; ++i)
        scene.sphere(0.2, 1, (i % 8) * 0.39, (i / 8) * 0.39, 0.5 + 0.01 * i);
    scene.step(100);
    EXPECT_EQ(KaWorkersGetThreadCount(), 0u);
    EXPECT_EQ(gWarningCount.load(), 0);
}

} // namespace test_examples
