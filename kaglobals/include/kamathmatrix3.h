#ifndef KAMATHMATRIX3_H
#define KAMATHMATRIX3_H

#include "kaglobals/include/katypes.h"

// 3x3 row-major matrices. Products and inversions tolerate out being an input.
// Rotations use the row-vector convention (p' = p·R).

void KaMatrix3Copy(KaMatrix3 out, const KaMatrix3 m);
void KaMatrix3MakeIdentity(KaMatrix3 m);
void KaMatrix3TransposeInPlace(KaMatrix3 m);
// out = a·b.
void KaMatrix3Multiply(KaMatrix3 out, const KaMatrix3 a, const KaMatrix3 b);
KaReal KaMatrix3Trace(const KaMatrix3 m);
KaReal KaMatrix3Determinant(const KaMatrix3 m);

// Elementary rotations by theta (radians), c = cos θ, s = sin θ:
// X: rows (1, 0, 0), (0, c, −s), (0, s, c)
// Y: rows (c, 0, −s), (0, 1, 0), (s, 0, c)
// Z: rows (c, −s, 0), (s, c, 0), (0, 0, 1)
// Applied to row vectors (p·X(θ)) they turn by −θ, the opposite sense to the
// quaternions' (cos θ/2, sin θ/2·n).
void KaMatrix3MakeRotationX(KaMatrix3 m, KaReal theta);
void KaMatrix3MakeRotationY(KaMatrix3 m, KaReal theta);
void KaMatrix3MakeRotationZ(KaMatrix3 m, KaReal theta);

// m = X(a1)·Y(a2)·Z(a3) (radians).
void KaMatrix3FromEulerAngles(KaMatrix3 m, KaReal a1, KaReal a2, KaReal a3);

// out = the angles (a1, a2, a3) with m = X(a1)·Y(a2)·Z(a3). When |cos a2| <= 0.005
// (gimbal lock) a1 is 0 and a3 carries the whole remaining turn. Angles in the
// principal ranges with |cos a2| > 0.005 come back unchanged.
void KaMatrix3ToEulerAngles(const KaMatrix3 m, KaVector3 out);

// Inverts m in place by cofactors. Returns 1, or 0 with m unchanged when the
// determinant is exactly 0 or not finite. No message.
int KaMatrix3Invert(KaMatrix3 m);

// Inverts an exactly symmetric m in place. Returns 1; or 0 with m unchanged and
// a level-12 warning when m is not exactly symmetric ("... asymmetric - use
// KaMatrix3Invert.") or singular (determinant exactly 0 or not finite).
int KaMatrix3SymmetricInvert(KaMatrix3 m);

// Writes the inverse of the symmetric m as three row vectors r0, r1, r2 (each
// at least 3 reals; may be rows of a larger matrix). No singularity test: a
// singular m gives non-finite rows.
void KaMatrix3SymmetricInvertRows(const KaMatrix3 m, KaReal *r0, KaReal *r1, KaReal *r2);

// LU factors with row pivoting: L unit lower triangular and U upper triangular
// with L·U = P·m, where *pivotCode records P: 1 rows 0 and 1 exchanged, 2 rows 0
// and 2 exchanged, then +3 when rows 1 and 2 were exchanged afterwards. scale
// receives the reciprocal largest magnitude of each (permuted) row, 0 for a zero
// row. A null pivotCode is tolerated (debug: assertion report "SwappedRow != 0").
void KaMatrix3LUDecompose(KaMatrix3 L, KaMatrix3 U, const KaMatrix3 m, int *pivotCode,
                          KaVector3 scale);

// Exchanges columns col1 and col2. Equal columns warn at level 12 (no effect);
// an index outside 0-2 leaves m unchanged (debug: assertion report "col1 < 3" or
// "col2 < 3").
void KaMatrix3SwapColumns(KaMatrix3 m, int col1, int col2);

// Tolerance comparison of the validity tests: y equals the reference x within
// tol when |x| < tol and |y| < tol, or when |(y − x)/x| < tol. NaN never equals.
int KaRealEqualWithin(KaReal x, KaReal y, KaReal tol);

// 1 when every element equals the identity's within tol, else 0.
int KaMatrix3IsIdentity(const KaMatrix3 m, KaReal tol);

// 1 when R·Rᵀ is the identity within tol and |det R − 1| < tol, else 0.
int KaMatrix3IsValidOrientation(const KaMatrix3 R, KaReal tol);

#endif
