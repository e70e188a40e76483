#ifndef ZKTRIANGLESUBSCRIBER_H
#define ZKTRIANGLESUBSCRIBER_H

#include <string>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkvector3.h"
#include "api/simulation/zknode.h"

namespace Zk {

class ZkMaterial;

// The filter that a walk over triangles (a scene-graph walk, a mesh file
// reader) consults for every node, every material and every triangle. The
// base accepts everything. A subscriber assigns a material by writing it into
// the `material` out-parameter and leaves it untouched otherwise.
class ZkTriangleSubscriber {
public:
    // 0 accepts the node or material, 1 rejects it.
    enum eResult { kAccept = 0, kReject = 1 };

    // What the material rules read of a material: its texture name.
    struct MaterialProperties {
        std::string mTextureName;
    };

    // Where a triangle came from: the scene-graph node (none for a file), a
    // primitive-set word and the triangle's index within it (the fan index
    // within its face for OBJ files, the face index for ASE files).
    struct TriangleAccessData {
        ZkNode mNode;
        int mPrimitiveIndex = 0;
        int mTriangleIndex = 0;
    };

    // A child of a level-of-detail node with its visibility range (m).
    struct ChildLODNodeData {
        ZkNode mNode;
        double mMinRange = 0;
        double mMaxRange = 0;
    };

    virtual ~ZkTriangleSubscriber() = default;
    ZkTriangleSubscriber(const ZkTriangleSubscriber &) = default;
    ZkTriangleSubscriber &operator=(const ZkTriangleSubscriber &) = default;

    virtual eResult visitNode(const ZkArray<ZkNode> &path, ZkMaterial **material)
    {
        (void)path;
        (void)material;
        return kAccept;
    }
    virtual eResult visitMaterial(const MaterialProperties &properties, ZkMaterial **material)
    {
        (void)properties;
        (void)material;
        return kAccept;
    }
    // Whether the triangle (a, b, c) is kept.
    virtual bool acceptTriangle(const TriangleAccessData &data, const ZkVector3 &a, const ZkVector3 &b,
                                const ZkVector3 &c, ZkMaterial **material)
    {
        (void)data;
        (void)a;
        (void)b;
        (void)c;
        (void)material;
        return true;
    }
    // The child to show; -1 lets the walk choose.
    virtual int getDesiredLevelOfDetail(ZkNode node, const ZkArray<ChildLODNodeData> &children)
    {
        (void)node;
        (void)children;
        return -1;
    }

protected:
    ZkTriangleSubscriber() = default;
};

} // namespace Zk

#endif
