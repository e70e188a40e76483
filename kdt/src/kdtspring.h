#ifndef KDTSPRING_H
#define KDTSPRING_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstrainttypes.h"

// Three constraints on the distance or the angle between two attachments.
// Creation and reset are in kdtconstrainttypes.h.
//
// Spring: its one limit is the distance between the attachment points; the
// limit's lock spring is the spring (lock position = natural length, lock
// spring stiffness and damping, lock force bound = largest spring force).
// Distance joint: keeps the attachment points no farther apart than a set
// distance (a rope: it pulls, never pushes). Cone limit: keeps the angle
// between the two primary axes within a half angle.
//
// Every setter refuses a value that is not finite: the warning "<setter>:
// refused a value that is not finite; nothing changed.\n" (kdtfinite.h), in
// both configurations, after the handle check and before the others.
//
// Handle checks, in both configurations a null constraint or one of another
// type is refused (setters change nothing, getters return 0); the debug
// configuration reports it as a fatal error with the operation's name in
// double quotes: "Invalid LokdSpringID detected in function %s.\n",
// "Invalid LokdDistanceID detected in %s().\n" or "Invalid LokdConeLimitID
// detected in function %s.\n".

// --- spring ------------------------------------------------------------------

// Natural length (m). A negative length is refused: a fatal error in the debug
// configuration ("KdtSpringSetNaturalLength: NewNaturalLength is negative.\n"),
// a level-12 warning with the same text in the release configuration.
void KdtSpringSetNaturalLength(LokdSpringID spring, KaReal length);
// Natural length (m); 0 for a null constraint or another type, without a message.
KaReal KdtSpringGetNaturalLength(LokdSpringID spring);
// Stiffness (N/m); the largest double makes the spring rigid. k <= 0 (or NaN)
// is refused: fatal "NewStiffness must be larger than 0.\n" in the debug
// configuration, a level-12 warning in the release configuration.
void KdtSpringSetStiffness(LokdSpringID spring, KaReal k);
// Stiffness (N/m); the largest double for a rigid spring.
KaReal KdtSpringGetStiffness(LokdSpringID spring);
// Damping (N s/m). A negative one is stored; the debug configuration warns at
// level 0 that the system is probably unstable.
void KdtSpringSetDamping(LokdSpringID spring, KaReal d);
KaReal KdtSpringGetDamping(LokdSpringID spring);
// Largest force (N) the spring pulls with; the push bound stays. A negative
// force is refused: fatal "maxForce is negative.\n" in the debug configuration,
// a level-12 warning in the release configuration.
void KdtSpringSetMaxSpringForce(LokdSpringID spring, KaReal f);
KaReal KdtSpringGetMaxSpringForce(LokdSpringID spring);
// Length (m) between the attachment points as the last step measured it.
KaReal KdtSpringGetLenght(LokdSpringID spring);

// --- distance joint ----------------------------------------------------------

// Distance (m) the attachment points are kept within.
void KdtDistanceSetDistance(LokdDistanceID joint, KaReal distance);
KaReal KdtDistanceGetDistance(LokdDistanceID joint);

// --- cone limit --------------------------------------------------------------

// Half angle (rad) of the cone; its cosine is kept with it.
void KdtConeLimitSetConeHalfAngle(LokdConeLimitID cone, KaReal angle);
KaReal KdtConeLimitGetConeHalfAngle(LokdConeLimitID cone);
// Stiffness (N m/rad); the largest double is rigid.
void KdtConeLimitSetStiffness(LokdConeLimitID cone, KaReal k);
KaReal KdtConeLimitGetStiffness(LokdConeLimitID cone);
// Damping (N m s/rad).
void KdtConeLimitSetDamping(LokdConeLimitID cone, KaReal d);
KaReal KdtConeLimitGetDamping(LokdConeLimitID cone);

#endif
