/*
 * Checks the parameter record: a fresh KdtKorParameters holds the solver defaults,
 * KdtKorParametersReset restores them in place, and KdtKorCheckParameterNumbers tests model, LCP
 * solver, CPU resource and linear solver numbers against a table of counts. Each rejected number
 * leaves its own warning in the captured message text.
 */
#include <gtest/gtest.h>

#include <string>

#include "kdtkor/src/kdtkorparameters.h"
#include "solver_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_parameters {

namespace {

TEST(KdtKorParameters, FreshRecordHoldsTheDefaults)
{
    KdtKorParameters p;
    EXPECT_EQ(p.time_step, -1.0);
    EXPECT_EQ(p.max_coupling_iterations, 5);
    EXPECT_EQ(p.stepper_model, 0);
    EXPECT_EQ(p.lcp.lcp_solver, 0);
    EXPECT_EQ(p.lcp.lcp_max_iterations, 35);
    EXPECT_EQ(p.lcp.lcp_strict_iteration, 20);
    EXPECT_EQ(p.lcp.lcp_tolerance, 0.001);
    EXPECT_EQ(p.lcp.lcp_factor, 1.01);
    EXPECT_EQ(p.lcp.lcp_cycle_detection, 1);
    EXPECT_EQ(p.lcp.lcp_warm_start, 0);
    EXPECT_EQ(p.lcp.scale_box_max_iterations, 1);
    EXPECT_EQ(p.lcp.scale_box_tolerance, 9.999999747378752e-05);
    EXPECT_EQ(p.lcp.iterative_max_iterations, 20);
    EXPECT_EQ(p.lcp.iterative_tolerance, 0.0010000000474974513);
    EXPECT_EQ(p.linear_solver, 1);
    EXPECT_EQ(p.constraint_solver, 0);
    EXPECT_EQ(p.cpu_resource, 0);
    EXPECT_EQ(p.workspace, nullptr);
    EXPECT_EQ(p.workspace_size, 0u);
    EXPECT_EQ(p.frame, nullptr);

    p.lcp.lcp_max_iterations = 3;
    p.time_step = 0.01;
    // The copy is changed and then reset, so a reset must restore fields that were set before
    // copying, not only untouched ones.
    KdtKorParameters copy = p;
    EXPECT_EQ(copy.lcp.lcp_max_iterations, 3);
    // Reset returns the record it was given, and a null record returns null.
    EXPECT_EQ(KdtKorParametersReset(&copy), &copy);
    EXPECT_EQ(copy.lcp.lcp_max_iterations, 35);
    EXPECT_EQ(copy.time_step, -1.0);
    EXPECT_EQ(KdtKorParametersReset(nullptr), nullptr);
}

TEST(KdtKorParameters, NumbersOutsideTheTablesAreRejectedEachWithItsWarning)
{
    // By the cases below, stepper models 0 and 1 pass, LCP solver and CPU resource pass only at 0,
    // and linear solver 2 is refused.
    const KdtKorSolverCounts counts = {2, 1, 2};
    struct Case {
        int stepper, lcp, cpu, linear;
        bool ok;
        const char *message;
    } cases[] = {
        {1, 0, 0, 1, true, ""},
        {2, 0, 0, 1, false, "KdtKorStep : no such model number parameters->stepper_model = : 2\n"},
        {-1, 0, 0, 1, false, "KdtKorStep : no such model number parameters->stepper_model = : -1\n"},
        {0, 1, 0, 1, false, "KdtKorStep: no such lcp solver : 1\n"},
        {0, 0, 1, 1, false, "KdtKorStep: no such CPU resource : 1\n"},
        {0, 0, 0, 2, false, "KdtKorStep: no such Linear Solver, see LokdLinearSolver enumeration): 2\n"},
    };
    for (const Case &c : cases) {
        kortest::MessageCapture capture;
        KdtKorParameters p;
        p.stepper_model = c.stepper;
        p.lcp.lcp_solver = c.lcp;
        p.cpu_resource = c.cpu;
        p.linear_solver = c.linear;
        EXPECT_EQ(KdtKorCheckParameterNumbers(&p, &counts), c.ok) << c.message;
        // The whole captured text is compared, so a passing case must warn nothing and a failing
        // one must warn exactly once.
        EXPECT_EQ(kortest::MessageCapture::text(), c.ok ? std::string() : std::string("ZkWarning{12}: ") + c.message);
    }
    // All checks run: every bad number is reported.
    kortest::MessageCapture capture;
    KdtKorParameters p;
    p.stepper_model = 9;
    p.linear_solver = 9;
    // Two bad numbers in one record: both warnings must appear, so the check does not stop at the
    // first failure.
    EXPECT_FALSE(KdtKorCheckParameterNumbers(&p, &counts));
    EXPECT_TRUE(capture.contains("model number"));
    EXPECT_TRUE(capture.contains("Linear Solver"));
    // A null record fails without being read.
    EXPECT_FALSE(KdtKorCheckParameterNumbers(nullptr, &counts));
}

} // namespace

} // namespace test_parameters
