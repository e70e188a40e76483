/*
 * Cuts a triangle against a height threshold for the surface below it, writing the touching points
 * and a dimensions word. Points go through the caller's pointer, which is left past the last point
 * written.
 */
#include <algorithm>
#include <cmath>

#include "kcd/src/primitives/ixtrianglegenerators.h"

bool GeneratePlaneTriangleContacts(KaReal &separation, lsVec3 &normal, lsVec3 *&points, uint16_t &dims,
                                   KaReal threshold, const CxTriangle &triangle)
{
    const lsVec3 *P[3] = {triangle.vertex[0], triangle.vertex[1], triangle.vertex[2]};
    const KaReal h[3] = {P[0]->z, P[1]->z, P[2]->z};
    normal.set(0, 0, -1);
    // Separation is the lowest vertex height; a triangle whose lowest vertex lies above the
    // threshold gives nothing.
    separation = std::min(h[0], std::min(h[1], h[2]));
    if (threshold < separation)
        return false;
    int emitted = 0;
    for (int i = 0; i < 3; ++i)
        if (h[i] == threshold) {
            *points++ = *P[i];
            ++emitted;
        }
    // Only edges with ends strictly on opposite sides cross, so together with the vertices on the
    // threshold at most three points are written.
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const bool crosses = (h[i] > threshold && h[j] < threshold) || (h[i] < threshold && h[j] > threshold);
        const KaReal dh = h[j] - h[i];
        if (!crosses || std::fabs(dh) < 1e-6)
            continue;
        const KaReal t = -h[i] / dh;
        *points++ = *P[i] + (*P[j] - *P[i]) * t;
        ++emitted;
    }
    // Example: two points give 256 * 1 + 2 = 258; none or one give 2, and three or more give 514.
    dims = static_cast<uint16_t>(256 * std::max(0, std::min(emitted - 1, 2)) + 2);
    return true;
}
