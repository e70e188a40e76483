/*
 * Gives a partition's solve settings their defaults, lends them working memory from a chunk, and
 * checks and describes the solver numbers they carry. The defaults live only in
 * KdtKorParametersReset, which the constructor also calls. KdtKorParametersSetWorkspace asks for
 * the stored size plus the recorded shortfall, so a workspace that proved too small is asked for
 * larger on the next call. The checks and both description lookups take their valid ranges from
 * KdtKorFrameGetCounts on the record's frame. Without a frame, the descriptions come from built-in
 * static objects.
 */
#include "kdtkor/src/kdtkorparameters.h"

#include <climits>

#include "kaglobals/include/kachunk.h"
#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/kdtkorframe.h"

KdtKorParameters::KdtKorParameters() { KdtKorParametersReset(this); }

KdtKorParameters *KdtKorParametersReset(KdtKorParameters *params)
{
    if (!params)
        return nullptr;
    // -1.0 marks the time step as unset until KdtKorParametersSetWorkspace stores one.
    params->time_step = -1.0;
    params->max_coupling_iterations = 5;
    params->stepper_model = 0;
    params->reserved_option = 0;

    KdtKorLcpParameters &lcp = params->lcp;
    lcp.lcp_solver = 0;
    lcp.lcp_max_iterations = 35;
    lcp.lcp_strict_iteration = 20;
    lcp.lcp_tolerance = 0.001;
    lcp.lcp_factor = 1.01;
    lcp.lcp_cycle_detection = 1;
    lcp.lcp_warm_start = 0;
    lcp.scale_box_max_iterations = 1;
    // Single-precision constants: their rounding decides when loops stop.
    lcp.scale_box_tolerance = 1e-4f;
    lcp.reserved_int0 = 0;
    lcp.reserved_int1 = 0;
    lcp.iterative_max_iterations = 20;
    lcp.iterative_tolerance = 0.001f;

    params->workspace = nullptr;
    params->workspace_size = 0;
    params->workspace_shortfall = 0;
    params->cpu_resource = 0;
    params->linear_solver = kLokdLinearSolverBvbCholRRT;
    params->constraint_solver = kKdtKorStdConstraintSolver;
    params->frame = nullptr;
    return params;
}

KdtKorParameters *KdtKorParametersSetWorkspace(KdtKorParameters *params, KaChunk *chunk, double timeStep)
{
    if (!params || !chunk) {
        KaWarning(12, "KdtKorParametersSetWorkspace: null parameters or chunk.\n");
        return nullptr;
    }
    params->time_step = timeStep;
    // Example: a size of 4096 with a shortfall of 1024 asks for 5120 bytes. A request above
    // INT_MAX never reaches KaChunkGetMem, whose size is an int, so mem stays null.
    const size_t size = params->workspace_size + params->workspace_shortfall;
    void *mem = size <= static_cast<size_t>(INT_MAX) ? KaChunkGetMem(chunk, static_cast<int>(size)) : nullptr;
    // The fallback runs only when the chunk already holds a block with a positive usable size. The
    // recorded size then becomes that block's size, so the next request starts from it plus any
    // new shortfall.
    if (!mem && chunk->mem && chunk->usableSize > 0) {
        // The chunk could not grow: the solve goes on in the block it has,
        // taking the rest from the heap as far as that gives.
        KaWarning(12, "KdtKorParametersSetWorkspace: no workspace of %zu bytes; using %d.\n", size,
                  chunk->usableSize);
        mem = KaChunkGetMem(chunk, chunk->usableSize);
        if (mem) {
            params->workspace = static_cast<unsigned char *>(mem);
            params->workspace_size = static_cast<size_t>(chunk->usableSize);
            params->workspace_shortfall = 0;
            return params;
        }
    }
    // This is reached when the chunk has no memory or the fallback request failed. The time step
    // is already stored, and the shortfall is left as it was, so the next call asks for the same
    // size again.
    if (!mem) {
        KaWarning(12, "KdtKorParametersSetWorkspace: no workspace of %zu bytes.\n", size);
        params->workspace = nullptr;
        params->workspace_size = 0;
        return nullptr;
    }
    params->workspace = static_cast<unsigned char *>(mem);
    // The full request becomes the base size, so the shortfall just added is not asked for a
    // second time.
    params->workspace_size = size;
    params->workspace_shortfall = 0;
    return params;
}

bool KdtKorCheckParameterNumbers(const KdtKorParameters *params, const KdtKorSolverCounts *counts)
{
    if (!params || !counts) {
        KaWarning(12, "KdtKorCheckParameters: null parameters or solver frame.\n");
        return false;
    }
    // Every check runs and warns on its own rather than stopping at the first failure, so one call
    // reports all bad numbers.
    bool ok = true;
    if (params->stepper_model < 0 || params->stepper_model >= counts->stepper_models) {
        KaWarning(12, "KdtKorStep : no such model number parameters->stepper_model = : %d\n",
                  params->stepper_model);
        ok = false;
    }
    if (params->lcp.lcp_solver < 0 || params->lcp.lcp_solver >= counts->lcp_solvers) {
        KaWarning(12, "KdtKorStep: no such lcp solver : %d\n", params->lcp.lcp_solver);
        ok = false;
    }
    if (params->cpu_resource != 0) {
        KaWarning(12, "KdtKorStep: no such CPU resource : %d\n", params->cpu_resource);
        ok = false;
    }
    if (params->linear_solver < 0 || params->linear_solver >= counts->linear_solvers) {
        KaWarning(12, "KdtKorStep: no such Linear Solver, see LokdLinearSolver enumeration): %d\n",
                  params->linear_solver);
        ok = false;
    }
    return ok;
}

bool KdtKorCheckParameters(const KdtKorParameters *params)
{
    if (!params) {
        KaWarning(12, "KdtKorCheckParameters: null parameters.\n");
        return false;
    }
    // The counts are taken even for a null frame; they then describe the built-ins.
    const KdtKorSolverCounts counts = KdtKorFrameGetCounts(params->frame);
    return KdtKorCheckParameterNumbers(params, &counts);
}

namespace {

// The built-ins stand in for the tables of a record without a frame.
const WorldStepper *builtInStepper(int n)
{
    // Function-local statics are built once and live until program exit, so the returned pointer
    // stays valid. Any number other than kKdtKorStableStepper selects kor_model, so callers
    // range-check first.
    static const StableStepper stable;
    static const kor_model isotropic;
    return n == kKdtKorStableStepper ? static_cast<const WorldStepper *>(&stable)
                                     : static_cast<const WorldStepper *>(&isotropic);
}

const LCPMatrix *builtInLinearSolver(int n)
{
    // Any number other than kLokdLinearSolverVbChol selects the tiled solver; the caller's range
    // check keeps out everything but 0 and 1.
    static const vbChol skyline;
    static const bvbCholRRT tiled;
    return n == kLokdLinearSolverVbChol ? static_cast<const LCPMatrix *>(&skyline)
                                        : static_cast<const LCPMatrix *>(&tiled);
}

} // namespace

const char *KdtKorGetStepperModelDescription(const KdtKorParameters *params)
{
    if (!params)
        return nullptr;
    const KdtKorSolverCounts counts = KdtKorFrameGetCounts(params->frame);
    const int n = params->stepper_model;
    if (n < 0 || n >= counts.stepper_models)
        return nullptr;
    // n is already range-checked, so it indexes either the frame's table or the built-ins.
    return params->frame ? params->frame->stepper_models[n]->description() : builtInStepper(n)->description();
}

const char *KdtKorGetLinearSolverDescription(const KdtKorParameters *params)
{
    // A nonzero cpu_resource yields null even when linear_solver is in range.
    if (!params || params->cpu_resource != 0)
        return nullptr;
    const KdtKorSolverCounts counts = KdtKorFrameGetCounts(params->frame);
    const int n = params->linear_solver;
    if (n < 0 || n >= counts.linear_solvers)
        return nullptr;
    return params->frame ? params->frame->linear_solvers[n]->description()
                         : builtInLinearSolver(n)->description();
}
