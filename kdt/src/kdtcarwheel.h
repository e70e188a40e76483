#ifndef KDTCARWHEEL_H
#define KDTCARWHEEL_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstrainttypes.h"

// The car wheel: a wheel (slot 1) on a chassis (slot 0) with three
// coordinates kept as limits: 0 the suspension travel along the steering axis
// (m), 1 the wheel's spin about its hinge axis (rad), 2 the steering angle
// about the steering axis (rad). These functions are a vehicle vocabulary over
// those limits: the suspension is a lock spring, the steering a locked or
// motorised angle. Creation, reset and the set-bodies callback are in
// kdtconstrainttypes.h.
//
// Handle check: a null constraint or one of another type is refused in both
// configurations (getters return 0, outputs are left untouched); the debug
// configuration reports it as the fatal error "Invalid LokdCarWheel2ID
// detected in %s().\n" with the operation's name in double quotes.

// --- readings ------------------------------------------------------------------

// Steering angle (rad): the stored one while its stops are active or it is
// kept current, else measured now.
KaReal KdtCarWheel2GetSteeringAngle(LokdCarWheel2ID wheel);
// Rate of steering (rad/s) from the solver bodies; 0 while disabled.
KaReal KdtCarWheel2GetSteeringAngleRate(LokdCarWheel2ID wheel);
// Steering axis in the world (slot 0's primary axis).
void KdtCarWheel2GetSteeringAxis(LokdCarWheel2ID wheel, KaVector3 out);
// Spin angle (rad) measured now.
KaReal KdtCarWheel2GetHingeAngle(LokdCarWheel2ID wheel);
// Spin rate (rad/s) of the wheel relative to the chassis about the hinge axis.
KaReal KdtCarWheel2GetHingeAngleRate(LokdCarWheel2ID wheel);
// Hinge axis in the world (slot 1's secondary axis).
void KdtCarWheel2GetHingeAxis(LokdCarWheel2ID wheel, KaVector3 out);
// Suspension travel (m), as the steering angle is read.
KaReal KdtCarWheel2GetSuspensionHeight(LokdCarWheel2ID wheel);
// Rate of suspension travel (m/s) from the solver bodies; 0 while disabled.
KaReal KdtCarWheel2GetSuspensionRate(LokdCarWheel2ID wheel);
// Steering angle (rad) the lock holds.
KaReal KdtCarWheel2GetDesiredSteeringAngle(LokdCarWheel2ID wheel);
KaReal KdtCarWheel2GetSteeringMotorDesiredVelocity(LokdCarWheel2ID wheel); // rad/s
KaReal KdtCarWheel2GetSteeringMotorMaxForce(LokdCarWheel2ID wheel);        // N m
int KdtCarWheel2IsSteeringLocked(LokdCarWheel2ID wheel);
KaReal KdtCarWheel2GetHingeMotorDesiredVelocity(LokdCarWheel2ID wheel);    // rad/s
KaReal KdtCarWheel2GetHingeMotorMaxForce(LokdCarWheel2ID wheel);           // N m
// Upper and lower stop of the suspension travel (m).
KaReal KdtCarWheel2GetSuspensionHighLimit(LokdCarWheel2ID wheel);
KaReal KdtCarWheel2GetSuspensionLowLimit(LokdCarWheel2ID wheel);
// Rest travel of the suspension spring (m).
KaReal KdtCarWheel2GetSuspensionReference(LokdCarWheel2ID wheel);
// Suspension stiffness (N/m; the largest double when rigid) and damping (N s/m).
KaReal KdtCarWheel2GetSuspensionKp(LokdCarWheel2ID wheel);
KaReal KdtCarWheel2GetSuspensionKd(LokdCarWheel2ID wheel);

// --- geometry ----------------------------------------------------------------

// The world point (m) becomes the attachment point of chassis and wheel.
void KdtCarWheel2SetPosition(LokdCarWheel2ID wheel, KaReal x, KaReal y, KaReal z);
// World steering axis for both slots (normalised; zero gives (1, 0, 0)).
void KdtCarWheel2SetSteeringAxis(LokdCarWheel2ID wheel, KaReal x, KaReal y, KaReal z);
// World spin axis for both slots; the wheel body also spins fast about it.
void KdtCarWheel2SetHingeAxis(LokdCarWheel2ID wheel, KaReal x, KaReal y, KaReal z);

// --- drives ------------------------------------------------------------------

// Motors at velocity (rad/s) with a torque between the smaller and the larger
// of a and b (N m).
void KdtCarWheel2SetSteeringLimitedForceMotor(LokdCarWheel2ID wheel, KaReal velocity, KaReal forceA,
                                              KaReal forceB);
void KdtCarWheel2SetHingeLimitedForceMotor(LokdCarWheel2ID wheel, KaReal velocity, KaReal forceA,
                                           KaReal forceB);
// Locks the steering where it was last measured, with unbounded torque.
void KdtCarWheel2SetSteeringLock(LokdCarWheel2ID wheel);
// Locks the steering at angle (rad), with unbounded torque.
void KdtCarWheel2SetSteeringAngle(LokdCarWheel2ID wheel, KaReal angle);
// Suspension spring: stiffness kp (N/m), damping kd (N s/m) about the rest
// travel reference (m); kp 0 leaves the travel free but keeps the values.
void KdtCarWheel2SetSuspension(LokdCarWheel2ID wheel, KaReal kp, KaReal kd, KaReal reference);

// --- stops -------------------------------------------------------------------

// Writes the upper (Hi) or lower (Lo) stop directly: position (rad or m),
// stiffness (the largest double is rigid) and damping; no ordering against
// the other stop and no clamping of the lock position.
void KdtCarWheel2SetSteeringHiLimit(LokdCarWheel2ID wheel, KaReal stop, KaReal stiffness, KaReal damping);
void KdtCarWheel2SetSteeringLoLimit(LokdCarWheel2ID wheel, KaReal stop, KaReal stiffness, KaReal damping);
void KdtCarWheel2SetSuspensionHiLimit(LokdCarWheel2ID wheel, KaReal stop, KaReal stiffness, KaReal damping);
void KdtCarWheel2SetSuspensionLoLimit(LokdCarWheel2ID wheel, KaReal stop, KaReal stiffness, KaReal damping);
// Turns the stops on (nonzero flag) or off; returns 0.
int KdtCarWheel2ActivateSteeringLimit(LokdCarWheel2ID wheel, int flag);
int KdtCarWheel2ActivateSuspensionLimit(LokdCarWheel2ID wheel, int flag);
int KdtCarWheel2SteeringLimitIsActive(LokdCarWheel2ID wheel);
int KdtCarWheel2SuspensionLimitIsActive(LokdCarWheel2ID wheel);

#endif
