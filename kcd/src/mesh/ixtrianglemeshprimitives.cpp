#include "kcd/src/mesh/ixtrianglemeshprimitives.h"

#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/mesh/bvtree.h"
#include "kcd/src/mesh/cxtrianglecontacts.h"
#include "kcd/src/mesh/ixtrianglemeshlinesegment.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/mesh/meshnodetests.h"
#include "kcd/src/mesh/obbdisjoint.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/ixtrianglecontactbuffer.h"
#include "kcd/src/primitives/ixtrianglegenerators.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"

namespace {

enum { kMeshPrimitivesRawContacts = 1000 };
// The contacts the box test keeps for a pair without request.
enum { kUnrequestedBoxContacts = 6 };
// The wrappers' tolerance: the models' contact tolerances are not used.
const KaReal kWrapperTolerance = 1e-14;

// The raw buffer in place of the result's contact array for the walk; the
// caller's array and capacity come back at restore() or at the latest when
// the buffer goes out of scope.
class MeshPrimitivesRawContacts {
public:
    explicit MeshPrimitivesRawContacts(LokcIntersectResult *result)
        : buffer_(kMeshPrimitivesRawContacts, kLokcCapsuleTriangleUncheckedContacts), result_(result),
          callerContacts_(result->contacts), callerCapacity_(result->contactMaxCount)
    {
        result->contacts = buffer_.contacts();
        result->contactMaxCount = buffer_.size();
        LokcIntersectResultClear(result);
        result->normal.clear();
    }
    ~MeshPrimitivesRawContacts() { restore(); }
    MeshPrimitivesRawContacts(const MeshPrimitivesRawContacts &) = delete;
    MeshPrimitivesRawContacts &operator=(const MeshPrimitivesRawContacts &) = delete;

    // Puts the caller's array back; returns the raw count (0 after the first call).
    int restore()
    {
        if (!swapped_)
            return 0;
        swapped_ = false;
        const int count = result_->contactCount;
        result_->contacts = callerContacts_;
        result_->contactMaxCount = callerCapacity_;
        LokcIntersectResultClear(result_);
        return count;
    }
    LokcContact *contacts() { return buffer_.contacts(); }

private:
    LokcTriangleContactBuffer buffer_;
    LokcIntersectResult *result_;
    LokcContact *callerContacts_;
    int callerCapacity_;
    bool swapped_ = true;
};

// A mesh triangle carried into the world, over corners of its own.
struct MeshPrimitivesWorldTriangle {
    lsVec3 corners[3];
    CxTriangle triangle;

    void build(const CxTriangleMesh *mesh, int t, const lsTransform &meshTm, bool edgeData)
    {
        triangle = CxTriangle();
        const lsVec3 *p[3];
        CxTriangleMeshGetTriangleVertices(mesh, t, &p[0], &p[1], &p[2]);
        for (int i = 0; i < 3; ++i) {
            meshTm.transformPoint(*p[i], corners[i]);
            triangle.vertex[i] = &corners[i];
        }
        triangle.setIndex(t);
        if (edgeData) {
            KaReal cosines[3], sines[3];
            CxTriangleMeshGetTriangleEdgeData(mesh, t, cosines, sines);
            triangle.setEdgeData(cosines, sines);
        }
        triangle.update();
    }
};

// What every test takes from the pair.
struct MeshPair {
    const CxTriangleMesh *mesh;
    BVNode *root;
    const lsTransform *meshTm;
    const lsTransform *primitiveTm;
    LokcGeometry *primitive;
    lsTransform meshInPrimitive; // the mesh's transform in the primitive's frame

    // False (no touch, result cleared) for a mesh without tree or a model
    // without transform; a plane without transform lies at the origin.
    bool read(LokcModelPair *pair, LokcIntersectResult *result, bool planeMayLackTransform)
    {
        static const KaReal kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const bool second = !(planeMayLackTransform && !pair->model2->mGlobalTM);
        if (!LokcPairHasTransforms(pair, result, true, second))
            return false;
        mesh = static_cast<const CxTriangleMesh *>(pair->model1->mGeometry);
        if (!mesh || !mesh->mTree || !mesh->mTree->root()) {
            LokcIntersectResultClear(result);
            return false;
        }
        root = mesh->mTree->root();
        meshTm = lsTransformFromMatrix(pair->model1->mGlobalTM);
        primitiveTm = lsTransformFromMatrix(second ? pair->model2->mGlobalTM : kIdentity);
        primitive = pair->model2->mGeometry;
        meshInPrimitive.multiply(*meshTm, *primitiveTm);
        meshInPrimitive.m[0][3] = meshInPrimitive.m[1][3] = meshInPrimitive.m[2][3] = 0;
        meshInPrimitive.m[3][3] = 1;
        return true;
    }
    // Whether the node's box, placed in the primitive's frame, is apart from
    // the box of the half extents a about the primitive's centre.
    bool nodeApart(const BVNode *node, const lsVec3 &a) const
    {
        lsTransform frame;
        nodeFrameCompose(node->box, meshInPrimitive.elements(), frame);
        const lsVec3 b(node->box.extents[0], node->box.extents[1], node->box.extents[2]);
        return OBBDisjoint(frame, a, b) != 0;
    }
};

// The second primitive index of the contacts a wrapper just added (it leaves
// it unset): the primitive is one part.
void setPrimitiveIndex(LokcIntersectResult *result, int from)
{
    for (int i = from; i < result->contactCount; ++i)
        result->contacts[i].index2 = 0;
}

// The number of contacts the caller wants: false (after error 23 in the debug
// configuration) for a pair without request.
bool meshPrimitivesContactLimit(LokcModelPair *pair, const LokcIntersectResult *result, const char *context, int *limit)
{
    if (!LokcPairContactsWanted(pair, result, context, limit))
        return false;
    if (*limit > kMeshPrimitivesRawContacts)
        *limit = kMeshPrimitivesRawContacts;
    if (*limit < 0)
        *limit = 0;
    return true;
}

enum NormalFlip { kKeepNormals, kTurnNormals, kTurnNormalsUnitResult };

// Steps after the walk: the raw contacts reduced into the caller's result.
// `touched`: a wrapper reported contact (a generator may find contact and
// give no point, such as a triangle wholly under a plane): the pair touches
// even without raw contacts.
int meshPrimitivesFinish(LokcModelPair *pair, LokcIntersectResult *result, MeshPrimitivesRawContacts &raw,
                         const char *context, NormalFlip flip, bool touched, bool limitKnown = false,
                         int knownLimit = 0)
{
    const lsVec3 normal = result->normal;
    const int count = raw.restore();
    if (count == 0 && !touched)
        return 0;
    int limit = knownLimit;
    if (!limitKnown && !meshPrimitivesContactLimit(pair, result, context, &limit))
        return 0;
    if (limit == 0 || count == 0)
        return 1;
    result->normal = normal;
    const int kept = LokcContactSimplify(normal, raw.contacts(), count, result);
    if (flip != kKeepNormals) {
        for (int i = 0; i < kept; ++i)
            result->contacts[i].normal = -result->contacts[i].normal;
        for (int g = 0; g < result->groupCount; ++g)
            result->groups[g].normal = -result->groups[g].normal;
        result->normal = -result->normal;
        if (flip == kTurnNormalsUnitResult)
            LokcVec3NormalizeOrX(result->normal);
    }
    if (result->contactMaxCount < kept)
        LokcError(gLokcCoreErrorList, kLokcErrorContactPoolFull, "");
    return kept > 0 ? 1 : 0;
}

int meshPrimitivesRegisterIntersect(int second, LokcIntersectFn intersect)
{
    LokcInteractions record;
    LokcInteractionsClear(&record);
    record.intersectFn = intersect;
    LokcInteractionTableSetElement(kLokcGeometryTriangleMesh, second, &record, nullptr);
    return 1;
}

} // namespace

int LokcTriangleMeshPlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    MeshPair m;
    if (!m.read(pair, result, true))
        return 0;
    MeshPrimitivesRawContacts raw(result);
    MeshPrimitivesWorldTriangle work;
    bool touched = false;
    CxPlaneLowestCorner lowest;
    BVTreeWalk(m.root, [&](BVNode *node) {
        if (!BVNode::isLeaf(node)) {
            lsTransform frame;
            nodeFrameCompose(node->box, m.meshInPrimitive.elements(), frame);
            return nodeBoxAbovePlane(frame, node->box.extents) ? kBVWalkSkip : kBVWalkDescend;
        }
        work.build(m.mesh, node->triangle, *m.meshTm, false);
        const int before = result->contactCount;
        if (AddPlaneTriangleContacts(result, work.triangle, *m.primitiveTm, kWrapperTolerance, &lowest))
            touched = true;
        setPrimitiveIndex(result, before);
        return kBVWalkSkip;
    });
    // Only triangles crossing the plane give points: a mesh whose touching
    // triangles all lie wholly below it (a sunk mesh) would touch without a
    // contact and be left to fall on. Its lowest corner, the mesh's deepest
    // point (every corner below the plane belongs to a touching triangle,
    // and the walk leaves out only boxes wholly above), stands in, at its own
    // depth. A mesh that crosses the plane keeps its crossing points alone.
    if (touched && result->contactCount == 0)
        AddPlaneLowestCornerContact(result, lowest, *m.primitiveTm);
    return meshPrimitivesFinish(pair, result, raw, "TriangleMeshPlane", kTurnNormalsUnitResult, touched);
}

int LokcTriangleMeshSphereIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    MeshPair m;
    if (!m.read(pair, result, false))
        return 0;
    MeshPrimitivesRawContacts raw(result);
    const KaReal radius = LokcSphereGetRadius(m.primitive);
    const lsVec3 centre = m.primitiveTm->translation();
    lsVec3 centreInMesh;
    m.meshTm->inverseTransformPoint(centre, centreInMesh);
    MeshPrimitivesWorldTriangle work;
    bool touched = false;
    BVTreeWalk(m.root, [&](BVNode *node) {
        if (!BVNode::isLeaf(node))
            return sphereOverlapsNodeBox(node->box.extents, nodeFrameToLocal(node->box, centreInMesh), radius)
                       ? kBVWalkDescend
                       : kBVWalkSkip;
        work.build(m.mesh, node->triangle, *m.meshTm, true);
        if (AddSphereTriangleContact(result, work.triangle, radius, centre, kWrapperTolerance)) {
            LokcContact &added = result->contacts[result->contactCount - 1];
            added.normal = -added.normal; // from the sphere towards the mesh
            added.index2 = 0;
            touched = true;
        }
        return kBVWalkSkip;
    });
    // The contacts were turned in the walk; the normal sum is turned before
    // the reduction.
    result->normal = -result->normal;
    return meshPrimitivesFinish(pair, result, raw, "TriangleMeshSphere", kKeepNormals, touched);
}

int LokcTriangleMeshBoxIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    MeshPair m;
    if (!m.read(pair, result, false))
        return 0;
    // Without request (reported in the debug configuration) the box goes on
    // with six contacts: the reduction reads a request of its own, the
    // default request's settings with a count of six, through a copy of the
    // pair (the caller's pair keeps no request).
    LokcModelPair *const callerPair = result->pair;
    int limit;
    LokcModelPair unrequested;
    LokcRequest sixContacts;
    if (!meshPrimitivesContactLimit(pair, result, "TriangleMeshBox", &limit)) {
        if (const LokcRequest *fallback = LokcGetDefaultRequest())
            sixContacts = *fallback;
        else
            LokcRequestInit(&sixContacts);
        sixContacts.contactMaxCount = kUnrequestedBoxContacts;
        unrequested = *pair;
        unrequested.request = &sixContacts;
        pair = &unrequested;
        result->pair = pair;
        meshPrimitivesContactLimit(pair, result, "TriangleMeshBox", &limit);
    }
    MeshPrimitivesRawContacts raw(result);
    const KaReal *r = LokcBoxGetRadii(m.primitive);
    const lsVec3 halfExtents(r[0], r[1], r[2]);
    MeshPrimitivesWorldTriangle work;
    bool touched = false;
    LokcBoxRefusedEdge refused;
    LokcWalkBoxTriangles(refused, [&]() {
        BVTreeWalk(m.root, [&](BVNode *node) {
            if (!BVNode::isLeaf(node))
                return m.nodeApart(node, halfExtents) ? kBVWalkSkip : kBVWalkDescend;
            // A touch-only walk needs no edge values and stops at the first touch.
            work.build(m.mesh, node->triangle, *m.meshTm, limit > 0);
            const int before = result->contactCount;
            if (!AddBoxTriangleContacts(result, work.triangle, halfExtents, *m.primitiveTm, kWrapperTolerance,
                                        &refused))
                return kBVWalkSkip;
            touched = true;
            if (limit == 0) {
                LokcIntersectResultClear(result);
                return kBVWalkStop;
            }
            setPrimitiveIndex(result, before);
            return kBVWalkSkip;
        });
        return touched;
    });
    int touch;
    if (limit == 0) {
        raw.restore();
        touch = touched ? 1 : 0;
    } else {
        touch = meshPrimitivesFinish(pair, result, raw, "TriangleMeshBox", kTurnNormals, touched, true, limit);
    }
    result->pair = callerPair;
    return touch;
}

int LokcTriangleMeshCylinderIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    MeshPair m;
    if (!m.read(pair, result, false))
        return 0;
    MeshPrimitivesRawContacts raw(result);
    LokcCylinder *cylinder = static_cast<LokcCylinder *>(m.primitive);
    const KaReal radius = LokcCylinderGetRadius(m.primitive);
    const KaReal halfHeight = LokcCylinderGetHalfHeight(m.primitive);
    const KaReal maxEdgeCos = LokcCylinderGetMaxEdgeCosForEdgeContact(m.primitive);
    const lsVec3 halfExtents(radius, radius, halfHeight);
    // The face-normal option, taken once; a missing request is reported after the walk.
    const bool faceNormals = pair->request && pair->request->faceNormalsFirst;
    MeshPrimitivesWorldTriangle work;
    bool touched = false;
    BVTreeWalk(m.root, [&](BVNode *node) {
        if (!BVNode::isLeaf(node))
            return m.nodeApart(node, halfExtents) ? kBVWalkSkip : kBVWalkDescend;
        work.build(m.mesh, node->triangle, *m.meshTm, true);
        const int before = result->contactCount;
        if (AddCylinderTriangleContacts(result, work.triangle, radius, halfHeight, *m.primitiveTm, kWrapperTolerance,
                                        maxEdgeCos, cylinder->CullContactAtFlatEdge)) {
            touched = true;
            setPrimitiveIndex(result, before);
            if (faceNormals)
                for (int i = before; i < result->contactCount; ++i)
                    result->contacts[i].normal = work.triangle.normal;
        }
        return kBVWalkSkip;
    });
    return meshPrimitivesFinish(pair, result, raw, "TriangleMeshCylinder", kTurnNormals, touched);
}

int LokcTriangleMeshCapsuleIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    MeshPair m;
    if (!m.read(pair, result, false))
        return 0;
    MeshPrimitivesRawContacts raw(result);
    const KaReal radius = LokcCapsuleGetRadius(m.primitive);
    const KaReal halfLength = LokcCapsuleGetHalfLength(m.primitive);
    const lsVec3 halfExtents(radius, radius, halfLength + radius);
    MeshPrimitivesWorldTriangle work;
    bool touched = false;
    BVTreeWalk(m.root, [&](BVNode *node) {
        if (result->contactCount >= result->contactMaxCount)
            return kBVWalkStop;
        if (!BVNode::isLeaf(node))
            return m.nodeApart(node, halfExtents) ? kBVWalkSkip : kBVWalkDescend;
        work.build(m.mesh, node->triangle, *m.meshTm, true);
        const int before = result->contactCount;
        if (AddCapsuleTriangleContacts(result, work.triangle, radius, halfLength, *m.primitiveTm, kWrapperTolerance,
                                       kLokcCapsuleTriangleUncheckedContacts))
            touched = true;
        // The wrapper writes for a capsule-first pair: the mesh is first here.
        for (int i = before; i < result->contactCount; ++i) {
            LokcContact &c = result->contacts[i];
            const int32_t end = c.index1;
            c.index1 = c.index2;
            c.index2 = end;
        }
        return kBVWalkSkip;
    });
    return meshPrimitivesFinish(pair, result, raw, "TriangleMeshCapsule", kTurnNormals, touched);
}

int LokcTriangleMeshPlaneRegister(void)
{
    return meshPrimitivesRegisterIntersect(kLokcGeometryPlane, LokcTriangleMeshPlaneIntersect);
}

int LokcTriangleMeshSphereRegister(void)
{
    return meshPrimitivesRegisterIntersect(kLokcGeometrySphere, LokcTriangleMeshSphereIntersect);
}

int LokcTriangleMeshBoxRegister(void)
{
    return meshPrimitivesRegisterIntersect(kLokcGeometryBox, LokcTriangleMeshBoxIntersect);
}

int LokcTriangleMeshCylinderRegister(void)
{
    return meshPrimitivesRegisterIntersect(kLokcGeometryCylinder, LokcTriangleMeshCylinderIntersect);
}

int LokcTriangleMeshCapsuleRegister(void)
{
    return meshPrimitivesRegisterIntersect(kLokcGeometryCapsule, LokcTriangleMeshCapsuleIntersect);
}

int LokcTriangleMeshRegisterInteractions(void)
{
    LokcTriangleMeshRegisterLineSegment();
    LokcTriangleMeshPlaneRegister();
    LokcTriangleMeshSphereRegister();
    LokcTriangleMeshBoxRegister();
    LokcTriangleMeshCylinderRegister();
    return 1;
}
