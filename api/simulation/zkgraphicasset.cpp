/*
 * Implements the reference handling of a graphic asset's two scene-graph nodes. Every place that
 * stores a node takes a reference on the incoming one before releasing the one it holds, and the
 * destructor releases both. The name and the hide state are pushed to the node when the node is
 * set, and afterwards through setName and setVisible.
 */
#include "api/simulation/zkgraphicasset.h"

namespace Zk {

ZkGraphicAsset::ZkGraphicAsset() = default;

ZkGraphicAsset::ZkGraphicAsset(const std::string &name) { setZkName(name); }

ZkGraphicAsset::ZkGraphicAsset(const ZkGraphicAsset &other)
    : ZkBase(other), ZkRefCount(other), mCastShadow(other.mCastShadow), mReceiveShadow(other.mReceiveShadow),
      mVisible(other.mVisible), mAttachmentNode(other.mAttachmentNode)
{
    // The copy holds the same attachment node as the other asset, so it takes a reference of its
    // own, which the destructor's unref balances.
    mAttachmentNode.ref();
    // An unnamed source leaves the copy unnamed.
    if (other.hasName())
        setZkName(other.getName());
}

ZkGraphicAsset::~ZkGraphicAsset()
{
    mAttachmentNode.unref();
    mNode.unref();
}

ZkGraphicAsset &ZkGraphicAsset::operator=(const ZkGraphicAsset &other)
{
    if (this == &other)
        return *this;
    // Renaming comes first, so the node still held is renamed just before it is let go.
    setName(other.hasName() ? other.getName() : nullptr);
    mNode.unref();
    // With NONE stored, hasNode is false until the host calls setNode.
    mNode = ZkNode::NONE;
    mCastShadow = other.mCastShadow;
    mReceiveShadow = other.mReceiveShadow;
    // Same take-then-release order as setAttachmentNode, so assigning an asset that holds our own
    // attachment node never lets its count reach zero in between.
    ZkNode attachment = other.mAttachmentNode;
    attachment.ref();
    mAttachmentNode.unref();
    mAttachmentNode = attachment;
    mVisible = other.mVisible;
    return *this;
}

void ZkGraphicAsset::setName(const char *name)
{
    ZkBase::setName(name);
    // A null name is given to the node as an empty string.
    if (hasNode())
        mNode.setName(name ? name : "");
}

void ZkGraphicAsset::update() {}

void ZkGraphicAsset::setAttachmentNode(const ZkNode &node)
{
    // The new node is taken before the old one is let go, so that setting
    // the node already held never lets the host delete it in between.
    ZkNode taken = node;
    taken.ref();
    mAttachmentNode.unref();
    mAttachmentNode = taken;
}

ZkNode ZkGraphicAsset::getNode() const { return mNode; }

void ZkGraphicAsset::enableCastShadow(bool on) { mCastShadow = on; }
void ZkGraphicAsset::enableReceiveShadow(bool on) { mReceiveShadow = on; }
bool ZkGraphicAsset::isCastShadow() const { return mCastShadow; }
bool ZkGraphicAsset::isReceiveShadow() const { return mReceiveShadow; }

void ZkGraphicAsset::setVisible(bool visible)
{
    mVisible = visible;
    applyVisibility();
}

bool ZkGraphicAsset::isVisible() const { return mVisible; }

void ZkGraphicAsset::setNode(ZkNode node)
{
    // The reference on the new node comes first, so passing the node already held keeps it alive.
    node.ref();
    mNode.unref();
    mNode = node;
    // Setting NONE only releases the old node; only a real node gets the name and the hide state.
    if (hasNode()) {
        mNode.setName(getName());
        applyVisibility();
    }
}

void ZkGraphicAsset::applyVisibility() const
{
    // The visible flag is negated into hide's first argument, and the shadow flags go with every
    // call.
    if (hasNode())
        mNode.hide(!mVisible, mCastShadow, mReceiveShadow);
}

} // namespace Zk
