#ifndef KDTWHEEL_H
#define KDTWHEEL_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtlimit.h"

// What the car wheel and the wheel constraint have in common. Both join a
// chassis (slot 0) to a wheel (slot 1); slot 0's primary axis is the steering
// (suspension) axis and the secondary axis of both slots is the spin axis.
// Their typed accessors (kdtcarwheel.h, kdtwheelconstraint.h) check the handle
// and then call these, which take an already checked constraint of either type.
//
// Rates are per second (m/s, rad/s); axes are unit directions in the world.

// (omega_1 - omega_0) . steering axis, each angular velocity read through the
// slot's solver body (a disabled constraint has none, so the rate is 0).
KaReal KdtWheelGetSteeringAngleRate(LokdConstraintID wheel);
// Slot 0's primary axis in the world.
void KdtWheelGetSteeringAxis(LokdConstraintID wheel, KaVector3 out);
// (omega of body 1 - omega of body 0) . spin axis; an empty slot adds nothing.
KaReal KdtWheelGetHingeAngleRate(LokdConstraintID wheel);
// Slot 1's secondary axis in the world.
void KdtWheelGetHingeAxis(LokdConstraintID wheel, KaVector3 out);
// Rate of the travel along the steering axis a, with r the chassis attachment
// point relative to the chassis's centre of mass: (v0 - v1) . a + omega_0 . (r x a).
KaReal KdtWheelGetVerticalRate(LokdConstraintID wheel);

// The world point (m) becomes the attachment point of both slots.
void KdtWheelSetPosition(LokdConstraintID wheel, KaReal x, KaReal y, KaReal z);
// The world axis, normalised (zero gives (1, 0, 0)), becomes the primary axis
// of both slots; normals are recomputed as primary x secondary.
void KdtWheelSetSteeringAxis(LokdConstraintID wheel, KaReal x, KaReal y, KaReal z);
// As above for the secondary (spin) axis; the wheel body also takes the axis,
// as given, as its fast spin axis.
void KdtWheelSetHingeAxis(LokdConstraintID wheel, KaReal x, KaReal y, KaReal z);

// A sprung coordinate: locked at reference (m or rad) with unbounded force
// and a lock spring of stiffness kp and damping kd; kp 0 leaves it free.
void KdtWheelSetSpring(LokdLimitID limit, KaReal kp, KaReal kd, KaReal reference);
// Stiffness of the lock spring: 1 / compliance, the largest double when rigid.
KaReal KdtWheelGetSpringKp(LokdLimitID limit);
// Writes one stop as given: position, damping and compliance (0 for a
// stiffness of the largest double, else 1 / stiffness). No ordering against
// the other stop.
void KdtWheelSetStop(LokdSingleLimitID stop, KaReal position, KaReal stiffness, KaReal damping);

// The wheel body keeps a friction-direction callback whose data points into
// the constraint record (its spin axis). This removes that callback from the
// body of every used slot whose data points into this record, so that no body
// keeps reading a record that is reset, destroyed or reused. Other callbacks
// are left alone. Null is ignored.
void KdtWheelReleaseFrictionDirection(LokdConstraintID constraint);

#endif
