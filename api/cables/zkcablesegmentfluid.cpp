#include "api/cables/zkcablesegmentfluid.h"

namespace Zk {

ZkFluidInteractionForceFn cableSegmentFluidForceFn() { return nullptr; }

} // namespace Zk
