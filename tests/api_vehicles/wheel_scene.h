#ifndef TESTS_API_VEHICLES_WHEEL_SCENE_H
#define TESTS_API_VEHICLES_WHEEL_SCENE_H

// A frame with one universe and a ground, and a cylinder wheel whose axis is
// the world y axis, with the subscriber the host would make for it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkfrictiondirectionaxissub.h"
#include "api/collision/zkmaterialtable.h"
#include "api/constraints/zkmotorconstraint.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"
#include "support/frame_scene.h"

namespace wheel_scene {

const double kG = 9.81;          // m/s²
const double kRadius = 0.3;      // m
const double kWidth = 0.2;       // m
const double kPi = 3.141592653589793;

// The host's way to the perpendicular-axis friction direction.
struct AxisSub : Zk::ZkFrictionDirectionPerpendicularToAxisSub {
    explicit AxisSub(const Zk::ZkVector3 &axis) : Zk::ZkFrictionDirectionPerpendicularToAxisSub(axis) {}
};

// The subscriber with its protected state in view.
class Probe : public Zk::ZkWheelTireModelSubscriber {
public:
    using ZkWheelTireModelSubscriber::ZkWheelTireModelSubscriber;
    using ZkWheelTireModelSubscriber::getRollingResistanceCoefficient;
    using ZkWheelTireModelSubscriber::handleWheelContacts;
    using ZkWheelTireModelSubscriber::useTireModel;

    double load() const { return mLoad; }
    double camber() const { return mCamber; }
    double slipAngle() const { return mSlipAngle; }
    double directionSign() const { return mDirectionSign; }
    double contactCount() const { return mContactCount; }
    const Zk::ZkVector3 &wheelVelocity() const { return mWheelVelocity; }
    const Zk::ZkTireModelParams *tireParams() const { return mTireParams; }
    Zk::ZkMotorConstraint *motor() const { return mSoilResistanceMotor; }
    Zk::ZkPart *soil() const { return mSoil; }
    void setSoil(Zk::ZkPart *soil) { mSoil = soil; }
    void setPreviousContactForce(const Zk::ZkVector3 &f) { mPreviousContactForce = f; }
    // Slip inputs of one contact: the tire set and the relative velocity in
    // the contact frame.
    void setContact(const Zk::ZkTireModelParams *params, const Zk::ZkVector3 &relative)
    {
        resetContactData();
        mTireParams = params;
        mRelativeVelocity = relative;
    }
};

struct WheelScene : ::testing::Test {
    Zk::ZkFrame *frame = nullptr;
    Zk::ZkUniverse *universe = nullptr;
    Zk::ZkMaterial *tire = nullptr, *road = nullptr;
    Zk::ZkPart *ground = nullptr, *wheel = nullptr;

    void SetUp() override
    {
        zktest::FrameScene::open(frame, universe);
        if (HasFatalFailure())
            return;
        universe->setGravity(0, 0, -kG);
        tire = frame->getMaterialTable()->registerMaterial("tire");
        road = frame->getMaterialTable()->registerMaterial("road");
        // Ground top face at z = 0.
        const double at[3] = {0, 0, -0.5};
        ground = new Zk::ZkPart();
        ground->setPosition(at);
        ground->addGeometry(new Zk::ZkBox(20, 20, 1), road, nullptr, 1.0);
        ASSERT_TRUE(universe->addEntity(ground));
    }
    void TearDown() override { zktest::FrameScene::close(universe); }

    Zk::ZkContactMaterial *pairMaterial() { return frame->getMaterialTable()->getContactMaterial(tire, road); }

    // A dynamic cylinder wheel of density 1000 whose axis is the world y axis
    // turned by tilt (radians) about x, its lowest point depth below z = 0.
    // With a perpendicular-axis friction direction unless told otherwise.
    Zk::ZkPart *addWheel(double tilt = 0, double depth = 0.001, bool frictionDirection = true)
    {
        wheel = new Zk::ZkPart();
        wheel->setControl(Zk::ZkEntity::kControlDynamic);
        // The cylinder's axis is its z axis: a quarter turn about x, then the
        // tilt, puts it along (0, cos t, sin t).
        Zk::ZkTransform tm;
        tm.setRotationFromEulerAngles(-kPi / 2 + tilt, 0, 0, Zk::ZkEulerAngles::kXYZs);
        const double low = kRadius * std::cos(tilt) + 0.5 * kWidth * std::fabs(std::sin(tilt));
        tm.setTranslation(0, 0, low - depth);
        wheel->setTransform(tm);
        wheel->addGeometry(new Zk::ZkCylinder(kRadius, kWidth), tire, nullptr, 1000.0);
        if (frictionDirection)
            wheel->setFrictionDirectionSubscriber(new AxisSub(Zk::ZkVector3(0, 0, 1)));
        wheel->setAutoSleepLinearSpeedThreshold(1e-20);
        wheel->setAutoSleepAngularSpeedThreshold(1e-20);
        EXPECT_TRUE(universe->addEntity(wheel));
        return wheel;
    }

    // The host's registration: the wheel gets a response id of its own, and
    // the subscriber hears its touching pairs with the ground.
    void subscribe(Zk::ZkWheelTireModelSubscriber *subscriber)
    {
        const int id = wheel->getNewResponseID();
        ASSERT_GE(id, 0);
        ASSERT_TRUE(wheel->setResponseID(id));
        for (Zk::ZkIntersectEventType e : {Zk::kIntersectNewTouching, Zk::kIntersectStillTouching})
            universe->addIntersectSubscriber(id, ground->getResponseID(), e, subscriber, 0);
    }
    std::unique_ptr<Probe> makeSubscriber()
    {
        // The cylinder's z axis, seen in the world.
        const Zk::ZkVector3 axis = wheel->getTransform().getRow(2);
        std::unique_ptr<Probe> s(
            new Probe(Zk::ZkVector3(1, 0, 0), Zk::ZkVector3(0, 0, 1), axis, wheel, kRadius, kWidth, nullptr, 0));
        subscribe(s.get());
        return s;
    }

    // One frame step as the host runs it.
    void step(Zk::ZkWheelTireModelSubscriber &s, int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            s.preStep();
            frame->step();
            s.postStep();
        }
    }
};

} // namespace wheel_scene

#endif
