#ifndef KDTKORCOUPLING_H
#define KDTKORCOUPLING_H

#include "kaglobals/include/katypes.h"
#include "kdtkor/src/steppermodel.h"

// Coupling passes that never write a body while other partitions may read it.
//
// Partitions of one batch that share bodies exchange their constraint forces
// through the bodies' constraint accumulators (constraintForce/Torque): a
// pass of partition P solves its rows against
//   rhs = rhs0 - J M^-1 (F_body - F_P),
// the forces of every other partition on P's bodies, and the end of the pass
// replaces P's share F_P in the accumulators by its new J^T lambda. When the
// pass itself took F_P out of the accumulators (as the plain stepper models
// do), two secondary partitions sharing a body and running in one wave would
// write the same accumulator at once. Here each partition keeps its own share
// per block (`applied`, 8 reals per block: force in 0..2, torque in 4..6); the
// pass only reads the accumulators and subtracts that share locally, and the
// end of the pass, which the driver runs on its own thread between waves in
// slot order, moves the share in the accumulators. The result does not depend
// on how the passes of a wave are spread over threads.

struct KdtKorInput;

// A partition's record of what it has put into its bodies' accumulators.
struct KdtKorCouplingShare {
    KaReal *applied;  // 8 reals per block of the input
    int capacity;     // blocks `applied` has room for
};

// Grows `share` to hold `blocks` blocks (contents not kept), with room for
// half as many again. Only allocates when the capacity is too small (process
// memory hooks). Returns false, with a
// warning at level 12, when the memory cannot be had.
bool KdtKorCouplingShareReserve(KdtKorCouplingShare *share, int blocks);
// Frees the share's memory.
void KdtKorCouplingShareFree(KdtKorCouplingShare *share);

// The coupling pass: in->rhs = rhs0 - J M^-1 (accumulator - own share), the own
// share counting only when `shareApplied`. Reads the bodies, writes only `in`.
void KdtKorCouplingPass(KdtKorInput *in, const KaReal *rhs0, const KdtKorCouplingShare *share,
                        bool shareApplied);
// The end of a pass: takes the old share out of the accumulators when
// `shareApplied`, then sets block_force and the share to J^T lambda and puts
// it in. Writes the partition's bodies: run it on the driving thread.
void KdtKorCouplingEndPass(KdtKorInput *in, KdtKorCouplingShare *share, bool shareApplied);

// The built-in stepper models as the solver frame keeps them: the same models
// with the coupling above. Each uses the share of its frame.
class CoupledStableStepper : public StableStepper {
public:
    explicit CoupledStableStepper(KdtKorCouplingShare *share) : share(share) {}
    void setup(int num_bodies, KdtKorInput *input, KdtKorParameters *parameters, KdtKorBody **bodies,
               KdtKorLcpFunction lcp_solver, LCPMatrix *linear_solver,
               constraint_solver *constraint_solver, MemoryHandler *memory_pool) override;
    void couplingPass() override;
    void endPass() override;

private:
    KdtKorCouplingShare *share;
    bool ready = false;  // the share has room for the input's blocks
};

class CoupledKorModel : public kor_model {
public:
    explicit CoupledKorModel(KdtKorCouplingShare *share) : share(share) {}
    void setup(int num_bodies, KdtKorInput *input, KdtKorParameters *parameters, KdtKorBody **bodies,
               KdtKorLcpFunction lcp_solver, LCPMatrix *linear_solver,
               constraint_solver *constraint_solver, MemoryHandler *memory_pool) override;
    void couplingPass() override;
    void endPass() override;

private:
    KdtKorCouplingShare *share;
    bool ready = false;
};

#endif
