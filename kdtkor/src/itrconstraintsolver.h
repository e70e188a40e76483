#ifndef ITRCONSTRAINTSOLVER_H
#define ITRCONSTRAINTSOLVER_H

#include "kdtkor/src/constraintsolver.h"
#include "kdtkor/src/smv_matrix.h"

// The iterative constraint solver (number 1): block Gauss-Seidel over the
// constraints. Each sweep solves every constraint's own small boxed LCP
// exactly (boxed Keller on its at most 16 rows) with the other constraints'
// forces held fixed, then measures the complementarity residual of all rows.
// It ignores the selected LCP and linear solvers.
class itr_constraint_solver : public constraint_solver {
public:
    itr_constraint_solver();

    // Stores the fields (the LCP function becomes the boxed Keller block
    // solve) and takes from the working memory: "body force" (8 reals per
    // body), "w" (one per row) and "block matrices" (one smv_matrix per
    // constraint, each built from the constraint's own rows). A constraint of
    // more than 16 rows is refused with a warning at level 12; solve then
    // leaves its forces at 0.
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
    KaReal rowResidual(int row) const;
    // block_force = J^T lambda for the blocks of constraint c, added to their
    // bodies' body_force.
    void putConstraintForces(int c);

    smv_matrix prototype;
    smv_matrix *block_matrices;  // "block matrices"
    KaReal *body_force;          // "body force": 8 per body, force [0..2], torque [4..6]
    KaReal *w;                   // residual A0 lambda - rhs of the last sweep
    int num_constraints;
    int sweeps;
    KaReal residual;
};

#endif
