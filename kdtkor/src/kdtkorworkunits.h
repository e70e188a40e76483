#ifndef KDTKORWORKUNITS_H
#define KDTKORWORKUNITS_H

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kaworkers.h"

// The per-slot steps of the driver and the work units that run them on the
// worker seam. Every step dispatches to the slot's stepper model (chosen by
// the parameters' numbers at set-up).

struct LokdsSolverData;

// Work of the caller's own on one slot (data, slot index): see
// KdtKorConstraintFramesSetSlotWork.
typedef void (*KdtKorSlotWork)(void *data, int slot);
// Readies the slot for another partition of the caller's after its finish
// (see KdtKorConstraintFramesSetSlotNext); false when there is none.
typedef bool (*KdtKorSlotNext)(void *data, int slot);
struct KdtKorSlotHooks {
    KdtKorSlotWork prepare;  // fills the slot's rows and parameters before its set-up
    KdtKorSlotWork finish;   // reads the slot's results back after its finish
    void *data;
    KdtKorSlotNext next;     // null: the slot steps one partition
};

// passes_done = 0; checks the slot's solver numbers against its frame (an
// invalid one warns at level 12 and leaves the slot idle for the step), then
// the stepper's setup with the chosen LCP, linear and constraint solvers and
// the frame's memory pool, and its reset of the pass counter.
void KdtKorSlotSetup(LokdsSolverData *slot);
// When the slot has passes left: the stepper's coupling pass, then its solve.
// Writes only the slot's own data. Returns whether a pass was taken.
bool KdtKorSlotPass(LokdsSolverData *slot);
// The stepper's end of pass (puts the slot's forces into its bodies: run on
// the driving thread) and passes_done += 1.
void KdtKorSlotEndPass(LokdsSolverData *slot);
void KdtKorSlotAccelerations(LokdsSolverData *slot);
void KdtKorSlotIntegrate(LokdsSolverData *slot);
// The stepper's finish; the slot is idle afterwards.
void KdtKorSlotFinish(LokdsSolverData *slot);

// A unit of a wave: one slot, re-targeted before each queuing.
struct KdtKorPartitionWorkUnit {
    int slot = -1;
    LokdsSolverData *data = nullptr;
    virtual ~KdtKorPartitionWorkUnit() {}
    virtual void execute(unsigned workerIndex) = 0;
    // KaWorkFunction over a unit.
    static void run(void *unit, unsigned workerIndex);
};

// Sets its slot up.
struct SetupPartitionWorkUnit : KdtKorPartitionWorkUnit {
    void execute(unsigned workerIndex) override;
};
// Runs its slot's coupling pass and solve.
struct UpdatePartitionWorkUnit : KdtKorPartitionWorkUnit {
    void execute(unsigned workerIndex) override;
};
// Integrates and finishes its slot.
struct IntegratePartitionWorkUnit : KdtKorPartitionWorkUnit {
    void execute(unsigned workerIndex) override;
};

// Takes its slot through the whole step: set-up, `rounds` rounds of passes
// (each with its end of pass), accelerations, integration and finish. Only
// for a batch whose slots share no body (no secondary slots) and that has no
// integration filter: the slot's step then reads and writes its own data and
// bodies only, so running it in one piece gives what the waves give.
// With hooks, the slot's prepare runs first and its finish last, in the
// same unit; while the hooks' next readies the slot for another partition,
// the unit steps that one the same way (with at least its coupling count of
// rounds).
struct StepPartitionWorkUnit : KdtKorPartitionWorkUnit {
    int rounds = 1;
    const KdtKorSlotHooks *hooks = nullptr;
    void execute(unsigned workerIndex) override;
};

// The unit arrays and the wave handed to the seam; grown between waves
// only, kept across steps.
struct KdtKorWorkUnits {
    SetupPartitionWorkUnit *setup_units;
    UpdatePartitionWorkUnit *update_units;
    IntegratePartitionWorkUnit *integrate_units;
    StepPartitionWorkUnit *step_units;
    KaWorkUnit *wave;
    int capacity;  // units in each array
};

// Grows every array to at least n units (contents are not kept). False, with
// a warning at level 0, when memory cannot be had; the arrays are then as before.
bool KdtKorWorkUnitsReserve(KdtKorWorkUnits *units, int n, const KaMemoryAPIType *memory);
void KdtKorWorkUnitsFree(KdtKorWorkUnits *units, const KaMemoryAPIType *memory);

#endif
