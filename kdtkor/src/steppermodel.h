#ifndef STEPPERMODEL_H
#define STEPPERMODEL_H

#include "kdtkor/src/lcpsolver.h"

class LCPMatrix;
class MemoryHandler;
class MemoryPool;
class constraint_solver;
struct KdtKorBody;
struct KdtKorInput;
struct KdtKorParameters;

// A stepper model turns one partition's bodies and packed rows into a solved
// and integrated time step. The solver frame keeps one object of each model
// and selects one by the parameters' `stepper_model` number; its step driver
// calls, per partition: setup, resetPasses, then per coupling pass
// couplingPass + solve + endPass, then computeAccelerations and integrate for
// a primary partition, and finish for every partition.
//
// Bodies are integrated with momenta: v+ = M_eff^-1 (p + h f), where f holds
// the applied forces and the constraint forces J^T lambda of every partition
// sharing the body, and M_eff adds the damping (and, for StableStepper, a
// gyroscopic correction) to the mass and inertia. Both models also give a
// body the rotational inertia h^2 K of the joints that pull on it (K its
// tensionStiffness, gathered by the joints' point rows from their last
// forces) and the momentum h^2 K u of the pulls' turning lines (its
// tensionTurn): the body's turn against a pull is then implicit, which keeps
// a taut chain of light links whole at large steps, while a rigid swing is
// damped by nothing. Positions follow with the new velocity (semi-implicit
// Euler).
class WorldStepper {
public:
    WorldStepper();
    virtual ~WorldStepper() {}

    // Starts a new step's coupling passes.
    virtual void resetPasses();
    // Prepares the partition (`num_bodies` bodies at `bodies`, rows in `input`):
    // inertia, momenta, effective inverse masses and the base right-hand side,
    // then the constraint solver's setup. `memory_pool` is re-initialised over
    // the parameters' workspace when it is a MemoryPool. Null input, parameters
    // or memory, or a non-positive time step, warn at level 0 and leave the
    // stepper idle (every later operation does nothing until the next setup).
    virtual void setup(int num_bodies, KdtKorInput *input, KdtKorParameters *parameters,
                       KdtKorBody **bodies, KdtKorLcpFunction lcp_solver, LCPMatrix *linear_solver,
                       constraint_solver *constraint_solver, MemoryHandler *memory_pool) = 0;
    // Kept for the layout of the operations; does nothing.
    virtual void unused() {}
    // The constraint solver's solve when the partition has constraints;
    // returns its result (0 otherwise).
    virtual int solve();
    // linearAcceleration = m_eff^-1 (force + constraintForce), angular alike.
    virtual void computeAccelerations();
    // New velocities, positions, quaternions and rotation rows of every body.
    virtual void integrate();
    // One whole step of a partition taken alone, after setup: one coupling
    // pass with its solve, the accelerations, the integration (not for a
    // secondary partition) and finish.
    virtual void step();
    // rhs = rhs0 - J M^-1 (constraint forces of the other partitions): takes
    // this partition's previous forces out of its bodies first (not on the
    // first pass).
    virtual void couplingPass();
    // Puts this partition's new constraint forces into its bodies.
    virtual void endPass();
    // Closes the step: the constraint solver's cleanup, the working memory
    // reset, and the parameters' workspace_shortfall raised to the bytes the
    // workspace lacked (the memory handler's take_heap_bytes).
    virtual void finish();
    virtual const char *description() const = 0;

    // Inspection.
    const KaReal *getInverseMass(int body) const;  // 12 reals: 3 rows of 4
    const KaReal *getBaseRhs() const { return rhs0; }
    int getPassCounter() const { return pass_counter; }
    KaReal getTimeStep() const { return time_step; }

protected:
    // Steps 1, 3 and 6 of setup, shared by the models; the model supplies the
    // world inertia and the inverse-mass records in between.
    bool beginSetup(int num_bodies, KdtKorInput *input, KdtKorParameters *parameters,
                    KdtKorBody **bodies, KdtKorLcpFunction lcp_solver, LCPMatrix *linear_solver,
                    constraint_solver *constraint_solver, MemoryHandler *memory_pool);
    void computeMomenta();
    void endSetup();
    bool hasConstraints() const;

    KaReal *rhs0;
    KdtKorInput *input;
    KdtKorParameters *parameters;
    KdtKorBody **bodies;
    int num_bodies;
    LCPMatrix *linear_solver;
    KdtKorLcpFunction lcp_solver;
    constraint_solver *constraint_solver_;
    MemoryHandler *memory_pool;
    KaReal time_step;
    KaReal inverse_time_step;
    KaReal *inverse_masses;  // "inv M": 12 reals per body
    int pass_counter;
    bool active;             // set up and not yet finished

private:
    // The last memory handler given to setup and that handler as a
    // MemoryPool (null when it is none): a frame gives its stepper the same
    // pool every step, so the type is looked up once, not once a step.
    MemoryHandler *checked_pool;
    MemoryPool *checked_as_pool;
};

// The default model: full inertia tensors in the world frame, with the
// gyroscopic term treated semi-implicitly.
class StableStepper : public WorldStepper {
public:
    // Also adds the gyroscopic torque -omega x L to each body, once per body
    // per step even when the body sits in several partitions. A singular
    // effective inertia is a fatal error at level 12 in the debug
    // configuration.
    void setup(int num_bodies, KdtKorInput *input, KdtKorParameters *parameters,
               KdtKorBody **bodies, KdtKorLcpFunction lcp_solver, LCPMatrix *linear_solver,
               constraint_solver *constraint_solver, MemoryHandler *memory_pool) override;
    const char *description() const override;
};

// The isotropic model: every body gets the mean of its inertia's diagonal as
// a spherical inertia; no gyroscopic term.
class kor_model : public WorldStepper {
public:
    void setup(int num_bodies, KdtKorInput *input, KdtKorParameters *parameters,
               KdtKorBody **bodies, KdtKorLcpFunction lcp_solver, LCPMatrix *linear_solver,
               constraint_solver *constraint_solver, MemoryHandler *memory_pool) override;
    const char *description() const override;
};

// Turns a body's quaternion over step h (s) with its angular velocity (rad/s),
// first exactly about the fast-spin axis when that flag is set. Methods:
// 1 first-order with renormalisation, 2 exact rotation (KaQuaternionIntegrate,
// the one the steppers use), 3 the Cayley-like rational update. Any other
// method is a fatal error at level 12 and leaves the quaternion unchanged.
void KdtKorBodyUpdateQuaternion(KdtKorBody *body, int method, KaReal h);

// Built-in models KdtKorStepAlone can take (the parameters' stepper_model).
enum { kKdtKorStepAloneStable = 0, kKdtKorStepAloneIsotropic = 1 };

// One whole step (h > 0, s) of bodies that no constraint touches, without a
// solver slot: the world inertia, momenta, inverse masses and gyroscopic
// torque of the given built-in model, the accelerations and the integration,
// with the arithmetic of a slot stepping them, so the results are the same
// bits. The caller checks the model and h.
void KdtKorStepAlone(KdtKorBody **bodies, int n, int model, KaReal h);

// World inertia of a body from its body-frame tensors and the rotation rows of
// its comTransform (I_w = R^T I_b R), or the spherical mean when
// `spherical`; [0][3] of the two tensors receive the mass and inverse mass.
void KdtKorBodyComputeWorldInertia(KdtKorBody *body, bool spherical);
// The same computed afresh, without looking at (or filling) the body's record
// of its last result.
void KdtKorBodyComputeWorldInertiaUncached(KdtKorBody *body, bool spherical);

#endif
