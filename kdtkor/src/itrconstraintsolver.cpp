#include "kdtkor/src/itrconstraintsolver.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "kdtkor/src/memory.h"

// Every constraint the input accepts is solved as one block: no constraint
// is left without its forces.
static_assert(int(kKdtKorMaxConstraintRows) <= int(smv_matrix::kMaxSize),
              "a constraint may have more rows than an iterative block holds");

namespace {

std::atomic<long long> gRowSweeps(0), gRows(0);

inline size_t Round16(size_t bytes) { return (bytes + 15) & ~(size_t)15; }

// (J row) . (force, torque) of a body's 8-real force record.
inline KaReal RowDotForce(const KaReal *row, const KaReal *f) {
    return row[0] * f[0] + row[1] * f[1] + row[2] * f[2] + row[3] * f[4] + row[4] * f[5] +
           row[5] * f[6];
}

}  // namespace

itr_constraint_solver::itr_constraint_solver()
    : block_matrices(nullptr), body_force(nullptr), w(nullptr), num_constraints(0), sweeps(0),
      residual(0.0) {}

void itr_constraint_solver::setup(int rows, LCPMatrix *m, KdtKorInput *in, KdtKorParameters *params,
                                  KdtKorLcpFunction, MemoryHandler *pool, KdtKorBody **b, int nb) {
    constraint_solver::setup(rows, m, in, params, KdtKorBoxedKeller, pool, b, nb);
    block_matrices = nullptr;
    body_force = nullptr;
    w = nullptr;
    num_constraints = 0;
    sweeps = 0;
    residual = 0.0;
    if (!input || !parameters || !memory_pool) {
        KaWarning(0, "itr_constraint_solver::setup: missing input, parameters or memory.\n");
        return;
    }
    const int constraints = input->num_constraints;
    // Body forces are indexed by the bodies' partition indices.
    const int bodySlots = std::max(num_bodies, input->max_body_index + 1);
    body_force = static_cast<KaReal *>(memory_pool->create_aligned_zeroed(
        Round16(sizeof(KaReal) * 8 * std::max(bodySlots, 1)), 16, "body force"));
    w = static_cast<KaReal *>(
        memory_pool->create_aligned(Round16(sizeof(KaReal) * std::max(num_rows, 1)), 16, "w"));
    // Every block is copy-constructed from the prototype below, which writes
    // all of its bytes: zero-filling them first would only double the memory
    // traffic of the setup (an smv_matrix holds three 16 x 16 arrays).
    block_matrices = static_cast<smv_matrix *>(memory_pool->create_aligned(
        Round16(sizeof(smv_matrix) * std::max(constraints, 1)), 16, "block matrices"));
    if (!body_force || !w || !block_matrices) {
        KaWarning(12, "itr_constraint_solver::setup: no working memory for %d constraints.\n",
                  constraints);
        cleanup();
        return;
    }
    num_constraints = constraints;
    for (int c = 0; c < num_constraints; ++c) {
        smv_matrix *block = new (&block_matrices[c]) smv_matrix(prototype);
        block->setMemoryHandler(memory_pool);
        const int n = input->block_rows[input->constraint_first_block[c]];
        if (n > smv_matrix::kMaxSize) {
            KaWarning(12, "itr_constraint_solver: constraint %d has %d rows; at most 16 are solved.\n",
                      c, n);
            continue;
        }
        block->allocate(n);
        block->calcJinvMJTBlock(input, c);
        // A block whose rows are all unbounded (a joint's equality rows) has
        // no active set to find: its LCP is the linear system A_cc x = b, so
        // it is factorised once here and every sweep solves it by
        // substitution. The boxed Keller solve would rebuild -A_cc^-1 by
        // exchange steps in every sweep to reach the same x.
        const int r = input->block_first_row[input->constraint_first_block[c]];
        bool free = true;
        for (int i = 0; i < n && free; ++i)
            free = input->lo[r + i] <= -DBL_MAX && input->hi[r + i] >= DBL_MAX;
        if (free) block->factorize();
    }
}

void itr_constraint_solver::putConstraintForces(int c) {
    KdtKorInput &in = *input;
    const int first = in.constraint_first_block[c];
    const int n = in.block_rows[first];
    const int r = in.block_first_row[first];
    for (int k = first; k < first + in.constraint_block_count[c]; ++k) {
        KaReal *own = in.block_force + 8 * k;
        std::memset(own, 0, 8 * sizeof(KaReal));
        const KaReal *row = in.block_jacobian[k];
        for (int i = 0; i < n; ++i) {
            const KaReal l = in.lambda[r + i];
            for (int j = 0; j < 3; ++j) {
                own[j] += row[6 * i + j] * l;
                own[4 + j] += row[6 * i + 3 + j] * l;
            }
        }
        KaReal *f = body_force + 8 * in.block_body_index[k];
        for (int j = 0; j < 3; ++j) {
            f[j] += own[j];
            f[4 + j] += own[4 + j];
        }
    }
}

KaReal itr_constraint_solver::rowResidual(int r) const {
    const KaReal lambda = input->lambda[r], lo = input->lo[r], hi = input->hi[r];
    const bool below = lo > -DBL_MAX, above = hi < DBL_MAX;
    // The natural residual of the row's complementarity conditions: zero
    // exactly when the row is free with w = 0, at lo with w >= 0 or at hi with
    // w <= 0.
    if (!below && !above) return w[r];
    if (above && !below) return std::max(w[r], lambda - hi);
    if (below && !above) return std::min(w[r], lambda - lo);
    return std::max(std::min(lambda - lo, w[r]), lambda - hi);
}

int itr_constraint_solver::solve() {
    if (!input || !block_matrices || !body_force || !w) return 0;
    KdtKorInput &in = *input;
    KdtKorLcpParameters &lcp = parameters->lcp;
    const KaReal tol = lcp.iterative_tolerance;
    const int maxSweeps = lcp.iterative_max_iterations;
    KaReal previous = 1.0;
    sweeps = 0;
    lcp.lcp_warm_start = 0;
    KdtKorVectorCopy(num_rows, in.rhs, 1, w, 1);

    // The sweeps keep body_force = sum of the blocks' J^T lambda. Start from
    // the forces the rows hold now (zero on a fresh packing, the previous
    // pass's forces on a later coupling pass), whatever left them there.
    const int bodySlots = std::max(num_bodies, in.max_body_index + 1);
    std::memset(body_force, 0, sizeof(KaReal) * 8 * bodySlots);
    for (int c = 0; c < num_constraints; ++c)
        if (in.block_rows[in.constraint_first_block[c]] <= smv_matrix::kMaxSize) putConstraintForces(c);

    bool done = false;
    while (!done) {
        for (int c = 0; c < num_constraints; ++c) {
            const int first = in.constraint_first_block[c];
            const int blocks = in.constraint_block_count[c];
            const int n = in.block_rows[first];
            const int r = in.block_first_row[first];
            if (n > smv_matrix::kMaxSize) continue;

            // b = rhs - J_c M^-1 (forces of every other constraint on the
            // constraint's bodies): Gauss-Seidel with the latest forces.
            KaReal b[smv_matrix::kMaxSize];
            for (int i = 0; i < n; ++i) b[i] = in.rhs[r + i];
            for (int k = first; k < first + blocks; ++k) {
                KaReal *f = body_force + 8 * in.block_body_index[k];
                const KaReal *own = in.block_force + 8 * k;
                for (int j = 0; j < 3; ++j) {
                    f[j] -= own[j];
                    f[4 + j] -= own[4 + j];
                }
                const KaReal *row = in.block_inv_mass_jacobian[k];
                for (int i = 0; i < n; ++i) b[i] -= RowDotForce(row + 6 * i, f);
            }

            smv_matrix &block = block_matrices[c];
            if (block.state & LCPMatrix::kFactorised) {
                for (int i = 0; i < n; ++i) in.lambda[r + i] = b[i];
                block.solve(in.lambda + r, 1);
                putConstraintForces(c);
                continue;
            }
            KdtKorBoxedKeller(&block, in.lambda + r, b, in.lo + r, in.hi + r, in.lcp_state + r, &lcp,
                              memory_pool);
            if (in.scaled_box_rows != 0 && n > 1 && in.normal_offset[r + 1] != -1) {
                KdtKorOverrideInfiniteValues(n, in.lambda + r, in.lo + r, in.hi + r, in.lcp_state + r,
                                             in.normal_offset + r, in.friction_coefficient + r,
                                             in.cohesion + r);
                const int warm = lcp.lcp_warm_start;
                lcp.lcp_warm_start = 1;
                KdtKorBoxedKeller(&block, in.lambda + r, b, in.lo + r, in.hi + r, in.lcp_state + r,
                                  &lcp, memory_pool);
                lcp.lcp_warm_start = warm;
            }

            putConstraintForces(c);
        }
        lcp.lcp_warm_start = 1;

        // w = A0 lambda - rhs with A0 = J M^-1 J^T (no regularisation): each
        // row sees the total force on its bodies.
        for (int i = 0; i < num_rows; ++i) w[i] = 0.0;
        for (int c = 0; c < num_constraints; ++c) {
            const int first = in.constraint_first_block[c];
            const int n = in.block_rows[first];
            const int r = in.block_first_row[first];
            for (int k = first; k < first + in.constraint_block_count[c]; ++k) {
                const KaReal *f = body_force + 8 * in.block_body_index[k];
                const KaReal *row = in.block_inv_mass_jacobian[k];
                for (int i = 0; i < n; ++i) w[r + i] += RowDotForce(row + 6 * i, f);
            }
        }
        KdtKorVectorSubtract(num_rows, in.rhs, 1, w, 1);
        KaReal sum = 0.0;
        for (int i = 0; i < num_rows; ++i) {
            const KaReal e = rowResidual(i);
            sum += e * e;
        }
        residual = std::sqrt(sum);
        const KaReal change = std::fabs((residual - previous) / previous);
        previous = residual;
        ++sweeps;
        done = sweeps > maxSweeps || residual < tol || change < tol;
    }
    lcp.lcp_warm_start = 0;
    gRowSweeps.fetch_add(static_cast<long long>(num_rows) * sweeps, std::memory_order_relaxed);
    gRows.fetch_add(num_rows, std::memory_order_relaxed);
    return 0;
}

long long itr_constraint_solver::totalRowSweeps() { return gRowSweeps.load(std::memory_order_relaxed); }
long long itr_constraint_solver::totalRows() { return gRows.load(std::memory_order_relaxed); }

void itr_constraint_solver::cleanup() {
    if (!memory_pool) return;
    if (block_matrices) {
        for (int c = 0; c < num_constraints; ++c) block_matrices[c].~smv_matrix();
        memory_pool->destroy_aligned(block_matrices);
    }
    if (w) memory_pool->destroy_aligned(w);
    if (body_force) memory_pool->destroy_aligned(body_force);
    block_matrices = nullptr;
    w = nullptr;
    body_force = nullptr;
    num_constraints = 0;
}
