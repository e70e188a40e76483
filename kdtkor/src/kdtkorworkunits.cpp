/*
 * Drives each solver slot through its stepper model in stages: set-up, coupling passes, end of
 * pass, accelerations, integration and finish. It also wraps those stages in work units that a
 * worker pool runs through one static entry point. The stages share the slot's stepper pointer and
 * passes_done. Set-up installs the stepper only when the slot's solver numbers check out, and
 * every later stage does nothing while it is null, so a rejected slot idles through the step. The
 * unit arrays are created and freed together through one memory API.
 */
#include "kdtkor/src/kdtkorworkunits.h"

#include <new>

#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/kdtkorframe.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/memory.h"

namespace {

// A null memory pointer means the global KaMemoryAPI, so reserve and free must be given the same
// pointer for create and destroy to pair up.
const KaMemoryAPIType &workUnitsHooks(const KaMemoryAPIType *memory) { return memory ? *memory : KaMemoryAPI; }

template <class Unit> Unit *createUnits(const KaMemoryAPIType &mem, int n)
{
    // The block is raw memory, so each unit is constructed in place with placement new, which sets
    // up its virtual dispatch; a null block is returned as it is.
    Unit *units = static_cast<Unit *>(mem.create(sizeof(Unit) * static_cast<size_t>(n)));
    if (units)
        for (int i = 0; i < n; ++i)
            new (&units[i]) Unit();
    return units;
}

template <class Unit> void destroyUnits(const KaMemoryAPIType &mem, Unit *units, int n)
{
    if (!units)
        return;
    // Mirrors createUnits: each unit is destroyed in place before the block goes back. A null
    // array, as from a partly failed reserve, is skipped.
    for (int i = 0; i < n; ++i)
        units[i].~Unit();
    mem.destroy(units);
}

} // namespace

// --- per-slot steps ----------------------------------------------------------------

void KdtKorSlotSetup(LokdsSolverData *sd)
{
    // Reset before any check, so a slot rejected below reports no passes and every later stage
    // sees a null stepper.
    sd->passes_done = 0;
    sd->stepper = nullptr;
    KdtKorFrame *f = sd->frame;
    if (!f)
        return;
    const KdtKorParameters &p = sd->parameters;
    const KdtKorSolverCounts counts = KdtKorFrameGetCounts(f);
    // The world's setters check these numbers, but a slot's parameters are
    // copied whole from a solver group that may have been written directly:
    // an out-of-range number must not index the tables.
    const bool constraintSolverOk = p.constraint_solver >= 0 && p.constraint_solver < f->n_constraint_solvers;
    if (!constraintSolverOk)
        KaWarning(12, "KdtKorStep: no such constraint solver : %d\n", p.constraint_solver);
    if (!KdtKorCheckParameterNumbers(&p, &counts) || !constraintSolverOk)
        return;
    WorldStepper *stepper = f->stepper_models[p.stepper_model];
    if (!stepper)
        return;
    // The linear solver table is indexed by linear_solver plus cpu_resource, not by linear_solver
    // alone.
    stepper->setup(sd->num_bodies, sd->input, &sd->parameters, sd->bodies, f->lcp_solvers[p.lcp.lcp_solver],
                   f->linear_solvers[p.linear_solver + p.cpu_resource],
                   f->constraint_solvers[p.constraint_solver], f->memory_pool);
    stepper->resetPasses();
    sd->stepper = stepper;
}

bool KdtKorSlotPass(LokdsSolverData *sd)
{
    // Example: with coupling_count 3, passes run while passes_done is 0, 1 and 2, and a fourth
    // call returns false. passes_done advances only in KdtKorSlotEndPass, so two calls without it
    // both run.
    if (!sd->stepper || sd->passes_done >= sd->coupling_count)
        return false;
    sd->stepper->couplingPass();
    sd->stepper->solve();
    return true;
}

void KdtKorSlotEndPass(LokdsSolverData *sd)
{
    if (!sd->stepper)
        return;
    sd->stepper->endPass();
    sd->passes_done += 1;
}

void KdtKorSlotAccelerations(LokdsSolverData *sd)
{
    if (sd->stepper)
        sd->stepper->computeAccelerations();
}

void KdtKorSlotIntegrate(LokdsSolverData *sd)
{
    if (sd->stepper)
        sd->stepper->integrate();
}

void KdtKorSlotFinish(LokdsSolverData *sd)
{
    if (sd->stepper)
        sd->stepper->finish();
    // Cleared even when no stepper was installed, so finishing twice is harmless and the next
    // set-up starts from idle.
    sd->stepper = nullptr;
}

// --- work units ----------------------------------------------------------------------

void KdtKorPartitionWorkUnit::run(void *unit, unsigned workerIndex)
{
    // The pool passes an untyped pointer to one unit; the virtual execute picks the stage.
    static_cast<KdtKorPartitionWorkUnit *>(unit)->execute(workerIndex);
}

void SetupPartitionWorkUnit::execute(unsigned) { KdtKorSlotSetup(data); }

// The end of pass is not taken here, so passes_done does not move in this unit.
void UpdatePartitionWorkUnit::execute(unsigned) { KdtKorSlotPass(data); }

void IntegratePartitionWorkUnit::execute(unsigned)
{
    KdtKorSlotIntegrate(data);
    KdtKorSlotFinish(data);
}

void StepPartitionWorkUnit::execute(unsigned)
{
    int passes = rounds;
    for (;;) {
        if (hooks && hooks->prepare)
            hooks->prepare(hooks->data, slot);
        KdtKorSlotSetup(data);
        // Rounds beyond the slot's coupling count find KdtKorSlotPass returning false and skip the
        // end of pass.
        for (int round = 0; round < passes; ++round)
            if (KdtKorSlotPass(data))
                KdtKorSlotEndPass(data);
        KdtKorSlotAccelerations(data);
        KdtKorSlotIntegrate(data);
        KdtKorSlotFinish(data);
        if (hooks && hooks->finish)
            hooks->finish(hooks->data, slot);
        // Stepping goes on only while a next hook exists and returns true for this slot.
        if (!hooks || !hooks->next || !hooks->next(hooks->data, slot))
            return;
        // The slot's next partition: a slot stops at its own coupling count,
        // so more rounds than that change nothing.
        if (data->coupling_count > passes)
            passes = data->coupling_count;
    }
}

bool KdtKorWorkUnitsReserve(KdtKorWorkUnits *units, int n, const KaMemoryAPIType *memory)
{
    if (!units)
        return false;
    // Never shrinks: a smaller or equal request keeps the current arrays and their units.
    if (n <= units->capacity)
        return true;
    const KaMemoryAPIType &mem = workUnitsHooks(memory);
    SetupPartitionWorkUnit *setup = createUnits<SetupPartitionWorkUnit>(mem, n);
    UpdatePartitionWorkUnit *update = createUnits<UpdatePartitionWorkUnit>(mem, n);
    IntegratePartitionWorkUnit *integrate = createUnits<IntegratePartitionWorkUnit>(mem, n);
    StepPartitionWorkUnit *step = createUnits<StepPartitionWorkUnit>(mem, n);
    // The wave entries are only allocated, not constructed, unlike the unit arrays.
    KaWorkUnit *wave = static_cast<KaWorkUnit *>(mem.create(sizeof(KaWorkUnit) * static_cast<size_t>(n)));
    // All or nothing: any failed allocation releases the others, and the old arrays stay in place.
    if (!setup || !update || !integrate || !step || !wave) {
        destroyUnits(mem, setup, n);
        destroyUnits(mem, update, n);
        destroyUnits(mem, integrate, n);
        destroyUnits(mem, step, n);
        if (wave)
            mem.destroy(wave);
        KaWarning(0, "KdtKorStep: no memory for %d work units.\n", n);
        return false;
    }
    // The old arrays are freed only after every new one exists, and their contents are not copied.
    KdtKorWorkUnitsFree(units, memory);
    units->setup_units = setup;
    units->update_units = update;
    units->integrate_units = integrate;
    units->step_units = step;
    units->wave = wave;
    units->capacity = n;
    return true;
}

void KdtKorWorkUnitsFree(KdtKorWorkUnits *units, const KaMemoryAPIType *memory)
{
    if (!units)
        return;
    const KaMemoryAPIType &mem = workUnitsHooks(memory);
    destroyUnits(mem, units->setup_units, units->capacity);
    destroyUnits(mem, units->update_units, units->capacity);
    destroyUnits(mem, units->integrate_units, units->capacity);
    destroyUnits(mem, units->step_units, units->capacity);
    if (units->wave)
        mem.destroy(units->wave);
    *units = KdtKorWorkUnits{nullptr, nullptr, nullptr, nullptr, nullptr, 0};
}
