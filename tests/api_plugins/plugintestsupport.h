#ifndef TESTS_API_PLUGINS_PLUGINTESTSUPPORT_H
#define TESTS_API_PLUGINS_PLUGINTESTSUPPORT_H

#include <dlfcn.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "api/plugins/zkpluginfuncinterface.h"

// The valid test plug-in's static constructions and destructions, counted
// in this program (defined in test_pluginlibrarytable.cpp, exported to the
// plug-ins by the fixtures' CMakeLists.txt).
extern "C" {
extern int gZkTestPluginConstructions;
extern int gZkTestPluginDestructions;
// Hears what the hooked test plug-ins and the controllers plug-in do
// (defined in test_pluginmanager.cpp, exported like the counters): appends
// the event to pluginEvents() and answers false for the events listed in
// refusedPluginEvents().
bool zkTestPluginEvent(const char *event);
}

inline std::vector<std::string> &pluginEvents()
{
    static std::vector<std::string> sEvents;
    return sEvents;
}

inline std::set<std::string> &refusedPluginEvents()
{
    static std::set<std::string> sRefused;
    return sRefused;
}

// Whether the dynamic loader holds the library of path in this process (it
// is not opened by the question).
inline bool isMapped(const std::string &path)
{
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

// The full path of a test plug-in of this program's configuration, by the
// name its fixture has (tests/api_plugins/fixtures): "valid" gives
// ".../libzktestplugin_valid.so".
inline std::string testPluginPath(const char *name)
{
    return std::string(ZK_TEST_PLUGIN_DIR) + "libzktestplugin_" + name + ".so";
}

inline std::string testPluginDirectory() { return ZK_TEST_PLUGIN_DIR; }

// The plug-in manager is built elsewhere; the test plug-ins never touch the
// manager they are handed, so any object stands in for it.
inline Zk::ZkPluginSystem::ZkPluginManager &standInManager()
{
    static std::max_align_t storage[8];
    return *reinterpret_cast<Zk::ZkPluginSystem::ZkPluginManager *>(storage);
}

#endif
