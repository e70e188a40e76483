// A car built the way a host builds it: a chassis on four car wheels with
// sprung suspensions and motorised spins, sphere tyres on a ground plane with
// friction. At rest the chassis sags by Hooke's law; driven, the tyres roll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zkplane.h"
#include "api/collision/zksphere.h"
#include "api/constraints/zkcarwheel.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "constraint_fixture.h"
#include "coupling_scene.h"

namespace test_carscene {

using namespace Zk;
using constraint_fixture::FrameTest;
using coupling_scene::scaled;

const double kG = 9.81;              // m/s^2, along -z
const double kChassisMass = 400;     // kg
const double kTyreMass = 20;         // kg
const double kRadius = 0.3;          // m
const double kStiffness = 4e4;       // N/m per suspension
const double kDamping = 2e3;         // N s/m per suspension
const double kTrack = 0.8, kBase = 0.9, kRideHeight = 0.5;  // m

// The car on the plane z = 0 (friction 1 on both linear axes), at h = 0.01 s.
// The chassis carries no shape, so only the tyres touch anything.
class Car {
public:
    Car()
    {
        frame = ZkFrame::instance();
        ZkFrameRegisterAllInteractions(frame);
        frame->setTimeStep(0.01);
        universe = new ZkUniverse(16, 64);
        frame->addUniverse(universe);
        universe->setGravity(0, 0, -kG);
        ZkMaterial *rubber = frame->getMaterialTable()->registerMaterial("rubber");
        rubber->setFrictionModel(ZkMaterialBase::kFrictionAxisLinear, ZkMaterialBase::kFrictionModelScaledBox);
        rubber->setFrictionCoefficient(ZkMaterialBase::kFrictionAxisLinear, 1.0);
        ZkPart *ground = new ZkPart();
        ground->addGeometry(new ZkPlane, rubber, nullptr, 1);
        universe->addEntity(ground);

        chassis = new ZkPart(kChassisMass);
        // A 2.4 x 1.2 x 0.3 m slab's inertia.
        const double I[3][3] = {{kChassisMass / 12 * (1.44 + 0.09), 0, 0},
                                {0, kChassisMass / 12 * (5.76 + 0.09), 0},
                                {0, 0, kChassisMass / 12 * (5.76 + 1.44)}};
        chassis->setMassAndInertia(kChassisMass, I);
        chassis->setPosition(0, 0, kRideHeight);
        chassis->setAutoSleepThreshold(0, 0, 0, 0, 1000000);
        universe->addEntity(chassis);

        const ZkReal up[3] = {0, 0, 1}, axle[3] = {0, 1, 0};
        for (int i = 0; i < 4; ++i) {
            const ZkReal centre[3] = {i < 2 ? kBase : -kBase, i % 2 ? kTrack : -kTrack, kRadius};
            tyres[i] = new ZkPart(kTyreMass);
            tyres[i]->setPosition(centre[0], centre[1], centre[2]);
            tyres[i]->addGeometry(new ZkSphere(kRadius), rubber, nullptr, 1);
            tyres[i]->setAutoSleepThreshold(0, 0, 0, 0, 1000000);
            universe->addEntity(tyres[i]);
            ZkCarWheel *w = new ZkCarWheel(chassis, tyres[i], centre, up, axle);
            w->setSuspensionParams(kStiffness, kDamping, 0);
            w->setLockParameters(ZkCarWheel::kSteeringCoordinate, 0, DBL_MAX, DBL_MAX, 0, 0);
            w->setControl(ZkCarWheel::kSteeringCoordinate, ZkConstraint::kControlLocked);
            // A motor at 0 rad/s holds the wheels until the car is driven.
            w->setMotorParameters(ZkCarWheel::kWheelCoordinate, 0, 300, 0);
            w->setControl(ZkCarWheel::kWheelCoordinate, ZkConstraint::kControlMotorized);
            universe->addConstraint(w);
            wheels[i] = w;
        }
    }
    ~Car()
    {
        frame->removeUniverse(universe);
        delete universe;
    }
    Car(const Car &) = delete;
    Car &operator=(const Car &) = delete;

    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            frame->step();
    }
    // Height (m) of the chassis above the mean of the tyre centres.
    double clearance() const
    {
        double mean = 0;
        for (ZkPart *t : tyres)
            mean += t->getTransform()[3][2] / 4;
        return chassis->getTransform()[3][2] - mean;
    }

    ZkFrame *frame;
    ZkUniverse *universe;
    ZkPart *chassis, *tyres[4];
    ZkCarWheel *wheels[4];
};

using CarScene = FrameTest;

// Each suspension carries a quarter of the chassis (the tyres stand on the
// ground themselves): at rest the chassis sits m g / (4 kp) lower on its
// wheels, within 1 %.
TEST_F(CarScene, TheChassisSagsByHookesLaw)
{
    Car car;
    const double start = car.clearance();
    car.step(150);
    const double sag = start - car.clearance(), expected = kChassisMass * kG / (4 * kStiffness);
    EXPECT_NEAR(sag, expected, 0.01 * expected);
    for (ZkCarWheel *w : car.wheels)
        EXPECT_NEAR(std::fabs(w->getCoordinateCurrentPosition(ZkCarWheel::kSuspensionCoordinate)), expected,
                    0.01 * expected);
    ZkReal v[3];
    car.chassis->getLinearVelocity(v);
    EXPECT_LT(std::fabs(v[2]), 1e-4);
}

// Driven at 5 rad/s, the car rolls straight ahead: the chassis speed v
// against the tyres' spin w R, and its sideways drift, over 10 m (3 m in the
// debug configuration). The figures go to the test's output.
TEST_F(CarScene, ADrivenCarRollsWithoutSlipAndKeepsItsLine)
{
    Car car;
    car.step(100);
    const double omega = 5;
    for (ZkCarWheel *w : car.wheels)
        w->setMotorDesiredVelocity(ZkCarWheel::kWheelCoordinate, omega);
    const double distance = scaled(10, 3);
    double worstSlip = 0, sumSlip = 0, speedSum = 0;
    int samples = 0, steps = 0;
    const double x0 = car.chassis->getTransform()[3][0];
    double x = x0;
    while (std::fabs(x - x0) < distance && steps < 5000) {
        car.step();
        ++steps;
        x = car.chassis->getTransform()[3][0];
        if (steps < 50)
            continue; // speeding up
        ZkReal v[3];
        car.chassis->getLinearVelocity(v);
        for (ZkPart *t : car.tyres) {
            ZkReal w[3];
            t->getAngularVelocity(w);
            const double slip = v[0] - w[1] * kRadius;
            worstSlip = std::max(worstSlip, std::fabs(slip));
            sumSlip += slip;
            speedSum += v[0];
            ++samples;
        }
    }
    ASSERT_GT(samples, 0);
    const double drift = car.chassis->getTransform()[3][1];
    const double meanSpeed = speedSum / samples, meanSlip = sumSlip / samples;
    std::printf("car over %.1f m: mean speed %.6f m/s (w R = %.3f), v - w R mean %.3e max %.3e m/s, "
                "sideways drift %.3e m\n",
                std::fabs(x - x0), meanSpeed, omega * kRadius, meanSlip, worstSlip, drift);
    EXPECT_GE(std::fabs(x - x0), distance);
    // The wheel coordinate's rate runs against the axle's direction here: the
    // car goes along -x, its tyres spinning about -y.
    EXPECT_LT(meanSpeed, 0);
    EXPECT_NEAR(std::fabs(meanSpeed), omega * kRadius, 0.02 * omega * kRadius);
    EXPECT_LT(worstSlip, 0.02 * omega * kRadius);
    EXPECT_LT(std::fabs(drift), 0.01 * distance);
}

} // namespace test_carscene
