#include "kcd/src/mesh/meshmeshboxes.h"

#include <cmath>

namespace {

const KaReal kSlack = 1e-6;

// A tree box in the world.
struct WorldBox {
    lsVec3 axis[3];
    lsVec3 centre;
    KaReal e[3];
};

void place(const BVBox &box, const lsTransform &T, bool flat, WorldBox &out)
{
    for (int i = 0; i < 3; ++i) {
        T.transformVector(box.frame[i], out.axis[i]);
        out.e[i] = box.extents[i];
    }
    T.transformPoint(box.frame[3], out.centre);
    // A flat box's third extent takes no part in any radius.
    if (flat)
        out.e[2] = 0;
}

// The separating-axis test of two placed boxes (see the header for the
// order of the axes and the values returned).
int separated(const WorldBox &A, const WorldBox &B)
{
    const lsVec3 d = B.centre - A.centre;
    const KaReal eA2 = A.e[0] * A.e[0] + A.e[1] * A.e[1] + A.e[2] * A.e[2];
    const KaReal eB2 = B.e[0] * B.e[0] + B.e[1] * B.e[1] + B.e[2] * B.e[2];
    // The spheres of radii |eA| and |eB| are apart when |d| > |eA| + |eB|,
    // which 2 (|eA|^2 + |eB|^2) < |d|^2 implies.
    if (2 * (eA2 + eB2) < d.square_norm())
        return 16;

    KaReal R[3][3], absR[3][3], T[3];
    for (int i = 0; i < 3; ++i) {
        T[i] = d.dot(A.axis[i]);
        for (int j = 0; j < 3; ++j) {
            R[i][j] = A.axis[i].dot(B.axis[j]);
            absR[i][j] = std::fabs(R[i][j]);
        }
    }
    // Axis a_i: |d . a_i| against eA_i + sum_j eB_j |R_ij|.
    auto axisA = [&](int i) {
        return std::fabs(T[i]) > A.e[i] + B.e[0] * absR[i][0] + B.e[1] * absR[i][1] + B.e[2] * absR[i][2] + kSlack;
    };
    // Axis b_j: |d . b_j| against sum_i eA_i |R_ij| + eB_j.
    auto axisB = [&](int j) {
        return std::fabs(d.dot(B.axis[j])) >
               A.e[0] * absR[0][j] + A.e[1] * absR[1][j] + A.e[2] * absR[2][j] + B.e[j] + kSlack;
    };
    if (axisA(2))
        return 3;
    if (axisB(2))
        return 6;
    if (axisA(1))
        return 2;
    if (axisA(0))
        return 1;
    if (axisB(1))
        return 5;
    if (axisB(0))
        return 4;
    // Axis a_i x b_j, with (i, i1, i2) and (j, j1, j2) cyclic:
    //   d . (a_i x b_j) = T_i2 R_i1j - T_i1 R_i2j,
    //   rA = eA_i1 |R_i2j| + eA_i2 |R_i1j|,  rB = eB_j1 |R_ij2| + eB_j2 |R_ij1|.
    int code = 7;
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j, ++code) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const KaReal projection = std::fabs(T[i2] * R[i1][j] - T[i1] * R[i2][j]);
            const KaReal rA = A.e[i1] * absR[i2][j] + A.e[i2] * absR[i1][j];
            const KaReal rB = B.e[j1] * absR[i][j2] + B.e[j2] * absR[i][j1];
            if (projection > rA + rB + kSlack)
                return code;
        }
    }
    return 0;
}

int test(const BVBox &a, const lsTransform &TA, bool flatA, const BVBox &b, const lsTransform &TB, bool flatB)
{
    WorldBox A, B;
    place(a, TA, flatA, A);
    place(b, TB, flatB, B);
    return separated(A, B);
}

} // namespace

int obbSeparated(const BVBox &a, const lsTransform &TA, const BVBox &b, const lsTransform &TB)
{
    return test(a, TA, false, b, TB, false);
}

int obbSeparatedFlatFlat(const BVBox &a, const lsTransform &TA, const BVBox &b, const lsTransform &TB)
{
    return test(a, TA, true, b, TB, true);
}

int obbSeparatedFlatBox(const BVBox &a, const lsTransform &TA, const BVBox &b, const lsTransform &TB)
{
    return test(a, TA, true, b, TB, false);
}
