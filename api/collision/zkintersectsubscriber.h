#ifndef ZKINTERSECTSUBSCRIBER_H
#define ZKINTERSECTSUBSCRIBER_H

#include "api/foundation/zkmemory.h"

namespace Zk {

class ZkDynamicsResponseInput;
class ZkIntersectResult;

// What happened to a pair of collision geometries in a step. The universe
// names this type eIntersectEventType.
enum ZkIntersectEventType {
    kIntersectStillTouching = 0,    // a staying pair that touches
    kIntersectFrozenPair = 1,       // a staying pair whose two models are frozen (not tested)
    kIntersectNewTouching = 2,      // a pair that touches for the first time
    kIntersectStoppedTouching = 3,  // a pair that touched and no longer does
};

// A listener of intersect events; the universe names this type
// IntersectSubscriber. Subscribers are not owned by the lists that call them
// and must outlive their registration. The result (and input) are valid only
// during the call.
class ZkIntersectSubscriber {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    virtual ~ZkIntersectSubscriber() {}
    // Event 3.
    virtual void notifyDisjoint(ZkIntersectEventType event, ZkIntersectResult *result) = 0;
    // Events 0, 1 and 2; input is null for event 1 and the pair's dynamics
    // contacts (a ZkDynamicsContactInput) for 0 and 2.
    virtual void notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *result,
                                 ZkDynamicsResponseInput *input) = 0;
};

} // namespace Zk

#endif
