#ifndef KDTBCLCOUPLING_H
#define KDTBCLCOUPLING_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstraint.h"

// Rows of the coupling joints: gear ratio, screw joint, differential and
// winch (their builders, KdtBclAddGearRatio and the others, are declared with
// every builder in kdt/src/kdtrowbuilders.h), and the axis measurement that
// their builders share with the position resets of the accessors.
//
// An axis is the primary axis (row 0) of a part slot's world frame Wp,
// measured against a reference slot's frame Wq:
//   angular: the angle atan2(Wq.2 . Wp.1, Wq.2 . Wp.2) of Wq's normal axis in
//            the plane of Wp's secondary and normal axes, i.e. the turn of Wp
//            about its primary axis relative to Wq (radians), continued
//            across whole turns from its previous value;
//   linear:  (ap - aq) . Wp.0, the travel of p's attachment along its axis (m).
// A coupling's velocity row holds sum of ratio_i x (Wp_i.0 . vp_i - Wq_i.0 .
// vq_i) at its target, with the part and reference rates taken in the linear
// or angular columns the axis chooses.

// Measures the axis of part slot p against reference slot q from world
// frames; `*result` holds the previous value on entry (the reference from
// which an angle is continued) and the measurement on return.
void KdtBclMeasureCouplingAxis(const KaMatrix4 *frames, KaReal *result, int partSlot, int referenceSlot,
                               int angular);

// Gear ratio: partReferencePosition[0] from slots 0 and 2 when slot 0 has a
// solver body, [1] from slots 1 and 3 when slot 1 has one. `header` is the
// bclH of a gear ratio record.
void KdtBclMeasureGearRatioPositions(LokdBclHeader *header);
// Differential: partReferencePosition[i] from slots i and 3 + i for each part
// slot with a solver body.
void KdtBclMeasureDifferentialPositions(LokdBclHeader *header);
// Winch: when slot 0 has a solver body, firstPartReferencePosition = minus the
// drum's angle (continued from its previous value) for an angular drum, or
// (a3 - a0) . W0.0 for a sliding one, always against slot 3.
void KdtBclMeasureWinchDrumPosition(LokdBclHeader *header);

#endif
