/*
 * Out-of-line destructors and clones for the shearing sets: the root's clone is null, and each
 * law's clone copies itself into a caller-owned heap object.
 */
#include "api/vehicles/zkshearingparams.h"

namespace Zk {

ZkShearingParams::~ZkShearingParams() = default;
// A root object carries no law to copy.
ZkShearingParams *ZkShearingParams::clone() const { return nullptr; }

ZkShearingParamsExponential::~ZkShearingParamsExponential() = default;
ZkShearingParams *ZkShearingParamsExponential::clone() const { return new ZkShearingParamsExponential(*this); }

ZkShearingParamsHump::~ZkShearingParamsHump() = default;
ZkShearingParams *ZkShearingParamsHump::clone() const { return new ZkShearingParamsHump(*this); }

ZkShearingParamsWong::~ZkShearingParamsWong() = default;
ZkShearingParams *ZkShearingParamsWong::clone() const { return new ZkShearingParamsWong(*this); }

} // namespace Zk
