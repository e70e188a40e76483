#ifndef ZKBASEREFERENCE_H
#define ZKBASEREFERENCE_H

#include <string>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"

namespace Zk {

class ZkBase;

// A persistent, textual reference to an object of the class layer: the
// object's name path below a root object (the frame by default), with the
// object it was last resolved to cached beside it.
//
// Path syntax: "null" (no object), or "base://" followed by one step per
// level from the first level below the root down to the object, each step
// "/<class name>/<object name>". A part "wheel" in the assembly "car" under
// the root assembly of the universe "U" is, relative to the frame,
//     base:///ZkUniverse/U/ZkAssembly/rootMechanism/ZkAssembly/car/ZkPart/wheel
// The tree is the one of the name-path interfaces (ZkNamePathBaseInterface).
// A path written with a former class name ("ZkMechanism") still resolves to
// an object of the class that replaced it.
//
// Names are not escaped: an object whose name holds "/" gives a path that
// splits the name into two tokens and does not resolve back to the object.
// Resolution also takes the first of several children of one class and name;
// validateChildNameIntegrity tells whether a tree is free of such twins.
//
// Every failure is a warning with a null result (an empty path when
// building); nothing is fatal.
class ZkBaseReference {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // "base://", "/" and "null".
    static const std::string kBasePrefix;
    static const std::string kPathSep;
    static const std::string kBaseNullPath;

    // The null reference: path "null", no object, no root.
    ZkBaseReference();
    // Stores path (a null pointer stores the empty path) and root, then
    // resolves it: the object is parse(root, nullptr).
    ZkBaseReference(const char *path, ZkBase *root);
    // The reference to object relative to root: "null" for a null object;
    // otherwise the path of the chain that root's interface finds from root
    // down to object. When there is none (object not below root, root null
    // or object equal to root) the path is empty and, when warnWhenNoPath is
    // set, the warning "ZkBaseReference: No path found for <name>." is given.
    ZkBaseReference(ZkBase *object, ZkBase *root, bool warnWhenNoPath);
    // The path of a chain listed deepest first, up to the first level below
    // the root (as ZkNamePathBaseInterface::findChild produces it): "null" for
    // an empty chain. Object and root stay null.
    explicit ZkBaseReference(const ZkArray<ZkBase *> &chain);

    // Resolves the stored path from root (the frame, created when needed,
    // when root is null), caches and returns the object; null when the path
    // is "null" or "base://null" (silently), shorter than the prefix
    // (warning "Path is too short"), or leads nowhere (warning "Could not
    // locate object with path ..."). The first seven characters are dropped
    // without being compared with the prefix; the rest is split at "/" (runs
    // of separators give no empty tokens) and walked as (class name, object
    // name) pairs, an odd last token being ignored. When the first pair finds
    // no child, the assembly of that name anywhere (ZkAssemblyBase::
    // findFromName) is taken instead and *foundByName is set to true; deeper
    // pairs have no such fallback. foundByName may be null; otherwise it is
    // set to false first. The reference's root becomes root.
    ZkBase *parse(ZkBase *root, bool *foundByName);

    // A strict weak ordering: lexicographic over (root address, object
    // address, path text), so that references can key sorted containers.
    bool operator<(const ZkBaseReference &other) const;

    // Whether no object below object (recursively) has two children of the
    // same name and the same dynamic type; each such pair warns
    // "ZkBaseReference::validateChildNameIntegrity: ZkBase named ...". Siblings
    // that share a name but differ in type are accepted, since resolving
    // compares class names too. True for null.
    static bool validateChildNameIntegrity(ZkBase *object);

    // The path text.
    const std::string &getPath() const { return mPath; }
    // The object last resolved to (or built from); null when unresolved.
    ZkBase *getObject() const { return mObject; }
    // The object the path is relative to; null stands for the frame.
    ZkBase *getRoot() const { return mRoot; }

private:
    std::string mPath;
    ZkBase *mObject;
    ZkBase *mRoot;
};

} // namespace Zk

#endif
