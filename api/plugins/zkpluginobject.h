#ifndef ZKPLUGINOBJECT_H
#define ZKPLUGINOBJECT_H

#include "api/foundation/zkmemory.h"

namespace Zk {
namespace ZkPluginSystem {

// The base of the objects that plug-ins publish in the plug-in manager's
// pool (ZkPluginManager::addObject), for one another and for the host. The
// pool keeps plain pointers and never deletes them. No state: copies carry
// nothing.
class ZkPluginObject {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkPluginObject() {}
    ZkPluginObject(const ZkPluginObject &) {}
    ZkPluginObject &operator=(const ZkPluginObject &) { return *this; }
    virtual ~ZkPluginObject() {}
};

} // namespace ZkPluginSystem
} // namespace Zk

#endif
