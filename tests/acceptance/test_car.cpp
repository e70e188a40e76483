// A car on a height field read from a bitmap: a 400 kg chassis on four
// sprung, motorised wheels with sphere tyres, once on car wheels and once on
// wheel constraints. The field is flat for |x| <= 5 m and rises at 10
// degrees beyond, on both sides. At rest the chassis sags by Hooke's law;
// driven, it rolls straight on the flat and climbs the 10 degree ramp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "acceptance_scene.h"
#include "api/constraints/zkcarwheel.h"
#include "api/constraints/zkwheelconstraint.h"
#include "terrain_scene.h"

namespace test_car {

using namespace acceptance;
using Zk::ZkPart;
using Zk::ZkReal;

const double kChassisMass = 400;   // kg
const double kTyreMass = 20;       // kg
const double kRadius = 0.3;        // m
const double kStiffness = 4e4;     // N/m per suspension
const double kDamping = 2e3;       // N s/m per suspension
const double kTrack = 0.8, kBase = 0.9, kRideHeight = 0.5;  // m
const double kRamp = 10 * M_PI / 180;  // rad
const double kFlat = 5;            // m: the flat's half length
const double kMu = 1;              // tyre friction, above tan 10 = 0.18

enum Wheels { kCarWheels, kWheelConstraints };

// 48 x 8 cells of 0.5 m: x from -12 to 12 m, y from -2 to 2 m.
Grid valley()
{
    return makeGrid(48, 8, 0.5, -1, [](double x, double) {
        return std::fmax(0.0, std::fabs(x) - kFlat) * std::tan(kRamp);
    });
}

class Car {
public:
    explicit Car(Wheels kind) : kind(kind)
    {
        Zk::ZkMaterial *rubber = s.material("rubber", kMu);
        terrain(s, valley(), kHeightFieldFromBitmap, rubber);
        chassis = new ZkPart(kChassisMass);
        // A 2.4 x 1.2 x 0.3 m slab's inertia; the chassis has no shape.
        const double I[3][3] = {{kChassisMass / 12 * (1.44 + 0.09), 0, 0},
                                {0, kChassisMass / 12 * (5.76 + 0.09), 0},
                                {0, 0, kChassisMass / 12 * (5.76 + 1.44)}};
        chassis->setMassAndInertia(kChassisMass, I);
        chassis->setPosition(0, 0, kRideHeight);
        chassis->setAutoSleepThreshold(0, 0, 0, 0, 1000000);
        s.universe->addEntity(chassis);
        const ZkReal up[3] = {0, 0, 1}, axle[3] = {0, 1, 0};
        for (int i = 0; i < 4; ++i) {
            const ZkReal centre[3] = {i < 2 ? kBase : -kBase, i % 2 ? kTrack : -kTrack, kRadius};
            tyres[i] = s.sphere(kRadius, kTyreMass, centre[0], centre[1], centre[2], rubber);
            tyres[i]->setAutoSleepThreshold(0, 0, 0, 0, 1000000);
            if (kind == kCarWheels) {
                Zk::ZkCarWheel *w = new Zk::ZkCarWheel(chassis, tyres[i], centre, up, axle);
                w->setSuspensionParams(kStiffness, kDamping, 0);
                w->setLockParameters(Zk::ZkCarWheel::kSteeringCoordinate, 0, DBL_MAX, DBL_MAX, 0, 0);
                w->setControl(Zk::ZkCarWheel::kSteeringCoordinate, Zk::ZkConstraint::kControlLocked);
                spin[i] = Zk::ZkCarWheel::kWheelCoordinate;
                joints[i] = w;
            } else {
                // Lateral and steering start rigidly locked; the pitch is the spin.
                Zk::ZkWheelConstraint *w = new Zk::ZkWheelConstraint(chassis, tyres[i], centre, axle, up);
                w->setVerticalParams(kStiffness, kDamping, 0);
                spin[i] = Zk::ZkWheelConstraint::kPitchCoordinate;
                joints[i] = w;
            }
            // A motor at 0 rad/s holds the wheels until the car is driven.
            joints[i]->setMotorParameters(spin[i], 0, 300, 0);
            joints[i]->setControl(spin[i], Zk::ZkConstraint::kControlMotorized);
            s.universe->addConstraint(joints[i]);
        }
    }

    // Height (m) of the chassis above the mean of the tyre centres.
    double clearance() const
    {
        double mean = 0;
        for (ZkPart *t : tyres)
            mean += t->getTransform()[3][2] / 4;
        return chassis->getTransform()[3][2] - mean;
    }
    void drive(double omega)
    {
        for (int i = 0; i < 4; ++i)
            joints[i]->setMotorDesiredVelocity(spin[i], omega);
    }
    double x() const { return chassis->getTransform()[3][0]; }

    Wheels kind;
    Scene s;
    ZkPart *chassis, *tyres[4];
    Zk::ZkConstraint *joints[4];
    int spin[4];
};

class CarOnHeightField : public ::testing::TestWithParam<Wheels> {};

std::string wheelsName(const ::testing::TestParamInfo<Wheels> &i)
{
    return i.param == kCarWheels ? "CarWheels" : "WheelConstraints";
}

// Each suspension carries a quarter of the chassis (the tyres stand on the
// field themselves): m g / (4 kp) = 2.45e-2 m, within 1 %.
TEST_P(CarOnHeightField, SagsByHookesLaw)
{
    MessageCount messages;
    Car car(GetParam());
    const double start = car.clearance();
    car.s.step(150);
    const double sag = start - car.clearance(), expected = kChassisMass * kG / (4 * kStiffness);
    std::printf("car on %s: sag %.6e m, expected %.6e m (%+.3f %%)\n", wheelsName({GetParam(), 0}).c_str(), sag,
                expected, 100 * (sag - expected) / expected);
    EXPECT_NEAR(sag, expected, 0.01 * expected);
    ZkReal v[3];
    car.chassis->getLinearVelocity(v);
    EXPECT_LT(std::fabs(v[2]), 1e-4);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// Driven at 5 rad/s for 3 m of the flat (1.5 m in debug), the car rolls
// straight: its speed is w R within 2 %, each tyre's slip v - w R (its
// centre's speed against its spin) stays below 2 % of w R once the car has
// sped up (half a second), and it drifts sideways less than 1 % of the way.
TEST_P(CarOnHeightField, DrivesStraightOnTheFlat)
{
    MessageCount messages;
    Car car(GetParam());
    car.s.step(100);
    const double omega = 5, distance = scaled(30, 15) / 10.0;
    car.drive(omega);
    const double x0 = car.x();
    double worstSlip = 0, sumSlip = 0, speedSum = 0;
    int samples = 0, steps = 0;
    while (std::fabs(car.x() - x0) < distance && steps < 1000) {
        car.s.step();
        if (++steps < 50)
            continue;
        ZkReal v[3];
        car.chassis->getLinearVelocity(v);
        for (ZkPart *t : car.tyres) {
            ZkReal vt[3], w[3];
            t->getLinearVelocity(vt);
            t->getAngularVelocity(w);
            // The contact point's velocity along x: v + w x (0, 0, -R).
            const double slip = vt[0] - w[1] * kRadius;
            worstSlip = std::max(worstSlip, std::fabs(slip));
            sumSlip += slip;
            speedSum += std::fabs(v[0]);
            ++samples;
        }
    }
    ASSERT_GT(samples, 0);
    const double meanSpeed = speedSum / samples, meanSlip = sumSlip / samples, drift = car.chassis->getTransform()[3][1];
    std::printf("car on %s over %.2f m: speed %.6f m/s (w R = %.3f), slip v - w R mean %.3e, max %.3e m/s; "
                "sideways %.3e m\n",
                wheelsName({GetParam(), 0}).c_str(), std::fabs(car.x() - x0), meanSpeed, omega * kRadius, meanSlip,
                worstSlip, drift);
    EXPECT_GE(std::fabs(car.x() - x0), distance);
    EXPECT_NEAR(meanSpeed, omega * kRadius, 0.02 * omega * kRadius);
    EXPECT_LT(worstSlip, 0.02 * omega * kRadius);
    EXPECT_LT(std::fabs(drift), 0.01 * distance);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// Driven at 5 rad/s off the flat, the car climbs the 10 degree ramp
// (friction 1 against the tan 10 = 0.18 it needs, 61 N m per wheel against
// the motors' 300): its chassis rises 0.5 m (3 m up the ramp; 1.5 m in debug)
// and keeps 98 % of w R along the ramp (measured 99.95 %).
TEST_P(CarOnHeightField, ClimbsATenDegreeRamp)
{
    MessageCount messages;
    Car car(GetParam());
    car.s.step(100);
    const double omega = 5, rise = scaled(30, 15) / 10.0 * std::sin(kRamp);
    car.drive(omega);
    const double z0 = car.chassis->getTransform()[3][2];
    int steps = 0;
    double rampSpeed = HUGE_VAL;
    while (car.chassis->getTransform()[3][2] - z0 < rise && steps < 2000) {
        car.s.step();
        ++steps;
        // On the ramp with all four tyres: the speed along the slope.
        if (std::fabs(car.x()) > kFlat + kBase + 0.5) {
            ZkReal v[3];
            car.chassis->getLinearVelocity(v);
            rampSpeed = std::fmin(rampSpeed, std::sqrt(v[0] * v[0] + v[2] * v[2]));
        }
    }
    const double gained = car.chassis->getTransform()[3][2] - z0;
    std::printf("car on %s: rose %.3f m in %d steps; slowest on the ramp %.4f m/s (w R = %.3f)\n",
                wheelsName({GetParam(), 0}).c_str(), gained, steps, rampSpeed, omega * kRadius);
    EXPECT_GE(gained, rise);
    EXPECT_GT(rampSpeed, 0.98 * omega * kRadius);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

INSTANTIATE_TEST_SUITE_P(Wheels, CarOnHeightField, ::testing::Values(kCarWheels, kWheelConstraints), wheelsName);

} // namespace test_car
