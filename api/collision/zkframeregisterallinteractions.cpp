#include "api/collision/zkframeregisterallinteractions.h"

#include "api/collision/zkdistance.h"

#include "kcd/src/convex/ixallpairinteractions.h"

namespace Zk {

void ZkFrameRegisterAllInteractions(ZkFrame *)
{
    LokcRegisterAllPairInteractions();
    // The registrars above rewrite whole table elements, distance functions
    // included: the next distance query registers those again.
    _resetDistanceRegistration();
}

} // namespace Zk
