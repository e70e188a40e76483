#ifndef ZKGRAPHICASSET_H
#define ZKGRAPHICASSET_H

#include <string>

#include "api/foundation/zkbase.h"
#include "api/foundation/zkrefcount.h"
#include "api/simulation/zknode.h"

namespace Zk {

class ZkAssemblyBase;

// A named, reference-counted graphic attachment that an assembly can carry:
// a node of the host's scene graph with its shadow and visibility flags, and
// the node it is attached under. The asset keeps a reference on both nodes
// while it holds them. It is deleted when its last counted reference goes
// (unref); subclasses supply getClassName and createNode.
class ZkGraphicAsset : public ZkBase, public ZkRefCount {
    ZK_DECLARE_CLASS_TYPE(ZkGraphicAsset, 390)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkGraphicAsset();
    // Named through the virtual setName.
    explicit ZkGraphicAsset(const std::string &name);
    // The shadow and visibility flags, the attachment node (with a reference
    // of its own) and the name; no node.
    ZkGraphicAsset(const ZkGraphicAsset &other);

    // Renames the asset and, when it has a node, the node.
    void setName(const char *name) override;
    // Builds the asset's node in the host's scene graph and returns it (NONE
    // when it cannot); the host then hands it to setNode. The library never
    // calls it.
    virtual ZkNode createNode() = 0;
    // Brings the asset up to date; the default does nothing.
    virtual void update();
    // The node the asset is attached under: releases the old one, takes a
    // reference on the new one.
    virtual void setAttachmentNode(const ZkNode &node);
    virtual ZkNode getNode() const;
    // The shadow flags are stored; the node follows at the next setNode or
    // setVisible.
    virtual void enableCastShadow(bool on);
    virtual void enableReceiveShadow(bool on);
    virtual bool isCastShadow() const;
    virtual bool isReceiveShadow() const;
    // Stores the flag and, when there is a node, hides or shows it with the
    // shadow flags.
    virtual void setVisible(bool visible);
    virtual bool isVisible() const;

    // Releases the old node and takes a reference on the new one; a new node
    // gets the asset's name and its visibility and shadow flags.
    void setNode(ZkNode node);
    ZkNode getAttachmentNode() const { return mAttachmentNode; }
    bool hasNode() const { return !mNode.isNull(); }
    // The assembly that carries the asset; null when none.
    ZkAssemblyBase *getOwner() const { return mOwner; }
    // Set by the assembly that adds the asset, cleared when it removes it.
    void _setOwner(ZkAssemblyBase *owner) { mOwner = owner; }

protected:
    // Releases the attachment node, then the node.
    ~ZkGraphicAsset() override;
    // Takes the other's name, drops its own node, copies the flags and the
    // attachment node (reference on the new one, then release of the old).
    ZkGraphicAsset &operator=(const ZkGraphicAsset &other);

private:
    void applyVisibility() const;

    ZkAssemblyBase *mOwner = nullptr;
    ZkNode mNode;
    bool mCastShadow = true;
    bool mReceiveShadow = true;
    bool mVisible = true;
    ZkNode mAttachmentNode;
};

} // namespace Zk

#endif
