/*
 * Implements the composite slip set's destruction, its copy through clone and its member-wise
 * equality.
 */
#include "api/vehicles/zktiremodelparamscompositeslip.h"

namespace Zk {

ZkTireModelParamsCompositeSlip::~ZkTireModelParamsCompositeSlip() = default;

// The copy constructor copies all 23 values and the root part; the caller deletes the result
// through the root's virtual destructor.
ZkTireModelParams *ZkTireModelParamsCompositeSlip::clone() const { return new ZkTireModelParamsCompositeSlip(*this); }

bool ZkTireModelParamsCompositeSlip::operator==(const ZkTireModelParamsCompositeSlip &o) const
{
    // Uses plain double ==, so 0.0 equals -0.0, while a NaN equals nothing, not even itself.
    return a0 == o.a0 && a1 == o.a1 && a2 == o.a2 && a3 == o.a3 && a4 == o.a4 && b3 == o.b3 && b4 == o.b4 &&
           b1 == o.b1 && c1 == o.c1 && c2 == o.c2 && c3 == o.c3 && c4 == o.c4 &&
           extraCoefficient == o.extraCoefficient && longitudinalStiffnessRatio == o.longitudinalStiffnessRatio &&
           ratedLoad == o.ratedLoad && aligningSaturation == o.aligningSaturation &&
           aligningLongitudinalCoupling == o.aligningLongitudinalCoupling && surfaceFriction == o.surfaceFriction &&
           inflationPressure == o.inflationPressure && treadWidth == o.treadWidth &&
           contactLengthFactor == o.contactLengthFactor && frictionReduction == o.frictionReduction &&
           aligningStiffness == o.aligningStiffness;
}

} // namespace Zk
