#include "kcd/src/primitives/ixspheretriangledistance.h"

#include "kcd/src/mesh/cxtriangle.h"
#include "kcd/src/primitives/kcdsphere.h"

int sphereTriDist(KaReal R, const CxTriangle &triangle, LokcDistanceResult *record)
{
    const lsVec3 &n = triangle.normal;
    const lsVec3 projection = n * triangle.vertex[0]->dot(n);
    lsVec3 nearest = projection;
    for (int i = 0; i < 3; ++i) {
        lsVec3 inward;
        n.cross(triangle.edge[i], inward);
        const lsVec3 &start = *triangle.vertex[i];
        if ((projection - start).dot(inward) >= 0)
            continue;
        // Outside edge i: its segment's nearest point.
        const KaReal length2 = triangle.edge[i].square_norm();
        KaReal t = length2 > 0 ? (-start).dot(triangle.edge[i]) / length2 : 0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        nearest = start + triangle.edge[i] * t;
        break;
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
