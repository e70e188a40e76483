#include "kcd/src/mesh/meshtrianglecontacts.h"

#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/mesh/meshnodetests.h"
#include "kcd/src/mesh/tritrioverlap.h"

namespace {

enum { kReductionLimitCap = 30 };

// Dimensions words: low byte the mesh triangle's feature, high byte the other's.
const uint16_t kDimsFaceFace = 0x0202;
const uint16_t kDimsEdgeOnFace = 0x0201;
const uint16_t kDimsFaceUnderEdge = 0x0102;
const uint16_t kDimsEdgeEdge = 0x0101;

void corners(const CxTriangle &t, KaReal out[3][3])
{
    for (int i = 0; i < 3; ++i) {
        out[i][0] = t.vertex[i]->x;
        out[i][1] = t.vertex[i]->y;
        out[i][2] = t.vertex[i]->z;
    }
}

// Writes one contact after the held ones and hands it to the reduction; false
// when the result is full.
bool addContact(LokcIntersectResult *result, const LokcTriangleMeshContactReduction &settings, const KaReal point[3],
                const lsVec3 &normal, KaReal separation, uint16_t dims, int indexA, int indexB)
{
    if (result->contactCount >= result->contactMaxCount)
        return false;
    LokcContact &c = result->contacts[result->contactCount];
    c.position.setFrom(point);
    c.normal = normal;
    c.separation = separation;
    c.dims = dims;
    c.index1 = indexA;
    c.index2 = indexB;
    c.model1 = nullptr;
    c.model2 = nullptr;
    const int limit = settings.maxCount < kReductionLimitCap ? settings.maxCount : kReductionLimitCap;
    addReducedContact(result, settings, limit);
    return true;
}

} // namespace

int triangleTriangleContacts(LokcIntersectResult *result, const CxTriangle &A, const CxTriangle &B,
                             const LokcTriangleMeshContactReduction &settings)
{
    KaReal a[3][3], b[3][3], points[6][3];
    corners(A, a);
    corners(B, b);
    int count = 0;
    const int kind = TriTriIntersection(a[0], a[1], a[2], b[0], b[1], b[2], points, &count);
    if (kind == TRITRI_DISJOINT)
        return 0;
    if (count != 2) {
        for (int i = 0; i < count; ++i)
            if (!addContact(result, settings, points[i], B.normal, 0, kDimsFaceFace, A.index, B.index))
                break;
        return 1;
    }

    // The contact normal p points from B towards A: B's normal, which A
    // must admit reversed, or A's reversed normal, which B must admit. The
    // pierced triangle's normal is tried first (for an edge crossing, the
    // larger triangle's), the other's when it is refused: a crossing is an
    // overlap, and refusing both normals only where neither is admitted
    // keeps a shape pushed through a surface from going untouched. (A
    // height-field cell, every edge flat, refuses any normal but its own; a
    // mesh face standing through the field gave its own normal first and so
    // no contact, though the field's normal was admitted.)
    uint16_t dims;
    bool bFirst;
    if (kind == TRITRI_FIRST_PIERCES_SECOND) {
        dims = kDimsEdgeOnFace;
        bFirst = true;
    } else if (kind == TRITRI_SECOND_PIERCES_FIRST) {
        dims = kDimsFaceUnderEdge;
        bFirst = false;
    } else {
        dims = kDimsEdgeEdge;
        bFirst = B.area() >= A.area();
    }
    const lsVec3 fromB = B.normal, fromA = -A.normal;
    const lsVec3 &first = bFirst ? fromB : fromA, &second = bFirst ? fromA : fromB;
    // B's normal needs A's admission only, A's reversed normal B's only.
    auto admits = [&](const lsVec3 &q, bool isB) { return isB ? A.admitsNormal(-q) : B.admitsNormal(q); };
    lsVec3 p;
    if (admits(first, bFirst))
        p = first;
    else if (admits(second, !bFirst))
        p = second;
    else
        return 0;

    CxTrianglePairDepth depth(A.vertex[0], A.vertex[1], A.vertex[2], B.vertex[0], B.vertex[1], B.vertex[2], &A.normal,
                              &B.normal, p);
    const KaReal separation = depth.compute() && depth.depth < 0 ? depth.depth : 0;
    for (int i = 0; i < 2; ++i)
        if (!addContact(result, settings, points[i], p, separation, dims, A.index, B.index))
            break;
    return 1;
}

bool collectMeshTriangle(LokcIntersectResult *result, const CxTriangle &other, const CxTriangleMesh *mesh,
                         BVNode *root, KaReal tolerance, const LokcTriangleMeshContactReduction &settings)
{
    lsVec3 localCorners[3], meshCorners[3];
    CxTriangle local;
    for (int i = 0; i < 3; ++i)
        local.vertex[i] = &localCorners[i];
    bool touched = false;
    BVTreeWalk(root, [&](BVNode *node) {
        triangleToNodeFrame(other, local, node->box);
        if (boxTriangleSeparated(tolerance, node->box.extents, local))
            return kBVWalkSkip;
        if (!BVNode::isLeaf(node))
            return kBVWalkDescend;
        CxTriangle A;
        const lsVec3 *p[3];
        CxTriangleMeshGetTriangleVertices(mesh, node->triangle, &p[0], &p[1], &p[2]);
        for (int i = 0; i < 3; ++i) {
            meshCorners[i] = *p[i];
            A.vertex[i] = &meshCorners[i];
        }
        A.setIndex(node->triangle);
        KaReal cosines[3], sines[3];
        CxTriangleMeshGetTriangleEdgeData(mesh, node->triangle, cosines, sines);
        A.setEdgeData(cosines, sines);
        A.update();
        const int before = result->contactCount;
        if (triangleTriangleContacts(result, A, other, settings))
            touched = true;
        else
            result->contactCount = before;
        return kBVWalkSkip;
    });
    return touched;
}
