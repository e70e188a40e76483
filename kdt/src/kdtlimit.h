#ifndef KDTLIMIT_H
#define KDTLIMIT_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstraint.h"

// Limits: one coordinate of a constraint (a displacement along an axis, an
// angle about an axis, or a distance between the two attachments) with a lower
// and an upper stop, a motor and a lock. Joint types that expose coordinates
// keep `limitCount` of them at the start of their type data. The row builders
// read these records and write back the coordinate, its rate, the state and
// the row that served the limit.
//
// Stiffnesses are stored as compliances (1 / stiffness): a stored 0 is rigid
// and reads back as the largest double. Positions are metres or radians by the
// limit's type; velocities per second; forces in newtons (newton metres for
// angular coordinates). The reported position is `position` + `offset`.
//
// Debug configuration: a null stop is fatal "Invalid LokdSingleLimitID detected
// in %s().\n", a null limit "Invalid LokdLimitID detected in %s().\n". Null
// handles are ignored (getters return 0) in both configurations.

// One stop of a coordinate.
struct LokdcSingleLimit {
    KaReal stop;          // position of the stop on the coordinate
    KaReal compliance;    // 1 / stiffness; 0 rigid
    KaReal damping;       // never negative
    KaReal restitution;   // in [0, 1]
    KaReal stopVelocity;  // speed at which the stop moves each step
    KaReal maxForce;      // largest force of the stop's row
};

enum { kLokdLimitFree = 0, kLokdLimitLocked = 1, kLokdLimitMotorized = 2 };
enum { kLokdLimitInactive = 0, kLokdLimitActive = 1, kLokdLimitAtStop = 2 };
enum { kLokdLimitLinear = 0, kLokdLimitAngular = 1, kLokdLimitDistance = 2 };

struct LokdcLimit {
    KaReal overshoot;             // distance past a stop (written by the rows)
    KaReal position;              // coordinate of the last step, without offset
    KaReal lockPosition;          // desired position of the lock
    KaReal lockVelocity;          // speed of lockPosition while locked
    KaReal lockSpringCompliance;  // 1 / stiffness of the lock spring; 0 rigid
    KaReal lockSpringDamping;
    KaReal lockMaxForce;
    KaReal lockMinForce;
    KaReal previousPosition;
    KaReal offset;                // added whenever the position is reported
    KaReal velocity;              // rate of the coordinate in the last step
    LokdcSingleLimit lower;
    LokdcSingleLimit upper;
    KaReal motorDesiredVelocity;
    KaReal motorMaxForce;
    KaReal motorMinForce;
    KaReal motorLoss;
    int control;                  // kLokdLimitFree, Locked or Motorized
    int state;                    // kLokdLimitInactive, Active or AtStop
    int type;                     // kLokdLimitLinear, Angular or Distance; kept by reset
    int axis;                     // attachment axis: 0 primary, 1 secondary, 2 normal; kept
    int axisBody;                 // slot whose frame gives an angular axis; kept
    int row;                      // row that served the limit in the last step
    int forceCalculatePosition;   // nonzero: keep position current every step
    int motorStopAtLock;          // nonzero: a motor passing lockPosition locks
};

typedef LokdcSingleLimit *LokdSingleLimitID;
typedef LokdcLimit *LokdLimitID;

// Every setter of this file that takes a real value (stops, motor, lock,
// offset and the positions of a constraint's limits) refuses one that is not
// finite: the warning "<setter>: refused a value that is not finite; nothing
// changed.\n" (kdtfinite.h), in both configurations, and no field changes.

// --- single stops ----------------------------------------------------------

// stop, compliance, damping, restitution, stop velocity 0; maxForce the largest double.
void KdtSingleLimitReset(LokdSingleLimitID stop);
KaReal KdtSingleLimitGetStop(LokdSingleLimitID stop);
int KdtSingleLimitSetStop(LokdSingleLimitID stop, KaReal position);
// Largest double for a rigid stop.
KaReal KdtSingleLimitGetStiffness(LokdSingleLimitID stop);
// Takes |k|: the largest double is rigid (compliance 0), 0 is limp (compliance
// the largest double), else compliance 1/|k|.
int KdtSingleLimitSetStiffness(LokdSingleLimitID stop, KaReal stiffness);
KaReal KdtSingleLimitGetDamping(LokdSingleLimitID stop);
// Stores |damping|.
int KdtSingleLimitSetDamping(LokdSingleLimitID stop, KaReal damping);
KaReal KdtSingleLimitGetRestitution(LokdSingleLimitID stop);
// Clamps into [0, 1].
int KdtSingleLimitSetRestitution(LokdSingleLimitID stop, KaReal restitution);
KaReal KdtSingleLimitGetVelocity(LokdSingleLimitID stop);
int KdtSingleLimitSetVelocity(LokdSingleLimitID stop, KaReal velocity);

// --- limits ------------------------------------------------------------------

// Every field to its default except type, axis and axisBody; stops at minus
// and plus the largest double, free, inactive, unbounded motor and lock forces.
void KdtLimitReset(LokdLimitID limit);
LokdSingleLimitID KdtLimitGetLowerLimit(LokdLimitID limit);
LokdSingleLimitID KdtLimitGetUpperLimit(LokdLimitID limit);
// Copies stop, stiffness, damping and restitution of the given stop (not its
// velocity). A lower stop above the upper one drags the upper to it (and the
// reverse); the lock position is then clamped into [lower, upper].
int KdtLimitSetLowerLimit(LokdLimitID limit, LokdSingleLimitID stop);
int KdtLimitSetUpperLimit(LokdLimitID limit, LokdSingleLimitID stop);
// state = 1 for a nonzero flag, else 0.
int KdtLimitActivateLimits(LokdLimitID limit, int activate);
int KdtLimitIsActive(LokdLimitID limit);
int KdtLimitGetState(LokdLimitID limit);
int KdtLimitSetState(LokdLimitID limit, int state);
// position + offset.
KaReal KdtLimitGetPosition(LokdLimitID limit);
KaReal KdtLimitGetOffset(LokdLimitID limit);
int KdtLimitSetOffset(LokdLimitID limit, KaReal offset);
KaReal KdtLimitGetOvershoot(LokdLimitID limit);
KaReal KdtLimitGetVelocity(LokdLimitID limit);
int KdtLimitGetType(LokdLimitID limit);
int KdtLimitIsLinear(LokdLimitID limit);
int KdtLimitIsAngular(LokdLimitID limit);
int KdtLimitIsDistance(LokdLimitID limit);

// Motor: drives the coordinate at the desired velocity with a force between
// the smaller and the larger of a and b.
int KdtLimitSetMotorParameters(LokdLimitID limit, KaReal desiredVelocity, KaReal forceA, KaReal forceB);
// The parameters, then motorized.
int KdtLimitSetMotor(LokdLimitID limit, KaReal desiredVelocity, KaReal forceA, KaReal forceB);
int KdtLimitSetLimitedForceMotor(LokdLimitID limit, KaReal desiredVelocity, KaReal forceA, KaReal forceB);
// Motorized for a nonzero flag when a motor force bound is nonzero, else free.
int KdtLimitActivateMotor(LokdLimitID limit, int activate);
int KdtLimitIsMotorized(LokdLimitID limit);
KaReal KdtLimitGetMotorDesiredVelocity(LokdLimitID limit);
KaReal KdtLimitGetMotorMaxForce(LokdLimitID limit);
KaReal KdtLimitGetMotorMinForce(LokdLimitID limit);
KaReal KdtLimitGetMotorLoss(LokdLimitID limit);
int KdtLimitSetMotorLoss(LokdLimitID limit, KaReal loss);
// Position servo on the motor: with e = reported position - target, asks for
// the full speed towards the target outside the band and -e x speed / band
// inside it, with the force range of a and b.
int KdtLimitDriveToPosition(LokdLimitID limit, KaReal target, KaReal band, KaReal maxSpeed,
                            KaReal forceA, KaReal forceB);

// Lock: holds the coordinate at lockPosition with a spring, force between the
// smaller and the larger of a and b.
int KdtLimitSetLockForces(LokdLimitID limit, KaReal forceA, KaReal forceB);
int KdtLimitSetLockParameters(LokdLimitID limit, KaReal position, KaReal forceA, KaReal forceB);
// The parameters, then locked.
int KdtLimitSetLock(LokdLimitID limit, KaReal position, KaReal forceA, KaReal forceB);
// Locked for a nonzero flag, else free (also when it was motorized).
int KdtLimitActivateLock(LokdLimitID limit, int activate);
int KdtLimitIsLocked(LokdLimitID limit);
int KdtLimitIsFree(LokdLimitID limit);
int KdtLimitSetLockPosition(LokdLimitID limit, KaReal position);
KaReal KdtLimitGetLockPosition(LokdLimitID limit);
KaReal KdtLimitGetDesiredPosition(LokdLimitID limit);
int KdtLimitSetLockVelocity(LokdLimitID limit, KaReal velocity);
KaReal KdtLimitGetLockVelocity(LokdLimitID limit);
KaReal KdtLimitGetLockMaxForce(LokdLimitID limit);
KaReal KdtLimitGetLockMinForce(LokdLimitID limit);
// Compliance 0 for the largest double, the largest double for 0, else 1/k (the
// sign is kept).
int KdtLimitSetLockSpring(LokdLimitID limit, KaReal stiffness, KaReal damping);
// 0 for a limp spring, the largest double for a rigid one, else 1/compliance.
KaReal KdtLimitGetLockSpringStiffness(LokdLimitID limit);
KaReal KdtLimitGetLockSpringDamping(LokdLimitID limit);
int KdtLimitGetForceCalculatePosition(LokdLimitID limit);
int KdtLimitSetForceCalculatePosition(LokdLimitID limit, int flag);
int KdtLimitGetMotorStopAtLock(LokdLimitID limit);
int KdtLimitSetMotorStopAtLock(LokdLimitID limit, int flag);

// --- limits of a constraint (index i, 0 <= i < limitCount) -------------------

int KdtConstraintGetLimitCount(LokdConstraintID constraint);
// Null for an index outside [0, limitCount).
LokdLimitID KdtConstraintGetLimit(LokdConstraintID constraint, int i);
LokdLimitID KdtConstraintGetFirstLimit(LokdConstraintID constraint);
// Copies a whole limit of the same type over limit i; a different type is an
// assertion in the debug configuration and copies nothing.
void KdtConstraintSetLimit(LokdConstraintID constraint, const LokdcLimit *newLimit, int i);
// The coordinate measured now from the bodies, plus offset; the stored
// positions are left as they were. 0 for a missing limit.
KaReal KdtConstraintLimitGetCurrentPosition(LokdConstraintID constraint, int i);
// The stored reported position while the stops are active or the position is
// kept current; else the coordinate measured now.
KaReal KdtConstraintLimitGetPosition(LokdConstraintID constraint, int i);
// Makes the reported position equal to value without moving the bodies.
void KdtConstraintLimitSetCurrentPosition(LokdConstraintID constraint, int i, KaReal value);
// position = previousPosition = value.
void KdtConstraintLimitSetInternalPosition(LokdConstraintID constraint, int i, KaReal value);
KaReal KdtConstraintLimitGetInternalPosition(LokdConstraintID constraint, int i);
// Force of the limit's row in the last step while it sat at a stop or was
// locked or motorized; else 0.
KaReal KdtConstraintLimitGetForce(LokdConstraintID constraint, int i);

// Measures the coordinate of limit i from the bodies, continuing an angle from
// the stored position across whole turns; writes position and previousPosition
// and returns the new position (without offset). The angular measure is the one
// the limit rows use.
KaReal KdtConstraintLimitMeasure(LokdConstraintID constraint, int i);

#endif
