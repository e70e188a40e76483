/*
 * Public accessors for the wheel constraint. Each one checks the handle with CHECK_WHEEL, then
 * does one of two things: it reads or writes one of the four LokdcLimit entries of the record,
 * indexed by the enum below, or it forwards to the KdtWheel* helpers that the car wheel also uses.
 * A refused handle makes getters return 0 and makes setters return with nothing changed. Springs,
 * steering locks and desired angles all share the limits' lock fields, so the setter called last
 * decides what the matching getter reports. KdtWheelConstraintSetTable does its own checks and
 * only keeps pointers to the caller's columns.
 */
#include "kdt/src/kdtwheelconstraint.h"

#include <cfloat>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtconstraintcheck.h"
#include "kdt/src/kdtlimit.h"
#include "kdt/src/kdtwheel.h"

namespace {

// Index into the record's limit array. Yaw and steering share entry 2, so the yaw spring and the
// steering lock overwrite each other's lock position.
enum { kWheelVertical = 0, kWheelLateral = 1, kWheelSteering = 2, kWheelHinge = 3 };

// True only for a non-null handle whose typeId is the wheel constraint type. Otherwise it returns
// false in every configuration, so the caller returns early; only the debug configuration also
// reports.
bool isWheelConstraint(LokdConstraintID c, const char *quotedOp)
{
    if (c && c->bclH.typeId == kLokdConstraintTypeWheelConstraint)
        return true;
    // In a configuration without KA_DEBUG the refusal is silent and reaches return false directly.
    if (KA_DEBUG)
        KaFatalError(0, "Invalid LokdWheelConstraintID detected in %s().\n", quotedOp);
    return false;
}

// Only called after the typeId check, because it reads the base record as a wheel record.
LokdWheelConstraint *wheelOf(LokdConstraintID c) { return reinterpret_cast<LokdWheelConstraint *>(c); }
// The index passed in is one of the four enum values.
LokdcLimit *wheelConstraintLimitOf(LokdConstraintID c, int i) { return &wheelOf(c)->limit[i]; }

} // namespace

// The variadic part is the value to return on refusal; it is left empty in void functions, which
// gives a bare return. The do/while wrapper lets the macro stand as one statement before a
// semicolon.
#define CHECK_WHEEL(c, op, ...)                                                                          \
    do {                                                                                                 \
        if (!isWheelConstraint(c, KDT_QUOTED(op)))                                                       \
            return __VA_ARGS__;                                                                          \
    } while (0)


// --- readings ----------------------------------------------------------------------

KaReal KdtWheelConstraintGetSteeringAngle(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetSteeringAngle", 0);
    // Read through KdtConstraintLimitGetPosition, as the vertical position is. The hinge angle
    // below uses the current-position reading instead.
    return KdtConstraintLimitGetPosition(c, kWheelSteering);
}

KaReal KdtWheelConstraintGetSteeringAngleRate(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetSteeringAngleRate", 0);
    // The rate comes from the solver bodies, so it is 0 while the constraint is disabled.
    return KdtWheelGetSteeringAngleRate(c);
}

void KdtWheelConstraintGetSteeringAxis(LokdWheelConstraintID c, KaVector3 out)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetSteeringAxis");
    KdtWheelGetSteeringAxis(c, out);
}

KaReal KdtWheelConstraintGetHingeAngle(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetHingeAngle", 0);
    // The spin angle is taken from the current position of limit 3.
    return KdtConstraintLimitGetCurrentPosition(c, kWheelHinge);
}

KaReal KdtWheelConstraintGetHingeAngleRate(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetHingeAngleRate", 0);
    return KdtWheelGetHingeAngleRate(c);
}

void KdtWheelConstraintGetHingeAxis(LokdWheelConstraintID c, KaVector3 out)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetHingeAxis");
    KdtWheelGetHingeAxis(c, out);
}

KaReal KdtWheelConstraintGetVerticalPosition(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetVerticalPosition", 0);
    return KdtConstraintLimitGetPosition(c, kWheelVertical);
}

KaReal KdtWheelConstraintGetVerticalRate(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetVerticalRate", 0);
    return KdtWheelGetVerticalRate(c);
}

KaReal KdtWheelConstraintGetDesiredSteeringAngle(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetDesiredSteeringAngle", 0);
    // SetSteeringAngle, SetSteeringLock and SetYaw (its reference) all write this lock position.
    // Whichever of them ran last decides the value returned here.
    return wheelConstraintLimitOf(c, kWheelSteering)->lockPosition;
}

KaReal KdtWheelConstraintGetSteeringMotorDesiredVelocity(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetSteeringMotorDesiredVelocity", 0);
    return wheelConstraintLimitOf(c, kWheelSteering)->motorDesiredVelocity;
}

KaReal KdtWheelConstraintGetSteeringMotorMaxForce(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetSteeringMotorMaxForce", 0);
    return wheelConstraintLimitOf(c, kWheelSteering)->motorMaxForce;
}

int KdtWheelConstraintIsSteeringLocked(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintIsSteeringLocked", 0);
    // SetYaw with kp 0 turns this lock off while keeping its position and spring values.
    return KdtLimitIsLocked(wheelConstraintLimitOf(c, kWheelSteering));
}

KaReal KdtWheelConstraintGetHingeMotorDesiredVelocity(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetHingeMotorDesiredVelocity", 0);
    return wheelConstraintLimitOf(c, kWheelHinge)->motorDesiredVelocity;
}

KaReal KdtWheelConstraintGetHingeMotorMaxForce(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetHingeMotorMaxForce", 0);
    return wheelConstraintLimitOf(c, kWheelHinge)->motorMaxForce;
}

KaReal KdtWheelConstraintGetVerticalHighLimit(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetVerticalHighLimit", 0);
    // The stop is read straight from the upper member, as SetVerticalHiLimit wrote it; it is not
    // compared with the lower stop.
    return wheelConstraintLimitOf(c, kWheelVertical)->upper.stop;
}

KaReal KdtWheelConstraintGetVerticalLowLimit(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetVerticalLowLimit", 0);
    return wheelConstraintLimitOf(c, kWheelVertical)->lower.stop;
}

KaReal KdtWheelConstraintGetVerticalReference(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetVerticalReference", 0);
    // This is the reference last given to SetVertical, unless another lock call on the vertical
    // limit wrote it afterwards.
    return wheelConstraintLimitOf(c, kWheelVertical)->lockPosition;
}

KaReal KdtWheelConstraintGetLateralReference(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetLateralReference", 0);
    return wheelConstraintLimitOf(c, kWheelLateral)->lockPosition;
}

KaReal KdtWheelConstraintGetVerticalKp(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetVerticalKp", 0);
    // Stiffness is derived from the stored compliance. For example, compliance 0.001 gives 1000,
    // compliance 0 gives the largest double, and a compliance of the largest double gives 0.
    return KdtWheelGetSpringKp(wheelConstraintLimitOf(c, kWheelVertical));
}

KaReal KdtWheelConstraintGetLateralKp(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetLateralKp", 0);
    return KdtWheelGetSpringKp(wheelConstraintLimitOf(c, kWheelLateral));
}

KaReal KdtWheelConstraintGetYawKp(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetYawKp", 0);
    // The yaw spring lives on the steering limit.
    return KdtWheelGetSpringKp(wheelConstraintLimitOf(c, kWheelSteering));
}

KaReal KdtWheelConstraintGetVerticalKd(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetVerticalKd", 0);
    // The damping is stored directly, so it reads back exactly as it was given, even after kp 0
    // has released the lock.
    return wheelConstraintLimitOf(c, kWheelVertical)->lockSpringDamping;
}

KaReal KdtWheelConstraintGetLateralKd(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetLateralKd", 0);
    return wheelConstraintLimitOf(c, kWheelLateral)->lockSpringDamping;
}

KaReal KdtWheelConstraintGetYawKd(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintGetYawKd", 0);
    return wheelConstraintLimitOf(c, kWheelSteering)->lockSpringDamping;
}

// --- geometry ----------------------------------------------------------------------

void KdtWheelConstraintSetPosition(LokdWheelConstraintID c, KaReal x, KaReal y, KaReal z)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetPosition");
    // The same world point is written to both slots' attachments.
    KdtWheelSetPosition(c, x, y, z);
}

void KdtWheelConstraintSetSteeringAxis(LokdWheelConstraintID c, KaReal x, KaReal y, KaReal z)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetSteeringAxis");
    KdtWheelSetSteeringAxis(c, x, y, z);
}

void KdtWheelConstraintSetHingeAxis(LokdWheelConstraintID c, KaReal x, KaReal y, KaReal z)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetHingeAxis");
    // Beyond both slots' axes, the wheel body (slot 1), if present, also gets the unnormalised
    // axis as its fast spin axis.
    KdtWheelSetHingeAxis(c, x, y, z);
}

void KdtWheelConstraintSetTable(LokdWheelConstraintID c, int rows, KaReal *const *columns)
{
    // A null handle returns without any report, unlike the CHECK_WHEEL path.
    if (!c)
        return;
    // Returns before any write, so the other type's record is left untouched.
    if (c->bclH.typeId != kLokdConstraintTypeWheelConstraint) {
        // Writing a table into another type's record would overwrite its data.
        if (KA_DEBUG)
            KaWarning(0, "KdtWheelConstraintSetTable: the constraint is not a wheel constraint; nothing is "
                         "stored.\n");
        return;
    }
    // The builder interpolates between two entries and reads all six columns:
    // a shorter table or a missing column would be read beyond the caller's arrays.
    bool readable = rows == 0 || (rows >= 2 && columns);
    // Runs only while rows is positive and the array is non-null, so columns is never indexed when
    // it is null.
    for (int k = 0; readable && rows > 0 && k < 6; ++k)
        readable = columns[k] != nullptr;
    if (!readable) {
        if (KA_DEBUG)
            KaWarning(0, "KdtWheelConstraintSetTable: a wheel table needs at least two rows and six columns; "
                         "the table is removed.\n");
        // A refused table is turned into a removal, so the stores below clear every column instead
        // of keeping the previous table.
        rows = 0;
    }
    LokdWheelConstraint *w = wheelOf(c);
    // Only the pointers are kept. The caller's six arrays must stay valid for as long as the table
    // is in use.
    w->tableRows = rows;
    for (int k = 0; k < 6; ++k)
        w->tableColumns[k] = rows > 0 ? columns[k] : nullptr;
}

// --- drives ------------------------------------------------------------------------

void KdtWheelConstraintSetSteeringLimitedForceMotor(LokdWheelConstraintID c, KaReal velocity, KaReal forceA,
                                       KaReal forceB)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetSteeringLimitedForceMotor");
    // Velocity and both force bounds are handed on unchanged; their ordering is left to
    // KdtLimitSetMotor.
    KdtLimitSetMotor(wheelConstraintLimitOf(c, kWheelSteering), velocity, forceA, forceB);
}

void KdtWheelConstraintSetHingeLimitedForceMotor(LokdWheelConstraintID c, KaReal velocity, KaReal forceA,
                                       KaReal forceB)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetHingeLimitedForceMotor");
    KdtLimitSetMotor(wheelConstraintLimitOf(c, kWheelHinge), velocity, forceA, forceB);
}

void KdtWheelConstraintSetSteeringLock(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetSteeringLock");
    LokdcLimit *steering = wheelConstraintLimitOf(c, kWheelSteering);
    // Locks at the limit's stored position field, with a force range of -DBL_MAX to DBL_MAX.
    KdtLimitSetLock(steering, steering->position, -DBL_MAX, DBL_MAX);
}

void KdtWheelConstraintSetSteeringAngle(LokdWheelConstraintID c, KaReal angle)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetSteeringAngle");
    // The angle becomes the lock position, which replaces any earlier SetYaw reference on the same
    // limit.
    KdtLimitSetLock(wheelConstraintLimitOf(c, kWheelSteering), angle, -DBL_MAX, DBL_MAX);
}

void KdtWheelConstraintSetVertical(LokdWheelConstraintID c, KaReal kp, KaReal kd, KaReal reference)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetVertical");
    // KdtWheelSetSpring locks at reference with unbounded force, then sets kp and kd. A kp of 0
    // deactivates the lock but keeps the values.
    KdtWheelSetSpring(wheelConstraintLimitOf(c, kWheelVertical), kp, kd, reference);
}

void KdtWheelConstraintSetLateral(LokdWheelConstraintID c, KaReal kp, KaReal kd, KaReal reference)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetLateral");
    KdtWheelSetSpring(wheelConstraintLimitOf(c, kWheelLateral), kp, kd, reference);
}

void KdtWheelConstraintSetYaw(LokdWheelConstraintID c, KaReal kp, KaReal kd, KaReal reference)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetYaw");
    // Writes the steering limit's lock, so it replaces a steering angle or lock set earlier.
    KdtWheelSetSpring(wheelConstraintLimitOf(c, kWheelSteering), kp, kd, reference);
}

// --- stops -------------------------------------------------------------------------

void KdtWheelConstraintSetSteeringHiLimit(LokdWheelConstraintID c, KaReal stop, KaReal stiffness, KaReal damping)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetSteeringHiLimit");
    // Stiffness becomes compliance: the largest double gives 0, 0 gives the largest double, and
    // 200 gives 0.005. Nothing checks that the upper stop lies above the lower one.
    KdtWheelSetStop(&wheelConstraintLimitOf(c, kWheelSteering)->upper, stop, stiffness, damping);
}

void KdtWheelConstraintSetSteeringLoLimit(LokdWheelConstraintID c, KaReal stop, KaReal stiffness, KaReal damping)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetSteeringLoLimit");
    // Lower stop of the steering limit, converted the same way as the upper stop.
    KdtWheelSetStop(&wheelConstraintLimitOf(c, kWheelSteering)->lower, stop, stiffness, damping);
}

void KdtWheelConstraintSetVerticalHiLimit(LokdWheelConstraintID c, KaReal stop, KaReal stiffness, KaReal damping)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetVerticalHiLimit");
    KdtWheelSetStop(&wheelConstraintLimitOf(c, kWheelVertical)->upper, stop, stiffness, damping);
}

void KdtWheelConstraintSetVerticalLoLimit(LokdWheelConstraintID c, KaReal stop, KaReal stiffness, KaReal damping)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetVerticalLoLimit");
    // Lower vertical stop; GetVerticalLowLimit reads this position back.
    KdtWheelSetStop(&wheelConstraintLimitOf(c, kWheelVertical)->lower, stop, stiffness, damping);
}

void KdtWheelConstraintSetLateralHiLimit(LokdWheelConstraintID c, KaReal stop, KaReal stiffness, KaReal damping)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetLateralHiLimit");
    KdtWheelSetStop(&wheelConstraintLimitOf(c, kWheelLateral)->upper, stop, stiffness, damping);
}

void KdtWheelConstraintSetLateralLoLimit(LokdWheelConstraintID c, KaReal stop, KaReal stiffness, KaReal damping)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSetLateralLoLimit");
    // Lateral stops have no getter in this file.
    KdtWheelSetStop(&wheelConstraintLimitOf(c, kWheelLateral)->lower, stop, stiffness, damping);
}

int KdtWheelConstraintActivateSteeringLimit(LokdWheelConstraintID c, int flag)
{
    CHECK_WHEEL(c, "KdtWheelConstraintActivateSteeringLimit", 0);
    // Always returns 0, as a refused handle also does, so the result does not tell whether the
    // flag was applied.
    KdtLimitActivateLimits(wheelConstraintLimitOf(c, kWheelSteering), flag);
    return 0;
}

int KdtWheelConstraintActivateVerticalLimit(LokdWheelConstraintID c, int flag)
{
    CHECK_WHEEL(c, "KdtWheelConstraintActivateVerticalLimit", 0);
    KdtLimitActivateLimits(wheelConstraintLimitOf(c, kWheelVertical), flag);
    return 0;
}

int KdtWheelConstraintActivateLateralLimit(LokdWheelConstraintID c, int flag)
{
    CHECK_WHEEL(c, "KdtWheelConstraintActivateLateralLimit", 0);
    KdtLimitActivateLimits(wheelConstraintLimitOf(c, kWheelLateral), flag);
    return 0;
}

int KdtWheelConstraintSteeringLimitIsActive(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintSteeringLimitIsActive", 0);
    // Reports the state set by ActivateSteeringLimit; 0 also means the handle was refused.
    return KdtLimitIsActive(wheelConstraintLimitOf(c, kWheelSteering));
}

int KdtWheelConstraintVerticalLimitIsActive(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintVerticalLimitIsActive", 0);
    return KdtLimitIsActive(wheelConstraintLimitOf(c, kWheelVertical));
}

int KdtWheelConstraintLateralLimitIsActive(LokdWheelConstraintID c)
{
    CHECK_WHEEL(c, "KdtWheelConstraintLateralLimitIsActive", 0);
    return KdtLimitIsActive(wheelConstraintLimitOf(c, kWheelLateral));
}
