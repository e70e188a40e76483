#ifndef KDTWHEELCONSTRAINT_H
#define KDTWHEELCONSTRAINT_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstrainttypes.h"

// The wheel constraint: a wheel (slot 1) on a chassis (slot 0) with four
// coordinates kept as limits: 0 the vertical travel along the steering axis
// (m), 1 the lateral travel (m), 2 the steering angle (rad), 3 the spin about
// the hinge axis (rad); plus an optional table that moves the wheel's frame
// with its vertical travel. Vertical, lateral and yaw (steering) springs are
// lock springs. Creation, reset and the set-bodies callback are in
// kdtconstrainttypes.h.
//
// Handle check: a null constraint or one of another type is refused in both
// configurations (getters return 0, outputs are left untouched); the debug
// configuration reports it as the fatal error "Invalid LokdWheelConstraintID
// detected in %s().\n" with the operation's name in double quotes
// (KdtWheelConstraintSetTable excepted, see there).

// --- readings ------------------------------------------------------------------

// Steering angle (rad): stored while its stops are active or it is kept
// current, else measured now.
KaReal KdtWheelConstraintGetSteeringAngle(LokdWheelConstraintID wheel);
// Rate of steering (rad/s) from the solver bodies; 0 while disabled.
KaReal KdtWheelConstraintGetSteeringAngleRate(LokdWheelConstraintID wheel);
void KdtWheelConstraintGetSteeringAxis(LokdWheelConstraintID wheel, KaVector3 out);
// Spin angle (rad) measured now, and its rate (rad/s) about the hinge axis.
KaReal KdtWheelConstraintGetHingeAngle(LokdWheelConstraintID wheel);
KaReal KdtWheelConstraintGetHingeAngleRate(LokdWheelConstraintID wheel);
void KdtWheelConstraintGetHingeAxis(LokdWheelConstraintID wheel, KaVector3 out);
// Vertical travel (m) as the steering angle is read, and its rate (m/s).
KaReal KdtWheelConstraintGetVerticalPosition(LokdWheelConstraintID wheel);
KaReal KdtWheelConstraintGetVerticalRate(LokdWheelConstraintID wheel);
KaReal KdtWheelConstraintGetDesiredSteeringAngle(LokdWheelConstraintID wheel);               // rad
KaReal KdtWheelConstraintGetSteeringMotorDesiredVelocity(LokdWheelConstraintID wheel);       // rad/s
KaReal KdtWheelConstraintGetSteeringMotorMaxForce(LokdWheelConstraintID wheel);              // N m
int KdtWheelConstraintIsSteeringLocked(LokdWheelConstraintID wheel);
KaReal KdtWheelConstraintGetHingeMotorDesiredVelocity(LokdWheelConstraintID wheel);          // rad/s
KaReal KdtWheelConstraintGetHingeMotorMaxForce(LokdWheelConstraintID wheel);                 // N m
KaReal KdtWheelConstraintGetVerticalHighLimit(LokdWheelConstraintID wheel);                  // m
KaReal KdtWheelConstraintGetVerticalLowLimit(LokdWheelConstraintID wheel);                   // m
// Rest positions of the vertical and lateral springs (m).
KaReal KdtWheelConstraintGetVerticalReference(LokdWheelConstraintID wheel);
KaReal KdtWheelConstraintGetLateralReference(LokdWheelConstraintID wheel);
// Spring stiffnesses (N/m, N m/rad; the largest double when rigid) and dampings.
KaReal KdtWheelConstraintGetVerticalKp(LokdWheelConstraintID wheel);
KaReal KdtWheelConstraintGetLateralKp(LokdWheelConstraintID wheel);
KaReal KdtWheelConstraintGetYawKp(LokdWheelConstraintID wheel);
KaReal KdtWheelConstraintGetVerticalKd(LokdWheelConstraintID wheel);
KaReal KdtWheelConstraintGetLateralKd(LokdWheelConstraintID wheel);
KaReal KdtWheelConstraintGetYawKd(LokdWheelConstraintID wheel);

// --- geometry ----------------------------------------------------------------

// The world point (m) becomes the attachment point of chassis and wheel.
void KdtWheelConstraintSetPosition(LokdWheelConstraintID wheel, KaReal x, KaReal y, KaReal z);
// World steering axis for both slots (normalised; zero gives (1, 0, 0)).
void KdtWheelConstraintSetSteeringAxis(LokdWheelConstraintID wheel, KaReal x, KaReal y, KaReal z);
// World spin axis for both slots; the wheel body also spins fast about it.
void KdtWheelConstraintSetHingeAxis(LokdWheelConstraintID wheel, KaReal x, KaReal y, KaReal z);
// Wheel table: `rows` entries in each of six caller-owned columns (column 0
// the ascending suspension travel, 1-5 the lateral and vertical offsets and
// three angle offsets added to the wheel's frame); 0 rows removes the table.
// Does nothing for a null constraint. A table the row builder cannot read (one
// row, a negative count, a missing column) or a constraint of another type is
// refused: the table is removed, and the debug configuration warns at level 0.
void KdtWheelConstraintSetTable(LokdWheelConstraintID wheel, int rows, KaReal *const *columns);

// --- drives ------------------------------------------------------------------

void KdtWheelConstraintSetSteeringLimitedForceMotor(LokdWheelConstraintID wheel, KaReal velocity,
                                                    KaReal forceA, KaReal forceB);
void KdtWheelConstraintSetHingeLimitedForceMotor(LokdWheelConstraintID wheel, KaReal velocity, KaReal forceA,
                                                 KaReal forceB);
// Locks the steering where it was last measured / at angle (rad); unbounded torque.
void KdtWheelConstraintSetSteeringLock(LokdWheelConstraintID wheel);
void KdtWheelConstraintSetSteeringAngle(LokdWheelConstraintID wheel, KaReal angle);
// Springs: stiffness kp, damping kd about the rest position reference; kp 0
// leaves the coordinate free but keeps the values.
void KdtWheelConstraintSetVertical(LokdWheelConstraintID wheel, KaReal kp, KaReal kd, KaReal reference);
void KdtWheelConstraintSetLateral(LokdWheelConstraintID wheel, KaReal kp, KaReal kd, KaReal reference);
void KdtWheelConstraintSetYaw(LokdWheelConstraintID wheel, KaReal kp, KaReal kd, KaReal reference);

// --- stops -------------------------------------------------------------------

// Writes the upper (Hi) or lower (Lo) stop directly: position, stiffness (the
// largest double is rigid) and damping; no ordering, no lock clamping.
void KdtWheelConstraintSetSteeringHiLimit(LokdWheelConstraintID wheel, KaReal stop, KaReal stiffness,
                                          KaReal damping);
void KdtWheelConstraintSetSteeringLoLimit(LokdWheelConstraintID wheel, KaReal stop, KaReal stiffness,
                                          KaReal damping);
void KdtWheelConstraintSetVerticalHiLimit(LokdWheelConstraintID wheel, KaReal stop, KaReal stiffness,
                                          KaReal damping);
void KdtWheelConstraintSetVerticalLoLimit(LokdWheelConstraintID wheel, KaReal stop, KaReal stiffness,
                                          KaReal damping);
void KdtWheelConstraintSetLateralHiLimit(LokdWheelConstraintID wheel, KaReal stop, KaReal stiffness,
                                         KaReal damping);
void KdtWheelConstraintSetLateralLoLimit(LokdWheelConstraintID wheel, KaReal stop, KaReal stiffness,
                                         KaReal damping);
// Turns the stops on (nonzero flag) or off; returns 0.
int KdtWheelConstraintActivateSteeringLimit(LokdWheelConstraintID wheel, int flag);
int KdtWheelConstraintActivateVerticalLimit(LokdWheelConstraintID wheel, int flag);
int KdtWheelConstraintActivateLateralLimit(LokdWheelConstraintID wheel, int flag);
int KdtWheelConstraintSteeringLimitIsActive(LokdWheelConstraintID wheel);
int KdtWheelConstraintVerticalLimitIsActive(LokdWheelConstraintID wheel);
int KdtWheelConstraintLateralLimitIsActive(LokdWheelConstraintID wheel);

#endif
