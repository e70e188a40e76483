#ifndef TESTS_API_PLUGINS_PLUGINTESTSUPPORT_H
#define TESTS_API_PLUGINS_PLUGINTESTSUPPORT_H

#include <cstddef>
#include <string>

#include "api/plugins/zkpluginfuncinterface.h"

// The valid test plug-in's static constructions and destructions, counted
// in this program (defined in test_pluginlibrarytable.cpp, exported to the
// plug-ins by the fixtures' CMakeLists.txt).
extern "C" {
extern int gZkTestPluginConstructions;
extern int gZkTestPluginDestructions;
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
