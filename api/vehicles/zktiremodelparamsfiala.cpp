/*
 * Implements the Fiala set's destruction, clone and member-wise equality.
 */
#include "api/vehicles/zktiremodelparamsfiala.h"

namespace Zk {

ZkTireModelParamsFiala::~ZkTireModelParamsFiala() = default;

ZkTireModelParams *ZkTireModelParamsFiala::clone() const { return new ZkTireModelParamsFiala(*this); }

bool ZkTireModelParamsFiala::operator==(const ZkTireModelParamsFiala &o) const
{
    // Five plain double comparisons: -0.0 equals 0.0, and a NaN makes the sets unequal.
    return longitudinalStiffness == o.longitudinalStiffness && corneringStiffness == o.corneringStiffness &&
           frictionMax == o.frictionMax && frictionMin == o.frictionMin && aligningLength == o.aligningLength;
}

} // namespace Zk
