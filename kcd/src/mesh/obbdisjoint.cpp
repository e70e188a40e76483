/*
 * Decides whether two oriented boxes overlap by testing separating axes in A's frame. A
 * bounding-sphere check runs first, then A's axes, B's axes and their nine cross products,
 * stopping at the first axis that separates.
 */
#include "kcd/src/mesh/obbdisjoint.h"

#include <cmath>

int OBBDisjoint(const lsTransform &relative, const lsVec3 &a, const lsVec3 &b)
{
    const lsVec3 t = relative.translation();
    // Because (|a| + |b|)^2 <= 2 (|a|^2 + |b|^2), this rejects a pair only when the spheres really
    // are apart.
    if (2 * (a.square_norm() + b.square_norm()) < t.square_norm())
        return 16;

    // R[i][j]: component i of B's axis j; |R| widened against rounding.
    KaReal R[3][3], absR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The rows of `relative` are transposed, so column j of R is B's axis j.
            R[i][j] = relative.m[j][i];
            absR[i][j] = static_cast<KaReal>(static_cast<float>(std::fabs(R[i][j]))) + 1e-6;
        }

    for (int i = 0; i < 3; ++i) {
        const KaReal radius = a[i] + b[0] * absR[i][0] + b[1] * absR[i][1] + b[2] * absR[i][2];
        if (std::fabs(t[i]) > radius)
            return 1 + i;
    }
    for (int j = 0; j < 3; ++j) {
        const KaReal distance = std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]);
        const KaReal radius = a[0] * absR[0][j] + a[1] * absR[1][j] + a[2] * absR[2][j] + b[j];
        if (distance > radius)
            return 4 + j;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // In A's frame, t projected onto A_i x B_j is t[i2] R[i1][j] - t[i1] R[i2][j].
            const KaReal distance = std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]);
            const KaReal radius =
                a[i1] * absR[i2][j] + a[i2] * absR[i1][j] + b[j1] * absR[i][j2] + b[j2] * absR[i][j1];
            if (distance > radius)
                return 7 + 3 * i + j;
        }
    }
    return 0;
}
