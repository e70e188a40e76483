/*
 * Gives the car-wheel constraint its vehicle interface by turning each call into an operation on
 * one of its three limits or on the shared wheel helpers. Every function first runs CHECK_WHEEL,
 * which rejects the handle unless it is non-null and typed as a car wheel. It then reaches a limit
 * through carWheelLimitOf with the slot index from the enum, or passes the whole constraint to a
 * KdtWheel or KdtConstraintLimit call. No state is kept here: a value set through a setter is read
 * back by the matching getter from the same limit field.
 */
#include "kdt/src/kdtcarwheel.h"

#include <cfloat>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtconstraintcheck.h"
#include "kdt/src/kdtlimit.h"
#include "kdt/src/kdtwheel.h"

namespace {

// Indices into the wheel's limit array. Every carWheelLimitOf call and every
// KdtConstraintLimitGetPosition call here must use one of these three values, because the array is
// indexed without a bounds check.
enum { kCarWheelSuspension = 0, kCarWheelHinge = 1, kCarWheelSteering = 2 };

// Returns false for a null handle or a wrong type in every configuration. KaFatalError is only
// reached when KA_DEBUG is nonzero, so release builds refuse bad handles silently.
bool isCarWheel(LokdConstraintID c, const char *quotedOp)
{
    if (c && c->bclH.typeId == kLokdConstraintTypeCarWheel2)
        return true;
    if (KA_DEBUG)
        KaFatalError(0, "Invalid LokdCarWheel2ID detected in %s().\n", quotedOp);
    return false;
}

// The reinterpret_cast is only valid after isCarWheel has accepted c, because it assumes c points
// at a LokdCarWheel2. Callers therefore run CHECK_WHEEL first and pass an index from the enum
// above.
LokdcLimit *carWheelLimitOf(LokdConstraintID c, int i) { return &reinterpret_cast<LokdCarWheel2 *>(c)->limit[i]; }

} // namespace

// Wrapping the check in do/while(0) lets it be used as one statement followed by a semicolon. The
// trailing arguments become the return value, so void functions leave them empty and get a bare
// return.
#define CHECK_WHEEL(c, op, ...)                                                                          \
    do {                                                                                                 \
        if (!isCarWheel(c, KDT_QUOTED(op)))                                                              \
            return __VA_ARGS__;                                                                          \
    } while (0)

// --- readings ----------------------------------------------------------------------

KaReal KdtCarWheel2GetSteeringAngle(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSteeringAngle", 0);
    // The steering angle comes from the limit's position reading, while the hinge angle below uses
    // the current-position call. The two readings can therefore differ when the stops are active.
    return KdtConstraintLimitGetPosition(c, kCarWheelSteering);
}

KaReal KdtCarWheel2GetSteeringAngleRate(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSteeringAngleRate", 0);
    return KdtWheelGetSteeringAngleRate(c);
}

void KdtCarWheel2GetSteeringAxis(LokdCarWheel2ID c, KaVector3 out)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSteeringAxis");
    KdtWheelGetSteeringAxis(c, out);
}

KaReal KdtCarWheel2GetHingeAngle(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetHingeAngle", 0);
    return KdtConstraintLimitGetCurrentPosition(c, kCarWheelHinge);
}

KaReal KdtCarWheel2GetHingeAngleRate(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetHingeAngleRate", 0);
    return KdtWheelGetHingeAngleRate(c);
}

void KdtCarWheel2GetHingeAxis(LokdCarWheel2ID c, KaVector3 out)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetHingeAxis");
    KdtWheelGetHingeAxis(c, out);
}

KaReal KdtCarWheel2GetSuspensionHeight(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSuspensionHeight", 0);
    return KdtConstraintLimitGetPosition(c, kCarWheelSuspension);
}

KaReal KdtCarWheel2GetSuspensionRate(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSuspensionRate", 0);
    return KdtWheelGetVerticalRate(c);
}

KaReal KdtCarWheel2GetDesiredSteeringAngle(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetDesiredSteeringAngle", 0);
    // The desired angle is the lock target that SetSteeringAngle and SetSteeringLock write. It can
    // differ from the measured angle while the lock is still pulling the steering toward it.
    return carWheelLimitOf(c, kCarWheelSteering)->lockPosition;
}

KaReal KdtCarWheel2GetSteeringMotorDesiredVelocity(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSteeringMotorDesiredVelocity", 0);
    return carWheelLimitOf(c, kCarWheelSteering)->motorDesiredVelocity;
}

KaReal KdtCarWheel2GetSteeringMotorMaxForce(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSteeringMotorMaxForce", 0);
    return carWheelLimitOf(c, kCarWheelSteering)->motorMaxForce;
}

int KdtCarWheel2IsSteeringLocked(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2IsSteeringLocked", 0);
    return KdtLimitIsLocked(carWheelLimitOf(c, kCarWheelSteering));
}

KaReal KdtCarWheel2GetHingeMotorDesiredVelocity(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetHingeMotorDesiredVelocity", 0);
    return carWheelLimitOf(c, kCarWheelHinge)->motorDesiredVelocity;
}

KaReal KdtCarWheel2GetHingeMotorMaxForce(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetHingeMotorMaxForce", 0);
    return carWheelLimitOf(c, kCarWheelHinge)->motorMaxForce;
}

KaReal KdtCarWheel2GetSuspensionHighLimit(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSuspensionHighLimit", 0);
    return carWheelLimitOf(c, kCarWheelSuspension)->upper.stop;
}

KaReal KdtCarWheel2GetSuspensionLowLimit(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSuspensionLowLimit", 0);
    return carWheelLimitOf(c, kCarWheelSuspension)->lower.stop;
}

KaReal KdtCarWheel2GetSuspensionReference(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSuspensionReference", 0);
    return carWheelLimitOf(c, kCarWheelSuspension)->lockPosition;
}

KaReal KdtCarWheel2GetSuspensionKp(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSuspensionKp", 0);
    // Stiffness is read through the wheel helper and not straight from a field, unlike Kd below.
    // This keeps the result consistent with how KdtWheelSetSpring stores kp.
    return KdtWheelGetSpringKp(carWheelLimitOf(c, kCarWheelSuspension));
}

KaReal KdtCarWheel2GetSuspensionKd(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSuspensionKd", 0);
    return carWheelLimitOf(c, kCarWheelSuspension)->lockSpringDamping;
}

// --- geometry ----------------------------------------------------------------------

void KdtCarWheel2SetPosition(LokdCarWheel2ID c, KaReal x, KaReal y, KaReal z)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetPosition");
    KdtWheelSetPosition(c, x, y, z);
}

void KdtCarWheel2SetSteeringAxis(LokdCarWheel2ID c, KaReal x, KaReal y, KaReal z)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSteeringAxis");
    KdtWheelSetSteeringAxis(c, x, y, z);
}

void KdtCarWheel2SetHingeAxis(LokdCarWheel2ID c, KaReal x, KaReal y, KaReal z)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetHingeAxis");
    KdtWheelSetHingeAxis(c, x, y, z);
}

// --- drives ------------------------------------------------------------------------

void KdtCarWheel2SetSteeringLimitedForceMotor(LokdCarWheel2ID c, KaReal velocity, KaReal forceA, KaReal forceB)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSteeringLimitedForceMotor");
    KdtLimitSetMotor(carWheelLimitOf(c, kCarWheelSteering), velocity, forceA, forceB);
}

void KdtCarWheel2SetHingeLimitedForceMotor(LokdCarWheel2ID c, KaReal velocity, KaReal forceA, KaReal forceB)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetHingeLimitedForceMotor");
    KdtLimitSetMotor(carWheelLimitOf(c, kCarWheelHinge), velocity, forceA, forceB);
}

void KdtCarWheel2SetSteeringLock(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSteeringLock");
    LokdcLimit *steering = carWheelLimitOf(c, kCarWheelSteering);
    // The lock target is steering->position, the value this limit last stored, not a new
    // measurement. The force bounds -DBL_MAX and DBL_MAX span the whole double range, so the lock
    // torque has no cap.
    KdtLimitSetLock(steering, steering->position, -DBL_MAX, DBL_MAX);
}

void KdtCarWheel2SetSteeringAngle(LokdCarWheel2ID c, KaReal angle)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSteeringAngle");
    // The angle is passed on unchanged with no clamping against the steering stops, so a target
    // beyond a stop is kept as given.
    KdtLimitSetLock(carWheelLimitOf(c, kCarWheelSteering), angle, -DBL_MAX, DBL_MAX);
}

void KdtCarWheel2SetSuspension(LokdCarWheel2ID c, KaReal kp, KaReal kd, KaReal reference)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSuspension");
    KdtWheelSetSpring(carWheelLimitOf(c, kCarWheelSuspension), kp, kd, reference);
}

// --- stops -------------------------------------------------------------------------

void KdtCarWheel2SetSteeringHiLimit(LokdCarWheel2ID c, KaReal stop, KaReal stiffness, KaReal damping)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSteeringHiLimit");
    // Only the upper stop of the steering limit is written. Its ordering against the lower stop
    // and against the lock position is left to the caller.
    KdtWheelSetStop(&carWheelLimitOf(c, kCarWheelSteering)->upper, stop, stiffness, damping);
}

void KdtCarWheel2SetSteeringLoLimit(LokdCarWheel2ID c, KaReal stop, KaReal stiffness, KaReal damping)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSteeringLoLimit");
    KdtWheelSetStop(&carWheelLimitOf(c, kCarWheelSteering)->lower, stop, stiffness, damping);
}

void KdtCarWheel2SetSuspensionHiLimit(LokdCarWheel2ID c, KaReal stop, KaReal stiffness, KaReal damping)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSuspensionHiLimit");
    KdtWheelSetStop(&carWheelLimitOf(c, kCarWheelSuspension)->upper, stop, stiffness, damping);
}

void KdtCarWheel2SetSuspensionLoLimit(LokdCarWheel2ID c, KaReal stop, KaReal stiffness, KaReal damping)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSuspensionLoLimit");
    KdtWheelSetStop(&carWheelLimitOf(c, kCarWheelSuspension)->lower, stop, stiffness, damping);
}

int KdtCarWheel2ActivateSteeringLimit(LokdCarWheel2ID c, int flag)
{
    CHECK_WHEEL(c, "KdtCarWheel2ActivateSteeringLimit", 0);
    // The return value is always 0 whatever flag is given, so it carries no success information;
    // use SteeringLimitIsActive to read the state back.
    KdtLimitActivateLimits(carWheelLimitOf(c, kCarWheelSteering), flag);
    return 0;
}

int KdtCarWheel2ActivateSuspensionLimit(LokdCarWheel2ID c, int flag)
{
    CHECK_WHEEL(c, "KdtCarWheel2ActivateSuspensionLimit", 0);
    KdtLimitActivateLimits(carWheelLimitOf(c, kCarWheelSuspension), flag);
    return 0;
}

int KdtCarWheel2SteeringLimitIsActive(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2SteeringLimitIsActive", 0);
    return KdtLimitIsActive(carWheelLimitOf(c, kCarWheelSteering));
}

int KdtCarWheel2SuspensionLimitIsActive(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2SuspensionLimitIsActive", 0);
    return KdtLimitIsActive(carWheelLimitOf(c, kCarWheelSuspension));
}
