/*
 * Carries a tree node's box and a triangle into the box's own frame and runs the cheap pruning
 * tests against it: sphere against box, box above a plane, and a separating-axis test of box
 * against triangle. Every test works in the box's frame, where the box is centred at the origin
 * along the coordinate axes, so each box projection reduces to a sum of half extents times
 * absolute components.
 */
#include "kcd/src/mesh/meshnodetests.h"

#include <cmath>

void nodeFrameCompose(const BVBox &box, const KaReal *T, lsTransform &out)
{
    for (int i = 0; i < 4; ++i) {
        out.m[i][0] = box.frame[i].x;
        out.m[i][1] = box.frame[i].y;
        out.m[i][2] = box.frame[i].z;
    }
    // The box's rotation rows and centre row are composed with T, giving the box placed in T's
    // target frame.
    out.compose(out, T);
    // The fourth column is reset after composing, so out is a plain affine transform whatever that
    // column held before.
    out.m[0][3] = out.m[1][3] = out.m[2][3] = 0;
    out.m[3][3] = 1;
}

lsVec3 nodeFrameToLocal(const BVBox &box, const lsVec3 &p)
{
    // Dotting with each axis inverts the frame's rotation when the axes are orthonormal.
    const lsVec3 d = p - box.frame[3];
    return lsVec3(d.dot(box.frame[0]), d.dot(box.frame[1]), d.dot(box.frame[2]));
}

bool sphereOverlapsNodeBox(const KaReal halfExtents[3], const lsVec3 &point, KaReal radius)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(point[i]) <= halfExtents[i] + radius))
            return false;
    return true;
}

bool nodeBoxAbovePlane(const lsTransform &boxInPlane, const KaReal halfExtents[3])
{
    const KaReal c = boxInPlane.m[3][2];
    // r is the box's half width along the plane's normal z. For an unrotated box with z half
    // extent 1 and centre height 1, r = c, so a box touching the plane is not above it.
    const KaReal r = std::fabs(boxInPlane.m[0][2]) * halfExtents[0] + std::fabs(boxInPlane.m[1][2]) * halfExtents[1] +
                     std::fabs(boxInPlane.m[2][2]) * halfExtents[2];
    return r < c;
}

void triangleToNodeFrame(const CxTriangle &source, CxTriangle &target, const BVBox &box)
{
    for (int i = 0; i < 3; ++i)
        *target.vertex[i] = nodeFrameToLocal(box, *source.vertex[i]);
    target.computeEdges();
    const lsVec3 &n = source.normal;
    target.normal.set(n.dot(box.frame[0]), n.dot(box.frame[1]), n.dot(box.frame[2]));
    target.edgeCosines = source.edgeCosines;
    target.edgeSines = source.edgeSines;
    target.index = source.index;
}

bool boxTriangleSeparated(KaReal t, const KaReal h[3], const CxTriangle &triangle)
{
    // A NaN tolerance also becomes 0.
    if (!(t >= 0))
        t = 0;
    const lsVec3 *P[3] = {triangle.vertex[0], triangle.vertex[1], triangle.vertex[2]};
    const lsVec3 &n = triangle.normal;

    // The triangle's face.
    const KaReal d = n.dot(*P[0]);
    const KaReal r = std::fabs(n.x) * h[0] + std::fabs(n.y) * h[1] + std::fabs(n.z) * h[2];
    // n is unit, so |d| is the plane's distance from the box centre.
    if (std::fabs(d) - r > t)
        return true;

    // The box's faces.
    for (int i = 0; i < 3; ++i) {
        KaReal lo = (*P[0])[i], hi = lo;
        for (int k = 1; k < 3; ++k) {
            const KaReal v = (*P[k])[i];
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        // The centre and half width of the triangle's interval on axis i are compared with the
        // box's half extent.
        if (std::fabs((hi + lo) / 2) - (h[i] + (hi - lo) / 2) > t)
            return true;
    }

    // Edge f x axis j: a . x = x[o] E[u] - x[u] E[o]; edge f's ends project
    // alike, the third corner by a . E_(f+1) further.
    for (int f = 0; f < 3; ++f) {
        const lsVec3 &E = triangle.edge[f], &next = triangle.edge[(f + 1) % 3];
        for (int j = 0; j < 3; ++j) {
            const int o = (j + 1) % 3, u = (j + 2) % 3;
            // This equals |E x axis j|^2. Axes no longer than t are skipped, and with t = 0 so are
            // zero-length ones, so the division below never meets a zero norm.
            const KaReal length2 = E.square_norm() - E[j] * E[j];
            if (!(length2 > t * t))
                continue;
            const KaReal start = (*P[f])[o] * E[u] - (*P[f])[u] * E[o];
            const KaReal span = next[o] * E[u] - next[u] * E[o];
            // m and s are the centre and half width of the interval from start to start + span.
            const KaReal m = start + span / 2, s = std::fabs(span) / 2;
            const KaReal R = h[o] * std::fabs(E[u]) + h[u] * std::fabs(E[o]);
            // Dividing by the axis length turns the gap into metres, so it can be compared with t.
            if ((std::fabs(m) - (R + s)) / std::sqrt(length2) > t)
                return true;
        }
    }
    return false;
}
