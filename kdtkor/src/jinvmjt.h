#ifndef KDTKOR_JINVMJT_H
#define KDTKOR_JINVMJT_H

#include "kdtkor/src/kdtkorinput.h"

// The walk that assembles A = J M^-1 J^T from a packed input, shared by the
// linear solvers. Two rows interact only through a body they share, so for
// every block b (a constraint and one of its bodies) the blocks k of the same
// body packed up to b contribute
//     A(rows of b, rows of k) += (M^-1 J_b^T)^T J_k      (6 reals per row pair)
// which lies in the lower triangle because k's rows come first. Before the
// products of a walk, `extend(row, firstColumn)` is told, for every row of b,
// the first column the walk will touch (the body's first block's first row).
// `add(rowB, rowK, nB, nK, P, diagonal)` then receives the nB x nK product P;
// when `diagonal` is set both blocks cover the same rows and only the lower
// triangle (column <= row) of P is computed; the rest is not to be read. A
// constraint that lists the same body twice gives two blocks over the same
// rows; their cross product is then made symmetric so that the lower
// triangle carries both terms.
template <class Extend, class Add>
void KdtKorAssembleJinvMJT(const KdtKorInput *in, Extend extend, Add add)
{
    KaReal P[kKdtKorMaxConstraintRows][kKdtKorMaxConstraintRows];
    for (int b = 0; b < in->num_blocks; ++b) {
        const int body = in->block_body_index[b];
        const int rowB = in->block_first_row[b];
        const int nB = in->block_rows[b];
        const KaReal *invMJ = in->block_inv_mass_jacobian[b];
        bool first = true;
        for (int k = in->body_first_block[body]; k >= 0 && k <= b; k = in->block_next[k]) {
            const int rowK = in->block_first_row[k];
            const int nK = in->block_rows[k];
            if (first) {
                for (int c = 0; c < nB; ++c)
                    extend(rowB + c, rowK);
                first = false;
            }
            const KaReal *J = in->block_jacobian[k];
            const bool sameRows = rowK == rowB;
            // Over the same rows only the lower triangle is handed on.
            for (int c = 0; c < nB; ++c) {
                const KaReal *u = invMJ + 6 * c;
                const int last = sameRows ? c + 1 : nK;
                for (int d = 0; d < last; ++d) {
                    const KaReal *v = J + 6 * d;
                    P[c][d] = u[0] * v[0] + u[1] * v[1] + u[2] * v[2] + u[3] * v[3] + u[4] * v[4] + u[5] * v[5];
                }
            }
            if (sameRows && k != b) {
                for (int c = 0; c < nB; ++c)
                    for (int d = 0; d <= c; ++d) {
                        const KaReal *u = invMJ + 6 * d;
                        const KaReal *v = J + 6 * c;
                        P[c][d] += u[0] * v[0] + u[1] * v[1] + u[2] * v[2] + u[3] * v[3] + u[4] * v[4] + u[5] * v[5];
                    }
            }
            add(rowB, rowK, nB, nK, P, sameRows);
        }
    }
}

// The profile of A alone, without the products: for every row of every
// block b, `extend(row, firstColumn)` with the first row of the first block
// of b's body, the leftmost column the assembly above will touch in that row.
// Lets a solver lay out its band storage before the values are added.
template <class Extend>
void KdtKorJinvMJTProfile(const KdtKorInput *in, Extend extend)
{
    for (int b = 0; b < in->num_blocks; ++b) {
        const int k = in->body_first_block[in->block_body_index[b]];
        if (k < 0 || k > b)
            continue;
        const int rowB = in->block_first_row[b];
        const int rowK = in->block_first_row[k];
        for (int c = 0; c < in->block_rows[b]; ++c)
            extend(rowB + c, rowK);
    }
}

#endif
