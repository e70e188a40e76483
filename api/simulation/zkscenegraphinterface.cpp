/*
 * Gives the scene-graph interface its shared behaviour: a world transform is set by reading the
 * node's world state, taking the parent out and setting the remainder as the local transform. The
 * trivial interface answers every call with fixed values. A process-wide creator, defaulting to
 * one that allocates the trivial interface, makes the interfaces the frame uses.
 */
#include "api/simulation/zkscenegraphinterface.h"

#include "api/foundation/zktransform.h"

namespace Zk {

ZkSceneGraphInterface::~ZkSceneGraphInterface() = default;

bool ZkSceneGraphInterface::setNodeTransform(ZkNode node, double tm[4][4])
{
    double world[4][4];
    double scale[3];
    double parent[4][4];
    // The trivial interface cannot read transforms, so for it setNodeTransform always returns
    // false.
    if (!getNodeAbsoluteTransform(node, world, scale, parent))
        return false;
    // The parent's translation is read in the scaled frame of the node.
    for (int i = 0; i < 3; ++i)
        parent[3][i] /= scale[i];
    ZkTransform wanted;
    wanted.set(tm);
    ZkTransform parentTm;
    parentTm.set(parent);
    ZkTransform local;
    // Leaves the wanted transform expressed relative to the parent, which is the form
    // setNodeLocalTransform takes.
    local.compoundFirstThenInverseSecond(wanted, parentTm);
    double out[4][4];
    // Copied into a plain array because setNodeLocalTransform takes a double[4][4], not a
    // ZkTransform.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = local[r][c];
    return setNodeLocalTransform(node, out);
}

void ZkSceneGraphInterface::setOptimizeLevel(int) {}

int ZkSceneGraphInterface::buildTraversal() { return 1; }

bool TrivialSceneGraphInterface::setNodeLocalTransform(ZkNode, const double[4][4]) { return false; }

bool TrivialSceneGraphInterface::getNodeAbsoluteTransform(ZkNode, double[4][4], double[3], double[4][4])
{
    return false;
}

// Succeeds although nothing is kept, so getEntityFromNode still answers null afterwards.
bool TrivialSceneGraphInterface::registerEntityNode(ZkNode, ZkEntity *) { return true; }
bool TrivialSceneGraphInterface::unregisterEntityNode(ZkNode) { return false; }
ZkEntity *TrivialSceneGraphInterface::getEntityFromNode(ZkNode) { return nullptr; }
void TrivialSceneGraphInterface::preStepUpdate() {}
void TrivialSceneGraphInterface::updateAllNodes() {}
void TrivialSceneGraphInterface::setOptimizeLevel(int) {}
int TrivialSceneGraphInterface::buildTraversal() { return 1; }
int TrivialSceneGraphInterface::attachNode(ZkNode, ZkNode) { return 0; }

namespace ZkGraphics {

namespace {

ZkSceneGraphInterface *createTrivialSceneGraphInterface() { return new TrivialSceneGraphInterface; }

} // namespace

ZkSceneGraphInterfaceCreatorFn &getSceneGraphInterfaceCreatorFn()
{
    // Initialised once, on the first call. A creator the host assigns through the returned
    // reference stays for later calls.
    static ZkSceneGraphInterfaceCreatorFn s_creator = createTrivialSceneGraphInterface;
    return s_creator;
}

ZkSceneGraphInterface *createSceneGraphInterface()
{
    ZkSceneGraphInterfaceCreatorFn creator = getSceneGraphInterfaceCreatorFn();
    // A host that assigned null gets null here, not the trivial interface.
    return creator ? creator() : nullptr;
}

} // namespace ZkGraphics

} // namespace Zk
