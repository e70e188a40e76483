#ifndef ZKTRIANGLESUBSCRIBER_H
#define ZKTRIANGLESUBSCRIBER_H

#include <string>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkvector3.h"
#include "api/simulation/zknode.h"

namespace Zk {

class ZkMaterial;

// The filter a scene-graph walk consults while it gathers triangles for a
// convex mesh, a triangle mesh or a terrain: once per node, once per material
// and once per triangle. The library itself walks no scene graph; the walk
// belongs to the initialisation function the host registers (and to the mesh
// readers, which call acceptTriangle for every triangle they read).
//
// A subscriber assigns a material by writing it into the `material`
// out-parameter, and leaves the out-parameter untouched otherwise; what the
// walk does with a rejected node or an assigned material is the walk's own
// business. Every operation of this base accepts: nodes and materials 0,
// triangles true, level of detail -1 (the most detailed).
class ZkTriangleSubscriber {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Answer of visitNode and visitMaterial.
    enum eResult { kAccept = 0, kReject = 1 };

    // What a walk knows of a material: the texture name the material rules read.
    struct MaterialProperties {
        std::string mTextureName;
    };

    // Where a triangle comes from, passed through unread by the library's
    // subscribers: the scene-graph node (NONE for triangles read from files),
    // a second word that the walk gives meaning to (0 for file meshes), and
    // the triangle's index within its primitive (the fan index within its
    // face for OBJ files, the face index for ASE files).
    struct TriangleAccessData {
        ZkNode mNode;
        int mPrimitiveIndex = 0;
        int mTriangleIndex = 0;
    };

    // One child of a level-of-detail node: the child and the distance range
    // (m) over which the scene graph shows it.
    struct ChildLODNodeData {
        ZkNode mNode;
        double mMinRange = 0;
        double mMaxRange = 0;
    };

    ZkTriangleSubscriber(const ZkTriangleSubscriber &) {}
    ZkTriangleSubscriber &operator=(const ZkTriangleSubscriber &) { return *this; }
    virtual ~ZkTriangleSubscriber() {}

    // The node visited is the last element of path (the root first).
    virtual eResult visitNode(const ZkArray<ZkNode> &path, ZkMaterial **material);
    virtual eResult visitMaterial(const MaterialProperties &properties, ZkMaterial **material);
    // Corners in the walk's frame (m); true keeps the triangle.
    virtual bool acceptTriangle(const TriangleAccessData &data, const ZkVector3 &vertexA, const ZkVector3 &vertexB,
                                const ZkVector3 &vertexC, ZkMaterial **material);
    // The child level the walk should take at a level-of-detail node: -1 the
    // most detailed, 0 the least, else a child index.
    virtual int getDesiredLevelOfDetail(ZkNode node, const ZkArray<ChildLODNodeData> &children);

protected:
    ZkTriangleSubscriber() {}
};

} // namespace Zk

#endif
