#include "kdt/src/kdtcarwheel.h"

#include <cfloat>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtconstraintcheck.h"
#include "kdt/src/kdtlimit.h"
#include "kdt/src/kdtwheel.h"

namespace {

enum { kSuspension = 0, kHinge = 1, kSteering = 2 };

bool isCarWheel(LokdConstraintID c, const char *quotedOp)
{
    if (c && c->bclH.typeId == kLokdConstraintTypeCarWheel2)
        return true;
    if (KA_DEBUG)
        KaFatalError(0, "Invalid LokdCarWheel2ID detected in %s().\n", quotedOp);
    return false;
}

LokdcLimit *limitOf(LokdConstraintID c, int i) { return &reinterpret_cast<LokdCarWheel2 *>(c)->limit[i]; }

} // namespace

#define CHECK_WHEEL(c, op, ...)                                                                          \
    do {                                                                                                 \
        if (!isCarWheel(c, KDT_QUOTED(op)))                                                              \
            return __VA_ARGS__;                                                                          \
    } while (0)

// --- readings ----------------------------------------------------------------------

KaReal KdtCarWheel2GetSteeringAngle(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSteeringAngle", 0);
    return KdtConstraintLimitGetPosition(c, kSteering);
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
    return KdtConstraintLimitGetCurrentPosition(c, kHinge);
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
    return KdtConstraintLimitGetPosition(c, kSuspension);
}

KaReal KdtCarWheel2GetSuspensionRate(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSuspensionRate", 0);
    return KdtWheelGetVerticalRate(c);
}

KaReal KdtCarWheel2GetDesiredSteeringAngle(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetDesiredSteeringAngle", 0);
    return limitOf(c, kSteering)->lockPosition;
}

KaReal KdtCarWheel2GetSteeringMotorDesiredVelocity(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSteeringMotorDesiredVelocity", 0);
    return limitOf(c, kSteering)->motorDesiredVelocity;
}

KaReal KdtCarWheel2GetSteeringMotorMaxForce(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSteeringMotorMaxForce", 0);
    return limitOf(c, kSteering)->motorMaxForce;
}

int KdtCarWheel2IsSteeringLocked(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2IsSteeringLocked", 0);
    return KdtLimitIsLocked(limitOf(c, kSteering));
}

KaReal KdtCarWheel2GetHingeMotorDesiredVelocity(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetHingeMotorDesiredVelocity", 0);
    return limitOf(c, kHinge)->motorDesiredVelocity;
}

KaReal KdtCarWheel2GetHingeMotorMaxForce(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetHingeMotorMaxForce", 0);
    return limitOf(c, kHinge)->motorMaxForce;
}

KaReal KdtCarWheel2GetSuspensionHighLimit(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSuspensionHighLimit", 0);
    return limitOf(c, kSuspension)->upper.stop;
}

KaReal KdtCarWheel2GetSuspensionLowLimit(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSuspensionLowLimit", 0);
    return limitOf(c, kSuspension)->lower.stop;
}

KaReal KdtCarWheel2GetSuspensionReference(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSuspensionReference", 0);
    return limitOf(c, kSuspension)->lockPosition;
}

KaReal KdtCarWheel2GetSuspensionKp(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSuspensionKp", 0);
    return KdtWheelGetSpringKp(limitOf(c, kSuspension));
}

KaReal KdtCarWheel2GetSuspensionKd(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2GetSuspensionKd", 0);
    return limitOf(c, kSuspension)->lockSpringDamping;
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
    KdtLimitSetMotor(limitOf(c, kSteering), velocity, forceA, forceB);
}

void KdtCarWheel2SetHingeLimitedForceMotor(LokdCarWheel2ID c, KaReal velocity, KaReal forceA, KaReal forceB)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetHingeLimitedForceMotor");
    KdtLimitSetMotor(limitOf(c, kHinge), velocity, forceA, forceB);
}

void KdtCarWheel2SetSteeringLock(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSteeringLock");
    LokdcLimit *steering = limitOf(c, kSteering);
    KdtLimitSetLock(steering, steering->position, -DBL_MAX, DBL_MAX);
}

void KdtCarWheel2SetSteeringAngle(LokdCarWheel2ID c, KaReal angle)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSteeringAngle");
    KdtLimitSetLock(limitOf(c, kSteering), angle, -DBL_MAX, DBL_MAX);
}

void KdtCarWheel2SetSuspension(LokdCarWheel2ID c, KaReal kp, KaReal kd, KaReal reference)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSuspension");
    KdtWheelSetSpring(limitOf(c, kSuspension), kp, kd, reference);
}

// --- stops -------------------------------------------------------------------------

void KdtCarWheel2SetSteeringHiLimit(LokdCarWheel2ID c, KaReal stop, KaReal stiffness, KaReal damping)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSteeringHiLimit");
    KdtWheelSetStop(&limitOf(c, kSteering)->upper, stop, stiffness, damping);
}

void KdtCarWheel2SetSteeringLoLimit(LokdCarWheel2ID c, KaReal stop, KaReal stiffness, KaReal damping)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSteeringLoLimit");
    KdtWheelSetStop(&limitOf(c, kSteering)->lower, stop, stiffness, damping);
}

void KdtCarWheel2SetSuspensionHiLimit(LokdCarWheel2ID c, KaReal stop, KaReal stiffness, KaReal damping)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSuspensionHiLimit");
    KdtWheelSetStop(&limitOf(c, kSuspension)->upper, stop, stiffness, damping);
}

void KdtCarWheel2SetSuspensionLoLimit(LokdCarWheel2ID c, KaReal stop, KaReal stiffness, KaReal damping)
{
    CHECK_WHEEL(c, "KdtCarWheel2SetSuspensionLoLimit");
    KdtWheelSetStop(&limitOf(c, kSuspension)->lower, stop, stiffness, damping);
}

int KdtCarWheel2ActivateSteeringLimit(LokdCarWheel2ID c, int flag)
{
    CHECK_WHEEL(c, "KdtCarWheel2ActivateSteeringLimit", 0);
    KdtLimitActivateLimits(limitOf(c, kSteering), flag);
    return 0;
}

int KdtCarWheel2ActivateSuspensionLimit(LokdCarWheel2ID c, int flag)
{
    CHECK_WHEEL(c, "KdtCarWheel2ActivateSuspensionLimit", 0);
    KdtLimitActivateLimits(limitOf(c, kSuspension), flag);
    return 0;
}

int KdtCarWheel2SteeringLimitIsActive(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2SteeringLimitIsActive", 0);
    return KdtLimitIsActive(limitOf(c, kSteering));
}

int KdtCarWheel2SuspensionLimitIsActive(LokdCarWheel2ID c)
{
    CHECK_WHEEL(c, "KdtCarWheel2SuspensionLimitIsActive", 0);
    return KdtLimitIsActive(limitOf(c, kSuspension));
}
