#ifndef ZKPLUGINMANAGERLISTENER_H
#define ZKPLUGINMANAGERLISTENER_H

#include <string>

#include "api/foundation/zkmemory.h"

namespace Zk {
namespace ZkPluginSystem {

class ZkPluginInfo;
class ZkPluginObject;

// A listener of the plug-in manager: hears its errors and changes and may
// veto the initialisation or the uninitialisation of a plug-in. Every
// listener is asked, also after one has refused; the operation goes on only
// when none refused.
//
// Constructing a listener adds it to ZkPluginManager::instance() (creating
// the manager when needed); destroying it removes it from the manager, when
// one exists. Listeners must not add or remove listeners or objects from
// inside a notification.
class ZkPluginManagerListener {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkPluginManagerListener();
    virtual ~ZkPluginManagerListener() = 0;

    // A plug-in failed: the path it was loaded from, its description (null
    // when it failed before one was read) and the message. Nothing by default.
    virtual void pluginError(const std::string &path, const ZkPluginInfo *info, const std::string &message);
    // May the plug-in be initialised (asked when its description was read)?
    // A refusal keeps it out without an error report. True by default.
    virtual bool aboutToInitialise(const ZkPluginInfo &info);
    // May the plug-in be uninitialised? A refusal stops the unload. True by
    // default.
    virtual bool aboutToUninitialise(const ZkPluginInfo &info);
    // An object entered the pool; one is about to leave it (still in the
    // pool during the call). Nothing by default.
    virtual void objectAdded(ZkPluginObject *object);
    virtual void objectRemoved(ZkPluginObject *object);
    // The initialised plug-ins may have changed (after every load and every
    // unload). Nothing by default.
    virtual void pluginsChanged();

private:
    ZkPluginManagerListener(const ZkPluginManagerListener &) = delete;
    ZkPluginManagerListener &operator=(const ZkPluginManagerListener &) = delete;
};

} // namespace ZkPluginSystem
} // namespace Zk

#endif
