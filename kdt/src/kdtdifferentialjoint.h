#ifndef KDTDIFFERENTIALJOINT_H
#define KDTDIFFERENTIALJOINT_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstrainttypes.h"

// Differential (type 22): ties the axes of the part bodies in slots 0, 1 and 2
// so that sum of ratio_i x position_i + differentialReferencePosition stays
// zero (and the rates likewise): with ratios (1, 1, -2) the carrier in slot 2
// turns at the mean of the two outputs. Each axis is the primary axis of its
// slot's attachment frame, measured against the reference body of slot 3 + i.
// The torque of the coupling is bounded by [minTorque, maxTorque]. A positional
// differential (`positional` set in the record by its owner) removes its drift
// with the time constant `positionOffsetMeanLifeTime` (s).
//
// Debug configuration: a null constraint or one of another type is the fatal
// error "Invalid LokdDifferentialJointID detected in function "<operation>".".
// In both configurations such a handle changes nothing and the value accessors
// return 0. A NaN argument is refused with a level-12 warning.

// Nonzero flag: the axes are measured against the reference bodies (slots 3,
// 4, 5); zero: against the part bodies themselves. No handle check.
void KdtDifferentialJointUseIndependentReferenceAxes(LokdDifferentialJointID differential, int flag);
// Re-measures the three axis positions as the rows do and sets the offset so
// that the present configuration satisfies the coupling. No handle check.
void KdtDifferentialJointResetPositions(LokdDifferentialJointID differential);

// Ratio i, 0 <= i < 3. Another index: 0, and in the debug configuration the
// assertion "i>=0 && i < 3".
KaReal KdtDifferentialJointGetRatio(LokdDifferentialJointID differential, int i);
// Sets the three ratios (any NaN refuses all three).
void KdtDifferentialJointSetRatios(LokdDifferentialJointID differential, KaReal r0, KaReal r1, KaReal r2);

// Ordered bounds, as the gear ratio's: a bound set past the other swaps them.
KaReal KdtDifferentialJointGetMaxTorque(LokdDifferentialJointID differential);
KaReal KdtDifferentialJointGetMinTorque(LokdDifferentialJointID differential);
KaReal KdtDifferentialJointSetMaxTorque(LokdDifferentialJointID differential, KaReal torque);
KaReal KdtDifferentialJointSetMinTorque(LokdDifferentialJointID differential, KaReal torque);

#endif
