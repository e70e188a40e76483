#ifndef ZKREAL_H
#define ZKREAL_H

namespace Zk {

// The class layer's real: the same double as the engine's KaReal, so arrays of
// it pass to the engine modules unchanged.
typedef double ZkReal;

} // namespace Zk

#endif
