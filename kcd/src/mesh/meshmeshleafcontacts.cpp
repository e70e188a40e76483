/*
 * Turns one pair of mesh leaves into contacts. Both public variants run meshMeshLeafContacts. It
 * first applies a separating-axis test to the leaf boxes, then a triangle-triangle intersection in
 * world coordinates. Coplanar points get B's normal. The two end points of a crossing segment get
 * a normal chosen by which triangle pierces which, checked by meshTriangleAdmitsNormal and given a
 * depth. Each contact goes to addReducedContact; the small variant caps the limit at 4 and the
 * room at 30, and skips the normal check.
 */
#include "kcd/src/mesh/meshmeshleafcontacts.h"

#include <algorithm>

#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/mesh/meshmeshboxes.h"
#include "kcd/src/mesh/tritrioverlap.h"

namespace {

// A mesh triangle carried into the world.
struct LeafWorldTriangle {
    int index;
    lsVec3 vertex[3];
    lsVec3 normal; // the stored normal, turned
};

void placeTriangle(const CxTriangleMesh *mesh, int t, const lsTransform &T, LeafWorldTriangle &out)
{
    const lsVec3 *p, *q, *r;
    CxTriangleMeshGetTriangleVertices(mesh, t, &p, &q, &r);
    out.index = t;
    T.transformPoint(*p, out.vertex[0]);
    T.transformPoint(*q, out.vertex[1]);
    T.transformPoint(*r, out.vertex[2]);
    // Reads mNormals[t] directly, so the mesh must carry stored normals.
    T.transformVector(mesh->mNormals[t], out.normal);
}

// The two leaf boxes apart. A flat (fitted) leaf box leaves its third extent
// out; a leaf with an axis-aligned box of three extents takes the full test.
bool leafBoxesApart(const BVNode *a, const lsTransform &TA, const BVNode *b, const lsTransform &TB)
{
    const bool flatA = nodeBoxIsFlat(a), flatB = nodeBoxIsFlat(b);
    if (flatA && flatB)
        return obbSeparatedFlatFlat(a->box, TA, b->box, TB) != 0;
    if (flatA)
        return obbSeparatedFlatBox(a->box, TA, b->box, TB) != 0;
    // When only B is flat, the arguments are swapped so the flat box comes first, as
    // obbSeparatedFlatBox expects.
    if (flatB)
        return obbSeparatedFlatBox(b->box, TB, a->box, TA) != 0;
    return obbSeparated(a->box, TA, b->box, TB) != 0;
}

// aB nB + aA nA, with nA negated when the normals point apart, normalised;
// B's normal when the sum is shorter than 1e-14. Returns whether the sum
// was kept.
bool areaWeightedNormal(const CxTriangleMesh *meshA, const LeafWorldTriangle &A, const CxTriangleMesh *meshB,
                        const LeafWorldTriangle &B, lsVec3 &f)
{
    const KaReal aA = CxTriangleMeshGetTriangleArea(meshA, A.index);
    const KaReal aB = CxTriangleMeshGetTriangleArea(meshB, B.index);
    f = B.normal * aB;
    // Example: nB = (0, 0, 1) with aB = 2 and nA = (0, 0, -1) with aA = 1. The dot product is -1,
    // so -1 * nA is added, giving (0, 0, 3), which normalises to (0, 0, 1).
    f.addScaled(B.normal.dot(A.normal) >= 0 ? aA : -aA, A.normal);
    if (normalizeAboveEpsilon(f, 1e-14) < 1e-14) {
        f = B.normal;
        return false;
    }
    return true;
}

// The separation along f: the depth of the pair, when one is found and
// below 0, else 0.
KaReal separationAlong(const LeafWorldTriangle &A, const LeafWorldTriangle &B, const lsVec3 &f)
{
    CxTrianglePairDepth depth(&A.vertex[0], &A.vertex[1], &A.vertex[2], &B.vertex[0], &B.vertex[1], &B.vertex[2],
                              &A.normal, &B.normal, f);
    if (!depth.compute())
        return 0;
    // When no depth is found the separation is 0; a positive depth is clamped to 0, so these
    // contacts never report a gap.
    return std::min(depth.depth, static_cast<KaReal>(0));
}

// Writes one contact after the last and hands it to the reduction.
void leafAddContact(LokcIntersectResult *result, const LokcTriangleMeshContactReduction &settings, int limit,
                const KaReal point[3], const lsVec3 &normal, KaReal separation, int indexA, int indexB)
{
    // The caller must check the room first, because this slot is written before the reduction sees
    // it.
    LokcContact &c = result->contacts[result->contactCount];
    c.position.setFrom(point);
    c.normal = normal;
    c.separation = separation;
    c.dims = 0;
    c.index1 = indexA;
    c.index2 = indexB;
    c.model1 = nullptr;
    c.model2 = nullptr;
    addReducedContact(result, settings, limit);
}

int meshMeshLeafContacts(LokcIntersectResult *result, const LokcTriangleMeshContactReduction &settings,
                 const BVNode *leafA, const CxTriangleMesh *meshA, const lsTransform &TA, const BVNode *leafB,
                 const CxTriangleMesh *meshB, const lsTransform &TB, bool small)
{
    // The cheap box test runs before any triangle is placed.
    if (leafBoxesApart(leafA, TA, leafB, TB))
        return 0;
    LeafWorldTriangle A, B;
    placeTriangle(meshA, leafA->triangle, TA, A);
    placeTriangle(meshB, leafB->triangle, TB, B);
    KaReal points[6][3];
    int count = 0;
    const int classification = TriTriIntersection(&A.vertex[0].x, &A.vertex[1].x, &A.vertex[2].x, &B.vertex[0].x,
                                                  &B.vertex[1].x, &B.vertex[2].x, points, &count);
    if (classification == TRITRI_DISJOINT)
        return 0;

    // The small variant keeps at most 4 contacts in the reduction and at most 30 slots.
    const int limit = std::min(settings.maxCount, small ? 4 : 30);
    const int room = small ? std::min(result->contactMaxCount, 30) : result->contactMaxCount;

    if (count != 2) {
        // The coplanar overlap polygon (or a single touching point).
        for (int k = 0; k < count && result->contactCount < room; ++k)
            leafAddContact(result, settings, limit, points[k], B.normal, 0, A.index, B.index);
        // Returns 1 for touching triangles even when no room was left for a contact.
        return 1;
    }

    // The contact normal of a crossing segment.
    lsVec3 f;
    bool admitted = true;
    // When one triangle pierces the other, the pierced triangle's normal is used, oriented from A
    // toward B; otherwise an area-weighted blend of both normals is used.
    if (classification == TRITRI_FIRST_PIERCES_SECOND) {
        f = B.normal;
        admitted = small || meshTriangleAdmitsNormal(meshA, A.index, A.vertex, A.normal, -f);
    } else if (classification == TRITRI_SECOND_PIERCES_FIRST) {
        f = -A.normal;
        admitted = small || meshTriangleAdmitsNormal(meshB, B.index, B.vertex, B.normal, f);
    } else if (areaWeightedNormal(meshA, A, meshB, B, f)) {
        admitted = small || (meshTriangleAdmitsNormal(meshB, B.index, B.vertex, B.normal, f) &&
                             meshTriangleAdmitsNormal(meshA, A.index, A.vertex, A.normal, -f));
    } else {
        admitted = small || meshTriangleAdmitsNormal(meshA, A.index, A.vertex, A.normal, -f);
    }

    // A normal that a triangle's edge data rejects yields no contact and a return of 0.
    if (!admitted)
        return 0;
    const KaReal separation = separationAlong(A, B, f);
    for (int k = 0; k < 2 && result->contactCount < room; ++k)
        leafAddContact(result, settings, limit, points[k], f, separation, A.index, B.index);
    return 1;
}

} // namespace

int leafPairContacts(LokcIntersectResult *result, const LokcTriangleMeshContactReduction &settings,
                     const BVNode *leafA, const CxTriangleMesh *meshA, const lsTransform &TA, const BVNode *leafB,
                     const CxTriangleMesh *meshB, const lsTransform &TB)
{
    return meshMeshLeafContacts(result, settings, leafA, meshA, TA, leafB, meshB, TB, false);
}

int leafPairContactsSmall(LokcIntersectResult *result, const LokcTriangleMeshContactReduction &settings,
                          const BVNode *leafA, const CxTriangleMesh *meshA, const lsTransform &TA,
                          const BVNode *leafB, const CxTriangleMesh *meshB, const lsTransform &TB)
{
    return meshMeshLeafContacts(result, settings, leafA, meshA, TA, leafB, meshB, TB, true);
}

bool meshTriangleAdmitsNormal(const CxTriangleMesh *mesh, int t, const lsVec3 vertex[3], const lsVec3 &normal,
                              const lsVec3 &direction)
{
    KaReal cosines[3], sines[3];
    CxTriangleMeshGetTriangleEdgeData(mesh, t, cosines, sines);
    lsVec3 w;
    normal.cross(direction, w);
    for (int k = 0; k < 3; ++k) {
        if (cosines[k] == -2)
            continue; // nothing known across this edge
        lsVec3 e = vertex[(k + 1) % 3] - vertex[k];
        e.normalize();
        // e.w equals direction . (e x normal), the direction's part across edge k in the
        // triangle's plane. With a direction tilted 60 degrees (0.866) and sines[k] = 0.5 the
        // threshold is 0.9 and the normal is admitted; with sines[k] = 0.4 the threshold is 0.8
        // and it is rejected.
        if (sines[k] + 0.4 <= e.dot(w))
            return false;
    }
    return true;
}

KaReal normalizeAboveEpsilon(lsVec3 &v, KaReal epsilon)
{
    // Returns the original length; a vector not longer than epsilon is left unscaled.
    const KaReal length = v.norm();
    if (length > epsilon)
        v /= length;
    return length;
}
