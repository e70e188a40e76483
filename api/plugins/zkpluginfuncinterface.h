#ifndef ZKPLUGINFUNCINTERFACE_H
#define ZKPLUGINFUNCINTERFACE_H

#include <string>

#include "api/foundation/zkmemory.h"

namespace Zk {
namespace ZkPluginSystem {

class ZkPluginInfo;
class ZkPluginManager;

// The plug-in system's version; a plug-in whose "GetZkPluginSystemVersion"
// returns any other number is not accepted.
constexpr int kZkPluginSystemVersion = 0x01000000;

// The four entry points of a plug-in, as the plug-in manager calls them:
// - "GetZkPluginSystemVersion": must return kZkPluginSystemVersion;
// - "GetPluginInfo": fills in the description, whose path and static flag
//   the manager has set (at least a non-empty name); its result is ignored;
// - "InitializePlugin": gets the manager, the host's argc and argv unchanged
//   and an empty error text; true on success, false with the text written;
// - "UninitialisePlugin": gets the manager and a null error text (which it
//   must not write through); true when it agrees to be unloaded and has
//   released its resources, false to stop the unload.
typedef int (*ZkPluginSystemVersionFn)();
typedef bool (*ZkPluginInfoFn)(ZkPluginInfo &info);
typedef bool (*ZkPluginInitializeFn)(ZkPluginManager &manager, int argc, char **argv, std::string *error);
typedef bool (*ZkPluginUninitializeFn)(ZkPluginManager &manager, std::string *error);

// The entry points of one plug-in: looked up in its library by the library
// table, or handed over by the code that registers a static plug-in. Any
// pointer may be null; the calls then return 0 or false.
class ZkPluginFuncInterface {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkPluginFuncInterface() {}
    ZkPluginFuncInterface(ZkPluginSystemVersionFn version, ZkPluginInfoFn info, ZkPluginInitializeFn initialize,
                          ZkPluginUninitializeFn uninitialize)
        : mVersion(version), mInfo(info), mInitialize(initialize), mUninitialize(uninitialize)
    {
    }
    ~ZkPluginFuncInterface() {}

    // The version entry point's result; 0 when there is none.
    int getPluginSystemVersion() const { return mVersion ? mVersion() : 0; }
    // Each calls its entry point and returns its result; false when there is none.
    bool getPluginInfo(ZkPluginInfo &info) const { return mInfo ? mInfo(info) : false; }
    bool initialize(ZkPluginManager &manager, int argc, char **argv, std::string *error) const
    {
        return mInitialize ? mInitialize(manager, argc, argv, error) : false;
    }
    bool uninitialize(ZkPluginManager &manager, std::string *error) const
    {
        return mUninitialize ? mUninitialize(manager, error) : false;
    }

    // True when the version entry point returns kZkPluginSystemVersion and
    // the information, initialisation and uninitialisation entry points are
    // all present. Calls the version entry point.
    bool isValid() const;
    // True when all four pointers are null.
    bool isEmpty() const { return !mVersion && !mInfo && !mInitialize && !mUninitialize; }
    // True when at least one pointer is present.
    bool isComplete() const { return !isEmpty(); }

private:
    ZkPluginSystemVersionFn mVersion = nullptr;
    ZkPluginInfoFn mInfo = nullptr;
    ZkPluginInitializeFn mInitialize = nullptr;
    ZkPluginUninitializeFn mUninitialize = nullptr;
};

} // namespace ZkPluginSystem
} // namespace Zk

#endif
