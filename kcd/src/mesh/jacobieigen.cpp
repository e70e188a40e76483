#include "kcd/src/mesh/jacobieigen.h"

#include <cmath>

namespace {

inline KaReal &jacobiAt(KaMatrix3 m, int row, int column) { return m[3 * row + column]; }

// Columns j and k of m become (c col_j - s col_k, s col_j + c col_k).
void rotateColumns(KaMatrix3 m, int j, int k, KaReal c, KaReal s)
{
    for (int r = 0; r < 3; ++r) {
        const KaReal mj = jacobiAt(m, r, j), mk = jacobiAt(m, r, k);
        jacobiAt(m, r, j) = c * mj - s * mk;
        jacobiAt(m, r, k) = s * mj + c * mk;
    }
}

// Rows j and k of m become (c row_j - s row_k, s row_j + c row_k).
void rotateRows(KaMatrix3 m, int j, int k, KaReal c, KaReal s)
{
    for (int col = 0; col < 3; ++col) {
        const KaReal mj = jacobiAt(m, j, col), mk = jacobiAt(m, k, col);
        jacobiAt(m, j, col) = c * mj - s * mk;
        jacobiAt(m, k, col) = s * mj + c * mk;
    }
}

} // namespace

int JacobiEigenDecompose(KaMatrix3 a, KaMatrix3 v, int maxSweeps)
{
    static const int kPairs[3][2] = {{1, 0}, {2, 0}, {2, 1}};
    int sweeps = 0;
    for (;;) {
        const KaReal off = std::sqrt(jacobiAt(a, 1, 0) * jacobiAt(a, 1, 0) + jacobiAt(a, 2, 0) * jacobiAt(a, 2, 0) +
                                     jacobiAt(a, 2, 1) * jacobiAt(a, 2, 1));
        if (off <= 0.001 || sweeps >= maxSweeps)
            return sweeps;
        for (const auto &pair : kPairs) {
            const int j = pair[0], k = pair[1];
            KaReal c = 1, s = 0;
            const KaReal ajk = jacobiAt(a, j, k);
            if (ajk != 0) {
                // The rotation angle that zeroes a_jk: tan of it is the
                // smaller root t of t^2 + 2 theta t - 1 = 0.
                const KaReal theta = (jacobiAt(a, k, k) - jacobiAt(a, j, j)) / (2 * ajk);
                const KaReal root = std::sqrt(theta * theta + 1);
                const KaReal t = theta > 0 ? 1 / (theta + root) : -1 / (root - theta);
                c = 1 / std::sqrt(t * t + 1);
                s = t * c;
            }
            // a' = P^T a P and v' = v P, P the plane rotation of (j, k).
            rotateColumns(v, j, k, c, s);
            rotateColumns(a, j, k, c, s);
            rotateRows(a, j, k, c, s);
        }
        ++sweeps;
    }
}
