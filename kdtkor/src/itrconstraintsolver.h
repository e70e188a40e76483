#ifndef ITRCONSTRAINTSOLVER_H
#define ITRCONSTRAINTSOLVER_H

#include <cstddef>

#include "kdtkor/src/constraintsolver.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/smv_matrix.h"

// The iterative constraint solver (number 1): block Gauss-Seidel over the
// constraints. Each sweep solves every constraint's own small boxed LCP
// exactly (boxed Keller on its at most 16 rows) with the other constraints'
// forces held fixed, then measures the complementarity residual of all rows.
// It ignores the selected LCP and linear solvers.
//
// Everything a sweep reads is laid out by setup once per solve: per
// constraint a small record and, together, its rows of M^-1 J^T and of J and
// its block matrix; per body one cache line holding the velocity change
// M^-1 J^T lambda of all the partition's forces on it. A sweep then walks
// these arrays in order, with no per-constraint object.
class itr_constraint_solver : public constraint_solver {
public:
    // Two reals of a velocity record or Jacobian row in one register: the
    // sweep's products and updates go pair by pair.
    typedef KaReal Pair __attribute__((vector_size(16)));

    itr_constraint_solver();

    // Stores the fields (the LCP function becomes the boxed Keller block
    // solve) and takes from the working memory: "body velocity" (8 reals
    // per body), "w" (one per row), "blocks" (one record per constraint) and
    // "block matrices" (each constraint's Jacobian rows and matrix, built
    // from its own rows). A constraint of more than 16 rows is refused with
    // a warning at level 12; solve then leaves its forces at 0.
    void setup(int num_rows, LCPMatrix *matrix, KdtKorInput *input, KdtKorParameters *parameters,
               KdtKorLcpFunction lcp_solver, MemoryHandler *memory_pool, KdtKorBody **bodies,
               int num_bodies) override;
    // Sweeps until the residual or its relative change falls below
    // iterative_tolerance, or iterative_max_iterations + 1 sweeps are done
    // (at least one). Friction rows are re-solved with bounds from their
    // normal force. Returns 0.
    int solve() override;
    // Gives the arrays back to the working memory.
    void cleanup() override;

    // Inspection: sweeps and residual of the last solve.
    int getSweeps() const { return sweeps; }
    KaReal getResidual() const { return residual; }
    // Rows x sweeps of every solve of every iterative solver in the process
    // (the benchmarks' unit of work).
    static long long totalRowSweeps();
    // Rows of every solve of every iterative solver in the process.
    static long long totalRows();

private:
    // One constraint as the sweeps see it, filled by setup: its rows, its
    // bodies' velocity records and where its packed reals start. The reals
    // of a constraint lie together: per block (body) its rows of M^-1 J^T
    // (6 reals each) followed by its rows of J (6 each), then the n x n block
    // matrix A = diag(epsilon) + A0 (row stride n), A0 = J M^-1 J^T (n x n;
    // for a constraint listing a body twice, the products the sweep adds
    // back instead, see PackConstraint) and, for a block whose rows are all
    // unbounded, its LDL^T factor (n x n); for a one-row block, 1 / A; for
    // a three-row block, its direct solve's prepared inverses (kDirect3Prepared).
    struct Block {
        int row;     // first row
        int rows;    // n
        int count;   // blocks (bodies) of the constraint
        int flags;   // kFactorised, kFriction, kTooLarge, kFreeFactor, kContactFriction
        int kind;    // the sweep's code for it: kAnyBlock or rows and distinct bodies
        int first;   // first block in the input
        int body[kKdtKorMaxConstraintBodies];  // 8 x the bodies' partition indices
        size_t data; // first real in `packed`
    };
    enum { kFactorised = 1, kFriction = 2, kTooLarge = 4, kFreeFactor = 8, kContactFriction = 16 };
    // Blocks of 1 or 3 rows on 1 or 2 distinct bodies (a contact's rows)
    // run code compiled for their sizes; any other block the general code.
    // A lone normal row of a contact (bounds [0, largest]) has code of its
    // own.
    enum { kAnyBlock, kRow1Body1, kRow1Body2, kRow3Body1, kRow3Body2, kNormalBody1, kNormalBody2, kSkipped };

    // N rows, C bodies (0: the block's own counts).
    template <int N, int C>
    void sweepBlock(const Block &blk);
    // A contact's lone normal row on C distinct bodies.
    template <int C>
    void sweepRow(const Block &blk);
    template <int C>
    KaReal normalResidual(const Block &blk, KaReal sum);
    // The bodies' velocity records += M^-1 J^T delta over the block's rows
    // (delta null: the rows' lambda).
    template <int N, int C>
    void addVelocity(const Block &blk, const KaReal *delta);
    void addVelocityAny(const Block &blk);
    // w of the block's rows = A0 lambda - rhs; adds their squared natural
    // residuals to sum. N rows, C distinct bodies (0: the block's own counts).
    template <int N, int C>
    KaReal blockResidual(const Block &blk, KaReal sum);
    KaReal rowResidual(int row) const;

    smv_matrix prototype;        // its dense LDL^T serves the unbounded blocks
    Block *blocks;               // one per constraint
    KaReal *packed;              // "block matrices"
    KaReal *body_velocity;       // "body velocity": 8 per body, M^-1 J^T lambda summed, [0..5]
    KaReal *w;                   // residual A0 lambda - rhs of the last sweep
    int num_constraints;
    int sweeps;
    KaReal residual;
};

#endif
