#ifndef ZKNODE_H
#define ZKNODE_H

#include <iosfwd>
#include <string>

#include "api/foundation/zkboundingbox.h"
#include "api/foundation/zkboundingsphere.h"
#include "api/foundation/zkcolor.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

// A handle to a node of the host's scene graph: one pointer to the host's node
// object, null when the handle refers to no node. Copying a handle copies the
// pointer and counts nothing; an owner that keeps a node takes a reference
// (ref) when it stores one and releases it (unref) when it lets it go.
//
// Every operation goes through the installed node interface
// (ZkGraphics::getNodeInterface) with the handle as the node. On the null
// handle the interface is not asked and the neutral answer named at each
// operation is returned instead.
class ZkNode {
public:
    // What a node is; 0 is what the null handle and the default interface report.
    enum ZkNodeType { kNodeTypeUnknown = 0, kTransform = 1, kGroup = 2, kEffect = 3, kNode = 4 };
    // A rendering effect; the library hands the value to the node interface
    // unchanged and gives it no meaning of its own.
    enum ZkNodeEffect : int {};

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
    bool isNull() const { return mNode == nullptr; }

    // Reference counting of the host's node. unref returns the references
    // left; when the interface reports 0 the handle becomes null. Null handle:
    // nothing, 0.
    int ref() const;
    int unref();

    // Name and class name of the node; "InvalidNode" for the null handle.
    std::string getName() const;
    void setName(const std::string &name) const;
    std::string getClassName() const;

    // Children and parents. Null handle: no child, no parent, NONE, 0, false.
    void addChild(ZkNode child, bool a = false, bool b = false, bool c = false) const;
    void removeChild(ZkNode child) const;
    int getNumChildren() const;
    ZkNode getChild(int index) const;
    ZkNode findChild(const std::string &name) const;
    bool hasChild(ZkNode child) const;
    ZkNode getParent(unsigned index = 0) const;
    unsigned getNumParents() const;

    // Makes sure the node can carry a transform (inserting one if needed).
    void validateOrInsertTransform() const;
    // Puts a scale below the node (the interface's setScaleOnChild).
    void insertScaleNode(const ZkVector3 &scale) const;
    // The node's transform relative to its parent, and its world transform
    // (up to `root` when given); identity for the null handle.
    ZkTransform getTransform() const;
    ZkTransform getAbsoluteTransform(const ZkNode *root = nullptr) const;
    void setTransform(const ZkTransform &tm) const;

    // Rendering switches. Null handle: culling, lighting and fog off, hidden,
    // switch on.
    void enableCulling(bool on) const;
    bool isCullingEnabled() const;
    void enableLighting(bool on) const;
    bool isLightingEnabled() const;
    void enableFog(bool on) const;
    bool isFogEnabled() const;
    void hide(bool hidden, bool castShadow, bool receiveShadow) const;
    bool isHidden() const;
    bool isSwitchNodeON() const;

    // Bounds of the node's subtree (metres). Null handle: the empty box, a
    // sphere of radius -1 at the origin.
    ZkBoundingBox getBoundingBox() const;
    ZkBoundingSphere getBoundingSphere() const;
    // Null handle: 0.
    ZkNodeType getNodeType() const;
    void setEffect(ZkNodeEffect effect, ZkNode effectNode) const;
    void setColor(const ZkColor &color) const;
    // A copy of the node (deep when asked); NONE for the null handle.
    ZkNode clone(bool deep) const;
    // Reads a node from a stream through the interface (always asked).
    static ZkNode load(std::istream &in, const std::string &format);
    void save(std::ostream &out, const std::string &format) const;
    // Lets the node tree follow the parts bound to it.
    void updateNodeTreeFromParts() const;

    // "Transform", "Group", "Effect", "Node" for types 1 to 4, "" otherwise.
    static std::string getNodeTypeName(ZkNodeType type);

private:
    void *mNode;
};

// What the library asks of one node of the host's scene graph. The host
// derives its adapter from this class and registers it by assigning
// ZkGraphics::getNodeInterfaceInternal(). Each default operation warns
// "ZkNodeInterface: default implementation of <operation>() is used. ..."
// and gives the neutral answer named below; ref, unref and
// getAbsoluteTransform answer without warning.
class ZkNodeInterface {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    virtual ~ZkNodeInterface() {}

    virtual int ref(ZkNode node);                         // 1
    virtual int unref(ZkNode node);                       // references left; 1
    virtual std::string getName(ZkNode node);             // "NoAccessToName"
    virtual void setName(ZkNode node, const std::string &name);
    virtual std::string getClassName(ZkNode node);        // "NoAccessToName"
    virtual void addChild(ZkNode node, ZkNode child, bool a, bool b, bool c);
    virtual void removeChild(ZkNode node, ZkNode child);
    virtual int getNumChildren(ZkNode node);              // 0
    virtual ZkNode getChild(ZkNode node, int index);      // NONE
    virtual ZkNode findChild(ZkNode node, const std::string &name);  // NONE
    virtual bool hasChild(ZkNode node, ZkNode child);     // false
    virtual ZkNode getParent(ZkNode node, unsigned index);  // NONE
    virtual unsigned getNumParents(ZkNode node);          // 0
    virtual void validateOrInsertTransform(ZkNode node);
    virtual ZkTransform getTransform(ZkNode node);        // identity
    // The node's world transform (up to root when given). Default: for a
    // valid node the transform the frame's scene-graph interface reports
    // (without warning); identity for the null node.
    virtual ZkTransform getAbsoluteTransform(ZkNode node, const ZkNode *root);
    virtual void setTransform(ZkNode node, const ZkTransform &tm);
    virtual void enableCulling(ZkNode node, bool on);
    virtual bool isCullingEnabled(ZkNode node);           // false
    virtual void enableLighting(ZkNode node, bool on);
    virtual bool isLightingEnabled(ZkNode node);          // false
    virtual void enableFog(ZkNode node, bool on);
    virtual bool isFogEnabled(ZkNode node);               // false
    virtual void hide(ZkNode node, bool hidden, bool castShadow, bool receiveShadow);
    virtual bool isHidden(ZkNode node);                   // true
    virtual bool isSwitchNodeON(ZkNode node);             // true
    virtual ZkBoundingBox getBoundingBox(ZkNode node);    // the empty box
    virtual ZkBoundingSphere getBoundingSphere(ZkNode node);  // centre 0, radius -1
    virtual ZkNode::ZkNodeType getNodeType(ZkNode node);  // 0
    virtual void setEffect(ZkNode node, ZkNode::ZkNodeEffect effect, ZkNode effectNode);
    virtual void setColor(ZkNode node, const ZkColor &color);
    virtual ZkNode clone(ZkNode node, bool deep);         // NONE
    virtual ZkNode load(ZkNode node, std::istream &in, const std::string &format);  // NONE
    virtual void save(ZkNode node, std::ostream &out, const std::string &format);
    virtual void updateNodeTreeFromParts(ZkNode node);
    virtual std::string getNodeTypeName(ZkNode node);     // ""
    virtual void setScaleOnChild(ZkNode node, const ZkVector3 &scale);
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
