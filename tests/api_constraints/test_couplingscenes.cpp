// The coupling joints built through their part-taking constructors and
// operations, stepped in a universe at h = 0.01 s: what each coupling holds,
// against the motion the hinges and loads would otherwise give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "api/constraints/zkdifferential.h"
#include "api/constraints/zkgearratio.h"
#include "api/constraints/zkhinge.h"
#include "api/constraints/zkwinch.h"
#include "constraint_fixture.h"
#include "coupling_scene.h"

namespace test_couplingscenes {

using namespace Zk;
using constraint_fixture::FrameTest;
using coupling_scene::angularVelocityZ;
using coupling_scene::scaled;
using coupling_scene::Scene;
using coupling_scene::turnAboutZ;

const ZkReal kZ[3] = {0, 0, 1};

// A measured figure for the test's record.
std::string figure(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", x);
    return text;
}

using CouplingScenes = FrameTest;

// Two wheels on hinges about z, a positional gear of ratio 2, and loads that
// disagree: a varying torque on one wheel, a steady one on the other. The
// turns stay coupled, turn 0 + 2 x turn 1 constant, within 1e-3 rad over
// 1 000 steps (300 in the debug configuration).
TEST_F(CouplingScenes, APositionalGearHoldsItsPositions)
{
    Scene s;
    ZkPart *a = s.part(1, 0.1, 0, 0, 0), *b = s.part(2, 0.2, 1, 0, 0);
    s.hinge(a, nullptr, kZ);
    s.hinge(b, nullptr, kZ);
    const double r = 2;
    ZkGearRatio *gear = new ZkGearRatio(a, b, r, kZ);
    s.add(gear);
    a->setAngularVelocity(0, 0, 1.5);
    s.step(5);
    gear->setPositional(true);
    gear->setPositionOffsetMeanLifeTime(0.05);
    double ta = turnAboutZ(a, 0), tb = turnAboutZ(b, 0);
    const double ta0 = ta, tb0 = tb;
    const int steps = scaled(1000, 300);
    double worst = 0, travelled = 0;
    for (int i = 0; i < steps; ++i) {
        const double t = i * Scene::kStep;
        const ZkReal torqueA[3] = {0, 0, 3 * std::sin(2 * M_PI * t)}, torqueB[3] = {0, 0, 0.5};
        a->addTorque(torqueA);
        b->addTorque(torqueB);
        s.step();
        ta = turnAboutZ(a, ta);
        tb = turnAboutZ(b, tb);
        worst = std::max(worst, std::fabs((ta - ta0) + r * (tb - tb0)));
        travelled = std::max(travelled, std::fabs(ta - ta0));
    }
    EXPECT_LT(worst, 1e-3);
    EXPECT_GT(travelled, 1.0) << "the wheels turned";
    RecordProperty("gear_position_error", figure(worst));
}

// A drum on a motorised hinge winds the cable of a hanging weight. The
// wound distance follows the drum's turn by the ratio, one step behind (the
// record takes the drum at each step's start), and the cable stays taut at
// that distance.
TEST_F(CouplingScenes, AWinchDrumWindsItsRatioPerTurn)
{
    Scene s(-9.81);
    ZkPart *drum = s.part(1, 0.05, 0, 0, 0), *weight = s.part(2, 0.01, 0, 1, -2);
    ZkHinge *bearing = s.hinge(drum, nullptr, kZ);
    const double omega = 0.8, ratio = 0.1;
    bearing->setMotorParameters(ZkHinge::kAngularCoordinate, omega, 1e6, 0);
    bearing->setControl(ZkHinge::kAngularCoordinate, ZkConstraint::kControlMotorized);
    // The cable runs from the world point (0, 1, 0) to the weight's origin.
    const ZkReal anchor[3] = {0, 1, 0};
    ZkWinch *winch = new ZkWinch(drum, nullptr, weight, ratio, kZ, anchor, nullptr);
    s.add(winch);
    ASSERT_NEAR(winch->getDistance(), 2, 1e-12);
    const double d0 = winch->getDistance();
    double turn = turnAboutZ(drum, 0), previousTurn = turn;
    const int steps = scaled(200, 60);
    double worstFollow = 0, worstCable = 0;
    for (int i = 0; i < steps; ++i) {
        s.step();
        previousTurn = turn;
        turn = turnAboutZ(drum, turn);
        // Turning the drum forward (positive about its axis) shortens the cable.
        worstFollow = std::max(worstFollow, std::fabs(winch->getDistance() - (d0 - ratio * previousTurn)));
        ZkReal p1[3], p2[3];
        winch->getPartAttachmentPosition(1, p1);
        winch->getPartAttachmentPosition(2, p2);
        const double length = std::sqrt((p1[0] - p2[0]) * (p1[0] - p2[0]) + (p1[1] - p2[1]) * (p1[1] - p2[1]) +
                                        (p1[2] - p2[2]) * (p1[2] - p2[2]));
        worstCable = std::max(worstCable, std::fabs(length - winch->getDistance()));
    }
    EXPECT_NEAR(turn, omega * steps * Scene::kStep, 1e-6);
    EXPECT_LT(worstFollow, 1e-9);
    EXPECT_LT(worstCable, 2e-3);
    RecordProperty("winch_follow_error", figure(worstFollow));
    RecordProperty("winch_cable_error", figure(worstCable));
    EXPECT_NEAR(winch->getDistance(), d0 - ratio * omega * (steps - 1) * Scene::kStep, 1e-6);
}

// Three wheels on hinges about z, random-ish spins and torques: the
// differential keeps sum r_i w_i = 0 to 1e-6 of the spins' scale.
TEST_F(CouplingScenes, AThreePartDifferentialKeepsItsRatedSum)
{
    Scene s;
    ZkPart *p[3] = {s.part(1, 0.1, 0, 0, 0), s.part(1, 0.3, 1, 0, 0), s.part(2, 0.2, 2, 0, 0)};
    for (ZkPart *q : p)
        s.hinge(q, nullptr, kZ);
    ZkDifferential *diff = new ZkDifferential(p[0], p[1], p[2], nullptr, nullptr, nullptr, kZ, kZ, kZ);
    const double r[3] = {1, 1, -2};
    diff->setGearRatios(r[0], r[1], r[2]);
    s.add(diff);
    p[0]->setAngularVelocity(0, 0, 2);
    p[1]->setAngularVelocity(0, 0, -0.5);
    p[2]->setAngularVelocity(0, 0, 0.7);
    const int steps = scaled(300, 100);
    double worst = 0;
    for (int i = 0; i < steps; ++i) {
        const ZkReal t0[3] = {0, 0, std::cos(0.05 * i)}, t1[3] = {0, 0, -0.4};
        p[0]->addTorque(t0);
        p[1]->addTorque(t1);
        s.step();
        double sum = 0, scale = 0;
        for (int k = 0; k < 3; ++k) {
            sum += r[k] * angularVelocityZ(p[k]);
            scale += std::fabs(r[k] * angularVelocityZ(p[k]));
        }
        ASSERT_GT(scale, 0.1);
        worst = std::max(worst, std::fabs(sum) / scale);
    }
    EXPECT_LT(worst, 1e-6);
    RecordProperty("differential_relative_error", figure(worst));
}

// A carrier turning at W on a motorised hinge carries two wheels on hinges of
// their own. With the carrier in both reference slots and independent
// reference axes, the gear couples the wheels' turns relative to the
// carrier: (w0 - W) + r (w1 - W) = 0. Built without reference parts, the
// same gear couples the absolute turns: w0 + r w1 = 0.
TEST_F(CouplingScenes, AGearOnATurningCarrierCouplesRelativeMotions)
{
    for (bool onCarrier : {true, false}) {
        SCOPED_TRACE(onCarrier ? "relative to the carrier" : "absolute");
        Scene s;
        ZkPart *carrier = s.part(5, 1, 0, 0, 0);
        ZkHinge *drive = s.hinge(carrier, nullptr, kZ);
        const double W = 0.6, r = -3;
        drive->setMotorParameters(ZkHinge::kAngularCoordinate, W, 1e6, 0);
        drive->setControl(ZkHinge::kAngularCoordinate, ZkConstraint::kControlMotorized);
        ZkPart *a = s.part(1, 0.1, 1, 0, 0), *b = s.part(1, 0.2, -1, 0, 0);
        s.hinge(a, carrier, kZ);
        s.hinge(b, carrier, kZ);
        ZkGearRatio *gear = onCarrier ? new ZkGearRatio(a, b, carrier, carrier, kZ, kZ, r) : new ZkGearRatio(a, b, r, kZ);
        gear->useIndependentReferenceAxes(onCarrier);
        s.add(gear);
        a->setAngularVelocity(0, 0, 2);
        const int steps = scaled(200, 60);
        double worst = 0, other = 0;
        for (int i = 0; i < steps; ++i) {
            const ZkReal t[3] = {0, 0, 0.3};
            a->addTorque(t);
            s.step();
            const double wc = angularVelocityZ(carrier), w0 = angularVelocityZ(a), w1 = angularVelocityZ(b);
            const double relative = (w0 - wc) + r * (w1 - wc), absolute = w0 + r * w1;
            worst = std::max(worst, std::fabs(onCarrier ? relative : absolute));
            other = std::max(other, std::fabs(onCarrier ? absolute : relative));
        }
        EXPECT_LT(worst, 1e-6);
        // The two couplings differ by (1 + r) W = -1.2 rad/s.
        EXPECT_NEAR(other, std::fabs((1 + r) * W), 1e-3);
    }
}

} // namespace test_couplingscenes
