#ifndef ZKACCEPTNOTIFICATIONBASE_H
#define ZKACCEPTNOTIFICATIONBASE_H

#include "api/foundation/zkmemory.h"

namespace Zk {

class ZkIntersectResult;

// A predicate over intersect results that an intersect-subscriber entry may
// carry: the entry hears of a result only when accept answers true (for
// example, when one of the pair's two entities belongs to a given assembly).
class ZkAcceptNotificationBase {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    virtual ~ZkAcceptNotificationBase();
    // Whether the subscriber is to hear of result.
    virtual bool accept(ZkIntersectResult *result) = 0;
    // A new heap copy of this predicate (deleted by its new holder); null when
    // memory runs out.
    virtual ZkAcceptNotificationBase *clone() = 0;
};

} // namespace Zk

#endif
