#include "kcd/src/primitives/ixcapsuleaxisedge.h"

#include <cmath>

namespace {

bool inUnitRange(KaReal t) { return t >= 0 && t <= 1; }

} // namespace

int GenerateCapsuleAxisEdgeContact(const lsVec3 &edgeStart, const lsVec3 &edgeEnd, const lsVec3 &edgeNormal,
                                   KaReal halfLength, KaReal radius, const lsTransform &capsuleTM,
                                   LokcContact *&cursor, int capacity, int &count, const lsVec3 *triangleNormal)
{
    if (count >= capacity)
        return 0;
    // Axis A(s) = (0, 0, -h) + s (0, 0, 2h), edge E(t) = P + t (Q - P).
    const lsVec3 d1(0, 0, 2 * halfLength);
    const lsVec3 d2 = edgeEnd - edgeStart;
    const lsVec3 r = lsVec3(0, 0, -halfLength) - edgeStart;
    const KaReal a = d1.dot(d1), b = d1.dot(d2), c = d1.dot(r), e = d2.dot(d2), f = d2.dot(r);
    KaReal s, t;
    if (b == 0) {
        // An edge perpendicular to the axis: the parameters decouple.
        if (a <= 0 || e <= 0)
            return 0;
        s = -c / a;
        t = f / e;
    } else {
        const KaReal denominator = a * e - b * b;
        if (!(denominator > 1e-14 * a * e))
            return 0; // parallel to the axis
        s = (b * f - c * e) / denominator;
        t = (a * f - b * c) / denominator;
    }
    if (!inUnitRange(s) || !inUnitRange(t))
        return 0;
    const lsVec3 axisPoint(0, 0, -halfLength + s * 2 * halfLength);
    const lsVec3 edgePoint = edgeStart + d2 * t;
    const lsVec3 u = axisPoint - edgePoint;
    const KaReal u2 = u.square_norm();
    if (!(u2 > 0 && u2 <= radius * radius) || !(u.dot(edgeNormal) < 0))
        return 0;
    const KaReal length = std::sqrt(u2);
    // The way out is sideways, away from the axis, by radius - length. Along
    // the axis it is never shallower: the capsule's end is a hemisphere, so
    // sliding the edge point past the axis end (by halfLength - |z|) still
    // leaves it inside the end's sphere, and the whole way out along the axis
    // is halfLength - |z| + sqrt(radius^2 - length^2) >= radius - length.
    // Taking halfLength - |z| there understated the depth (down to nothing
    // for an edge near the axis at an end) and turned the normal along the
    // axis.
    const KaReal separation = length - radius;
    lsVec3 normal = u * (-1 / length);
    if (normal.dot(edgePoint) > 0)
        normal = -normal;
    if (triangleNormal && normal.dot(*triangleNormal) < 0)
        return 0;
    LokcContact &contact = *cursor;
    capsuleTM.transformPoint(edgePoint, contact.position);
    capsuleTM.transformVector(normal, contact.normal);
    contact.separation = separation;
    contact.dims = 257;
    contact.index1 = 0;
    ++cursor;
    ++count;
    return 1;
}
