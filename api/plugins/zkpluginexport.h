#ifndef ZKPLUGINEXPORT_H
#define ZKPLUGINEXPORT_H

#include <string>

#include "api/plugins/zkpluginfuncinterface.h"
#include "api/plugins/zkplugininfo.h"

// For plug-in libraries only (the library itself defines none of these): the
// four entry points a plug-in library defines, as plain unmangled functions
// with default visibility, so that the library table finds them by name.
// Including this header lets the compiler check the plug-in's definitions:
//
//   #include "api/plugins/zkpluginexport.h"
//   using namespace Zk::ZkPluginSystem;
//   ZK_PLUGIN_EXPORT int GetZkPluginSystemVersion() { return kZkPluginSystemVersion; }
//   ZK_PLUGIN_EXPORT bool GetPluginInfo(ZkPluginInfo &info) { info.setName("example"); return true; }
//   ...
//
// The entry points exchange library classes by reference, so a plug-in is
// built with the same compiler as the library and links against the library
// of the host's configuration: Zk5 for a host linked against Zk5, Zk5d (with
// the same sanitizer flags) for one linked against Zk5d. A plug-in of the
// other configuration would bring a second library, with a second manager,
// into the process.
//
// A plug-in's library is released when it agrees to be unloaded. A plug-in
// whose code lives on in objects the host holds (plug-in controllers made
// through its registered creators) must not agree while they are alive: its
// "UninitialisePlugin" unregisters its creators and returns false when
// ZkControllerFactory::unregisterController refuses (see zkpluginmanager.h).
//
// A plug-in that is to leave the process when it is unloaded must define no
// unique symbols (static data of templates, static variables of inline
// functions), which the loader never unloads: compile it with -fno-gnu-unique.
#define ZK_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

ZK_PLUGIN_EXPORT int GetZkPluginSystemVersion();
ZK_PLUGIN_EXPORT bool GetPluginInfo(Zk::ZkPluginSystem::ZkPluginInfo &info);
ZK_PLUGIN_EXPORT bool InitializePlugin(Zk::ZkPluginSystem::ZkPluginManager &manager, int argc, char **argv,
                                       std::string *error);
ZK_PLUGIN_EXPORT bool UninitialisePlugin(Zk::ZkPluginSystem::ZkPluginManager &manager, std::string *error);

#endif
