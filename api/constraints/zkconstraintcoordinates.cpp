// Coordinates of a constraint: the record's limits with their stops, motor,
// lock and control mode.
#include <cmath>
#include <initializer_list>
#include <limits>

#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

// A NaN or an infinity would spread through the solver into every body of
// the island. Checked before any range check, so that such a value is always
// this warning (in both configurations) and changes nothing.
bool coordinatesFinite(const char *method, std::initializer_list<ZkReal> values)
{
    // Checks every value before the caller writes anything, so a setter that passes several values
    // changes all of them or none of them.
    for (ZkReal v : values)
        if (!std::isfinite(v)) {
            // The warning is not wrapped in KA_DEBUG, so it is reported in both configurations;
            // the method name fills the %s.
            ZkWarning(0, "ZkConstraint::%s: refused a value that is not finite; nothing changed.\n", method);
            // Stops at the first bad value. One call gives one warning, however many values are
            // not finite.
            return false;
        }
    return true;
}

// Force bounds: hosts write ±infinity to mean "unbounded", which the toolkit
// spells as ±the largest double; NaN bounds nothing and is refused with the
// same warning as any other non-finite value.
bool forceBounds(const char *method, std::initializer_list<ZkReal *> values)
{
    // The first pass only looks for NaN. Infinities are allowed here because the second pass
    // rewrites them.
    for (ZkReal *v : values)
        if (std::isnan(*v)) {
            ZkWarning(0, "ZkConstraint::%s: refused a force bound that is not a number; nothing changed.\n", method);
            return false;
        }
    // The values are rewritten only after every one has passed the NaN check, so a refused call
    // leaves all of them as they were. For example, +inf becomes the largest ZkReal and -inf
    // becomes its negative.
    for (ZkReal *v : values)
        if (std::isinf(*v))
            *v = *v > 0 ? std::numeric_limits<ZkReal>::max() : -std::numeric_limits<ZkReal>::max();
    return true;
}

// Control states of the record's limits.
enum { kRecordFree = 0, kRecordLocked = 1, kRecordMotorized = 2 };

// A value of a coordinate's limit record, 0 for a refused index. The
// toolkit's getters take a non-const record but only read it.
ZkReal readLimit(const LokdcLimit *limit, KaReal (*get)(LokdLimitID))
{
    // A null record, which is what a refused index gives, reads as 0. Callers cannot tell that
    // apart from a stored value of 0.
    return limit ? get(const_cast<LokdcLimit *>(limit)) : 0;
}

} // namespace

// ---- limit lookups ----

int ZkConstraint::getCoordinateCount() const { return mRecord ? KdtConstraintGetLimitCount(mRecord) : 0; }

// Returns null when checkCoordinateIndex refuses i. Every accessor below treats that null as "do
// nothing" or "return a default".
LokdcLimit *ZkConstraint::_getLimit(int i)
{
    // The message passed in is what checkCoordinateIndex reports for this lookup.
    if (!checkCoordinateIndex(i, "ZkConstraint::_getLimit: coordinate not valid\n"))
        return nullptr;
    // Reached only after the index check has passed, so the toolkit is never asked for an index
    // outside the range.
    return KdtConstraintGetLimit(mRecord, i);
}

// Casts away const so that both overloads share the one checked lookup. The const overload only
// hands back a const pointer.
const LokdcLimit *ZkConstraint::_getLimit(int i) const { return const_cast<ZkConstraint *>(this)->_getLimit(i); }

LokdcSingleLimit *ZkConstraint::_getSingleLimit(int i, LimitEnum which)
{
    // A refused coordinate index gives null here, and the null is passed straight on to the
    // caller.
    LokdcLimit *limit = _getLimit(i);
    if (!limit)
        return nullptr;
    // Any value of which other than kLimitUpper selects the lower stop.
    return which == kLimitUpper ? KdtLimitGetUpperLimit(limit) : KdtLimitGetLowerLimit(limit);
}

const LokdcSingleLimit *ZkConstraint::_getSingleLimit(int i, LimitEnum which) const
{
    // Shares the non-const lookup, in the same way as the const _getLimit.
    return const_cast<ZkConstraint *>(this)->_getSingleLimit(i, which);
}

// ---- positions ----

ZkReal ZkConstraint::getCoordinateCurrentPosition(int i) const
{
    // A refused index reads as position 0.
    if (!checkCoordinateIndex(i, "ZkConstraint::getCoordinateCurrentPosition: coordinate not valid\n"))
        return 0;
    // Reads the position through KdtConstraintLimitGetPosition. The recalculating getter below
    // calls KdtConstraintLimitGetCurrentPosition instead.
    return KdtConstraintLimitGetPosition(mRecord, i);
}

ZkReal ZkConstraint::recalculateCoordinateCurrentPosition(int i) const
{
    // Same index check and 0 default as getCoordinateCurrentPosition; only the toolkit call
    // differs.
    if (!checkCoordinateIndex(i, "ZkConstraint::recalculateCoordinateCurrentPosition: coordinate not valid\n"))
        return 0;
    return KdtConstraintLimitGetCurrentPosition(mRecord, i);
}

void ZkConstraint::setCoordinateCurrentPosition(int i, ZkReal x)
{
    // The index is checked first. Because of the short-circuit, a bad index never also produces
    // the non-finite warning.
    if (checkCoordinateIndex(i, "ZkConstraint::setCoordinateOffsetPosition: coordinate not valid\n") &&
        coordinatesFinite("setCoordinateCurrentPosition", {x}))
        KdtConstraintLimitSetCurrentPosition(mRecord, i, x);
}

void ZkConstraint::setCoordinateInternalPosition(int i, ZkReal x)
{
    // Same two guards, in the same order, as setCoordinateCurrentPosition.
    if (checkCoordinateIndex(i, "ZkConstraint::setCoordinateInternalPosition: coordinate not valid\n") &&
        coordinatesFinite("setCoordinateInternalPosition", {x}))
        KdtConstraintLimitSetInternalPosition(mRecord, i, x);
}

ZkReal ZkConstraint::getCoordinateInternalPosition(int i) const
{
    // A refused index reads as 0.
    if (!checkCoordinateIndex(i, "ZkConstraint::getCoordinateInternalPosition: coordinate not valid\n"))
        return 0;
    return KdtConstraintLimitGetInternalPosition(mRecord, i);
}

ZkReal ZkConstraint::getCoordinateOffset(int i) const
{
    if (!checkCoordinateIndex(i, "ZkConstraint::getCoordinateOffset: coordinate not valid\n"))
        return 0;
    // The limit is fetched directly from the record because the index has already been checked.
    return KdtLimitGetOffset(KdtConstraintGetLimit(mRecord, i));
}

void ZkConstraint::setCoordinateOffset(int i, ZkReal x)
{
    // Refuses a bad index, then a non-finite offset, before the toolkit stores the offset.
    if (checkCoordinateIndex(i, "ZkConstraint::setCoordinateOffset: coordinate not valid\n") &&
        coordinatesFinite("setCoordinateOffset", {x}))
        KdtLimitSetOffset(KdtConstraintGetLimit(mRecord, i), x);
}

ZkReal ZkConstraint::getCoordinateVelocity(int i) const
{
    // The velocity comes from the coordinate's limit record; a refused index gives 0.
    return readLimit(_getLimit(i), KdtLimitGetVelocity);
}

ZkReal ZkConstraint::getCoordinateForce(int i) const
{
    // _getLimit serves only as the index check here. The force itself is read from the record by
    // index.
    return _getLimit(i) ? KdtConstraintLimitGetForce(mRecord, i) : 0;
}

ZkConstraint::CoordinateTypeEnum ZkConstraint::getCoordinateType(int i) const
{
    // A refused index reports linear, the same answer as a type code that is not known.
    const LokdcLimit *l = _getLimit(i);
    if (!l)
        return kCoordinateLinear;
    // Type code 1 maps to angular and 2 to other. Every other code, including 0, falls through to
    // linear.
    switch (l->type) {
    case 1:
        return kCoordinateAngular;
    case 2:
        return kCoordinateOther;
    default:
        return kCoordinateLinear;
    }
}

// Asks the toolkit rather than reading the type field that getCoordinateType switches on.
bool ZkConstraint::isAngular(int i) const
{
    const LokdcLimit *l = _getLimit(i);
    // A refused index answers false.
    return l && KdtLimitIsAngular(const_cast<LokdcLimit *>(l));
}

void ZkConstraint::setForceCalculateCoordinatePosition(int i, bool on)
{
    // Silently ignores a refused index.
    if (LokdcLimit *l = _getLimit(i))
        KdtLimitSetForceCalculatePosition(l, on ? 1 : 0);
}

int ZkConstraint::getCoordinateReferencePartIndex(int i) const
{
    // A refused index reads as part index 0, which is also a valid part index.
    const LokdcLimit *l = _getLimit(i);
    return l ? l->axisBody : 0;
}

void ZkConstraint::setCoordinateReferencePartIndex(int i, int partIndex)
{
    // A refused index has already been reported by the lookup, so the method simply returns.
    LokdcLimit *l = _getLimit(i);
    if (!l)
        return;
    // Only type 0 (linear) coordinates take a part reference. The warning exists only in debug
    // builds, so a release build returns without a message.
    if (l->type != 0) {
#if KA_DEBUG
        ZkWarning(0, "ZkConstraint::setCoordinatePartReference: coordinate must be linear.\n");
#endif
        return;
    }
    // Valid part indices are 0 through getMaxPartCount() - 1.
    if (partIndex < 0 || partIndex >= getMaxPartCount()) {
        ZkReportMisuse("ZkConstraint::getCoordinatePartReference: partReferenceIndex invalid\n");
        return;
    }
    // The record's field is written first. The matching friction member is then updated so that
    // the two keep the same part reference.
    l->axisBody = partIndex;
    // Written by getCoordinateFrictionIndex only when that call returns true.
    int slot;
    // For a linear coordinate this maps to the friction slot of its axis (0 to 2). A coordinate
    // whose axis is outside 0 to 2 has no slot, so only the record changes.
    if (getCoordinateFrictionIndex(i, slot))
        mFriction[slot].setPartReferenceIndex(partIndex);
}

// ---- stops ----

void ZkConstraint::setLowerLimit(int i, ZkReal position, ZkReal velocity, ZkReal restitution, ZkReal stiffness,
                                 ZkReal damping)
{
    // All five values pass the finiteness check before the first setter runs, so a refused call
    // leaves the stop as it was.
    LokdcSingleLimit *s = _getSingleLimit(i, kLimitLower);
    if (!s || !coordinatesFinite("setLowerLimit", {position, velocity, restitution, stiffness, damping}))
        return;
    // These five calls store the stop position, velocity, restitution, stiffness and damping. None
    // of them is range-checked here.
    KdtSingleLimitSetStop(s, position);
    KdtSingleLimitSetVelocity(s, velocity);
    KdtSingleLimitSetRestitution(s, restitution);
    KdtSingleLimitSetStiffness(s, stiffness);
    KdtSingleLimitSetDamping(s, damping);
    // Every successful change in this section ends with enableBodies(); each refused path returns
    // before reaching it.
    enableBodies();
}

void ZkConstraint::setUpperLimit(int i, ZkReal position, ZkReal velocity, ZkReal restitution, ZkReal stiffness,
                                 ZkReal damping)
{
    // The upper-stop counterpart of setLowerLimit, with the same guards and the same order of
    // writes.
    LokdcSingleLimit *s = _getSingleLimit(i, kLimitUpper);
    if (!s || !coordinatesFinite("setUpperLimit", {position, velocity, restitution, stiffness, damping}))
        return;
    KdtSingleLimitSetStop(s, position);
    KdtSingleLimitSetVelocity(s, velocity);
    KdtSingleLimitSetRestitution(s, restitution);
    KdtSingleLimitSetStiffness(s, stiffness);
    KdtSingleLimitSetDamping(s, damping);
    enableBodies();
}

void ZkConstraint::setLimitPositions(int i, ZkReal lower, ZkReal upper)
{
    // A refused index, or either value not finite, changes nothing.
    LokdcLimit *l = _getLimit(i);
    if (!l || !coordinatesFinite("setLimitPositions", {lower, upper}))
        return;
    // The negated test also refuses equal positions. For example, lower 1 with upper 1 is refused,
    // and so is any pair where upper is below lower.
    if (!(upper > lower)) {
        ZkReportMisuse("ZkConstraint::setLimitPositions: Lower limit must be smaller than upper limit.\n");
        return;
    }
    // Both stops are written only after the ordering check has passed, so they are never left
    // half-updated.
    KdtSingleLimitSetStop(KdtLimitGetLowerLimit(l), lower);
    KdtSingleLimitSetStop(KdtLimitGetUpperLimit(l), upper);
    enableBodies();
}

// The shared path for the single-value stop setters: the lookup, the finiteness check, the toolkit
// setter, then enableBodies.
void ZkConstraint::setSingleLimitValue(int i, LimitEnum which, const char *operation, ZkReal value,
                                       int (*set)(LokdcSingleLimit *, KaReal))
{
    // A refused index gives null; the finiteness check then reports under the operation name
    // passed in.
    LokdcSingleLimit *s = _getSingleLimit(i, which);
    if (!s || !coordinatesFinite(operation, {value}))
        return;
    set(s, value);
    enableBodies();
}

void ZkConstraint::setLimitPosition(int i, LimitEnum which, ZkReal x)
{
    // setLimitPosition moves one stop without checking it against the other stop. Only
    // setLimitPositions enforces lower < upper.
    setSingleLimitValue(i, which, "setLimitPosition", x, KdtSingleLimitSetStop);
}

ZkReal ZkConstraint::getLimitPosition(int i, LimitEnum which) const
{
    const LokdcSingleLimit *s = _getSingleLimit(i, which);
    // Reads the stop field of the single-limit record directly; a refused index gives 0.
    return s ? s->stop : 0;
}

void ZkConstraint::setLimitVelocity(int i, LimitEnum which, ZkReal v)
{
    setSingleLimitValue(i, which, "setLimitVelocity", v, KdtSingleLimitSetVelocity);
}

ZkReal ZkConstraint::getLimitVelocity(int i, LimitEnum which) const
{
    const LokdcSingleLimit *s = _getSingleLimit(i, which);
    // Reads the stop velocity field directly, with the same 0 default as getLimitPosition.
    return s ? s->stopVelocity : 0;
}

void ZkConstraint::setLimitRestitution(int i, LimitEnum which, ZkReal r)
{
    setSingleLimitValue(i, which, "setLimitRestitution", r, KdtSingleLimitSetRestitution);
}

ZkReal ZkConstraint::getLimitRestitution(int i, LimitEnum which) const
{
    const LokdcSingleLimit *s = _getSingleLimit(i, which);
    // A refused index gives 0; otherwise the toolkit getter reads the value.
    return s ? KdtSingleLimitGetRestitution(const_cast<LokdcSingleLimit *>(s)) : 0;
}

void ZkConstraint::setLimitMaximumForce(int i, LimitEnum which, ZkReal f)
{
    LokdcSingleLimit *s = _getSingleLimit(i, which);
    // forceBounds runs first, so +inf has become the largest ZkReal before the sign check below.
    if (!s || !forceBounds("setLimitMaximumForce", {&f}))
        return;
    // The negated test refuses 0, negative values, and -inf, which forceBounds has turned into
    // -max. For example, +inf is stored as max and accepted.
    if (!(f > 0)) {
        ZkWarning(0, "ZkConstraint::setLimitMaximumForce: max force must be > 0\n");
        return;
    }
    // The maximum force is written straight into the record's field rather than through a toolkit
    // setter.
    s->maxForce = f;
    enableBodies();
}

ZkReal ZkConstraint::getLimitMaximumForce(int i, LimitEnum which) const
{
    const LokdcSingleLimit *s = _getSingleLimit(i, which);
    // A refused index reads as 0.
    return s ? s->maxForce : 0;
}

void ZkConstraint::setLimitStiffness(int i, LimitEnum which, ZkReal k)
{
    LokdcSingleLimit *s = _getSingleLimit(i, which);
    if (!s || !coordinatesFinite("setLimitStiffness", {k}))
        return;
    // The comparison refuses 0 and negatives; NaN has already been refused by the finiteness
    // check.
    if (!(k > 0)) {
        ZkReportMisuse("ZkConstraint::setLimitStiffness: Stiffness must be larger than 0. The limit should be disabled "
               "instead of using stiffness 0.\n");
        return;
    }
    KdtSingleLimitSetStiffness(s, k);
    enableBodies();
}

ZkReal ZkConstraint::getLimitStiffness(int i, LimitEnum which) const
{
    const LokdcSingleLimit *s = _getSingleLimit(i, which);
    // A refused index reads as 0.
    return s ? KdtSingleLimitGetStiffness(const_cast<LokdcSingleLimit *>(s)) : 0;
}

void ZkConstraint::setLimitDamping(int i, LimitEnum which, ZkReal d)
{
    setSingleLimitValue(i, which, "setLimitDamping", d, KdtSingleLimitSetDamping);
}

ZkReal ZkConstraint::getLimitDamping(int i, LimitEnum which) const
{
    const LokdcSingleLimit *s = _getSingleLimit(i, which);
    // A refused index reads as 0.
    return s ? KdtSingleLimitGetDamping(const_cast<LokdcSingleLimit *>(s)) : 0;
}

void ZkConstraint::setLimitsActive(int i, bool active)
{
    // Applies to the coordinate's stops as a pair; there is no per-stop switch.
    LokdcLimit *l = _getLimit(i);
    if (!l)
        return;
    // The bool is converted to 1 or 0 for the toolkit.
    KdtLimitActivateLimits(l, active ? 1 : 0);
    enableBodies();
}

bool ZkConstraint::getLimitsActive(int i) const
{
    const LokdcLimit *l = _getLimit(i);
    // A refused index answers false.
    return l && KdtLimitIsActive(const_cast<LokdcLimit *>(l));
}

bool ZkConstraint::isLimitExceeded(int i) const
{
    const LokdcLimit *l = _getLimit(i);
    // The record's state code 2 is what this method treats as exceeded.
    return l && l->state == 2;
}

bool ZkConstraint::isLimitReached(int i, LimitEnum which, ZkReal tolerance) const
{
    // An inactive pair of stops never counts as reached, whatever the position.
    if (!getLimitsActive(i))
        return false;
    // The comparison is strict. For example, with position 0.98, stop 1.0 and tolerance 0.05 it
    // answers true; with tolerance 0 it never does.
    return std::fabs(getCoordinateCurrentPosition(i) - getLimitPosition(i, which)) < tolerance;
}

// ---- motor ----

namespace {

// Negative loss is refused. NaN would also fail the test, but every caller has already refused
// non-finite values by this point.
bool validLoss(const char *message, ZkReal loss)
{
    if (loss >= 0)
        return true;
    ZkReportMisuse(message);
    return false;
}

} // namespace

void ZkConstraint::setMotorParameters(int i, ZkReal desiredVelocity, ZkReal maxForce, ZkReal loss)
{
    // The checks run in order: index, finiteness of velocity and loss, force bound (where inf
    // becomes max), loss sign, then the sign of maxForce.
    LokdcLimit *l = _getLimit(i);
    if (!l || !coordinatesFinite("setMotorParameters", {desiredVelocity, loss}) ||
        !forceBounds("setMotorParameters", {&maxForce}) ||
        !validLoss("ZkConstraint::setMotorParameters: loss must be larger or equal to 0.\n", loss))
        return;
    // The bounds are -maxForce..maxForce: a negative maximum would put the
    // lower bound above the upper one.
    if (maxForce < 0) {
        // Reached for negative values, including -inf after forceBounds has turned it into -max.
        ZkReportMisuse("ZkConstraint::setMotorParameters: the maximum force must be 0 or more.\n");
        return;
    }
    // The bounds are symmetric. For example, a maxForce of 5 gives -5 to 5, and +inf gives -max to
    // max.
    KdtLimitSetMotorParameters(l, desiredVelocity, -maxForce, maxForce);
    KdtLimitSetMotorLoss(l, loss);
    enableBodies();
}

void ZkConstraint::setMotorDesiredVelocity(int i, ZkReal v)
{
    LokdcLimit *l = _getLimit(i);
    if (!l || !coordinatesFinite("setMotorDesiredVelocity", {v}))
        return;
    // Re-sends the current force bounds, so an asymmetric pair set by
    // setMotorMinimumAndMaximumForce is kept.
    KdtLimitSetMotorParameters(l, v, KdtLimitGetMotorMinForce(l), KdtLimitGetMotorMaxForce(l));
    enableBodies();
}

void ZkConstraint::setMotorMaximumForce(int i, ZkReal f)
{
    LokdcLimit *l = _getLimit(i);
    if (!l || !forceBounds("setMotorMaximumForce", {&f}))
        return;
    // 0 is accepted and gives bounds 0 to 0. setControl then refuses motorized mode, because it
    // needs max > min.
    if (f < 0) {
        ZkReportMisuse("ZkConstraint::setMotorMaximumForce: the maximum force must be 0 or more.\n");
        return;
    }
    // Replaces the force range with a symmetric one, which discards any asymmetric minimum set
    // earlier. The desired velocity is kept.
    KdtLimitSetMotorParameters(l, KdtLimitGetMotorDesiredVelocity(l), -f, f);
    enableBodies();
}

void ZkConstraint::setMotorMinimumAndMaximumForce(int i, ZkReal minForce, ZkReal maxForce)
{
    LokdcLimit *l = _getLimit(i);
    if (!l || !forceBounds("setMotorMinimumAndMaximumForce", {&minForce, &maxForce}))
        return;
    // The comparison is strict, so equal values are refused. For example, minForce -inf with
    // maxForce 3 is stored as -max to 3.
    if (!(maxForce > minForce)) {
        ZkReportMisuse("ZkConstraint::setMotorMaximumAndMinimumForce: minForce must be lower than maxForce.\n");
        return;
    }
    KdtLimitSetMotorParameters(l, KdtLimitGetMotorDesiredVelocity(l), minForce, maxForce);
    enableBodies();
}

void ZkConstraint::setMotorLoss(int i, ZkReal loss)
{
    LokdcLimit *l = _getLimit(i);
    if (!l || !coordinatesFinite("setMotorLoss", {loss}) ||
        !validLoss("ZkConstraint::setMotorLoss: loss must be larger or equal to 0.\n", loss))
        return;
    // Only the loss changes; the velocity and force bounds stay as they were.
    KdtLimitSetMotorLoss(l, loss);
    enableBodies();
}

ZkReal ZkConstraint::getMotorDesiredVelocity(int i) const
{
    // This and the motor getters below read through readLimit, so a refused index reads as 0.
    return readLimit(_getLimit(i), KdtLimitGetMotorDesiredVelocity);
}

ZkReal ZkConstraint::getMotorLoss(int i) const
{
    return readLimit(_getLimit(i), KdtLimitGetMotorLoss);
}

ZkReal ZkConstraint::getMotorMaximumForce(int i) const
{
    return readLimit(_getLimit(i), KdtLimitGetMotorMaxForce);
}

ZkReal ZkConstraint::getMotorMinimumForce(int i) const
{
    return readLimit(_getLimit(i), KdtLimitGetMotorMinForce);
}

void ZkConstraint::setMotorStopAtLock(int i, bool on)
{
    if (LokdcLimit *l = _getLimit(i)) {
        // The bool is converted to 1 or 0, and then bodies are enabled as for any other change.
        KdtLimitSetMotorStopAtLock(l, on ? 1 : 0);
        enableBodies();
    }
}

bool ZkConstraint::getMotorStopAtLock(int i) const
{
    const LokdcLimit *l = _getLimit(i);
    // A refused index answers false.
    return l && KdtLimitGetMotorStopAtLock(const_cast<LokdcLimit *>(l));
}

bool ZkConstraint::isMotorized(int i) const
{
    const LokdcLimit *l = _getLimit(i);
    // A refused index answers false.
    return l && KdtLimitIsMotorized(const_cast<LokdcLimit *>(l));
}

// ---- lock ----

void ZkConstraint::setLockParameters(int i, ZkReal position, ZkReal maxForce, ZkReal stiffness, ZkReal damping,
                                     ZkReal velocity)
{
    LokdcLimit *l = _getLimit(i);
    // Position, stiffness, damping and velocity must be finite. maxForce may be infinite, and an
    // infinite value becomes the largest ZkReal.
    if (!l || !coordinatesFinite("setLockParameters", {position, stiffness, damping, velocity}) ||
        !forceBounds("setLockParameters", {&maxForce}))
        return;
    // The lock force range is symmetric, -maxForce to maxForce. The spring and velocity are stored
    // by two further toolkit calls.
    KdtLimitSetLockParameters(l, position, -maxForce, maxForce);
    KdtLimitSetLockSpring(l, stiffness, damping);
    KdtLimitSetLockVelocity(l, velocity);
    enableBodies();
}

void ZkConstraint::setLockPosition(int i, ZkReal x)
{
    LokdcLimit *l = _getLimit(i);
    if (!l || !coordinatesFinite("setLockPosition", {x}))
        return;
    // Only the lock position changes.
    KdtLimitSetLockPosition(l, x);
    enableBodies();
}

void ZkConstraint::setLockVelocity(int i, ZkReal v)
{
    LokdcLimit *l = _getLimit(i);
    if (!l || !coordinatesFinite("setLockVelocity", {v}))
        return;
    KdtLimitSetLockVelocity(l, v);
    enableBodies();
}

void ZkConstraint::setLockMaximumForce(int i, ZkReal f)
{
    LokdcLimit *l = _getLimit(i);
    if (!l || !forceBounds("setLockMaximumForce", {&f}))
        return;
    // Symmetric, like setMotorMaximumForce. For example, 4 gives -4 to 4.
    KdtLimitSetLockForces(l, -f, f);
    enableBodies();
}

void ZkConstraint::setLockMinimumAndMaximumForce(int i, ZkReal a, ZkReal b)
{
    LokdcLimit *l = _getLimit(i);
    if (!l || !forceBounds("setLockMinimumAndMaximumForce", {&a, &b}))
        return;
    // a and b go to the toolkit in that order, as the minimum and then the maximum force.
    KdtLimitSetLockForces(l, a, b);
    enableBodies();
}

void ZkConstraint::getLockMinimumAndMaximumForce(int i, ZkReal *minForce, ZkReal *maxForce) const
{
    const LokdcLimit *l = _getLimit(i);
    // On a refused index both outputs are left untouched.
    if (!l)
        return;
    // A null output pointer is skipped, so a caller can ask for only one bound.
    if (minForce)
        *minForce = KdtLimitGetLockMinForce(const_cast<LokdcLimit *>(l));
    if (maxForce)
        *maxForce = KdtLimitGetLockMaxForce(const_cast<LokdcLimit *>(l));
}

void ZkConstraint::setLockStiffnessAndDamping(int i, ZkReal k, ZkReal d)
{
    LokdcLimit *l = _getLimit(i);
    if (!l || !coordinatesFinite("setLockStiffnessAndDamping", {k, d}))
        return;
    // Stiffness is checked before damping. A call that is bad in both reports only the stiffness
    // message.
    if (!(k > 0)) {
        ZkReportMisuse("ZkConstraint::setLockStiffnessAndDamping: Stiffness must be larger than 0. The lock should be "
               "disabled instead of using stiffness 0.\n");
        return;
    }
    if (!(d >= 0)) {
        ZkReportMisuse("ZkConstraint::setLockDamping: damping must be larger or equal to 0.\n");
        return;
    }
    // Both spring values are stored in one call, and only after both checks have passed.
    KdtLimitSetLockSpring(l, k, d);
    enableBodies();
}

void ZkConstraint::setLockStiffness(int i, ZkReal k)
{
    LokdcLimit *l = _getLimit(i);
    if (!l || !coordinatesFinite("setLockStiffness", {k}))
        return;
    if (!(k > 0)) {
        ZkReportMisuse("ZkConstraint::setLockStiffness: Stiffness must be larger than 0. The lock should be disabled "
               "instead of using stiffness 0.\n");
        return;
    }
    // The current damping is re-sent so that only the stiffness changes.
    KdtLimitSetLockSpring(l, k, KdtLimitGetLockSpringDamping(l));
    enableBodies();
}

void ZkConstraint::setLockDamping(int i, ZkReal d)
{
    LokdcLimit *l = _getLimit(i);
    if (!l || !coordinatesFinite("setLockDamping", {d}))
        return;
    if (!(d >= 0)) {
        ZkReportMisuse("ZkConstraint::setLockDamping: damping must be larger or equal to 0.\n");
        return;
    }
    // The current stiffness is re-sent so that only the damping changes.
    KdtLimitSetLockSpring(l, KdtLimitGetLockSpringStiffness(l), d);
    enableBodies();
}

ZkReal ZkConstraint::getLockStiffness(int i) const
{
    // The lock getters read through readLimit, so a refused index reads as 0.
    return readLimit(_getLimit(i), KdtLimitGetLockSpringStiffness);
}

ZkReal ZkConstraint::getLockDamping(int i) const
{
    return readLimit(_getLimit(i), KdtLimitGetLockSpringDamping);
}

ZkReal ZkConstraint::getLockPosition(int i) const
{
    // The lock position is read through the toolkit's desired-position getter.
    return readLimit(_getLimit(i), KdtLimitGetDesiredPosition);
}

ZkReal ZkConstraint::getLockVelocity(int i) const
{
    return readLimit(_getLimit(i), KdtLimitGetLockVelocity);
}

ZkReal ZkConstraint::getLockMaximumForce(int i) const
{
    // Only the maximum is returned; getLockMinimumAndMaximumForce gives both bounds.
    return readLimit(_getLimit(i), KdtLimitGetLockMaxForce);
}

bool ZkConstraint::isLocked(int i) const
{
    const LokdcLimit *l = _getLimit(i);
    // A refused index answers false.
    return l && KdtLimitIsLocked(const_cast<LokdcLimit *>(l));
}

// ---- control ----

bool ZkConstraint::setControl(int i, CoordinateControlEnum mode)
{
    // A refused index reports no change.
    LokdcLimit *l = _getLimit(i);
    if (!l)
        return false;
    // Starts from free. A requested mode whose stored force range is empty falls back to free, not
    // to the previous mode. For example, motorized with motor min 0 and max 0 becomes free.
    int state = kRecordFree;
    if (mode == kControlMotorized) {
        if (l->motorMaxForce > l->motorMinForce)
            state = kRecordMotorized;
#if KA_DEBUG
        else
            ZkWarning(0, "ZkConstraint::setControl motorized requires motor max force > motor min force \n");
#endif
    } else if (mode == kControlLocked) {
        // The lock needs a non-empty force range, in the same way the motor does above.
        if (l->lockMaxForce > l->lockMinForce)
            state = kRecordLocked;
#if KA_DEBUG
        else
            ZkWarning(0, "ZkConstraint::setControl locked requires lock max force > lock min force = 0\n");
#endif
    }
    // Bodies are enabled even when the stored mode ends up unchanged.
    enableBodies();
    // Returns true only when the stored control code actually changed.
    if (l->control == state)
        return false;
    // Writes the record's control field directly.
    l->control = state;
    return true;
}

ZkConstraint::CoordinateControlEnum ZkConstraint::getControl(int i) const
{
    // A refused index reports free.
    const LokdcLimit *l = _getLimit(i);
    if (!l)
        return kControlFree;
    // Maps the record's three control codes onto the public enum.
    switch (l->control) {
    case kRecordFree:
        return kControlFree;
    case kRecordLocked:
        return kControlLocked;
    case kRecordMotorized:
        return kControlMotorized;
    default:
#if KA_DEBUG
        // An unknown code is a fatal error only in debug builds. Release builds fall through to
        // free.
        ZkFatalError(0, "ZkConstraint::getControl: control type unknown\n");
#endif
        return kControlFree;
    }
}

} // namespace Zk
