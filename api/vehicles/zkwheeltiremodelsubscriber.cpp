#include "api/vehicles/zkwheeltiremodelsubscriber.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "api/collision/zkcollisioncontact.h"
#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkdynamicscontactinput.h"
#include "api/collision/zkintersectresult.h"
#include "api/collision/zkmaterialtable.h"
#include "api/constraints/zkmotorconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api/vehicles/zktiremodelparamscompositeslip.h"
#include "api/vehicles/zktiremodelparamsfiala.h"
#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "api/vehicles/zktiremodelparamssoftterrain.h"

namespace Zk {

namespace {

const double kTireSubscriberPi = 3.141592653589793;
const double kMaxCamber = 30.0 * kTireSubscriberPi / 180.0;
const double kTorqueLimit = 1e6;

// A torque beyond ±limit becomes ±limit with its sign (+ for 0 and NaN never
// gets here: the contact data are finite).
double limitTorque(double value)
{
    if (std::fabs(value) > kTorqueLimit)
        return value < 0 ? -kTorqueLimit : kTorqueLimit;
    return value;
}

// The slip (m/s per N) of a soft-soil contact's friction row: the row then
// passes the force λ at which the contact's sliding speed at the end of the
// step is slip × λ, within its box limit. The limit is the model's force f
// at the sliding speed u the step began with; the slip |u| / f puts the line
// through the origin and that point, the secant of the model's force curve.
// A rigid row (no slip) holds the sliding speed of a resting wheel at 0
// beside the soil resistance motor, which holds the same motion with its own
// box: the solve then has a whole segment of equally good splits of the
// force between them and the pivoting solver cycles through them to its
// iteration limit (a braked cart on soil, on most steps). The secant makes
// the split unique. 0 (a rigid row) for a zero or non-finite ratio.
double secantSlip(double slidingSpeed, double force)
{
    const double slip = std::fabs(slidingSpeed) / force;
    return std::isfinite(slip) && slip > 0 ? slip : 0.0;
}

// An upper bound (1/kg) of the inverse mass that a dynamic part shows to a
// force along the unit direction X at the world point p: 1/m + (r × X)ᵀ I⁻¹
// (r × X), r from its centre of mass, I its world inertia. Joints and other
// contacts can only add mass to what the force moves, and the solver's
// damping and gyroscopic terms only add inertia. 0 for a part the dynamics
// does not move or whose mass properties give no finite positive value.
double inverseMassBound(const ZkPart *part, const ZkVector3 &p, const ZkVector3 &X)
{
    if (!part || part->getControl() != ZkEntity::kControlDynamic || !part->isControlledByDynamics() ||
        part->isFrozen())
        return 0.0;
    const double m = part->getMass();
    ZkReal c[3], I[3][3];
    part->getCOMPosition(c);
    part->getInertiaAbsolute(I);
    const ZkVector3 r(p[0] - c[0], p[1] - c[1], p[2] - c[2]);
    ZkVector3 a;
    a.cross(r, X);
    // aᵀ I⁻¹ a = aᵀ adj(I) a / det(I), I symmetric.
    const double c00 = I[1][1] * I[2][2] - I[1][2] * I[2][1], c01 = I[1][2] * I[2][0] - I[1][0] * I[2][2],
                 c02 = I[1][0] * I[2][1] - I[1][1] * I[2][0], c11 = I[0][0] * I[2][2] - I[0][2] * I[2][0],
                 c12 = I[0][2] * I[1][0] - I[0][0] * I[1][2], c22 = I[0][0] * I[1][1] - I[0][1] * I[1][0];
    const double det = I[0][0] * c00 + I[0][1] * c01 + I[0][2] * c02;
    const double quad = a[0] * (c00 * a[0] + c01 * a[1] + c02 * a[2]) + a[1] * (c01 * a[0] + c11 * a[1] + c12 * a[2]) +
                        a[2] * (c02 * a[0] + c12 * a[1] + c22 * a[2]);
    const double bound = 1.0 / m + quad / det;
    return std::isfinite(bound) && bound > 0 && m > 0 && det > 0 ? bound : 0.0;
}

bool tireSubscriberIsFinite(const ZkVector3 &v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

ZkVector3 tireSubscriberCrossOf(const ZkVector3 &a, const ZkVector3 &b)
{
    ZkVector3 c;
    c.cross(a, b);
    return c;
}

ZkVector3 tireSubscriberLinearVelocity(const ZkPart *part)
{
    ZkVector3 v;
    part->getLinearVelocity(v.data());
    return v;
}

ZkVector3 tireSubscriberAngularVelocity(const ZkPart *part)
{
    ZkVector3 w;
    part->getAngularVelocity(w.data());
    return w;
}

// The world direction v in the axes of T (component i = v · row i).
ZkVector3 intoFrame(const ZkTransform &T, const ZkVector3 &v)
{
    ZkVector3 local;
    T.inverseRotate(v, local);
    return local;
}

// −1 when the wheel is the contact's second part (the contact's normal then
// points out of it), else 1.
double wheelSide(const ZkDynamicsContact *contact, const ZkPart *wheel)
{
    ZkPart *first = nullptr, *second = nullptr;
    contact->getPartPair(&first, &second);
    return (second == wheel && first != wheel) ? -1.0 : 1.0;
}

// The dynamics contacts of a pair; null for a response without them.
ZkDynamicsContactInput *contactsOf(ZkDynamicsResponseInput *input)
{
    if (!input || !input->isOfClassType(ZkDynamicsContactInput::getStaticClassType()))
        return nullptr;
    return static_cast<ZkDynamicsContactInput *>(input);
}

// The entity of the pair that is not the wheel; false when the wheel is in
// neither place.
bool otherEntity(ZkIntersectResult *result, const ZkPart *wheel, ZkEntity **other)
{
    ZkEntity *e1 = nullptr, *e2 = nullptr;
    result->getEntityPair(&e1, &e2);
    if (e1 == static_cast<const ZkEntity *>(wheel))
        *other = e2;
    else if (e2 == static_cast<const ZkEntity *>(wheel))
        *other = e1;
    else
        return false;
    return true;
}

} // namespace

ZkMotorConstraint *ZkWheelTireModelSubscriber::createMotor()
{
    ZkMotorConstraint *motor = new ZkMotorConstraint();
    if (!motor) {
        ZkWarning(0, "ZkWheelTireModelSubscriber: out of memory for the soil resistance motor; soft soil will not "
                     "resist the wheel's motion.\n");
        return nullptr;
    }
    motor->setCoordinateAngular(0, false);
    motor->enable(false);
    return motor;
}

ZkWheelTireModelSubscriber::ZkWheelTireModelSubscriber(const ZkVector3 &forward, const ZkVector3 &up,
                                                       const ZkVector3 &wheelAxis, ZkPart *wheelPart,
                                                       double wheelRadius, double wheelWidth,
                                                       ZkConstraint *constraint, int value)
    : mWheelPart(wheelPart), mWheelWidth(wheelWidth), mWheelRadius(wheelRadius), mConstraint(constraint),
      mValue(value)
{
    ZkAssert(wheelPart != nullptr, "ZkWheelTireModelSubscriber::ZkWheelTireModelSubscriber: wheel part can't be null.\n");
    // A radius or width that is no length would put non-finite torques on the
    // wheel: 0 instead, which gives no rolling resistance torque.
    if (!(wheelRadius >= 0) || !std::isfinite(wheelRadius) || !(wheelWidth >= 0) || !std::isfinite(wheelWidth)) {
        ZkWarning(0, "ZkWheelTireModelSubscriber::ZkWheelTireModelSubscriber: radius %g and width %g must be finite "
                     "and 0 or more; a value that is not is taken as 0.\n", wheelRadius, wheelWidth);
        if (!(wheelRadius >= 0) || !std::isfinite(wheelRadius))
            mWheelRadius = 0;
        if (!(wheelWidth >= 0) || !std::isfinite(wheelWidth))
            mWheelWidth = 0;
    } else if (wheelRadius == 0 || wheelWidth == 0) {
        ZkWarning(0, "ZkWheelTireModelSubscriber::ZkWheelTireModelSubscriber: a radius of %g and a width of %g give a "
                     "wheel of no size: no rolling resistance and no soft-soil contact arc.\n", wheelRadius,
                  wheelWidth);
    }
    resetStoredData();
    resetContactData();
    // Past a returning fatal handler: a subscriber without a wheel handles
    // nothing (every entry returns first) and owns no motor.
    if (!wheelPart)
        return;
    mAxisSense = tireSubscriberCrossOf(forward, wheelAxis).dot(up) > 0;
    mWheelAxis = intoFrame(wheelPart->getTransform(), wheelAxis);
    mSoilResistanceMotor = createMotor();
    if (!wheelPart->getFrictionDirectionSubscriber())
        ZkWarning(0, "ZkWheelTireModelSubscriber::ZkWheelTireModelSubscriber: wheel part should normaly have a "
                     "FrictionDirectionSubscriber set. The ZkFrictionDirectionPerpendicularToAxisSub(wheelAxis) "
                     "appropriately sets the wheel axis as the secondary axis as expected.\n");
}

// The scratch subscriber of dump: the defaults of the fields, no reset (its
// contact count stays 2), no wheel and no motor.
ZkWheelTireModelSubscriber::ZkWheelTireModelSubscriber() {}

ZkWheelTireModelSubscriber::ZkWheelTireModelSubscriber(const ZkWheelTireModelSubscriber &other)
    : ZkIntersectSubscriber(other)
{
    *this = other;
}

ZkWheelTireModelSubscriber &ZkWheelTireModelSubscriber::operator=(const ZkWheelTireModelSubscriber &other)
{
    if (this == &other)
        return *this;
    // Every value but the motor: two subscribers holding one motor would both
    // delete it.
    ZkMotorConstraint *motor = mSoilResistanceMotor;
    mWheelPart = other.mWheelPart;
    mWheelAxis = other.mWheelAxis;
    mWheelWidth = other.mWheelWidth;
    mWheelRadius = other.mWheelRadius;
    mAxisSense = other.mAxisSense;
    mConstraint = other.mConstraint;
    mValue = other.mValue;
    mSoil = other.mSoil;
    mTireParams = other.mTireParams;
    mCurrentShearingParams = other.mCurrentShearingParams;
    mPreviousContactForce = other.mPreviousContactForce;
    mTotalAligningTorque = other.mTotalAligningTorque;
    mExternalRollingResistance = other.mExternalRollingResistance;
    mCompactionResistanceTorque = other.mCompactionResistanceTorque;
    mDesiredTractionForce = other.mDesiredTractionForce;
    mDesiredCorneringForce = other.mDesiredCorneringForce;
    mReportedSlipAngle = other.mReportedSlipAngle;
    mExternalRollingResistanceForce = other.mExternalRollingResistanceForce;
    mContactCount = other.mContactCount;
    mNormalForceDampingRatio = other.mNormalForceDampingRatio;
    mSlip = other.mSlip;
    mSlipAngle = other.mSlipAngle;
    mPreviousTractionForce = other.mPreviousTractionForce;
    mPreviousCorneringForce = other.mPreviousCorneringForce;
    mAligningMoment = other.mAligningMoment;
    mLoad = other.mLoad;
    mResistanceTorque = other.mResistanceTorque;
    mCamber = other.mCamber;
    mCarcassRadius = other.mCarcassRadius;
    mSinkage = other.mSinkage;
    mCarcassSinkage = other.mCarcassSinkage;
    mEntryAngle = other.mEntryAngle;
    mCarcassEntryAngle = other.mCarcassEntryAngle;
    mContactWidth = other.mContactWidth;
    mWheelVelocity = other.mWheelVelocity;
    mSoilVelocity = other.mSoilVelocity;
    mRelativeVelocity = other.mRelativeVelocity;
    mMotionResistanceForce = other.mMotionResistanceForce;
    mSoilResistanceTorque = other.mSoilResistanceTorque;
    mMinSpeed = other.mMinSpeed;
    mDirectionSign = other.mDirectionSign;
    mWarned = other.mWarned;
    if (motor)
        switchOffMotor();
    else if (mWheelPart)
        motor = createMotor();
    mSoilResistanceMotor = motor;
    return *this;
}

ZkWheelTireModelSubscriber::~ZkWheelTireModelSubscriber()
{
    // Deleted between a step that switched the motor on and its postStep: the
    // root assembly still holds the motor, so it leaves the assembly first.
    switchOffMotor();
    delete mSoilResistanceMotor;
}

void ZkWheelTireModelSubscriber::switchOffMotor()
{
    if (!mSoilResistanceMotor)
        return;
    if (ZkUniverse *universe = mSoilResistanceMotor->getUniverse())
        universe->getRootAssembly()->removeConstraint(mSoilResistanceMotor);
    mSoilResistanceMotor->enable(false);
}

void ZkWheelTireModelSubscriber::warnOnce(unsigned bit, const char *message) const
{
    if (mWarned & bit)
        return;
    mWarned |= bit;
    ZkWarning(0, "%s", message);
}

void ZkWheelTireModelSubscriber::resetStoredData()
{
    mSoil = nullptr;
    mTireParams = nullptr;
    mCurrentShearingParams = nullptr;
    mTotalAligningTorque = ZkVector3(0, 0, 0);
    mPreviousContactForce = ZkVector3(0, 0, 0);
    mDesiredTractionForce = mDesiredCorneringForce = 0;
    mExternalRollingResistance = mCompactionResistanceTorque = mExternalRollingResistanceForce = 0;
    mContactCount = 1.0;
    mReportedSlipAngle = std::numeric_limits<double>::max();
    if (mSoilResistanceMotor)
        mSoilResistanceMotor->enable(false);
}

void ZkWheelTireModelSubscriber::resetContactData()
{
    mSlip = mSlipAngle = mPreviousTractionForce = mPreviousCorneringForce = mAligningMoment = 0;
    mLoad = mResistanceTorque = mCamber = mCarcassRadius = mSinkage = mCarcassSinkage = 0;
    mEntryAngle = mCarcassEntryAngle = mContactWidth = 0;
    mWheelVelocity = mSoilVelocity = mRelativeVelocity = ZkVector3(0, 0, 0);
    mMotionResistanceForce = mSoilResistanceTorque = 0;
    mDirectionSign = 1.0;
}

void ZkWheelTireModelSubscriber::preStep()
{
    resetContactData();
    mTotalAligningTorque = ZkVector3(0, 0, 0);
    mDesiredTractionForce = mDesiredCorneringForce = 0;
    mExternalRollingResistance = mCompactionResistanceTorque = mExternalRollingResistanceForce = 0;
}

void ZkWheelTireModelSubscriber::setWheelRadius(double radius)
{
    if (!(radius > 0) || !std::isfinite(radius)) {
        ZkWarning(0, "ZkWheelTireModelSubscriber::setWheelRadius: %g is not a finite radius above 0; nothing "
                     "changed.\n", radius);
        return;
    }
    mWheelRadius = radius;
}

void ZkWheelTireModelSubscriber::setWheelWidth(double width)
{
    if (!(width > 0) || !std::isfinite(width)) {
        ZkWarning(0, "ZkWheelTireModelSubscriber::setWheelWidth: %g is not a finite width above 0; nothing "
                     "changed.\n", width);
        return;
    }
    mWheelWidth = width;
}

void ZkWheelTireModelSubscriber::setMinSpeed(double speed)
{
    // An infinite scale would turn every slip into 0.
    if (std::isinf(speed) && speed > 0) {
        ZkWarning(0, "ZkWheelTireModelSubscriber::setMinSpeed: an infinite speed is refused; nothing changed.\n");
        return;
    }
    if (!(speed > 0))
        ZkWarning(0, "ZkWheelTireModelSubscriber::setMinSpeed: %g is not a speed above 0; the floor 0.0001 m/s is "
                     "used.\n", speed);
    // NaN is not above the floor either: it gets the floor.
    mMinSpeed = speed > 0.0001 ? speed : 0.0001;
}

void ZkWheelTireModelSubscriber::setNormalForceDampingRatio(double ratio)
{
    if (!(ratio >= 0) || !std::isfinite(ratio)) {
        ZkWarning(0, "ZkWheelTireModelSubscriber::setNormalForceDampingRatio: %g is not a finite ratio of 0 or more; "
                     "nothing changed.\n", ratio);
        return;
    }
    mNormalForceDampingRatio = ratio;
}

void ZkWheelTireModelSubscriber::getCurrentWheelAxisDirection(double &x, double &y, double &z) const
{
    ZkVector3 a(0, 0, 0);
    if (mWheelPart)
        mWheelPart->getTransform().rotate(mWheelAxis, a);
    x = a[0], y = a[1], z = a[2];
}

void ZkWheelTireModelSubscriber::notifyDisjoint(ZkIntersectEventType, ZkIntersectResult *) {}

void ZkWheelTireModelSubscriber::notifyIntersect(ZkIntersectEventType, ZkIntersectResult *result,
                                                 ZkDynamicsResponseInput *input)
{
    if (!mWheelPart || !result || !result->isPairTouching())
        return;
    mSoil = nullptr;
    ZkEntity *other = nullptr;
    if (!otherEntity(result, mWheelPart, &other))
        return;
    ZkDynamicsContactInput *contacts = contactsOf(input);
    if (!contacts)
        return;
    // The first enabled contact whose material pair holds tire parameters
    // names the contact material of the whole pair.
    ZkMaterialTable *table = ZkFrame::instance()->getMaterialTable();
    const ZkContactMaterial *material = nullptr;
    const int n = result->getContactCount();
    ZkIntersectResult::CollisionContactIterator cc = result->collisionContactBegin();
    int k = 0;
    for (auto it = contacts->dynamicsContactBegin(); it != contacts->dynamicsContactEnd() && k < n && !material;
         ++it, ++cc, ++k) {
        if (!(*it)->isEnabled())
            continue;
        ZkMaterial *m1 = nullptr, *m2 = nullptr;
        (*cc).getMaterials(&m1, &m2);
        const ZkContactMaterial *cm = table ? table->getContactMaterial(m1, m2) : nullptr;
        if (cm && cm->getTireModelParams())
            material = cm;
    }
    if (!material)
        return;
    if (!other || !other->isOfClassType(ZkPart::getStaticClassType())) {
        warnOnce(kWarnedSoilNotPart, "ZkWheelTireModelSubscriber::notifyIntersect: the wheel touches an entity "
                                     "that is not a part; its contacts are left as they are.\n");
        return;
    }
    handleWheelContacts(material, static_cast<ZkPart *>(other), result, input);
}

void ZkWheelTireModelSubscriber::handleWheelContacts(const ZkContactMaterial *material, ZkIntersectResult *result,
                                                     ZkDynamicsResponseInput *input)
{
    if (!mWheelPart || !result || !material)
        return;
    ZkEntity *other = nullptr;
    if (!otherEntity(result, mWheelPart, &other))
        return;
    mSoil = nullptr;
    if (!other || !other->isOfClassType(ZkPart::getStaticClassType())) {
        warnOnce(kWarnedSoilNotPart, "ZkWheelTireModelSubscriber::handleWheelContacts: the wheel touches an entity "
                                     "that is not a part; its contacts are left as they are.\n");
        return;
    }
    handleWheelContacts(material, static_cast<ZkPart *>(other), result, input);
}

void ZkWheelTireModelSubscriber::handleWheelContacts(const ZkContactMaterial *material, ZkPart *soil,
                                                     ZkIntersectResult *result, ZkDynamicsResponseInput *input)
{
    if (!mWheelPart || !material || !result)
        return;
    if (mSoil) {
        ZkInfo(0,
               "ZkWheelTireModelSubscriber::handleWheelContacts: it seems that more than one soil is in contact with "
               "the wheel %s, only the first one is consirered\n.",
               mWheelPart->getName());
        return;
    }
    mSoil = soil;
    const int n = result->getContactCount();
    ZkDynamicsContactInput *contacts = contactsOf(input);
    if (n == 0 || !contacts || !soil)
        return;

    const ZkVector3 share = mPreviousContactForce / static_cast<double>(n);
    ZkVector3 A;
    getCurrentWheelAxisDirection(A[0], A[1], A[2]);
    if (!mAxisSense)
        A = -A;

    ZkVector3 normalSum(0, 0, 0);
    int handled = 0;
    ZkIntersectResult::CollisionContactIterator cc = result->collisionContactBegin();
    int k = 0;
    for (auto it = contacts->dynamicsContactBegin(); it != contacts->dynamicsContactEnd() && k < n;
         ++it, ++cc, ++k) {
        ZkDynamicsContact *contact = *it;
        resetContactData();
        if (!contact->isEnabled())
            continue;
        // The contact seen from the wheel: its normal points into the
        // contact's first part, and the friction direction was made from that
        // normal. For a wheel that is the second part both are turned round,
        // so that N points into the wheel, the load is the wheel's force along
        // it and the frame (D, A, C) is the same whichever part came first.
        const double into = wheelSide(contact, mWheelPart);
        const ZkVector3 N = contact->getNormal() * into;
        ZkVector3 D = contact->getDirection() * into;
        const ZkVector3 vWheel = tireSubscriberLinearVelocity(mWheelPart),
                        wWheel = tireSubscriberAngularVelocity(mWheelPart);
        const ZkVector3 vSoil = tireSubscriberLinearVelocity(soil);
        const double penetration = contact->getPenetration();
        // Non-finite contact data or velocities would turn into non-finite
        // friction limits and torques: the contact keeps its material's own
        // friction instead.
        if (!tireSubscriberIsFinite(N) || !tireSubscriberIsFinite(D) || !std::isfinite(penetration) ||
            !tireSubscriberIsFinite(vWheel) || !tireSubscriberIsFinite(wWheel) || !tireSubscriberIsFinite(vSoil) ||
            !tireSubscriberIsFinite(share) || !tireSubscriberIsFinite(A)) {
            warnOnce(kWarnedNonFinite, "ZkWheelTireModelSubscriber::handleWheelContacts: non-finite contact data "
                                       "or velocities; such contacts keep their material's friction.\n");
            continue;
        }
        mLoad = share.dot(N);
        if (mLoad < 0) {
            mLoad = 0;
            continue;
        }
        if (mAxisSense)
            D = -D;
        const ZkVector3 C = tireSubscriberCrossOf(D, A);
        // A normal across the tread, not under it: the side of the tire.
        if (std::fabs(N.dot(C)) < 0.8)
            continue;
        ZkTransform T;
        T.setRotation(D, A, C);
        mWheelVelocity = intoFrame(T, vWheel);
        if (!soil->isFrozen())
            mSoilVelocity = intoFrame(T, vSoil);
        mRelativeVelocity = mWheelVelocity - mSoilVelocity;

        const double nc = N.length() * C.length();
        if (nc > 0) {
            const double cosine = N.dot(C) / nc;
            mCamber = std::acos(cosine > 1 ? 1 : (cosine < -1 ? -1 : cosine));
            if (mCamber > kMaxCamber)
                mCamber = kMaxCamber;
            if (N.dot(A) >= 0)
                mCamber = -mCamber;
        }
        mTireParams = material->getTireModelParams();
        mSinkage = penetration;

        ZkContactMaterial own(contact->getContactMaterial());
        useTireModel(material, &own, T);
        linearizeTractionRow(contact, soil, &own, D, A);

        mAligningMoment = limitTorque(mAligningMoment);
        // (0, 0, m) rotated by T is m C.
        mTotalAligningTorque += C * (mAligningMoment * mDirectionSign / mContactCount);
        const double rr = limitTorque(getRollingResistanceCoefficient(material, std::fabs(mRelativeVelocity[0])) *
                                      mLoad * mWheelRadius);
        mExternalRollingResistance += rr;
        mCompactionResistanceTorque += mResistanceTorque;
        mExternalRollingResistanceForce += mMotionResistanceForce;
        normalSum += N;
        ++handled;
    }
    if (handled == 0)
        return;

    mWheelPart->addTorque(mTotalAligningTorque.data());
    if (soil->isControlledByDynamics()) {
        const ZkVector3 opposite = -mTotalAligningTorque;
        soil->addTorque(opposite.data());
    }
    mExternalRollingResistance /= handled;
    mExternalRollingResistanceForce /= handled;
    mCompactionResistanceTorque /= handled;

    ZkUniverse *universe = mWheelPart->getUniverse();
    if (std::fabs(mExternalRollingResistanceForce) > 0.0001 && mSoilResistanceMotor && universe) {
        ZkMotorConstraint *motor = mSoilResistanceMotor;
        universe->getRootAssembly()->addConstraint(motor);
        motor->enable(true);
        motor->setParts(mWheelPart, soil);
        ZkVector3 a;
        getCurrentWheelAxisDirection(a[0], a[1], a[2]);
        ZkVector3 p = tireSubscriberCrossOf(normalSum, a);
        p.normalize();
        motor->setPartAttachmentAxes(0, p.data(), a.data());
        motor->setPartAttachmentAxes(1, p.data(), a.data());
        const ZkVector3 at = mWheelPart->getTransform().getTranslation();
        motor->setPartAttachmentPosition(0, at.data());
        motor->setPartAttachmentPosition(1, at.data());
        if (motor->getCoordinateAngular(0))
            motor->setCoordinateAngular(0, false);
        motor->setControl(0, ZkConstraint::kControlMotorized);
        // The soil velocity the last contact of the walk left (zero when that
        // contact was skipped).
        motor->setMotorDesiredVelocity(0, mSoilVelocity[0]);
        const double f = std::fabs(mExternalRollingResistanceForce);
        motor->setMotorMinimumAndMaximumForce(0, -f, f);
    }
}

void ZkWheelTireModelSubscriber::setRigidSlip(const ZkVector3 &v, double spin)
{
    const double R = mWheelRadius;
    if (std::fabs(v[0]) < 0.0001) {
        mSlip = 1;
        mSlipAngle = 0;
        return;
    }
    if (mTireParams && mTireParams->isOfExactClassType(ZkTireModelParamsMagicFormula::getStaticClassType())) {
        // Negative when braking: -1 for a locked wheel.
        mSlip = (spin * R - v[0]) / v[0];
    } else if (mTireParams && (mTireParams->isOfExactClassType(ZkTireModelParamsFiala::getStaticClassType()) ||
                               mTireParams->isOfExactClassType(ZkTireModelParamsCompositeSlip::getStaticClassType()))) {
        // Driving or braking, the slip is the speed difference over the
        // larger speed: within [0, 1].
        const double u = std::fabs(spin) * R, s = std::fabs(v[0]);
        mSlip = u < s ? (s - u) / s : (u - s) / u;
        mSlip = mSlip < 0 ? 0 : (mSlip > 1 ? 1 : mSlip);
    }
    mSlipAngle = std::atan(v[1] / std::fabs(v[0]));
}

void ZkWheelTireModelSubscriber::useTireModel(const ZkContactMaterial *, ZkContactMaterial *contactMaterial,
                                              const ZkTransform &T)
{
    const ZkVector3 &v = mRelativeVelocity;
    const double R = mWheelRadius;
    const ZkVector3 w = intoFrame(T, tireSubscriberAngularVelocity(mWheelPart));

    setRigidSlip(v, w[1]);
    if (std::fabs(v[0]) >= 0.0001 && v[0] < 0)
        mDirectionSign = -1.0;
    mReportedSlipAngle = std::fabs(v[0]) < 0.001 ? 0.0 : mSlipAngle;
    // The sliding speeds of the contact point (below the axle at -R C) along
    // D and A: v + ω × (-R C), with C × D = A and A × C = D.
    const double longitudinalSliding = v[0] - R * w[1], lateralSliding = v[1] + R * w[0];

    const double count = mContactCount;
    const bool softSoil =
        mTireParams && mTireParams->isOfExactClassType(ZkTireModelParamsSoftTerrain::getStaticClassType());
    if (softSoil) {
        const double k = 4.0 / (mMinSpeed * mMinSpeed);
        double u = R * w[1];
        if (std::fabs(v[0]) > std::fabs(u))
            u = v[0];
        // The slip builds up smoothly from standstill over the min speed.
        if (std::fabs(u) < 0.0001)
            mSlip = 0;
        else if (w[1] * v[0] < -1e-7)
            mSlip = -(1 - std::exp(-k * u * u));
        else
            mSlip = (1 - std::exp(-k * u * u)) * (R * w[1] - v[0]) / u;
        calculateSoftTerrainTireForces(contactMaterial);
        const double t = std::fabs(mPreviousTractionForce) / count;
        if (t > 1e-14) {
            contactMaterial->setFrictionModel(ZkMaterialBase::kFrictionAxisLinearPrimary, ZkMaterialBase::kFrictionModelBox);
            contactMaterial->setBoxFrictionForce(ZkMaterialBase::kFrictionAxisLinearPrimary, t);
            contactMaterial->setSlip(ZkMaterialBase::kFrictionAxisLinearPrimary, secantSlip(longitudinalSliding, t));
            mDesiredTractionForce += t;
            contactMaterial->setFrictionModel(ZkMaterialBase::kFrictionAxisAngularSecondary,
                                              ZkMaterialBase::kFrictionModelBox);
            contactMaterial->setBoxFrictionForce(ZkMaterialBase::kFrictionAxisAngularSecondary,
                                                 std::fabs(mSoilResistanceTorque) / count);
        } else {
            contactMaterial->setFrictionModel(ZkMaterialBase::kFrictionAxisLinearPrimary, ZkMaterialBase::kFrictionModelNone);
            contactMaterial->setFrictionModel(ZkMaterialBase::kFrictionAxisAngularSecondary,
                                              ZkMaterialBase::kFrictionModelNone);
        }
    } else {
        // The wheel's whole load, from this contact's share.
        mLoad *= count;
        calculateTireForces();
        const double t = std::fabs(mPreviousTractionForce) / count;
        if (t > 1e-14) {
            contactMaterial->setFrictionModel(ZkMaterialBase::kFrictionAxisLinearPrimary, ZkMaterialBase::kFrictionModelBox);
            contactMaterial->setBoxFrictionForce(ZkMaterialBase::kFrictionAxisLinearPrimary, t);
            mDesiredTractionForce += t;
        } else {
            contactMaterial->setFrictionModel(ZkMaterialBase::kFrictionAxisLinearPrimary, ZkMaterialBase::kFrictionModelNone);
        }
        if (std::fabs(v[0]) < 0.1)
            mAligningMoment = 0;
    }
    const double c = std::fabs(mPreviousCorneringForce) / count;
    if (c > 1e-14) {
        contactMaterial->setFrictionModel(ZkMaterialBase::kFrictionAxisLinearSecondary, ZkMaterialBase::kFrictionModelBox);
        contactMaterial->setBoxFrictionForce(ZkMaterialBase::kFrictionAxisLinearSecondary, c);
        if (softSoil)
            contactMaterial->setSlip(ZkMaterialBase::kFrictionAxisLinearSecondary, secantSlip(lateralSliding, c));
        mDesiredCorneringForce += c;
    } else {
        contactMaterial->setFrictionModel(ZkMaterialBase::kFrictionAxisLinearSecondary, ZkMaterialBase::kFrictionModelNone);
    }
}

// The model's traction along D (N, the wheel's whole load) for the relative
// velocity v and the spin about A; the contact's slips and model outputs are
// left as they were. The magic formula's traction already has the sense of
// the force on the wheel; that of Fiala and composite slip has the sense of
// the travel (their slip is a magnitude), and the force opposes the
// contact's sliding speed along D, sliding.
double ZkWheelTireModelSubscriber::tractionAt(const ZkVector3 &v, double spin, double sliding)
{
    const double slip = mSlip, angle = mSlipAngle, t = mPreviousTractionForce, c = mPreviousCorneringForce,
                 moment = mAligningMoment;
    setRigidSlip(v, spin);
    calculateTireForces();
    double traction = mPreviousTractionForce;
    if (!mTireParams->isOfExactClassType(ZkTireModelParamsMagicFormula::getStaticClassType()))
        traction = (sliding < 0 ? 1.0 : -1.0) * std::fabs(traction);
    mSlip = slip;
    mSlipAngle = angle;
    mPreviousTractionForce = t;
    mPreviousCorneringForce = c;
    mAligningMoment = moment;
    return traction;
}

// The force the tire's traction saturates at, its slip angle as it is, and
// at least the contact's own: the magic formula's |D| = |Fz (b1 Fz + b2)|
// (the sine stays within ±1), Fiala's force at slip 1 (it grows with the
// slip), and for composite slip the largest over the slips 1, 1/2, 1/4 …
// down to 1e-3. The contact's model outputs are left as they were.
double ZkWheelTireModelSubscriber::saturationTraction()
{
    const double slip = mSlip, t = mPreviousTractionForce, c = mPreviousCorneringForce, moment = mAligningMoment;
    double peak = std::fabs(t);
    if (mTireParams->isOfExactClassType(ZkTireModelParamsMagicFormula::getStaticClassType())) {
        const ZkTireModelParamsMagicFormula &p = *static_cast<const ZkTireModelParamsMagicFormula *>(mTireParams);
        const double Fz = mLoad / 1000;
        const double D = std::fabs(Fz * (p.b1 * Fz + p.b2));
        return std::isfinite(D) && D > peak ? D : peak;
    }
    const bool fiala = mTireParams->isOfExactClassType(ZkTireModelParamsFiala::getStaticClassType());
    const double sense = slip < 0 ? -1.0 : 1.0;
    for (double x = 1.0; x > 1e-3 && (x == 1.0 || !fiala); x *= 0.5) {
        mSlip = sense * x;
        calculateTireForces();
        const double f = std::fabs(mPreviousTractionForce);
        if (std::isfinite(f) && f > peak)
            peak = f;
    }
    mSlip = slip;
    mPreviousTractionForce = t;
    mPreviousCorneringForce = c;
    mAligningMoment = moment;
    return peak;
}

// A rigid-ground contact's traction row is limited to the model's force
// f(u0) at the sliding speed u0 the step began with, and without slip it
// stops all sliding whenever that limit allows. Where the wheel's inertia
// lets the force stop the sliding within a step, the next step reads no slip
// and gets no limit, slides a whole step's worth, reads a large slip and gets
// twice the need, and the force flips at the step rate. There the row is made
// the model's curve linearised about u0:
//
//     f(u) = f(u0) - K (u - u0),  u the contact's sliding speed along D at
//                                  the end of the step, K > 0,
//
// within the model's saturation force, through the row's slip 1/K and its
// target sliding speed (the slide) u0 + f(u0)/K. At a steady roll (u = u0)
// the force is the model's at the slip read: the curve holds at any steady
// state. The step changes the sliding by h (need - f) / m, m the wheel's
// effective mass along D (at least m0, that of the wheel alone, and of a
// dynamic soil); an error of the sliding then shrinks by the factor
// 1 - h k / (m + h K) each step, k = -f'(u0) the curve's slope, so that
// K = k - m0 / h makes it die within about one step without changing sign.
// K is also at least the secant -f(u0) / u0 less m0 / h, so that the force at
// u = 0 cannot drive the sliding through zero. Where K comes out 0 or less
// the explicit force cannot overshoot within a step (h k <= m0) and the row
// is left as it is: the model's force at the slip read, which a wheel held at
// an imposed slip sees exactly. A resting wheel (|v.x| < 0.0001, slip 1) and
// a contact whose friction direction is not given (the row builder then
// chooses the row's direction) keep their row too.
void ZkWheelTireModelSubscriber::linearizeTractionRow(ZkDynamicsContact *contact, ZkPart *soil,
                                                      ZkContactMaterial *contactMaterial, const ZkVector3 &D,
                                                      const ZkVector3 &A)
{
    if (!mTireParams || mTireParams->isOfExactClassType(ZkTireModelParamsSoftTerrain::getStaticClassType()) ||
        !(contactMaterial->getOptions() & ZkMaterialBase::kOptionDirectionGiven))
        return;
    const ZkVector3 &v = mRelativeVelocity;
    const double R = mWheelRadius, count = mContactCount;
    ZkUniverse *universe = mWheelPart->getUniverse();
    const double h = universe ? universe->getTimeStep() : 0.0;
    if (std::fabs(v[0]) < 0.0001 || !(h > 0) || !(count > 0) || !(mLoad > 0) || !(R > 0))
        return;
    const double spin = tireSubscriberAngularVelocity(mWheelPart).dot(A);
    // The row's direction as the row builder makes it from the given
    // direction d and the normal n, seen from the wheel: n × (d × n),
    // normalised.
    const double into = wheelSide(contact, mWheelPart);
    const ZkVector3 n = contact->getNormal(), d = contact->getDirection();
    ZkVector3 row = tireSubscriberCrossOf(n, tireSubscriberCrossOf(d, n));
    row.normalize();
    const double sense = D.dot(row * into);
    // The frame's third axis C = D × A points into the wheel (c = 1) or, for
    // a wheel axis given in the other sense, out of it (c = -1): the contact
    // lies at -c R C from the axle, and the rim slides at -c R spin along D.
    const double up = tireSubscriberCrossOf(D, A).dot(n * into);
    if (!(std::fabs(sense) > 0.5) || !(std::fabs(up) > 0.5))
        return;
    const double c = up < 0 ? -1.0 : 1.0;

    // The model's force along D and its slope in the sliding speed
    // u = v.x - c R spin, by central differences.
    const double du = 1e-5 * std::max(std::fabs(v[0]), std::fabs(R * spin));
    const double u = v[0] - c * R * spin;
    const double f0 = tractionAt(v, spin, u), fPlus = tractionAt(v, spin - c * du / R, u + du),
                 fMinus = tractionAt(v, spin + c * du / R, u - du);
    const double k = -(fPlus - fMinus) / (2 * du);
    const double secant = std::fabs(u) > du ? -f0 / u : 0.0;
    const ZkVector3 p = contact->getPosition();
    const double m0 = 1.0 / (inverseMassBound(mWheelPart, p, D) + inverseMassBound(soil, p, D));
    const double K = std::max(k, secant) - m0 / h;
    if (!std::isfinite(K) || !std::isfinite(f0) || !std::isfinite(m0) || !(K > 0))
        return;

    // The line is anchored at the sliding speed of the contact point itself,
    // which the row measures: it differs from v.x - R spin by the spin times
    // the contact's depth below the rim.
    ZkVector3 atWheel, atSoil(0, 0, 0);
    mWheelPart->getVelocityAtPoint(p.data(), atWheel.data());
    if (!soil->isFrozen())
        soil->getVelocityAtPoint(p.data(), atSoil.data());
    const double u0 = (atWheel - atSoil).dot(D);
    const double slide = (u0 + f0 / K) * (sense < 0 ? -1.0 : 1.0);
    const double limit = saturationTraction() / count;
    LokdContactMaterial *record = contact->getContactMaterial();
    if (!record || !std::isfinite(slide) || !std::isfinite(limit) || !(limit > 1e-14))
        return;
    const int a = ZkMaterialBase::kFrictionAxisLinearPrimary;
    contactMaterial->setFrictionModel(a, ZkMaterialBase::kFrictionModelBox);
    contactMaterial->setBoxFrictionForce(a, limit);
    // Each of the wheel's rows carries 1 / count of its force.
    contactMaterial->setSlip(a, count / K);
    // The target sliding speed has the sense of the row's direction and is
    // often negative, which the material's setter (whose slide is a belt
    // speed of 0 or more) refuses: it goes into the contact's own record,
    // which the row builder reads.
    record->values.slide[a] = slide;
}

double ZkWheelTireModelSubscriber::getRollingResistanceCoefficient(const ZkContactMaterial *material,
                                                                   double speed) const
{
    switch (material->getRollingResistanceCoeffType()) {
    case 0:
        return material->getRollingResistanceBaseCoeff() + material->getRollingResistanceSpeedFactor() * speed;
    case 1:
        return material->getRollingResistanceBaseCoeff() + material->getRollingResistanceSpeedFactor() * speed * speed;
    case 2:
        // An empty table has no value to give (and is a fatal error to look up
        // in the debug configuration): no rolling resistance.
        if (material->getRollingResistanceCoeffTable().empty()) {
            warnOnce(kWarnedEmptyTable, "ZkWheelTireModelSubscriber::getRollingResistanceCoefficient: the rolling "
                                        "resistance table is empty; the coefficient is 0.\n");
            return 0;
        }
        return material->getRollingResistanceCoeffTable().interp_y(speed);
    default:
        warnOnce(kWarnedCoeffType, "ZkWheelTireModelSubscriber::getRollingResistanceCoefficient: unknown rolling "
                                   "resistance type; the coefficient is 0.\n");
        return 0;
    }
}

void ZkWheelTireModelSubscriber::postStep()
{
    mPreviousContactForce = ZkVector3(0, 0, 0);
    mContactCount = 2.0;
    mSoil = nullptr;
    if (!mWheelPart)
        return;
    ZkVector3 A;
    getCurrentWheelAxisDirection(A[0], A[1], A[2]);
    ZkVector3 directionSum(0, 0, 0), lateralSum(0, 0, 0);
    int counted = 0;
    for (auto it = mWheelPart->dynamicsContactBegin(); it != mWheelPart->dynamicsContactEnd(); ++it) {
        ZkDynamicsContact *contact = *it;
        // Seen from the wheel, as when handled: C = N × D is the same either
        // way, D turns round for a wheel that is the second part.
        const double into = wheelSide(contact, mWheelPart);
        const ZkVector3 D = contact->getDirection() * into, N = contact->getNormal() * into;
        const ZkVector3 C = tireSubscriberCrossOf(N, D);
        if (std::fabs(C.dot(A)) < 0.8)
            continue;
        ZkPart *p0 = nullptr, *p1 = nullptr;
        contact->getPartPair(&p0, &p1);
        ZkVector3 f(0, 0, 0);
        if (p0 == mWheelPart)
            contact->getForce(0, f);
        else if (p1 == mWheelPart)
            contact->getForce(1, f);
        mPreviousContactForce += f;
        directionSum += D;
        lateralSum += C;
        ++counted;
    }
    if (counted > 0) {
        mContactCount = counted;
        directionSum.normalize();
        lateralSum.normalize();
        mPreviousTractionForce = mPreviousContactForce.dot(directionSum);
        mPreviousCorneringForce = mPreviousContactForce.dot(lateralSum);
    }
    switchOffMotor();
}

} // namespace Zk
