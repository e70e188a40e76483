#include "kcd/src/mesh/cxtrianglecontacts.h"

#include <cmath>

#include "kcd/src/mesh/segmenttriangle.h"
#include "kcd/src/primitives/ixcapsuleaxisedge.h"
#include "kcd/src/primitives/ixtrianglegenerators.h"

namespace {

// The wrapper's own triangle over three corners of its own.
struct LocalTriangle {
    lsVec3 corners[3];
    CxTriangle triangle;
    LocalTriangle()
    {
        for (int i = 0; i < 3; ++i)
            triangle.vertex[i] = &corners[i];
    }
    void copyEdgeValues(const CxTriangle &source)
    {
        triangle.edgeCosines = source.edgeCosines;
        triangle.edgeSines = source.edgeSines;
    }
    // Corners minus an offset; false for a degenerate triangle.
    bool translated(const CxTriangle &source, const lsVec3 &offset)
    {
        for (int i = 0; i < 3; ++i)
            corners[i] = *source.vertex[i] - offset;
        return triangle.update() > 0;
    }
    // Whether translated(source, offset) would find a triangle, by the same
    // arithmetic short of normalising: its normal's length is above 0
    // exactly when the cross product of its first two edges has a square
    // above 0 (a NaN fails both).
    static bool translatesToATriangle(const CxTriangle &source, const lsVec3 &offset)
    {
        const lsVec3 a = *source.vertex[0] - offset, b = *source.vertex[1] - offset, c = *source.vertex[2] - offset;
        lsVec3 n;
        (b - a).cross(c - b, n);
        return n.square_norm() > 0;
    }
    // Corners in the frame of T; false for a degenerate triangle.
    bool inFrame(const CxTriangle &source, const lsTransform &T)
    {
        for (int i = 0; i < 3; ++i)
            T.inverseTransformPoint(*source.vertex[i], corners[i]);
        return triangle.update() > 0;
    }
};

KaReal l1(const lsVec3 &v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); }

LokcContact &nextSlot(LokcIntersectResult *result) { return result->contacts[result->contactCount]; }

void fill(LokcContact &c, const lsVec3 &position, const lsVec3 &normal, KaReal separation, uint16_t dims, int index1,
          int index2)
{
    c.position = position;
    c.normal = normal;
    c.separation = separation;
    c.dims = dims;
    c.index1 = index1;
    c.index2 = index2;
}

// Appends the generator's points (frame of T) with their separations.
void appendPoints(LokcIntersectResult *result, const lsTransform &T, const lsVec3 *points, const KaReal *separations,
                  int count, const lsVec3 &worldNormal, uint16_t dims, int index)
{
    for (int k = 0; k < count && result->contactCount < result->contactMaxCount; ++k) {
        LokcContact &c = nextSlot(result);
        T.transformPoint(points[k], c.position);
        c.normal = worldNormal;
        c.separation = separations[k];
        c.dims = dims;
        c.index1 = index;
        ++result->contactCount;
    }
}

} // namespace

bool AddSphereTriangleContact(LokcIntersectResult *result, const CxTriangle &source, KaReal radius,
                              const lsVec3 &centre, KaReal tolerance)
{
    LocalTriangle local;
    if (!local.translated(source, centre))
        return false;
    local.copyEdgeValues(source);
    KaReal separation;
    lsVec3 normal, point;
    uint16_t dims;
    if (!GenerateSphereTriangleContacts(separation, normal, point, dims, tolerance, radius, local.triangle))
        return false;
    if (result->contactCount >= result->contactMaxCount)
        return false;
    LokcContact &c = nextSlot(result);
    c.position = point + centre;
    c.normal = normal;
    c.separation = separation;
    c.dims = dims;
    c.index1 = source.index;
    ++result->contactCount;
    result->normal += normal;
    return true;
}

bool AddBoxTriangleContacts(LokcIntersectResult *result, const CxTriangle &source, const lsVec3 &halfExtents,
                            const lsTransform &boxTM, KaReal tolerance, LokcBoxRefusedEdge *refused)
{
    LocalTriangle local;
    if (!local.inFrame(source, boxTM))
        return false;
    local.copyEdgeValues(source);
    local.triangle.setIndex(source.index);
    LokcBoxTriangleContacts c;
    if (!c.generate(tolerance, halfExtents, local.triangle, refused))
        return false;
    lsVec3 normal;
    boxTM.transformVector(c.normal, normal);
    appendPoints(result, boxTM, c.points, c.separations, c.count, normal, c.dims, source.index);
    result->normal += normal;
    return true;
}

bool AddCylinderTriangleContacts(LokcIntersectResult *result, const CxTriangle &source, KaReal radius,
                                 KaReal halfHeight, const lsTransform &cylinderTM, KaReal tolerance,
                                 KaReal maxEdgeCosForEdgeContact, int cullContactAtFlatEdge)
{
    LocalTriangle local;
    if (!local.inFrame(source, cylinderTM))
        return false;
    local.copyEdgeValues(source);
    local.triangle.setIndex(source.index);
    lsVec3 points[kLokcCylinderTriangleMaxPoints];
    KaReal separations[kLokcCylinderTriangleMaxPoints];
    lsVec3 *p = points;
    KaReal *s = separations;
    KaReal separation, reference;
    lsVec3 normal;
    uint16_t dims;
    if (!(GenerateCylinderTriangleContacts(separation, normal, reference, p, dims, tolerance, radius, halfHeight,
                                           local.triangle, maxEdgeCosForEdgeContact, cullContactAtFlatEdge, s) &
          0xff))
        return false;
    cylinderTM.transformVector(normal, normal);
    appendPoints(result, cylinderTM, points, separations, static_cast<int>(p - points), normal, dims, source.index);
    result->normal += normal;
    return true;
}

bool AddPlaneTriangleContacts(LokcIntersectResult *result, const CxTriangle &source, const lsTransform &planeTM,
                              KaReal level, CxPlaneLowestCorner *lowest)
{
    LocalTriangle local;
    if (!local.inFrame(source, planeTM))
        return false;
    lsVec3 points[kLokcPlaneTriangleMaxPoints];
    lsVec3 *p = points;
    KaReal separation;
    lsVec3 normal;
    uint16_t dims;
    if (!GeneratePlaneTriangleContacts(separation, normal, p, dims, level, local.triangle))
        return false;
    const int count = static_cast<int>(p - points);
    KaReal separations[kLokcPlaneTriangleMaxPoints];
    for (int k = 0; k < count; ++k)
        separations[k] = separation;
    planeTM.transformVector(normal, normal);
    appendPoints(result, planeTM, points, separations, count, normal, dims, source.index);
    result->normal += normal;
    // The generator's separation is the least of the corners' heights, one
    // of them exactly: that corner, taken from the source (on the mesh as
    // given), not carried back from the plane's frame.
    if (lowest && (!lowest->found || separation < lowest->height))
        for (int i = 0; i < 3; ++i)
            if (local.corners[i].z == separation) {
                lowest->found = true;
                lowest->height = separation;
                lowest->position = *source.vertex[i];
                lowest->index = source.index;
                break;
            }
    return true;
}

bool AddPlaneLowestCornerContact(LokcIntersectResult *result, const CxPlaneLowestCorner &lowest,
                                 const lsTransform &planeTM)
{
    if (!lowest.found || result->contactCount >= result->contactMaxCount)
        return false;
    lsVec3 normal;
    planeTM.transformVector(lsVec3(0, 0, -1), normal);
    fill(nextSlot(result), lowest.position, normal, lowest.height, 2, lowest.index, 0);
    ++result->contactCount;
    return true;
}

bool AddCapsuleTriangleContacts(LokcIntersectResult *result, const CxTriangle &source, KaReal radius,
                                KaReal halfLength, const lsTransform &M, KaReal tolerance, int spareSlots,
                                const CxLazyEdgeValues *lazyEdges)
{
    const int first = result->contactCount;
    // The physical room of the caller's array for the unchecked contacts.
    const int room = result->contactMaxCount + (spareSlots > 0 ? spareSlots : 0);
    int ends = 0;
    LocalTriangle local;
    const lsVec3 c = M.translation(), z = M.axis(2);
    // The triangle's bounding sphere (centre g, radius rho): an end centre
    // farther from g than rho + radius + tolerance is farther from every
    // point of the triangle than the sphere generator reaches, so its test
    // is left out (its translated triangle still checked, for the same
    // early return on a degenerate one). The margin stands for the rounding
    // of the generator's distance and of this bound: a few units in the
    // last place of the coordinates subtracted, far below 1e-9 of them.
    const lsVec3 &v0 = *source.vertex[0], &v1 = *source.vertex[1], &v2 = *source.vertex[2];
    const lsVec3 g = (v0 + v1 + v2) * (1.0 / 3);
    const KaReal rho =
        std::sqrt(std::fmax((v0 - g).square_norm(), std::fmax((v1 - g).square_norm(), (v2 - g).square_norm())));
    const KaReal margin = 1e-9 * (l1(c) + halfLength + radius + l1(v0) + l1(v1) + l1(v2));
    const KaReal far = rho + radius + std::fmax(tolerance, 0) + margin;
    // End spheres: the + end first. The sphere generator reads the edge
    // values only past its plane test (the centre within the radius and the
    // tolerance of the triangle's plane): lazy ones are filled in there.
    for (int k = 0; k < 2; ++k) {
        const lsVec3 centre = c + z * (k == 0 ? halfLength : -halfLength);
        if (!((centre - g).square_norm() <= far * far)) {
            if (!LocalTriangle::translatesToATriangle(source, centre))
                return false;
            continue;
        }
        if (!local.translated(source, centre))
            return false;
        if (lazyEdges && !(std::fabs(local.triangle.normal.dot(local.corners[0])) - radius > tolerance)) {
            lazyEdges->fill(lazyEdges->context);
            lazyEdges = nullptr;
        }
        local.copyEdgeValues(source);
        KaReal separation;
        lsVec3 normal, point;
        uint16_t dims;
        if (!GenerateSphereTriangleContacts(separation, normal, point, dims, tolerance, radius, local.triangle) ||
            !(normal.dot(local.triangle.normal) > 0) || result->contactCount >= room)
            continue;
        // The end sphere's point nearest the triangle lies inside the core
        // when it points towards the other end (the upper end of a tilted
        // capsule): the core reaches the triangle first, and that point is
        // no point where the surfaces meet. When it lies deeper in the
        // capsule (radius less its distance from the axis segment) than its
        // separation says, the end gives no contact and the core's corners,
        // edges and axis are tested instead.
        const lsVec3 q = point + centre - c;
        const lsVec3 foot = z * std::fmax(-halfLength, std::fmin(halfLength, q.dot(z)));
        if (radius - (q - foot).norm() > std::fabs(separation) + margin)
            continue;
        fill(nextSlot(result), point + centre, normal, separation, dims, k == 0 ? -1 : 1, source.index);
        ++result->contactCount;
        ++ends;
    }
    if (ends == 2)
        return true;
    // The corner, edge and axis contacts each need a point of the axis within
    // the radius of the triangle: none when the bounding sphere lies farther
    // from the axis segment (the margin as above).
    const lsVec3 w = g - c;
    const KaReal along = std::fmax(-halfLength, std::fmin(halfLength, w.dot(z)));
    const KaReal axisReach = rho + radius + margin;
    if (!((w - z * along).square_norm() <= axisReach * axisReach)) {
        if (ends == 0)
            return false;
        local.inFrame(source, M);
        lsVec3 worldNormal;
        M.transformVector(local.triangle.normal, worldNormal);
        result->normal += worldNormal;
        return true;
    }

    local.inFrame(source, M);
    const lsVec3 &n = local.triangle.normal;
    // Corners within the radius of the axis.
    for (int i = 0; i < 3; ++i) {
        const lsVec3 &p = local.corners[i];
        if (!(std::fabs(p.z) < halfLength))
            continue;
        lsVec3 d(-p.x, -p.y, 0);
        const KaReal L = d.normalize();
        const KaReal separation = L - radius;
        if (!(separation < 0 && L > 0 && d.dot(n) > 0) || result->contactCount >= room)
            continue;
        lsVec3 normal;
        M.transformVector(d, normal);
        fill(nextSlot(result), *source.vertex[i], normal, separation, 0, 0, source.index);
        ++result->contactCount;
    }
    // Free and convex edges against the axis.
    if (lazyEdges)
        lazyEdges->fill(lazyEdges->context);
    LokcContact *cursor = result->contacts + result->contactCount;
    for (int i = 0; i < 3; ++i) {
        if (!(source.edgeCosines[i] == -2 || source.edgeSines[i] > 0))
            continue;
        lsVec3 w;
        lsCross(n, local.triangle.edge[i], w);
        if (!(w.normalize() > 0) || result->contactCount >= result->contactMaxCount)
            continue;
        cursor->index2 = source.index;
        GenerateCapsuleAxisEdgeContact(local.corners[i], local.corners[(i + 1) % 3], w, halfLength, radius, M, cursor,
                                       result->contactMaxCount, result->contactCount, &n);
    }
    // The axis through the face.
    if (result->contactCount - first == ends && result->contactCount < room) {
        const lsVec3 p0(0, 0, -halfLength), p1(0, 0, halfLength), d(0, 0, 2 * halfLength);
        KaReal best = 1, distance;
        lsVec3 hit;
        if (SegmentTriangleIntersect(local.corners[0], local.corners[1], local.corners[2], n, p0, p1, d,
                                     2 * halfLength, &best, &hit, &distance)) {
            lsVec3 position, normal;
            M.transformPoint(hit, position);
            M.transformVector(n, normal);
            fill(nextSlot(result), position, normal, -radius, 0, 0, source.index);
            ++result->contactCount;
        }
    }
    if (result->contactCount == first)
        return false;
    lsVec3 worldNormal;
    M.transformVector(n, worldNormal);
    result->normal += worldNormal;
    return true;
}
