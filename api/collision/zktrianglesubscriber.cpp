/*
 * Default answers of the triangle filter: each node and material is accepted with the material
 * out-parameter left untouched, each triangle is kept, and a level-of-detail node asks for the
 * most detailed child (-1).
 */
#include "api/collision/zktrianglesubscriber.h"

namespace Zk {

ZkTriangleSubscriber::eResult ZkTriangleSubscriber::visitNode(const ZkArray<ZkNode> &, ZkMaterial **)
{
    return kAccept;
}

ZkTriangleSubscriber::eResult ZkTriangleSubscriber::visitMaterial(const MaterialProperties &, ZkMaterial **)
{
    return kAccept;
}

bool ZkTriangleSubscriber::acceptTriangle(const TriangleAccessData &, const ZkVector3 &, const ZkVector3 &,
                                          const ZkVector3 &, ZkMaterial **)
{
    return true;
}

int ZkTriangleSubscriber::getDesiredLevelOfDetail(ZkNode, const ZkArray<ChildLODNodeData> &) { return -1; }

} // namespace Zk
