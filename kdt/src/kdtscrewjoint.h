#ifndef KDTSCREWJOINT_H
#define KDTSCREWJOINT_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstrainttypes.h"

// Screw joint (type 17): couples the rotation of the part body in slot 0 about
// its attachment's primary axis to the travel of the part body in slot 1 along
// its own primary axis: angular rate 0 (rad/s) - ratio x linear rate 1 (m/s)
// = differential, so `ratio` is in rad/m. Slots 2 and 3 hold the reference
// bodies. The force of the coupling is bounded by [minTorque, maxTorque].
//
// Debug configuration: a null constraint or one of another type is the fatal
// error "Invalid LokdScrewJointID detected in function "<operation>".". In both
// configurations such a handle changes nothing and the value accessors return
// 0. A NaN argument is refused with a level-12 warning; the result is then the
// current value.

// Nonzero flag: the axes are measured against the reference bodies (slots 2,
// 3); zero: against the part bodies themselves. No handle check.
void KdtScrewJointUseIndependentReferenceAxes(LokdScrewJointID screw, int flag);

KaReal KdtScrewJointGetRatio(LokdScrewJointID screw);
// Returns the previous ratio.
KaReal KdtScrewJointSetRatio(LokdScrewJointID screw, KaReal ratio);

// Ordered bounds, as the gear ratio's: a bound set past the other swaps them.
KaReal KdtScrewJointGetMaxTorque(LokdScrewJointID screw);
KaReal KdtScrewJointGetMinTorque(LokdScrewJointID screw);
KaReal KdtScrewJointSetMaxTorque(LokdScrewJointID screw, KaReal torque);
KaReal KdtScrewJointSetMinTorque(LokdScrewJointID screw, KaReal torque);

// Prescribed rate of the coupling; Set returns the previous value.
KaReal KdtScrewJointGetDifferential(LokdScrewJointID screw);
KaReal KdtScrewJointSetDifferential(LokdScrewJointID screw, KaReal differential);

#endif
