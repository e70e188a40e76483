/*
 * Computes distances and closest points of primitive pairs in the first shape's frame. The sphere
 * cases take the sphere centre's distance to the nearest point of the other shape's core (centre,
 * box, axis segment or cylinder) and subtract the radii. CapsuleCapsuleDist keeps the smallest of
 * an axis-interior candidate and end-sphere tests built on CapsuleSphereDist and
 * CylinderSideSphereDist. BoxCapsuleDist finds the nearest axis parameter with LineBoxSqrDist and
 * hands over to BoxSphereDist when that parameter lies past an end.
 */
#include "kcd/src/primitives/primitivedistance.h"

#include <cfloat>
#include <cmath>

#include "kcd/src/primitives/lineboxdistance.h"

KaReal SphereSphereDist(const lsVec3 &c1, KaReal r1, const lsVec3 &c2, KaReal r2, lsVec3 &p1, lsVec3 &p2)
{
    lsVec3 u = c2 - c1;
    const KaReal L = u.normalize();
    KaReal d = L - (r1 + r2);
    if (d < 0)
        d = 0;
    p1 = c1 + u * r1;
    p2 = c2 - u * r2;
    return d;
}

KaReal BoxSphereDist(const lsVec3 &h, KaReal r, const lsVec3 &c, lsVec3 &p1, lsVec3 &p2)
{
    lsVec3 q(0, 0, 0);
    // q runs from c to the nearest box point: only a coordinate outside [-h_i, h_i] contributes
    // its overshoot, so s is the squared centre-box distance.
    for (int i = 0; i < 3; ++i) {
        if (c[i] > h[i])
            q[i] = h[i] - c[i];
        else if (c[i] < -h[i])
            q[i] = -h[i] - c[i];
    }
    const KaReal s = q.square_norm();
    if (r * r >= s) {
        p1.set(0, 0, 0);
        p2 = c;
        return 0;
    }
    q.normalize();
    const KaReal d = std::sqrt(s) - r;
    p2 = c + q * r;
    p1 = p2 + q * d;
    return d;
}

KaReal CapsuleSphereDist(KaReal r, KaReal hc, KaReal rs, const lsVec3 &c, lsVec3 &p1, lsVec3 &p2)
{
    // The nearest axis point is c's height clamped to [-hc, hc]; touching (d = 0) takes the
    // overlap result.
    lsVec3 axisPoint(0, 0, c.z);
    if (std::fabs(c.z) >= hc)
        axisPoint.z = c.z > 0 ? hc : -hc;
    lsVec3 v = c - axisPoint;
    const KaReal L = v.normalize();
    const KaReal d = L - (r + rs);
    if (d > 0) {
        p2 = c - v * rs;
        p1 = p2 - v * d;
        return d;
    }
    p1.set(0, 0, 0);
    p2 = c;
    return 0;
}

KaReal CylinderSphereDist(KaReal R, KaReal H, KaReal rs, const lsVec3 &c, lsVec3 &p1, lsVec3 &p2)
{
    lsVec3 g(c.x, c.y, 0);
    const KaReal rho = g.norm();
    if (std::fabs(c.z) > H) {
        const KaReal z = c.z > 0 ? H : -H;
        // Beyond a cap, c's radial offset is pulled onto the disc's rim when it lies outside R,
        // giving the nearest cap point.
        if (rho * rho > R * R)
            g = g * (R / rho);
        p1.set(g.x, g.y, z);
        lsVec3 v = p1 - c;
        const KaReal L = v.normalize();
        p2 = c + v * rs;
        return L - rs;
    }
    lsVec3 v = g;
    v.normalize();
    p1.set(R * v.x, R * v.y, c.z);
    p2 = c - v * rs;
    return rho - R - rs;
}

KaReal CylinderSideSphereDist(KaReal R, KaReal H, KaReal rs, const lsVec3 &c, lsVec3 &p1, lsVec3 &p2)
{
    // These points serve the overlap and out-of-band results; a DBL_MAX result loses every
    // smaller-distance comparison in the caller.
    p1.set(0, 0, 0);
    p2 = c;
    if (H <= std::fabs(c.z))
        return DBL_MAX;
    lsVec3 v(c.x, c.y, 0);
    const KaReal rho = v.normalize();
    const KaReal d = rho - (R + rs);
    if (d > 0) {
        p1.set(R * v.x, R * v.y, c.z);
        p2 = c - v * rs;
        return d;
    }
    return 0;
}

KaReal CapsuleCapsuleDist(KaReal r1, KaReal h1, KaReal r2, KaReal h2, const lsTransform &T, lsVec3 &p1, lsVec3 &p2)
{
    const lsVec3 t = T.translation();
    const lsVec3 a = T.axis(2);
    const lsVec3 a0(0, 0, -h1), b(0, 0, 2 * h1);
    const lsVec3 c0 = t - a * h2, c1 = t + a * h2;
    const lsVec3 e = a * (2 * h2);
    KaReal best = DBL_MAX;
    p1.set(0, 0, 0);
    p2 = t;
    lsVec3 n;
    e.cross(b, n);
    // n is zero for parallel axes or a zero-length axis, which the last branch handles.
    if (n.square_norm() > 0) {
        // Interior points of both axes.
        const lsVec3 o = c0 - a0;
        lsVec3 be, oe, ob;
        b.cross(e, be);
        o.cross(e, oe);
        o.cross(b, ob);
        const KaReal den = be.square_norm();
        // s and u are the parameters of the mutually closest points of the two infinite axis
        // lines; only when both lie in [0, 1] is this pair a candidate, otherwise best stays
        // DBL_MAX for the end tests.
        const KaReal s = oe.dot(be) / den;
        const KaReal u = ob.dot(be) / den;
        if (s >= 0 && s <= 1 && u >= 0 && u <= 1) {
            const lsVec3 q1 = a0 + b * s, q2 = c0 + e * u;
            lsVec3 w = q2 - q1;
            const KaReal L = w.normalize();
            const KaReal d = L - (r1 + r2);
            if (d > 0) {
                p1 = q1 + w * r1;
                p2 = q2 - w * r2;
                best = d;
            } else {
                p1 = q1;
                p2 = q2;
                best = 0;
            }
        }
        // The second capsule's end spheres against the first capsule.
        const lsVec3 ends[2] = {c0, c1};
        for (const lsVec3 &end : ends) {
            lsVec3 q1, q2;
            const KaReal d = CapsuleSphereDist(r1, h1, r2, end, q1, q2);
            if (d < best) {
                best = d;
                p1 = q1;
                p2 = q2;
            }
        }
        // The first capsule's end spheres against the second capsule's core,
        // in the second capsule's frame.
        for (int k = 0; k < 2; ++k) {
            const lsVec3 end1(0, 0, k == 0 ? -h1 : h1);
            lsVec3 local;
            T.inverseTransformPoint(end1, local);
            lsVec3 onCylinder, onSphere;
            // Only the side band is tested here, end-to-end pairs being covered above; results
            // come back in the second capsule's frame and are mapped out, the cylinder point to
            // p2.
            const KaReal d = CylinderSideSphereDist(r2, h2, r1, local, onCylinder, onSphere);
            if (d < best) {
                best = d;
                T.transformPoint(onCylinder, p2);
                T.transformPoint(onSphere, p1);
            }
        }
        return best;
    }
    // Parallel axes.
    const lsVec3 top(0, 0, h1), bottom(0, 0, -h1);
    // The second capsule lies wholly above or below the first, so the first's facing end meets
    // both of the second's end spheres.
    if (t.z - h2 > h1 || t.z + h2 < -h1) {
        const lsVec3 &end1 = t.z - h2 > h1 ? top : bottom;
        lsVec3 q1, q2;
        best = SphereSphereDist(end1, r1, c0, r2, p1, p2);
        const KaReal d = SphereSphereDist(end1, r1, c1, r2, q1, q2);
        if (d < best) {
            best = d;
            p1 = q1;
            p2 = q2;
        }
        return best;
    }
    const KaReal z0 = t.z < -h1 ? -h1 : (t.z > h1 ? h1 : t.z);
    lsVec3 v(t.x, t.y, 0);
    const KaReal rho = v.normalize();
    p1.set(r1 * v.x, r1 * v.y, z0);
    p2.set(t.x - r2 * v.x, t.y - r2 * v.y, z0);
    return rho - (r1 + r2);
}

KaReal BoxCapsuleDist(const lsVec3 &h, KaReal r, KaReal hc, const lsTransform &T, lsVec3 &p1, lsVec3 &p2)
{
    const lsVec3 t = T.translation();
    const lsVec3 a = T.axis(2);
    const lsVec3 s0 = t - a * hc;
    const lsVec3 c = a * (2 * hc);
    KaReal lambda;
    lsVec3 boxPoint;
    // The axis runs s0 + lambda c, so [0, 1] is the segment; the squared distance is convex in
    // lambda, so a minimiser outside that range puts the segment's nearest point at the end on
    // that side.
    LineBoxSqrDist(h, s0, c, &lambda, &boxPoint);
    if (lambda < 0)
        return BoxSphereDist(h, r, s0, p1, p2);
    if (lambda > 1)
        return BoxSphereDist(h, r, t + a * hc, p1, p2);
    const lsVec3 f = s0 + c * lambda;
    lsVec3 g = boxPoint - f;
    // An axis running through the box gives boxPoint = f, a zero g and d = -r, hence the overlap
    // result.
    const KaReal d = g.normalize() - r;
    if (d < 0) {
        p1.set(0, 0, 0);
        p2 = t;
        return 0;
    }
    p1 = boxPoint;
    p2 = f + g * r;
    return d;
}
