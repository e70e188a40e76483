#ifndef KDTKORPARAMETERS_H
#define KDTKORPARAMETERS_H

#include <cstddef>

// Settings of one partition's solve. The world keeps one record as its
// defaults and one per solver group; each partition slot gets a whole-record
// copy before its solve. The record is plain data: copying it by assignment
// copies every setting (the workspace pointer and frame pointer included).

struct KdtKorFrame;
struct KaChunk;

// Numbers of the built-in linear solvers (the parameters' `linear_solver`).
// Solvers registered at run time take the numbers after these.
enum LokdLinearSolver {
    kLokdLinearSolverVbChol = 0,      // variable-band (skyline) Cholesky
    kLokdLinearSolverBvbCholRRT = 1,  // the same on 4 x 4 tiles (default)
};

// Numbers of the built-in constraint solvers (the parameters' `constraint_solver`).
enum {
    kKdtKorStdConstraintSolver = 0,  // whole-partition factorisation + LCP
    kKdtKorItrConstraintSolver = 1,  // block Gauss-Seidel over constraints
};

// Settings of the LCP solver and of the two constraint solvers. The LCP solver
// receives a pointer to this nested record.
struct KdtKorLcpParameters {
    int lcp_solver;                // index into the frame's LCP solvers
    int lcp_max_iterations;        // pivoting iterations of one LCP solve
    int lcp_strict_iteration;      // iteration after which cycle detection is strict
    double lcp_tolerance;          // bound and sign tests; |lo|,|hi| below it: row fixed at 0
    double lcp_factor;             // kept and copied, not read
    int lcp_cycle_detection;       // nonzero: detect repeated active sets
    int lcp_warm_start;            // nonzero: start from the previous row states
    int scale_box_max_iterations;  // re-solves with friction bounds from normal forces
    double scale_box_tolerance;    // relative change that ends the re-solves
    int reserved_int0;             // kept and copied, not read
    int reserved_int1;             // kept and copied, not read
    int iterative_max_iterations;  // sweeps of the iterative constraint solver
    double iterative_tolerance;    // its convergence tolerance
};

struct KdtKorParameters {
    double time_step;              // s; -1.0 while not yet set
    int max_coupling_iterations;   // coupling passes between partitions sharing bodies
    int stepper_model;             // 0 StableStepper, 1 kor_model
    int reserved_option;           // kept and copied, not read
    KdtKorLcpParameters lcp;
    unsigned char *workspace;      // working memory of the solve (from the slot's chunk)
    size_t workspace_size;         // bytes at `workspace`
    size_t workspace_shortfall;    // bytes the workspace lacked for the largest solve since it was set
    int cpu_resource;              // processing resource; only 0 exists
    int linear_solver;             // LokdLinearSolver, or a number registered at run time
    int constraint_solver;         // 0 std_constraint_solver, 1 itr_constraint_solver
    KdtKorFrame *frame;            // the solver frame whose tables the numbers index

    // A new record holds the defaults (KdtKorParametersReset).
    KdtKorParameters();
};

// Writes the defaults: time step -1, 5 coupling iterations, stepper model 0,
// LCP solver 0 with 35 iterations (strict after 20), tolerance 0.001, one
// scale-box re-solve at 1e-4f, 20 iterative sweeps at 1e-3f, linear solver 1,
// constraint solver 0, no workspace and no frame. Returns `params` (null for null).
KdtKorParameters *KdtKorParametersReset(KdtKorParameters *params);

// Sets the time step (s) and takes the workspace for the next solve from
// `chunk`: workspace_size + workspace_shortfall bytes. Stores the memory and
// the requested size and clears the shortfall. A chunk that cannot grow to
// the request (it warns) lends the block it has: the workspace is then that
// block with its usable size (warning at level 12), and the solve takes the
// rest from the heap. Returns `params`; null (with a warning at level 12)
// for a null record or chunk, a request beyond 2^31 - 1 bytes, or when the
// chunk has no memory at all (the workspace is then null with size 0).
KdtKorParameters *KdtKorParametersSetWorkspace(KdtKorParameters *params, KaChunk *chunk,
                                               double timeStep);

// Sizes of the solver frame's tables against which the numbers are checked.
struct KdtKorSolverCounts {
    int stepper_models;
    int lcp_solvers;
    int linear_solvers;
};

// Checks the solver numbers of `params` against table sizes `counts`. Every
// failing check prints its warning at level 12 (all checks run); returns true
// when all numbers are valid. A null record or counts warns and returns false.
// The frame's KdtKorCheckParameters fills `counts` from the frame's tables and
// calls this.
bool KdtKorCheckParameterNumbers(const KdtKorParameters *params, const KdtKorSolverCounts *counts);

// Checks the solver numbers of `params` against the tables of its `frame`
// (against the built-ins: 2 stepper models, 1 LCP solver, 2 linear solvers,
// when it has none). Warnings and result as KdtKorCheckParameterNumbers.
bool KdtKorCheckParameters(const KdtKorParameters *params);

// The description text of the selected stepper model, or null when
// `stepper_model` is out of range (or `params` is null).
const char *KdtKorGetStepperModelDescription(const KdtKorParameters *params);
// The description text of the selected linear solver, or null when
// `linear_solver` is out of range or `cpu_resource` is not 0.
const char *KdtKorGetLinearSolverDescription(const KdtKorParameters *params);

#endif
