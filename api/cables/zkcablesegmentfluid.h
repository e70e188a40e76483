#ifndef ZKCABLESEGMENTFLUID_H
#define ZKCABLESEGMENTFLUID_H

#include "api/collision/zkcollisiongeometry.h"

namespace Zk {

// The fluid force function of a cable segment's capsule (buoyancy and drag
// of a segment lying between its part and the previous one).
ZkFluidInteractionForceFn cableSegmentFluidForceFn();

} // namespace Zk

#endif
