/*
 * Out-of-line destructors and per-kind clones for the pressure-sinkage sets. The root's clone is
 * null; each law's clone copy-constructs a heap object of its own kind, which the caller owns.
 */
#include "api/vehicles/zkpressuresinkageparams.h"

namespace Zk {

ZkPressureSinkageParams::~ZkPressureSinkageParams() = default;
// Callers cloning through the root type get null and must check for it.
ZkPressureSinkageParams *ZkPressureSinkageParams::clone() const { return nullptr; }

ZkPressureSinkageParamsBekker::~ZkPressureSinkageParamsBekker() = default;
// The copy constructor keeps the dynamic kind and its coefficients.
ZkPressureSinkageParams *ZkPressureSinkageParamsBekker::clone() const { return new ZkPressureSinkageParamsBekker(*this); }

ZkPressureSinkageParamsMuskeg::~ZkPressureSinkageParamsMuskeg() = default;
ZkPressureSinkageParams *ZkPressureSinkageParamsMuskeg::clone() const { return new ZkPressureSinkageParamsMuskeg(*this); }

ZkPressureSinkageParamsSnow::~ZkPressureSinkageParamsSnow() = default;
ZkPressureSinkageParams *ZkPressureSinkageParamsSnow::clone() const { return new ZkPressureSinkageParamsSnow(*this); }

ZkPressureSinkageParamsWong::~ZkPressureSinkageParamsWong() = default;
ZkPressureSinkageParams *ZkPressureSinkageParamsWong::clone() const { return new ZkPressureSinkageParamsWong(*this); }

ZkPressureSinkageParamsReece::~ZkPressureSinkageParamsReece() = default;
ZkPressureSinkageParams *ZkPressureSinkageParamsReece::clone() const { return new ZkPressureSinkageParamsReece(*this); }

} // namespace Zk
