/*
 * Each setter stores a value in this group's record and, when the record is group 0 and has a
 * world, in the world's default blocks as well. Single-field setters write only their field into
 * the world, while set and setLcpParam copy whole blocks, so any world fields that differ from the
 * record are overwritten then. Debug builds report out-of-range iteration counts and tolerances as
 * fatal errors through the check macro. The coupling count is refused outright in both
 * configurations.
 */
#include "api/simulation/zksolverparameters.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

// The debug configuration's range checks: a fatal report, then the value is
// stored as the release configuration stores it.
#if defined(ZK_DEBUG)
#define ZK_CHECK_SOLVER_VALUE(ok, message) \
    do {                                   \
        if (!(ok))                         \
            ZkFatalError(0, message);      \
    } while (0)
#else
// Release builds expand the check to nothing, so the value is stored without any report.
#define ZK_CHECK_SOLVER_VALUE(ok, message) \
    do {                                   \
    } while (0)
#endif

// Forwards each use of a deprecated method, with the name of its replacement, to ZkWarnDeprecated.
void printDeprecated(const char *name, const char *replacement)
{
    ZkWarnDeprecated(name, replacement);
}

} // namespace

void ZkSolverParameters::mirrorSolverBlock()
{
    // Skipped for other groups and when the record has no world. The whole block is copied, not
    // single fields.
    if (solverGroup == 0 && world)
        world->korParameters = korParameters;
}

void ZkSolverParameters::mirrorConstraintBlock()
{
    if (solverGroup == 0 && world)
        world->constraintParameters = constraintParameters;
}

void ZkSolverParameters::set(const ZkSolverParameters &other)
{
    constraintParameters = other.constraintParameters;
    korParameters = other.korParameters;
    // The blocks are copied into the record first so the mirrors pass the new values on.
    // solverGroup and the partition settings stay as they were.
    mirrorConstraintBlock();
    mirrorSolverBlock();
}

void ZkSolverParameters::setStepperModel(eStepperModel model)
{
    korParameters.stepper_model = model;
    // Only this field is written into the world's block, leaving its other fields as they are.
    // Every single-field setter below mirrors the same way.
    if (solverGroup == 0 && world)
        world->korParameters.stepper_model = model;
}

void ZkSolverParameters::setLinearSolver(eLinearSolver solver)
{
    korParameters.linear_solver = solver;
    if (solverGroup == 0 && world)
        world->korParameters.linear_solver = solver;
}

void ZkSolverParameters::setConstraintSolver(eConstraintSolver solver)
{
    korParameters.constraint_solver = solver;
    if (solverGroup == 0 && world)
        world->korParameters.constraint_solver = solver;
}

void ZkSolverParameters::setConstraintStdSolverMaxIteration(int count)
{
    // A count of 0 or less triggers the debug fatal report. If the handler returns, the count is
    // stored all the same.
    ZK_CHECK_SOLVER_VALUE(count >= 1, "ZkSolverParameters::setConstraintStdSolverMaxIteration: max iteration count "
                                      "must be larger than 0\n");
    korParameters.lcp.lcp_max_iterations = count;
    if (solverGroup == 0 && world)
        world->korParameters.lcp.lcp_max_iterations = count;
}

void ZkSolverParameters::setConstraintStdSolverTolerance(ZkReal tolerance)
{
    // Zero and negative tolerances are reported in debug builds, then stored.
    ZK_CHECK_SOLVER_VALUE(tolerance > 0.0,
                          "ZkSolverParameters::setConstraintStdSolverTolerance: tolerance count must be larger than 0\n");
    korParameters.lcp.lcp_tolerance = tolerance;
    if (solverGroup == 0 && world)
        world->korParameters.lcp.lcp_tolerance = tolerance;
}

void ZkSolverParameters::setConstraintIterativeSolverMaxIteration(int count)
{
    // Same check and storage as the standard solver's count, applied to the iterative solver's.
    ZK_CHECK_SOLVER_VALUE(count >= 1, "ZkSolverParameters::setConstraintIterativeSolverMaxIteration: max iteration "
                                      "count must be larger than 0\n");
    korParameters.lcp.iterative_max_iterations = count;
    if (solverGroup == 0 && world)
        world->korParameters.lcp.iterative_max_iterations = count;
}

void ZkSolverParameters::setConstraintIterativeSolverTolerance(ZkReal tolerance)
{
    ZK_CHECK_SOLVER_VALUE(tolerance > 0.0, "ZkSolverParameters::setConstraintIterativeSolverTolerance: tolerance "
                                           "must be larger than 0\n");
    korParameters.lcp.iterative_tolerance = tolerance;
    if (solverGroup == 0 && world)
        world->korParameters.lcp.iterative_tolerance = tolerance;
}

void ZkSolverParameters::setConstraintSolverMaxCouplingIteration(int count)
{
    // The solver makes count + 1 passes: a negative count would skip the
    // solve and leave every constraint out of the step, so it is refused in
    // both configurations rather than stored.
    if (count < 0) {
#if defined(ZK_DEBUG)
        // Debug builds raise a fatal report. Release builds only warn.
        ZkFatalError(0, "ZkSolverParameters::setConstraintSolverMaxCouplingIteration: max iteration must be larger "
                        "than or equal to 0\n");
#else
        ZkWarning(0, "ZkSolverParameters::setConstraintSolverMaxCouplingIteration: max iteration must be larger "
                     "than or equal to 0\n");
#endif
        // Nothing is stored, so the record and the world keep the previous count. A count of 0 is
        // accepted and gives one pass.
        return;
    }
    korParameters.max_coupling_iterations = count;
    if (solverGroup == 0 && world)
        world->korParameters.max_coupling_iterations = count;
}

void ZkSolverParameters::setScaleBoxMaxIteration(int count)
{
    // No range check in either configuration: any count is stored.
    korParameters.lcp.scale_box_max_iterations = count;
    if (solverGroup == 0 && world)
        world->korParameters.lcp.scale_box_max_iterations = count;
}

void ZkSolverParameters::setScaleBoxTolerance(ZkReal tolerance)
{
    korParameters.lcp.scale_box_tolerance = tolerance;
    if (solverGroup == 0 && world)
        world->korParameters.lcp.scale_box_tolerance = tolerance;
}

void ZkSolverParameters::setConstraintLinearCompliance(ZkReal value)
{
    // The softness values are not checked. Each is stored as given.
    constraintParameters.linearCompliance = value;
    if (solverGroup == 0 && world)
        world->constraintParameters.linearCompliance = value;
}

void ZkSolverParameters::setConstraintLinearDamping(ZkReal value)
{
    constraintParameters.linearDamping = value;
    if (solverGroup == 0 && world)
        world->constraintParameters.linearDamping = value;
}

void ZkSolverParameters::setConstraintLinearKineticLoss(ZkReal value)
{
    constraintParameters.linearLoss = value;
    if (solverGroup == 0 && world)
        world->constraintParameters.linearLoss = value;
}

void ZkSolverParameters::setConstraintAngularCompliance(ZkReal value)
{
    constraintParameters.angularCompliance = value;
    if (solverGroup == 0 && world)
        world->constraintParameters.angularCompliance = value;
}

void ZkSolverParameters::setConstraintAngularDamping(ZkReal value)
{
    constraintParameters.angularDamping = value;
    if (solverGroup == 0 && world)
        world->constraintParameters.angularDamping = value;
}

void ZkSolverParameters::setConstraintAngularKineticLoss(ZkReal value)
{
    constraintParameters.angularLoss = value;
    if (solverGroup == 0 && world)
        world->constraintParameters.angularLoss = value;
}

void ZkSolverParameters::setConstraintComplianceParameters(ZkReal linearCompliance, ZkReal angularCompliance,
                                                           ZkReal linearDamping, ZkReal angularDamping,
                                                           ZkReal linearKineticLoss, ZkReal angularKineticLoss)
{
    // The calls go in linear-then-angular order, which differs from the argument order of
    // compliances, then damping, then loss.
    setConstraintLinearCompliance(linearCompliance);
    setConstraintLinearDamping(linearDamping);
    setConstraintLinearKineticLoss(linearKineticLoss);
    setConstraintAngularCompliance(angularCompliance);
    setConstraintAngularDamping(angularDamping);
    setConstraintAngularKineticLoss(angularKineticLoss);
}

void ZkSolverParameters::setLcpParam(int maxIteration, int scaleBoxMaxIteration, ZkReal scaleBoxTolerance)
{
    printDeprecated("ZkSolverParameters::setLcpParam", "ZkSolverParameters::setConstraintStdSolverMaxIteration\\"
                                                       "setScaleBoxMaxIteration\\setScaleBoxTolerance");
    // maxIteration is stored without the range check of setConstraintStdSolverMaxIteration, in
    // debug builds too.
    korParameters.lcp.lcp_max_iterations = maxIteration;
    korParameters.lcp.scale_box_max_iterations = scaleBoxMaxIteration;
    korParameters.lcp.scale_box_tolerance = scaleBoxTolerance;
    // For group 0 the whole solver block is copied to the world, not just these three fields.
    mirrorSolverBlock();
}

void ZkSolverParameters::getLcpParam(int *maxIteration, int *scaleBoxMaxIteration, ZkReal *scaleBoxTolerance) const
{
    printDeprecated("ZkSolverParameters::getLcpParam", "ZkSolverParameters::getConstraintStdSolverMaxIteration\\"
                                                       "getScaleBoxMaxIteration\\getScaleBoxTolerance");
    // Each output is optional: a null pointer is skipped.
    if (maxIteration)
        *maxIteration = korParameters.lcp.lcp_max_iterations;
    if (scaleBoxMaxIteration)
        *scaleBoxMaxIteration = korParameters.lcp.scale_box_max_iterations;
    if (scaleBoxTolerance)
        *scaleBoxTolerance = korParameters.lcp.scale_box_tolerance;
}

} // namespace Zk
