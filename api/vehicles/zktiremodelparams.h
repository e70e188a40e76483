#ifndef ZKTIREMODELPARAMS_H
#define ZKTIREMODELPARAMS_H

#include "api/foundation/zkclasstype.h"
#include "api/foundation/zkmemory.h"

namespace Zk {

// The root of the tire model parameter sets that a contact material may hold:
// the class of the set names the tire model a wheel on that material uses.
// The root holds nothing; each model's set derives from it and clones itself.
class ZkTireModelParams {
    ZK_DECLARE_ROOT_CLASS_TYPE(ZkTireModelParams, 355)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkTireModelParams() = default;
    ZkTireModelParams(const ZkTireModelParams &) = default;
    ZkTireModelParams &operator=(const ZkTireModelParams &) = default;
    virtual ~ZkTireModelParams();

    // A new set of the same class with the same values, owned by the caller.
    // The root names no model: null.
    virtual ZkTireModelParams *clone() const;
};

} // namespace Zk

#endif
