#ifndef ZKDEPENDENCY_H
#define ZKDEPENDENCY_H

#include <string>

#include "api/foundation/zkversion.h"

namespace Zk {
namespace ZkPluginSystem {

// One plug-in's need of another: the other plug-in's name and the version the
// dependent plug-in was built for. A plug-in creates its dependencies and adds
// them to its description (ZkPluginInfo::addDependency); the plug-in manager
// looks for a loaded plug-in that satisfies each (ZkPluginInfo::matches).
class ZkDependency {
public:
    // An empty name at the library's own version (5.0.2).
    ZkDependency() {}
    ZkDependency(const std::string &name, const ZkVersion &version) : mName(name), mVersion(version) {}

    const std::string &getName() const { return mName; }
    const ZkVersion &getVersion() const { return mVersion; }
    void setName(const std::string &name) { mName = name; }
    void setVersion(const ZkVersion &version) { mVersion = version; }

    // Equal names (exact, letter case counts) and equal versions.
    bool operator==(const ZkDependency &other) const;
    bool operator!=(const ZkDependency &other) const { return !(*this == other); }

private:
    std::string mName;
    ZkVersion mVersion;
};

} // namespace ZkPluginSystem
} // namespace Zk

#endif
