// A wheel held at imposed slips and slip angles on rigid ground: the contact
// forces the solver gives it are the tire model's curves at the load the
// wheel measured in the step before. The curves are written out here from
// their published forms (magic formula in kN, percent and degrees; Fiala
// with the mean friction), independently of the library's evaluation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "acceptance_scene.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkfrictiondirectionaxissub.h"
#include "api/vehicles/zktiremodelparamsfiala.h"
#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"

namespace test_tires {

using namespace Zk;

const double kG = 9.8;
const double kPi = 3.141592653589793;
const double kRadius = 0.3, kWidth = 0.2; // m
const double kSpeed = 40.0;               // m/s, forward

// The perpendicular-axis friction direction, as a host makes it.
struct AxisSub : ZkFrictionDirectionPerpendicularToAxisSub {
    explicit AxisSub(const ZkVector3 &axis) : ZkFrictionDirectionPerpendicularToAxisSub(axis) {}
};

double sign(double x) { return x < 0 ? -1.0 : 1.0; }

// y = D sin(C atan((1 − E) B (x + Sh) + E atan(B (x + Sh)))) + Sv, B = BCD / (C D).
double magic(double x, double D, double C, double BCD, double E, double Sh, double Sv)
{
    const double B = BCD / (C * D), X = x + Sh;
    return D * std::sin(C * std::atan((1 - E) * B * X + E * std::atan(B * X))) + Sv;
}

// Traction and cornering force magnitudes (N) of the magic formula at load
// (N), slip and slip angle (rad), camber 0, the lateral force limited by the
// friction ellipse of the longitudinal one.
void magicFormula(const ZkTireModelParamsMagicFormula &p, double load, double slip, double alpha, double &fx,
                  double &fy)
{
    const double Fz = load / 1000, kappa = slip * 100, a = alpha * 180 / kPi;
    const double Dx = Fz * (p.b1 * Fz + p.b2);
    fx = magic(kappa, Dx, p.b0, (p.b3 * Fz * Fz + p.b4 * Fz) * std::exp(-p.b5 * Fz), p.b6 * Fz * Fz + p.b7 * Fz + p.b8,
               p.b9 * Fz + p.b10, 0);
    const double Dy = Fz * (p.a1 * Fz + p.a2), Svy = p.a12 * Fz + p.a13;
    fy = magic(a, Dy, p.a0, p.a3 * std::sin(2 * std::atan(Fz / p.a4)), p.a6 * Fz + p.a7, p.a9 * Fz + p.a10, Svy);
    const double limit = std::fabs(std::sqrt(1 - (fx / Dx) * (fx / Dx)) * (Dy + Svy));
    fx = std::fabs(fx);
    fy = std::fmin(std::fabs(fy), limit);
}

// Fiala: linear in slip up to μ Fz / (2 Cs), then μ Fz − (μ Fz)² / (4 s Cs);
// laterally μ Fz (1 − H³) with H = 1 − Cα |tan α| / (3 μ Fz), sliding
// (μ Fz) beyond atan(3 μ Fz / Cα).
void fiala(const ZkTireModelParamsFiala &p, double load, double slip, double alpha, double &fx, double &fy)
{
    const double mu = (p.frictionMax + p.frictionMin) / 2, muFz = mu * load, s = std::fabs(slip);
    fx = s < muFz / (2 * p.longitudinalStiffness) ? p.longitudinalStiffness * s
                                                  : muFz - muFz * muFz / (4 * s * p.longitudinalStiffness);
    if (std::fabs(alpha) < std::atan(3 * muFz / p.corneringStiffness)) {
        const double H = 1 - p.corneringStiffness * std::fabs(std::tan(alpha)) / (3 * muFz);
        fy = muFz * (1 - H * H * H);
    } else {
        fy = muFz;
    }
}

struct Case {
    bool magicFormula;
    double slip, slipAngle; // imposed: slip as the model defines it, angle in radians
};

// A cylinder wheel on a plane, held each step at forward speed kSpeed, side
// speed kSpeed tan α and the spin that gives the slip. Its inertia is made
// large, so that within a step the contact's friction cannot turn it: the
// slip velocity the solver must stop (at least 0.04 m/s on 56 kg in 0.01 s,
// 220 N) exceeds the model force it is limited to, and the friction sits on
// its limit, which is what the test reads.
class HeldWheel {
public:
    explicit HeldWheel(const ZkTireModelParams *params)
    {
        scene.universe->setGravity(0, 0, -kG);
        ZkMaterial *tire = scene.material("tire", 0), *road = scene.material("road", 0);
        scene.frame->getMaterialTable()->getContactMaterial(tire, road)->setTireModelParams(params);
        ground = scene.ground(road);
        wheel = new ZkPart();
        wheel->setControl(ZkEntity::kControlDynamic);
        // The cylinder's axis (its z) along the world y axis.
        ZkTransform tm;
        tm.setRotationFromEulerAngles(-kPi / 2, 0, 0, ZkEulerAngles::kXYZs);
        tm.setTranslation(0, 0, kRadius - 0.001);
        wheel->setTransform(tm);
        wheel->addGeometry(new ZkCylinder(kRadius, kWidth), tire, nullptr, 1000.0);
        const double I[3][3] = {{1e4, 0, 0}, {0, 1e4, 0}, {0, 0, 1e4}};
        wheel->setMassAndInertia(wheel->getMass(), I);
        wheel->setFrictionDirectionSubscriber(new AxisSub(ZkVector3(0, 0, 1)));
        wheel->setAutoSleepLinearSpeedThreshold(1e-20);
        wheel->setAutoSleepAngularSpeedThreshold(1e-20);
        scene.universe->addEntity(wheel);
        axis = wheel->getTransform().getRow(2);
        subscriber.reset(new ZkWheelTireModelSubscriber(ZkVector3(1, 0, 0), ZkVector3(0, 0, 1), axis, wheel, kRadius,
                                                        kWidth, nullptr, 0));
        const int id = wheel->getNewResponseID();
        wheel->setResponseID(id);
        for (ZkIntersectEventType e : {kIntersectNewTouching, kIntersectStillTouching})
            scene.universe->addIntersectSubscriber(id, ground->getResponseID(), e, subscriber.get(), 0);
    }

    // One host step at side speed vy and rim speed (spin × R) rim.
    void step(double vy, double rim)
    {
        ZkReal v[3], w[3];
        wheel->getLinearVelocity(v);
        v[0] = kSpeed, v[1] = vy;
        // Rolling forward along +x is a turn about +y.
        w[0] = 0, w[1] = rim / kRadius, w[2] = 0;
        wheel->setLinearVelocity(v);
        wheel->setAngularVelocity(w);
        subscriber->preStep();
        scene.frame->step();
        subscriber->postStep();
    }
    // The sum of the contact forces on the wheel (N, world).
    ZkVector3 contactForce() const
    {
        ZkVector3 sum(0, 0, 0);
        for (ZkPart::DynamicsContactIterator it = wheel->dynamicsContactBegin(); it != wheel->dynamicsContactEnd();
             ++it) {
            ZkPart *p0, *p1;
            (*it)->getPartPair(&p0, &p1);
            ZkVector3 f;
            (*it)->getForce(p0 == wheel ? 0 : 1, f);
            sum += f;
        }
        return sum;
    }

    acceptance::Scene scene;
    ZkPart *ground, *wheel;
    ZkVector3 axis;
    std::unique_ptr<ZkWheelTireModelSubscriber> subscriber;
};

// Table of imposed slips and slip angles, braking and driving, in the
// linear part of each curve and beyond its peak.
TEST(Tires, ContactForcesFollowTheModelCurvesAtTheMeasuredLoad)
{
    const Case cases[] = {
        {true, 0.02, 0.02},   {true, -0.05, 0.05}, {true, 0.005, 0.1}, {true, 0.15, 0.04},
        {true, -0.3, 0.2},    {false, 0.001, 0.01}, {false, 0.01, 0.03}, {false, 0.002, 0.08},
        {false, 0.2, 0.3},    {false, 0.05, 0.005},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.magicFormula ? "magic formula" : "Fiala") << ", slip " << c.slip
                                          << ", slip angle " << c.slipAngle);
        acceptance::MessageCount messages;
        ZkTireModelParamsMagicFormula mf;
        ZkTireModelParamsFiala fi;
        HeldWheel held(c.magicFormula ? static_cast<const ZkTireModelParams *>(&mf) : &fi);
        // The magic formula's slip is (ωR − v) / v; Fiala's, driving, is
        // (ωR − v) / ωR.
        const double rim = c.magicFormula ? kSpeed * (1 + c.slip) : kSpeed / (1 - c.slip);
        const double vy = kSpeed * std::tan(c.slipAngle);
        // Settle the load first.
        for (int i = 0; i < 20; ++i)
            held.step(vy, rim);
        int checked = 0;
        double worst = 0;
        for (int i = 0; i < 5; ++i) {
            const double load = held.subscriber->getPreviousContactForce()[2];
            ASSERT_NEAR(load, held.wheel->getMass() * kG, 0.05 * held.wheel->getMass() * kG);
            held.step(vy, rim);
            // The contact frame follows the contact normal, which tilts by rounding.
            EXPECT_NEAR(held.subscriber->getSlip(), c.slip, 1e-4 * std::fabs(c.slip));
            const double alpha = held.subscriber->getSlipAngle();
            EXPECT_NEAR(std::fabs(alpha), c.slipAngle, 1e-4 * c.slipAngle);
            double fx, fy;
            if (c.magicFormula)
                magicFormula(mf, load, held.subscriber->getSlip(), alpha, fx, fy);
            else
                fiala(fi, load, held.subscriber->getSlip(), alpha, fx, fy);
            const ZkVector3 f = held.contactForce();
            EXPECT_NEAR(std::fabs(f[0]), fx, 0.01 * fx);
            worst = std::fmax(worst, std::fmax(std::fabs(std::fabs(f[0]) - fx) / fx, std::fabs(std::fabs(f[1]) - fy) / fy));
            EXPECT_NEAR(std::fabs(f[1]), fy, 0.01 * fy);
            // The friction opposes the sliding of the contact.
            EXPECT_LT(f[1] * vy, 0.0);
            ++checked;
        }
        EXPECT_EQ(checked, 5);
        std::printf("%s wheel at slip %.3f, slip angle %.3f rad: contact forces within %.2e of the curves\n",
                    c.magicFormula ? "magic formula" : "Fiala", c.slip, c.slipAngle, worst);
        EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
    }
}

} // namespace test_tires
