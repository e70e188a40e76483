#include "kdtkor/src/stdconstraintsolver.h"

#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "kdtkor/src/lcpmatrix.h"
#include "kdtkor/src/memory.h"

void std_constraint_solver::setup(int rows, LCPMatrix *m, KdtKorInput *in, KdtKorParameters *params,
                                  KdtKorLcpFunction lcp, MemoryHandler *pool, KdtKorBody **b,
                                  int nb) {
    constraint_solver::setup(rows, m, in, params, lcp, pool, b, nb);
    if (!matrix || !input || !parameters || !lcp_solver || !memory_pool) {
        KaWarning(0, "std_constraint_solver::setup: missing matrix, input, parameters, LCP solver or memory.\n");
        num_rows = 0;
        return;
    }
    matrix->allocate(num_rows);
    matrix->calcJinvMJT(input);
    // A matrix that factorises on demand waits for the LCP solve: it pins
    // the rows fixed at zero before it factorises, and a factor made here
    // would mostly be thrown away.
    if (!matrix->factorsOnDemand())
        matrix->factorize();
}

int std_constraint_solver::solve() {
    if (num_rows <= 0 || !matrix || !input) return 0;
    KdtKorInput &in = *input;
    KdtKorLcpParameters *lcp = &parameters->lcp;
    int its = lcp_solver(matrix, in.lambda, in.rhs, in.lo, in.hi, in.lcp_state, lcp, memory_pool);

    if (in.scaled_box_rows != 0) {
        const int n = num_rows;
        size_t bytes = ((sizeof(KaReal) * n) + 15) & ~(size_t)15;
        KaReal *z = static_cast<KaReal *>(memory_pool->create_aligned(bytes, 16, "z"));
        if (z) {
            KdtKorVectorCopy(n, in.lambda, 1, z, 1);
            const KaReal tol = lcp->scale_box_tolerance;
            KaReal change = tol + 1.0;
            int k = 0;
            // Fixed-point iteration on the friction bounds: each re-solve takes
            // |f_t| <= mu f_n from the normal forces of the previous solve,
            // until the forces stop moving (relative to their size).
            while (k < lcp->scale_box_max_iterations && change > tol) {
                lcp->lcp_warm_start = 1;
                KdtKorOverrideInfiniteValues(n, in.lambda, in.lo, in.hi, in.lcp_state,
                                             in.normal_offset, in.friction_coefficient,
                                             in.cohesion);
                its += lcp_solver(matrix, in.lambda, in.rhs, in.lo, in.hi, in.lcp_state, lcp,
                                  memory_pool);
                const KaReal a = KdtKorVectorNorm(n, z, 1);
                KdtKorVectorSubtract(n, in.lambda, 1, z, 1);
                const KaReal b = KdtKorVectorNorm(n, z, 1);
                KdtKorVectorCopy(n, in.lambda, 1, z, 1);
                ++k;
                change = b / a;
            }
            in.scale_box_iterations = k;
            in.scale_box_change = change;
            memory_pool->destroy_aligned(z);
        } else {
            KaWarning(12, "std_constraint_solver: no working memory for the friction re-solves.\n");
        }
    }
    KdtKorVectorZeroNonFinite(num_rows, in.lambda, 1);
    in.lcp_iterations += its;
    return its;
}
