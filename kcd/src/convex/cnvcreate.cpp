/*
 * Builds and frees convex polyhedron records. In these, vertices carry lists of neighbouring
 * vertices (edge ends) and of facets, and facets carry their vertex entries. There are
 * constructors for a shared one-point hull, a two-vertex segment that can be rebuilt in place, and
 * a one-facet triangle. cnvSortVertexRings reorders each vertex's neighbours by the angle key from
 * cnvRingKey, and CnvPolyhedronHillClimb walks edges toward the vertex with the greatest dot
 * product along a direction. Every array comes from zeroed allocation, so a build that fails
 * partway is undone through cnvDestroyPolyhedron.
 */
#include "kcd/src/convex/cnvcreate.h"

#include <cmath>
#include <mutex>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/util/kasfcore.h"

namespace {

// pi in single precision, widened: the ring key's offset.
const KaReal kRingKeyPi = static_cast<KaReal>(3.1415927f);

// Debug builds report the failure as an assertion; other builds raise the allocation error with
// the field name.
void allocationFailed(const char *field)
{
    if (KA_DEBUG)
        LokcReportAssertionFailure(field);
    else
        LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, field);
}

template <typename T>
T *createArray(int count, const char *field)
{
    // Zeroed memory leaves every count at 0 and every pointer null, so a record abandoned midway
    // holds only what cnvDestroyPolyhedron walks.
    T *array = static_cast<T *>(KaMemoryAPI.createZeroed(sizeof(T) * size_t(count)));
    if (!array)
        allocationFailed(field);
    return array;
}

CnvPolyhedron *createRecord(int vertexCount)
{
    CnvPolyhedron *poly = createArray<CnvPolyhedron>(1, "poly");
    if (!poly)
        return nullptr;
    poly->vertices.head = createArray<CnvVertex>(vertexCount, "poly->vertices.head");
    if (!poly->vertices.head) {
        KaMemoryAPI.destroy(poly);
        return nullptr;
    }
    poly->vertices.count = vertexCount;
    return poly;
}

// Expects both vertices to own an edge-end array of at least one slot. Each vertex gets the other
// as its only neighbour and no facets.
void linkSegment(CnvPolyhedron *poly, const lsVec3 &p, const lsVec3 &q)
{
    CnvVertex *v = poly->vertices.head;
    v[0].position = p;
    v[1].position = q;
    v[0].edgeEnds.count = 1;
    v[0].edgeEnds.head[0] = &v[1];
    v[1].edgeEnds.count = 1;
    v[1].edgeEnds.head[0] = &v[0];
    for (int i = 0; i < 2; ++i)
        v[i].facets.count = 0;
    poly->facets.count = 0;
}

bool isSegmentPolyhedron(const CnvPolyhedron *poly)
{
    // Checks exactly what linkSegment writes through: two vertices, each with its edge-end array.
    return poly && poly->vertices.count == 2 && poly->vertices.head && poly->vertices.head[0].edgeEnds.head &&
           poly->vertices.head[1].edgeEnds.head;
}

} // namespace

void cnvDestroyPolyhedron(CnvPolyhedron *poly)
{
    if (!poly)
        return;
    if (poly->vertices.head) {
        for (int i = 0; i < poly->vertices.count; ++i) {
            KaMemoryAPI.destroy(poly->vertices.head[i].facets.head);
            KaMemoryAPI.destroy(poly->vertices.head[i].edgeEnds.head);
        }
    }
    if (poly->facets.head) {
        for (int i = 0; i < poly->facets.count; ++i)
            KaMemoryAPI.destroy(poly->facets.head[i].vertices.head);
    }
    KaMemoryAPI.destroy(poly->vertices.head);
    KaMemoryAPI.destroy(poly->facets.head);
    KaMemoryAPI.destroy(poly);
}

CnvPolyhedron *LokcConvexEmptyHull(const KaReal *point)
{
    LOKC_ASSERT(!point);
    (void)point;
    // Static storage: the shared record outlives every user and owes nothing
    // to the memory hooks.
    static CnvVertex vertex;
    // Callers must not pass this record to cnvDestroyPolyhedron, since its storage is static.
    static CnvPolyhedron hull;
    static std::once_flag filled;
    // call_once fills the record once, even if threads race on the first call. Every call returns
    // the same pointer: one vertex with no edges or facets.
    std::call_once(filled, [] {
        vertex.position.clear();
        vertex.facets.count = 0;
        vertex.facets.head = nullptr;
        vertex.edgeEnds.count = 0;
        vertex.edgeEnds.head = nullptr;
        hull.vertices.count = 1;
        hull.vertices.head = &vertex;
        hull.facets.count = 0;
        hull.facets.head = nullptr;
    });
    return &hull;
}

CnvPolyhedron *cnvCreateSegmentPolyhedron(const lsVec3 &p, const lsVec3 &q)
{
    CnvPolyhedron *poly = createRecord(2);
    if (!poly)
        return nullptr;
    for (int i = 0; i < 2; ++i) {
        CnvVertex &v = poly->vertices.head[i];
        // The second vertex's array is also created here; a failure for either vertex frees the
        // whole record.
        v.edgeEnds.head = createArray<CnvVertex *>(1, "poly->vertices.head[0].edgeEnds.head");
        if (!v.edgeEnds.head) {
            cnvDestroyPolyhedron(poly);
            return nullptr;
        }
    }
    linkSegment(poly, p, q);
    return poly;
}

void cnvSetSegmentPolyhedron(CnvPolyhedron *poly, const lsVec3 &p, const lsVec3 &q)
{
    if (!isSegmentPolyhedron(poly)) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "cnvSetSegmentPolyhedron");
        return;
    }
    linkSegment(poly, p, q);
}

CnvPolyhedron *cnvCreateAxisSegmentPolyhedron(KaReal h)
{
    // For example, h = 2 gives the segment from (0, 0, 2) to (0, 0, -2), four units long along z.
    return cnvCreateSegmentPolyhedron(lsVec3(0, 0, h), lsVec3(0, 0, -h));
}

void cnvSetAxisSegmentPolyhedron(CnvPolyhedron *poly, KaReal h)
{
    cnvSetSegmentPolyhedron(poly, lsVec3(0, 0, h), lsVec3(0, 0, -h));
}

CnvPolyhedron *cnvCreatePolyhedron(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c, const lsVec3 &normal)
{
    CnvPolyhedron *poly = createRecord(3);
    if (!poly)
        return nullptr;
    poly->facets.head = createArray<CnvFacet>(1, "poly->facets.head");
    if (!poly->facets.head) {
        cnvDestroyPolyhedron(poly);
        return nullptr;
    }
    // The count is set before the facet's vertex array exists, so a failure below leaves a facet
    // whose vertex head is still null.
    poly->facets.count = 1;
    CnvFacet &facet = poly->facets.head[0];
    facet.vertices.head = createArray<CnvFacetVertex>(3, "cnvF->vertices.head");
    if (!facet.vertices.head) {
        cnvDestroyPolyhedron(poly);
        return nullptr;
    }
    facet.vertices.count = 3;
    facet.normal = normal;

    CnvVertex *v = poly->vertices.head;
    const lsVec3 *corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        v[i].position = *corners[i];
        v[i].edgeEnds.head = createArray<CnvVertex *>(2, "cnvV->edgeEnds.head");
        // The facet array is created only after the edge-end array exists, so a null facet head
        // below marks either failure.
        if (v[i].edgeEnds.head)
            v[i].facets.head = createArray<CnvFacet *>(1, "cnvV->facets.head");
        if (!v[i].facets.head) {
            cnvDestroyPolyhedron(poly);
            return nullptr;
        }
    }
    // a: (b, c), b: (c, a), c: (a, b).
    for (int i = 0; i < 3; ++i) {
        v[i].edgeEnds.count = 2;
        v[i].edgeEnds.head[0] = &v[(i + 1) % 3];
        v[i].edgeEnds.head[1] = &v[(i + 2) % 3];
    }
    // With two ends per vertex, the sort leaves each ring as set above, since the only choice for
    // slot 1 is the end already there.
    cnvSortVertexRings(poly);
    for (int i = 0; i < 3; ++i) {
        v[i].facets.count = 1;
        v[i].facets.head[0] = &facet;
        facet.vertices.head[i].vertex = &v[i];
        facet.vertices.head[i].position = v[i].position;
        facet.vertices.head[i].normal = normal;
    }
    return poly;
}

void cnvDestroyTrianglePolyhedron(CnvPolyhedron *poly) { cnvDestroyPolyhedron(poly); }

// Gives the angle from u to w, signed by whether u × w points along axis, and shifted by pi. For w
// along u the key is pi, and for w opposite u it is 2 pi. A right-angle turn gives 3 pi / 2 when
// the cross product follows axis and pi / 2 otherwise. Lengths cancel in atan2, so u and w need no
// normalising.
KaReal cnvRingKey(const lsVec3 &u, const lsVec3 &w, const lsVec3 &axis)
{
    lsVec3 c;
    u.cross(w, c);
    KaReal s = c.norm();
    if (c.dot(axis) < 0)
        s = -s;
    return std::atan2(s, u.dot(w)) + kRingKeyPi;
}

void cnvSortVertexRings(CnvPolyhedron *poly)
{
    if (!poly || !poly->vertices.head)
        return;
    const int count = poly->vertices.count;
    lsVec3 centre(0, 0, 0);
    // With three or fewer vertices the centre stays at the origin.
    if (count > 3) {
        for (int i = 0; i < count; ++i)
            centre += poly->vertices.head[i].position;
        centre /= KaReal(count);
    }
    for (int i = 0; i < count; ++i) {
        CnvVertex &vertex = poly->vertices.head[i];
        const lsVec3 &p = vertex.position;
        lsVec3 axis = p - centre;
        // A vertex at the centre takes its own direction as the axis. One that is also at the
        // origin falls back to the x axis.
        if (axis.norm() < 0.00001) {
            axis = p;
            if (axis.norm() > 0.00001)
                axis.normalize();
            else
                axis.set(1, 0, 0);
        } else {
            axis.normalize();
        }
        const int n = vertex.edgeEnds.count;
        CnvVertex **ends = vertex.edgeEnds.head;
        // Works as a selection pass. For each slot j + 1 it picks, among the ends not yet placed,
        // the one with the smallest key measured from ends[j] and swaps it into place; ends[0]
        // stays first.
        for (int j = 0; j + 1 < n; ++j) {
            const lsVec3 rj = ends[j]->position - p;
            int best = j + 1;
            KaReal bestKey = cnvRingKey(rj, ends[best]->position - p, axis);
            for (int k = j + 2; k < n; ++k) {
                KaReal key = cnvRingKey(rj, ends[k]->position - p, axis);
                if (key < bestKey) {
                    bestKey = key;
                    best = k;
                }
            }
            CnvVertex *moved = ends[best];
            ends[best] = ends[j + 1];
            ends[j + 1] = moved;
        }
    }
}

CnvVertex *CnvPolyhedronHillClimb(const CnvPolyhedron *poly, const CnvVertex *start, const lsVec3 &direction,
                                  KaReal *value)
{
    if (!poly || poly->vertices.count < 1 || !poly->vertices.head)
        return nullptr;
    const CnvVertex *current = start ? start : &poly->vertices.head[0];
    const CnvVertex *previous = nullptr;
    KaReal currentValue = current->position.dot(direction);
    // Each move raises the value strictly, so no vertex is visited twice and
    // the walk ends within the vertex count.
    for (;;) {
        const CnvVertex *next = nullptr;
        KaReal nextValue = currentValue;
        for (int k = 0; k < current->edgeEnds.count; ++k) {
            const CnvVertex *candidate = current->edgeEnds.head[k];
            // The vertex just left is skipped; its value is below the current one anyway.
            if (candidate == previous)
                continue;
            KaReal candidateValue = candidate->position.dot(direction);
            // Only a strictly larger value moves the walk, so on a tie the walk stays where it is.
            if (candidateValue > nextValue) {
                nextValue = candidateValue;
                next = candidate;
            }
        }
        // No neighbour scores higher than the current vertex, so the walk ends and that vertex is
        // returned.
        if (!next)
            break;
        previous = current;
        current = next;
        currentValue = nextValue;
    }
    if (value)
        *value = currentValue;
    return const_cast<CnvVertex *>(current);
}
