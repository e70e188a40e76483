/*
 * Implements accessors for joint limits. These cover the two single stops of a limit: position,
 * stiffness kept as compliance, damping, restitution and stop velocity. They also cover the
 * control mode (free, motorized or locked) with its motor and lock parameters. The rest is
 * position bookkeeping that measures a limit's coordinate from the two attachment frames. Setters
 * screen their arguments with KdtFiniteArguments and leave the record unchanged on refusal; the
 * int setters return 0 whether or not a value was stored.
 */
#include "kdt/src/kdtlimit.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtconstraintcheck.h"
#include "kdt/src/kdtfinite.h"

// Each macro binds a handle name to the shared handle check; the trailing arguments are the
// failure return value.
#define CHECK_STOP(s, op, ...) KDT_CHECK_HANDLE(s, "LokdSingleLimitID", op, __VA_ARGS__)
#define CHECK_LIMIT(l, op, ...) KDT_CHECK_HANDLE(l, "LokdLimitID", op, __VA_ARGS__)

namespace {

// Stiffness <-> compliance of the stops: the largest double is rigid (0) and
// 0 is limp (the largest double).
KaReal limitComplianceOf(KaReal k)
{
    // Stiffness 200 gives compliance 0.005; DBL_MAX maps to exactly 0 so a rigid stop has no
    // compliance, and 0 maps to DBL_MAX instead of dividing by zero.
    if (k == DBL_MAX)
        return 0;
    if (k == 0)
        return DBL_MAX;
    return 1 / k;
}

// The inverse mapping: compliance 0.005 gives 200 and 0 gives DBL_MAX, while a compliance of
// DBL_MAX gives its reciprocal rather than 0.
KaReal limitStiffnessOf(KaReal compliance) { return compliance == 0 ? DBL_MAX : 1 / compliance; }

// Example: forceA 5 and forceB -3 give min -3 and max 5, the same as with the arguments swapped.
void orderedForces(KaReal a, KaReal b, KaReal *minForce, KaReal *maxForce)
{
    // a wins a tie, so equal bounds keep the first argument's value.
    if (b > a) {
        *maxForce = b;
        *minForce = a;
    } else {
        *maxForce = a;
        *minForce = b;
    }
}

void clampLockPosition(LokdcLimit *l)
{
    // Lower bound first, then upper; the callers have already made lower.stop <= upper.stop, so
    // the result lies between the stops. With stops [0, 2], a lock position of 5 becomes 2.
    if (l->lockPosition < l->lower.stop)
        l->lockPosition = l->lower.stop;
    if (l->lockPosition > l->upper.stop)
        l->lockPosition = l->upper.stop;
}

void copyStop(LokdcSingleLimit *to, LokdcSingleLimit *from)
{
    to->stop = from->stop;
    // Stiffness goes through the getter and setter rather than as the raw compliance, so it passes
    // the setter's finiteness check and absolute value; the target's stopVelocity and maxForce are
    // left as they were.
    KdtSingleLimitSetStiffness(to, KdtSingleLimitGetStiffness(from));
    to->damping = from->damping;
    to->restitution = from->restitution;
}

} // namespace

// --- single stops ------------------------------------------------------------------

void KdtSingleLimitReset(LokdSingleLimitID s)
{
    // Returns the stop to position 0, rigid (compliance 0), undamped, non-bouncing, at rest and
    // with unbounded force.
    CHECK_STOP(s, "KdtSingleLimitReset");
    s->stop = 0;
    s->compliance = 0;
    s->damping = 0;
    s->restitution = 0;
    s->stopVelocity = 0;
    s->maxForce = DBL_MAX;
}

KaReal KdtSingleLimitGetStop(LokdSingleLimitID s)
{
    CHECK_STOP(s, "KdtSingleLimitGetStop", 0);
    return s->stop;
}

int KdtSingleLimitSetStop(LokdSingleLimitID s, KaReal position)
{
    CHECK_STOP(s, "KdtSingleLimitSetStop", 0);
    // A refused value leaves the stop as it was, and 0 is returned either way, so the result does
    // not report success.
    if (!KdtFiniteArguments("KdtSingleLimitSetStop", {position}))
        return 0;
    s->stop = position;
    return 0;
}

KaReal KdtSingleLimitGetStiffness(LokdSingleLimitID s)
{
    CHECK_STOP(s, "KdtSingleLimitGetStiffness", 0);
    return limitStiffnessOf(s->compliance);
}

int KdtSingleLimitSetStiffness(LokdSingleLimitID s, KaReal stiffness)
{
    CHECK_STOP(s, "KdtSingleLimitSetStiffness", 0);
    if (!KdtFiniteArguments("KdtSingleLimitSetStiffness", {stiffness}))
        return 0;
    // The sign is dropped: stiffness -200 is stored as compliance 0.005, the same as 200.
    s->compliance = limitComplianceOf(std::fabs(stiffness));
    return 0;
}

KaReal KdtSingleLimitGetDamping(LokdSingleLimitID s)
{
    CHECK_STOP(s, "KdtSingleLimitGetDamping", 0);
    return s->damping;
}

int KdtSingleLimitSetDamping(LokdSingleLimitID s, KaReal damping)
{
    CHECK_STOP(s, "KdtSingleLimitSetDamping", 0);
    if (!KdtFiniteArguments("KdtSingleLimitSetDamping", {damping}))
        return 0;
    // Stored as a magnitude, like the stiffness.
    s->damping = std::fabs(damping);
    return 0;
}

KaReal KdtSingleLimitGetRestitution(LokdSingleLimitID s)
{
    CHECK_STOP(s, "KdtSingleLimitGetRestitution", 0);
    return s->restitution;
}

int KdtSingleLimitSetRestitution(LokdSingleLimitID s, KaReal restitution)
{
    CHECK_STOP(s, "KdtSingleLimitSetRestitution", 0);
    if (!KdtFiniteArguments("KdtSingleLimitSetRestitution", {restitution}))
        return 0;
    // Clamped into [0, 1]: 1.5 becomes 1 and -0.2 becomes 0.
    s->restitution = restitution > 1 ? 1 : (restitution >= 0 ? restitution : 0);
    return 0;
}

KaReal KdtSingleLimitGetVelocity(LokdSingleLimitID s)
{
    CHECK_STOP(s, "KdtSingleLimitGetVelocity", 0);
    return s->stopVelocity;
}

int KdtSingleLimitSetVelocity(LokdSingleLimitID s, KaReal velocity)
{
    CHECK_STOP(s, "KdtSingleLimitSetVelocity", 0);
    if (!KdtFiniteArguments("KdtSingleLimitSetVelocity", {velocity}))
        return 0;
    s->stopVelocity = velocity;
    return 0;
}

// --- limits ---------------------------------------------------------------------------

void KdtLimitReset(LokdLimitID l)
{
    // Fields are set one by one; type, axis and axisBody keep their values.
    CHECK_LIMIT(l, "KdtLimitReset");
    l->overshoot = 0;
    l->position = 0;
    l->lockPosition = 0;
    l->lockVelocity = 0;
    l->lockSpringCompliance = 0;
    l->lockSpringDamping = 0;
    // The lock force bounds span the whole real range, so a fresh lock is not force-limited.
    l->lockMaxForce = DBL_MAX;
    l->lockMinForce = -DBL_MAX;
    l->previousPosition = 0;
    l->offset = 0;
    l->velocity = 0;
    // Both stops are reset first and then pushed out to -DBL_MAX and DBL_MAX; the reset alone
    // would leave both stops at 0.
    KdtSingleLimitReset(&l->lower);
    KdtSingleLimitReset(&l->upper);
    l->upper.stop = DBL_MAX;
    l->lower.stop = -DBL_MAX;
    l->motorDesiredVelocity = 0;
    l->motorMaxForce = DBL_MAX;
    l->motorMinForce = -DBL_MAX;
    l->motorLoss = 0;
    // A reset limit is neither motorized nor locked, and its stops are inactive.
    l->control = kLokdLimitFree;
    l->state = kLokdLimitInactive;
    l->row = 0;
    l->forceCalculatePosition = 0;
    l->motorStopAtLock = 0;
}

LokdSingleLimitID KdtLimitGetLowerLimit(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetLowerLimit", nullptr);
    // The pointer aims into the limit itself, so edits through it bypass the ordering and lock
    // clamping that KdtLimitSetLowerLimit applies.
    return &l->lower;
}

LokdSingleLimitID KdtLimitGetUpperLimit(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetUpperLimit", nullptr);
    return &l->upper;
}

int KdtLimitSetLowerLimit(LokdLimitID l, LokdSingleLimitID s)
{
    CHECK_LIMIT(l, "KdtLimitSetLowerLimit", 0);
    CHECK_STOP(s, "KdtLimitSetLowerLimit", 0);
    // The whole stop is copied, then the upper stop is raised if needed so that lower.stop <=
    // upper.stop holds, then the lock position is pulled inside.
    copyStop(&l->lower, s);
    if (l->upper.stop < l->lower.stop)
        l->upper.stop = l->lower.stop;
    clampLockPosition(l);
    return 0;
}

int KdtLimitSetUpperLimit(LokdLimitID l, LokdSingleLimitID s)
{
    CHECK_LIMIT(l, "KdtLimitSetUpperLimit", 0);
    CHECK_STOP(s, "KdtLimitSetUpperLimit", 0);
    // Mirror of the lower case: with a lower stop of 3 and a new upper stop of 1, the lower stop
    // drops to 1 and the lock position is clamped to 1.
    copyStop(&l->upper, s);
    if (l->lower.stop > l->upper.stop)
        l->lower.stop = l->upper.stop;
    clampLockPosition(l);
    return 0;
}

int KdtLimitActivateLimits(LokdLimitID l, int activate)
{
    CHECK_LIMIT(l, "KdtLimitActivateLimits", 0);
    // Any nonzero activate selects the active state.
    l->state = activate ? kLokdLimitActive : kLokdLimitInactive;
    return 0;
}

int KdtLimitIsActive(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitIsActive", 0);
    // Any state other than inactive counts as active, including the at-stop state.
    return l->state != kLokdLimitInactive;
}

int KdtLimitGetState(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetState", 0);
    return l->state;
}

int KdtLimitSetState(LokdLimitID l, int state)
{
    CHECK_LIMIT(l, "KdtLimitSetState", 0);
    // Stored without checking that it is one of the known states.
    l->state = state;
    return 0;
}

KaReal KdtLimitGetPosition(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetPosition", 0);
    // The stored coordinate plus the user offset; nothing is measured here.
    return l->position + l->offset;
}

KaReal KdtLimitGetOffset(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetOffset", 0);
    return l->offset;
}

int KdtLimitSetOffset(LokdLimitID l, KaReal offset)
{
    CHECK_LIMIT(l, "KdtLimitSetOffset", 0);
    if (!KdtFiniteArguments("KdtLimitSetOffset", {offset}))
        return 0;
    l->offset = offset;
    return 0;
}

KaReal KdtLimitGetOvershoot(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetOvershoot", 0);
    return l->overshoot;
}

KaReal KdtLimitGetVelocity(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetVelocity", 0);
    return l->velocity;
}

int KdtLimitGetType(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetType", 0);
    return l->type;
}

int KdtLimitIsLinear(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitIsLinear", 0);
    return l->type == kLokdLimitLinear;
}

int KdtLimitIsAngular(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitIsAngular", 0);
    return l->type == kLokdLimitAngular;
}

int KdtLimitIsDistance(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitIsDistance", 0);
    return l->type == kLokdLimitDistance;
}

int KdtLimitSetMotorParameters(LokdLimitID l, KaReal desiredVelocity, KaReal forceA, KaReal forceB)
{
    CHECK_LIMIT(l, "KdtLimitSetMotorParameters", 0);
    if (!KdtFiniteArguments("KdtLimitSetMotorParameters", {desiredVelocity, forceA, forceB}))
        return 0;
    // Only the parameters change; the control mode stays as it is, so a free limit stays free.
    l->motorDesiredVelocity = desiredVelocity;
    orderedForces(forceA, forceB, &l->motorMinForce, &l->motorMaxForce);
    return 0;
}

int KdtLimitSetMotor(LokdLimitID l, KaReal desiredVelocity, KaReal forceA, KaReal forceB)
{
    CHECK_LIMIT(l, "KdtLimitSetMotor", 0);
    if (!KdtFiniteArguments("KdtLimitSetMotor", {desiredVelocity, forceA, forceB}))
        return 0;
    // The parameters are stored before the control switches to motorized.
    KdtLimitSetMotorParameters(l, desiredVelocity, forceA, forceB);
    l->control = kLokdLimitMotorized;
    return 0;
}

int KdtLimitSetLimitedForceMotor(LokdLimitID l, KaReal desiredVelocity, KaReal forceA, KaReal forceB)
{
    CHECK_LIMIT(l, "KdtLimitSetLimitedForceMotor", 0);
    if (!KdtFiniteArguments("KdtLimitSetLimitedForceMotor", {desiredVelocity, forceA, forceB}))
        return 0;
    // Same effect as KdtLimitSetMotor: the two force bounds are what limit the motor.
    return KdtLimitSetMotor(l, desiredVelocity, forceA, forceB);
}

int KdtLimitActivateMotor(LokdLimitID l, int activate)
{
    CHECK_LIMIT(l, "KdtLimitActivateMotor", 0);
    // A motor whose force bounds are both 0 could push nothing, so activating it sets the limit
    // free; a cleared activate also frees a locked limit.
    bool hasForce = l->motorMaxForce != 0 || l->motorMinForce != 0;
    l->control = (activate && hasForce) ? kLokdLimitMotorized : kLokdLimitFree;
    return 0;
}

int KdtLimitIsMotorized(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitIsMotorized", 0);
    return l->control == kLokdLimitMotorized;
}

KaReal KdtLimitGetMotorDesiredVelocity(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetMotorDesiredVelocity", 0);
    return l->motorDesiredVelocity;
}

KaReal KdtLimitGetMotorMaxForce(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetMotorMaxForce", 0);
    return l->motorMaxForce;
}

KaReal KdtLimitGetMotorMinForce(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetMotorMinForce", 0);
    return l->motorMinForce;
}

KaReal KdtLimitGetMotorLoss(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetMotorLoss", 0);
    return l->motorLoss;
}

int KdtLimitSetMotorLoss(LokdLimitID l, KaReal loss)
{
    CHECK_LIMIT(l, "KdtLimitSetMotorLoss", 0);
    if (!KdtFiniteArguments("KdtLimitSetMotorLoss", {loss}))
        return 0;
    l->motorLoss = loss;
    return 0;
}

int KdtLimitDriveToPosition(LokdLimitID l, KaReal target, KaReal band, KaReal maxSpeed, KaReal forceA,
                            KaReal forceB)
{
    CHECK_LIMIT(l, "KdtLimitDriveToPosition", 0);
    if (!KdtFiniteArguments("KdtLimitDriveToPosition", {target, band, maxSpeed, forceA, forceB}))
        return 0;
    // A proportional servo saturating at the full speed: v = -e * maxSpeed / band
    // inside the band. A band of 0 is a pure bang-bang servo (and a zero error
    // asks for no motion) instead of dividing by zero.
    KaReal e = KdtLimitGetPosition(l) - target;
    KaReal v;
    // Example: target 1, band 0.1, maxSpeed 2 and position 1.05 give e = 0.05 and v = -1; position
    // 1.3 lies past the band and gets v = -2.
    if (e < -band)
        v = maxSpeed;
    else if (e > band)
        v = -maxSpeed;
    else
        v = band > 0 ? -e * maxSpeed / band : 0;
    // The computed speed becomes the motor's target and the limit turns motorized; the position
    // read above includes the offset.
    return KdtLimitSetLimitedForceMotor(l, v, forceA, forceB);
}

int KdtLimitSetLockForces(LokdLimitID l, KaReal forceA, KaReal forceB)
{
    CHECK_LIMIT(l, "KdtLimitSetLockForces", 0);
    if (!KdtFiniteArguments("KdtLimitSetLockForces", {forceA, forceB}))
        return 0;
    // Ordered like the motor bounds; the lock position and control mode are untouched.
    orderedForces(forceA, forceB, &l->lockMinForce, &l->lockMaxForce);
    return 0;
}

int KdtLimitSetLockParameters(LokdLimitID l, KaReal position, KaReal forceA, KaReal forceB)
{
    CHECK_LIMIT(l, "KdtLimitSetLockParameters", 0);
    if (!KdtFiniteArguments("KdtLimitSetLockParameters", {position, forceA, forceB}))
        return 0;
    KdtLimitSetLockForces(l, forceA, forceB);
    // The position is stored as given, without the clamping to the stops that the stop setters
    // apply.
    l->lockPosition = position;
    return 0;
}

int KdtLimitSetLock(LokdLimitID l, KaReal position, KaReal forceA, KaReal forceB)
{
    CHECK_LIMIT(l, "KdtLimitSetLock", 0);
    if (!KdtFiniteArguments("KdtLimitSetLock", {position, forceA, forceB}))
        return 0;
    KdtLimitSetLockParameters(l, position, forceA, forceB);
    // Parameters first, then the mode.
    l->control = kLokdLimitLocked;
    return 0;
}

int KdtLimitActivateLock(LokdLimitID l, int activate)
{
    CHECK_LIMIT(l, "KdtLimitActivateLock", 0);
    // Unlike the motor, locking needs no nonzero force bound; a cleared activate frees the limit
    // even if it was motorized.
    l->control = activate ? kLokdLimitLocked : kLokdLimitFree;
    return 0;
}

int KdtLimitIsLocked(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitIsLocked", 0);
    return l->control == kLokdLimitLocked;
}

int KdtLimitIsFree(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitIsFree", 0);
    return l->control == kLokdLimitFree;
}

int KdtLimitSetLockPosition(LokdLimitID l, KaReal position)
{
    CHECK_LIMIT(l, "KdtLimitSetLockPosition", 0);
    if (!KdtFiniteArguments("KdtLimitSetLockPosition", {position}))
        return 0;
    // Stored unclamped, as in KdtLimitSetLockParameters.
    l->lockPosition = position;
    return 0;
}

KaReal KdtLimitGetLockPosition(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetLockPosition", 0);
    return l->lockPosition;
}

KaReal KdtLimitGetDesiredPosition(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetDesiredPosition", 0);
    // Reads the lock position, the same field as KdtLimitGetLockPosition.
    return l->lockPosition;
}

int KdtLimitSetLockVelocity(LokdLimitID l, KaReal velocity)
{
    CHECK_LIMIT(l, "KdtLimitSetLockVelocity", 0);
    if (!KdtFiniteArguments("KdtLimitSetLockVelocity", {velocity}))
        return 0;
    l->lockVelocity = velocity;
    return 0;
}

KaReal KdtLimitGetLockVelocity(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetLockVelocity", 0);
    return l->lockVelocity;
}

KaReal KdtLimitGetLockMaxForce(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetLockMaxForce", 0);
    return l->lockMaxForce;
}

KaReal KdtLimitGetLockMinForce(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetLockMinForce", 0);
    return l->lockMinForce;
}

int KdtLimitSetLockSpring(LokdLimitID l, KaReal stiffness, KaReal damping)
{
    CHECK_LIMIT(l, "KdtLimitSetLockSpring", 0);
    if (!KdtFiniteArguments("KdtLimitSetLockSpring", {stiffness, damping}))
        return 0;
    // Unlike for the stops, the sign of stiffness is kept; stiffness 0 gives compliance DBL_MAX
    // (no spring) and DBL_MAX gives 0.
    l->lockSpringCompliance = limitComplianceOf(stiffness);
    l->lockSpringDamping = damping;
    return 0;
}

KaReal KdtLimitGetLockSpringStiffness(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetLockSpringStiffness", 0);
    // A compliance of DBL_MAX reports stiffness 0, matching the setter's mapping, instead of its
    // tiny reciprocal.
    if (l->lockSpringCompliance == DBL_MAX)
        return 0;
    return limitStiffnessOf(l->lockSpringCompliance);
}

KaReal KdtLimitGetLockSpringDamping(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetLockSpringDamping", 0);
    return l->lockSpringDamping;
}

int KdtLimitGetForceCalculatePosition(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetForceCalculatePosition", 0);
    return l->forceCalculatePosition;
}

int KdtLimitSetForceCalculatePosition(LokdLimitID l, int flag)
{
    CHECK_LIMIT(l, "KdtLimitSetForceCalculatePosition", 0);
    // Any nonzero flag makes KdtConstraintLimitGetPosition return the stored coordinate even while
    // the limit is inactive.
    l->forceCalculatePosition = flag;
    return 0;
}

int KdtLimitGetMotorStopAtLock(LokdLimitID l)
{
    CHECK_LIMIT(l, "KdtLimitGetMotorStopAtLock", 0);
    return l->motorStopAtLock;
}

int KdtLimitSetMotorStopAtLock(LokdLimitID l, int flag)
{
    CHECK_LIMIT(l, "KdtLimitSetMotorStopAtLock", 0);
    l->motorStopAtLock = flag;
    return 0;
}

// --- limits of a constraint ---------------------------------------------------------

int KdtConstraintGetLimitCount(LokdConstraintID c)
{
    // limitCount bounds the index accepted by KdtConstraintGetLimit.
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetLimitCount", 0);
    return c->limitCount;
}

LokdLimitID KdtConstraintGetLimit(LokdConstraintID c, int i)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetLimit", nullptr);
    // An index out of range yields null with no message; the callers below treat null as failure.
    if (i < 0 || i >= c->limitCount)
        return nullptr;
    // The limits lie in a row at the start of the constraint's type data, so limit i is i records
    // past the first.
    return static_cast<LokdcLimit *>(KdtConstraintGetTypeData(c)) + i;
}

LokdLimitID KdtConstraintGetFirstLimit(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetFirstLimit", nullptr);
    // Null for a constraint without limits.
    return KdtConstraintGetLimit(c, 0);
}

void KdtConstraintSetLimit(LokdConstraintID c, const LokdcLimit *newLimit, int i)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintSetLimit");
    // A null source is rejected before the target is looked up.
    if (!newLimit) {
        if (KA_DEBUG)
            KaFatalError(0, "Invalid NewLimit supplied to LokdConstraintSetLimit()\n");
        return;
    }
    LokdcLimit *limit = KdtConstraintGetLimit(c, i);
    if (!limit)
        return;
    // This call cannot change a limit's kind: the copied record's type must match the slot's.
    if (limit->type != newLimit->type) {
        if (KA_DEBUG)
            KaFatalError(0, "Assertion failed: %s\n", "Limit->type == NewLimit->type");
        return;
    }
    // Copying a limit onto itself is skipped, because memcpy on overlapping memory is undefined.
    if (limit != newLimit)
        std::memcpy(limit, newLimit, sizeof *limit);
}

namespace {

// Axis pairs (c, d) of the angular measure, by axisBody and axis.
const int kAngleAxes[2][3][2] = {{{1, 2}, {2, 0}, {0, 1}}, {{2, 1}, {0, 2}, {1, 0}}};

KaReal limitDot3(const KaReal *a, const KaReal *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

KaReal KdtConstraintLimitMeasure(LokdConstraintID c, int i)
{
    // The limit is looked up before the check, so a bad constraint or index fails at CHECK_LIMIT.
    LokdcLimit *l = KdtConstraintGetLimit(c, i);
    CHECK_LIMIT(l, "KdtConstraintLimitMeasure", 0);
    KaMatrix4 w[2];
    // The frames of slots 0 and 1 supply both the offset vector and the axes for all three limit
    // kinds.
    KdtConstraintGetWorldFrame(c, 0, w[0]);
    KdtConstraintGetWorldFrame(c, 1, w[1]);
    // Elements 12-14 of each column-major frame are its origin; d points from slot 1's attachment
    // to slot 0's.
    const KaReal *p0 = w[0] + 12, *p1 = w[1] + 12;
    KaReal d[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
    KaReal x;
    if (l->type == kLokdLimitDistance) {
        // Distance limits measure the length of d, so the result is never negative.
        x = std::sqrt(limitDot3(d, d));
    } else if (l->type == kLokdLimitAngular) {
        // a is the frame the angle is measured in (axisBody 1 selects slot 1, any other value slot
        // 0), and b is the other frame.
        int a = l->axisBody == 1 ? 1 : 0, b = 1 - a;
        // An axis outside 0-2 is read as axis 0.
        int axis = (l->axis >= 0 && l->axis <= 2) ? l->axis : 0;
        // Example: a = 0 and axis 2 pick ci = 0 and di = 1, so the angle is minus the atan2 of b's
        // first column against a's second and first columns, a rotation about a's third axis.
        int ci = kAngleAxes[a][axis][0], di = kAngleAxes[a][axis][1];
        const KaReal *cb = w[b] + 4 * ci;
        x = -std::atan2(limitDot3(cb, w[a] + 4 * di), limitDot3(cb, w[a] + 4 * ci));
        // Continue the angle from the stored one across whole turns, so that a
        // coordinate followed step by step does not jump back at +-pi.
        const KaReal turn = 2 * M_PI;
        // k is the number of whole turns that brings x nearest the stored position. Stored 3.1 and
        // raw -3.1 give k = 1 and x of about 3.18. A non-finite stored position makes k
        // non-finite, and the raw angle is kept.
        KaReal k = std::floor((l->position - x) / turn + 0.5);
        if (std::isfinite(k))
            x += k * turn;
    } else {
        int axis = (l->axis >= 0 && l->axis <= 2) ? l->axis : 0;
        // Linear limits project d onto the chosen column of frame 0.
        x = limitDot3(d, w[0] + 4 * axis);
    }
    // Each measurement shifts the stored position into previousPosition.
    l->previousPosition = l->position;
    l->position = x;
    return x;
}

KaReal KdtConstraintLimitGetCurrentPosition(LokdConstraintID c, int i)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintLimitGetCurrentPosition", 0);
    LokdcLimit *l = KdtConstraintGetLimit(c, i);
    CHECK_LIMIT(l, "KdtConstraintLimitGetCurrentPosition", 0);
    KaReal position = l->position, previous = l->previousPosition;
    // The measurement overwrites position and previousPosition; both are restored, so this read
    // leaves the record as it was.
    KaReal x = KdtConstraintLimitMeasure(c, i);
    l->position = position;
    l->previousPosition = previous;
    return x + l->offset;
}

KaReal KdtConstraintLimitGetPosition(LokdConstraintID c, int i)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintLimitGetPosition", 0);
    LokdcLimit *l = KdtConstraintGetLimit(c, i);
    CHECK_LIMIT(l, "KdtConstraintLimitGetPosition", 0);
    // An active limit, or one with forceCalculatePosition set, answers with its stored coordinate;
    // an inactive one is measured afresh.
    if (l->state != kLokdLimitInactive || l->forceCalculatePosition)
        return l->position + l->offset;
    return KdtConstraintLimitGetCurrentPosition(c, i);
}

void KdtConstraintLimitSetCurrentPosition(LokdConstraintID c, int i, KaReal value)
{
    LokdcLimit *l = c ? KdtConstraintGetLimit(c, i) : nullptr;
    if (!l || !KdtFiniteArguments("KdtConstraintLimitSetCurrentPosition", {value}))
        return;
    l->offset = 0;
    // previousPosition is saved and restored, so only position takes the new measurement.
    KaReal previous = l->previousPosition;
    l->position = KdtConstraintLimitMeasure(c, i);
    l->previousPosition = previous;
    // Setting the offset to value minus the measurement makes later reads report value: a
    // measurement of 0.4 and a value of 1 give an offset of 0.6.
    l->offset = value - l->position;
}

void KdtConstraintLimitSetInternalPosition(LokdConstraintID c, int i, KaReal value)
{
    LokdcLimit *l = c ? KdtConstraintGetLimit(c, i) : nullptr;
    if (!l || !KdtFiniteArguments("KdtConstraintLimitSetInternalPosition", {value}))
        return;
    // Both fields get the same value, so no motion shows between them.
    l->position = value;
    l->previousPosition = value;
}

KaReal KdtConstraintLimitGetInternalPosition(LokdConstraintID c, int i)
{
    LokdcLimit *l = c ? KdtConstraintGetLimit(c, i) : nullptr;
    // A null constraint or an unknown index reads as 0.
    return l ? l->position : 0;
}

KaReal KdtConstraintLimitGetForce(LokdConstraintID c, int i)
{
    LokdcLimit *l = c ? KdtConstraintGetLimit(c, i) : nullptr;
    if (!l)
        return 0;
    // Only a limit at a stop, locked or motorized has a solver row whose force belongs to it; any
    // other limit reports 0.
    if (l->state == kLokdLimitAtStop || l->control == kLokdLimitLocked || l->control == kLokdLimitMotorized) {
        // A row index outside 0 to kLokdConstraintMaxRows gives 0 instead of reading rowForce.
        if (l->row < 0 || l->row > kLokdConstraintMaxRows)
            return 0;
        return c->bclH.rowForce[l->row];
    }
    return 0;
}
