#include "api/cables/zkcableintersectsub.h"

namespace Zk {

void ZkCableIntersectSub::registerWith(ZkUniverse *universe)
{
    if (!universe)
        return;
    universe->addIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, kIntersectNewTouching,
                                     this, 0);
    universe->addIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart,
                                     kIntersectStillTouching, this, 0);
}

void ZkCableIntersectSub::unregisterFrom(ZkUniverse *universe)
{
    if (!universe)
        return;
    universe->removeIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, kIntersectNewTouching,
                                        this);
    universe->removeIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart,
                                        kIntersectStillTouching, this);
}

void ZkCableIntersectSub::notifyIntersect(ZkUniverse::eIntersectEventType, ZkIntersectResult *,
                                          ZkDynamicsResponseInput *)
{
}

} // namespace Zk
