#ifndef ZKSOLVERPARAMETERS_H
#define ZKSOLVERPARAMETERS_H

#include "api/foundation/zkreal.h"
#include "kdt/src/kdtworld.h"

namespace Zk {

// The class layer's face of one solver group of a universe's dynamics world:
// the solver settings of the partitions whose parts belong to the group and
// the default softness of their constraints. The record is the world's own
// (KdtWorldGetSolverGroup); this class adds operations, no data and no
// virtual functions, so a pointer to the record is a pointer to it
// (fromRecord). Group 0 mirrors the world's defaults: every block setter of
// group 0 writes the world's default block too.
//
// The debug configuration reports bad iteration counts and tolerances as
// fatal errors before storing them (stored all the same when the fatal
// handler returns); the solvers stay bounded with any such value (0
// iterations solve without pivoting or make one sweep; a tolerance that is
// not positive never ends a solve early). A negative coupling count, which
// would leave every constraint out of the step, is refused in both
// configurations (fatal error in debug, warning in release) and not stored.
class ZkSolverParameters : public ::ZkSolverParameters {
public:
    enum eStepperModel { kStableStepper = 0, kKorStepper = 1 };
    enum eLinearSolver { kVariableBandCholesky = 0, kTiledVariableBandCholesky = 1 };
    enum eConstraintSolver { kStdSolver = 0, kIterativeSolver = 1 };

    // The class layer's view of a world's group record; null for null.
    static ZkSolverParameters *fromRecord(::ZkSolverParameters *record)
    {
        return static_cast<ZkSolverParameters *>(record);
    }

    // Copies other's solver and constraint blocks (not the ids, depth or part
    // maximum count); group 0 copies them into the world's defaults too.
    void set(const ZkSolverParameters &other);

    void setStepperModel(eStepperModel model);
    eStepperModel getStepperModel() const { return static_cast<eStepperModel>(korParameters.stepper_model); }
    void setLinearSolver(eLinearSolver solver);
    eLinearSolver getLinearSolver() const { return static_cast<eLinearSolver>(korParameters.linear_solver); }
    void setConstraintSolver(eConstraintSolver solver);
    eConstraintSolver getConstraintSolver() const
    {
        return static_cast<eConstraintSolver>(korParameters.constraint_solver);
    }

    // Iterations (counts) and tolerances of the standard (LCP) solver, the
    // iterative solver, the coupling passes and the scale-box re-solves.
    void setConstraintStdSolverMaxIteration(int count);
    int getConstraintStdSolverMaxIteration() const { return korParameters.lcp.lcp_max_iterations; }
    void setConstraintStdSolverTolerance(ZkReal tolerance);
    ZkReal getConstraintStdSolverTolerance() const { return korParameters.lcp.lcp_tolerance; }
    void setConstraintIterativeSolverMaxIteration(int count);
    int getConstraintIterativeSolverMaxIteration() const { return korParameters.lcp.iterative_max_iterations; }
    void setConstraintIterativeSolverTolerance(ZkReal tolerance);
    ZkReal getConstraintIterativeSolverTolerance() const { return korParameters.lcp.iterative_tolerance; }
    void setConstraintSolverMaxCouplingIteration(int count);
    int getConstraintSolverMaxCouplingIteration() const { return korParameters.max_coupling_iterations; }
    void setScaleBoxMaxIteration(int count);
    int getScaleBoxMaxIteration() const { return korParameters.lcp.scale_box_max_iterations; }
    void setScaleBoxTolerance(ZkReal tolerance);
    ZkReal getScaleBoxTolerance() const { return korParameters.lcp.scale_box_tolerance; }

    // Default softness of constraints without their own relaxation:
    // compliances in m/N and rad/(N m), damping and kinetic loss as the row
    // builders take them.
    void setConstraintLinearCompliance(ZkReal value);
    ZkReal getConstraintLinearCompliance() const { return constraintParameters.linearCompliance; }
    void setConstraintLinearDamping(ZkReal value);
    ZkReal getConstraintLinearDamping() const { return constraintParameters.linearDamping; }
    void setConstraintLinearKineticLoss(ZkReal value);
    ZkReal getConstraintLinearKineticLoss() const { return constraintParameters.linearLoss; }
    void setConstraintAngularCompliance(ZkReal value);
    ZkReal getConstraintAngularCompliance() const { return constraintParameters.angularCompliance; }
    void setConstraintAngularDamping(ZkReal value);
    ZkReal getConstraintAngularDamping() const { return constraintParameters.angularDamping; }
    void setConstraintAngularKineticLoss(ZkReal value);
    ZkReal getConstraintAngularKineticLoss() const { return constraintParameters.angularLoss; }
    // The six setters in the order linear compliance, linear damping, linear
    // loss, angular compliance, angular damping, angular loss.
    void setConstraintComplianceParameters(ZkReal linearCompliance, ZkReal angularCompliance, ZkReal linearDamping,
                                           ZkReal angularDamping, ZkReal linearKineticLoss,
                                           ZkReal angularKineticLoss);

    // Grouping settings of the partitioner (not mirrored into the world).
    int getSolverGroup() const { return solverGroup; }
    void setSecondarySolverGroup(int group) { secondarySolverGroup = group; }
    int getSecondarySolverGroup() const { return secondarySolverGroup; }
    void setPartitionCrossGroupingDepth(int depth) { partitionCrossGroupingDepth = depth; }
    int getPartitionCrossGroupingDepth() const { return partitionCrossGroupingDepth; }
    void setPartitionPartMaxCount(int count) { partitionPartMaxCount = count; }
    int getPartitionPartMaxCount() const { return partitionPartMaxCount; }

    // Deprecated: the standard solver's iterations and the scale-box
    // iterations and tolerance in one call.
    void setLcpParam(int maxIteration, int scaleBoxMaxIteration, ZkReal scaleBoxTolerance);
    void getLcpParam(int *maxIteration, int *scaleBoxMaxIteration, ZkReal *scaleBoxTolerance) const;

private:
    // Group 0: the world's default blocks take this record's.
    void mirrorSolverBlock();
    void mirrorConstraintBlock();

    ZkSolverParameters() = delete;
    ~ZkSolverParameters() = delete;
};

static_assert(sizeof(ZkSolverParameters) == sizeof(::ZkSolverParameters), "the class adds no data to the record");

} // namespace Zk

#endif
