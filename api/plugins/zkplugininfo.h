#ifndef ZKPLUGININFO_H
#define ZKPLUGININFO_H

#include <string>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkversion.h"
#include "api/plugins/zkdependency.h"

namespace Zk {
namespace ZkPluginSystem {

class ZkPluginManager;

// What a plug-in says of itself. The plug-in manager creates the description
// with the path the plug-in was loaded from (":/" and the name for a plug-in
// registered in the process, a static one) and hands it to the plug-in's
// "GetPluginInfo" entry point, which fills in the rest: at least a name, which
// is the plug-in's identity; without one the plug-in is refused. The
// manager keeps one description per loaded plug-in.
//
// A plain value: strings start empty, both versions at the library's own
// version (5.0.2), no dependencies, not static. Copies take every field.
class ZkPluginInfo {
public:
    ZkPluginInfo() {}
    explicit ZkPluginInfo(const std::string &path) : mPath(path) {}

    const std::string &getName() const { return mName; }
    // The display name, or the name when the display name is empty.
    const std::string &getDisplayName() const { return mDisplayName.empty() ? mName : mDisplayName; }
    const std::string &getDescription() const { return mDescription; }
    const std::string &getVendor() const { return mVendor; }
    const std::string &getCopyright() const { return mCopyright; }
    const std::string &getPath() const { return mPath; }
    const std::string &getUrl() const { return mUrl; }
    const std::string &getGroup() const { return mGroup; }
    const ZkVersion &getVersion() const { return mVersion; }
    // The oldest version whose dependents this plug-in still serves.
    const ZkVersion &getCompatibilityVersion() const { return mCompatibilityVersion; }
    // In the order the plug-in added them.
    const ZkArray<ZkDependency> &getDependencies() const { return mDependencies; }
    // True for a plug-in registered in the process rather than loaded from a
    // library file.
    bool isStatic() const { return mStatic; }

    // Path and static flag have no setter: the manager sets both before the
    // plug-in fills in the rest.
    void setName(const std::string &name) { mName = name; }
    void setDisplayName(const std::string &name) { mDisplayName = name; }
    void setDescription(const std::string &text) { mDescription = text; }
    void setVendor(const std::string &text) { mVendor = text; }
    void setCopyright(const std::string &text) { mCopyright = text; }
    void setUrl(const std::string &text) { mUrl = text; }
    void setGroup(const std::string &text) { mGroup = text; }
    void setVersion(const ZkVersion &version) { mVersion = version; }
    void setCompatibilityVersion(const ZkVersion &version) { mCompatibilityVersion = version; }

    // Appends a copy (also of a dependency already listed).
    void addDependency(const ZkDependency &dependency);
    // Removes the first dependency equal to the given one (same name, same
    // version); nothing when none is. A dependency added twice is removed
    // by two calls, one for each addition.
    void removeDependency(const ZkDependency &dependency);

    // Every field as a default-constructed description has it, the path and
    // the static flag included.
    void clear();

    // True when this plug-in satisfies the dependency: its name equals the
    // dependency's name once both are lower-cased character by character in
    // the user's default locale (the one the environment names; the classic
    // locale when the environment names none that exists), its version is
    // at least the dependency's version, and its compatibility version at
    // most that. A compatibility version above the version therefore
    // satisfies nothing.
    bool matches(const ZkDependency &dependency) const;

private:
    friend class ZkPluginManager;

    std::string mName;
    std::string mDisplayName;
    std::string mDescription;
    std::string mVendor;
    std::string mCopyright;
    std::string mPath;
    std::string mUrl;
    std::string mGroup;
    ZkVersion mVersion;
    ZkVersion mCompatibilityVersion;
    ZkArray<ZkDependency> mDependencies;
    bool mStatic = false;
};

} // namespace ZkPluginSystem
} // namespace Zk

#endif
