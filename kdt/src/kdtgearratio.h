#ifndef KDTGEARRATIO_H
#define KDTGEARRATIO_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstrainttypes.h"

// Gear ratio (type 16): couples the axis of the part body in slot 0 to that of
// slot 1 so that position 0 + ratio x position 1 + differentialReferencePosition
// stays zero (and the rates likewise). Each axis is the primary axis of its
// slot's attachment frame, a rotation (radians) or a translation (metres) by
// `motionAngular`; slots 2 and 3 hold the reference bodies the axes are
// measured against. The torque (or force on a translational axis) of the
// coupling is bounded by [minTorque, maxTorque] (N m or N). A positional gear
// (`positional` set in the record by its owner) also removes its drift with the
// time constant `positionOffsetMeanLifeTime` (s), outside a dead band of
// half-width `backlash`.
//
// Debug configuration: a null constraint or one of another type is the fatal
// error "Invalid LokdGearRatioID detected in function "<operation>".". In both
// configurations such a handle changes nothing and the value accessors return
// 0. A NaN argument is refused with a level-12 warning; the result is then the
// current value.

// Nonzero flag: the axes are measured against the reference bodies (slots 2,
// 3); zero: against the part bodies themselves (slots 0, 1). No handle check.
void KdtGearRatioUseIndependentReferenceAxes(LokdGearRatioID gear, int flag);
// Re-measures both axis positions as the rows do and sets the offset so that
// the present configuration satisfies the coupling exactly. No handle check.
void KdtGearRatioResetPositions(LokdGearRatioID gear);

KaReal KdtGearRatioGetRatio(LokdGearRatioID gear);
// Returns the previous ratio.
KaReal KdtGearRatioSetRatio(LokdGearRatioID gear, KaReal ratio);

// Bounds of the coupling's torque. A setter that would cross the other bound
// swaps them: SetMaxTorque(x) with x below minTorque makes [x, previous min]
// and returns the previous minimum; otherwise it returns the previous maximum.
// SetMinTorque mirrors it.
KaReal KdtGearRatioGetMaxTorque(LokdGearRatioID gear);
KaReal KdtGearRatioGetMinTorque(LokdGearRatioID gear);
KaReal KdtGearRatioSetMaxTorque(LokdGearRatioID gear, KaReal torque);
KaReal KdtGearRatioSetMinTorque(LokdGearRatioID gear, KaReal torque);

// Prescribed rate of the coupling equation (rad/s or m/s); a positional gear
// also advances its offset by it each step. Set returns the previous value.
KaReal KdtGearRatioGetDifferential(LokdGearRatioID gear);
KaReal KdtGearRatioSetDifferential(LokdGearRatioID gear, KaReal differential);

#endif
