/*
 * Keeps the settings record of one cable. The constructor checks its inputs, fits the nominal
 * segment length into the bounds, and sizes the part and segment records and pools. The record
 * holds stiffness and damping per unit length, and each segment constraint turns them into joint
 * values by dividing by its own length. Setters check their input with acceptValue or
 * acceptRelaxation and change nothing when it is rejected. Stiffness setters then call updateCable
 * so the owning cable applies them again. Part-wide settings walk the pool indices 0 to
 * mPoolMaxSize - 1 through getPartFromAssembly and skip empty slots, and the per-part and
 * per-segment records are reached through each entity's user data.
 */
#include "api/cables/zkcableproperties.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "api/cables/zkcable.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/constraints/zkconstraint.h"
#include "api/constraints/zkprismatic.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

// NaN fails x > 0, and infinity fails std::isfinite, so only ordinary positive numbers pass.
bool positiveFinite(double x) { return x > 0 && std::isfinite(x); }

} // namespace

// Passes values that are finite and either greater than 0 (when positive is set) or at least 0.
// NaN fails both comparisons. On rejection it warns with the setter's name and the value's label,
// and callers return without storing anything.
bool ZkCableProperties::acceptValue(const char *setter, const char *what, double value, bool positive)
{
    const bool ok = std::isfinite(value) && (positive ? value > 0 : value >= 0);
    if (!ok)
        ZkWarning(0, "ZkCableProperties::%s: %s %g must be %s; nothing changed.\n", setter, what, value,
                  positive ? "positive and finite" : "finite and not negative");
    return ok;
}

bool ZkCableProperties::acceptRelaxation(const char *setter, double stiffness, double damping)
{
    // The segments' joints take stiffness / length and damping / length:
    // a stiffness of 0 would leave the equation without any, which a joint
    // refuses.
    return acceptValue(setter, "stiffness", stiffness, true) && acceptValue(setter, "damping", damping, false);
}

// ---- construction ----

ZkCableProperties::ZkCableProperties(double linearDensity, CableGeometryType type, double radius,
                                     double segmentLengthMin, double segmentLengthMax, double length,
                                     int initialPartCount, int poolMaxSize, bool distanceJointEnabled,
                                     ZkCable *cable)
    : mMainCable(cable), mDistanceJointEnabled(distanceJointEnabled)
{
    // These are stored before validation, so a rejected record still holds the requested values.
    // Only mSegmentLength is reset to 0 when a check fails.
    mInitialPartCount = initialPartCount;
    mLinearDensity = linearDensity;
    mRefLength = length;
    mSegmentLengthMin = segmentLengthMin;
    mSegmentLengthMax = segmentLengthMax;
    // Defaults come first, so the setters called at the end of construction start from them.
    initDefaults();
    // Every record built by this constructor forces subdivision on contact in its intersect
    // subscriber.
    mIntersectSub.mForceSubdivisionOnContact = true;

    // The checks come before anything is divided or created: a record that
    // fails one stays empty (no parts, no reserve), so that a cable built on
    // it can take nothing from its pools.
    bool valid = true;
    // The pool must hold at least 3 parts, so a poolMaxSize of 2 is rejected.
    if (poolMaxSize <= 2) {
        ZkReportMisuse("ZkCableProperties::ZkCableProperties: part count must be larger than 2.\n");
        valid = false;
    } else if (poolMaxSize > getPoolLimit()) {
        ZkReportMisuse("ZkCableProperties::ZkCableProperties: part count above the pool limit.\n");
        valid = false;
    }
    // NaN, infinity, zero and negative densities all fail this check.
    if (!positiveFinite(linearDensity)) {
        ZkReportMisuse("ZkCableProperties::ZkCableProperties: part mass must be larger than 0.\n");
        valid = false;
    }
    if (!positiveFinite(length)) {
        ZkReportMisuse("ZkCableProperties::ZkCableProperties: cable length must be larger than 0.\n");
        valid = false;
    } else if (length > getLengthLimit()) {
        // Its parts could not be placed where positions are accepted, and
        // a segment's inertia (m L^2 / 12) would overflow long before 1e300.
        ZkWarning(0, "ZkCable::ZkCable: cable length %g m is above %g m; the cable is not built.\n", length,
                  getLengthLimit());
        valid = false;
    }
    if (!positiveFinite(radius)) {
        ZkReportMisuse("ZkCableProperties::ZkCableProperties: cable radius must be larger than 0.\n");
        valid = false;
    }
    // Two parts are the fewest that make one segment, so initialPartCount - 1 below is at least 1.
    if (initialPartCount < 2) {
        ZkReportMisuse("ZkCableProperties::ZkCableProperties: initial part count must be at least 2.\n");
        valid = false;
    }
    // Relies on the geometry enumerators being ordered from kGeometryNone to kGeometryComposite,
    // so any cast value outside that range is caught.
    if (type < kGeometryNone || type > kGeometryComposite) {
        ZkReportMisuse("ZkCableProperties::ZkCableProperties: unknown cable geometry type.\n");
        valid = false;
    }
    // Every check runs, even after an earlier one fails, so each fault gets its own report.
    if (!cable) {
        ZkReportMisuse("ZkCableProperties::ZkCableProperties: no cable.\n");
        valid = false;
    }
    if (valid) {
        // The nominal length splits the cable evenly over its segments. For example, length 10
        // with 5 initial parts gives 4 segments of 2.5. With a minimum of 3, the first branch
        // raises the segment to 3 and the length to 12, with a warning. With bounds 1 to 2, the
        // second branch picks 1.5 and a length of 6, without a warning.
        mSegmentLength = length / (initialPartCount - 1);
        // Fit the nominal segment length into the bounds.
        if (segmentLengthMin > mSegmentLength) {
            // Raising the segment length means the reference length grows so the part count can
            // stay the same.
            mSegmentLength = segmentLengthMin;
            mRefLength = (initialPartCount - 1) * mSegmentLength;
            ZkWarning(0, "ZkCable::ZkCable: desired length, initial segment count and segment length boundaries "
                         "not compatible. Initial length is modified\n");
        } else if (segmentLengthMax < mSegmentLength) {
            // A nominal length above the maximum is replaced by the midpoint of the bounds, not by
            // the maximum itself.
            mSegmentLength = (segmentLengthMin + segmentLengthMax) / 2;
            mRefLength = (initialPartCount - 1) * mSegmentLength;
        }
        // NaN bounds, a minimum that is not positive and inverted bounds
        // all leave the segment length outside them.
        if (!(mSegmentLength >= segmentLengthMin && mSegmentLength <= segmentLengthMax) ||
            !positiveFinite(segmentLengthMin) || !std::isfinite(segmentLengthMax)) {
            // With inverted bounds of 3 and 2 and a nominal 2.5, the first branch picks 3, which
            // lies above the maximum of 2, so the record is rejected here.
            ZkReportMisuse("ZkCableProperties::ZkCableProperties: cable segment length out of bounds.\n");
            valid = false;
        } else if (mRefLength > getLengthLimit()) {
            // A segment length minimum that long, times the segments.
            ZkWarning(0, "ZkCable::ZkCable: cable length %g m is above %g m; the cable is not built.\n",
                      mRefLength, getLengthLimit());
            // This can trigger even when the requested length passed, because the minimum segment
            // length times the segment count can exceed the limit.
            valid = false;
        }
    }
    if (!valid) {
        // A zero segment length is what marks a failed record. No records or reserve exist, and
        // mBuilt is not set here.
        mSegmentLength = 0;
        return;
    }

    // The pool size is stored only once every check has passed.
    mPoolMaxSize = poolMaxSize;
    // One part record per pool slot, and one segment record per gap between neighbouring parts,
    // which makes poolMaxSize - 1.
    mPartRecords.resize(static_cast<size_t>(poolMaxSize));
    mSegmentRecords.resize(static_cast<size_t>(poolMaxSize - 1));
    mPartPool.reserve(static_cast<size_t>(poolMaxSize));
    mConstraintPool.reserve(static_cast<size_t>(poolMaxSize - 1));
    // If the records did not reach their sizes, the record goes back to empty: the pool size is
    // zeroed, both record arrays are cleared, and mBuilt is left unset.
    if (mPartRecords.size() != static_cast<size_t>(poolMaxSize) ||
        mSegmentRecords.size() != static_cast<size_t>(poolMaxSize - 1)) {
        ZkWarning(0, "ZkCableProperties::ZkCableProperties: out of memory for the records.\n");
        mPoolMaxSize = 0;
        mPartRecords.clear();
        mSegmentRecords.clear();
        return;
    }
    // mBuilt is set before the parts and constraints are created.
    mBuilt = true;
    initPartsAndConstraints();
    // These go through the setter's own checks, and both pass. The stored squared elongation
    // becomes 1e-8.
    setKinematicMaxDisplacement(0.0001, 0.00001);
    // The kinematic test and the wake-up begin at part index 2, with a margin of 1 at the far end.
    mKinematicPartStart = 2;
    mKinematicEndMargin = 1;
    // An up radius of 3.149 is below the down radius of 10, so the order check passes. mKup
    // becomes about cos(0.3176), which is roughly 0.950, and mKdown becomes cos(0.1), which is
    // roughly 0.995.
    setLODRadiusOfCurvatureLimits(3.149, 10);
    // The geometry type and radius are applied last, after the parts and constraints exist.
    setCableGeometryType(type, radius);
}

// Sets the settings the constructor does not take as arguments. The radius, geometry type,
// material and the kinematic and level-of-detail limits are not touched here.
void ZkCableProperties::initDefaults()
{
    mFluidEnabled = false;
    mBuoyancyScale = 1;
    mDragCoefficient = 0;
    mUserData = nullptr;
    mUniverse = nullptr;
    mLODUpFrames = 1;
    mLODDownFrames = 10;
    mSleepTestEnabled = true;
    mLODEnabled = true;
    mMinPartCount = 2;
    mFirstPartAttachmentOffset = ZkVector3(0, 0, 0);
    mSecondPartAttachmentDirection = ZkVector3(0, 0, -1);
    mPrimaryAxis = ZkVector3(0, 0, -1);
    mSecondaryAxis = ZkVector3(0, 1, 0);
    // Torsion and elongation start ten times stiffer than bending. The two bending axes start
    // equal even though isotropic bending is off.
    mUnitTorsionStiffness = 100000;
    mUnitTorsionDamping = 10000;
    mUnitBendingStiffness1 = 10000;
    mUnitBendingDamping1 = 1000;
    mUnitBendingStiffness2 = 10000;
    mUnitBendingDamping2 = 1000;
    mUnitElongationStiffness = 100000;
    mUnitElongationDamping = 10000;
    mLinearVelocityDampingPerMass = 0;
    mAngularVelocityDampingPerMass = 0;
    mIsotropicBending = false;
    mParkMode = 2;
    mParkedCount = 0;
}

// A copy gets only the settings. Members that copySettings does not assign keep what their
// declarations give them, so the copy holds no records, pools or parts.
ZkCableProperties::ZkCableProperties(const ZkCableProperties &other) { copySettings(other); }

ZkCableProperties &ZkCableProperties::operator=(const ZkCableProperties &other)
{
    // Guards against self-assignment.
    if (this != &other)
        copySettings(other);
    return *this;
}

// Everything but the resources: the parts, constraints, their records and
// pools, the spare geometries, the universe and the cable belong to one
// record, which alone may delete or lend them. Sharing them would delete
// the spare geometries twice and lend one part to two cables.
void ZkCableProperties::copySettings(const ZkCableProperties &o)
{
    mParkMode = o.mParkMode;
    mMinPartCount = o.mMinPartCount;
    mInitialPartCount = o.mInitialPartCount;
    mLinearDensity = o.mLinearDensity;
    mRefLength = o.mRefLength;
    mSegmentLength = o.mSegmentLength;
    mSegmentLengthMin = o.mSegmentLengthMin;
    mSegmentLengthMax = o.mSegmentLengthMax;
    mFirstSegmentMargin = o.mFirstSegmentMargin;
    mFirstPartAttachmentOffset = o.mFirstPartAttachmentOffset;
    mSecondPartAttachmentDirection = o.mSecondPartAttachmentDirection;
    mPrimaryAxis = o.mPrimaryAxis;
    mSecondaryAxis = o.mSecondaryAxis;
    mInternalID = o.mInternalID;
    mKinematicPartStart = o.mKinematicPartStart;
    mKinematicEndMargin = o.mKinematicEndMargin;
    mMaxElongationForKinematic = o.mMaxElongationForKinematic;
    mMaxElongationForKinematic2 = o.mMaxElongationForKinematic2;
    mMaxDisplacementForKinematic = o.mMaxDisplacementForKinematic;
    mKdown = o.mKdown;
    mKup = o.mKup;
    mLODUpFrames = o.mLODUpFrames;
    mLODDownFrames = o.mLODDownFrames;
    mLODEnabled = o.mLODEnabled;
    mBuoyancyScale = o.mBuoyancyScale;
    mDragCoefficient = o.mDragCoefficient;
    mFluidEnabled = o.mFluidEnabled;
    mSleepTestEnabled = o.mSleepTestEnabled;
    mUnitTorsionStiffness = o.mUnitTorsionStiffness;
    mUnitTorsionDamping = o.mUnitTorsionDamping;
    mUnitBendingStiffness1 = o.mUnitBendingStiffness1;
    mUnitBendingDamping1 = o.mUnitBendingDamping1;
    mUnitBendingStiffness2 = o.mUnitBendingStiffness2;
    mUnitBendingDamping2 = o.mUnitBendingDamping2;
    mUnitElongationStiffness = o.mUnitElongationStiffness;
    mUnitElongationDamping = o.mUnitElongationDamping;
    mLinearVelocityDampingPerMass = o.mLinearVelocityDampingPerMass;
    mAngularVelocityDampingPerMass = o.mAngularVelocityDampingPerMass;
    mIsotropicBending = o.mIsotropicBending;
    // The subscriber's settings, but not its cable nor its registration.
    ZkCable *cable = mIntersectSub.mCable;
    mIntersectSub = o.mIntersectSub;
    mIntersectSub.mCable = cable;
    // Only the user data pointer is copied, so both records refer to the same user data.
    mUserData = o.mUserData;
    mRadius = o.mRadius;
    mGeometryType = o.mGeometryType;
    mCompositeCapsuleMaxCount = o.mCompositeCapsuleMaxCount;
    mCompositeRequestID = o.mCompositeRequestID;
    mMaterial = o.mMaterial;
    mDistanceJointEnabled = o.mDistanceJointEnabled;
    mTextureFile = o.mTextureFile;
    mSphericalInertiaEnabled = o.mSphericalInertiaEnabled;
}

// ---- plain settings ----

void ZkCableProperties::setKinematicMaxDisplacement(double maxElongation, double maxDisplacement)
{
    // Both values are checked before either is stored, so rejecting the second also leaves the
    // first unchanged.
    if (!acceptValue("setKinematicMaxDisplacement", "maximum elongation", maxElongation, false) ||
        !acceptValue("setKinematicMaxDisplacement", "maximum displacement", maxDisplacement, false))
        return;
    mMaxElongationForKinematic = maxElongation;
    // A squared copy is kept alongside the original. For example, 0.0001 is stored with a square
    // of 1e-8.
    mMaxElongationForKinematic2 = maxElongation * maxElongation;
    mMaxDisplacementForKinematic = maxDisplacement;
}

void ZkCableProperties::setRefLenght(double length)
{
    // The length must be positive and finite and no more than the length limit. Neither the
    // segment length nor any part is changed.
    if (!acceptValue("setRefLenght", "length", length, true))
        return;
    if (length > getLengthLimit()) {
        ZkWarning(0, "ZkCableProperties::setRefLenght: length %g m is above %g m; nothing changed.\n", length,
                  getLengthLimit());
        return;
    }
    mRefLength = length;
}

void ZkCableProperties::setKinematicPartStart(int start)
{
    // The start is a part index the kinematic test and the wake-up begin at.
    if (start < 0 || start > getPoolLimit()) {
        // The accepted range is 0 to the pool limit inclusive, not the record's own pool size.
        ZkWarning(0, "ZkCableProperties::setKinematicPartStart: start %d is outside 0 to %d; nothing changed.\n",
                  start, getPoolLimit());
        return;
    }
    mKinematicPartStart = start;
}

void ZkCableProperties::setCompositeCapsuleMaxCount(int n)
{
    // Every bent segment of a composite cable gets this many capsules.
    if (n < 1 || n > getCompositeCapsuleLimit()) {
        // The accepted range is 1 to the composite capsule limit, both ends included.
        ZkWarning(0, "ZkCableProperties::setCompositeCapsuleMaxCount: count %d is outside 1 to %d; nothing "
                     "changed.\n",
                  n, getCompositeCapsuleLimit());
        return;
    }
    mCompositeCapsuleMaxCount = n;
}

void ZkCableProperties::setContactCullingMaxPenetration(double p)
{
    // Only NaN is turned away. Negative values and infinities are stored as given.
    if (std::isnan(p)) {
        ZkWarning(0, "ZkCableProperties::setContactCullingMaxPenetration: penetration %g is not a number; "
                     "nothing changed.\n",
                  p);
        return;
    }
    mIntersectSub.mContactCullingMaxPenetration = p;
}

void ZkCableProperties::setCullingLength(double length)
{
    // Zero is accepted, but negative, NaN and infinite lengths are not.
    if (acceptValue("setCullingLength", "length", length, false))
        mIntersectSub.mCullingLength = length;
}

void ZkCableProperties::getElongationStiffnessAndDamping(double &stiffness, double &damping) const
{
    stiffness = mUnitElongationStiffness;
    damping = mUnitElongationDamping;
}

// ---- records ----

ZkCableProperties::CPData *ZkCableProperties::getData(ZkEntity *part)
{
    // Returns the part's user data read as its CPData record. A null part gives null.
    return part ? static_cast<CPData *>(part->ZkBaseUserData::getUserData()) : nullptr;
}

ZkCableProperties::CCData *ZkCableProperties::getData(ZkConstraint *constraint)
{
    // The same lookup for a segment constraint, reading its user data as a CCData record.
    return constraint ? static_cast<CCData *>(constraint->ZkBaseUserData::getUserData()) : nullptr;
}

bool ZkCableProperties::getPartSubdivideFlag(ZkPart *part)
{
    const CPData *d = getData(part);
    // A part with no record reads as not flagged for subdivision.
    return d && d->subdivide;
}

void ZkCableProperties::setPartSubdivideFlag(ZkPart *part, bool flag)
{
    // A part with no record is silently left alone.
    if (CPData *d = getData(part))
        d->subdivide = flag;
}

ZkTransform &ZkCableProperties::getConstraintRefKinTm(ZkConstraint *constraint, int index)
{
    // A static fallback is shared by every caller. It is reset to identity on each failing call,
    // so a write made through an earlier return does not leak into the next.
    static ZkTransform sNone;
    CCData *d = getData(constraint);
    // Each segment keeps two transforms, so only indices 0 and 1 are valid.
    if (!d || index < 0 || index > 1) {
        ZkWarning(0, "ZkCableProperties::getConstraintRefKinTm: not a cable segment or bad index.\n");
        sNone.makeIdentity();
        return sNone;
    }
    return d->refKinTm[index];
}

void ZkCableProperties::setConstraintRefKinTm(ZkConstraint *constraint, const ZkTransform &tm, int index)
{
    CCData *d = getData(constraint);
    // A bad index or a missing record is ignored without a message.
    if (d && index >= 0 && index <= 1)
        d->refKinTm[index] = tm;
}

double ZkCableProperties::getConstraintLength(const ZkConstraint *constraint)
{
    // The const overload reads the user data directly because getData takes a non-const pointer. A
    // null constraint or a missing record gives a length of 0.
    const CCData *d = constraint ? static_cast<const CCData *>(constraint->ZkBaseUserData::getUserData()) : nullptr;
    return d ? d->length : 0.0;
}

// ---- segment stiffness ----

// A segment of length L behaves as a piece of the cable of stiffness k per
// unit length: its joint stiffness is k / L, so that the cable's stiffness
// does not depend on how finely it is subdivided.
void ZkCableProperties::setConstraintLength(ZkConstraint *constraint, double length)
{
    // Zero, negative, NaN and infinite lengths are all turned away before the record is touched.
    if (!positiveFinite(length)) {
        ZkWarning(0, "ZkCableProperties::setConstraintLength: should never get a negative length\n");
        return;
    }
    CCData *d = getData(constraint);
    if (!d) {
        ZkWarning(0, "ZkCableProperties::setConstraintLength: not a segment constraint of a cable.\n");
        return;
    }
    // The joint values come from dividing the unit values by the length. For example, a torsion
    // stiffness of 100000 and damping of 10000 on a 0.5 segment become 200000 and 20000. The three
    // rotational relaxations and the elongation lock 0 are all set this way.
    d->length = length;
    constraint->setRelaxationStiffnessAndDamping(ZkPrismatic::kConstraintA0, mUnitTorsionStiffness / length,
                                                 mUnitTorsionDamping / length);
    constraint->setRelaxationStiffnessAndDamping(ZkPrismatic::kConstraintA1, mUnitBendingStiffness1 / length,
                                                 mUnitBendingDamping1 / length);
    constraint->setRelaxationStiffnessAndDamping(ZkPrismatic::kConstraintA2, mUnitBendingStiffness2 / length,
                                                 mUnitBendingDamping2 / length);
    constraint->setLockStiffnessAndDamping(0, mUnitElongationStiffness / length, mUnitElongationDamping / length);
}

void ZkCableProperties::updateCable()
{
    // Without a cable, the changed unit values are only stored.
    if (mMainCable)
        mMainCable->updateCableRelax();
}

void ZkCableProperties::setRelaxCable(double torsionStiffness, double torsionDamping, double bendingStiffness,
                                      double bendingDamping, double elongationStiffness, double elongationDamping)
{
    // All three pairs are checked before any is stored. Only bending axis 1 is written, so axis 2
    // keeps its value even when bending is isotropic.
    if (!acceptRelaxation("setRelaxCable", torsionStiffness, torsionDamping) ||
        !acceptRelaxation("setRelaxCable", bendingStiffness, bendingDamping) ||
        !acceptRelaxation("setRelaxCable", elongationStiffness, elongationDamping))
        return;
    mUnitTorsionStiffness = torsionStiffness;
    mUnitTorsionDamping = torsionDamping;
    mUnitBendingStiffness1 = bendingStiffness;
    mUnitBendingDamping1 = bendingDamping;
    mUnitElongationStiffness = elongationStiffness;
    mUnitElongationDamping = elongationDamping;
    updateCable();
}

void ZkCableProperties::setRelaxConstraint(int index, double stiffness, double damping)
{
    // Unknown indices skip validation and reach the default branch, which warns and returns
    // without storing or updating.
    const bool known = index == ZkPrismatic::kConstraintA0 || index == ZkPrismatic::kConstraintA1 ||
                       index == ZkPrismatic::kConstraintA2;
    if (known && !acceptRelaxation("setRelaxConstraint", stiffness, damping))
        return;
    switch (index) {
    case ZkPrismatic::kConstraintA0:
        mUnitTorsionStiffness = stiffness;
        mUnitTorsionDamping = damping;
        break;
    case ZkPrismatic::kConstraintA1:
        mUnitBendingStiffness1 = stiffness;
        mUnitBendingDamping1 = damping;
        break;
    case ZkPrismatic::kConstraintA2:
        mUnitBendingStiffness2 = stiffness;
        mUnitBendingDamping2 = damping;
        break;
    default:
        ZkWarning(0, "ZkCableProperties::setRelaxConstraint: index must be one of ZkPrismatic::kConstraintA0, "
                     "ZkPrismatic::kConstraintA1 or ZkPrismatic::kConstraintA2");
        return;
    }
    updateCable();
}

// For an unknown index, both outputs are left as the caller passed them.
void ZkCableProperties::getRelaxConstraint(int index, double &stiffness, double &damping) const
{
    switch (index) {
    case ZkPrismatic::kConstraintA0:
        stiffness = mUnitTorsionStiffness;
        damping = mUnitTorsionDamping;
        break;
    case ZkPrismatic::kConstraintA1:
        stiffness = mUnitBendingStiffness1;
        damping = mUnitBendingDamping1;
        break;
    case ZkPrismatic::kConstraintA2:
        stiffness = mUnitBendingStiffness2;
        damping = mUnitBendingDamping2;
        break;
    default:
        ZkWarning(0, "ZkCable::getRelaxConstraint: index must be one of ZkPrismatic::kConstraintA0, "
                     "ZkPrismatic::kConstraintA1 or ZkPrismatic::kConstraintA2");
        break;
    }
}

void ZkCableProperties::setElongationStiffnessAndDamping(double stiffness, double damping)
{
    if (!acceptRelaxation("setElongationStiffnessAndDamping", stiffness, damping))
        return;
    mUnitElongationStiffness = stiffness;
    mUnitElongationDamping = damping;
    updateCable();
}

void ZkCableProperties::setUnitTorsionStiffness(double v)
{
    if (!acceptValue("setUnitTorsionStiffness", "stiffness", v, true))
        return;
    mUnitTorsionStiffness = v;
    updateCable();
}

void ZkCableProperties::setUnitTorsionDamping(double v)
{
    if (!acceptValue("setUnitTorsionDamping", "damping", v, false))
        return;
    mUnitTorsionDamping = v;
    updateCable();
}

void ZkCableProperties::setUnitBendingStiffness1(double v)
{
    if (!acceptValue("setUnitBendingStiffness1", "stiffness", v, true))
        return;
    mUnitBendingStiffness1 = v;
    // In isotropic mode, writing either bending axis mirrors the value to the other. The same
    // holds for the three setters below.
    if (mIsotropicBending)
        mUnitBendingStiffness2 = v;
    updateCable();
}

void ZkCableProperties::setUnitBendingDamping1(double v)
{
    if (!acceptValue("setUnitBendingDamping1", "damping", v, false))
        return;
    mUnitBendingDamping1 = v;
    if (mIsotropicBending)
        mUnitBendingDamping2 = v;
    updateCable();
}

void ZkCableProperties::setUnitBendingStiffness2(double v)
{
    if (!acceptValue("setUnitBendingStiffness2", "stiffness", v, true))
        return;
    mUnitBendingStiffness2 = v;
    if (mIsotropicBending)
        mUnitBendingStiffness1 = v;
    updateCable();
}

void ZkCableProperties::setUnitBendingDamping2(double v)
{
    if (!acceptValue("setUnitBendingDamping2", "damping", v, false))
        return;
    mUnitBendingDamping2 = v;
    if (mIsotropicBending)
        mUnitBendingDamping1 = v;
    updateCable();
}

void ZkCableProperties::setUnitElongationStiffness(double v)
{
    if (!acceptValue("setUnitElongationStiffness", "stiffness", v, true))
        return;
    mUnitElongationStiffness = v;
    updateCable();
}

void ZkCableProperties::setUnitElongationDamping(double v)
{
    if (!acceptValue("setUnitElongationDamping", "damping", v, false))
        return;
    mUnitElongationDamping = v;
    updateCable();
}

void ZkCableProperties::setIsotropicBendingResistance(bool on)
{
    // Only turning isotropy on while it is off copies axis 1 into axis 2 and updates the cable.
    // The flag is set before updateCable so the cable sees it.
    if (!mIsotropicBending && on) {
        mUnitBendingStiffness2 = mUnitBendingStiffness1;
        mUnitBendingDamping2 = mUnitBendingDamping1;
        mIsotropicBending = true;
        updateCable();
    }
    // Turning isotropy off, or turning it on again, changes only the flag and leaves both axes'
    // values as they are.
    mIsotropicBending = on;
}

// ---- settings pushed to the parts ----

void ZkCableProperties::setLinearDensity(double density)
{
    ZkAssert(positiveFinite(density), "ZkCableProperties::setLinearDensity: density must be positive.\n");
    // Zero, negative, NaN or infinite densities leave both the masses and the stored density
    // unchanged.
    if (!positiveFinite(density))
        return;
    // Existing masses are scaled by the density ratio. For example, going from 2 to 3 gives a
    // ratio of 1.5, so a 4 kg part becomes 6 kg. If the current density is not positive, the ratio
    // is 1 and masses stay as they are.
    const double ratio = mLinearDensity > 0 ? density / mLinearDensity : 1.0;
    for (int i = 0; i < mPoolMaxSize; ++i) {
        ZkPart *p = getPartFromAssembly(i);
        if (!p)
            continue;
        const double m = p->getMass();
        // Parts without mass are left massless.
        if (m > 0)
            p->setMass(m * ratio);
        // Only dynamic parts are woken after their mass changes.
        if (p->getInternalControl() == ZkEntity::kControlDynamic)
            p->wakeDynamics(true);
    }
    mLinearDensity = density;
}

void ZkCableProperties::setVelocityDamping(double linear, double angular)
{
    // Writing the test as !(x >= 0) also catches NaN. Zero is accepted.
    if (!(linear >= 0) || !(angular >= 0) || !std::isfinite(linear) || !std::isfinite(angular)) {
        ZkWarning(0, "ZkCableProperties::setVelocityDamping: damping must be positive and finite; nothing "
                     "changed.\n");
        return;
    }
    // The reference mass is that of one minimum-length segment. For example, density 2 and minimum
    // 0.5 give 1. Damping is stored per unit mass, and each dynamic part gets that value times its
    // own mass, so heavier segments get more damping.
    const double m = mLinearDensity * mSegmentLengthMin;
    // A reference mass that is zero or NaN, for example on a failed record, returns before
    // anything is stored.
    if (!(m > 0))
        return;
    mLinearVelocityDampingPerMass = linear / m;
    mAngularVelocityDampingPerMass = angular / m;
    for (int i = 0; i < mPoolMaxSize; ++i) {
        ZkPart *p = getPartFromAssembly(i);
        if (p && p->getInternalControl() == ZkEntity::kControlDynamic) {
            const double mass = p->getMass();
            p->setLinearVelocityDamping(mLinearVelocityDampingPerMass * mass);
            p->setAngularVelocityDamping(mAngularVelocityDampingPerMass * mass);
        }
    }
}

double ZkCableProperties::getLinearVelocityDamping() const
{
    // Multiplies the per-mass value by the reference mass again. This gives back the set value
    // only while the density and minimum segment length are unchanged.
    return mLinearVelocityDampingPerMass * mLinearDensity * mSegmentLengthMin;
}

// The same reverse calculation for angular damping.
double ZkCableProperties::geAngularVelocityDamping() const
{
    return mAngularVelocityDampingPerMass * mLinearDensity * mSegmentLengthMin;
}

void ZkCableProperties::setAutoSleepThreshold(double linearSpeed, double angularSpeed, double linearAcceleration,
                                              double angularAcceleration)
{
    const char *setter = "setAutoSleepThreshold";
    // All four thresholds are checked before any part is touched.
    if (!acceptValue(setter, "linear speed", linearSpeed, false) ||
        !acceptValue(setter, "angular speed", angularSpeed, false) ||
        !acceptValue(setter, "linear acceleration", linearAcceleration, false) ||
        !acceptValue(setter, "angular acceleration", angularAcceleration, false))
        return;
    for (int i = 0; i < mPoolMaxSize; ++i) {
        if (ZkPart *p = getPartFromAssembly(i)) {
            p->setAutoSleepLinearSpeedThreshold(linearSpeed);
            p->setAutoSleepAngularSpeedThreshold(angularSpeed);
            p->setAutoSleepLinearAccelerationThreshold(linearAcceleration);
            p->setAutoSleepAngularAccelerationThreshold(angularAcceleration);
        }
    }
    // The sleep test is switched off only when all four thresholds are zero. Nonzero thresholds
    // never switch it back on.
    if (linearSpeed == 0 && angularSpeed == 0 && linearAcceleration == 0 && angularAcceleration == 0)
        mSleepTestEnabled = false;
}

void ZkCableProperties::setFastMoving(bool fast)
{
    for (int i = 0; i < mPoolMaxSize; ++i)
        if (ZkPart *p = getPartFromAssembly(i))
            p->setFastMoving(fast);
}

bool ZkCableProperties::getFastMoving() const
{
    // Reads the first part of the cable only. It gives false when there is no cable or no first
    // part.
    const ZkPart *p = mMainCable ? mMainCable->getFirstPart() : nullptr;
    return p && p->getFastMoving();
}

void ZkCableProperties::setSphericalInertiaEnabled(bool on)
{
    // The flag is kept in the record as well as pushed to the parts, so copySettings carries it to
    // copies.
    mSphericalInertiaEnabled = on;
    for (int i = 0; i < mPoolMaxSize; ++i)
        if (ZkPart *p = getPartFromAssembly(i))
            p->setSphericalInertiaEnabled(on);
}

void ZkCableProperties::setSolverGroup(int group)
{
    for (int i = 0; i < mPoolMaxSize; ++i)
        if (ZkPart *p = getPartFromAssembly(i))
            p->setSolverGroup(group);
}

int ZkCableProperties::getSolverGroup() const
{
    const ZkPart *p = mMainCable ? mMainCable->getFirstPart() : nullptr;
    // Reads from the cable's first part and gives 0 when there is no cable or no first part.
    return p ? p->getSolverGroup() : 0;
}

void ZkCableProperties::setElongationMaxForce(double f)
{
    if (!positiveFinite(f)) {
        // The release configuration says so too: a host whose bound was not
        // taken would otherwise trust it.
        ZkReportMisuse("ZkCableProperties::setElongationMaxForce: maxForce must be larger than 0.\n");
        return;
    }
    ZkConstraint *c0 = getConstraintFromAssembly(0);
    // Without constraint 0, nothing changes and no message is given.
    if (!c0)
        return;
    double mn = 0, mx = 0;
    // The current bounds are read from constraint 0 and its maximum is kept. Only the minimum of
    // lock 0 becomes -f on every segment, so a force of 500 sets the minimum to -500.
    c0->getLockMinimumAndMaximumForce(0, &mn, &mx);
    // i + 1 < mPoolMaxSize walks segment indices 0 to mPoolMaxSize - 2, which is one per gap
    // between parts.
    for (int i = 0; i + 1 < mPoolMaxSize; ++i)
        if (ZkConstraint *c = getConstraintFromAssembly(i))
            c->setLockMinimumAndMaximumForce(0, -f, mx);
}

void ZkCableProperties::setCompressionMaxForce(double f)
{
    if (!positiveFinite(f)) {
        // The release configuration says so too: a host whose bound was not
        // taken would otherwise trust it.
        ZkReportMisuse("ZkCableProperties::setElongationMaxForce: maxForce must be larger than 0.\n");
        return;
    }
    ZkConstraint *c0 = getConstraintFromAssembly(0);
    if (!c0)
        return;
    double mn = 0, mx = 0;
    // Constraint 0's minimum is kept, and only the maximum of lock 0 becomes f on every segment.
    c0->getLockMinimumAndMaximumForce(0, &mn, &mx);
    for (int i = 0; i + 1 < mPoolMaxSize; ++i)
        if (ZkConstraint *c = getConstraintFromAssembly(i))
            c->setLockMinimumAndMaximumForce(0, mn, f);
}

double ZkCableProperties::getElongationMaxForce() const
{
    const ZkConstraint *c0 = getConstraintFromAssembly(0);
    if (!c0)
        return 0;
    double mn = 0, mx = 0;
    c0->getLockMinimumAndMaximumForce(0, &mn, &mx);
    // The elongation limit is the negated minimum, so a minimum of -500 reads back as 500. Only
    // constraint 0 is consulted.
    return -mn;
}

double ZkCableProperties::getCompressionMaxForce() const
{
    const ZkConstraint *c0 = getConstraintFromAssembly(0);
    if (!c0)
        return 0;
    double mn = 0, mx = 0;
    c0->getLockMinimumAndMaximumForce(0, &mn, &mx);
    // The compression limit is constraint 0's lock maximum as stored.
    return mx;
}

void ZkCableProperties::setMinPartCount(int n)
{
    // Counts below 2 are rejected, and the warning is printed only in debug builds.
    if (n < 2) {
#ifdef ZK_DEBUG
        ZkWarning(0, "ZkCableProperties::setMinPartCount: min count must be larger than 2 and within "
                     "mPoolMaxSize\n");
#endif
        return;
    }
    mMinPartCount = n;
    // The reserve grows by the shortfall. For example, an internal pool of 10 with n = 14 adds 4.
    if (n > getInternalPoolMaxSize())
        addPoolReserve(n - getInternalPoolMaxSize());
    // The cable checks its part count only after the reserve has grown.
    if (mMainCable)
        mMainCable->testMinPartCount();
}

void ZkCableProperties::setInternalID(const ZkSequentialID &id)
{
    mInternalID = id;
    // Every collision geometry of every pooled part takes the new ID.
    for (int i = 0; i < mPoolMaxSize; ++i) {
        ZkPart *p = getPartFromAssembly(i);
        for (int g = 0; p && g < p->getCollisionGeometryCount(); ++g)
            p->getCollisionGeometry(g)->setCollisionGeometryID(id);
    }
}

// ---- level of detail ----

void ZkCableProperties::setLODSegmentLengthLimits(double min, double max)
{
    if (!positiveFinite(min) || !positiveFinite(max)) {
        ZkWarning(0, "ZkCableProperties::setLODSegmentLengthLimits: the limits must be positive and finite; "
                     "nothing changed.\n");
        return;
    }
    // Level of detail is disabled when the maximum is not more than twice the minimum, for example
    // 1 and 2. The limits are still stored.
    if (2 * min >= max) {
        ZkInfo(0, "ZkCableProperties::setLODSegmentLengthLimits: max segment length / min segment length must be "
                  "larger than 2 to avoid confusion in lod, LOD is disabled.\n");
        mLODEnabled = false;
    }
    // This and the next two tests only print information. The limits are stored whatever they
    // find.
    if (mGeometryType != kGeometryNone && min < mRadius)
        ZkInfo(0, "ZkCableProperties::setLODSegmentLengthLimits: min segment length must be larger than radius "
                  "if self collides is enabled.\n");
    if (mGeometryType != kGeometryNone && max > 1000 * min)
        ZkInfo(0, "ZkCableProperties::setLODSegmentLengthLimits: max segment length / min segment length must be "
                  "smaller than 1000 to limit part's mass ratio and prevent instabilities.\n");
    // Asks the cable for its current largest segment length, passing 0. Without a cable, 0 is
    // used.
    const double largest = mMainCable ? mMainCable->getCurrentLargestSegmentLength(0) : 0.0;
    if (max <= min + largest)
        ZkInfo(0, "ZkCableProperties::setLODSegmentLengthLimits: maxSegmentLength must be larger than the "
                  "\"orininal segement length\" + minSegmentLength.\n");
    mSegmentLengthMin = min;
    mSegmentLengthMax = max;
}

void ZkCableProperties::setLODTestFrameCount(int upFrames, int downFrames)
{
    mLODUpFrames = upFrames;
    mLODDownFrames = downFrames;
    // Only when both counts are INT_MAX is level of detail disabled. Any smaller count re-enables
    // it and runs the limit check again, which disables it once more if the limits are within a
    // factor of 2.
    if (upFrames < INT_MAX || downFrames < INT_MAX) {
        mLODEnabled = true;
        setLODSegmentLengthLimits(mSegmentLengthMin, mSegmentLengthMax);
    } else {
        mLODEnabled = false;
    }
}

void ZkCableProperties::setLODRadiusOfCurvatureLimits(double radiusForLODUp, double radiusForLODDown)
{
    // The negated comparison also catches NaN in either radius.
    if (!(radiusForLODDown > radiusForLODUp)) {
        ZkFatalError(0, "ZkCableProperties::setLODRadiusOfCurvatureLimits: Must have radiusForLODUp < "
                        "radiusForLODDown");
        return;
    }
    // Only the up radius is tested here. The down radius must already be larger, and DBL_MAX is
    // handled apart below.
    if (!positiveFinite(radiusForLODUp)) {
        ZkWarning(0, "ZkCableProperties::setLODRadiusOfCurvatureLimits: radiusForLODUp must be positive and "
                     "finite; nothing changed.\n");
        return;
    }
    // A bend of radius R over a unit length turns the axis by 1 / R: the
    // limits are the cosines of those angles.
    mKdown = radiusForLODDown == DBL_MAX ? 1.0 : std::cos(1.0 / radiusForLODDown);
    // With an up radius of 3.149, 1 / 3.149 is about 0.3176 rad, whose cosine is about 0.950. A
    // larger radius gives a cosine closer to 1, which is why mKdown is above mKup.
    mKup = std::cos(1.0 / radiusForLODUp);
}

void ZkCableProperties::getLODRadiusOfCurvatureLimits(double *radiusForLODUp, double *radiusForLODDown) const
{
    if (radiusForLODDown)
        *radiusForLODDown = mKdown == 1.0 ? DBL_MAX : 1.0 / std::acos(mKdown);
    if (radiusForLODUp)
        *radiusForLODUp = 1.0 / std::acos(mKup);
}

void ZkCableProperties::setLODCurvatureLimits(double Kup, double Kdown)
{
    // The cosines are stored as given after only the order check, with no range test. The order
    // matches the radius setter, because a larger radius gives a larger cosine.
    if (!(Kdown > Kup)) {
        ZkFatalError(0, "ZkCableProperties::setLODCurvatureLimits: Must have Kup < Kdown");
        return;
    }
    mKdown = Kdown;
    mKup = Kup;
}

// ---- point lists ----

bool ZkCableProperties::transformsFromPoints(const ZkArray<ZkVector3> &points, ZkArray<ZkTransform> &out)
{
    const size_t n = points.size();
    // It takes at least two points to give a first direction.
    if (n < 2)
        return false;
    // Any non-finite coordinate fails the whole list before any frame is built.
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(points[i][k]))
                return false;
    // Frames are built in a local array, so out is replaced only on success and stays as it was on
    // any failure.
    ZkArray<ZkTransform> result;
    result.reserve(n);
    ZkTransform tm;
    for (size_t i = 0; i < n; ++i) {
        // For every point but the last, row 2 is set to the unit direction towards the next point
        // and the frame is made orthonormal around it. The last point reuses the previous
        // orientation. For example, points (0,0,0), (0,0,2) and (0,3,2) give row 2 as (0,0,1),
        // then (0,1,0), then (0,1,0) again.
        if (i + 1 < n) {
            ZkVector3 d = points[i + 1] - points[i];
            const double len = d.length();
            // Two coincident neighbouring points give a zero direction and fail the list.
            if (!(len > 0) || !std::isfinite(len))
                return false;
            tm.getRow(2) = d / len;
            tm.makeOrthonormal(2);
        }
        tm.setTranslation(points[i]);
        result.push_back(tm);
    }
    if (result.size() != n)
        return false;
    // The swap hands the built frames to out without copying them.
    out.swap(result);
    return true;
}

} // namespace Zk
