#ifndef KDTKORFRAME_H
#define KDTKORFRAME_H

#include "kaglobals/include/kachunk.h"
#include "kaglobals/include/kamemory.h"
#include "kdtkor/src/bvbcholrrt.h"
#include "kdtkor/src/itrconstraintsolver.h"
#include "kdtkor/src/kdtkorcoupling.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "kdtkor/src/kdtkorworkunits.h"
#include "kdtkor/src/lcpsolver.h"
#include "kdtkor/src/stdconstraintsolver.h"
#include "kdtkor/src/steppermodel.h"
#include "kdtkor/src/vbchol.h"

// Jacobian rows of a batch per thread its waves use (KdtKorSetRowsPerThread).
enum { kKdtKorDefaultRowsPerThread = 512 };

// The solver frame and the step driver.
//
// A world owns one constraint-frames object (LokdsConstraintFrames). Each
// world step groups its partitions into batches; for a batch the world asks
// the frames to prepare one solver slot (LokdsSolverData) per partition,
// fills each slot's parameters, coupling count and packed rows, and calls
// KdtKorStep, which sets up, solves, couples and integrates every slot of the
// batch. Each slot owns a solver frame (KdtKorFrame): numbered tables of the
// stepper models, linear solvers, LCP solvers and constraint solvers that a
// parameter record selects, and the working-memory pool of the slot's solves.
//
// Threads: when a batch has two slots or more and the thread count is at
// least 1, the slots' set-ups, coupling passes and integrations run as waves
// of work units through the runtime's worker seam (kaworkers.h), which runs
// them on the installed worker pool, or on the calling thread when none is
// installed. Every wave touches per-slot data only and reads the bodies; what
// writes bodies shared between slots (the ends of the coupling passes) runs
// on the calling thread between waves in slot order, so a threaded step gives
// the same numbers as a serial one, bit for bit.

class MemoryPool;
struct KdtKorBody;
struct KdtKorInput;

enum {
    kKdtKorFrameTableSize = 5,
    kKdtKorMaxStepperModels = 4,   // registered in all, built-ins included
    kKdtKorMaxLinearSolvers = 5,
};

// Numbers of the built-in stepper models (the parameters' `stepper_model`).
enum {
    kKdtKorStableStepper = 0,
    kKdtKorIsotropicStepper = 1,   // kor_model
};

// One slot's solver tables and working memory. Allocated through the process
// memory hooks (KaMemoryAPI) and constructed in place.
struct KdtKorFrame {
    MemoryPool *memory_pool;
    LCPMatrix *linear_solvers[kKdtKorFrameTableSize];
    int n_linear_solvers;
    WorldStepper *stepper_models[kKdtKorFrameTableSize];
    int n_stepper_models;
    KdtKorLcpFunction lcp_solvers[kKdtKorFrameTableSize];
    int n_lcp_solvers;
    constraint_solver *constraint_solvers[kKdtKorFrameTableSize];
    int n_constraint_solvers;

    // What this slot has put into its bodies' constraint accumulators during
    // the current step (read by the built-in models' coupling passes).
    KdtKorCouplingShare coupling;

    // The built-ins the tables point at.
    vbChol vb_chol;
    bvbCholRRT bvb_chol_rrt;
    CoupledStableStepper stable_stepper;
    CoupledKorModel kor_stepper;
    std_constraint_solver std_solver;
    itr_constraint_solver itr_solver;

    KdtKorFrame();
    ~KdtKorFrame();
    KdtKorFrame(const KdtKorFrame &) = delete;
    KdtKorFrame &operator=(const KdtKorFrame &) = delete;
};

// Creates a frame (built-ins registered: stepper models 0 StableStepper and 1
// kor_model, linear solvers 0 vbChol and 1 bvbCholRRT, LCP solver 0 the
// cycle-detecting one, constraint solvers 0 standard and 1 iterative; a fresh
// memory pool) and stores it in `params->frame`. A frame already there is
// destroyed first. Returns the frame; null (warning at level 12) for null
// parameters or when memory cannot be had.
KdtKorFrame *KdtKorFrameCreate(KdtKorParameters *params);
// Destroys the frame of `params` (its memory pool first, then the solvers) and
// clears `params->frame`. Nothing happens without one.
void KdtKorFrameDestroy(KdtKorParameters *params);
// Register a caller's stepper model or linear solver (not owned; it must
// outlive the frame) at the next number. Return the new count; 0 when the
// parameters have no frame, the object is null, or the table already holds
// kKdtKorMaxStepperModels / kKdtKorMaxLinearSolvers entries (warning at level
// 12; fatal assertion in the debug configuration).
int KdtKorAddStepperModel(KdtKorParameters *params, WorldStepper *model);
int KdtKorAddLinearSolver(KdtKorParameters *params, LCPMatrix *solver);
// The frame's table sizes for KdtKorCheckParameterNumbers; the built-ins'
// sizes (2 stepper models, 1 LCP solver, 2 linear solvers) for a null frame.
KdtKorSolverCounts KdtKorFrameGetCounts(const KdtKorFrame *frame);

// --- one partition slot ------------------------------------------------------------

// One partition slot of the driver, reused from step to step.
struct LokdsSolverData {
    KdtKorInput *input;        // the slot's packed rows
    KdtKorBody **bodies;       // the partition's run of body solver records
    int num_bodies;
    KdtKorFrame *frame;        // the slot's solver tables
    KdtKorParameters parameters;
    KaChunk chunk;             // source of the parameters' workspace
    int coupling_count;        // passes this partition takes (coupling iterations + 1)
    int passes_done;           // passes taken in the current step
    WorldStepper *stepper;     // the model chosen at set-up; null while idle
};

// Called with the integration filter's data and a phase: phase 0 before the
// solve (nonzero: skip the whole step, only finishing the slots), phase 1
// before the integration (nonzero: keep velocities and positions).
typedef int (*KdtKorIntegrationFilter)(void *data, int phase);

// The solver state of a world.
class LokdsConstraintFrames {
public:
    virtual ~LokdsConstraintFrames() = 0;
};

struct KdtKorWorkUnits;

// The one concrete constraint-frames class.
class InternalConstraintFrames : public LokdsConstraintFrames {
public:
    ~InternalConstraintFrames() override;

    LokdsSolverData **solver_data = nullptr;  // `capacity` slots
    int capacity = 0;                         // slots created
    int count = 0;                            // slots of the current batch
    const KaMemoryAPIType *memory = nullptr;  // serves every allocation
    KdtKorIntegrationFilter integration_filter = nullptr;
    void *integration_filter_data = nullptr;
    int thread_count = 0;                     // processors at creation
    int rows_per_thread = kKdtKorDefaultRowsPerThread; // see KdtKorSetRowsPerThread
    unsigned wave_threads = 0;                // threads the current batch's waves may use
    int max_coupling_iterations = 5;          // kept for the world; the step reads coupling_count
    KaReal coupling_tolerance = 0.0;
    int steps = 0;                            // KdtKorStep calls so far
    KdtKorWorkUnits *units = nullptr;         // the three unit arrays and the wave buffer
    KdtKorSlotHooks slot_work = {nullptr, nullptr, nullptr, nullptr}; // the caller's work, next step only
    long long slot_work_rows = 0;             // Jacobian rows its prepares may pack
    int *primary = nullptr;                   // slot indices of the batch, primaries
    int *secondary = nullptr;                 // and secondaries, in slot order
    int order_capacity = 0;
};

// Start-up hook run when a world is created; returns 0.
int KdtKorInitialize(void);

// Creates the frames with no slots; `memory` (null: KaMemoryAPI; the record is
// kept by pointer and must outlive the frames) serves every later allocation.
// Thread count = the processor count. Null (warning at level 0; fatal
// assertion "f" in the debug configuration) when memory cannot be had.
LokdsConstraintFrames *KdtKorConstraintFramesCreate(const KaMemoryAPIType *memory);
// Destroys every slot and the frames. Null is ignored.
void KdtKorConstraintFramesDestroy(LokdsConstraintFrames *frames);
// Destroys slots n .. capacity-1 (frame, input, chunk and record) and keeps
// n slots (count is clamped to n).
void KdtKorConstraintFramesShrink(LokdsConstraintFrames *frames, int n);
// Readies slots 0 .. end-first-1 for partitions order[first .. end): grows
// the slots (to twice the capacity, or the batch size when larger), resizes a
// slot's input when a count of its partition exceeds the input's capacity,
// and points the slot at bodies + bodyStarts[p], bodyCounts[p] bodies.
// Returns false (warning at level 0; debug assertions "Cannot allocate memory
// for LokdsConstraintFrames" or "SD->constraints()") when memory cannot be had,
// or for bad arguments; count is then 0.
bool KdtKorConstraintFramesPrepare(LokdsConstraintFrames *frames, int first, int end,
                                   const int *constraintCounts, const int *bodyCounts,
                                   const int *rowCounts, KdtKorBody **bodies,
                                   const int *bodyStarts, const int *order);
// Readies slot i of the current batch for one partition of the given counts
// whose bodies start at `bodies`, as KdtKorConstraintFramesPrepare readies
// each slot of its batch (but the count stays). Touches the slot only: a
// unit may call it for its own slot. False (warning at level 0) when the
// slot's input cannot grow; the slot must then not be stepped.
bool KdtKorConstraintFramesPrepareSlot(LokdsConstraintFrames *frames, int i, int constraintCount, int bodyCount,
                                       int rowCount, KdtKorBody **bodies);
// Which built-in model (kKdtKorStepAloneStable or kKdtKorStepAloneIsotropic)
// steps a partition without constraints with `params` and step h through
// KdtKorStepAlone, giving the bits a slot would; -1 when a slot must step it
// (no frames or parameters, an integration filter installed, h not positive
// and finite, or numbers other than the built-ins every frame has).
int KdtKorConstraintFramesStepAloneModel(LokdsConstraintFrames *frames, const KdtKorParameters *params, KaReal h);
// Hands the next KdtKorStep the caller's own work on each slot of the batch:
// prepare (data, slot) fills the slot's rows and parameters, finish (data,
// slot) reads its results back. When the batch's slots share no body (none
// is secondary; the secondary flags and coupling counts must be set before
// the step) and no integration filter is installed, each slot's prepare, its
// whole step and its finish run in one work unit, on a worker thread when the
// step is threaded: both must then touch only their slot's partition. Else
// every prepare runs on the calling thread in slot order before the step and
// every finish after it. `rows` bounds the Jacobian rows the prepares pack
// (the step chooses its thread count by it, as by the packed rows without
// hooks). The step clears the hooks when it returns; nulls clear them now.
void KdtKorConstraintFramesSetSlotWork(LokdsConstraintFrames *frames, KdtKorSlotWork prepare, KdtKorSlotWork finish,
                                       void *data, long long rows);
// After KdtKorConstraintFramesSetSlotWork, for the next KdtKorStep: when a
// slot's unit has run its finish, next (data, slot) may ready the slot for
// another partition (KdtKorConstraintFramesPrepareSlot, coupling count and
// secondary flag) and return true: the unit then runs the prepare, the step
// and the finish again on it, without waiting for the batch's other slots.
// Only in the one-wave form (no secondary slot, no integration filter):
// otherwise next is never called, and the caller steps what it did not hand
// out as before. The step clears it with the slot work.
void KdtKorConstraintFramesSetSlotNext(LokdsConstraintFrames *frames, KdtKorSlotNext next);
// Installs (or with nulls removes) the integration filter.
void KdtKorConstraintFramesSetIntegrationFilter(LokdsConstraintFrames *frames, KdtKorIntegrationFilter fn,
                                                void *data);

// Slot i of the current batch (0 <= i < count; otherwise null, with the
// fatal assertion "i >= 0 && i < n" in the debug configuration).
LokdsSolverData *KdtKorConstraintFramesGetSolverData(LokdsConstraintFrames *frames, int i);
KdtKorInput *KdtKorConstraintFramesGetInput(LokdsConstraintFrames *frames, int i);
KdtKorFrame *KdtKorConstraintFramesGetKorFrame(LokdsConstraintFrames *frames, int i);
KaChunk *KdtKorConstraintFramesGetChunk(LokdsConstraintFrames *frames, int i);
KdtKorParameters *KdtKorConstraintFramesGetParameters(LokdsConstraintFrames *frames, int i);
// coupling_count = n + 1.
void KdtKorConstraintFramesSetMaxCouplingIterations(LokdsConstraintFrames *frames, int i, int n);
void KdtKorConstraintFramesSetBodies(LokdsConstraintFrames *frames, int i, KdtKorBody **bodies, int count);
// Passes slot i took in the last step.
int KdtKorConstraintFramesGetPassesDone(LokdsConstraintFrames *frames, int i);
int KdtKorConstraintFramesGetCapacity(LokdsConstraintFrames *frames);
int KdtKorConstraintFramesGetCount(LokdsConstraintFrames *frames);

// Settings of the frames; setters return the previous value (0 for null).
// A thread count of 0 steps every batch serially.
int KdtKorGetThreadCount(LokdsConstraintFrames *frames);
int KdtKorSetThreadCount(LokdsConstraintFrames *frames, int n);
// A threaded batch's waves use one thread (the stepping thread) plus one per
// `rows` Jacobian rows of the batch, up to the workers there are; a batch of
// fewer rows steps serially. 0 lets every batch use every worker. The
// default, 512 rows, is where waking a worker paid for itself in the
// benchmarks of independent pendulums and chains.
int KdtKorGetRowsPerThread(LokdsConstraintFrames *frames);
int KdtKorSetRowsPerThread(LokdsConstraintFrames *frames, int rows);
int KdtKorGetMaxCouplingIterations(LokdsConstraintFrames *frames);
int KdtKorSetMaxCouplingIterations(LokdsConstraintFrames *frames, int n);
KaReal KdtKorGetCouplingTolerance(LokdsConstraintFrames *frames);
KaReal KdtKorSetCouplingTolerance(LokdsConstraintFrames *frames, KaReal tolerance);

// Solves and integrates every prepared slot of the batch. The first call
// prints at level 12 "KdtKorStep: Not using threaded version.\n" (thread count
// below 1) or "KdtKorStep: Using threaded version.\n". Order: phase 0 of the
// filter; set-up of the primary slots (one wave), then of the secondary ones;
// R = the largest coupling_count of the primaries rounds of: a wave of passes
// of the secondary slots with passes left, their ends of pass, a wave of
// passes of the primary slots, their ends of pass; accelerations of the
// primaries; phase 1 of the filter; integration and finish of the primaries
// (one wave); finish of the secondaries. A batch without primary slots does
// nothing. Slots that share no body, without a filter, go through all of
// that in one wave of one unit per slot, with the caller's slot work (see
// KdtKorConstraintFramesSetSlotWork) at both ends of each unit.
void KdtKorStep(LokdsConstraintFrames *frames);

#endif
