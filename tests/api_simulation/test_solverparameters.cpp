/*
 * Checks the solver-parameter groups that wrap solver-group records of a physics world. The
 * fixture builds a physics::Scene and wraps groups 0 and 1 with fromRecord. Group 0 mirrors the
 * world's own solver settings, so its setters change the world and any group added later, while
 * other groups keep their changes to themselves. The tests cover defaults, that propagation,
 * set(), the order of the compliance arguments, the deprecated LCP setter, and invalid values,
 * which end in a pendulum run to show the solver stays bounded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "api/simulation/zksolverparameters.h"
#include "api_foundation/messagecapture.h"
#include "physics/physics_scene.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_solverparameters {

namespace {

using Zk::ZkSolverParameters;

// A world with group 0 (the defaults' mirror) and group 1.
struct SolverParametersTest : ::testing::Test {
    void SetUp() override
    {
        // Both wrappers point into scene.w, so they are used only while scene lives. The
        // assertions stop a test before any null wrapper is dereferenced.
        group0 = ZkSolverParameters::fromRecord(KdtWorldGetSolverGroup(scene.w, 0));
        group1 = ZkSolverParameters::fromRecord(KdtWorldGetSolverGroup(scene.w, 1));
        ASSERT_NE(group0, nullptr);
        ASSERT_NE(group1, nullptr);
    }
    // Declared before the group pointers, which SetUp takes from its world.
    physics::Scene scene;
    ZkSolverParameters *group0 = nullptr;
    ZkSolverParameters *group1 = nullptr;
};

TEST_F(SolverParametersTest, NewGroupsHoldTheSolverDefaultsAndTheirOwnIds)
{
    EXPECT_EQ(group1->getSolverGroup(), 1);
    EXPECT_EQ(group1->getSecondarySolverGroup(), 1);
    EXPECT_EQ(group1->getPartitionCrossGroupingDepth(), -1);
    EXPECT_EQ(group1->getPartitionPartMaxCount(), -1);
    EXPECT_EQ(group1->getConstraintSolverMaxCouplingIteration(), 5);
    EXPECT_EQ(group1->getStepperModel(), ZkSolverParameters::kStableStepper);
    EXPECT_EQ(group1->getConstraintStdSolverMaxIteration(), 35);
    EXPECT_EQ(group1->getConstraintStdSolverTolerance(), 0.001);
    EXPECT_EQ(group1->getScaleBoxMaxIteration(), 1);
    // The tolerance is held in single precision, so the expected value is 1e-4 rounded to float
    // and then widened.
    EXPECT_EQ(group1->getScaleBoxTolerance(), static_cast<double>(1e-4f));
    EXPECT_EQ(group1->getConstraintIterativeSolverMaxIteration(), 20);
    // The iterative tolerance is also single precision: 0.001f widened to double.
    EXPECT_EQ(group1->getConstraintIterativeSolverTolerance(), static_cast<double>(0.001f));
    EXPECT_EQ(group1->getLinearSolver(), ZkSolverParameters::kTiledVariableBandCholesky);
    EXPECT_EQ(group1->getConstraintSolver(), ZkSolverParameters::kStdSolver);
    // Critical parameters of compliance 1e-10 at h = 1/60 s (single
    // precision) with damping ratio 5.
    const double h = 1.0f / 60.0f;
    EXPECT_EQ(group1->getConstraintLinearCompliance(), 1e-10);
    // Damping is ratio × h / compliance: 5 × (1/60) / 1e-10 ≈ 8.33e8.
    EXPECT_NEAR(group1->getConstraintAngularDamping(), 5 * h / 1e-10, 1e-6);
    // Kinetic loss is compliance / h: 1e-10 × 60 = 6e-9. Hence the tiny tolerance.
    EXPECT_NEAR(group1->getConstraintLinearKineticLoss(), 1e-10 / h, 1e-22);
}

TEST_F(SolverParametersTest, GroupZeroSettersReachTheWorldDefaultsAndOtherGroupsDoNot)
{
    // Each case pairs a setter with the world field it should reach and the value it writes, so
    // one loop checks that every setter reaches the world only through group 0.
    struct Case {
        const char *name;
        std::function<void(ZkSolverParameters *)> set;
        std::function<double(const LokdWorld *)> worldValue;
        double value;
    };
    const std::vector<Case> cases = {
        {"stepper model", [](ZkSolverParameters *g) { g->setStepperModel(ZkSolverParameters::kKorStepper); },
         [](const LokdWorld *w) { return w->korParameters.stepper_model; }, 1},
        {"linear solver", [](ZkSolverParameters *g) { g->setLinearSolver(ZkSolverParameters::kVariableBandCholesky); },
         [](const LokdWorld *w) { return w->korParameters.linear_solver; }, 0},
        {"constraint solver", [](ZkSolverParameters *g) { g->setConstraintSolver(ZkSolverParameters::kIterativeSolver); },
         [](const LokdWorld *w) { return w->korParameters.constraint_solver; }, 1},
        {"std iterations", [](ZkSolverParameters *g) { g->setConstraintStdSolverMaxIteration(7); },
         [](const LokdWorld *w) { return w->korParameters.lcp.lcp_max_iterations; }, 7},
        {"std tolerance", [](ZkSolverParameters *g) { g->setConstraintStdSolverTolerance(0.25); },
         [](const LokdWorld *w) { return w->korParameters.lcp.lcp_tolerance; }, 0.25},
        {"iterative iterations", [](ZkSolverParameters *g) { g->setConstraintIterativeSolverMaxIteration(9); },
         [](const LokdWorld *w) { return w->korParameters.lcp.iterative_max_iterations; }, 9},
        {"iterative tolerance", [](ZkSolverParameters *g) { g->setConstraintIterativeSolverTolerance(0.5); },
         [](const LokdWorld *w) { return w->korParameters.lcp.iterative_tolerance; }, 0.5},
        {"coupling", [](ZkSolverParameters *g) { g->setConstraintSolverMaxCouplingIteration(2); },
         [](const LokdWorld *w) { return w->korParameters.max_coupling_iterations; }, 2},
        {"scale-box iterations", [](ZkSolverParameters *g) { g->setScaleBoxMaxIteration(4); },
         [](const LokdWorld *w) { return w->korParameters.lcp.scale_box_max_iterations; }, 4},
        {"scale-box tolerance", [](ZkSolverParameters *g) { g->setScaleBoxTolerance(0.125); },
         [](const LokdWorld *w) { return w->korParameters.lcp.scale_box_tolerance; }, 0.125},
        {"linear compliance", [](ZkSolverParameters *g) { g->setConstraintLinearCompliance(3e-6); },
         [](const LokdWorld *w) { return w->constraintParameters.linearCompliance; }, 3e-6},
        {"angular loss", [](ZkSolverParameters *g) { g->setConstraintAngularKineticLoss(4e-3); },
         [](const LokdWorld *w) { return w->constraintParameters.angularLoss; }, 4e-3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double before = c.worldValue(scene.w);
        // The new value must differ from the world's current one; otherwise the check after
        // setting group 0 would pass even without propagation.
        ASSERT_NE(before, c.value);
        c.set(group1);
        // Setting group 1 must leave the world as it was.
        EXPECT_EQ(c.worldValue(scene.w), before);
        c.set(group0);
        EXPECT_EQ(c.worldValue(scene.w), c.value);
    }
    // A group created from now on starts from the changed defaults.
    ZkSolverParameters *group2 = ZkSolverParameters::fromRecord(KdtWorldAddSolverGroup(scene.w));
    // Seven is the value the std-iterations case wrote through group 0 above.
    EXPECT_EQ(group2->getConstraintStdSolverMaxIteration(), 7);
}

TEST_F(SolverParametersTest, SetCopiesTheBlocksAndKeepsTheGroupsOwnSettings)
{
    // These three are group 0's own settings, which set() must not overwrite.
    group0->setSecondarySolverGroup(3);
    group0->setPartitionCrossGroupingDepth(2);
    group0->setPartitionPartMaxCount(50);
    group1->setConstraintIterativeSolverMaxIteration(11);
    group1->setConstraintAngularCompliance(2e-5);
    // Copies the solver and constraint blocks from group 1. Because group 0 mirrors the world, the
    // copied values also appear in scene.w.
    group0->set(*group1);
    EXPECT_EQ(group0->getConstraintIterativeSolverMaxIteration(), 11);
    EXPECT_EQ(group0->getConstraintAngularCompliance(), 2e-5);
    EXPECT_EQ(scene.w->korParameters.lcp.iterative_max_iterations, 11);
    EXPECT_EQ(scene.w->constraintParameters.angularCompliance, 2e-5);
    EXPECT_EQ(group0->getSolverGroup(), 0);
    EXPECT_EQ(group0->getSecondarySolverGroup(), 3);
    EXPECT_EQ(group0->getPartitionCrossGroupingDepth(), 2);
    EXPECT_EQ(group0->getPartitionPartMaxCount(), 50);
}

TEST_F(SolverParametersTest, ComplianceParametersLandInTheirOwnMembers)
{
    // The distinct values 1 to 6 make any swap between the six members visible.
    group1->setConstraintComplianceParameters(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(group1->getConstraintLinearCompliance(), 1);
    EXPECT_EQ(group1->getConstraintAngularCompliance(), 2);
    EXPECT_EQ(group1->getConstraintLinearDamping(), 3);
    EXPECT_EQ(group1->getConstraintAngularDamping(), 4);
    EXPECT_EQ(group1->getConstraintLinearKineticLoss(), 5);
    EXPECT_EQ(group1->getConstraintAngularKineticLoss(), 6);
}

TEST_F(SolverParametersTest, DeprecatedLcpParamStoresThreeValuesAndWarnsInTheDebugConfiguration)
{
    MessageCapture messages;
    // The three arguments are the std-solver iteration count, the scale-box iteration count and a
    // tolerance. The tolerance lands in the world's scale-box tolerance.
    group0->setLcpParam(12, 3, 0.01);
    int iterations = 0, scaleBox = 0;
    double tolerance = 0;
    group0->getLcpParam(&iterations, &scaleBox, &tolerance);
    EXPECT_EQ(iterations, 12);
    EXPECT_EQ(scaleBox, 3);
    EXPECT_EQ(tolerance, 0.01);
    EXPECT_EQ(scene.w->korParameters.lcp.scale_box_tolerance, 0.01);
    // Only the debug configuration reports the deprecation, with two warnings, the first of them
    // the text below; a release build stays silent.
    if (kDebugBuild) {
        ASSERT_EQ(messages.warnings.size(), 2u);
        EXPECT_EQ(messages.warnings[0], "DEPRECATED: 'ZkSolverParameters::setLcpParam' is deprecated and will be "
                                        "removed in future releases. 'ZkSolverParameters::setConstraintStdSolver"
                                        "MaxIteration\\setScaleBoxMaxIteration\\setScaleBoxTolerance' should be used "
                                        "instead. Please see documentation.\n");
    } else {
        EXPECT_TRUE(messages.warnings.empty());
    }
}

// Bad counts and tolerances are fatal in the debug configuration and stored
// all the same when the handler returns; a world stepped with them stays
// bounded: a pendulum keeps its link length. A negative coupling count would
// make the solver skip every constraint (the pendulum would fall freely), so
// it is refused in both configurations.
TEST_F(SolverParametersTest, BadIterationCountsAndTolerancesAreReportedAndTheSolverStaysBounded)
{
    MessageCapture messages;
    group0->setConstraintStdSolverMaxIteration(0);
    group0->setConstraintStdSolverTolerance(-1);
    group0->setConstraintIterativeSolverMaxIteration(0);
    group0->setConstraintIterativeSolverTolerance(0);
    group0->setConstraintSolverMaxCouplingIteration(-1);
    // In debug each of the five setters raises one fatal report; release yields a single warning
    // instead.
    EXPECT_EQ(messages.fatals.size(), kDebugBuild ? 5u : 0u);
    EXPECT_EQ(messages.warnings.size(), kDebugBuild ? 0u : 1u);
    // The coupling count keeps its default of 5 in both the group and the world, because -1 was
    // refused.
    EXPECT_EQ(group0->getConstraintSolverMaxCouplingIteration(), 5);
    EXPECT_EQ(scene.w->korParameters.max_coupling_iterations, 5);
    if (kDebugBuild) {
        // The fourth call passed a tolerance of 0, so the allowed range is strictly positive and
        // zero is reported too.
        EXPECT_EQ(messages.fatals[3],
                  "ZkSolverParameters::setConstraintIterativeSolverTolerance: tolerance must be larger than 0\n");
    }
    // Unlike the coupling count, these bad values are stored as given.
    EXPECT_EQ(group0->getConstraintStdSolverMaxIteration(), 0);
    EXPECT_EQ(scene.w->korParameters.lcp.lcp_tolerance, -1);

    // Each solver gets a fresh scene whose group 0 copies the bad settings above, so the pendulum
    // runs with them.
    for (auto solver : {ZkSolverParameters::kStdSolver, ZkSolverParameters::kIterativeSolver}) {
        physics::Scene pendulum;
        ZkSolverParameters *g = ZkSolverParameters::fromRecord(KdtWorldGetSolverGroup(pendulum.w, 0));
        g->set(*group0);
        g->setConstraintSolver(solver);
        LokdBody *bob = pendulum.body(1, 1, 0, 0, 0.01);
        pendulum.ball(bob, nullptr, 0, 0, 0);
        // Fifty steps of 0.01 s simulate half a second.
        pendulum.step(0.01, 50);
        KaVector3 p;
        KdtBodyGetPosition(bob, p);
        ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        // The bob's distance from the origin must stay 1 within 1e-2, which shows the joint held
        // despite the bad counts and tolerances.
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0, 1e-2) << solver;
        EXPECT_LT(p[1], -0.1) << solver;  // it swung down
    }
}

} // namespace

} // namespace test_solverparameters
