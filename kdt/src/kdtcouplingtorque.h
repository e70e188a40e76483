#ifndef KDTCOUPLINGTORQUE_H
#define KDTCOUPLINGTORQUE_H

#include "kaglobals/include/katypes.h"

// The ordered torque bounds shared by the gear ratio, the screw joint and the
// differential (not part of the interface). Setting one bound past the other
// swaps roles so that min <= max always holds: the new value becomes the bound
// it was given for only when it does not cross the other one.

// maxTorque = x when x >= min; else max = the old min, min = x. Returns the
// previous maximum, or the previous minimum when the bounds swapped.
inline KaReal KdtCouplingSetMaxTorque(KaReal &minTorque, KaReal &maxTorque, KaReal x)
{
    if (!(x < minTorque)) {
        const KaReal previous = maxTorque;
        maxTorque = x;
        return previous;
    }
    const KaReal previous = minTorque;
    maxTorque = minTorque;
    minTorque = x;
    return previous;
}

// minTorque = x when x <= max; else min = the old max, max = x. Returns the
// previous minimum, or the previous maximum when the bounds swapped.
inline KaReal KdtCouplingSetMinTorque(KaReal &minTorque, KaReal &maxTorque, KaReal x)
{
    if (!(x > maxTorque)) {
        const KaReal previous = minTorque;
        minTorque = x;
        return previous;
    }
    const KaReal previous = maxTorque;
    minTorque = maxTorque;
    maxTorque = x;
    return previous;
}

#endif
