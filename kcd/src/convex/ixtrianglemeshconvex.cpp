#include "kcd/src/convex/ixtrianglemeshconvex.h"

#include <cmath>
#include <initializer_list>

#include "kcd/src/convex/convexpairs.h"
#include "kcd/src/convex/convextriangle.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/frame/kcdthreadwork.h"
#include "kcd/src/mesh/bvtree.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

namespace {

enum { kMeshConvexRawContacts = 1000 };

// The raw contacts of the triangles met: one record per thread (pair tests
// of different spaces may run at once), kept from the thread's first test
// (kcdthreadwork.h).
struct MeshConvexRaw {
    LokcContact contacts[kMeshConvexRawContacts];
};
thread_local MeshConvexRaw *tRaw = nullptr;

// The walk's state: the raw buffer, the convex and the two transforms.
struct MeshConvexWalk {
    LokcIntersectResult *result; // its contacts and capacity are the raw buffer's
    LokcGeometry *convex;
    const CxTriangleMesh *mesh;
    const lsTransform *meshInConvex; // R: mesh coordinates to the convex's frame
    const KaReal *convexInMesh;      // C: the convex in mesh coordinates
    LokcConvexCache *cache;
    KaReal tolerance;
    bool touch;
};

// The node's box (its frame placed in the convex's frame) against the convex,
// by GJK with the pair's cache; no contact is written.
bool nodeBoxOverlapsConvex(MeshConvexWalk &w, const lsTransform &nodeFrame, const KaReal extents[3])
{
    // A node of coplanar triangles has a flat box (one extent 0), and GJK on
    // a flat box cutting through a shape could call them apart, pruning a
    // face the shape overlaps by a quarter of a metre: the box gets a
    // thickness of a millionth of its largest extent, which only prunes less.
    const KaReal largest = std::fmax(extents[0], std::fmax(extents[1], extents[2]));
    const KaReal thick[3] = {std::fmax(extents[0], 1e-6 * largest), std::fmax(extents[1], 1e-6 * largest),
                             std::fmax(extents[2], 1e-6 * largest)};
    const GjkKaShape box{cnvSetSharedBoxHull(thick), nodeFrame.elements(), 0};
    if (!box.geometry)
        return true; // cannot prune without the box hull
    const GjkKaShape convex{CxConvexGetPolyhedron(w.convex), nullptr, CxConvexGetFatness(w.convex)};
    LokcIntersectResult header = *w.result;
    header.contactMaxCount = 0;
    return GjkKaIntersectCached(&header, &box, &convex, w.tolerance, w.cache, 0);
}

void leafContacts(MeshConvexWalk &w, int triangle)
{
    const lsVec3 *p, *q, *r;
    CxTriangleMeshGetTriangleVertices(w.mesh, triangle, &p, &q, &r);
    const lsVec3 corners[3] = {*p, *q, *r};
    lsVec3 normal;
    lsCross(corners[1] - corners[0], corners[2] - corners[1], normal);
    normal.normalize();
    LokcIntersectResult &result = *w.result;
    int made = 0;
    if (convexTriangleIntersectCorners(w.convex, w.convexInMesh, corners, normal,
                                       result.contactMaxCount - result.contactCount,
                                       result.contacts + result.contactCount, &made) ||
        made > 0) {
        for (int i = result.contactCount; i < result.contactCount + made; ++i) {
            result.contacts[i].index1 = triangle;
            result.contacts[i].index2 = 0;
        }
        result.contactCount += made;
        w.touch = true;
    }
}

// The walk, with an explicit stack: a tree may be as deep as its triangle count.
void collectMeshConvex(MeshConvexWalk &w, BVNode *root)
{
    enum { kStackSize = 256 };
    BVNode *stack[kStackSize];
    int top = 0;
    stack[top++] = root;
    while (top > 0) {
        // A touch-only walk takes no further (right) branch after a touch.
        if (w.result->contactMaxCount == 0 && w.touch)
            break;
        BVNode *node = stack[--top];
        if (BVNode::isLeaf(node)) {
            leafContacts(w, node->triangle);
            continue;
        }
        lsTransform frame;
        for (int i = 0; i < 4; ++i) {
            frame.m[i][0] = node->box.frame[i].x;
            frame.m[i][1] = node->box.frame[i].y;
            frame.m[i][2] = node->box.frame[i].z;
            frame.m[i][3] = i == 3 ? 1 : 0;
        }
        frame.compose(frame, w.meshInConvex->elements());
        if (!nodeBoxOverlapsConvex(w, frame, node->box.extents))
            continue;
        // Left first. A stack that is full tests the subtree's leaves on the way (the
        // walk stays exact, only unpruned).
        if (top + 2 > kStackSize) {
            const BVNode *end = node->right;
            while (end && !BVNode::isLeaf(end))
                end = end->right;
            for (BVNode *n = node; n <= end; ++n)
                if (BVNode::isLeaf(n) && (w.result->contactMaxCount != 0 || !w.touch))
                    leafContacts(w, n->triangle);
            continue;
        }
        stack[top++] = node->right;
        stack[top++] = node->left;
    }
}

} // namespace

int LokcTriangleMeshConvexIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcContact *callerContacts = result->contacts;
    const int callerCapacity = result->contactMaxCount;
    result->touch = 0;
    LokcIntersectResultClear(result);
    result->normal.clear();
    MeshConvexRaw *work = LokcThreadWorkRecord(tRaw, "TriangleMeshConvexMesh contacts");
    if (!work)
        return 0;
    LokcContact *raw = work->contacts;

    const LokcRequest *request = pair->request;
    if (!request) {
        LokcError(gLokcCoreErrorList, kLokcErrorPairWithoutRequest, "TriangleMeshConvexMesh");
        return 0;
    }
    const KaReal *meshMatrix = LokcModelGetTransformPtr(pair->model1);
    const KaReal *convexMatrix = LokcModelGetTransformPtr(pair->model2);
    if (!LokcCheckTransform(meshMatrix) || !LokcCheckTransform(convexMatrix))
        return 0;
    const CxTriangleMesh *mesh = static_cast<const CxTriangleMesh *>(LokcModelGetGeometry(pair->model1));
    LokcConvexCache *cache = static_cast<LokcConvexCache *>(pair->pairData);
    if (!mesh->mTree || !mesh->mTree->root() || !cache)
        return 0;

    const lsTransform &meshTm = *lsTransformFromMatrix(meshMatrix);
    const lsTransform &convexTm = *lsTransformFromMatrix(convexMatrix);
    lsTransform R, C;
    R.multiply(meshTm, convexTm); // the mesh in the convex's frame
    C.multiply(convexTm, meshTm); // the convex in the mesh's frame
    for (lsTransform *t : {&R, &C}) {
        t->m[0][3] = t->m[1][3] = t->m[2][3] = 0;
        t->m[3][3] = 1;
    }
    const int limit = request->contactMaxCount < kMeshConvexRawContacts
                          ? (request->contactMaxCount < 0 ? 0 : request->contactMaxCount)
                          : kMeshConvexRawContacts;

    result->contacts = raw;
    result->contactMaxCount = limit == 0 ? 0 : kMeshConvexRawContacts;
    MeshConvexWalk walk{result,
                        LokcModelGetGeometry(pair->model2),
                        mesh,
                        &R,
                        C.elements(),
                        cache,
                        LokcModelGetContactTolerance(pair->model1) + LokcModelGetContactTolerance(pair->model2),
                        false};
    collectMeshConvex(walk, mesh->mTree->root());
    const int rawCount = result->contactCount;
    result->contacts = callerContacts;
    result->contactMaxCount = callerCapacity;
    LokcIntersectResultClear(result);
    if (limit == 0)
        return walk.touch ? 1 : 0;
    if (rawCount == 0)
        return 0;

    // The overall normal: the unit sum of the contact normals (mesh frame,
    // from the mesh towards the convex), turned round with them below.
    lsVec3 sum(0, 0, 0);
    for (int i = 0; i < rawCount; ++i)
        sum += raw[i].normal;
    LokcVec3NormalizeOrX(sum);
    const int count = LokcContactSimplify(sum, raw, rawCount, result);
    for (int i = 0; i < count; ++i) {
        LokcContact &c = result->contacts[i];
        meshTm.transformVector(-c.normal, c.normal);
        meshTm.transformPoint(c.position, c.position);
    }
    for (int g = 0; g < result->groupCount; ++g)
        meshTm.transformVector(-result->groups[g].normal, result->groups[g].normal);
    meshTm.transformVector(-sum, result->normal);
    if (callerCapacity < count)
        LokcError(gLokcCoreErrorList, kLokcErrorContactPoolFull, "");
    return count > 0 ? 1 : 0;
}

int LokcTriangleMeshConvexRegister(void)
{
    if (!LokcConvexUseSharedTrianglePolyhedron())
        return 0;
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.helloFn = LokcConvexPairHello;
    interactions.goodbyeFn = LokcConvexPairGoodbye;
    interactions.intersectFn = LokcTriangleMeshConvexIntersect;
    LokcInteractionTableSetElement(LokcTriangleMeshGetTypeId(), LokcConvexMeshGetTypeId(), &interactions, nullptr);
    return 1;
}
