#ifndef STDCONSTRAINTSOLVER_H
#define STDCONSTRAINTSOLVER_H

#include "kdtkor/src/constraintsolver.h"

// The standard constraint solver (number 0, the default): builds the whole
// system matrix A = J M^-1 J^T + diag(epsilon) in the selected linear solver,
// factorises it, solves the LCP over all rows at once with the selected LCP
// solver, then re-solves with friction bounds scaled by the normal forces.
class std_constraint_solver : public constraint_solver {
public:
    // Stores the fields, then allocates the matrix for `num_rows` rows, builds
    // it from `input` (whose inv_mass_jacobian must be filled) and factorises
    // it. A null matrix or input warns at level 0; solve then does nothing.
    void setup(int num_rows, LCPMatrix *matrix, KdtKorInput *input, KdtKorParameters *parameters,
               KdtKorLcpFunction lcp_solver, MemoryHandler *memory_pool, KdtKorBody **bodies,
               int num_bodies) override;
    // One LCP solve of all rows, then up to scale_box_max_iterations re-solves
    // (warm started) while the relative change of the forces exceeds
    // scale_box_tolerance and the input has friction rows. Non-finite forces
    // become 0. Returns the LCP iterations (a failed LCP adds its negative
    // count) and adds them to the input's lcp_iterations.
    int solve() override;
    void cleanup() override {}
};

#endif
