/*
 * Tests a sphere centred at the origin against a triangle given in that frame, writing the
 * separation, the normal from the triangle towards the centre, the sphere's surface point and the
 * feature dims. The face is tried first; when the centre projects outside an edge, the nearest
 * point of that edge segment, or of one of its end vertices, decides, and the edge rule may refuse
 * the contact or fall back to the face normal.
 */
#include <cmath>

#include "kcd/src/primitives/ixtriangleedgerule.h"
#include "kcd/src/primitives/ixtrianglegenerators.h"

bool GenerateSphereTriangleContacts(KaReal &separation, lsVec3 &normal, lsVec3 &point, uint16_t &dims,
                                    KaReal tolerance, KaReal radius, const CxTriangle &triangle)
{
    const lsVec3 &n = triangle.normal;
    const lsVec3 *P[3] = {triangle.vertex[0], triangle.vertex[1], triangle.vertex[2]};
    // The signed distance of the centre from the triangle's plane; faceNormal is flipped so it
    // points from the plane towards the centre.
    const KaReal a = n.dot(*P[0]);
    const lsVec3 faceNormal = a > 0 ? -n : n;
    separation = std::fabs(a) - radius;
    dims = 515;
    if (separation > tolerance)
        return false;
    // The edge whose outside the centre projects to, nearest first.
    int f = -1;
    KaReal nearest = 0;
    for (int i = 0; i < 3; ++i) {
        lsVec3 c;
        lsCross(*P[(i + 1) % 3], *P[i], c);
        const KaReal k = n.dot(c);
        if (k > 0) {
            // k over the edge length is the projected centre's distance outside edge i's line, so
            // this is that distance squared.
            const KaReal measure = k * k / triangle.edge[i].square_norm();
            if (f < 0 || measure < nearest) {
                f = i;
                nearest = measure;
            }
        }
    }
    if (f < 0) {
        normal = faceNormal;
        point = faceNormal * -radius;
        return true;
    }
    // Edge region: the nearest point of the edge segment.
    const lsVec3 &e = triangle.edge[f];
    // The parameter of the centre's nearest point on the edge line, measured from P[f]; values
    // outside 0 to 1 are clamped to the end vertices.
    const KaReal t = -P[f]->dot(e) / e.square_norm();
    lsVec3 q;
    if (t <= 0) {
        q = *P[f];
        dims = 3;
    } else if (t >= 1) {
        q = *P[(f + 1) % 3];
        dims = 3;
    } else {
        q = *P[f] + e * t;
        dims = 259;
    }
    const KaReal distance = q.norm();
    separation = distance - radius;
    if (separation > tolerance)
        return false;
    if (distance == 0) {
        // The centre on the edge: only the face gives a direction.
        normal = faceNormal;
        point = faceNormal * -radius;
        dims = 515;
        return true;
    }
    // The unit direction from the edge point towards the centre.
    normal = q * (-1 / distance);
    switch (LokcApplyEdgeRule(triangle, f, normal)) {
    case kLokcEdgeRefuse:
        return false;
    case kLokcEdgeFallBack:
        normal = faceNormal;
        dims = 515;
        break;
    case kLokcEdgeKeep:
        break;
    }
    // The sphere's surface point towards q, always taken along q even when the edge rule falls
    // back to the face normal.
    point = q * (radius / distance);
    return true;
}
