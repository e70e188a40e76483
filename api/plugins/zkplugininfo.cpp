#include "api/plugins/zkplugininfo.h"

#include <locale>

namespace Zk {
namespace ZkPluginSystem {

namespace {

// The user's default locale, all categories, made once. An environment that
// names a locale the system does not have makes the constructor throw; the
// classic locale stands in then, since no exception may leave the library.
const std::locale &userLocale()
{
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (...) {
            return std::locale::classic();
        }
    }();
    return locale;
}

bool equalInLowerCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    const std::ctype<char> &ctype = std::use_facet<std::ctype<char>>(userLocale());
    for (size_t i = 0; i < a.size(); ++i) {
        if (ctype.tolower(a[i]) != ctype.tolower(b[i]))
            return false;
    }
    return true;
}

} // namespace

void ZkPluginInfo::addDependency(const ZkDependency &dependency) { mDependencies.push_back(dependency); }

void ZkPluginInfo::removeDependency(const ZkDependency &dependency)
{
    for (ZkDependency *d = mDependencies.begin(); d != mDependencies.end(); ++d) {
        if (*d == dependency) {
            mDependencies.erase(d);
            return;
        }
    }
}

void ZkPluginInfo::clear() { *this = ZkPluginInfo(); }

bool ZkPluginInfo::matches(const ZkDependency &dependency) const
{
    return equalInLowerCase(mName, dependency.getName()) &&
           ZkVersion::compare(mVersion, dependency.getVersion()) >= 0 &&
           ZkVersion::compare(mCompatibilityVersion, dependency.getVersion()) <= 0;
}

} // namespace ZkPluginSystem
} // namespace Zk
