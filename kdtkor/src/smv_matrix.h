#ifndef SMV_MATRIX_H
#define SMV_MATRIX_H

#include "kdtkor/src/lcpmatrix.h"

struct KdtKorLcpParameters;

// A small dense matrix of at most 16 rows, stored inside the object, for the
// per-constraint blocks of the iterative constraint solver. It takes no
// memory of its own: copies are independent (the cache pointers follow the
// copy), so a prototype can be copied into every block.
class smv_matrix : public LCPMatrix {
public:
    enum { kMaxSize = 16 };

    smv_matrix();
    smv_matrix(const smv_matrix &other);
    smv_matrix &operator=(const smv_matrix &other);

    // More than 16 rows: fatal error at level 1 ("size<=16"); the matrix is
    // then sized 16.
    void allocate(int n) override;
    void deallocate() override;
    void clear() override;
    int setElement(int i, int j, KaReal value) override;
    KaReal getElement(int i, int j) const override;
    KaReal getFactorElement(int i, int j) const override;
    // Builds a whole partition of at most 16 rows.
    void calcJinvMJT(const KdtKorInput *input) override;
    // Builds the matrix of constraint `c` alone from its own blocks:
    // diag(epsilon) + sum over its blocks of (M^-1 J^T)^T J. The matrix must
    // be allocated with the constraint's row count.
    void calcJinvMJTBlock(const KdtKorInput *input, int c);
    // LDL^T of the matrix into F.
    void factorize() override;
    void multiply(const KaReal *x, KaReal *y) override;
    void solve(KaReal *x, int m) override;
    void solveUnit(KaReal *x, int i) override;
    KaReal getDiagonal(int i) const override;
    const char *description() const override { return "dense, small matrix using home grown lapack"; }

    // The matrix, row stride `size`.
    const KaReal *matrix() const { return A; }

    int size;

private:
    void bindCache();
    void mirrorLower();

    KaReal A[kMaxSize * kMaxSize];
    KaReal F[kMaxSize * kMaxSize];
    KaReal inverse[kMaxSize * kMaxSize];
    int solved[kMaxSize];
};

// Result of one Keller solve.
struct KdtKorKellerResult {
    int steps;      // pivot steps taken
    int done;       // 1 when the solve reached complementarity
};

// Boxed LCP of n <= 16 rows by the Keller principal pivoting method: finds x
// with lo <= x <= hi and w = A x + q such that every row is free (w = 0), at
// its lower bound (w >= 0) or at its upper bound (w <= 0). A is n x n with row
// stride `lda`. Bounds at -/+ the largest double (or infinite) are absent;
// rows with equal bounds must not be passed (fix them beforehand). Writes x,
// w (0 on free rows) and the row states (0 free, 2 lower, 4 upper). Stops
// after 15 pivot steps with the current values. A ray (a row that can move
// forever) is a fatal error at level 1 and ends the solve.
KdtKorKellerResult KdtKorKellerSolve(int n, const KaReal *A, int lda, const KaReal *q, const KaReal *lo,
                                     const KaReal *hi, KaReal *x, KaReal *w, int *state);

// The block solve of the iterative constraint solver, with the signature of
// the frame's LCP functions (the LCP parameters and memory handler are not
// used): solves A x = b subject to lo <= x <= hi in the LCP sense, A being the
// block's matrix (an smv_matrix or any LCPMatrix of at most 16 rows). Rows
// whose bounds are equal are held at that value and the others solved with
// their effect moved to the right-hand side; returns 1 then, else 0. More than
// 16 rows: warning at level 12, nothing solved, returns -1.
int KdtKorBoxedKeller(LCPMatrix *A, KaReal *x, const KaReal *b, const KaReal *lo, const KaReal *hi, int *state,
                      const KdtKorLcpParameters *params, MemoryHandler *memory);
// The same block solve on a dense n x n matrix A of row stride lda (n <= 16).
int KdtKorBoxedKellerDense(int n, const KaReal *A, int lda, KaReal *x, const KaReal *b, const KaReal *lo,
                           const KaReal *hi, int *state);
// KdtKorBoxedKellerDense for a 3 x 3 A of row stride 3 (a contact's normal
// and friction rows): the same operations, the same result.
int KdtKorBoxedKeller3(const KaReal *A, KaReal *x, const KaReal *b, const KaReal *lo, const KaReal *hi,
                       int *state);
// The same 3 x 3 block solve done directly, for the contact blocks of the
// iterative solver: the rows' active set is guessed (the row states passed
// in, where a row can take them, else every row free: the unbounded
// solution A x = b) and corrected a few times; the first set whose solution
// keeps every free row within its bounds and every clamped row's residual
// w = A x - b on its side is the boxed Keller solution (the LCP of a
// positive definite A has only one), and otherwise KdtKorBoxedKeller3
// solves the block. The result is the boxed Keller one to rounding (not
// bit for bit: the arithmetic differs). Rows with equal bounds, a pivot
// that is not clearly positive and non-finite values go to
// KdtKorBoxedKeller3 as they stand, except a contact whose friction rows
// have equal bounds and whose normal row is bounded by [0, largest double]:
// that one is solved with the Keller method's own operations, bit for bit.
// P: null, or the block's data from KdtKorDirect3Prepare (the all-free set
// then solved by A's inverse, a two-row set by its pair's, a one-row set by
// its diagonal's reciprocal).
// Returns what KdtKorBoxedKeller3 would; writes x and the row states (0
// free, 2 lower, 4 upper).
int KdtKorBoxedDirect3(const KaReal *A, KaReal *x, const KaReal *b, const KaReal *lo, const KaReal *hi,
                       int *state, const KaReal *P = nullptr);
// Takes once what KdtKorBoxedDirect3 reuses over many solves of one 3 x 3
// symmetric block A (kDirect3Prepared reals): P[0..5] the upper triangle
// of A^-1 by rows (00 01 02 11 12 22), P[6..8] the reciprocals of A's
// diagonal, P[9..17] the upper triangles of the inverses of the 2 x 2
// blocks of rows (0 1), (0 2) and (1 2). False (P then not to be passed)
// when A is not clearly positive definite, as the direct solve judges its
// pivots, or a value is not finite.
enum { kDirect3Prepared = 18 };
bool KdtKorDirect3Prepare(const KaReal *A, KaReal *P);

#endif
