// A four-wheeled vehicle on Bekker soil (the soft-terrain tire model with its
// default soil: Bekker pressure kc 5.7, kphi 2293, n 1; exponential shearing
// with friction angle 31.5°, cohesion 1.15 kPa, modulus 1.15 cm; no lugs).
//
// The model gives each wheel's soil reaction W(z) as one integral over the
// contact arc for the whole wheel, and each of a wheel's contacts the
// compliance z / W(z), shared between them by their surfaces: the wheel
// settles where W(z) carries its load. The test writes W(z) out from the
// pressure and shear laws with the model's 30-step left sum, finds the
// sinkage by bisection, and checks it against Bekker's closed form for a
// rigid wheel, z = (3W / ((3 − n) b k √(2R)))^(2/(2n+1)), which neglects the
// shear and takes the arc for a parabola (hence its 20 %). Rolling, the
// motion resistance is the compaction work per unit length, k w z² / 2 for
// n = 1, and the drawbar pull rises with slip below the Coulomb limit of the
// contact, A c + W tan φ.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "acceptance_scene.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkfrictiondirectionaxissub.h"
#include "api/constraints/zkhinge.h"
#include "api/vehicles/zkpressuresinkageparams.h"
#include "api/vehicles/zkshearingparams.h"
#include "api/vehicles/zktiremodelparamssoftterrain.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"

namespace test_soil {

using namespace Zk;

const double kG = 9.8;
const double kPi = 3.141592653589793;
const double kRadius = 0.3, kWidth = 0.1; // m: narrow, so the contact width is the wheel's
const double kChassisMass = 200.0;        // kg

struct AxisSub : ZkFrictionDirectionPerpendicularToAxisSub {
    explicit AxisSub(const ZkVector3 &axis) : ZkFrictionDirectionPerpendicularToAxisSub(axis) {}
};

// The soil's laws in SI units: Bekker modulus k(b) = 1000 (kc / b + kphi)
// (Pa / m^n), the exponential shear τ = (σ tan φ + c)(1 − exp(−j / K)).
struct Soil {
    double kc, kphi, n, phi, cohesion, K;
    explicit Soil(const ZkTireModelParamsSoftTerrain &p)
    {
        const ZkPressureSinkageParamsBekker *b =
            static_cast<const ZkPressureSinkageParamsBekker *>(p.getPressureSinkageParams());
        const ZkShearingParamsExponential *s =
            static_cast<const ZkShearingParamsExponential *>(p.getExternalShearingParams());
        kc = b->kc, kphi = b->kphi, n = b->n;
        phi = s->frictionAngle * kPi / 180, cohesion = 1000 * s->cohesion, K = 0.01 * s->shearModulus;
    }
    double k(double b) const { return 1000 * (kc / b + kphi); }
    // Half chord of the arc in the soil at sinkage z (m).
    static double chord(double z) { return std::sqrt(z * (2 * kRadius - z)); }
    static double contactWidth(double z) { return std::fmin(kWidth, chord(z)); }

    // The wheel's vertical soil reaction (N) at sinkage z and slip i: the
    // normal pressure and the shear stress along the arc from the bottom
    // (θ = 0) to the entry angle θ1, summed as the model sums them.
    double load(double z, double i) const
    {
        const double c = chord(z), b = contactWidth(z), t1 = std::asin(c / kRadius), d = t1 / 30;
        double sum = 0;
        for (int m = 0; m < 30; ++m) {
            const double t = t1 * m / 30;
            const double sigma = k(b) * std::pow(z - (1 - std::cos(t)) * kRadius, n);
            const double j = ((t1 - t) - (std::sin(t1) - std::sin(t)) * (1 - i)) * kRadius;
            const double tau = (j < 0 ? -1 : 1) * (sigma * std::tan(phi) + cohesion) * (1 - std::exp(-std::fabs(j) / K));
            sum += (sigma * std::cos(t) + tau * std::sin(t)) * d;
        }
        return sum * kRadius * kWidth;
    }
    // The sinkage (m) at which load(z, i) = W, by bisection.
    double sinkage(double W, double i) const
    {
        double lo = 1e-6, hi = kRadius;
        for (int it = 0; it < 100; ++it) {
            const double mid = 0.5 * (lo + hi);
            (load(mid, i) < W ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    }
};

// The chassis (a 0.4 × 0.4 × 0.2 m block of 200 kg, clear of the wheels
// and the soil) on four cylinder wheels (radius 0.3,
// width 0.1, density 1000) on hinges about y, on a soil block.
struct Vehicle {
    explicit Vehicle(const ZkTireModelParamsSoftTerrain *params)
    {
        scene.universe->setGravity(0, 0, -kG);
        ZkMaterial *tire = scene.material("tire", 0), *soil = scene.material("soil", 0);
        scene.frame->getMaterialTable()->getContactMaterial(tire, soil)->setTireModelParams(params);
        ground = scene.wall(40, 40, 1, 0, 0, -0.5, soil);
        const double height = kRadius - 0.001;
        chassis = scene.body(new ZkBox(0.4, 0.4, 0.2), kChassisMass, 0, 0, height);
        for (int w = 0; w < 4; ++w) {
            const double x = w < 2 ? 0.8 : -0.8, y = w % 2 ? 0.6 : -0.6;
            ZkPart *wheel = new ZkPart();
            wheel->setControl(ZkEntity::kControlDynamic);
            ZkTransform tm;
            tm.setRotationFromEulerAngles(-kPi / 2, 0, 0, ZkEulerAngles::kXYZs);
            tm.setTranslation(x, y, height);
            wheel->setTransform(tm);
            wheel->addGeometry(new ZkCylinder(kRadius, kWidth), tire, nullptr, 1000.0);
            wheel->setFrictionDirectionSubscriber(new AxisSub(ZkVector3(0, 0, 1)));
            scene.universe->addEntity(wheel);
            const ZkReal at[3] = {x, y, height}, axis[3] = {0, 1, 0};
            scene.universe->addConstraint(new ZkHinge(wheel, chassis, at, axis));
            wheels.push_back(wheel);
            ZkWheelTireModelSubscriber *s = new ZkWheelTireModelSubscriber(
                ZkVector3(1, 0, 0), ZkVector3(0, 0, 1), wheel->getTransform().getRow(2), wheel, kRadius, kWidth,
                nullptr, 0);
            subscribers.emplace_back(s);
            const int id = wheel->getNewResponseID();
            wheel->setResponseID(id);
            for (ZkIntersectEventType e : {kIntersectNewTouching, kIntersectStillTouching})
                scene.universe->addIntersectSubscriber(id, ground->getResponseID(), e, s, 0);
        }
        for (ZkPart *p : parts())
            p->setAutoSleepLinearSpeedThreshold(1e-20), p->setAutoSleepAngularSpeedThreshold(1e-20);
    }
    std::vector<ZkPart *> parts() const
    {
        std::vector<ZkPart *> all(wheels);
        all.push_back(chassis);
        return all;
    }
    double mass() const
    {
        double m = 0;
        for (ZkPart *p : parts())
            m += p->getMass();
        return m;
    }
    void step(int n = 1)
    {
        for (int k = 0; k < n; ++k) {
            for (auto &s : subscribers)
                s->preStep();
            scene.frame->step();
            for (auto &s : subscribers)
                s->postStep();
        }
    }
    // Rolls at forward speed v (m/s) with every wheel's rim at v / (1 − i),
    // set before each step: slip i.
    void drive(double v, double i, int n)
    {
        for (int k = 0; k < n; ++k) {
            for (ZkPart *p : parts()) {
                ZkReal u[3];
                p->getLinearVelocity(u);
                u[0] = v, u[1] = 0;
                p->setLinearVelocity(u);
                const ZkReal w[3] = {0, p == chassis ? 0 : v / (1 - i) / kRadius, 0};
                p->setAngularVelocity(w);
            }
            step();
        }
    }
    // The mean penetration of a wheel's contacts (m), 0 without.
    static double sinkage(ZkPart *wheel)
    {
        double sum = 0;
        int n = 0;
        for (ZkPart::DynamicsContactIterator it = wheel->dynamicsContactBegin(); it != wheel->dynamicsContactEnd();
             ++it)
            sum += (*it)->getPenetration(), ++n;
        return n ? sum / n : 0;
    }

    acceptance::Scene scene;
    ZkPart *ground, *chassis;
    std::vector<ZkPart *> wheels;
    std::vector<std::unique_ptr<ZkWheelTireModelSubscriber>> subscribers;
};

TEST(Soil, VehicleSinksToWhereTheSoilCarriesEachWheel)
{
    acceptance::MessageCount messages;
    ZkTireModelParamsSoftTerrain params;
    // The default soil is the one the test writes out.
    ASSERT_TRUE(params.getPressureSinkageParams()->isOfExactClassType(
        ZkPressureSinkageParamsBekker::getStaticClassType()));
    ASSERT_TRUE(params.getExternalShearingParams()->isOfExactClassType(
        ZkShearingParamsExponential::getStaticClassType()));
    ASSERT_EQ(params.getLugHeight(), 0.0);
    const Soil soil(params);
    Vehicle vehicle(&params);
    vehicle.step(acceptance::scaled(300, 200));
    double total = 0;
    for (int w = 0; w < 4; ++w) {
        SCOPED_TRACE(::testing::Message() << "wheel " << w);
        ZkPart *wheel = vehicle.wheels[w];
        const double load = vehicle.subscribers[w]->getPreviousContactForce()[2];
        total += load;
        const double z = Vehicle::sinkage(wheel);
        ASSERT_GT(z, 0.0);
        // At rest the wheel does not turn: slip 0.
        const double zStar = soil.sinkage(load, 0);
        EXPECT_NEAR(soil.load(z, 0), load, 0.01 * load) << "sinkage " << z << " m, balance at " << zStar << " m";
        // Bekker's rigid wheel, n = 1: (3W / (2 b k √(2R)))^(2/3).
        const double n = soil.n, b = kWidth;
        const double bekker =
            std::pow(3 * load / ((3 - n) * b * soil.k(b) * std::sqrt(2 * kRadius)), 2 / (2 * n + 1));
        EXPECT_NEAR(zStar, bekker, 0.2 * bekker);
        std::printf("soil, wheel %d: load %.2f N, sinkage %.6f m, W(z) %.2f N, balance at %.6f m, Bekker %.6f m\n", w, load,
                    z, soil.load(z, 0), zStar, bekker);
        // The contact is narrower than the wheel's arc: the pressure's width
        // is the wheel's.
        EXPECT_EQ(Soil::contactWidth(z), kWidth);
    }
    EXPECT_NEAR(total, vehicle.mass() * kG, 0.01 * vehicle.mass() * kG);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

TEST(Soil, RollingResistanceIsTheCompactionWorkAndDrawbarPullRisesWithSlip)
{
    acceptance::MessageCount messages;
    ZkTireModelParamsSoftTerrain params;
    const Soil soil(params);
    Vehicle vehicle(&params);
    vehicle.step(acceptance::scaled(200, 150));
    const double v = 2.0; // m/s
    double previous = -1e300;
    for (double i : {0.05, 0.1, 0.2, 0.4}) {
        SCOPED_TRACE(::testing::Message() << "slip " << i);
        vehicle.drive(v, i, acceptance::scaled(30, 15));
        double pull = 0, limit = 0;
        for (int w = 0; w < 4; ++w) {
            ZkWheelTireModelSubscriber &s = *vehicle.subscribers[w];
            const double z = Vehicle::sinkage(vehicle.wheels[w]);
            EXPECT_NEAR(s.getSlip(), i * (1 - std::exp(-16 * std::pow(v / (1 - i), 2))), 1e-3 * i);
            // Compaction: w ∫ p dz = k w z² / 2 for n = 1.
            const double compaction = soil.k(Soil::contactWidth(z)) * kWidth * z * z / 2;
            EXPECT_NEAR(s.getExternalRollingResistanceForce(), compaction, 0.05 * compaction) << "sinkage " << z;
            pull += s.getDrawbarPull();
            // Coulomb: the shear strength over the contact A = w × chord,
            // under the wheel's load.
            const double load = s.getPreviousContactForce()[2];
            limit += kWidth * Soil::chord(z) * soil.cohesion + load * std::tan(soil.phi);
        }
        std::printf("soil, slip %.2f: drawbar pull %.1f N (Coulomb limit %.1f N), wheel 0 resistance %.2f N\n", i, pull, limit,
                    vehicle.subscribers[0]->getExternalRollingResistanceForce());
        EXPECT_GT(pull, previous);
        EXPECT_LT(pull, limit);
        previous = pull;
    }
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

} // namespace test_soil
