#ifndef STDCONSTRAINTSOLVER_H
#define STDCONSTRAINTSOLVER_H

#include "kdtkor/src/constraintsolver.h"

// The standard constraint solver (number 0, the default): builds the whole
// system matrix A = J M^-1 J^T + diag(epsilon) in the selected linear solver,
// factorises it, solves the LCP over all rows at once with the selected LCP
// solver, then re-solves with friction bounds scaled by the normal forces.
// A partition of at most kDirectRows rows, all free and unbounded, is
// solved directly instead (see setup): the LCP's solution is then
// x = A^-1 b, which its pivoting solver would find in one iteration.
class std_constraint_solver : public constraint_solver {
public:
    // Stores the fields, then allocates the matrix for `num_rows` rows, builds
    // it from `input` (whose inv_mass_jacobian must be filled) and factorises
    // it. A null matrix or input warns at level 0; solve then does nothing.
    // The direct way (at most kDirectRows rows, every one with both bounds
    // infinite and no friction, no scaled bounds, the library's own LCP and
    // linear solvers) builds and factorises A in this object instead and
    // leaves the linear solver untouched until a solve falls back to it.
    void setup(int num_rows, LCPMatrix *matrix, KdtKorInput *input, KdtKorParameters *parameters,
               KdtKorLcpFunction lcp_solver, MemoryHandler *memory_pool, KdtKorBody **bodies,
               int num_bodies) override;
    // One LCP solve of all rows, then up to scale_box_max_iterations re-solves
    // (warm started) while the relative change of the forces exceeds
    // scale_box_tolerance and the input has friction rows. Non-finite forces
    // become 0. Returns the LCP iterations (a failed LCP adds its negative
    // count) and adds them to the input's lcp_iterations.
    // A failed LCP solve (negative count: a cycle or the iteration limit)
    // is followed by repairFailedSolve; its negative count still reaches the
    // statistics. On a large island (more rows that can be clamped than
    // lcp_max_iterations: a heap or pile, whose pivoting hands over once it
    // outgrows its budget, see lcpsolver.h) the repair makes at most the
    // iterative solver's sweeps (iterative_max_iterations, at least 1, at
    // most kMaxRepairSweeps), as that solver would on the same island;
    // elsewhere at most kMaxRepairSweeps. When a large island's first solve
    // fails, its friction re-solves are the repair's sweeps alone (each
    // counted as a failed solve of one iteration).
    int solve() override;
    void cleanup() override { direct = false, handedOver = false; }

    // Puts the forces of a failed solve back within their bounds: clamps the
    // last iterate into [lo, hi] (rows fixed at zero to 0, non-finite forces
    // to 0), then sweeps the constraints one at a time, each solved exactly
    // for its own rows by the boxed Keller block solve with the others'
    // forces held (block Gauss-Seidel), while the sweeps still lower the
    // LCP's energy x^T A x / 2 - rhs^T x by a relative 1e-6, at most
    // `maxSweeps` sweeps. They start from the clamped iterate, or from
    // the forces nearest zero within the bounds when those have the lower
    // energy. Each constraint's matrix is built once for all the sweeps
    // (in every sweep when no memory is left for it). The forces returned
    // are those with the smallest residual seen (the clamped iterate's
    // included), so they lie within their bounds and leave a residual no
    // larger than the clamped iterate's. Row states
    // follow the forces (at a bound or free; fixed rows keep theirs).
    // Returns the sweep whose forces were kept (0: a start); -1 (warning at
    // level 12) when no working memory could be had, the forces then only
    // clamped.
    int repairFailedSolve(int maxSweeps = kMaxRepairSweeps);
    enum { kMaxRepairSweeps = 200 };

    // The natural residual of the LCP over the input's rows for the forces
    // `lambda`: the Euclidean norm of lambda - mid(lo, lambda - w, hi) over
    // rows not fixed, w = A lambda - rhs computed through the bodies' forces
    // (A = J M^-1 J^T + diag(epsilon)). `w` and `bodyForce` (8 reals per
    // body slot) are work arrays.
    KaReal residual(const KaReal *lambda, KaReal *w, KaReal *bodyForce) const;

    // Rows up to which a partition whose rows are all free and unbounded is
    // solved directly: A built dense from the rows and factorised by
    // Cholesky in the solver's own storage, without the linear solver's
    // band, its bookkeeping or the LCP solver's work (see setup).
    enum { kDirectRows = 12 };
    // Whether the last setup took the direct way (until a solve falls back).
    bool solvesDirectly() const { return direct; }

    // A large island (more rows that can be clamped than lcp_max_iterations)
    // whose band factor would cost more than kFactorBudget tile products
    // per tile row of the library's band solver (a band averaging more than
    // 64 tiles, 256 rows, across: a deep pile) is not factorised: its
    // solves go straight to repairFailedSolve (from the forces the rows
    // hold, zero on a fresh packing; the friction re-solves from the forces
    // before), each counted as a failed solve of 1 iteration (-1) in the
    // statistics. Its factorisation alone
    // would cost the square of that width per row, and its pivoting a
    // solve with the whole factor per row turning tight.
    enum { kFactorBudget = 64 * 64 };
    // Whether the last setup handed the island to the fallback.
    bool handsOver() const { return handedOver; }

private:
    // The linear solver's part of setup: allocate, build, factorise.
    void setupMatrix();
    // Whether setupMatrix hands the island over (see kFactorBudget).
    bool overFactorBudget() const;
    // The direct way's set-up: true when every row is free and unbounded,
    // the LCP solver and linear solver are the library's own, and the dense
    // A = J M^-1 J^T + diag(epsilon) factorises with clearly positive pivots.
    bool setupDirect();
    // x = A^-1 rhs into lambda with the factor of setupDirect, as the
    // pivoting solver's first iteration would settle it (1 iteration, every
    // row free). 0 when the rows are not all free now (a warm start), the
    // right-hand side or the result is not finite: the full method then runs.
    int solveDirect();

    bool direct = false;
    bool handedOver = false;
    // More rows that can be clamped than lcp_max_iterations (set up by the
    // linear solver's way).
    bool large = false;
    // Lower triangle of the Cholesky factor L (A = L L^T), row-major with
    // stride kDirectRows, and the inverses of its diagonal.
    KaReal direct_factor[kDirectRows * kDirectRows];
    KaReal direct_inverse_diagonal[kDirectRows];
};

#endif
