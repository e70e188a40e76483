#ifndef TESTS_API_VEHICLES_CAR_SCENE_H
#define TESTS_API_VEHICLES_CAR_SCENE_H

// A box chassis on four cylinder wheels on hinges, each wheel with its tire
// model subscriber, stepped as a host steps it (preStep, frame step,
// postStep). The ground is a slab whose top face is z = 0; a slope is made by
// turning gravity about the y axis (the physics of a car on a tilted plane).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkfrictiondirectionaxissub.h"
#include "api/collision/zkmaterialtable.h"
#include "api/constraints/zkhinge.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api/vehicles/zktiremodelparams.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"
#include "support/frame_scene.h"

namespace car_scene {

const double kG = 9.81;      // m/s²
const double kRadius = 0.3;  // m
const double kPi = 3.141592653589793;

struct AxleFriction : Zk::ZkFrictionDirectionPerpendicularToAxisSub {
    AxleFriction() : Zk::ZkFrictionDirectionPerpendicularToAxisSub(Zk::ZkVector3(0, 0, 1)) {}
};

struct CarSpec {
    double chassisMass;       // kg
    double chassis[3];        // box sizes, m
    double wheelMass;         // kg
    double wheelWidth;        // m
    double track[2];          // wheel centres at (±track[0], ±track[1]) from the chassis centre, m
    double height;            // chassis and wheel centres above the ground, m
};

struct CarScene : ::testing::Test {
    Zk::ZkFrame *frame = nullptr;
    Zk::ZkUniverse *universe = nullptr;
    Zk::ZkMaterial *rubber = nullptr, *soil = nullptr;
    Zk::ZkPart *ground = nullptr, *chassis = nullptr;
    std::vector<Zk::ZkPart *> wheels;
    std::vector<Zk::ZkHinge *> hinges;
    std::vector<std::unique_ptr<Zk::ZkWheelTireModelSubscriber>> tires;

    void SetUp() override
    {
        zktest::FrameScene::open(frame, universe);
        if (HasFatalFailure())
            return;
        frame->setTimeStep(0.01);
        universe->setGravity(0, 0, -kG);
        rubber = frame->getMaterialTable()->registerMaterial("car rubber");
        soil = frame->getMaterialTable()->registerMaterial("car ground");
    }
    void TearDown() override
    {
        tires.clear();
        zktest::FrameScene::close(universe);
    }

    // Gravity of g along a plane tilted by slope (radians) down towards +x.
    void setSlope(double slope) { universe->setGravity(kG * std::sin(slope), 0, -kG * std::cos(slope)); }

    // The car with each contact between rubber and ground handled by the
    // tire model of params (the contact material keeps a copy).
    // tiresAxisReversed gives the subscribers the wheel axis turned round
    // (their contact frames then take the other sense of the longitudinal
    // axis).
    void build(const CarSpec &spec, const Zk::ZkTireModelParams &params, bool tiresAxisReversed = false)
    {
        frame->getMaterialTable()->getContactMaterial(rubber, soil)->setTireModelParams(&params);
        ground = new Zk::ZkPart();
        ground->setPosition(150, 0, -0.5);
        ground->addGeometry(new Zk::ZkBox(400, 40, 1), soil, nullptr, 1);
        ASSERT_TRUE(universe->addEntity(ground));
        chassis = new Zk::ZkPart();
        chassis->setControl(Zk::ZkEntity::kControlDynamic);
        chassis->setPosition(0, 0, spec.height);
        const double volume = spec.chassis[0] * spec.chassis[1] * spec.chassis[2];
        chassis->addGeometry(new Zk::ZkBox(spec.chassis[0], spec.chassis[1], spec.chassis[2]), nullptr, nullptr,
                             spec.chassisMass / volume);
        ASSERT_TRUE(universe->addEntity(chassis));
        for (int w = 0; w < 4; ++w) {
            const double at[3] = {w < 2 ? spec.track[0] : -spec.track[0], w % 2 ? spec.track[1] : -spec.track[1],
                                  spec.height},
                         axle[3] = {0, 1, 0};
            Zk::ZkPart *wheel = new Zk::ZkPart();
            wheel->setControl(Zk::ZkEntity::kControlDynamic);
            Zk::ZkTransform tm;
            tm.setRotationFromEulerAngles(-kPi / 2, 0, 0, Zk::ZkEulerAngles::kXYZs); // cylinder axis along y
            tm.setTranslation(at[0], at[1], at[2]);
            wheel->setTransform(tm);
            wheel->addGeometry(new Zk::ZkCylinder(kRadius, spec.wheelWidth), rubber, nullptr,
                               spec.wheelMass / (kPi * kRadius * kRadius * spec.wheelWidth));
            wheel->setFrictionDirectionSubscriber(new AxleFriction);
            wheel->setAutoSleepLinearSpeedThreshold(1e-20);
            wheel->setAutoSleepAngularSpeedThreshold(1e-20);
            ASSERT_TRUE(universe->addEntity(wheel));
            Zk::ZkHinge *hinge = new Zk::ZkHinge(wheel, chassis, at, axle);
            ASSERT_TRUE(universe->addConstraint(hinge));
            tires.emplace_back(new Zk::ZkWheelTireModelSubscriber(Zk::ZkVector3(1, 0, 0), Zk::ZkVector3(0, 0, 1),
                                                                  wheel->getTransform().getRow(2) *
                                                                      (tiresAxisReversed ? -1.0 : 1.0),
                                                                  wheel, kRadius,
                                                                  spec.wheelWidth, hinge, 0));
            ASSERT_TRUE(wheel->setResponseID(wheel->getNewResponseID()));
            for (Zk::ZkIntersectEventType e : {Zk::kIntersectNewTouching, Zk::kIntersectStillTouching})
                universe->addIntersectSubscriber(wheel->getResponseID(), ground->getResponseID(), e,
                                                 tires.back().get(), 0);
            wheels.push_back(wheel);
            hinges.push_back(hinge);
        }
        chassis->setAutoSleepLinearSpeedThreshold(1e-20);
        chassis->setAutoSleepAngularSpeedThreshold(1e-20);
    }

    void step()
    {
        for (auto &t : tires)
            t->preStep();
        frame->step();
        for (auto &t : tires)
            t->postStep();
    }

    double totalMass() const
    {
        double m = chassis->getMass();
        for (const Zk::ZkPart *w : wheels)
            m += w->getMass();
        return m;
    }
    double chassisVelocityX() const
    {
        double v[3];
        chassis->getLinearVelocity(v);
        return v[0];
    }
};

} // namespace car_scene

#endif
