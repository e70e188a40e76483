/*
 * Dependencies compare names as exact strings and versions through ZkVersion::compare on all three
 * numbers.
 */
#include "api/plugins/zkdependency.h"

namespace Zk {
namespace ZkPluginSystem {

bool ZkDependency::operator==(const ZkDependency &other) const
{
    return mName == other.mName && ZkVersion::compare(mVersion, other.mVersion) == 0;
}

} // namespace ZkPluginSystem
} // namespace Zk
