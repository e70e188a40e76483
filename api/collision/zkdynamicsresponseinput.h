#ifndef ZKDYNAMICSRESPONSEINPUT_H
#define ZKDYNAMICSRESPONSEINPUT_H

#include "api/foundation/zkclasstype.h"
#include "api/foundation/zkmemory.h"

namespace Zk {

// What a collision response hands to intersect subscribers with a touching
// pair (ZkDynamicsContactInput for pairs with dynamics contacts).
class ZkDynamicsResponseInput {
    ZK_DECLARE_ROOT_CLASS_TYPE(ZkDynamicsResponseInput, 318)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    virtual ~ZkDynamicsResponseInput() {}
};

} // namespace Zk

#endif
