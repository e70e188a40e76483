/*
 * Finds where a segment meets one triangle: the parameter at which it crosses the triangle's
 * plane, then an inside test on barycentric weights in a 2-D projection, updating the caller's
 * best hit only when the new one is no farther.
 */
#include "kcd/src/mesh/segmenttriangle.h"

#include <cmath>

bool SegmentTriangleIntersect(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c, const lsVec3 &n, const lsVec3 &p0,
                              const lsVec3 & /*p1*/, const lsVec3 &d, KaReal length, KaReal *best, lsVec3 *hit,
                              KaReal *distance)
{
    const KaReal dn = d.dot(n);
    if (!(std::fabs(dn) >= 1e-14))
        return false; // parallel (or not a number)
    const KaReal t = (n.dot(a) - n.dot(p0)) / dn;
    if (!(t <= *best && t >= 0 && t <= 1))
        return false;
    lsVec3 x = p0;
    x.addScaled(t, d);

    // The two axes kept: those other than n's largest component.
    const KaReal ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int i1 = 0, i2 = 1;
    // For n = (0, 0, 1), ay < ax and ay > az both fail, so x and y (0, 1) are kept.
    if (ay < ax) {
        if (ax > az) {
            i1 = 1;
            i2 = 2;
        }
    } else if (ay > az) {
        i1 = 0;
        i2 = 2;
    }
    const lsVec3 u = b - a, v = c - a, w = x - a;
    // e is twice the triangle's signed area in the projection; beta weights v = c - a and gamma
    // weights u = b - a in w.
    const KaReal e = v[i1] * u[i2] - u[i1] * v[i2];
    if (!(std::fabs(e) >= 1e-14))
        return false;
    const KaReal beta = (u[i2] * w[i1] - u[i1] * w[i2]) / e;
    const KaReal gamma = (v[i1] * w[i2] - v[i2] * w[i1]) / e;
    if (!(beta >= -1e-14 && gamma >= -1e-14 && 1 - beta - gamma >= -1e-14))
        return false;
    *best = t;
    *hit = x;
    *distance = t * length;
    return true;
}
