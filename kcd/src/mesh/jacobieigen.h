#ifndef JACOBIEIGEN_H
#define JACOBIEIGEN_H

#include "kaglobals/include/katypes.h"

// Cyclic Jacobi eigen-decomposition of a symmetric 3 x 3 matrix.
//
// `a` is a symmetric row-major matrix; it is overwritten towards a diagonal
// matrix whose diagonal holds the eigenvalues. `v` is a row-major matrix the
// caller initialises (to the identity for a plain decomposition); every
// rotation is multiplied into it from the right, so that its columns become
// the eigenvectors and, for v starting at the identity, a = v a' v^T.
//
// Before each sweep the off-diagonal norm sqrt(a10^2 + a20^2 + a21^2) is
// taken; the decomposition stops when it is at most 0.001 or when
// `maxSweeps` sweeps were done, and returns the number of sweeps done (0 for
// a matrix that is already diagonal). A sweep rotates the pairs (1, 0),
// (2, 0), (2, 1) in that order. Callers treat a result above 35 (of at most
// 101) as failure: the matrix did not settle. Non-finite entries do not
// settle either; they run to the limit and leave non-finite values behind.
int JacobiEigenDecompose(KaMatrix3 a, KaMatrix3 v, int maxSweeps);

#endif
