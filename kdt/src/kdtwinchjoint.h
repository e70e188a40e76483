#ifndef KDTWINCHJOINT_H
#define KDTWINCHJOINT_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstrainttypes.h"

// Winch (type 18): a drum, the part body in slot 0 turning (or sliding) along
// its attachment's primary axis against the reference in slot 3, pays a cable
// out or in between the attachments of slots 1 and 2. The cable length
// `distance` (m) follows the drum: distance = (drum position + offset) x ratio
// for a positional winch (the default), or changes by -(drum rate +
// differential) x ratio x h each step otherwise; it stays within
// [minDistance, maxDistance], where the drum is stopped. `ratio` is cable
// length per unit of drum motion (m/rad for an angular drum). The cable's
// tension is bounded by maxTorque and its push by minTorque (both >= 0).
//
// Debug configuration: a null constraint or one of another type is the fatal
// error "Invalid LokdWinchJointID detected in function "<operation>".". In both
// configurations such a handle changes nothing and the value accessors return
// 0. A NaN argument is refused with a level-12 warning; the result is then the
// current value.

// Nonzero flag: the drum is measured against the reference body of slot 3;
// zero: against the drum body itself (slot 0). No handle check.
void KdtWinchJointUseIndependentReferenceAxes(LokdWinchJointID winch, int flag);

KaReal KdtWinchJointGetRatio(LokdWinchJointID winch);
// Sets the ratio and moves the offset so that the present drum position gives
// the present distance (the offset is -drum position for a ratio of 0).
// Returns the previous ratio.
KaReal KdtWinchJointSetRatio(LokdWinchJointID winch, KaReal ratio);

// Tension bound and push bound of the cable. A setter stores only a positive
// value and returns it; otherwise the bound is unchanged and returned.
KaReal KdtWinchJointGetMaxTorque(LokdWinchJointID winch);
KaReal KdtWinchJointGetMinTorque(LokdWinchJointID winch);
KaReal KdtWinchJointSetMaxTorque(LokdWinchJointID winch, KaReal torque);
KaReal KdtWinchJointSetMinTorque(LokdWinchJointID winch, KaReal torque);

// Prescribed payout rate (drum units per second); Set returns the previous one.
KaReal KdtWinchJointGetDifferential(LokdWinchJointID winch);
KaReal KdtWinchJointSetDifferential(LokdWinchJointID winch, KaReal differential);

// Re-measures the drum position (only while slot 0 holds a dynamic body in an
// enabled winch), sets the cable length (m) and the offset that makes the
// drum position give it. Returns the previous distance.
KaReal KdtWinchJointSetDistance(LokdWinchJointID winch, KaReal distance);
KaReal KdtWinchJointGetDistance(LokdWinchJointID winch);

// Range of the cable length (m); setters return the previous value.
KaReal KdtWinchJointSetMaxDistance(LokdWinchJointID winch, KaReal distance);
KaReal KdtWinchJointSetMinDistance(LokdWinchJointID winch, KaReal distance);
KaReal KdtWinchJointGetMaxDistance(LokdWinchJointID winch);
KaReal KdtWinchJointGetMinDistance(LokdWinchJointID winch);

#endif
