#include "api/simulation/zkbasereference.h"

#include <functional>
#include <map>
#include <typeinfo>

#include "api/foundation/zkbase.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zkstdallocator.h"
#include "api/foundation/zkstringutils.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zknamepathinterface.h"

namespace Zk {

const std::string ZkBaseReference::kBasePrefix("base://");
const std::string ZkBaseReference::kPathSep("/");
const std::string ZkBaseReference::kBaseNullPath("null");

namespace {

// The literals behind the exported constants: a reference made by another
// file's static initialiser must not depend on the order in which the
// constants above were built.
const char kPrefixText[] = "base://";
const char kSeparatorText[] = "/";
const char kNullText[] = "null";
const size_t kPrefixLength = sizeof(kPrefixText) - 1;

std::string pathOfChain(const ZkArray<ZkBase *> &chain)
{
    if (chain.empty())
        return kNullText;
    // The chain is deepest first; the path starts at the topmost object.
    std::string path(kPrefixText);
    for (size_t i = chain.size(); i-- > 0;) {
        const ZkBase *object = chain[i];
        path += kSeparatorText;
        path += object->getClassName();
        path += kSeparatorText;
        path += object->getName();
    }
    return path;
}

} // namespace

ZkBaseReference::ZkBaseReference() : mPath(kNullText), mObject(nullptr), mRoot(nullptr) {}

ZkBaseReference::ZkBaseReference(const char *path, ZkBase *root)
    : mPath(path ? path : ""), mObject(nullptr), mRoot(root)
{
    parse(root, nullptr);
}

ZkBaseReference::ZkBaseReference(ZkBase *object, ZkBase *root, bool warnWhenNoPath)
    : mObject(object), mRoot(root)
{
    if (!object) {
        mPath = kNullText;
        return;
    }
    ZkArray<ZkBase *> chain;
    ZkNamePathBaseInterface::find(root).findChild(chain, root, object);
    if (!chain.empty())
        mPath = pathOfChain(chain);
    else if (warnWhenNoPath)
        ZkWarning(0, "ZkBaseReference: No path found for %s.\n", object->getName());
}

ZkBaseReference::ZkBaseReference(const ZkArray<ZkBase *> &chain)
    : mPath(pathOfChain(chain)), mObject(nullptr), mRoot(nullptr)
{
}

ZkBase *ZkBaseReference::parse(ZkBase *root, bool *foundByName)
{
    if (foundByName)
        *foundByName = false;
    mObject = nullptr;
    if (mPath == kNullText)
        return nullptr;
    if (mPath.size() < kPrefixLength) {
        ZkWarning(0, "ZkBaseReference: Path is too short... missing prefix? \n");
        return nullptr;
    }
    mRoot = root;
    // The prefix is skipped, not checked: stored paths with another scheme
    // word of the same length still resolve.
    const std::string rest = mPath.substr(kPrefixLength);
    if (rest == kNullText)
        return nullptr;
    ZkArray<std::string> tokens;
    ZkStringUtils::split(tokens, rest, kSeparatorText, false, false);

    ZkBase *current = root ? root : ZkFrame::instance();
    // Pairs of (class name, object name); a last token without a partner is
    // ignored. Only the first step may fall back on the assembly name map,
    // for paths stored relative to an assembly that has since moved.
    for (size_t i = 0; current && i + 1 < tokens.size(); i += 2) {
        ZkBase *next = ZkNamePathBaseInterface::find(current).findChild(current, tokens[i], tokens[i + 1]);
        if (!next && i == 0) {
            next = ZkAssemblyBase::findFromName(tokens[i + 1].c_str());
            if (foundByName)
                *foundByName = true;
        }
        current = next;
    }
    if (!current) {
        ZkWarning(0, "ZkBaseReference: Could not locate object with path %s.\n", mPath.c_str());
        return nullptr;
    }
    mObject = current;
    return current;
}

bool ZkBaseReference::operator<(const ZkBaseReference &other) const
{
    const std::less<const ZkBase *> before;
    if (mRoot != other.mRoot)
        return before(mRoot, other.mRoot);
    if (mObject != other.mObject)
        return before(mObject, other.mObject);
    return mPath < other.mPath;
}

bool ZkBaseReference::validateChildNameIntegrity(ZkBase *object)
{
    if (!object)
        return true;
    ZkArray<ZkBase *> children;
    ZkNamePathBaseInterface::find(object).getChildren(object, children);

    typedef std::pair<const std::string, const std::type_info *> Seen;
    std::multimap<std::string, const std::type_info *, std::less<std::string>, ZkStdAllocator<Seen>> seen;
    bool valid = true;
    for (ZkBase *child : children) {
        if (!child)
            continue;
        const std::string name = child->getName();
        const std::type_info &type = typeid(*child);
        bool twin = false;
        const auto range = seen.equal_range(name);
        for (auto it = range.first; it != range.second && !twin; ++it)
            twin = *it->second == type;
        if (twin) {
            valid = false;
            const std::string text = std::string("ZkBaseReference::validateChildNameIntegrity: ZkBase named ") +
                                     object->getName() + "has more than one child named " + name + ".\n";
            ZkWarning(0, "%s", text.c_str());
        } else {
            seen.insert(Seen(name, &type));
        }
    }
    for (ZkBase *child : children)
        if (child)
            valid = validateChildNameIntegrity(child) && valid;
    return valid;
}

} // namespace Zk
