#ifndef TESTS_API_VEHICLES_TIRE_MODEL_PROBE_H
#define TESTS_API_VEHICLES_TIRE_MODEL_PROBE_H

// A wheel subscriber whose tire force models are called directly: the test
// sets a contact's inputs and reads the model's outputs, without a scene.

#include <gtest/gtest.h>

#include <memory>

#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkfrictiondirectionaxissub.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"

namespace tire_model_probe {

class ModelProbe : public Zk::ZkWheelTireModelSubscriber {
public:
    using ZkWheelTireModelSubscriber::ZkWheelTireModelSubscriber;
    using ZkWheelTireModelSubscriber::calculateSoftTerrainTireForces;
    using ZkWheelTireModelSubscriber::calculateTireForces;
    using ZkWheelTireModelSubscriber::Integrand;
    using ZkWheelTireModelSubscriber::intf;
    using ZkWheelTireModelSubscriber::pressureAtSinkage;
    using ZkWheelTireModelSubscriber::shearAtPressure;
    using ZkWheelTireModelSubscriber::verticalLoad;
    using ZkWheelTireModelSubscriber::tractionStress;
    using ZkWheelTireModelSubscriber::resistanceStress;
    using ZkWheelTireModelSubscriber::lateralForce;
    using ZkWheelTireModelSubscriber::aligningTorque;
    using ZkWheelTireModelSubscriber::resistanceTorque;

    // One contact's inputs: load (N), slip, slip angle and camber (radians),
    // the relative velocity's x component (only its sign matters on rigid
    // ground), the sinkage (m) and the wheel's contact count.
    void setInputs(const Zk::ZkTireModelParams *params, double load, double slip, double angle, double camber,
                   double vx = 1.0, double sinkage = 0.0, double contactCount = 1.0)
    {
        resetContactData();
        mTireParams = params;
        mLoad = load;
        mSlip = slip;
        mSlipAngle = angle;
        mCamber = camber;
        mRelativeVelocity = Zk::ZkVector3(vx, 0, 0);
        mSinkage = sinkage;
        mContactCount = contactCount;
    }
    // The soil law's context for pressureAtSinkage and shearAtPressure.
    void setSoilContext(double contactWidth, double entryAngle, const Zk::ZkShearingParams *shearing)
    {
        mContactWidth = contactWidth;
        mEntryAngle = entryAngle;
        mCurrentShearingParams = const_cast<Zk::ZkShearingParams *>(shearing);
    }

    double traction() const { return mPreviousTractionForce; }
    double cornering() const { return mPreviousCorneringForce; }
    double aligning() const { return mAligningMoment; }
    double motionResistance() const { return mMotionResistanceForce; }
    double resistanceTorque() const { return mResistanceTorque; }
    double soilResistanceTorque() const { return mSoilResistanceTorque; }
    double contactWidth() const { return mContactWidth; }
    double entryAngle() const { return mEntryAngle; }
    double carcassSinkage() const { return mCarcassSinkage; }
    double carcassEntryAngle() const { return mCarcassEntryAngle; }
};

// A frame and a free wheel part (in no universe) to make probes for.
struct ModelFixture : ::testing::Test {
    Zk::ZkFrame *frame = nullptr;
    Zk::ZkPart *wheel = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(Zk::ZkFrame::currentInstance(), nullptr);
        frame = Zk::ZkFrame::instance();
        wheel = new Zk::ZkPart();
        struct AxisSub : Zk::ZkFrictionDirectionPerpendicularToAxisSub {
            AxisSub() : Zk::ZkFrictionDirectionPerpendicularToAxisSub(Zk::ZkVector3(0, 0, 1)) {}
        };
        wheel->setFrictionDirectionSubscriber(new AxisSub());
    }
    void TearDown() override
    {
        delete wheel;
        Zk::ZkFrame::release();
    }
    // A probe for a wheel of radius R and width w (metres).
    std::unique_ptr<ModelProbe> probe(double R = 0.3, double w = 0.2)
    {
        return std::unique_ptr<ModelProbe>(new ModelProbe(Zk::ZkVector3(1, 0, 0), Zk::ZkVector3(0, 0, 1),
                                                          Zk::ZkVector3(0, 1, 0), wheel, R, w, nullptr, 0));
    }
};

} // namespace tire_model_probe

#endif
