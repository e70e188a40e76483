#ifndef ZKWHEELTIREMODELSUBSCRIBER_H
#define ZKWHEELTIREMODELSUBSCRIBER_H

#include "api/collision/zkintersectsubscriber.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkConstraint;
class ZkContactMaterial;
class ZkDynamicsContact;
class ZkMotorConstraint;
class ZkPart;
class ZkShearingParams;
class ZkTireModelParams;
class ZkTireModelParamsMagicFormula;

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
    // as 0; a radius or width of 0 is warned about too. Creates the soil resistance motor (linear, off). A null wheel part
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

    // Radius and width (metres): a value that is not finite and above 0 is
    // refused with a warning (a wheel of no size has no rolling resistance
    // and no contact arc on soft soil).
    void setWheelRadius(double radius);
    double getWheelRadius() const { return mWheelRadius; }
    void setWheelWidth(double width);
    double getWheelWidth() const { return mWheelWidth; }
    // Damping ratio of the tire's normal force (0.1 by default); a ratio that
    // is negative or not finite is refused with a warning.
    void setNormalForceDampingRatio(double ratio);
    double getNormalForceDampingRatio() const { return mNormalForceDampingRatio; }
    // Speed scale of the soft-soil slip (m/s); stored as max(speed, 0.0001).
    // A speed that is not above 0 (NaN included) is warned about and stored
    // as the floor; an infinite one is refused with a warning.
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

    // Tabulates the magic formula into the text file fileName (standard error
    // for null; shared with the dumps that are writing through DumpFileHelper)
    // over a sweep from start to end by step, slip and slip angle (radians)
    // alike, camber 0: three header lines, then at most 500 rows "slip,
    // traction, cornering force, aligning moment" (newtons, newton-metres).
    // The load is massPerWheel (kg) times the gravity of universe 0 of the
    // current frame, or times 9.8 without one. Writes a11 into params. Null
    // params or a mass that is not finite are warned about and write nothing;
    // a file that cannot be opened writes nothing (DumpFileHelper warns).
    static void dump(const ZkTireModelParamsMagicFormula *params, double massPerWheel, const char *fileName,
                     double start, double end, double step);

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
    // Slip and slip angle of a rigid-ground model for the relative velocity v
    // (contact frame) and the wheel's spin (rad/s) about the axis: slip 1 and
    // angle 0 below 0.0001 m/s; tire parameters of no rigid-ground model keep
    // the slip.
    void setRigidSlip(const ZkVector3 &v, double spin);
    // The model's traction (N) along the contact's longitudinal axis, in the
    // sense of the force on the wheel, at v and spin, the contact sliding at
    // sliding (m/s) along that axis; the contact's slips and model outputs
    // are kept.
    double tractionAt(const ZkVector3 &v, double spin, double sliding);
    // The model's largest |traction| (N) at the contact's load and slip
    // angle, in the contact's slip sense.
    double saturationTraction();
    // Makes a rigid-ground contact's traction row the model's curve
    // linearised about the sliding speed read, where the limit of the force
    // at that speed would let the row overshoot within a step (see the
    // definition). D and A are the contact's longitudinal and lateral axes.
    void linearizeTractionRow(ZkDynamicsContact *contact, ZkPart *soil, ZkContactMaterial *contactMaterial,
                              const ZkVector3 &D, const ZkVector3 &A);

    // The rigid-ground tire force models, from load (N), slip, slip angle and
    // camber (radians) to traction and cornering force (N) and aligning
    // moment (N·m). calculateTireForces dispatches by the exact class of the
    // tire parameters; zero load gives zeros. Non-finite results (parameters
    // that are not numbers, say) give no tire force, with a warning.
    void calculateTireForces();
    void useMagicFormulaModel();
    void useFialaModel();
    void useCompositeSlipModel();

    // The soft-soil model: from sinkage, radius, width, slip and slip angle,
    // the stresses integrated over the contact arc give traction, cornering
    // force, aligning moment, motion resistance force, resistance torque and
    // soil resistance torque, and the contact's compliance and damping (z / W
    // for the wheel's load W at that sinkage; the contact surface shares it
    // between the pair's contacts). A contact whose
    // geometry has no arc (sinkage outside (0, 2R), radius or width not above
    // 0) or whose laws give no finite, positive load gets no tire force and
    // keeps its compliance and damping, with a warning.
    void calculateSoftTerrainTireForces(ZkContactMaterial *contactMaterial);
    // Integrands over the rim angle theta (radians), per unit R·w.
    double verticalLoad(double theta);
    double tractionStress(double theta);
    double resistanceStress(double theta);
    double lateralForce(double theta);
    double aligningTorque(double theta);
    double resistanceTorque(double theta);
    // Normal pressure (Pa) at theta: lugs and carcass by the area ratio.
    double normalPressure(double theta);
    double normalPressureLug(double theta);
    double normalPressureCarcass(double theta);
    // Shear stress (Pa) at theta, for the shear displacement j (m).
    double shearStress(double theta);
    double shearStressLug(double theta, double j);
    double shearStressCarcass(double theta, double j);
    // The pressure-sinkage law at sinkage (m) and theta (Pa); 0 for a kind the
    // model does not know.
    double pressureAtSinkage(double sinkage, double theta) const;
    // The current shearing law: the shear stress (Pa) at normal pressure (Pa)
    // and shear displacement |j| (m); 0 for a kind the model does not know.
    double shearAtPressure(double pressure, double j) const;
    typedef double (ZkWheelTireModelSubscriber::*Integrand)(double);
    // The left-point sum of f over [lower, upper] with 30 equal steps.
    double intf(double lower, double upper, Integrand f);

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
    // The scratch subscriber of dump: no wheel, axis zero, width and radius
    // 1, contact count 2, no motor.
    ZkWheelTireModelSubscriber();

    // Bits of the bad inputs already warned about, so a step loop warns once.
    enum WarnedBits : unsigned {
        kWarnedNonFinite = 1u << 0,
        kWarnedEmptyTable = 1u << 1,
        kWarnedCoeffType = 1u << 2,
        kWarnedSoilNotPart = 1u << 3,
        kWarnedTireForces = 1u << 4,
        kWarnedSoilArc = 1u << 5,
        kWarnedSoilLoad = 1u << 6,
    };
    mutable unsigned mWarned = 0;
    void warnOnce(unsigned bit, const char *message) const;
    static ZkMotorConstraint *createMotor();
    void switchOffMotor();
    // Zero traction, cornering force, aligning moment, motion resistance
    // force, resistance torque and soil resistance torque.
    void clearSoftTerrainForces();
};

} // namespace Zk

#endif
