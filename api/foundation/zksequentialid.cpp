/*
 * Instantiates the ZkSequentialID generator here, to match the header's extern template
 * declaration.
 */
#include "api/foundation/zksequentialid.h"

namespace Zk {

template class ZkSequentialIDGenerator<ZkSequentialID>;

} // namespace Zk
