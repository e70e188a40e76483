#ifndef LCPSOLVER_H
#define LCPSOLVER_H

#include <cstdint>

#include "kaglobals/include/katypes.h"

class LCPMatrix;
class MemoryHandler;
struct KdtKorLcpParameters;

// The boxed linear complementarity problem of a partition (or of one
// constraint block): given the factorised system matrix A, the right-hand side
// b and the bounds lo <= x <= hi of every row, find x and w = A x - b such that
// every row is
//   free:            lo <= x <= hi, w = 0
//   at lower bound:  x = lo, w >= 0
//   at upper bound:  x = hi, w <= 0.

// Row states of an LCP solve (the input's `lcp_state`).
enum {
    kKdtKorLcpFree = 0,
    kKdtKorLcpAtLower = 2,
    kKdtKorLcpAtUpper = 4,
    kKdtKorLcpFixed = 0x10,        // never changes; its residual counts as 0
    kKdtKorLcpFixedAtZero = 0x30,  // fixed with x = 0 (both bounds within tol of 0)
};

// An LCP solver as the solver frame keeps it in its numbered table: solves for
// x over A's n rows and returns the iterations it took, negative on failure.
typedef int (*KdtKorLcpFunction)(LCPMatrix *A, KaReal *x, const KaReal *b, const KaReal *lo,
                                 const KaReal *hi, int *state, const KdtKorLcpParameters *lcp,
                                 MemoryHandler *memory);

// The cycle-detecting active-set LCP solver (entry 0 of the frame's table).
// A: factorised; its inverse columns are taken from its cache. x: out, room
// for A->getPaddedSize() values. state: row states in and out (cleared first
// unless lcp->lcp_warm_start). All work arrays come from `memory` between a
// mark and its release. The tight set's dense matrix is factorised with
// A's factorizeDense for a matrix without a factor L L^T; with one (the
// Cholesky solvers) its LDL^T is kept from one iteration to the next and
// follows the rows that join or leave by rank-one changes, or is factorised
// again from the first changed row, whichever costs less
// (KdtKorTightFactor): the same results to rounding.
// A pass that does not settle (lcp_max_iterations reached, or an active set
// repeated while the solver was already strict) is followed by one more from
// the starting states, strict after its first iteration, with
// lcp_max_iterations of its own (not with lcp_max_iterations 1, nor when more
// than lcp_max_iterations rows can be tight: a bound or a tight start).
// Returns the iterations done when the active set settled (both passes'
// when a second ran); minus the iterations when the last pass did not settle
// within its iterations (warning at level 12 in the debug configuration) or
// repeated an active set while strict, or when A's cache or a work array
// found no memory (warning at level 12).
// The last x stands in these cases (the standard constraint solver then
// repairs it).
//
// Working arrays, with N = A->getPaddedSize() (n rounded up to 4 at least)
// and c the rows that can ever be tight (a finite bound or a tight start, at
// most n), never more than:
//   z0, w, qjj, v: N reals each; P, tight, "start states": N ints each;
//   "hash keys": lcp_max_iterations + 2 ints;
//   "mjj" (a matrix without an L L^T factor): c x c reals, grown by doubling
//   from the tight set's size;
//   the tight-set factor (with such a factor): KdtKorTightFactorBytes(c),
//   about c^2 + 6 c reals, grown by doubling;
//   "gjj", the tight rows' entries of A^-1: c x c reals on a large island,
//   s x s otherwise with s the cached columns of A (at most n), grown by
//   doubling;
//   on a large island (N >= kKdtKorLcpDirectRows): "slot of", "slot row",
//   "joining": N ints each; "columns": 8 N reals.
// A block replaced by a larger one stays taken until the solve's mark is
// given back, so a solve takes at most twice those sizes. Every array is
// sized from n, c and the tight set, never from the iterations or the steps
// before; with more than lcp_max_iterations rows that can be tight, c is
// at most kKdtKorLcpTightBudget (below).
// With lcp_max_iterations 0 no iteration runs: x = A^-1 b and the result is
// 0. A null argument warns at level 0 and returns 0 with nothing written.
// On a large island (more rows that can be tight than lcp_max_iterations)
// the pivoting stops, as a failed solve (minus the iterations, no
// warning), once it has made more row changes than the island has rows
// after its first iteration, or
// its next tight set (on a large matrix: the rows ever tight in the solve)
// would hold more than kKdtKorLcpTightBudget rows: the
// tight set's dense working set and factor grow with its square and each
// row joining it costs a solve with A's whole factor. The standard
// constraint solver then finishes the forces by its block sweeps
// (std_constraint_solver::repairFailedSolve). A warm-started solve (the
// friction re-solve) with a factor L L^T on an island under
// kKdtKorLcpDirectRows rows also stops when the products of its tight
// rows' columns of L^-1 (each pair the rows below the later column's
// start) would pass kKdtKorLcpProductBudget x n x iterative_max_iterations
// reals: checked before the new tight rows' columns are solved, the last x
// standing. A warm start that then turns most of the island tight at once
// (a heap whose friction rows meet their new bounds) would pay far more
// than the iterative solver's sweeps and rarely settles. A large island
// that settles within every budget (a standing pyramid of boxes) gets the
// same result.
enum { kKdtKorLcpTightBudget = 1024, kKdtKorLcpProductBudget = 256 };
int KdtKorCycleDetectLcp(LCPMatrix *A, KaReal *x, const KaReal *b, const KaReal *lo,
                         const KaReal *hi, int *state, const KdtKorLcpParameters *lcp,
                         MemoryHandler *memory);

// Friction bounds from normal forces, applied between solves. For every row i
// of n whose normalOffset[i] is not -1: with the normal force
// ln = x[i - normalOffset[i]], mu = friction[i] and kappa = cohesion[i]
// (a non-finite one of them counts as 0, with a warning at level 12), the row
// becomes free (state 0) with hi = mu |ln| + kappa, lo = -hi (hi = kappa when
// ln or mu is 0). Returns the number of rows changed.
int KdtKorOverrideInfiniteValues(int n, const KaReal *x, KaReal *lo, KaReal *hi, int *state,
                                 const int *normalOffset, const KaReal *friction,
                                 const KaReal *cohesion);

// Key of an active set: the lookup2 hash (initial value 0) over the n x 4
// bytes of the row states.
uint32_t KdtKorLcpStateKey(const int *state, int n);

// The set of active-set keys seen in one solve, searched linearly. Room for
// `capacity` keys taken from a memory handler.
struct lcp_simple_hash_table {
    MemoryHandler *memory;
    int capacity;
    int count;
    uint32_t *keys;

    // Takes room for `capacity` keys ("hash keys"); false when none could be had.
    bool create(MemoryHandler *handler, int capacity);
    // Gives the keys back.
    void release();
    // True when `key` was already present. Otherwise appends it; when the table
    // is full (count + 1 reaches the capacity) the key is not stored and a fatal
    // error is reported at level 12.
    bool insert(uint32_t key);
    void clear() { count = 0; }
};

#endif
