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

// The sweep's short loops (3 force components, a block's rows and
// bodies) unrolled: the same operations in the same order.
#define SWEEP_UNROLL _Pragma("GCC unroll 4")

inline size_t SolverRound16(size_t bytes) { return (bytes + 15) & ~(size_t)15; }

// Reals rounded up to an even count: every constraint's data starts on 16
// bytes.
inline size_t RoundEven(size_t reals) { return (reals + 1) & ~(size_t)1; }

// Two doubles in one register: the force records' pairs of components are
// added, subtracted and scaled two at a time. Each lane does exactly the
// scalar operation (the baseline x86-64 has no fused multiply-add to round
// differently), so the results are those of the scalar code.
typedef itr_constraint_solver::Pair SolverPair;

inline SolverPair SolverLoadPair(const KaReal *p) {
    SolverPair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void SolverStorePair(KaReal *p, SolverPair v) { std::memcpy(p, &v, sizeof v); }

// Per block and row the packed data holds its M^-1 J^T row (6 reals: the
// body's velocity change per unit of the row's force) and its J row (6
// reals), both in the layout of a body's velocity record (linear [0..2],
// angular [3..5]), so that each is read as three pairs.
enum { kInvRow = 6, kJRow = 6, kRowReals = kInvRow + kJRow };

// Three pairs of a 6-real row times three pairs of a velocity record.
inline SolverPair RowTimesVelocity(const KaReal *row, const SolverPair *v) {
    return SolverLoadPair(row) * v[0] + SolverLoadPair(row + 2) * v[1] + SolverLoadPair(row + 4) * v[2];
}
inline KaReal Sum(SolverPair p) { return p[0] + p[1]; }

// A contact's normal row alone (lo = 0, hi = the largest double) with the
// factor F of its 1 x 1 matrix (F = 1 / A): x = b / A when b > 0, else the
// row stays at its bound 0. These are the boxed Keller method's own
// operations for this row (its one exchange step makes T = 1 / -A and
// x = T (-b)), so the result is the same bit for bit. Returns false for any
// other row, which the caller gives to the boxed Keller method.
inline bool solveNormalRow(const KaReal *A, const KaReal *F, const KaReal *b, const KaReal *lo,
                           const KaReal *hi, int *state, KaReal *x) {
    if (!F || lo[0] != 0.0 || !(hi[0] >= DBL_MAX)) return false;
    if (b[0] > 0.0) {
        const KaReal f = b[0] * F[0];
        // A step of b / A beyond the largest double is the Keller method's
        // ray, reported there.
        if (!(f < 1e300) && !(b[0] / A[0] < DBL_MAX)) return false;
        x[0] = f;
        state[0] = 0;
    } else {
        x[0] = lo[0];
        state[0] = 2;
    }
    return true;
}

// A friction row's bounds from its normal row's force ln: Coulomb's cone,
// linearised per direction, shifted by cohesion: |f_t| <= mu |f_n| + kappa.
inline void setConeBounds(KaReal ln, KaReal mu, KaReal kappa, KaReal *lo, KaReal *hi, int *state) {
    *state = 0;
    KaReal bound = kappa;
    if (ln > 0.0 && mu != 0.0) bound = mu * ln + kappa;
    else if (ln < 0.0 && mu != 0.0) bound = kappa - mu * ln;
    *hi = bound;
    *lo = -bound;
}

// Friction bounds from the block's normal forces, as
// KdtKorOverrideInfiniteValues sets them (which handles, with its warnings,
// a block holding a non-finite normal force, coefficient or cohesion).
template <int N>
inline void frictionBounds(int n, const KaReal *x, KaReal *lo, KaReal *hi, int *state,
                           const int *normalOffset, const KaReal *friction, const KaReal *cohesion) {
    if (N == 0) n = n > 0 ? n : 0;
    else n = N;
    bool finite = true;
    for (int i = 0; i < n; ++i) {
        if (normalOffset[i] == -1) continue;
        const int normalRow = i - normalOffset[i];
        const KaReal ln = normalRow >= 0 && normalRow < n ? x[normalRow] : 0.0;
        finite = finite && std::isfinite(ln) && std::isfinite(friction[i]) && std::isfinite(cohesion[i]);
    }
    if (!finite) {
        KdtKorOverrideInfiniteValues(n, x, lo, hi, state, normalOffset, friction, cohesion);
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (normalOffset[i] == -1) continue;
        const int normalRow = i - normalOffset[i];
        const KaReal ln = normalRow >= 0 && normalRow < n ? x[normalRow] : 0.0;
        setConeBounds(ln, friction[i], cohesion[i], lo + i, hi + i, state + i);
    }
}

// The friction bounds of a contact's three rows (normal, then two friction
// rows whose normal_offset points back to it): frictionBounds' operations
// for that layout, with the non-finite cases left to it.
inline void contactFrictionBounds(const KaReal *x, KaReal *lo, KaReal *hi, int *state, const int *normalOffset,
                                  const KaReal *friction, const KaReal *cohesion) {
    const KaReal ln = x[0];
    if (!(std::isfinite(ln) && std::isfinite(friction[1]) && std::isfinite(cohesion[1]) &&
          std::isfinite(friction[2]) && std::isfinite(cohesion[2]))) {
        KdtKorOverrideInfiniteValues(3, x, lo, hi, state, normalOffset, friction, cohesion);
        return;
    }
    SWEEP_UNROLL
    for (int i = 1; i < 3; ++i) setConeBounds(ln, friction[i], cohesion[i], lo + i, hi + i, state + i);
}

// The block solve: a normal row alone directly, a three-row block by the
// direct solve (the boxed Keller result to rounding, the Keller method
// where the guessed active set does not hold), every other block by the
// boxed Keller method. F: the 1 x 1 factor of a one-row block, the
// prepared inverse of a three-row block (KdtKorDirect3Prepare), or null.
template <int N>
inline void blockSolve(int n, const KaReal *A, const KaReal *F, KaReal *x, const KaReal *b,
                       const KaReal *lo, const KaReal *hi, int *state) {
    if (N == 1 && solveNormalRow(A, F, b, lo, hi, state, x)) return;
    if (N == 3 && F && (state[0] | state[1] | state[2]) == 0) {
        // A sticking contact (every row free in its last solve): the direct
        // solve's first guess, x = A^-1 b by the inverse it was prepared
        // with, taken here without the call. It holds when every row stays
        // within its bounds, as KdtKorBoxedDirect3 would find; otherwise that
        // solve starts again from the same guess.
        const KaReal x0 = F[0] * b[0] + F[1] * b[1] + F[2] * b[2];
        const KaReal x1 = F[1] * b[0] + F[3] * b[1] + F[4] * b[2];
        const KaReal x2 = F[2] * b[0] + F[4] * b[1] + F[5] * b[2];
        if (lo[0] < hi[0] && lo[1] < hi[1] && lo[2] < hi[2] && x0 >= lo[0] && x0 <= hi[0] && x1 >= lo[1] &&
            x1 <= hi[1] && x2 >= lo[2] && x2 <= hi[2] && std::fabs(x0) <= DBL_MAX && std::fabs(x1) <= DBL_MAX &&
            std::fabs(x2) <= DBL_MAX) {
            x[0] = x0;
            x[1] = x1;
            x[2] = x2;
            return;
        }
    }
    if (N == 3) KdtKorBoxedDirect3(A, x, b, lo, hi, state, F);
    else KdtKorBoxedKellerDense(n, A, n, x, b, lo, hi, state);
}

// Lays out one constraint's reals at d: its blocks' rows of M^-1 J^T and of
// J, then its block matrix. N rows and C blocks (0: the constraint's own
// counts, `rows` and `blocks`); known sizes only unroll the loops, the
// operations are the same. `body`: the blocks' body record offsets; r: the
// constraint's first row.
template <int N, int C>
void PackConstraint(const KdtKorInput &I, int rows, int blocks, int first, int r, const int *body, KaReal *d) {
    const int n = N > 0 ? N : rows;
    const int count = C > 0 ? C : blocks;
    for (int k = 0; k < count; ++k) {
        KaReal *inv = d + kRowReals * n * k, *jac = inv + kInvRow * n;
        std::memcpy(inv, I.block_inv_mass_jacobian[first + k], sizeof(KaReal) * kInvRow * n);
        std::memcpy(jac, I.block_jacobian[first + k], sizeof(KaReal) * kJRow * n);
    }
    // A0 = the sum over every ordered pair of the constraint's blocks on
    // the same body of (M^-1 J^T)^T J: normally each block with itself, but
    // a constraint that lists a body twice also needs the cross terms of
    // its two blocks. The lower triangle is summed, then mirrored. The
    // block's LCP matrix is A = A0 + diag(epsilon); the sweep needs A0 too
    // (it adds the block's own A0 lambda back to the velocity's product).
    KaReal *A = d + kRowReals * n * count, *A0 = A + n * n;
    std::memset(A0, 0, sizeof(KaReal) * static_cast<size_t>(n * n));
    for (int kb = 0; kb < count; ++kb) {
        for (int kk = 0; kk < count; ++kk) {
            if (body[kk] != body[kb]) continue;
            const KaReal *invMJ = I.block_inv_mass_jacobian[first + kb];
            const KaReal *J = I.block_jacobian[first + kk];
            for (int i = 0; i < n; ++i) {
                const KaReal *u = invMJ + 6 * i;
                for (int j = 0; j <= i; ++j) {
                    const KaReal *v = J + 6 * j;
                    A0[i * n + j] += u[0] * v[0] + u[1] * v[1] + u[2] * v[2] + u[3] * v[3] +
                                     u[4] * v[4] + u[5] * v[5];
                }
            }
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) A0[j * n + i] = A0[i * n + j];
    for (int i = 0; i < n * n; ++i) A[i] = A0[i];
    for (int i = 0; i < n; ++i) A[i * n + i] = I.epsilon[r + i] + A0[i * n + i];
    // A constraint listing a body twice takes its blocks' forces out of
    // that body's record one after the other, each block's rows reading
    // the record less its own and the earlier blocks' forces: the products
    // it adds back are those of each block with itself and with the
    // earlier blocks on its body, B_ij = sum over k' <= k on one body of
    // (M^-1 J^T)_k,i . J_k',j, which is not A0 (nor symmetric) there.
    bool twice = false;
    for (int kb = 1; kb < count && !twice; ++kb)
        for (int kk = 0; kk < kb && !twice; ++kk) twice = body[kk] == body[kb];
    if (!twice) return;
    std::memset(A0, 0, sizeof(KaReal) * static_cast<size_t>(n * n));
    for (int kb = 0; kb < count; ++kb) {
        for (int kk = 0; kk <= kb; ++kk) {
            if (body[kk] != body[kb]) continue;
            const KaReal *invMJ = I.block_inv_mass_jacobian[first + kb];
            const KaReal *J = I.block_jacobian[first + kk];
            for (int i = 0; i < n; ++i) {
                const KaReal *u = invMJ + 6 * i;
                for (int j = 0; j < n; ++j) {
                    const KaReal *v = J + 6 * j;
                    A0[i * n + j] += u[0] * v[0] + u[1] * v[1] + u[2] * v[2] + u[3] * v[3] +
                                     u[4] * v[4] + u[5] * v[5];
                }
            }
        }
    }
}

}  // namespace

itr_constraint_solver::itr_constraint_solver()
    : blocks(nullptr), packed(nullptr), body_velocity(nullptr), w(nullptr), num_constraints(0), sweeps(0),
      residual(0.0) {}

void itr_constraint_solver::setup(int rows, LCPMatrix *m, KdtKorInput *in, KdtKorParameters *params,
                                  KdtKorLcpFunction, MemoryHandler *pool, KdtKorBody **b, int nb) {
    constraint_solver::setup(rows, m, in, params, KdtKorBoxedKeller, pool, b, nb);
    blocks = nullptr;
    packed = nullptr;
    body_velocity = nullptr;
    w = nullptr;
    num_constraints = 0;
    sweeps = 0;
    residual = 0.0;
    if (!input || !parameters || !memory_pool) {
        KaWarning(0, "itr_constraint_solver::setup: missing input, parameters or memory.\n");
        return;
    }
    const KdtKorInput &I = *input;
    const int constraints = I.num_constraints;
    // The packed reals: per constraint 12 per row and block, n x n for the
    // matrix, n x n for it without epsilon and n x n more for the factor of
    // an all-unbounded block (for a three-row block, the direct solve's
    // prepared data, kDirect3Prepared reals).
    size_t reals = 0;
    for (int c = 0; c < constraints; ++c) {
        const int first = I.constraint_first_block[c];
        const size_t n = static_cast<size_t>(std::max(I.block_rows[first], 0));
        if (n > smv_matrix::kMaxSize) continue;
        reals += RoundEven(kRowReals * n * static_cast<size_t>(I.constraint_block_count[c]) + 3 * n * n +
                           (n == 3 ? kDirect3Prepared - 9 : 0));
    }
    // Body velocity records are indexed by the bodies' partition indices;
    // each body's 6 reals lie in one 64-byte cache line.
    const int bodySlots = std::max(num_bodies, I.max_body_index + 1);
    body_velocity = static_cast<KaReal *>(memory_pool->create_aligned_zeroed(
        SolverRound16(sizeof(KaReal) * 8 * std::max(bodySlots, 1)), 64, "body velocity"));
    w = static_cast<KaReal *>(
        memory_pool->create_aligned(SolverRound16(sizeof(KaReal) * std::max(num_rows, 1)), 16, "w"));
    blocks = static_cast<Block *>(
        memory_pool->create_aligned(SolverRound16(sizeof(Block) * std::max(constraints, 1)), 16, "blocks"));
    packed = static_cast<KaReal *>(memory_pool->create_aligned(
        SolverRound16(sizeof(KaReal) * std::max(reals, static_cast<size_t>(1))), 64, "block matrices"));
    if (!body_velocity || !w || !blocks || !packed) {
        KaWarning(12, "itr_constraint_solver::setup: no working memory for %d constraints.\n",
                  constraints);
        cleanup();
        return;
    }
    num_constraints = constraints;
    size_t at = 0;
    for (int c = 0; c < num_constraints; ++c) {
        Block &blk = blocks[c];
        const int first = I.constraint_first_block[c];
        const int n = I.block_rows[first];
        const int count = I.constraint_block_count[c];
        blk.row = I.block_first_row[first];
        blk.rows = n;
        blk.count = count;
        blk.first = first;
        blk.flags = 0;
        blk.kind = kSkipped;
        blk.data = at;
        if (n > smv_matrix::kMaxSize || count > kKdtKorMaxConstraintBodies) {
            KaWarning(12, "itr_constraint_solver: constraint %d has %d rows; at most 16 are solved.\n",
                      c, n);
            blk.flags = kTooLarge;
            blk.rows = 0;
            blk.count = 0;
            continue;
        }
        const int r = blk.row;
        KaReal *d = packed + at;
        for (int k = 0; k < count; ++k) blk.body[k] = 8 * I.block_body_index[first + k];
        KaReal *A = d + kRowReals * n * count;
        if (n == 1 && count == 2) PackConstraint<1, 2>(I, n, count, first, r, blk.body, d);
        else if (n == 3 && count == 2) PackConstraint<3, 2>(I, n, count, first, r, blk.body, d);
        else if (n == 1) PackConstraint<1, 0>(I, n, count, first, r, blk.body, d);
        else if (n == 3) PackConstraint<3, 0>(I, n, count, first, r, blk.body, d);
        else PackConstraint<0, 0>(I, n, count, first, r, blk.body, d);
        at += kRowReals * static_cast<size_t>(n) * count + 2 * static_cast<size_t>(n) * n;
        // A block whose rows are all unbounded (a joint's equality rows) has
        // no active set to find: its LCP is the linear system A_cc x = b, so
        // it is factorised once here and every sweep solves it by
        // substitution. The boxed Keller solve would rebuild -A_cc^-1 by
        // exchange steps in every sweep to reach the same x.
        bool free = true;
        for (int i = 0; i < n && free; ++i)
            free = I.lo[r + i] <= -DBL_MAX && I.hi[r + i] >= DBL_MAX;
        if (free && n > 0) {
            KaReal *F = A + 2 * n * n;
            std::memset(F, 0, sizeof(KaReal) * static_cast<size_t>(n * n));
            for (int i = 0; i < n; ++i)
                std::memcpy(F + i * n, A + i * n, sizeof(KaReal) * static_cast<size_t>(i + 1));
            prototype.factorizeDense(F, n);
            blk.flags |= kFactorised;
            at += static_cast<size_t>(n) * n;
        } else if (n == 1 && A[0] > 0.0 && A[0] < DBL_MAX) {
            // A lone normal row's force is b / A whenever it pushes: the
            // reciprocal is taken once here, as the boxed Keller method's
            // exchange step takes it.
            A[2] = 1.0 / -A[0];
            A[2] = -A[2];
            blk.flags |= kFreeFactor;
            at += 1;
        } else if (n == 3 && KdtKorDirect3Prepare(A, A + 2 * n * n)) {
            // A contact block's inverse and diagonal reciprocals, taken once
            // here: a sticking contact (every row free) is then solved by
            // one product per sweep, a sliding one's free rows by a 2 x 2
            // product or one multiplication, instead of eliminations with
            // their divisions.
            blk.flags |= kFreeFactor;
            at += kDirect3Prepared;
        }
        // A contact's friction rows follow its normal row: their bounds come
        // from the normal force just found, and the block is solved again.
        if (I.scaled_box_rows != 0 && n > 1 && I.normal_offset[r + 1] != -1) blk.flags |= kFriction;
        if ((blk.flags & kFriction) && n == 3 && I.normal_offset[r] == -1 && I.normal_offset[r + 1] == 1 &&
            I.normal_offset[r + 2] == 2)
            blk.flags |= kContactFriction;
        at = RoundEven(at);
        // A constraint listing one body twice takes its blocks' forces out
        // one after the other from the same record: the general code.
        blk.kind = kAnyBlock;
        if ((n == 1 || n == 3) && (count == 1 || (count == 2 && blk.body[0] != blk.body[1])))
            blk.kind = n == 1 ? (count == 1 ? kRow1Body1 : kRow1Body2) : (count == 1 ? kRow3Body1 : kRow3Body2);
        // A contact's normal row alone: bounds [0, largest double], which
        // the sweeps do not change (only a block's friction rows get new
        // bounds), and its reciprocal taken above.
        if (n == 1 && blk.kind != kAnyBlock && blk.flags == kFreeFactor && I.lo[r] == 0.0 && I.hi[r] >= DBL_MAX)
            blk.kind = count == 1 ? kNormalBody1 : kNormalBody2;
    }
}

// The velocity records of the constraint's bodies += M^-1 J^T delta, delta
// the change of the block's forces (`delta` null: the forces themselves).
template <int N, int C>
inline __attribute__((always_inline)) void itr_constraint_solver::addVelocity(const Block &blk,
                                                                             const KaReal *delta) {
    const int n = N > 0 ? N : blk.rows;
    const int count = C > 0 ? C : blk.count;
    if (!delta) delta = input->lambda + blk.row;
    const KaReal *d = packed + blk.data;
    SWEEP_UNROLL
    for (int k = 0; k < count; ++k) {
        KaReal *v = body_velocity + blk.body[k];
        const KaReal *u = d + kRowReals * n * k;
        Pair v0 = SolverLoadPair(v), v1 = SolverLoadPair(v + 2), v2 = SolverLoadPair(v + 4);
        SWEEP_UNROLL
        for (int i = 0; i < n; ++i) {
            const Pair l = {delta[i], delta[i]};
            const KaReal *row = u + kInvRow * i;
            v0 += SolverLoadPair(row) * l;
            v1 += SolverLoadPair(row + 2) * l;
            v2 += SolverLoadPair(row + 4) * l;
        }
        SolverStorePair(v, v0);
        SolverStorePair(v + 2, v1);
        SolverStorePair(v + 4, v2);
    }
}

void itr_constraint_solver::addVelocityAny(const Block &blk) {
    switch (blk.rows) {
    case 1: addVelocity<1, 0>(blk, nullptr); break;
    case 3: addVelocity<3, 0>(blk, nullptr); break;
    default: addVelocity<0, 0>(blk, nullptr); break;
    }
}

// One block of a sweep, Gauss-Seidel in velocity form: each body keeps
// V = M^-1 (sum of every block's J^T lambda), so the right-hand side the
// block sees with the other constraints' latest forces held fixed is
//   b = rhs - J_c M^-1 (forces of the others) = rhs - J_c V + A0 lambda_c,
// one dot product per row and body (A0 = J_c M^-1 J_c^T, the block's own
// coupling; for a constraint listing a body twice, its B below). After the
// block's LCP, V += M^-1 J_c^T (lambda_new - lambda_old). This is the block Gauss-Seidel iterate of the force form;
// only the rounding differs.
template <int N, int C>
inline __attribute__((always_inline)) void itr_constraint_solver::sweepBlock(const Block &blk) {
    KdtKorInput &in = *input;
    const int n = N > 0 ? N : blk.rows;
    const int count = C > 0 ? C : blk.count;
    const int r = blk.row;
    const KaReal *d = packed + blk.data;
    KaReal *lambda = in.lambda + r;
    KaReal b[smv_matrix::kMaxSize], old[smv_matrix::kMaxSize];
    // Bodies that are distinct keep their velocity records in registers
    // from the products to the update; a constraint that lists a body twice
    // (the general code) reads each record again after the last update.
    Pair held[C > 0 ? C : 1][3];
    if constexpr (C > 0) {
        Pair s[N > 0 ? N : int(smv_matrix::kMaxSize)];
        SWEEP_UNROLL
        for (int k = 0; k < count; ++k) {
            const KaReal *v = body_velocity + blk.body[k];
            held[k][0] = SolverLoadPair(v);
            held[k][1] = SolverLoadPair(v + 2);
            held[k][2] = SolverLoadPair(v + 4);
            const KaReal *J = d + kRowReals * n * k + kInvRow * n;
            SWEEP_UNROLL
            for (int i = 0; i < n; ++i) {
                const Pair p = RowTimesVelocity(J + kJRow * i, held[k]);
                s[i] = k == 0 ? p : s[i] + p;
            }
        }
        SWEEP_UNROLL
        for (int i = 0; i < n; ++i) b[i] = in.rhs[r + i] - Sum(s[i]);
    } else {
        SWEEP_UNROLL
        for (int i = 0; i < n; ++i) b[i] = in.rhs[r + i];
        for (int k = 0; k < count; ++k) {
            const KaReal *v = body_velocity + blk.body[k];
            const Pair vv[3] = {SolverLoadPair(v), SolverLoadPair(v + 2), SolverLoadPair(v + 4)};
            const KaReal *J = d + kRowReals * n * k + kInvRow * n;
            for (int i = 0; i < n; ++i) b[i] -= Sum(RowTimesVelocity(J + kJRow * i, vv));
        }
    }
    const KaReal *A = d + kRowReals * n * count, *A0 = A + n * n;
    SWEEP_UNROLL
    for (int i = 0; i < n; ++i) old[i] = lambda[i];
    SWEEP_UNROLL
    for (int i = 0; i < n; ++i) {
        KaReal own = 0.0;
        SWEEP_UNROLL
        for (int j = 0; j < n; ++j) own += A0[i * n + j] * old[j];
        b[i] += own;
    }
    if (blk.flags & kFactorised) {
        SWEEP_UNROLL
        for (int i = 0; i < n; ++i) lambda[i] = b[i];
        prototype.solveDense(A + 2 * n * n, lambda, n);
    } else {
        const KaReal *F = blk.flags & kFreeFactor ? A + 2 * n * n : nullptr;
        blockSolve<N>(n, A, F, lambda, b, in.lo + r, in.hi + r, in.lcp_state + r);
        if (blk.flags & kFriction) {
            if (N == 3 && (blk.flags & kContactFriction))
                contactFrictionBounds(lambda, in.lo + r, in.hi + r, in.lcp_state + r, in.normal_offset + r,
                                      in.friction_coefficient + r, in.cohesion + r);
            else
                frictionBounds<N>(n, lambda, in.lo + r, in.hi + r, in.lcp_state + r, in.normal_offset + r,
                                  in.friction_coefficient + r, in.cohesion + r);
            // The block solve takes no warm start; the flag is set for the
            // re-solve as for any LCP function.
            KdtKorLcpParameters &lcp = parameters->lcp;
            const int warm = lcp.lcp_warm_start;
            lcp.lcp_warm_start = 1;
            blockSolve<N>(n, A, F, lambda, b, in.lo + r, in.hi + r, in.lcp_state + r);
            lcp.lcp_warm_start = warm;
        }
    }
    KaReal delta[smv_matrix::kMaxSize];
    SWEEP_UNROLL
    for (int i = 0; i < n; ++i) delta[i] = lambda[i] - old[i];
    if constexpr (C > 0) {
        SWEEP_UNROLL
        for (int k = 0; k < count; ++k) {
            KaReal *v = body_velocity + blk.body[k];
            const KaReal *u = d + kRowReals * n * k;
            Pair *h = held[k];
            SWEEP_UNROLL
            for (int i = 0; i < n; ++i) {
                const Pair l = {delta[i], delta[i]};
                const KaReal *row = u + kInvRow * i;
                h[0] += SolverLoadPair(row) * l;
                h[1] += SolverLoadPair(row + 2) * l;
                h[2] += SolverLoadPair(row + 4) * l;
            }
            SolverStorePair(v, h[0]);
            SolverStorePair(v + 2, h[1]);
            SolverStorePair(v + 4, h[2]);
        }
    } else {
        addVelocity<N, 0>(blk, delta);
    }
}

// A contact's normal row alone on C distinct bodies (lo = 0, hi = the
// largest double, its reciprocal taken in the set-up): sweepBlock<1, C>
// with its one-element arrays kept in registers, the row solved inline as
// solveNormalRow solves it.
template <int C>
inline __attribute__((always_inline)) void itr_constraint_solver::sweepRow(const Block &blk) {
    KdtKorInput &in = *input;
    const int r = blk.row;
    const KaReal *d = packed + blk.data;
    Pair held[C][3];
    Pair s;
    SWEEP_UNROLL
    for (int k = 0; k < C; ++k) {
        const KaReal *v = body_velocity + blk.body[k];
        held[k][0] = SolverLoadPair(v);
        held[k][1] = SolverLoadPair(v + 2);
        held[k][2] = SolverLoadPair(v + 4);
        const Pair p = RowTimesVelocity(d + kRowReals * k + kInvRow, held[k]);
        s = k == 0 ? p : s + p;
    }
    const KaReal *A = d + kRowReals * C;
    const KaReal old = in.lambda[r];
    KaReal b = in.rhs[r] - Sum(s);
    b += A[1] * old;
    KaReal x;
    if (b > 0.0) {
        x = b * A[2];
        // A step of b / A beyond the largest double is the Keller method's
        // ray, reported there.
        if (!(x < 1e300) && !(b / A[0] < DBL_MAX)) {
            x = old;
            KdtKorBoxedKellerDense(1, A, 1, &x, &b, in.lo + r, in.hi + r, in.lcp_state + r);
        } else {
            in.lcp_state[r] = 0;
        }
    } else {
        x = in.lo[r];  // 0 or -0, as the bound is given
        in.lcp_state[r] = 2;
    }
    in.lambda[r] = x;
    const KaReal delta = x - old;
    const Pair l = {delta, delta};
    SWEEP_UNROLL
    for (int k = 0; k < C; ++k) {
        KaReal *v = body_velocity + blk.body[k];
        const KaReal *u = d + kRowReals * k;
        SolverStorePair(v, held[k][0] + SolverLoadPair(u) * l);
        SolverStorePair(v + 2, held[k][1] + SolverLoadPair(u + 2) * l);
        SolverStorePair(v + 4, held[k][2] + SolverLoadPair(u + 4) * l);
    }
}

// blockResidual of a normal row: bounded below only, its natural residual
// min(w, lambda - lo).
template <int C>
inline KaReal itr_constraint_solver::normalResidual(const Block &blk, KaReal sum) {
    const int r = blk.row;
    const KaReal *d = packed + blk.data;
    Pair s;
    SWEEP_UNROLL
    for (int k = 0; k < C; ++k) {
        const KaReal *v = body_velocity + blk.body[k];
        const Pair vv[3] = {SolverLoadPair(v), SolverLoadPair(v + 2), SolverLoadPair(v + 4)};
        const Pair p = RowTimesVelocity(d + kRowReals * k + kInvRow, vv);
        s = k == 0 ? p : s + p;
    }
    const KaReal wr = Sum(s) - input->rhs[r];
    w[r] = wr;
    const KaReal e = std::min(wr, input->lambda[r] - input->lo[r]);
    return sum + e * e;
}

inline KaReal itr_constraint_solver::rowResidual(int r) const {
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

// w of the block's rows = A0 lambda - rhs = J V - rhs; returns sum plus
// their squared natural residuals. N rows, C bodies (0: the block's own counts).
template <int N, int C>
inline KaReal itr_constraint_solver::blockResidual(const Block &blk, KaReal sum) {
    const int n = N > 0 ? N : blk.rows;
    const int count = C > 0 ? C : blk.count;
    const int r = blk.row;
    const KaReal *d = packed + blk.data;
    Pair s[N > 0 ? N : int(smv_matrix::kMaxSize)];
    SWEEP_UNROLL
    for (int i = 0; i < n; ++i) s[i] = Pair{0.0, 0.0};
    SWEEP_UNROLL
    for (int k = 0; k < count; ++k) {
        const KaReal *v = body_velocity + blk.body[k];
        const Pair vv[3] = {SolverLoadPair(v), SolverLoadPair(v + 2), SolverLoadPair(v + 4)};
        const KaReal *J = d + kRowReals * n * k + kInvRow * n;
        SWEEP_UNROLL
        for (int i = 0; i < n; ++i) s[i] += RowTimesVelocity(J + kJRow * i, vv);
    }
    SWEEP_UNROLL
    for (int i = 0; i < n; ++i) {
        w[r + i] = Sum(s[i]) - input->rhs[r + i];
        const KaReal e = rowResidual(r + i);
        sum += e * e;
    }
    return sum;
}

int itr_constraint_solver::solve() {
    if (!input || !blocks || !packed || !body_velocity || !w) return 0;
    KdtKorInput &in = *input;
    KdtKorLcpParameters &lcp = parameters->lcp;
    const KaReal tol = lcp.iterative_tolerance;
    const int maxSweeps = lcp.iterative_max_iterations;
    KaReal previous = 1.0;
    sweeps = 0;
    lcp.lcp_warm_start = 0;
    KdtKorVectorCopy(num_rows, in.rhs, 1, w, 1);

    // The sweeps keep body_velocity = M^-1 (sum of the blocks' J^T lambda).
    // Start from the forces the rows hold now (zero on a fresh packing, the
    // previous pass's forces on a later coupling pass), whatever left them
    // there.
    const int bodySlots = std::max(num_bodies, in.max_body_index + 1);
    std::memset(body_velocity, 0, sizeof(KaReal) * 8 * bodySlots);
    for (int c = 0; c < num_constraints; ++c)
        if (!(blocks[c].flags & kTooLarge)) addVelocityAny(blocks[c]);

    // The residual below is summed block by block; that is the rows' order
    // when the constraints' rows follow one another from row 0, as packing
    // lays them. Otherwise w is filled first and summed in row order.
    bool inOrder = true;
    for (int c = 0, next = 0; c < num_constraints && inOrder; ++c) {
        inOrder = blocks[c].row == next && !(blocks[c].flags & kTooLarge);
        next += blocks[c].rows;
        if (c + 1 == num_constraints) inOrder = inOrder && next == num_rows;
    }
    if (num_constraints == 0) inOrder = num_rows == 0;

    bool done = false;
    while (!done) {
        for (int c = 0; c < num_constraints; ++c) {
            const Block &blk = blocks[c];
            if (blk.flags & kTooLarge) continue;
            switch (blk.kind) {
            case kNormalBody1: sweepRow<1>(blk); break;
            case kNormalBody2: sweepRow<2>(blk); break;
            case kRow1Body1: sweepBlock<1, 1>(blk); break;
            case kRow1Body2: sweepBlock<1, 2>(blk); break;
            case kRow3Body1: sweepBlock<3, 1>(blk); break;
            case kRow3Body2: sweepBlock<3, 2>(blk); break;
            case kAnyBlock: sweepBlock<0, 0>(blk); break;
            default: break;
            }
        }
        lcp.lcp_warm_start = 1;

        // w = A0 lambda - rhs with A0 = J M^-1 J^T (no regularisation): each
        // row sees the total force on its bodies. The residual is the norm of
        // the rows' natural residuals.
        KaReal sum = 0.0;
        if (inOrder) {
            for (int c = 0; c < num_constraints; ++c) {
                const Block &blk = blocks[c];
                switch (blk.kind) {
                case kNormalBody1: sum = normalResidual<1>(blk, sum); break;
                case kNormalBody2: sum = normalResidual<2>(blk, sum); break;
                case kRow1Body1: sum = blockResidual<1, 1>(blk, sum); break;
                case kRow1Body2: sum = blockResidual<1, 2>(blk, sum); break;
                case kRow3Body1: sum = blockResidual<3, 1>(blk, sum); break;
                case kRow3Body2: sum = blockResidual<3, 2>(blk, sum); break;
                default: sum = blockResidual<0, 0>(blk, sum); break;
                }
            }
        } else {
            for (int i = 0; i < num_rows; ++i) w[i] = 0.0;
            KaReal unused = 0.0;
            for (int c = 0; c < num_constraints; ++c)
                if (!(blocks[c].flags & kTooLarge)) unused = blockResidual<0, 0>(blocks[c], unused);
            for (int i = 0; i < num_rows; ++i) {
                const KaReal e = rowResidual(i);
                sum += e * e;
            }
        }
        residual = std::sqrt(sum);
        const KaReal change = std::fabs((residual - previous) / previous);
        previous = residual;
        ++sweeps;
        done = sweeps > maxSweeps || residual < tol || change < tol;
    }
    lcp.lcp_warm_start = 0;
    // Each block's J^T lambda, as the input keeps it (force [0..2], torque
    // [4..6]).
    for (int c = 0; c < num_constraints; ++c) {
        const Block &blk = blocks[c];
        const KaReal *lambda = in.lambda + blk.row;
        for (int k = 0; k < blk.count; ++k) {
            const KaReal *J = packed + blk.data + kRowReals * blk.rows * k + kInvRow * blk.rows;
            KaReal f[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
            for (int i = 0; i < blk.rows; ++i)
                for (int j = 0; j < 6; ++j) f[j] += J[kJRow * i + j] * lambda[i];
            KaReal *own = in.block_force + 8 * (blk.first + k);
            own[0] = f[0], own[1] = f[1], own[2] = f[2], own[3] = 0.0;
            own[4] = f[3], own[5] = f[4], own[6] = f[5], own[7] = 0.0;
        }
    }
    gRowSweeps.fetch_add(static_cast<long long>(num_rows) * sweeps, std::memory_order_relaxed);
    gRows.fetch_add(num_rows, std::memory_order_relaxed);
    return 0;
}

long long itr_constraint_solver::totalRowSweeps() { return gRowSweeps.load(std::memory_order_relaxed); }
long long itr_constraint_solver::totalRows() { return gRows.load(std::memory_order_relaxed); }

void itr_constraint_solver::cleanup() {
    if (!memory_pool) return;
    if (packed) memory_pool->destroy_aligned(packed);
    if (blocks) memory_pool->destroy_aligned(blocks);
    if (w) memory_pool->destroy_aligned(w);
    if (body_velocity) memory_pool->destroy_aligned(body_velocity);
    packed = nullptr;
    blocks = nullptr;
    w = nullptr;
    body_velocity = nullptr;
    num_constraints = 0;
}
