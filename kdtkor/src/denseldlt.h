#ifndef DENSELDLT_H
#define DENSELDLT_H

#include "kaglobals/include/katypes.h"

// Dense LDL^T kernels on row-major matrices: only the lower triangle is read
// or written; after factorising, the unit lower triangle L lies below the
// diagonal and d on it. The small dense matrix, the iterative solver's blocks
// and the pivoting solver's tight-set matrix all use them.
//
// Every factor is computed row by row: row j of L and d_j follow from the
// matrix's row j and the finished rows above it only. A factor whose first
// rows are already done can therefore be finished from any row on, with
// exactly the arithmetic of a factorisation from the start.

// In-place LDL^T of the dense m x m row-major matrix D (row stride m).
void KdtKorDenseLdltFactor(KaReal *D, int m);
// Solves with the LDL^T of KdtKorDenseLdltFactor, b in place.
void KdtKorDenseLdltSolve(const KaReal *D, KaReal *b, int m);

// Rows from .. m - 1 of the LDL^T of an m x m matrix stored with row stride
// `stride` (>= m): rows 0 .. from - 1 must hold their finished factor, rows
// from .. m - 1 the matrix (lower triangle, diagonal included). Bit for bit
// what KdtKorDenseLdltFactor gives for the same rows.
void KdtKorDenseLdltFactorRows(KaReal *D, int stride, int from, int m);
// Solves with an m-row factor of row stride `stride`, b in place; bit for
// bit KdtKorDenseLdltSolve when stride = m.
void KdtKorDenseLdltSolveRows(const KaReal *D, int stride, KaReal *b, int m);

// Work reals the insertion and removal below need for a factor of m rows.
inline int KdtKorDenseLdltWorkSize(int m) { return 3 * (m + 1); }

// Turns the m-row factor of A (row stride `stride` > m) into that of the
// matrix with one row and column inserted at position p (0 <= p <= m):
// a[0 .. m] is that row in the new order, a[p] its diagonal. Rows before p
// are kept; row p is computed as a factorisation would; the rows after it
// take the new column and a rank-one downdate of their trailing factor,
//   L33' D3' L33'^T = L33 D3 L33^T - delta l32 l32^T,
// where delta is the new pivot and l32 the new column below it. `work`:
// KdtKorDenseLdltWorkSize(m) reals. Returns false when a pivot lost
// accuracy: delta not above `floor` times a[p], or a downdated pivot not
// above `floor` times what it was (or either not finite); rows p .. m of
// the factor are then unusable (the caller factorises them again), the
// factor holds m + 1 rows either way.
bool KdtKorDenseLdltInsert(KaReal *D, int stride, int m, int p, const KaReal *a, KaReal floor, KaReal *work);

// Turns the m-row factor of A into that of A without row and column p
// (0 <= p < m): rows before p are kept, the rows after it move up one and
// take the rank-one update  L33' D3' L33'^T = L33 D3 L33^T + d_p l32 l32^T
// of their trailing factor (l32: column p below the diagonal). `work`:
// KdtKorDenseLdltWorkSize(m) reals. Returns false when a pivot is not
// finite and positive; rows p .. m - 2 are then unusable. The factor holds
// m - 1 rows either way.
bool KdtKorDenseLdltRemove(KaReal *D, int stride, int m, int p, KaReal *work);

#endif
