/*
 * Keeps one triangle polyhedron per thread, built on first need and kept for release at thread
 * end, and rewrites it with each triangle's corners so GJK can test a convex mesh against it.
 * convexTriangleIntersect and LokcConvexTriangleIntersect unwrap a work triangle or a model down
 * to convexTriangleIntersectCorners, which makes sure the polyhedron exists before
 * setSharedTrianglePolyhedron writes into it. LokcConvexFinishSurfaceContacts reduces contacts
 * gathered in a surface's frame and carries them to the world. LokcConvexRegisterSurfacePair
 * builds the polyhedron on the registering thread before it installs a pair element.
 */
#include "kcd/src/convex/convextriangle.h"

#include "kcd/src/convex/convexconvex.h"
#include "kcd/src/convex/convexpairs.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdthreadwork.h"

// thread_local, so tests running on different threads each rewrite their own copy.
thread_local CnvPolyhedron *gLokcSharedTrianglePolyhedron = nullptr;

namespace {

// The release callback given to LokcThreadWorkKeep: `object` is the address of the thread's
// pointer, which is nulled so later null checks see the polyhedron gone.
void releaseSharedTrianglePolyhedron(void *object)
{
    CnvPolyhedron **poly = static_cast<CnvPolyhedron **>(object);
    cnvDestroyTrianglePolyhedron(*poly);
    *poly = nullptr;
}

} // namespace

bool LokcConvexUseSharedTrianglePolyhedron(void)
{
    if (!gLokcFramework)
        return false;
    if (gLokcSharedTrianglePolyhedron)
        return true;
    gLokcSharedTrianglePolyhedron =
        cnvCreatePolyhedron(lsVec3(0, 0, 0), lsVec3(0, 0, 1), lsVec3(0, 1, 0), lsVec3(1, 0, 0));
    if (!gLokcSharedTrianglePolyhedron)
        return false;
    // Without its release at termination the polyhedron would outlive the
    // framework: it goes at once (the failure is reported).
    if (!LokcThreadWorkKeep(&gLokcSharedTrianglePolyhedron, releaseSharedTrianglePolyhedron)) {
        freeSharedTrianglePolyhedron();
        return false;
    }
    return true;
}

void freeSharedTrianglePolyhedron(void)
{
    if (!gLokcSharedTrianglePolyhedron)
        return;
    LokcThreadWorkReleaseNow(&gLokcSharedTrianglePolyhedron);
    // Not kept (the registry was full): freed here.
    if (gLokcSharedTrianglePolyhedron)
        releaseSharedTrianglePolyhedron(&gLokcSharedTrianglePolyhedron);
}

void setSharedTrianglePolyhedron(const lsVec3 corners[3], const lsVec3 &normal)
{
    // Precondition: LokcConvexUseSharedTrianglePolyhedron has succeeded on this thread; the
    // pointer is not checked here.
    CnvPolyhedron *poly = gLokcSharedTrianglePolyhedron;
    CnvFacet &facet = poly->facets.head[0];
    for (int i = 0; i < 3; ++i) {
        poly->vertices.head[i].position = corners[i];
        // Each corner is relinked to this polyhedron's own vertex record on every call, not only
        // when the polyhedron is built.
        facet.vertices.head[i].vertex = &poly->vertices.head[i];
        facet.vertices.head[i].position = corners[i];
        facet.vertices.head[i].normal = normal;
    }
    facet.normal = normal;
    // The triangle's corner order can change from one call to the next, so the neighbour lists are
    // sorted again every time.
    cnvSortVertexRings(poly);
}

bool convexTriangleIntersectCorners(LokcGeometry *convex, const KaReal *transform, const lsVec3 corners[3],
                                    const lsVec3 &normal, int room, LokcContact *contacts, int *outCount)
{
    *outCount = 0;
    // Each thread builds its own on its first triangle.
    if (!LokcConvexUseSharedTrianglePolyhedron())
        return false;
    setSharedTrianglePolyhedron(corners, normal);
    // A local result header whose contact array is the caller's; `room` caps how many contacts GJK
    // may write.
    LokcIntersectResult header = {};
    header.contacts = contacts;
    header.contactMaxCount = room;
    // The triangle has no transform (its frame is the reference) and no fatness; the convex
    // carries the placement, its fatness and a size of twice its bounding radius.
    const GjkKaShape triangle{gLokcSharedTrianglePolyhedron, nullptr, 0};
    const GjkKaShape shape{CxConvexGetPolyhedron(convex), transform, CxConvexGetFatness(convex),
                           2 * static_cast<CxConvex *>(convex)->boundingRadius};
    // A fresh state and a fixed start direction: no simplex carries over between triangles, so
    // each triangle's result depends on its own corners only.
    GjkKaState state = {};
    lsVec3 direction(1, 0, 0);
    if (!GjkKaIntersect(&header, &triangle, &shape, nullptr, nullptr, 0, &state, &direction, room))
        return false;
    // With no room, GJK only decided whether they touch.
    if (room == 0)
        return true;
    for (int i = 0; i < header.contactCount; ++i) {
        contacts[i].dims = 0;
        // GJK's normals point from the convex (the second shape) towards the triangle; the flip
        // makes them point from the triangle towards the convex.
        contacts[i].normal = -contacts[i].normal;
    }
    *outCount = header.contactCount;
    // A touch that produced no contacts is reported as false.
    return header.contactCount > 0;
}

bool convexTriangleIntersect(LokcGeometry *convex, const KaReal *transform, const CxTriangle &triangle, int room,
                             LokcContact *contacts, int *outCount)
{
    *outCount = 0;
    if (!triangle.vertex[0] || !triangle.vertex[1] || !triangle.vertex[2])
        return false;
    const lsVec3 corners[3] = {*triangle.vertex[0], *triangle.vertex[1], *triangle.vertex[2]};
    return convexTriangleIntersectCorners(convex, transform, corners, triangle.normal, room, contacts, outCount);
}

bool LokcConvexTriangleIntersect(LokcModel *convex, const KaReal *transform, const CxTriangle &triangle, int room,
                                 LokcContact *contacts, int *outCount)
{
    *outCount = 0;
    LokcGeometry *geometry = convex ? LokcModelGetGeometry(convex) : nullptr;
    if (!geometry)
        return false;
    return convexTriangleIntersect(geometry, transform, triangle, room, contacts, outCount);
}

void LokcConvexFinishSurfaceContacts(lsVec3 normalSum, LokcContact *collected, int count, LokcIntersectResult *result,
                                     const char *context, const lsTransform &surfaceTm)
{
    LokcVec3NormalizeOrX(normalSum);
    LokcContactSimplifyAndKeepNormal(normalSum, collected, count, result, context);
    // Only the contacts kept by the reduction are carried to the world; the reduction itself works
    // in the surface's frame.
    for (int i = 0; i < result->contactCount; ++i) {
        surfaceTm.transformPoint(result->contacts[i].position, result->contacts[i].position);
        surfaceTm.transformVector(result->contacts[i].normal, result->contacts[i].normal);
    }
    for (int g = 0; g < result->groupCount; ++g)
        surfaceTm.transformVector(result->groups[g].normal, result->groups[g].normal);
    surfaceTm.transformVector(result->normal, result->normal);
}

int LokcConvexRegisterSurfacePair(int16_t surfaceType, LokcIntersectFn intersect)
{
    // Building it here makes registration fail with 0 when memory runs short; other threads build
    // their own on their first test.
    if (!LokcConvexUseSharedTrianglePolyhedron())
        return 0;
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.helloFn = LokcConvexPairHello;
    interactions.goodbyeFn = LokcConvexPairGoodbye;
    interactions.intersectFn = intersect;
    LokcInteractionTableSetElement(LokcConvexMeshGetTypeId(), surfaceType, &interactions, nullptr);
    return 1;
}
