#ifndef ZKPLUGINLIBRARY_H
#define ZKPLUGINLIBRARY_H

#include <string>

#include "api/foundation/zkmemory.h"
#include "api/plugins/zkpluginfuncinterface.h"
#include "platform/pllibrary.h"

namespace Zk {
namespace ZkPluginSystem {

// The library table's record of one path (internal to the library): the
// opened library, the plug-in's entry points and the number of loads not yet
// balanced by an unload. A record is static when it opened no library and
// holds a valid interface: that of a plug-in registered in the process.
//
// Deleting a record deletes the interface only when the record created it
// (for a library it opened); a static plug-in's interface belongs to its
// registrant. Deleting a record never closes its library.
class ZkPluginLibrary {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // No library, count 0; functions, which may be null, are not owned.
    ZkPluginLibrary(const std::string &path, ZkPluginFuncInterface *functions);
    ~ZkPluginLibrary();

    // The key, compared exactly (letter case counts).
    const std::string &getPath() const { return mPath; }
    // The opened library; null when none is open.
    PlLibrary getModule() const { return mModule; }
    // Null when there are none.
    ZkPluginFuncInterface *getFunctions() const { return mFunctions; }
    int getReferenceCount() const { return mReferences; }
    bool isStatic() const;

private:
    friend class ZkPluginLibraryTable;

    ZkPluginLibrary(const ZkPluginLibrary &) = delete;
    ZkPluginLibrary &operator=(const ZkPluginLibrary &) = delete;

    // Replaces the interface with one the record owns.
    void adoptFunctions(ZkPluginFuncInterface *functions);

    std::string mPath;
    PlLibrary mModule = nullptr;
    ZkPluginFuncInterface *mFunctions = nullptr;
    bool mOwnsFunctions = false;
    int mReferences = 0;
};

} // namespace ZkPluginSystem
} // namespace Zk

#endif
