#ifndef ZKNODE_H
#define ZKNODE_H

#include <string>

#include "api/foundation/zkmemory.h"

namespace Zk {

// A handle to a node of the host's scene graph: one pointer to the host's node
// object, null when the handle refers to no node. Copying a handle copies the
// pointer and counts nothing. Every question asked of a node goes through the
// installed node interface (ZkGraphics::getNodeInterface); the handle only
// carries the pointer.
class ZkNode {
public:
    // The class-wide null handle.
    static const ZkNode NONE;

    // The null handle.
    constexpr ZkNode() : mNode(nullptr) {}
    // A handle to the host's node object (null gives the null handle).
    constexpr explicit ZkNode(void *node) : mNode(node) {}
    constexpr ZkNode(const ZkNode &other) : mNode(other.mNode) {}
    ZkNode &operator=(const ZkNode &other)
    {
        mNode = other.mNode;
        return *this;
    }

    // Two handles are equal when they refer to the same node; two null handles
    // are equal.
    bool operator!=(const ZkNode &other) const { return mNode != other.mNode; }
    bool operator==(const ZkNode &other) const { return mNode == other.mNode; }

    // The host's node object this handle refers to; null for the null handle.
    void *getNode() const { return mNode; }

    // The node's name through the installed node interface; "InvalidNode" for
    // the null handle, without asking the interface.
    std::string getName() const;

private:
    void *mNode;
};

// What the library asks of one node of the host's scene graph. The host
// derives its adapter from this class and registers it by assigning
// ZkGraphics::getNodeInterfaceInternal(). Each default operation warns that
// the default implementation is used and gives a neutral answer.
class ZkNodeInterface {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    virtual ~ZkNodeInterface() {}

    // The node's name. Default: warns "ZkNodeInterface: default
    // implementation of getName() is used. ..." and returns "NoAccessToName".
    virtual std::string getName(ZkNode node);
};

namespace ZkGraphics {

// The process-wide node interface pointer, set to the default interface on
// the first call. A host registers its adapter by assigning it; the adapter
// stays the host's to delete.
ZkNodeInterface *&getNodeInterfaceInternal();
// The interface that pointer designates; the default interface while the
// pointer is null.
ZkNodeInterface &getNodeInterface();

} // namespace ZkGraphics

} // namespace Zk

#endif
