#include "kcd/src/primitives/ixspheretriangledistance.h"

#include "kcd/src/mesh/cxtriangle.h"
#include "kcd/src/primitives/kcdsphere.h"

int sphereTriDist(KaReal R, const CxTriangle &triangle, LokcDistanceResult *record)
{
    const lsVec3 &n = triangle.normal;
    const lsVec3 projection = n * triangle.vertex[0]->dot(n);
    // Outside an edge's line the nearest triangle point lies on the boundary:
    // the nearest of the segments of the edges the projection lies outside
    // of (the first such edge alone can be the wrong one when the projection
    // lies outside two).
    lsVec3 nearest = projection;
    KaReal best = -1;
    for (int i = 0; i < 3; ++i) {
        lsVec3 inward;
        n.cross(triangle.edge[i], inward);
        const lsVec3 &start = *triangle.vertex[i];
        if ((projection - start).dot(inward) >= 0)
            continue;
        const KaReal length2 = triangle.edge[i].square_norm();
        KaReal t = length2 > 0 ? (-start).dot(triangle.edge[i]) / length2 : 0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        const lsVec3 candidate = start + triangle.edge[i] * t;
        if (best < 0 || candidate.square_norm() < best) {
            best = candidate.square_norm();
            nearest = candidate;
        }
    }
    lsVec3 direction = nearest;
    const KaReal length = direction.normalize();
    record->distance = length - R;
    record->point1 = direction * R;
    record->point2 = nearest;
    return 1;
}

void LokcSphereTriangleDistance(LokcGeometry *sphere, const lsVec3 vertices[3], const lsVec3 *normal,
                                const KaReal *transform, LokcDistanceResult *record)
{
    const lsTransform &M = *lsTransformFromMatrix(transform);
    lsVec3 local[3];
    CxTriangle triangle;
    for (int i = 0; i < 3; ++i) {
        M.inverseTransformPoint(vertices[i], local[i]);
        triangle.vertex[i] = &local[i];
    }
    triangle.update();
    if (normal)
        M.inverseRotate(*normal, triangle.normal);
    LokcDistanceResult found = *record;
    sphereTriDist(LokcSphereGetRadius(sphere), triangle, &found);
    if (!(found.distance < record->distance))
        return;
    record->distance = record->upperBound = found.distance;
    M.transformPoint(found.point1, record->point1);
    M.transformPoint(found.point2, record->point2);
}
