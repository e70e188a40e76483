// The standard solver's direct way for a partition of a few free,
// unbounded rows (a dense Cholesky factor of its own): the forces of the
// band factorisation and the pivoting solver to rounding, and the full
// method whenever the rows are not what the direct way assumes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "korharness.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_directsolve {

using namespace korharness;

namespace {

const double g = 9.81;

// A chain of n links (2 kg, unequal inertia) swinging from a world anchor
// at the origin, its links 0.5 m apart along (1, -1, 0.3) (not normalised),
// each with its own velocity so that the rows carry inertial forces.
struct SwingingChain {
    std::vector<KdtKorBody> links;
    SwingingChain(Partition &p, int n) : links(n)
    {
        for (int i = 0; i < n; ++i) {
            const double s = 0.5 * (i + 0.5);
            InitBody(links[i], 2.0, 0.05, 0.08, 0.11, s, -s, 0.3 * s);
            p.addBody(&links[i]);
        }
        for (int i = 0; i < n; ++i) {
            const double s = 0.5 * i;
            const double anchor[3] = {s, -s, 0.3 * s};
            p.addBallJoint(i, i == 0 ? -1 : i - 1, anchor, 1e-9, 0.2);
        }
        for (int i = 0; i < n; ++i) {
            links[i].linearVelocity[0] = 0.3 * i;
            links[i].linearVelocity[2] = 0.2 - 0.1 * i;
            links[i].angularVelocity[1] = 0.5 + 0.2 * i;
            links[i].angularVelocity[2] = -0.3;
        }
        p.pack();
    }
    // What the world does before each step: gravity alone in the
    // accumulators (a set-up adds the gyroscopic torque to them).
    void applyGravity()
    {
        for (KdtKorBody &b : links) {
            ClearAccumulators(b);
            b.force[1] = -g / b.invMass;
        }
    }
};

// One set-up, coupling pass and solve from cold rows; returns the forces.
std::vector<double> SolveOnce(Partition &p, SwingingChain *chain = nullptr)
{
    if (chain)
        chain->applyGravity();
    for (int r = 0; r < p.input->num_rows; ++r) {
        p.input->lambda[r] = 0.0;
        p.input->lcp_state[r] = kKdtKorLcpFree;
    }
    p.input->lcp_iterations = 0;
    p.setup(p.stable);
    p.stable.resetPasses();
    p.stable.couplingPass();
    p.stable.solve();
    return std::vector<double>(p.input->lambda, p.input->lambda + p.input->num_rows);
}

// The same rows solved the full way: one row's bounds made finite but far
// beyond any force (the solution is the same, every row stays free) keeps
// the partition off the direct way.
std::vector<double> SolveTheFullWay(Partition &p, SwingingChain &chain)
{
    p.input->lo[0] = -1e300;
    p.input->hi[0] = 1e300;
    std::vector<double> x = SolveOnce(p, &chain);
    EXPECT_FALSE(p.stdSolver.solvesDirectly());
    p.stable.finish();
    p.input->lo[0] = -DBL_MAX;
    p.input->hi[0] = DBL_MAX;
    return x;
}

double Largest(const std::vector<double> &x)
{
    double m = 0.0;
    for (double v : x)
        m = std::fmax(m, std::fabs(v));
    return m;
}

} // namespace

// Chains of 1 to 4 links (3 to 12 rows) take the direct way, 5 links (15
// rows) the band; either way the forces are the full method's to rounding
// (1e-12 of the largest), with one LCP iteration counted and every row free.
TEST(DirectSolve, FewFreeRowsGiveTheFullMethodsForces)
{
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        Partition p(0.01);
        SwingingChain chain(p, n);
        const std::vector<double> full = SolveTheFullWay(p, chain);
        const std::vector<double> x = SolveOnce(p, &chain);
        EXPECT_EQ(p.stdSolver.solvesDirectly(), n <= 4);
        EXPECT_EQ(p.input->lcp_iterations, 1);
        for (int r = 0; r < p.input->num_rows; ++r)
            EXPECT_EQ(p.input->lcp_state[r], kKdtKorLcpFree);
        p.stable.finish();
        ASSERT_GT(Largest(full), 1.0);
        for (size_t r = 0; r < x.size(); ++r)
            EXPECT_NEAR(x[r], full[r], 1e-12 * Largest(full)) << "row " << r;
    }
}

// What the direct way does not assume sends the solve to the full method,
// which then gives its own answer: a warm start from a row at a bound, two
// joints that repeat each other without regularisation (A singular), and a
// force that is not finite.
TEST(DirectSolve, RowsItDoesNotFitGoTheFullWay)
{
    {
        // A row held at zero from the last solve stays held: its force is 0
        // and the others solve with it held.
        SCOPED_TRACE("warm start from a row held at zero");
        Partition p(0.01);
        SwingingChain chain(p, 2);
        for (int heldAtZero : {0, 1}) {
            chain.applyGravity();
            p.params.lcp.lcp_warm_start = 1;
            for (int r = 0; r < p.input->num_rows; ++r)
                p.input->lcp_state[r] = kKdtKorLcpFree;
            p.input->lcp_state[4] = heldAtZero ? kKdtKorLcpFixedAtZero : kKdtKorLcpFree;
            p.setup(p.stable);
            EXPECT_TRUE(p.stdSolver.solvesDirectly());
            p.stable.resetPasses();
            p.stable.couplingPass();
            p.stable.solve();
            EXPECT_EQ(p.stdSolver.solvesDirectly(), !heldAtZero);
            if (heldAtZero)
                EXPECT_EQ(p.input->lambda[4], 0.0);
            else
                EXPECT_GT(std::fabs(p.input->lambda[4]), 1e-3);
            p.stable.finish();
        }
    }
    {
        SCOPED_TRACE("a joint packed twice, no regularisation");
        Partition p(0.01);
        KdtKorBody body;
        InitBody(body, 1.0, 0.1, 0.1, 0.1, 0.5, -0.5, 0.0);
        p.addBody(&body);
        ClearAccumulators(body);
        body.force[1] = -g;
        const double anchor[3] = {0.0, 0.0, 0.0};
        p.addBallJoint(0, -1, anchor, 0.0);
        p.addBallJoint(0, -1, anchor, 0.0);
        p.pack();
        const std::vector<double> x = SolveOnce(p);
        EXPECT_FALSE(p.stdSolver.solvesDirectly());
        for (size_t r = 0; r < x.size(); ++r)
            EXPECT_TRUE(std::isfinite(x[r])) << "row " << r;
        p.stable.finish();
    }
    {
        SCOPED_TRACE("a force that is not finite");
        Partition p(0.01);
        SwingingChain chain(p, 2);
        chain.applyGravity();
        chain.links[1].force[0] = NAN;
        const std::vector<double> x = SolveOnce(p);
        EXPECT_FALSE(p.stdSolver.solvesDirectly());
        for (size_t r = 0; r < x.size(); ++r)
            EXPECT_TRUE(std::isfinite(x[r])) << "row " << r;
        p.stable.finish();
    }
}

} // namespace test_directsolve
