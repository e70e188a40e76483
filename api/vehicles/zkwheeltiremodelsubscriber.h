#ifndef ZKWHEELTIREMODELSUBSCRIBER_H
#define ZKWHEELTIREMODELSUBSCRIBER_H

#include "api/collision/zkintersectsubscriber.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkConstraint;
class ZkContactMaterial;
class ZkMotorConstraint;
class ZkPart;
class ZkShearingParams;
class ZkTireModelParams;

// Turns the contacts of one wheel part into tire behaviour. The host makes one
// per wheel, registers it with the universe as an intersect subscriber of the
// touching events of the wheel's response-id pairs, and calls preStep before
// and postStep after every frame step (the library never calls them).
//
// During the collision phase, for a touching pair of the wheel whose contact
// material (from the frame's material table) holds tire model parameters, each
// contact gets a contact frame: D the contact's primary friction direction
// (longitudinal, x), A the wheel axis (lateral, y), C = D × A (vertical, z).
// From the load, the slip, the slip angle and the camber the model named by
// the parameters' class gives traction, cornering force and aligning moment;
// they become box friction limits on the contact's own material, so the solver
// bounds the tangential forces by the tire forces. The aligning moments act on
// the wheel (their opposite on a dynamic soil); on soft soil a motor between
// wheel and soil resists their relative motion with the soil's resistance.
// postStep measures the contact forces: the load of the next step. A new
// subscriber therefore has no load in its first step.
//
// The wheel part should have a ZkFrictionDirectionPerpendicularToAxisSub for
// its axis, which gives each contact a primary direction across the axis.
// Forces in newtons, lengths in metres, speeds in m/s, angles in radians.
class ZkWheelTireModelSubscriber : public ZkIntersectSubscriber {
public:
    // forward, up and wheelAxis in world coordinates at construction; the axis
    // is kept in the wheel part's frame, and its sense is that of
    // (forward × wheelAxis) · up > 0. constraint and value are kept for the
    // host. A negative or non-finite radius or width is warned about and taken
    // as 0. Creates the soil resistance motor (linear, off). A null wheel part
    // is a fatal error; when the host's handler returns, the subscriber has no
    // motor and handles nothing. A wheel without a friction-direction
    // subscriber is warned about.
    ZkWheelTireModelSubscriber(const ZkVector3 &forward, const ZkVector3 &up, const ZkVector3 &wheelAxis,
                               ZkPart *wheelPart, double wheelRadius, double wheelWidth, ZkConstraint *constraint,
                               int value);
    // Every value of other; the copy has a motor of its own (off, in no
    // universe), so each subscriber deletes only its own.
    ZkWheelTireModelSubscriber(const ZkWheelTireModelSubscriber &other);
    // Every value of other; this subscriber keeps its own motor, switched off.
    ZkWheelTireModelSubscriber &operator=(const ZkWheelTireModelSubscriber &other);
    // Takes the motor out of its universe, then deletes it.
    ~ZkWheelTireModelSubscriber() override;

    // Does nothing.
    void notifyDisjoint(ZkIntersectEventType event, ZkIntersectResult *result) override;
    // A touching pair of the wheel: when the contact material of an enabled
    // contact holds tire parameters, handles the pair's contacts with it and
    // the other part as the soil. Other pairs are left untouched, and so is a
    // pair whose other entity is not a part (warned about once).
    void notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *result,
                         ZkDynamicsResponseInput *input) override;
    // For a host that finds the contact material itself: handles the contacts
    // of a pair of the wheel (no touching test); nothing for a pair without it.
    void handleWheelContacts(const ZkContactMaterial *material, ZkIntersectResult *result,
                             ZkDynamicsResponseInput *input);

    // Clears the values of the coming step; the measured contact force stays
    // as its load.
    void preStep();
    // Measures the wheel's contact force, mean traction and cornering force,
    // and switches the soil resistance motor off.
    void postStep();

    // Radius and width (metres): a negative or non-finite value is refused
    // with a warning.
    void setWheelRadius(double radius);
    double getWheelRadius() const { return mWheelRadius; }
    void setWheelWidth(double width);
    double getWheelWidth() const { return mWheelWidth; }
    // Damping ratio of the tire's normal force (0.1 by default).
    void setNormalForceDampingRatio(double ratio) { mNormalForceDampingRatio = ratio; }
    double getNormalForceDampingRatio() const { return mNormalForceDampingRatio; }
    // Speed scale of the soft-soil slip (m/s); stored as max(speed, 0.0001).
    void setMinSpeed(double speed);
    double getMinSpeed() const { return mMinSpeed; }

    // The last contact's slip and the reported slip angle (0 below 1e-3 m/s of
    // longitudinal speed; the largest double before any contact).
    double getSlip() const { return mSlip; }
    double getSlipAngle() const { return mReportedSlipAngle; }
    // The model's traction and cornering force while a contact is handled;
    // after postStep the measured ones along the mean contact directions.
    double getPreviousTractionForce() const { return mPreviousTractionForce; }
    double getPreviousCorneringForce() const { return mPreviousCorneringForce; }
    double getAligniningMoment() const { return mAligningMoment; }
    // The wheel's total contact force measured by the last postStep.
    const ZkVector3 &getPreviousContactForce() const { return mPreviousContactForce; }
    // World torque applied to the wheel in the current step.
    const ZkVector3 &getTotalAligningTorque() const { return mTotalAligningTorque; }
    // Sums of the traction and cornering limits set in the current step.
    double getDesiredTractionForce() const { return mDesiredTractionForce; }
    double getDesiredCorneringForce() const { return mDesiredCorneringForce; }
    // Means over the handled contacts of the current step.
    double getExternalRollingResistance() const { return mExternalRollingResistance; }
    double getExternalRollingResistanceForce() const { return mExternalRollingResistanceForce; }
    double getCompactionResistanceTorque() const { return mCompactionResistanceTorque; }
    double getDrawbarPull() const { return mDesiredTractionForce - mExternalRollingResistanceForce; }

protected:
    // The contacts of a pair of the wheel with soil, under material's tire
    // parameters. A second soil in one step is reported and ignored.
    void handleWheelContacts(const ZkContactMaterial *material, ZkPart *soil, ZkIntersectResult *result,
                             ZkDynamicsResponseInput *input);
    // Slip, slip angle and the model's forces of one contact, written as
    // friction limits into contactMaterial (the contact's own) in frame T.
    void useTireModel(const ZkContactMaterial *material, ZkContactMaterial *contactMaterial, const ZkTransform &T);
    // The material's rolling-resistance coefficient at speed (m/s): type 0
    // base + factor·speed, 1 base + factor·speed², 2 the table at speed; 0 for
    // another type or an empty table (each warned about once).
    double getRollingResistanceCoefficient(const ZkContactMaterial *material, double speed) const;
    // The wheel axis in world coordinates (zero without a wheel part).
    void getCurrentWheelAxisDirection(double &x, double &y, double &z) const;
    void resetStoredData();
    void resetContactData();

    // The tire force models, from load, slip, slip angle and camber to
    // traction, cornering force and aligning moment.
    void calculateTireForces();
    void useMagicFormulaModel();
    void useFialaModel();
    void useCompositeSlipModel();
    void calculateSoftTerrainTireForces(ZkContactMaterial *contactMaterial);

    ZkPart *mWheelPart = nullptr;
    ZkVector3 mWheelAxis; // in the wheel part's frame
    double mWheelWidth = 1.0;
    double mWheelRadius = 1.0;
    bool mAxisSense = false;
    ZkConstraint *mConstraint = nullptr;
    int mValue = 0;
    ZkPart *mSoil = nullptr;
    const ZkTireModelParams *mTireParams = nullptr;
    ZkShearingParams *mCurrentShearingParams = nullptr;
    ZkVector3 mPreviousContactForce;
    ZkVector3 mTotalAligningTorque;
    double mExternalRollingResistance = 0;
    double mCompactionResistanceTorque = 0;
    double mDesiredTractionForce = 0;
    double mDesiredCorneringForce = 0;
    double mReportedSlipAngle = 0;
    double mExternalRollingResistanceForce = 0;
    double mContactCount = 2.0;
    double mNormalForceDampingRatio = 0.1;
    // Per contact.
    double mSlip = 0;
    double mSlipAngle = 0;
    double mPreviousTractionForce = 0;
    double mPreviousCorneringForce = 0;
    double mAligningMoment = 0;
    double mLoad = 0;
    double mResistanceTorque = 0;
    double mCamber = 0;
    double mCarcassRadius = 0;
    double mSinkage = 0;
    double mCarcassSinkage = 0;
    double mEntryAngle = 0;
    double mCarcassEntryAngle = 0;
    double mContactWidth = 0;
    ZkVector3 mWheelVelocity, mSoilVelocity, mRelativeVelocity; // contact frame
    double mMotionResistanceForce = 0;
    double mSoilResistanceTorque = 0;
    double mMinSpeed = 0.5;
    double mDirectionSign = 1.0;
    ZkMotorConstraint *mSoilResistanceMotor = nullptr;

private:
    // Bits of the bad inputs already warned about, so a step loop warns once.
    mutable unsigned mWarned = 0;
    void warnOnce(unsigned bit, const char *message) const;
    static ZkMotorConstraint *createMotor();
    void switchOffMotor();
};

} // namespace Zk

#endif
