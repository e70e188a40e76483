#include "api/collision/zktriangleutils.h"

#include <cmath>

namespace Zk {

bool isTriangleOutsideBox(const double boxMin[3], const double boxMax[3], const double a[3], const double b[3],
                          const double c[3])
{
    for (int i = 0; i < 3; ++i) {
        if (a[i] < boxMin[i] && b[i] < boxMin[i] && c[i] < boxMin[i])
            return true;
        if (a[i] > boxMax[i] && b[i] > boxMax[i] && c[i] > boxMax[i])
            return true;
    }
    return false;
}

bool intersectSegmentTriangle(const double a[3], const double b[3], const double c[3], const double n[3],
                              const double o[3], const double d[3], double length, double *best, double point[3],
                              double *distance)
{
    const double dn = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
    if (!(std::fabs(dn) >= 1e-14))
        return false;
    // The plane n.x = n.a reached at o + t d.
    const double t = ((n[0] * a[0] + n[1] * a[1] + n[2] * a[2]) - (n[0] * o[0] + n[1] * o[1] + n[2] * o[2])) / dn;
    if (!std::isfinite(t) || t > *best || t < 0 || t > 1)
        return false;
    const double p[3] = {o[0] + t * d[0], o[1] + t * d[1], o[2] + t * d[2]};

    // Barycentric coordinates in the projection that drops the normal's
    // largest axis, the two kept axes i < j: p = a + u (c - a) + w (b - a)
    // solved by Cramer's rule with H the projected (doubled, signed) area.
    const double nx = std::fabs(n[0]), ny = std::fabs(n[1]), nz = std::fabs(n[2]);
    int i = 0, j = 1;
    if (nx > ny && nx > nz) {
        i = 1;
        j = 2;
    } else if (ny >= nx && ny > nz) {
        i = 0;
        j = 2;
    }
    const double h = (c[i] - a[i]) * (b[j] - a[j]) - (b[i] - a[i]) * (c[j] - a[j]);
    if (!(std::fabs(h) >= 1e-14))
        return false;
    const double u = ((b[j] - a[j]) * (p[i] - a[i]) - (b[i] - a[i]) * (p[j] - a[j])) / h;
    const double w = ((c[i] - a[i]) * (p[j] - a[j]) - (c[j] - a[j]) * (p[i] - a[i])) / h;
    if (!(u >= -1e-14 && w >= -1e-14 && 1 - u - w >= -1e-14))
        return false;
    for (int k = 0; k < 3; ++k)
        point[k] = p[k];
    *best = t;
    *distance = t * length;
    return true;
}

} // namespace Zk
