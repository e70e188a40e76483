#include "kdtkor/src/kdtkorframe.h"

#include <climits>
#include <cmath>
#include <new>
#include <thread>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kaglobals/include/kaworkers.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/kdtkorworkunits.h"
#include "kdtkor/src/memory.h"

namespace {

const KaMemoryAPIType &korFrameHooks(const KaMemoryAPIType *memory) { return memory ? *memory : KaMemoryAPI; }

// A broken precondition of the driver: an assertion in the debug
// configuration; in both, the caller then returns its failure result.
void assertion(const char *text)
{
    if (KA_DEBUG)
        KaFatalError(0, "Assertion failed: %s\n", text);
}

InternalConstraintFrames *internal(LokdsConstraintFrames *frames)
{
    return static_cast<InternalConstraintFrames *>(frames);
}

// --- slots -------------------------------------------------------------------------

LokdsSolverData *createSlot(const KaMemoryAPIType &mem, const KaMemoryAPIType *memory)
{
    void *block = mem.createZeroed(sizeof(LokdsSolverData));
    if (!block)
        return nullptr;
    LokdsSolverData *sd = new (block) LokdsSolverData();
    sd->input = KdtKorInputCreate(memory);
    if (!sd->input) {
        assertion("SD->constraints()");
        sd->~LokdsSolverData();
        mem.destroy(block);
        return nullptr;
    }
    KdtKorParametersReset(&sd->parameters);
    sd->frame = KdtKorFrameCreate(&sd->parameters);
    KaChunkInit(&sd->chunk);
    sd->parameters.workspace_size = 10;
    sd->parameters.workspace_shortfall = 0;
    KaChunkSetAuto(&sd->chunk, 10, 16);
    sd->coupling_count = 0;
    sd->passes_done = 0;
    sd->stepper = nullptr;
    if (!sd->frame) {
        KdtKorInputFree(sd->input, memory);
        mem.destroy(sd->input);
        KaChunkTerm(&sd->chunk);
        sd->~LokdsSolverData();
        mem.destroy(block);
        return nullptr;
    }
    return sd;
}

void destroySlot(LokdsSolverData *sd, const KaMemoryAPIType &mem, const KaMemoryAPIType *memory)
{
    if (!sd)
        return;
    sd->parameters.frame = sd->frame;
    KdtKorFrameDestroy(&sd->parameters);
    if (sd->input) {
        KdtKorInputFree(sd->input, memory);
        mem.destroy(sd->input);
    }
    KaChunkTerm(&sd->chunk);
    sd->~LokdsSolverData();
    mem.destroy(sd);
}

// Grows the slot array, the order lists and the unit arrays to n entries.
bool growSlots(InternalConstraintFrames *f, int n)
{
    const KaMemoryAPIType &mem = korFrameHooks(f->memory);
    if (n > f->order_capacity) {
        int *primary = static_cast<int *>(mem.create(sizeof(int) * static_cast<size_t>(n)));
        int *secondary = static_cast<int *>(mem.create(sizeof(int) * static_cast<size_t>(n)));
        if (!primary || !secondary) {
            if (primary)
                mem.destroy(primary);
            if (secondary)
                mem.destroy(secondary);
            return false;
        }
        if (f->primary)
            mem.destroy(f->primary);
        if (f->secondary)
            mem.destroy(f->secondary);
        f->primary = primary;
        f->secondary = secondary;
        f->order_capacity = n;
    }
    if (!KdtKorWorkUnitsReserve(f->units, n, f->memory))
        return false;
    if (n <= f->capacity)
        return true;
    void *array = mem.resize(f->solver_data, sizeof(LokdsSolverData *) * static_cast<size_t>(n));
    if (!array)
        return false;
    f->solver_data = static_cast<LokdsSolverData **>(array);
    for (int i = f->capacity; i < n; ++i) {
        LokdsSolverData *sd = createSlot(mem, f->memory);
        if (!sd)
            return false;
        f->solver_data[i] = sd;
        f->capacity = i + 1;
    }
    return true;
}

// Points a slot at a partition's bodies, its input grown (contents not
// kept) when a count of the partition exceeds the input's capacity.
bool prepareSlot(InternalConstraintFrames *f, LokdsSolverData *sd, int constraints, int bodyCount, int rows,
                 KdtKorBody **bodies)
{
    KdtKorInput *in = sd->input;
    if (in->max_bodies < bodyCount || in->max_constraints < constraints || in->max_rows < rows) {
        if (!KdtKorInputResize(in, constraints, bodyCount, rows, f->memory))
            return false;
    }
    sd->num_bodies = bodyCount;
    sd->bodies = bodies;
    return true;
}

LokdsSolverData *slotAt(LokdsConstraintFrames *frames, int i)
{
    InternalConstraintFrames *f = internal(frames);
    if (!f || i < 0 || i >= f->count) {
        assertion("i >= 0 && i < n");
        return nullptr;
    }
    return f->solver_data[i];
}

// --- the step -----------------------------------------------------------------------

// Runs units[0 .. n) as one wave: on the seam's workers when threaded, else
// on this thread in order. Either way every unit has finished on return.
template <class Unit> void runWave(InternalConstraintFrames *f, Unit *units, int n, bool threaded)
{
    if (n <= 0)
        return;
    KaWorkUnit *wave = f->units->wave;
    for (int i = 0; i < n; ++i)
        wave[i] = KaWorkUnit{KdtKorPartitionWorkUnit::run, static_cast<KdtKorPartitionWorkUnit *>(&units[i])};
    if (threaded)
        KaWorkersRunOn(wave, n, f->wave_threads);
    else
        KaWorkersRunSerial(wave, n);
}

// One wave of coupling passes over `slots` (those with passes left), then
// their ends of pass on this thread in slot order.
void passWave(InternalConstraintFrames *f, const int *slots, int n, bool threaded)
{
    int m = 0;
    UpdatePartitionWorkUnit *units = f->units->update_units;
    for (int k = 0; k < n; ++k) {
        LokdsSolverData *sd = f->solver_data[slots[k]];
        if (!sd->stepper || sd->passes_done >= sd->coupling_count)
            continue;
        units[m].slot = slots[k];
        units[m].data = sd;
        ++m;
    }
    runWave(f, units, m, threaded);
    for (int i = 0; i < m; ++i)
        KdtKorSlotEndPass(units[i].data);
}

// The caller's prepares (or finishes) of every slot, here in slot order.
void runSlotWork(InternalConstraintFrames *f, KdtKorSlotWork work)
{
    if (work)
        for (int i = 0; i < f->count; ++i)
            work(f->slot_work.data, i);
}

// The phases of a batch whose slots were prepared (by the caller before the
// step, or by the prepares of its hooks, here): the caller's finishes follow
// once every slot is finished.
void stepPrepared(InternalConstraintFrames *f, int P, int S, bool threaded);

void stepBatch(InternalConstraintFrames *f, bool threaded)
{
    const int n = f->count;
    if (n == 0)
        return;
    // The world puts the primary slots first; the lists keep the step right
    // whatever the order.
    int P = 0, S = 0;
    for (int i = 0; i < n; ++i) {
        if (KdtKorInputIsSecondary(f->solver_data[i]->input))
            f->secondary[S++] = i;
        else
            f->primary[P++] = i;
    }
    const KdtKorSlotHooks &hooks = f->slot_work;
    const bool inUnits = S == 0 && !f->integration_filter;
    if (!inUnits || P == 0) {
        runSlotWork(f, hooks.prepare);
        stepPrepared(f, P, S, threaded);
        runSlotWork(f, hooks.finish);
        return;
    }
    stepPrepared(f, P, S, threaded);
}

void stepPrepared(InternalConstraintFrames *f, int P, int S, bool threaded)
{
    const int n = f->count;
    if (f->integration_filter && f->integration_filter(f->integration_filter_data, 0) != 0) {
        for (int i = 0; i < n; ++i)
            KdtKorSlotFinish(f->solver_data[i]);
        return;
    }
    if (P == 0)
        return;
    KdtKorWorkUnits &u = *f->units;

    int R = 1;
    for (int k = 0; k < P; ++k) {
        const int c = f->solver_data[f->primary[k]]->coupling_count;
        if (c > R)
            R = c;
    }

    // Slots that share no body and no filter between the phases: every slot
    // steps on its own, so one wave takes each through its whole step. That
    // wakes the workers once a step instead of three times and keeps a slot's
    // data on one processor (and in its cache) from set-up to integration;
    // serially it visits every slot once instead of five times. No slot reads
    // what another writes, so the numbers are those of the phase order below.
    // The caller's prepare and finish of a slot, when it handed them over,
    // run in the slot's unit too: its packing and unpacking then spread over
    // the threads with the solves.
    if (S == 0 && !f->integration_filter) {
        const KdtKorSlotHooks *hooks =
            (f->slot_work.prepare || f->slot_work.finish) ? &f->slot_work : nullptr;
        for (int k = 0; k < P; ++k) {
            u.step_units[k].slot = f->primary[k];
            u.step_units[k].data = f->solver_data[f->primary[k]];
            u.step_units[k].rounds = R;
            u.step_units[k].hooks = hooks;
        }
        runWave(f, u.step_units, P, threaded);
        return;
    }

    // Set-up: the primaries in one wave (their bodies are disjoint), then
    // the secondaries here, after them.
    for (int k = 0; k < P; ++k) {
        u.setup_units[k].slot = f->primary[k];
        u.setup_units[k].data = f->solver_data[f->primary[k]];
    }
    runWave(f, u.setup_units, P, threaded);
    for (int k = 0; k < S; ++k)
        KdtKorSlotSetup(f->solver_data[f->secondary[k]]);

    // Coupling rounds: each round offers every slot a pass; a slot stops
    // once it has taken its own coupling_count passes. Within a wave every
    // pass sees the forces the other slots put in at the previous round.
    for (int round = 0; round < R; ++round) {
        if (S > 0)
            passWave(f, f->secondary, S, threaded);
        passWave(f, f->primary, P, threaded);
    }

    for (int k = 0; k < P; ++k)
        KdtKorSlotAccelerations(f->solver_data[f->primary[k]]);
    const int veto =
        f->integration_filter ? f->integration_filter(f->integration_filter_data, 1) : 0;
    if (veto == 0) {
        for (int k = 0; k < P; ++k) {
            u.integrate_units[k].slot = f->primary[k];
            u.integrate_units[k].data = f->solver_data[f->primary[k]];
        }
        runWave(f, u.integrate_units, P, threaded);
    } else {
        for (int k = 0; k < P; ++k)
            KdtKorSlotFinish(f->solver_data[f->primary[k]]);
    }
    for (int k = 0; k < S; ++k)
        KdtKorSlotFinish(f->solver_data[f->secondary[k]]);
}

} // namespace

// --- solver frame ---------------------------------------------------------------------

KdtKorFrame::KdtKorFrame()
    : memory_pool(nullptr), linear_solvers(), n_linear_solvers(0), stepper_models(), n_stepper_models(0),
      lcp_solvers(), n_lcp_solvers(0), constraint_solvers(), n_constraint_solvers(0),
      coupling{nullptr, 0}, stable_stepper(&coupling), kor_stepper(&coupling)
{
    stepper_models[n_stepper_models++] = &stable_stepper;
    stepper_models[n_stepper_models++] = &kor_stepper;
    linear_solvers[n_linear_solvers++] = &vb_chol;
    linear_solvers[n_linear_solvers++] = &bvb_chol_rrt;
    lcp_solvers[n_lcp_solvers++] = KdtKorCycleDetectLcp;
    constraint_solvers[n_constraint_solvers++] = &std_solver;
    constraint_solvers[n_constraint_solvers++] = &itr_solver;
    void *pool = KaMemoryAPI.create(sizeof(MemoryPool));
    if (pool)
        memory_pool = new (pool) MemoryPool();
}

KdtKorFrame::~KdtKorFrame()
{
    if (memory_pool) {
        memory_pool->~MemoryPool();
        KaMemoryAPI.destroy(memory_pool);
        memory_pool = nullptr;
    }
    KdtKorCouplingShareFree(&coupling);
}

KdtKorFrame *KdtKorFrameCreate(KdtKorParameters *params)
{
    if (!params) {
        KaWarning(12, "KdtKorFrameCreate: null parameters.\n");
        return nullptr;
    }
    KdtKorFrameDestroy(params);
    void *block = KaMemoryAPI.create(sizeof(KdtKorFrame));
    if (!block) {
        KaWarning(12, "KdtKorFrameCreate: no memory for a solver frame.\n");
        return nullptr;
    }
    KdtKorFrame *frame = new (block) KdtKorFrame();
    if (!frame->memory_pool) {
        frame->~KdtKorFrame();
        KaMemoryAPI.destroy(block);
        KaWarning(12, "KdtKorFrameCreate: no memory for a solver frame.\n");
        return nullptr;
    }
    params->frame = frame;
    return frame;
}

void KdtKorFrameDestroy(KdtKorParameters *params)
{
    if (!params || !params->frame)
        return;
    KdtKorFrame *frame = params->frame;
    frame->~KdtKorFrame();
    KaMemoryAPI.destroy(frame);
    params->frame = nullptr;
}

int KdtKorAddStepperModel(KdtKorParameters *params, WorldStepper *model)
{
    KdtKorFrame *f = params ? params->frame : nullptr;
    if (!f || !model) {
        KaWarning(12, "KdtKorAddStepperModel: no solver frame or no model.\n");
        return 0;
    }
    if (f->n_stepper_models >= kKdtKorMaxStepperModels) {
        assertion("n_stepper_models < 5-1");
        KaWarning(12, "KdtKorAddStepperModel: at most %d stepper models.\n", kKdtKorMaxStepperModels);
        return 0;
    }
    f->stepper_models[f->n_stepper_models++] = model;
    return f->n_stepper_models;
}

int KdtKorAddLinearSolver(KdtKorParameters *params, LCPMatrix *solver)
{
    KdtKorFrame *f = params ? params->frame : nullptr;
    if (!f || !solver) {
        KaWarning(12, "KdtKorAddLinearSolver: no solver frame or no solver.\n");
        return 0;
    }
    if (f->n_linear_solvers >= kKdtKorMaxLinearSolvers) {
        assertion("n_linear_solvers < 6-1");
        KaWarning(12, "KdtKorAddLinearSolver: at most %d linear solvers.\n", kKdtKorMaxLinearSolvers);
        return 0;
    }
    f->linear_solvers[f->n_linear_solvers++] = solver;
    return f->n_linear_solvers;
}

KdtKorSolverCounts KdtKorFrameGetCounts(const KdtKorFrame *frame)
{
    if (!frame)
        return KdtKorSolverCounts{2, 1, 2};
    return KdtKorSolverCounts{frame->n_stepper_models, frame->n_lcp_solvers, frame->n_linear_solvers};
}

// --- constraint frames ---------------------------------------------------------------

LokdsConstraintFrames::~LokdsConstraintFrames() {}

InternalConstraintFrames::~InternalConstraintFrames()
{
    const KaMemoryAPIType &mem = korFrameHooks(memory);
    for (int i = 0; i < capacity; ++i)
        destroySlot(solver_data[i], mem, memory);
    if (solver_data)
        mem.destroy(solver_data);
    if (primary)
        mem.destroy(primary);
    if (secondary)
        mem.destroy(secondary);
    if (units) {
        KdtKorWorkUnitsFree(units, memory);
        mem.destroy(units);
    }
}

int KdtKorInitialize(void) { return 0; }

LokdsConstraintFrames *KdtKorConstraintFramesCreate(const KaMemoryAPIType *memory)
{
    const KaMemoryAPIType &mem = korFrameHooks(memory);
    void *block = mem.create(sizeof(InternalConstraintFrames));
    void *units = mem.createZeroed(sizeof(KdtKorWorkUnits));
    if (!block || !units) {
        if (block)
            mem.destroy(block);
        if (units)
            mem.destroy(units);
        assertion("f");
        KaWarning(0, "KdtKorConstraintFramesCreate: no memory for the solver frames.\n");
        return nullptr;
    }
    InternalConstraintFrames *f = new (block) InternalConstraintFrames();
    f->memory = memory;
    f->units = static_cast<KdtKorWorkUnits *>(units);
    const unsigned cpus = std::thread::hardware_concurrency();
    f->thread_count = cpus > 0 ? static_cast<int>(cpus) : 1;
    return f;
}

void KdtKorConstraintFramesDestroy(LokdsConstraintFrames *frames)
{
    InternalConstraintFrames *f = internal(frames);
    if (!f)
        return;
    const KaMemoryAPIType &mem = korFrameHooks(f->memory);
    f->~InternalConstraintFrames();
    mem.destroy(f);
}

void KdtKorConstraintFramesShrink(LokdsConstraintFrames *frames, int n)
{
    InternalConstraintFrames *f = internal(frames);
    if (!f)
        return;
    if (n < 0)
        n = 0;
    if (n >= f->capacity)
        return;
    const KaMemoryAPIType &mem = korFrameHooks(f->memory);
    for (int i = n; i < f->capacity; ++i)
        destroySlot(f->solver_data[i], mem, f->memory);
    if (n == 0) {
        mem.destroy(f->solver_data);
        f->solver_data = nullptr;
    } else {
        void *array = mem.resize(f->solver_data, sizeof(LokdsSolverData *) * static_cast<size_t>(n));
        if (array)
            f->solver_data = static_cast<LokdsSolverData **>(array);
    }
    f->capacity = n;
    if (f->count > n)
        f->count = n;
}

bool KdtKorConstraintFramesPrepare(LokdsConstraintFrames *frames, int first, int end,
                                   const int *constraintCounts, const int *bodyCounts,
                                   const int *rowCounts, KdtKorBody **bodies, const int *bodyStarts,
                                   const int *order)
{
    InternalConstraintFrames *f = internal(frames);
    if (!f)
        return false;
    const int n = end - first;
    if (first < 0 || n < 0 ||
        (n > 0 && (!constraintCounts || !bodyCounts || !rowCounts || !bodyStarts || !order))) {
        KaWarning(0, "KdtKorConstraintFramesPrepare: bad batch [%d, %d).\n", first, end);
        f->count = 0;
        return false;
    }
    if (f->capacity < n) {
        const int grown = 2 * f->capacity > n ? 2 * f->capacity : n;
        if (!growSlots(f, grown)) {
            assertion("Cannot allocate memory for LokdsConstraintFrames");
            KaWarning(0, "KdtKorConstraintFramesPrepare: no memory for %d solver slots.\n", grown);
            f->count = 0;
            return false;
        }
    }
    f->count = n;
    for (int i = first; i < end; ++i) {
        const int p = order[i];
        if (!prepareSlot(f, f->solver_data[i - first], constraintCounts[p], bodyCounts[p], rowCounts[p],
                         bodies ? bodies + bodyStarts[p] : nullptr)) {
            f->count = 0;
            return false;
        }
    }
    return true;
}

bool KdtKorConstraintFramesPrepareSlot(LokdsConstraintFrames *frames, int i, int constraintCount, int bodyCount,
                                       int rowCount, KdtKorBody **bodies)
{
    LokdsSolverData *sd = slotAt(frames, i);
    if (!sd)
        return false;
    if (!prepareSlot(internal(frames), sd, constraintCount, bodyCount, rowCount, bodies)) {
        KaWarning(0, "KdtKorConstraintFramesPrepareSlot: no memory for slot %d.\n", i);
        return false;
    }
    return true;
}

void KdtKorConstraintFramesSetIntegrationFilter(LokdsConstraintFrames *frames, KdtKorIntegrationFilter fn,
                                                void *data)
{
    InternalConstraintFrames *f = internal(frames);
    if (!f)
        return;
    f->integration_filter = fn;
    f->integration_filter_data = data;
}

LokdsSolverData *KdtKorConstraintFramesGetSolverData(LokdsConstraintFrames *frames, int i)
{
    return slotAt(frames, i);
}

KdtKorInput *KdtKorConstraintFramesGetInput(LokdsConstraintFrames *frames, int i)
{
    LokdsSolverData *sd = slotAt(frames, i);
    return sd ? sd->input : nullptr;
}

KdtKorFrame *KdtKorConstraintFramesGetKorFrame(LokdsConstraintFrames *frames, int i)
{
    LokdsSolverData *sd = slotAt(frames, i);
    return sd ? sd->frame : nullptr;
}

KaChunk *KdtKorConstraintFramesGetChunk(LokdsConstraintFrames *frames, int i)
{
    LokdsSolverData *sd = slotAt(frames, i);
    return sd ? &sd->chunk : nullptr;
}

KdtKorParameters *KdtKorConstraintFramesGetParameters(LokdsConstraintFrames *frames, int i)
{
    LokdsSolverData *sd = slotAt(frames, i);
    return sd ? &sd->parameters : nullptr;
}

void KdtKorConstraintFramesSetMaxCouplingIterations(LokdsConstraintFrames *frames, int i, int n)
{
    if (LokdsSolverData *sd = slotAt(frames, i))
        sd->coupling_count = n + 1;
}

void KdtKorConstraintFramesSetBodies(LokdsConstraintFrames *frames, int i, KdtKorBody **bodies, int count)
{
    if (LokdsSolverData *sd = slotAt(frames, i)) {
        sd->bodies = bodies;
        sd->num_bodies = count;
    }
}

int KdtKorConstraintFramesGetPassesDone(LokdsConstraintFrames *frames, int i)
{
    LokdsSolverData *sd = slotAt(frames, i);
    return sd ? sd->passes_done : 0;
}

int KdtKorConstraintFramesGetCapacity(LokdsConstraintFrames *frames)
{
    return frames ? internal(frames)->capacity : 0;
}

int KdtKorConstraintFramesGetCount(LokdsConstraintFrames *frames) { return frames ? internal(frames)->count : 0; }

int KdtKorGetThreadCount(LokdsConstraintFrames *frames) { return frames ? internal(frames)->thread_count : 0; }

int KdtKorSetThreadCount(LokdsConstraintFrames *frames, int n)
{
    if (!frames)
        return 0;
    const int old = internal(frames)->thread_count;
    internal(frames)->thread_count = n;
    return old;
}

int KdtKorGetMaxCouplingIterations(LokdsConstraintFrames *frames)
{
    return frames ? internal(frames)->max_coupling_iterations : 0;
}

int KdtKorSetMaxCouplingIterations(LokdsConstraintFrames *frames, int n)
{
    if (!frames)
        return 0;
    const int old = internal(frames)->max_coupling_iterations;
    internal(frames)->max_coupling_iterations = n;
    return old;
}

KaReal KdtKorGetCouplingTolerance(LokdsConstraintFrames *frames)
{
    return frames ? internal(frames)->coupling_tolerance : 0.0;
}

KaReal KdtKorSetCouplingTolerance(LokdsConstraintFrames *frames, KaReal tolerance)
{
    if (!frames)
        return 0.0;
    const KaReal old = internal(frames)->coupling_tolerance;
    internal(frames)->coupling_tolerance = tolerance;
    return old;
}

void KdtKorStep(LokdsConstraintFrames *frames)
{
    InternalConstraintFrames *f = internal(frames);
    if (!f)
        return;
    f->steps += 1;
    if (f->steps == 1)
        KaInfo(12, f->thread_count < 1 ? "KdtKorStep: Not using threaded version.\n"
                                       : "KdtKorStep: Using threaded version.\n");
    // Units and lists were grown by the preparation; a batch set up any other
    // way is refused rather than overrun.
    if (f->count > f->units->capacity || f->count > f->order_capacity) {
        KaWarning(0, "KdtKorStep: the batch of %d slots was not prepared.\n", f->count);
        f->slot_work = KdtKorSlotHooks{nullptr, nullptr, nullptr, nullptr};
        return;
    }
    // Threads for the batch's waves: one more for every rows_per_thread
    // rows, so that a small batch does not wake more workers than its work
    // pays for (a wake-up costs microseconds; a slot of a few rows is solved
    // in about one).
    // With the caller's prepares still to come, its bound stands for the
    // packed rows.
    const bool hooked = f->slot_work.prepare || f->slot_work.finish;
    unsigned threads = UINT_MAX;
    if (f->rows_per_thread > 0) {
        long long rows = hooked ? f->slot_work_rows : 0;
        for (int i = 0; i < f->count && !hooked; ++i)
            rows += KdtKorInputGetRowCount(f->solver_data[i]->input);
        const long long wanted = 1 + rows / f->rows_per_thread;
        threads = wanted < UINT_MAX ? static_cast<unsigned>(wanted) : UINT_MAX;
    }
    f->wave_threads = threads;
    stepBatch(f, f->thread_count >= 1 && f->count >= 2 && threads >= 2);
    f->slot_work = KdtKorSlotHooks{nullptr, nullptr, nullptr, nullptr};
    f->slot_work_rows = 0;
}

void KdtKorConstraintFramesSetSlotWork(LokdsConstraintFrames *frames, KdtKorSlotWork prepare, KdtKorSlotWork finish,
                                       void *data, long long rows)
{
    InternalConstraintFrames *f = internal(frames);
    if (!f)
        return;
    f->slot_work = KdtKorSlotHooks{prepare, finish, data, nullptr};
    f->slot_work_rows = rows < 0 ? 0 : rows;
}

void KdtKorConstraintFramesSetSlotNext(LokdsConstraintFrames *frames, KdtKorSlotNext next)
{
    InternalConstraintFrames *f = internal(frames);
    if (f)
        f->slot_work.next = next;
}

int KdtKorGetRowsPerThread(LokdsConstraintFrames *frames) { return frames ? internal(frames)->rows_per_thread : 0; }

int KdtKorSetRowsPerThread(LokdsConstraintFrames *frames, int rows)
{
    if (!frames)
        return 0;
    const int old = internal(frames)->rows_per_thread;
    internal(frames)->rows_per_thread = rows < 0 ? 0 : rows;
    return old;
}

int KdtKorConstraintFramesStepAloneModel(LokdsConstraintFrames *frames, const KdtKorParameters *params, KaReal h)
{
    InternalConstraintFrames *f = internal(frames);
    if (!f || !params || f->integration_filter || !(h > 0.0) || !std::isfinite(h))
        return -1;
    // Numbers every frame has from its construction; anything else (a model
    // or solver added to some slot's frame, an invalid number and its warning)
    // is the slot's to handle.
    const bool builtIn = (params->stepper_model == kKdtKorStableStepper ||
                          params->stepper_model == kKdtKorIsotropicStepper) &&
                         params->lcp.lcp_solver == 0 && params->cpu_resource == 0 &&
                         params->linear_solver >= 0 && params->linear_solver < 2 &&
                         params->constraint_solver >= 0 && params->constraint_solver < 2;
    if (!builtIn)
        return -1;
    return params->stepper_model == kKdtKorStableStepper ? kKdtKorStepAloneStable : kKdtKorStepAloneIsotropic;
}
