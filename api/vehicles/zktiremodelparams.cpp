/*
 * Defines the root set's destructor and a clone that always returns null.
 */
#include "api/vehicles/zktiremodelparams.h"

namespace Zk {

ZkTireModelParams::~ZkTireModelParams() = default;

ZkTireModelParams *ZkTireModelParams::clone() const { return nullptr; }

} // namespace Zk
