#ifndef ZKSCENEGRAPHINTERFACE_H
#define ZKSCENEGRAPHINTERFACE_H

#include "api/foundation/zkmemory.h"
#include "api/simulation/zknode.h"

namespace Zk {

class ZkEntity;

// The frame's adapter to the host's scene graph: building a traversal, hooks
// at the start of a step and after it, setting and reading node transforms
// (4x4 rigid transforms, rows 0-2 the axes, row 3 the translation, metres),
// and binding nodes to entities. The host derives its own and installs a
// creator with ZkGraphics::getSceneGraphInterfaceCreatorFn(); the frame keeps
// and deletes the interface it creates.
class ZkSceneGraphInterface {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    virtual ~ZkSceneGraphInterface();

    // Sets the node's transform relative to its parent; false when not set.
    virtual bool setNodeLocalTransform(ZkNode node, const double tm[4][4]) = 0;
    // Sets the node's world transform: the parent's world transform (with its
    // translation divided by the node's world scale) is taken out of tm and
    // the result set as the local transform. False when the node's world
    // transform cannot be read or the local transform is not set.
    virtual bool setNodeTransform(ZkNode node, double tm[4][4]);
    // The node's world transform without scale, its world scale and, when
    // parentTm is not null, its parent's world transform; false when unknown.
    virtual bool getNodeAbsoluteTransform(ZkNode node, double tm[4][4], double scale[3],
                                          double parentTm[4][4]) = 0;
    // Binds a node to an entity; false when the node is bound to another.
    virtual bool registerEntityNode(ZkNode node, ZkEntity *entity) = 0;
    // Unbinds a node; false when it was not bound.
    virtual bool unregisterEntityNode(ZkNode node) = 0;
    // The entity bound to the node; null when none.
    virtual ZkEntity *getEntityFromNode(ZkNode node) = 0;
    // Run at the start of every frame step.
    virtual void preStepUpdate() = 0;
    // Pushes the entities' transforms to their nodes.
    virtual void updateAllNodes() = 0;
    // A hint for the traversal; the default ignores it.
    virtual void setOptimizeLevel(int level);
    // Builds the traversal of the scene; the default has nothing to build
    // and returns 1.
    virtual int buildTraversal();
};

// The interface the frame uses when the host installed none: every question
// gets a neutral answer, silently. Setting transforms fails (false),
// registering a node succeeds (true), nothing is bound to any node.
class TrivialSceneGraphInterface : public ZkSceneGraphInterface {
public:
    bool setNodeLocalTransform(ZkNode node, const double tm[4][4]) override;
    bool getNodeAbsoluteTransform(ZkNode node, double tm[4][4], double scale[3],
                                  double parentTm[4][4]) override;
    bool registerEntityNode(ZkNode node, ZkEntity *entity) override;
    bool unregisterEntityNode(ZkNode node) override;
    ZkEntity *getEntityFromNode(ZkNode node) override;
    void preStepUpdate() override;
    void updateAllNodes() override;
    void setOptimizeLevel(int level) override;
    int buildTraversal() override;

    // Links child under parent in the host's graph and returns how many links
    // were made. The trivial graph holds no nodes: 0. The library never calls it.
    virtual int attachNode(ZkNode parent, ZkNode child);
};

namespace ZkGraphics {

typedef ZkSceneGraphInterface *(*ZkSceneGraphInterfaceCreatorFn)();

// The process-wide creator of scene-graph interfaces; on the first call it is
// set to the default creator, which allocates a TrivialSceneGraphInterface.
// The host may assign its own.
ZkSceneGraphInterfaceCreatorFn &getSceneGraphInterfaceCreatorFn();
// A new interface from the current creator (null when the creator is null
// or gives none); the caller owns it.
ZkSceneGraphInterface *createSceneGraphInterface();

} // namespace ZkGraphics

} // namespace Zk

#endif
