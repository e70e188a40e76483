#include "kdtkor/src/stdconstraintsolver.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/bvbcholrrt.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "kdtkor/src/lcpmatrix.h"
#include "kdtkor/src/memory.h"
#include "kdtkor/src/smv_matrix.h"
#include "kdtkor/src/vbchol.h"

void std_constraint_solver::setup(int rows, LCPMatrix *m, KdtKorInput *in, KdtKorParameters *params,
                                  KdtKorLcpFunction lcp, MemoryHandler *pool, KdtKorBody **b,
                                  int nb) {
    constraint_solver::setup(rows, m, in, params, lcp, pool, b, nb);
    direct = false;
    handedOver = false;
    large = false;
    if (!matrix || !input || !parameters || !lcp_solver || !memory_pool) {
        KaWarning(0, "std_constraint_solver::setup: missing matrix, input, parameters, LCP solver or memory.\n");
        num_rows = 0;
        return;
    }
    if (setupDirect()) {
        direct = true;
        return;
    }
    large = KdtKorClampableRowCount(input, num_rows) > parameters->lcp.lcp_max_iterations;
    setupMatrix();
}

void std_constraint_solver::setupMatrix() {
    matrix->allocate(num_rows);
    matrix->calcJinvMJT(input);
    if (overFactorBudget()) {
        handedOver = true;
        return;
    }
    // A matrix that factorises on demand waits for the LCP solve: it pins
    // the rows fixed at zero before it factorises, and a factor made here
    // would mostly be thrown away.
    if (!matrix->factorsOnDemand())
        matrix->factorize();
}

namespace {

// A pivot of the direct factor must keep at least this share of its
// diagonal element: a smaller one means rows that (nearly) repeat each
// other, which the linear solvers' own guarded factorisations handle.
const KaReal kDirectPivotShare = 1e-9;
const int kS = std_constraint_solver::kDirectRows;

inline KaReal Dot6(const KaReal *u, const KaReal *v)
{
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2] + u[3] * v[3] + u[4] * v[4] + u[5] * v[5];
}

// A(rowB + c, rowK + d) += u_c . v_d for the rows u of M^-1 J_b^T and v of
// J_k; over the same rows (`diagonal`) only d <= c. Three rows against
// three (a ball joint's point rows, the usual case) are written out.
__attribute__((always_inline)) inline void AddBlockProduct(KaReal *A, int rowB, int rowK, int nB, int nK, const KaReal *u, const KaReal *v,
                            bool diagonal)
{
    KaReal *A0 = A + rowB * kS + rowK;
    if (nB == 3 && nK == 3) {
        KaReal *A1 = A0 + kS, *A2 = A1 + kS;
        A0[0] += Dot6(u, v);
        A1[0] += Dot6(u + 6, v);
        A1[1] += Dot6(u + 6, v + 6);
        A2[0] += Dot6(u + 12, v);
        A2[1] += Dot6(u + 12, v + 6);
        A2[2] += Dot6(u + 12, v + 12);
        if (!diagonal) {
            A0[1] += Dot6(u, v + 6);
            A0[2] += Dot6(u, v + 12);
            A1[2] += Dot6(u + 6, v + 12);
        }
        return;
    }
    for (int c = 0; c < nB; ++c) {
        KaReal *Ar = A0 + c * kS;
        const int last = diagonal ? c + 1 : nK;
        for (int d = 0; d < last; ++d)
            Ar[d] += Dot6(u + 6 * c, v + 6 * d);
    }
}

// In-place Cholesky of the N x N lower triangle of A (stride kS), row by row:
//   L(i, j) = (A(i, j) - sum_{k<j} L(i, k) L(j, k)) / L(j, j),
//   L(i, i) = sqrt(A(i, i) - sum_{k<i} L(i, k)^2),
// with inv(i) = 1 / L(i, i). False at a pivot that is not clearly positive
// or not finite.
template <int N> bool FactorDirect(KaReal *A, KaReal *inv)
{
#pragma GCC unroll 12
    for (int i = 0; i < N; ++i) {
        KaReal *Li = A + i * kS;
#pragma GCC unroll 12
        for (int j = 0; j < i; ++j) {
            const KaReal *Lj = A + j * kS;
            KaReal s = Li[j];
#pragma GCC unroll 12
            for (int k = 0; k < j; ++k)
                s -= Li[k] * Lj[k];
            Li[j] = s * inv[j];
        }
        const KaReal a = Li[i];
        KaReal s = a;
#pragma GCC unroll 12
        for (int k = 0; k < i; ++k)
            s -= Li[k] * Li[k];
        if (!(s > kDirectPivotShare * a) || !(s <= DBL_MAX))
            return false;
        Li[i] = std::sqrt(s);
        inv[i] = 1.0 / Li[i];
    }
    return true;
}

// x = A^-1 b with A = L L^T from FactorDirect: L y = b, then L^T x = y.
// True when every x is finite.
template <int N> bool SolveDirect(const KaReal *L, const KaReal *inv, const KaReal *b, KaReal *x)
{
    KaReal y[N];
#pragma GCC unroll 12
    for (int i = 0; i < N; ++i) {
        KaReal s = b[i];
#pragma GCC unroll 12
        for (int k = 0; k < i; ++k)
            s -= L[i * kS + k] * y[k];
        y[i] = s * inv[i];
    }
    bool finite = true;
#pragma GCC unroll 12
    for (int i = N - 1; i >= 0; --i) {
        KaReal s = y[i];
#pragma GCC unroll 12
        for (int k = i + 1; k < N; ++k)
            s -= L[k * kS + i] * y[k];
        y[i] = s * inv[i];
        finite &= std::fabs(y[i]) <= DBL_MAX;
    }
    if (!finite)
        return false;
#pragma GCC unroll 12
    for (int i = 0; i < N; ++i)
        x[i] = y[i];
    return true;
}

typedef bool (*FactorFunction)(KaReal *, KaReal *);
typedef bool (*SolveFunction)(const KaReal *, const KaReal *, const KaReal *, KaReal *);
const FactorFunction kFactor[kS + 1] = {nullptr,         FactorDirect<1>, FactorDirect<2>,  FactorDirect<3>,
                                        FactorDirect<4>, FactorDirect<5>, FactorDirect<6>,  FactorDirect<7>,
                                        FactorDirect<8>, FactorDirect<9>, FactorDirect<10>, FactorDirect<11>,
                                        FactorDirect<12>};
const SolveFunction kSolve[kS + 1] = {nullptr,        SolveDirect<1>, SolveDirect<2>,  SolveDirect<3>,
                                      SolveDirect<4>, SolveDirect<5>, SolveDirect<6>,  SolveDirect<7>,
                                      SolveDirect<8>, SolveDirect<9>, SolveDirect<10>, SolveDirect<11>,
                                      SolveDirect<12>};

} // namespace

bool std_constraint_solver::overFactorBudget() const
{
    // The band of the library's own band solver only: its tile rows' widths
    // give the factorisation's work before it is done.
    if (typeid(*matrix) != typeid(bvbCholRRT) || lcp_solver != KdtKorCycleDetectLcp)
        return false;
    if (!large)
        return false;
    const bvbCholRRT *band = static_cast<const bvbCholRRT *>(matrix);
    double work = 0.0;
    for (int I = 0; I < band->num_tiles; ++I) {
        const double width = I - band->getMinTileColumn(I) + 1;
        work += width * width;
    }
    return work > static_cast<double>(kFactorBudget) * band->num_tiles;
}

bool std_constraint_solver::setupDirect() {
    const int n = num_rows;
    const KdtKorInput &in = *input;
    if (n <= 0 || n > kDirectRows || in.scaled_box_rows != 0 || lcp_solver != KdtKorCycleDetectLcp ||
        parameters->lcp.lcp_max_iterations <= 0)
        return false;
    // The library's own linear solvers only: a solver registered by the
    // caller is used for every solve it is selected for.
    const std::type_info &kind = typeid(*matrix);
    if (kind != typeid(bvbCholRRT) && kind != typeid(vbChol))
        return false;
    // A = J M^-1 J^T + diag(epsilon), lower triangle. Two rows interact
    // only through a body they share: every block b (a constraint and one of
    // its bodies) meets the blocks of its body packed up to it, as in every
    // assembler; a constraint listing one body twice has two blocks over
    // the same rows, whose cross product counts both ways.
    KaReal *A = direct_factor;
    for (int i = 0; i < n; ++i) {
        if (in.lo[i] > -DBL_MAX || in.hi[i] < DBL_MAX || in.normal_offset[i] != -1)
            return false;
        for (int j = 0; j < i; ++j)
            A[i * kS + j] = 0.0;
        A[i * kS + i] = in.epsilon[i];
    }
    for (int b = 0; b < in.num_blocks; ++b) {
        const int rowB = in.block_first_row[b];
        const int nB = in.block_rows[b];
        const KaReal *u = in.block_inv_mass_jacobian[b];
        for (int k = in.body_first_block[in.block_body_index[b]]; k >= 0 && k <= b; k = in.block_next[k]) {
            const int rowK = in.block_first_row[k];
            const KaReal *v = in.block_jacobian[k];
            const bool sameRows = rowK == rowB;
            AddBlockProduct(A, rowB, rowK, nB, in.block_rows[k], u, v, sameRows);
            if (sameRows && k != b)
                AddBlockProduct(A, rowB, rowK, nB, nB, in.block_inv_mass_jacobian[k], in.block_jacobian[b], true);
        }
    }
    return kFactor[n](A, direct_inverse_diagonal);
}

int std_constraint_solver::solveDirect() {
    KdtKorInput &in = *input;
    const int n = num_rows;
    if (parameters->lcp.lcp_warm_start)
        for (int i = 0; i < n; ++i)
            if (in.lcp_state[i] != kKdtKorLcpFree)
                return 0;
    // A non-finite right-hand side gives a non-finite force somewhere: the
    // full method then reports it as it always has.
    if (!kSolve[n](direct_factor, direct_inverse_diagonal, in.rhs, in.lambda))
        return 0;
    for (int i = 0; i < n; ++i)
        in.lcp_state[i] = kKdtKorLcpFree;
    // The padding a pivoting solve leaves behind its rows.
    for (int i = n; i < ((n + 3) & ~3); ++i)
        in.lambda[i] = 0.0;
    return 1;
}

int std_constraint_solver::solve() {
    if (num_rows <= 0 || !matrix || !input) return 0;
    KdtKorInput &in = *input;
    if (direct) {
        // Every row free and unbounded: x = A^-1 b is the LCP's solution.
        const int its = solveDirect();
        if (its > 0) {
            in.lcp_iterations += its;
            return its;
        }
        // Not this time (a warm start from tight rows, a force that is not
        // finite): the full method, from the start, on the linear solver.
        direct = false;
        setupMatrix();
    }
    KdtKorLcpParameters *lcp = &parameters->lcp;
    const int sweeps = large ? std::min<int>(kMaxRepairSweeps, std::max(lcp->iterative_max_iterations, 1))
                             : kMaxRepairSweeps;
    int its = handedOver ? -1 : lcp_solver(matrix, in.lambda, in.rhs, in.lo, in.hi, in.lcp_state, lcp, memory_pool);
    if (its < 0)
        repairFailedSolve(sweeps);
    // A large island whose pivoting failed (outgrew its budget) gets its
    // friction re-solves from the sweeps alone: from the repaired forces the
    // pivoting would only pay its budget again.
    const bool sweepsOnly = handedOver || (its < 0 && large);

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
                const int again = sweepsOnly ? -1
                                             : lcp_solver(matrix, in.lambda, in.rhs, in.lo, in.hi,
                                                          in.lcp_state, lcp, memory_pool);
                if (again < 0)
                    repairFailedSolve(sweeps);
                its += again;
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

namespace {

inline size_t StdSolverRound16(size_t bytes) { return (bytes + 15) & ~(size_t)15; }

// (J row) . (force, torque) of a body's 8-real force record.
inline KaReal RowDotForce(const KaReal *row, const KaReal *f)
{
    return row[0] * f[0] + row[1] * f[1] + row[2] * f[2] + row[3] * f[4] + row[4] * f[5] + row[5] * f[6];
}

// Adds sign * J^T lambda of constraint c's rows to its bodies' force records.
void AddConstraintForces(const KdtKorInput &in, int c, const KaReal *lambda, KaReal sign, KaReal *bodyForce)
{
    const int first = in.constraint_first_block[c];
    const int n = in.block_rows[first];
    const int r = in.block_first_row[first];
    for (int k = first; k < first + in.constraint_block_count[c]; ++k) {
        const KaReal *row = in.block_jacobian[k];
        KaReal *f = bodyForce + 8 * in.block_body_index[k];
        // The record's sums in registers across the rows (the same sums in
        // the same order as through memory).
        KaReal f0 = f[0], f1 = f[1], f2 = f[2], t0 = f[4], t1 = f[5], t2 = f[6];
        for (int i = 0; i < n; ++i, row += 6) {
            const KaReal l = sign * lambda[r + i];
            f0 += row[0] * l;
            f1 += row[1] * l;
            f2 += row[2] * l;
            t0 += row[3] * l;
            t1 += row[4] * l;
            t2 += row[5] * l;
        }
        f[0] = f0, f[1] = f1, f[2] = f2, f[4] = t0, f[5] = t1, f[6] = t2;
    }
}

inline KaReal Clamp(KaReal x, KaReal lo, KaReal hi) { return x < lo ? lo : (x > hi ? hi : x); }

// The relative fall of the energy below which the repair sweeps stop.
const KaReal kRepairEnergyFall = 1e-6;

// f = x^T A x / 2 - rhs^T x from w = A x - rhs: f = x^T (w - rhs) / 2.
KaReal Energy(const KdtKorInput &in, const KaReal *x, const KaReal *w, int n)
{
    KaReal f = 0.0;
    for (int i = 0; i < n; ++i)
        f += x[i] * (w[i] - in.rhs[i]);
    return 0.5 * f;
}

// Scratch blocks taken from the solver's memory between a mark and its
// release (a pool gives them back at the mark).
struct RepairScratch {
    MemoryHandler *memory;
    MemoryPool *pool;
    explicit RepairScratch(MemoryHandler *m) : memory(m), pool(dynamic_cast<MemoryPool *>(m))
    {
        if (pool)
            pool->push_mark();
    }
    ~RepairScratch()
    {
        if (pool)
            pool->pop_mark();
    }
    KaReal *take(size_t reals, const char *name)
    {
        return static_cast<KaReal *>(memory->create_aligned(StdSolverRound16(sizeof(KaReal) * reals), 16, name));
    }
    void give(KaReal *block)
    {
        if (block && !pool)
            memory->destroy_aligned(block);
    }
};

} // namespace

KaReal std_constraint_solver::residual(const KaReal *lambda, KaReal *w, KaReal *bodyForce) const
{
    const KdtKorInput &in = *input;
    const int slots = std::max(num_bodies, in.max_body_index + 1);
    std::memset(bodyForce, 0, sizeof(KaReal) * 8 * static_cast<size_t>(std::max(slots, 1)));
    for (int c = 0; c < in.num_constraints; ++c)
        AddConstraintForces(in, c, lambda, 1.0, bodyForce);
    // w = A lambda - rhs, row by row: each row sees the total force on the
    // bodies its constraint acts on, plus its own regularisation.
    for (int i = 0; i < num_rows; ++i)
        w[i] = in.epsilon[i] * lambda[i] - in.rhs[i];
    for (int c = 0; c < in.num_constraints; ++c) {
        const int first = in.constraint_first_block[c];
        const int n = in.block_rows[first];
        const int r = in.block_first_row[first];
        for (int k = first; k < first + in.constraint_block_count[c]; ++k) {
            const KaReal *row = in.block_inv_mass_jacobian[k];
            const KaReal *f = bodyForce + 8 * in.block_body_index[k];
            for (int i = 0; i < n; ++i)
                w[r + i] += RowDotForce(row + 6 * i, f);
        }
    }
    // Zero exactly when every row is free with w = 0, at lo with w >= 0 or
    // at hi with w <= 0.
    KaReal sum = 0.0;
    for (int i = 0; i < num_rows; ++i) {
        if (in.lcp_state[i] & kKdtKorLcpFixed)
            continue;
        const KaReal e = lambda[i] - Clamp(lambda[i] - w[i], in.lo[i], in.hi[i]);
        sum += e * e;
    }
    return std::sqrt(sum);
}

int std_constraint_solver::repairFailedSolve(int maxSweeps)
{
    if (num_rows <= 0 || !input)
        return 0;
    KdtKorInput &in = *input;
    const int n = num_rows;

    // Clamp: a fixed-at-zero row to 0, every other row into its box.
    for (int i = 0; i < n; ++i) {
        KaReal x = std::isfinite(in.lambda[i]) ? in.lambda[i] : 0.0;
        if ((in.lcp_state[i] & kKdtKorLcpFixedAtZero) == kKdtKorLcpFixedAtZero)
            x = 0.0;
        in.lambda[i] = Clamp(x, in.lo[i], in.hi[i]);
    }

    RepairScratch scratch(memory_pool);
    const int slots = std::max(std::max(num_bodies, in.max_body_index + 1), 1);
    KaReal *bodyForce = scratch.take(8 * static_cast<size_t>(slots), "repair body force");
    KaReal *w = scratch.take(static_cast<size_t>(n), "repair w");
    KaReal *best = scratch.take(static_cast<size_t>(n), "repair best");
    if (!bodyForce || !w || !best) {
        KaWarning(12, "std_constraint_solver: no working memory to repair a failed solve of %d rows.\n", n);
        scratch.give(best), scratch.give(w), scratch.give(bodyForce);
        return -1;
    }

    // Block Gauss-Seidel: each constraint's rows are solved exactly (a boxed
    // LCP of at most 16 rows) against the forces the other constraints put on
    // its bodies. With A positive definite every block solve lowers the
    // quadratic energy f = x^T A x / 2 - rhs^T x, whose minimum over the
    // bounds is the LCP's solution, so the sweeps go on while f falls. The
    // residual does not fall monotonically along the way: the forces with
    // the smallest residual seen, the clamped iterate's included, are kept.
    const size_t bytes = sizeof(KaReal) * static_cast<size_t>(n);
    KaReal bestResidual = residual(in.lambda, w, bodyForce);
    KaReal energy = Energy(in, in.lambda, w, n);
    std::memcpy(best, in.lambda, bytes);
    // The last iterate of a failed pivoting solve may hold an active set far
    // from the solution, its free rows solved to huge opposing forces (on
    // redundant face-to-face contacts their difference is barely
    // constrained). When the bounds' forces nearest zero have a lower energy,
    // the sweeps start from there instead.
    for (int i = 0; i < n; ++i)
        in.lambda[i] = Clamp(0.0, in.lo[i], in.hi[i]);
    KaReal current = residual(in.lambda, w, bodyForce);
    const KaReal rest = Energy(in, in.lambda, w, n);
    if (rest < energy) {
        energy = rest;
        if (current < bestResidual) {
            bestResidual = current;
            std::memcpy(best, in.lambda, bytes);
        }
    } else {
        std::memcpy(in.lambda, best, bytes);
        residual(in.lambda, w, bodyForce);
    }
    int kept = 0;
    smv_matrix block;
    block.setMemoryHandler(memory_pool);
    // Every constraint's matrix is the same in every sweep: built once, in
    // constraint order, when the memory is there (else in every sweep).
    size_t blockReals = 0;
    for (int c = 0; c < in.num_constraints; ++c) {
        const int rows = in.block_rows[in.constraint_first_block[c]];
        if (rows > 0 && rows <= smv_matrix::kMaxSize)
            blockReals += static_cast<size_t>(rows) * static_cast<size_t>(rows);
    }
    KaReal *blocks = blockReals ? scratch.take(blockReals, "repair blocks") : nullptr;
    if (blocks) {
        KaReal *next = blocks;
        for (int c = 0; c < in.num_constraints; ++c) {
            const int rows = in.block_rows[in.constraint_first_block[c]];
            if (rows <= 0 || rows > smv_matrix::kMaxSize)
                continue;
            block.allocate(rows);
            block.calcJinvMJTBlock(&in, c);
            std::memcpy(next, block.matrix(), sizeof(KaReal) * static_cast<size_t>(rows * rows));
            next += rows * rows;
        }
    }
    for (int sweep = 0; sweep < maxSweeps && bestResidual > 0.0; ++sweep) {
        // residual() left bodyForce = sum of every constraint's J^T lambda.
        const KaReal *blockOfC = blocks;
        for (int c = 0; c < in.num_constraints; ++c) {
            const int first = in.constraint_first_block[c];
            const int rows = in.block_rows[first];
            const int r = in.block_first_row[first];
            if (rows <= 0 || rows > smv_matrix::kMaxSize)
                continue;
            AddConstraintForces(in, c, in.lambda, -1.0, bodyForce);
            KaReal b[smv_matrix::kMaxSize], lo[smv_matrix::kMaxSize], hi[smv_matrix::kMaxSize];
            int state[smv_matrix::kMaxSize];
            for (int i = 0; i < rows; ++i) {
                b[i] = in.rhs[r + i];
                const bool zero = (in.lcp_state[r + i] & kKdtKorLcpFixedAtZero) == kKdtKorLcpFixedAtZero;
                lo[i] = zero ? 0.0 : in.lo[r + i];
                hi[i] = zero ? 0.0 : in.hi[r + i];
                state[i] = kKdtKorLcpFree;
            }
            for (int k = first; k < first + in.constraint_block_count[c]; ++k) {
                const KaReal *row = in.block_inv_mass_jacobian[k];
                const KaReal *f = bodyForce + 8 * in.block_body_index[k];
                for (int i = 0; i < rows; ++i)
                    b[i] -= RowDotForce(row + 6 * i, f);
            }
            if (blockOfC) {
                KdtKorBoxedKellerDense(rows, blockOfC, rows, in.lambda + r, b, lo, hi, state);
                blockOfC += rows * rows;
            } else {
                block.allocate(rows);
                block.calcJinvMJTBlock(&in, c);
                KdtKorBoxedKeller(&block, in.lambda + r, b, lo, hi, state, &parameters->lcp, memory_pool);
            }
            for (int i = 0; i < rows; ++i)
                in.lambda[r + i] = Clamp(std::isfinite(in.lambda[r + i]) ? in.lambda[r + i] : 0.0, lo[i], hi[i]);
            AddConstraintForces(in, c, in.lambda, 1.0, bodyForce);
        }
        current = residual(in.lambda, w, bodyForce);
        const KaReal lower = Energy(in, in.lambda, w, n);
        if (current < bestResidual) {
            bestResidual = current;
            std::memcpy(best, in.lambda, bytes);
            kept = sweep + 1;
        }
        const bool falling = lower < energy - kRepairEnergyFall * std::fabs(energy);
        energy = lower;
        if (!falling)
            break;
    }
    std::memcpy(in.lambda, best, bytes);

    // A warm start of a later solve begins from the active set these forces
    // describe.
    for (int i = 0; i < n; ++i) {
        if (in.lcp_state[i] & kKdtKorLcpFixed)
            continue;
        in.lcp_state[i] = in.lambda[i] <= in.lo[i] && in.lo[i] > -DBL_MAX   ? kKdtKorLcpAtLower
                          : in.lambda[i] >= in.hi[i] && in.hi[i] < DBL_MAX ? kKdtKorLcpAtUpper
                                                                          : kKdtKorLcpFree;
    }
    scratch.give(blocks), scratch.give(best), scratch.give(w), scratch.give(bodyForce);
    return kept;
}
