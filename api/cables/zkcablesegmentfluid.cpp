/*
 * Returns the fluid interaction force function declared in zkfluidforces.h for cable segments to
 * use.
 */
#include "api/cables/zkcablesegmentfluid.h"

#include "api/fluids/zkfluidforces.h"

namespace Zk {

ZkFluidInteractionForceFn cableSegmentFluidForceFn() { return ZkAddCableSegmentFluidInteractionForce; }

} // namespace Zk
