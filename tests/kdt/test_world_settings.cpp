// The world's settings: softness defaults and their stiffness and gain forms,
// checked solver settings, solver groups, the kor name, the forwarding to the
// solver frames, and a world whose bodies are stepped through the driver.

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <vector>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtworld.h"
#include "kdtkor/src/kdtkorframe.h"
#include "kdtkor/src/kdtkorinput.h"
#include "test_body_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_world_settings {

using namespace kdttest;

TEST_F(WorldTest, CreatedWorldHoldsSolverSoftnessAndPartitioningDefaults)
{
    const KdtKorParameters &k = world->korParameters;
    EXPECT_EQ(k.time_step, -1.0);
    EXPECT_EQ(k.lcp.lcp_max_iterations, 35);
    EXPECT_EQ(k.linear_solver, 1);
    EXPECT_EQ(k.frame, nullptr);

    // Compliance 1e-10 at 1/60 s in single precision with damping ratio 5.
    const double h0 = 0.01666666753590107;
    const LokdConstraintParameters &c = world->constraintParameters;
    EXPECT_EQ(KdtWorldGetCompliance(world), 1e-10);
    EXPECT_EQ(KdtWorldGetAngularCompliance(world), 1e-10);
    // Worked numbers: damping = 5 h0 / 1e-10 ≈ 8.33e8, and loss = 1e-10 / h0 ≈ 6e-9.
    EXPECT_DOUBLE_EQ(c.linearDamping, 5.0 * h0 / 1e-10);
    EXPECT_DOUBLE_EQ(c.angularLoss, 1e-10 / h0);

    const LokdPartitionParameters &p = world->partitionParameters;
    EXPECT_EQ(p.crossGroupingEnabled, 0);
    EXPECT_EQ(p.autoDisableEnabled, 1);
    EXPECT_EQ(p.maxSecondarySize, 10);
    EXPECT_EQ(p.crossGroupingDepth, 5);
    // By default the world uses its own partitioner and the auto-disable partition callback.
    EXPECT_EQ(KdtWorldGetPartitioner(world), &KdtPartition);
    EXPECT_EQ(KdtWorldGetPartitionCallback(world), &KdtWorldPartitionAutoDisable);
    EXPECT_GE(world->partitionOutput.maxPartition, 10);
    EXPECT_GE(world->partitionOutput.maxBodies, 4);
    EXPECT_EQ(world->partitionOutput.seedCount, -1);

    ASSERT_NE(world->constraintFrames, nullptr);
    // The solver frames exist from creation but hold nothing until they are prepared.
    EXPECT_EQ(KdtKorConstraintFramesGetCapacity(world->constraintFrames), 0);
    EXPECT_GE(KdtWorldGetSolverThreadCount(world), 1);
    EXPECT_EQ(KdtWorldGetSolverMaxCouplingIteration(world), 5);
    EXPECT_EQ(world->solverGroupCount, 0);
    EXPECT_EQ(world->safeTimeOption, 0);

    // A reset restores every default but the time step.
    KdtWorldSetTimeStep(world, 0.01);
    KdtWorldSetGravity(world, 0, -9.81, 0);
    KdtWorldSetCompliance(world, 3.0);
    KdtWorldSetLCPMaxIterations(world, 7);
    // Turning auto-disable off here shows the reset restoring it to 1.
    KdtWorldSetAutoDisableMode(world, 0);
    KdtWorldReset(world);
    EXPECT_EQ(KdtWorldTimeStep(world), 0.01);
    EXPECT_EQ(world->gravity[1], 0.0);
    EXPECT_EQ(KdtWorldGetCompliance(world), 1e-10);
    EXPECT_EQ(KdtWorldGetLCPMaxIterations(world), 35);
    EXPECT_EQ(KdtWorldGetAutoDisable(world), 1);
}

TEST_F(WorldTest, StiffnessAndGainAreReciprocalsWithTheLargestDoubleForZero)
{
    // Stiffness and compliance are reciprocals, with DBL_MAX standing for zero compliance: 250
    // gives 0.004, and a gain of 4 gives a loss of 0.25.
    EXPECT_EQ(KdtWorldSetStiffness(world, DBL_MAX), 0);
    EXPECT_EQ(KdtWorldGetCompliance(world), 0.0);
    EXPECT_EQ(KdtWorldGetStiffness(world), DBL_MAX);
    KdtWorldSetAngularStiffness(world, 250.0);
    EXPECT_DOUBLE_EQ(KdtWorldGetAngularCompliance(world), 0.004);
    EXPECT_DOUBLE_EQ(KdtWorldGetAngularStiffness(world), 250.0);
    KdtWorldSetKineticGain(world, 4.0);
    EXPECT_EQ(KdtWorldGetKineticGain(world), 4.0);
    EXPECT_EQ(KdtWorldGetKineticLoss(world), 0.25);
    KdtWorldSetAngularKineticGain(world, DBL_MAX);
    EXPECT_EQ(KdtWorldGetAngularKineticLoss(world), 0.0);
    EXPECT_EQ(KdtWorldGetAngularKineticGain(world), DBL_MAX);

    // Argument order: linear and angular compliance, then linear and angular damping, then linear
    // and angular loss.
    EXPECT_EQ(KdtWorldSetComplianceParameters(world, 1, 2, 3, 4, 5, 6), 0);
    const double expected[6] = {1, 2, 3, 4, 5, 6};
    const double got[6] = {KdtWorldGetCompliance(world), KdtWorldGetAngularCompliance(world),
                           KdtWorldGetDamping(world),    KdtWorldGetAngularDamping(world),
                           KdtWorldGetKineticLoss(world), KdtWorldGetAngularKineticLoss(world)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(got[i], expected[i]) << i;

    // a = 2, b = 0.5, c = 0.1: compliance c^3 a / b = 0.004, damping
    // (1 - b) / (c a) = 2.5, loss compliance / c^2 = 0.4, for both kinds.
    KdtWorldSetParametersFromScalars(world, 2.0, 0.5, 0.1);
    EXPECT_DOUBLE_EQ(KdtWorldGetCompliance(world), 0.004);
    EXPECT_DOUBLE_EQ(KdtWorldGetAngularDamping(world), 2.5);
    EXPECT_DOUBLE_EQ(KdtWorldGetKineticLoss(world), 0.4);
    EXPECT_DOUBLE_EQ(KdtWorldGetAngularKineticLoss(world), 0.4);
}

TEST_F(WorldTest, CheckedSolverSettersKeepTheOldValueWhenTheNewOneFails)
{
    struct Case {
        const char *name;
        int (*set)(LokdWorldID, int);
        int (*get)(LokdWorldID);
        int good, bad;
        const char *warning;
    };
    const Case cases[] = {
        {"stepper", KdtWorldSetStepperModel, KdtWorldGetStepperModel, 1, 2,
         "KdtKorStep : no such model number parameters->stepper_model = : 2\n"},
        {"linear", KdtWorldSetLinearSolver, KdtWorldGetLinearSolver, 0, 5,
         "KdtKorStep: no such Linear Solver, see LokdLinearSolver enumeration): 5\n"},
    };
    for (const Case &c : cases) {
        const int initial = c.get(world);
        // Each setter returns the value it replaces, and on failure it returns the current value,
        // which stays in place.
        EXPECT_EQ(c.set(world, c.good), initial) << c.name;
        EXPECT_EQ(c.get(world), c.good) << c.name;
        warnings().clear();
        EXPECT_EQ(c.set(world, c.bad), c.good) << c.name;
        EXPECT_EQ(c.get(world), c.good) << c.name;
        // A rejected value also raises the warning from the solver step's check.
        EXPECT_NE(warnings().find(c.warning), std::string::npos) << c.name;
    }
    // Nothing checks the reserved option itself, so any value stays.
    EXPECT_EQ(KdtWorldSetReservedOption(world, 9), 0);
    EXPECT_EQ(KdtWorldGetReservedOption(world), 9);
    // The unchecked setters store what they are given and return the old value.
    EXPECT_EQ(KdtWorldSetIterativeMaxIterations(world, 40), 20);
    EXPECT_EQ(KdtWorldSetIterativeTolerance(world, 0.5), 0.0010000000474974513);
    EXPECT_EQ(KdtWorldGetIterativeTolerance(world), 0.5);
    KdtWorldSetConstraintSolver(world, 1);
    KdtWorldSetLCPTolerance(world, 0.01);
    KdtWorldSetScaleBoxMaxIterations(world, 3);
    EXPECT_EQ(world->korParameters.constraint_solver, 1);
    EXPECT_EQ(world->korParameters.lcp.lcp_tolerance, 0.01);
    EXPECT_EQ(world->korParameters.lcp.scale_box_max_iterations, 3);
}

TEST_F(WorldTest, SolverGroupsAreMadeUpToTheAskedIndexAsCopiesOfTheWorld)
{
    KdtWorldSetLCPMaxIterations(world, 11);
    KdtWorldSetDamping(world, 7.0);
    // A negative index gives no group.
    EXPECT_EQ(KdtWorldGetSolverGroup(world, -1), nullptr);
    // Asking for index 3 makes groups 0 to 3 at once. Each is a copy of the world's current
    // settings, so the 11 iterations and the damping of 7 set above show in all of them.
    ZkSolverParameters *g3 = KdtWorldGetSolverGroup(world, 3);
    ASSERT_NE(g3, nullptr);
    EXPECT_EQ(KdtWorldGetSolverGroupCount(world), 4);
    for (int i = 0; i < 4; ++i) {
        ZkSolverParameters *g = KdtWorldGetSolverGroup(world, i);
        EXPECT_EQ(g->world, world);
        EXPECT_EQ(KdtSolverGroupGetIndex(g), i);
        EXPECT_EQ(g->secondarySolverGroup, i);
        // The spare, cross-grouping depth and part-count fields start at -1.
        EXPECT_EQ(g->spare, -1);
        EXPECT_EQ(g->partitionCrossGroupingDepth, -1);
        EXPECT_EQ(g->partitionPartMaxCount, -1);
        EXPECT_EQ(KdtSolverGroupGetKorParameters(g)->lcp.lcp_max_iterations, 11);
        EXPECT_EQ(KdtSolverGroupGetConstraintParameters(g)->linearDamping, 7.0);
    }
    // Asking for an existing index returns the same record and makes nothing new.
    EXPECT_EQ(KdtWorldGetSolverGroup(world, 3), g3);
    EXPECT_EQ(KdtSolverGroupGetIndex(nullptr), -1);
    EXPECT_EQ(KdtSolverGroupGetKorParameters(nullptr), nullptr);

    // The group array grows past its first 10 entries and keeps its records.
    ZkSolverParameters *g24 = KdtWorldGetSolverGroup(world, 24);
    ASSERT_NE(g24, nullptr);
    EXPECT_EQ(KdtSolverGroupGetIndex(g24), 24);
    EXPECT_EQ(KdtWorldGetSolverGroup(world, 3), g3);
    // Growing the array keeps group 3 at the same address, so pointers already handed out stay
    // valid.
    EXPECT_GT(world->solverGroupCapacity, 25);

    KdtKorParameters k;
    k.stepper_model = 1;
    KdtSolverGroupSetKorParameters(g3, k);
    EXPECT_EQ(g3->korParameters.stepper_model, 1);
    LokdConstraintParameters soft = {};
    soft.linearCompliance = 0.5;
    KdtSolverGroupSetConstraintParameters(g3, soft);
    EXPECT_EQ(g3->constraintParameters.linearCompliance, 0.5);

    LokdBodyID body = KdtBodyCreate(world);
    // A body joins a group by index and reads -1 once removed.
    KdtSolverGroupAddBody(g3, body);
    EXPECT_EQ(KdtBodyGetSolverGroup(body), 3);
    KdtSolverGroupRemoveBody(g3, body);
    EXPECT_EQ(KdtBodyGetSolverGroup(body), -1);
}

TEST_F(WorldTest, KorNameIsACopyOwnedByTheWorld)
{
    char name[] = "group A";
    EXPECT_TRUE(KdtWorldSetKorName(world, name));
    // Changing the caller's buffer after the call leaves the stored name as it was, so the world
    // holds its own copy.
    name[0] = 'X';
    EXPECT_STREQ(KdtWorldGetKorName(world), "group A");
    EXPECT_TRUE(KdtWorldSetKorName(world, "second"));  // the first copy is freed
    EXPECT_STREQ(KdtWorldGetKorName(world), "second");
    EXPECT_EQ(KdtWorldSetKorTag(world, 42), 0);
    // The tag setter returns the tag it replaces.
    EXPECT_EQ(KdtWorldSetKorTag(world, 1), 42);
    // A solver group copies the tag but never the name.
    ZkSolverParameters *g = KdtWorldAddSolverGroup(world);
    // A group made after the tag is set carries it in reserved_int0.
    EXPECT_EQ(g->korParameters.lcp.reserved_int0, 1);
    EXPECT_TRUE(KdtWorldSetKorName(world, nullptr));
    EXPECT_EQ(KdtWorldGetKorName(world), nullptr);
    // The name is left set so that destroying the world must free it.
    KdtWorldSetKorName(world, "freed with the world");
}

TEST_F(WorldTest, ThreadedSolvingSettingsReachTheSolverFrames)
{
    const int cpus = KdtWorldGetSolverThreadCount(world);
    // The thread-count setter returns the old count and passes the new one on to the solver
    // frames.
    EXPECT_EQ(KdtWorldSetSolverThreadCount(world, 0), cpus);
    EXPECT_EQ(KdtKorGetThreadCount(world->constraintFrames), 0);
    EXPECT_EQ(KdtWorldSetSolverMaxCouplingIteration(world, 2), 5);
    EXPECT_EQ(KdtKorGetMaxCouplingIterations(world->constraintFrames), 2);
    // The coupling tolerance starts at 0 and the cross-grouping depth at 5.
    EXPECT_EQ(KdtWorldSetSolverCouplingTolerance(world, 0.25), 0.0);
    EXPECT_EQ(KdtWorldGetSolverCouplingTolerance(world), 0.25);
    EXPECT_EQ(KdtWorldSetPartitionerCrossGroupingDepth(world, 3), 5);
    KdtWorldSetCrossGroupingEnabled(world, 1);
    EXPECT_EQ(KdtWorldGetCrossGroupingEnabled(world), 1);
    KdtWorldSetPartitionerMaxSecondarySize(world, 4);
    EXPECT_EQ(KdtWorldGetPartitionerMaxSecondarySize(world), 4);
    KdtWorldSetAutoDisableMode(world, 0);
    // Turning auto-disable off removes the partition callback.
    EXPECT_EQ(KdtWorldGetPartitionCallback(world), nullptr);
    // This restores the cross-grouping depth of 5 that was changed above.
    KdtWorldResetPartitionParameters(world);
    EXPECT_EQ(KdtWorldGetPartitionerCrossGroupingDepth(world), 5);
}

TEST_F(WorldTest, BodiesFallWhenTheirPartitionsAreSteppedThroughTheDriver)
{
    // Three bodies, each its own partition, prepared and stepped as the world
    // step does it: one step of semi-implicit Euler under gravity gives
    // v = g h and y = y0 + g h^2, whatever the mass, serially or in waves.
    for (int threads : {0, 2}) {
        LokdWorldID w = KdtWorldCreate(0, 0);
        KdtWorldSetSolverThreadCount(w, threads);
        const double h = 0.02, g = -9.81;
        KdtWorldSetGravity(w, 0, g, 0);
        KdtWorldSetTimeStep(w, h);
        std::vector<LokdBodyID> bodies;
        std::vector<KdtKorBody *> kor;
        for (int i = 0; i < 3; ++i) {
            LokdBodyID b = KdtBodyCreate(w);
            KdtBodySetMass(b, 1.0 + i);
            KdtBodySetPosition(b, i, 10.0, 0);
            KdtBodyEnable(b);
            bodies.push_back(b);
            kor.push_back(&b->korBody);
        }
        EXPECT_EQ(KdtWorldGetEnabledBodies(w), 3);
        const int none[3] = {0, 0, 0}, ones[3] = {1, 1, 1}, starts[3] = {0, 1, 2}, order[3] = {2, 0, 1};
        LokdsConstraintFrames *frames = w->constraintFrames;
        for (int step = 1; step <= 2; ++step) {
            for (LokdBodyID b : bodies) {
                // The mass is taken from invMass, so force = m g gives the same acceleration g to
                // masses 1, 2 and 3.
                const double mass = 1.0 / b->korBody.invMass;
                b->korBody.force[1] = mass * g;
            }
            // Prepares the frames for the three bodies from the fixed arrays. The test needs only
            // that it succeeds before each step.
            ASSERT_TRUE(KdtKorConstraintFramesPrepare(frames, 0, 3, none, ones, none, kor.data(), starts, order));
            for (int s = 0; s < 3; ++s) {
                KdtKorParameters *p = KdtKorConstraintFramesGetParameters(frames, s);
                // The workspace size plus any shortfall from the last step is kept, because the
                // world's parameters overwrite the whole record on the next line.
                const size_t kept = p->workspace_size + p->workspace_shortfall;
                *p = w->korParameters;
                // After the copy, the frame, the workspace size and the chunk for this partition
                // are put back.
                p->frame = KdtKorConstraintFramesGetKorFrame(frames, s);
                p->workspace_size = kept;
                KdtKorParametersSetWorkspace(p, KdtKorConstraintFramesGetChunk(frames, s), h);
                // No coupling iterations and no secondary input, so each partition is solved on
                // its own.
                KdtKorConstraintFramesSetMaxCouplingIterations(frames, s, 0);
                KdtKorInputSetSecondary(KdtKorConstraintFramesGetInput(frames, s), 0);
            }
            KdtKorStep(frames);
            // Clears the forces that the step used. The next step sets them again.
            KdtWorldResetForces(w);
            for (LokdBodyID b : bodies) {
                KaVector3 v;
                KdtBodyGetLinearVelocity(b, v);
                // The velocity after step n is g h n: -0.1962, then -0.3924.
                EXPECT_NEAR(v[1], g * h * step, 1e-12);
                // Element 13 is the y translation of the centre-of-mass frame: 10 + g h² n(n+1)/2
                // gives 9.996076 after step 1 and 9.988228 after step 2.
                EXPECT_NEAR(b->korBody.comTransform[13], 10.0 + g * h * h * step * (step + 1) / 2, 1e-12);
            }
        }
        KdtWorldDestroy(w);
    }
}

} // namespace test_world_settings
