#include "api/collision/zkframeregisterallinteractions.h"

#include "kcd/src/convex/ixallpairinteractions.h"

namespace Zk {

void ZkFrameRegisterAllInteractions(ZkFrame *)
{
    LokcRegisterAllPairInteractions();
}

} // namespace Zk
