/*
 * Gives each manager listener its bookkeeping and neutral defaults: construction registers it with
 * the manager, destruction unregisters it, and the hooks report nothing and never veto.
 */
#include "api/plugins/zkpluginmanagerlistener.h"

#include "api/plugins/zkpluginmanager.h"

namespace Zk {
namespace ZkPluginSystem {

ZkPluginManagerListener::ZkPluginManagerListener() { ZkPluginManager::instance()->addListener(this); }

ZkPluginManagerListener::~ZkPluginManagerListener()
{
    // currentInstance rather than instance, so a listener destroyed before any manager exists or
    // after its end does not create a new one.
    if (ZkPluginManager *manager = ZkPluginManager::currentInstance())
        manager->removeListener(this);
}

void ZkPluginManagerListener::pluginError(const std::string &, const ZkPluginInfo *, const std::string &) {}

bool ZkPluginManagerListener::aboutToInitialise(const ZkPluginInfo &) { return true; }

bool ZkPluginManagerListener::aboutToUninitialise(const ZkPluginInfo &) { return true; }

void ZkPluginManagerListener::objectAdded(ZkPluginObject *) {}

void ZkPluginManagerListener::objectRemoved(ZkPluginObject *) {}

void ZkPluginManagerListener::pluginsChanged() {}

} // namespace ZkPluginSystem
} // namespace Zk
