/*
 * Holds the world's default softness, its solver settings and its threaded-solving settings. The
 * softness setters and getters are made by macros over constraintParameters; stiffness and kinetic
 * gain are stored as reciprocals in the compliance and loss fields, so each such pair of names
 * shares one field. The solver setters write korParameters and return the previous value, and
 * three of them keep the new value only when KdtKorCheckParameters accepts the whole record.
 * Thread and coupling settings are passed through to the world's constraint frames. Every entry
 * point checks the world first and returns its fallback when that check fails.
 */
#include <cfloat>
#include <cstring>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtcheck.h"
#include "kdt/src/kdtworld.h"
#include "kdtkor/src/kdtkorframe.h"

// The world's default softness, solver settings and threaded-solving
// settings.

namespace {

// Stiffness and gain are the reciprocals of compliance and loss; the largest
// double stands for a stored 0 (rigid, or no loss) in both directions.
KaReal reciprocal(KaReal value)
{
    // The largest double in either sign maps to 0, so setting a stiffness of DBL_MAX stores a
    // compliance of 0 (rigid); any other value is inverted, so a stiffness of 100 stores 0.01.
    if (value == DBL_MAX || value == -DBL_MAX)
        return 0.0;
    return 1.0 / value;
}

// The reverse mapping: a stored 0 reads back as DBL_MAX rather than as an infinity, and a stored
// 0.01 reads back as 100.
KaReal readReciprocal(KaReal stored) { return stored == 0.0 ? DBL_MAX : 1.0 / stored; }

// Setters of a field of the world's solver settings, returning the old value.
template <class T> T worldSettingsExchange(T &field, T value)
{
    // The old value is captured before the write so that the caller gets it back.
    const T old = field;
    field = value;
    return old;
}

// The checked setters: the value stays only when the whole record passes.
int exchangeChecked(LokdWorldID world, int &field, int value)
{
    // The new value is written first so that the check sees it together with every other field; on
    // rejection the old value is restored. The return is the previous value either way, so it does
    // not show whether the new one was kept.
    const int old = field;
    field = value;
    if (!KdtKorCheckParameters(&world->korParameters))
        field = old;
    return old;
}

} // namespace

// --- softness ------------------------------------------------------------------------------

#define KDT_WORLD_SOFTNESS_SETTER(Name, field, expr)                                        \
    int Name(LokdWorldID world, KaReal value)                                                \
    {                                                                                        \
        KDT_CHECK_WORLD(world, #Name, 0);                                                    \
        world->constraintParameters.field = (expr);                                          \
        return 0;                                                                            \
    }
// The getter binds the stored field to stored so that expr can convert it; a world that fails the
// check reads as 0.0.
#define KDT_WORLD_SOFTNESS_GETTER(Name, field, expr)                                        \
    KaReal Name(LokdWorldID world)                                                           \
    {                                                                                        \
        KDT_CHECK_WORLD(world, #Name, 0.0);                                                  \
        const KaReal stored = world->constraintParameters.field;                             \
        return (expr);                                                                       \
    }

// Each generated setter returns 0 after a successful world check, and the same 0 when the check
// fails.
KDT_WORLD_SOFTNESS_SETTER(KdtWorldSetCompliance, linearCompliance, value)
KDT_WORLD_SOFTNESS_SETTER(KdtWorldSetAngularCompliance, angularCompliance, value)
KDT_WORLD_SOFTNESS_SETTER(KdtWorldSetStiffness, linearCompliance, reciprocal(value))
KDT_WORLD_SOFTNESS_SETTER(KdtWorldSetAngularStiffness, angularCompliance, reciprocal(value))
KDT_WORLD_SOFTNESS_SETTER(KdtWorldSetDamping, linearDamping, value)
KDT_WORLD_SOFTNESS_SETTER(KdtWorldSetAngularDamping, angularDamping, value)
KDT_WORLD_SOFTNESS_SETTER(KdtWorldSetKineticLoss, linearLoss, value)
KDT_WORLD_SOFTNESS_SETTER(KdtWorldSetAngularKineticLoss, angularLoss, value)
KDT_WORLD_SOFTNESS_SETTER(KdtWorldSetKineticGain, linearLoss, reciprocal(value))
KDT_WORLD_SOFTNESS_SETTER(KdtWorldSetAngularKineticGain, angularLoss, reciprocal(value))

KDT_WORLD_SOFTNESS_GETTER(KdtWorldGetCompliance, linearCompliance, stored)
KDT_WORLD_SOFTNESS_GETTER(KdtWorldGetAngularCompliance, angularCompliance, stored)
KDT_WORLD_SOFTNESS_GETTER(KdtWorldGetStiffness, linearCompliance, readReciprocal(stored))
KDT_WORLD_SOFTNESS_GETTER(KdtWorldGetAngularStiffness, angularCompliance, readReciprocal(stored))
KDT_WORLD_SOFTNESS_GETTER(KdtWorldGetDamping, linearDamping, stored)
KDT_WORLD_SOFTNESS_GETTER(KdtWorldGetAngularDamping, angularDamping, stored)
KDT_WORLD_SOFTNESS_GETTER(KdtWorldGetKineticLoss, linearLoss, stored)
KDT_WORLD_SOFTNESS_GETTER(KdtWorldGetAngularKineticLoss, angularLoss, stored)
KDT_WORLD_SOFTNESS_GETTER(KdtWorldGetKineticGain, linearLoss, readReciprocal(stored))
KDT_WORLD_SOFTNESS_GETTER(KdtWorldGetAngularKineticGain, angularLoss, readReciprocal(stored))

int KdtWorldSetComplianceParameters(LokdWorldID world, KaReal linearCompliance, KaReal angularCompliance,
                                    KaReal linearDamping, KaReal angularDamping, KaReal linearLoss,
                                    KaReal angularLoss)
{
    // Linear values are set before angular ones through the single setters, each of which repeats
    // the world check.
    KDT_CHECK_WORLD(world, "KdtWorldSetComplianceParameters", 0);
    KdtWorldSetCompliance(world, linearCompliance);
    KdtWorldSetDamping(world, linearDamping);
    KdtWorldSetKineticLoss(world, linearLoss);
    KdtWorldSetAngularCompliance(world, angularCompliance);
    KdtWorldSetAngularDamping(world, angularDamping);
    KdtWorldSetAngularKineticLoss(world, angularLoss);
    return 0;
}

// Derives one compliance, damping and loss from three scalars and uses each for both the linear
// and the angular field. Example: a = 2, b = 0.5, c = 0.1 give compliance 0.001 * 2 / 0.5 = 0.004,
// damping 0.5 / 0.2 = 2.5 and loss 0.004 / 0.01 = 0.4.
int KdtWorldSetParametersFromScalars(LokdWorldID world, KaReal a, KaReal b, KaReal c)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetParametersFromScalars", 0);
    const KaReal compliance = c * c * c * a / b;
    const KaReal damping = (1.0 - b) / (c * a);
    const KaReal loss = compliance / (c * c);
    return KdtWorldSetComplianceParameters(world, compliance, compliance, damping, damping, loss, loss);
}

// --- solver settings -------------------------------------------------------------------------

#define KDT_WORLD_KOR_SETTING(Set, Get, T, field)                                           \
    T Set(LokdWorldID world, T value)                                                        \
    {                                                                                        \
        KDT_CHECK_WORLD(world, #Set, T());                                                   \
        return worldSettingsExchange(world->korParameters.field, value);                                  \
    }                                                                                        \
    T Get(LokdWorldID world)                                                                 \
    {                                                                                        \
        KDT_CHECK_WORLD(world, #Get, T());                                                   \
        return world->korParameters.field;                                                   \
    }

// Each line generates a setter that writes the field unchecked and returns its previous value,
// plus a getter; both return T() (0) for a world that fails the check.
KDT_WORLD_KOR_SETTING(KdtWorldSetLCPSolver, KdtWorldGetLCPSolver, int, lcp.lcp_solver)
KDT_WORLD_KOR_SETTING(KdtWorldSetLCPMaxIterations, KdtWorldGetLCPMaxIterations, int, lcp.lcp_max_iterations)
KDT_WORLD_KOR_SETTING(KdtWorldSetLCPStrictIteration, KdtWorldGetLCPStrictIteration, int,
                      lcp.lcp_strict_iteration)
KDT_WORLD_KOR_SETTING(KdtWorldSetLCPTolerance, KdtWorldGetLCPTolerance, KaReal, lcp.lcp_tolerance)
KDT_WORLD_KOR_SETTING(KdtWorldSetLCPFactor, KdtWorldGetLCPFactor, KaReal, lcp.lcp_factor)
KDT_WORLD_KOR_SETTING(KdtWorldSetScaleBoxMaxIterations, KdtWorldGetScaleBoxMaxIterations, int,
                      lcp.scale_box_max_iterations)
KDT_WORLD_KOR_SETTING(KdtWorldSetScaleBoxTolerance, KdtWorldGetScaleBoxTolerance, KaReal,
                      lcp.scale_box_tolerance)
KDT_WORLD_KOR_SETTING(KdtWorldSetIterativeMaxIterations, KdtWorldGetIterativeMaxIterations, int,
                      lcp.iterative_max_iterations)
KDT_WORLD_KOR_SETTING(KdtWorldSetIterativeTolerance, KdtWorldGetIterativeTolerance, KaReal,
                      lcp.iterative_tolerance)
KDT_WORLD_KOR_SETTING(KdtWorldSetConstraintSolver, KdtWorldGetConstraintSolver, int, constraint_solver)

int KdtWorldSetStepperModel(LokdWorldID world, int model)
{
    // Checked: the model stays only if the whole solver record still passes KdtKorCheckParameters.
    KDT_CHECK_WORLD(world, "KdtWorldSetStepperModel", 0);
    return exchangeChecked(world, world->korParameters.stepper_model, model);
}

int KdtWorldGetStepperModel(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetStepperModel", 0);
    return world->korParameters.stepper_model;
}

int KdtWorldSetLinearSolver(LokdWorldID world, int solver)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetLinearSolver", 0);
    return exchangeChecked(world, world->korParameters.linear_solver, solver);
}

int KdtWorldGetLinearSolver(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetLinearSolver", 0);
    return world->korParameters.linear_solver;
}

int KdtWorldSetReservedOption(LokdWorldID world, int option)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetReservedOption", 0);
    return exchangeChecked(world, world->korParameters.reserved_option, option);
}

int KdtWorldGetReservedOption(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetReservedOption", 0);
    return world->korParameters.reserved_option;
}

// Writes lcp.reserved_int0 without the record check and returns the previous tag.
int KdtWorldSetKorTag(LokdWorldID world, int tag)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetKorTag", 0);
    return worldSettingsExchange(world->korParameters.lcp.reserved_int0, tag);
}

// The copy is made before the old name is freed, so a failed allocation warns, returns false and
// keeps the old name; a null name clears it.
bool KdtWorldSetKorName(LokdWorldID world, const char *name)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetKorName", false);
    char *copy = nullptr;
    if (name) {
        // The length counts the terminating zero, so the memcpy copies it too.
        const size_t length = std::strlen(name) + 1;
        copy = static_cast<char *>(KaMemoryAPI.create(length));
        if (!copy) {
            KaWarning(0, "KdtWorldSetKorName: no memory for the name.\n");
            return false;
        }
        std::memcpy(copy, name, length);
    }
    if (world->korName)
        KaMemoryAPI.destroy(world->korName);
    world->korName = copy;
    return true;
}

// The string is owned by the world and is freed by the next KdtWorldSetKorName.
const char *KdtWorldGetKorName(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetKorName", nullptr);
    return world->korName;
}

// --- threaded solving --------------------------------------------------------------------

int KdtWorldSetSolverThreadCount(LokdWorldID world, int n)
{
    // Returns whatever the frames' setter returns, or 0 for a world that fails the check.
    KDT_CHECK_WORLD(world, "KdtWorldSetSolverThreadCount", 0);
    return KdtKorSetThreadCount(world->constraintFrames, n);
}

int KdtWorldGetSolverThreadCount(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetSolverThreadCount", 0);
    return KdtKorGetThreadCount(world->constraintFrames);
}

int KdtWorldSetSolverMaxCouplingIteration(LokdWorldID world, int n)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetSolverMaxCouplingIteration", 0);
    return KdtKorSetMaxCouplingIterations(world->constraintFrames, n);
}

int KdtWorldGetSolverMaxCouplingIteration(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetSolverMaxCouplingIteration", 0);
    return KdtKorGetMaxCouplingIterations(world->constraintFrames);
}

// Sets the coupling limit of the solver slot at index in the world's constraint frames.
void KdtWorldSetPartitionCouplingIterations(LokdWorldID world, int index, int n)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetPartitionCouplingIterations", );
    KdtKorConstraintFramesSetMaxCouplingIterations(world->constraintFrames, index, n);
}

KaReal KdtWorldSetSolverCouplingTolerance(LokdWorldID world, KaReal tolerance)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetSolverCouplingTolerance", 0.0);
    return KdtKorSetCouplingTolerance(world->constraintFrames, tolerance);
}

KaReal KdtWorldGetSolverCouplingTolerance(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetSolverCouplingTolerance", 0.0);
    return KdtKorGetCouplingTolerance(world->constraintFrames);
}
