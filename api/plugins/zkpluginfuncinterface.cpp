/*
 * Validates a plug-in's entry points: its version must equal kZkPluginSystemVersion exactly, since
 * both bounds are that constant.
 */
#include "api/plugins/zkpluginfuncinterface.h"

namespace Zk {
namespace ZkPluginSystem {

bool ZkPluginFuncInterface::isValid() const
{
    const int version = getPluginSystemVersion();
    return version >= kZkPluginSystemVersion && version <= kZkPluginSystemVersion && mInfo && mInitialize &&
           mUninitialize;
}

} // namespace ZkPluginSystem
} // namespace Zk
