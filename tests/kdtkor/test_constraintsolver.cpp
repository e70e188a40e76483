// The standard and iterative constraint solvers on small packed partitions:
// agreement with each other, statics of a chain, and friction bounds that
// follow the normal force.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "korharness.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_constraintsolver {

using namespace korharness;

namespace {

const double g = 9.81;

// A chain of n unit-mass links hanging from a world anchor at the origin
// along `dir` (unit), links `spacing` apart, joined at the midpoints.
struct Chain {
    std::vector<KdtKorBody> links;
    Chain(Partition &p, int n, const double dir[3], double spacing) : links(n) {
        for (int i = 0; i < n; ++i) {
            const double s = spacing * (i + 0.5);
            InitBody(links[i], 1.0, 0.05, 0.05, 0.05, s * dir[0], s * dir[1], s * dir[2]);
            p.addBody(&links[i]);
        }
        for (int i = 0; i < n; ++i) {
            const double s = spacing * i;
            const double anchor[3] = {s * dir[0], s * dir[1], s * dir[2]};
            p.addBallJoint(i, i == 0 ? -1 : i - 1, anchor);
        }
        p.pack();
    }
    void applyGravity() {
        for (KdtKorBody &b : links) {
            ClearAccumulators(b);
            b.force[1] = -g / b.invMass;
        }
    }
};

// Sets the partition up and runs one coupling pass and solve.
void SolveOnce(Partition &p, bool iterative) {
    for (int r = 0; r < p.input->num_rows; ++r) {
        p.input->lambda[r] = 0.0;
        p.input->lcp_state[r] = 0;
    }
    p.setup(p.stable, iterative);
    p.stable.resetPasses();
    p.stable.couplingPass();
    p.stable.solve();
}

}  // namespace

TEST(ConstraintSolvers, StandardAndIterativeAgreeOnAFrictionlessChain) {
    const double dir[3] = {std::sqrt(0.5), -std::sqrt(0.5), 0.0};
    Partition p(0.01);
    Chain chain(p, 6, dir, 0.5);
    chain.applyGravity();
    // A swing in progress, so the rows carry centripetal and inertial forces.
    for (size_t i = 0; i < chain.links.size(); ++i) {
        chain.links[i].linearVelocity[0] = 0.3 * (double)i;
        chain.links[i].linearVelocity[2] = 0.2;
        chain.links[i].angularVelocity[1] = 0.5;
    }
    p.params.lcp.iterative_max_iterations = 2000;
    p.params.lcp.iterative_tolerance = 1e-12;

    SolveOnce(p, false);
    const std::vector<double> standard(p.input->lambda, p.input->lambda + p.input->num_rows);
    EXPECT_EQ(p.input->scale_box_iterations, 0);  // no friction rows: one LCP solve
    p.stable.finish();
    SolveOnce(p, true);
    const std::vector<double> iterative(p.input->lambda, p.input->lambda + p.input->num_rows);
    EXPECT_GT(p.itrSolver.getSweeps(), 1);
    p.stable.finish();

    double largest = 0.0;
    for (double v : standard) largest = std::fmax(largest, std::fabs(v));
    ASSERT_GT(largest, 1.0);
    for (size_t r = 0; r < standard.size(); ++r)
        EXPECT_NEAR(iterative[r], standard[r], 1e-3 * largest) << "row " << r;
}

TEST(ConstraintSolvers, HangingChainCarriesTheWeightBelowEachJoint) {
    // At rest, joint k holds up the n - k links below it: f_y = (n - k) m g.
    const double down[3] = {0.0, -1.0, 0.0};
    for (bool iterative : {false, true}) {
        Partition p(0.01);
        Chain chain(p, 4, down, 0.5);
        chain.applyGravity();
        p.params.lcp.iterative_max_iterations = 2000;
        p.params.lcp.iterative_tolerance = 1e-12;
        SolveOnce(p, iterative);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(p.input->lambda[3 * k + 1], (4 - k) * g, 1e-6) << iterative << " joint " << k;
            EXPECT_NEAR(p.input->lambda[3 * k], 0.0, 1e-6);
        }
        p.stable.finish();
    }
}

TEST(ConstraintSolvers, IterativeSolverMakesAtLeastOneSweep) {
    const double down[3] = {0.0, -1.0, 0.0};
    Partition p(0.01);
    Chain chain(p, 3, down, 0.5);
    chain.applyGravity();
    p.params.lcp.iterative_max_iterations = 0;
    SolveOnce(p, true);
    EXPECT_EQ(p.itrSolver.getSweeps(), 1);
    EXPECT_EQ(p.params.lcp.lcp_warm_start, 0);
    p.stable.finish();
}

TEST(ConstraintSolvers, FrictionBoundsFollowTheNormalForce) {
    // A 2 kg block at rest on the ground (mu = 0.5), pushed along x. The first
    // solve has unbounded friction rows; the re-solve bounds them by
    // mu f_n = 0.5 * 2 g. A push below that sticks, a larger one slides.
    struct Case {
        double push;
        int scaleBoxIterations;
        double friction;
    } cases[] = {
        {4.0, 1, -4.0},            // sticks: friction balances the push
        {30.0, 1, -0.5 * 2.0 * g}, // slides: friction at its Coulomb bound
        {30.0, 0, -30.0},          // no re-solve: the unbounded first answer stands
    };
    for (const Case &c : cases) {
        for (bool iterative : {false, true}) {
            KdtKorBody block;
            InitBody(block, 2.0, 0.1, 0.1, 0.1);
            Partition p(0.01);
            p.addBody(&block);
            p.addContact(0, 0.5);
            p.pack();
            p.params.lcp.scale_box_max_iterations = c.scaleBoxIterations;
            ClearAccumulators(block);
            block.force[0] = c.push;
            block.force[1] = -2.0 * g;
            if (iterative && c.scaleBoxIterations == 0) p.input->scaled_box_rows = 0;
            SolveOnce(p, iterative);
            EXPECT_NEAR(p.input->lambda[0], 2.0 * g, 1e-6) << c.push << " " << iterative;
            EXPECT_NEAR(p.input->lambda[1], c.friction, 1e-6) << c.push << " " << iterative;
            EXPECT_NEAR(p.input->lambda[2], 0.0, 1e-6);
            if (!iterative) {
                EXPECT_EQ(p.input->scale_box_iterations, c.scaleBoxIterations);
                // Two LCP solves when re-solving, each of at least one iteration.
                EXPECT_GE(p.input->lcp_iterations, 1 + c.scaleBoxIterations);
            }
            p.stable.finish();
        }
    }
}

TEST(ConstraintSolvers, SlidingBlockDeceleratesAtMuG) {
    // Kinetic friction on a block sliding at 1 m/s: v drops by mu g h per step.
    const double h = 0.01, mu = 0.4;
    KdtKorBody block;
    InitBody(block, 1.0, 0.1, 0.1, 0.1);
    block.linearVelocity[0] = 1.0;
    Partition p(h);
    p.addBody(&block);
    p.addContact(0, mu);
    p.pack();
    for (int n = 1; n <= 20; ++n) {
        ClearAccumulators(block);
        block.force[1] = -g;
        for (int r = 0; r < 3; ++r) {  // the packing's fresh bounds each step
            p.input->lo[r] = r == 0 ? 0.0 : -kInf;
            p.input->hi[r] = kInf;
        }
        p.step();
        EXPECT_NEAR(block.linearVelocity[0], 1.0 - mu * g * h * n, 1e-6) << n;
        EXPECT_NEAR(block.linearVelocity[1], 0.0, 1e-9);
    }
}

TEST(ConstraintSolvers, IterativeResidualIsZeroForARowHeldAtItsOnlyBound) {
    // A row bounded above only (hi = 1) that a 10 N pull drives to its bound:
    // lambda = 1 with w = A lambda - rhs = 1 - 10 < 0 is a solution, so its
    // complementarity residual must vanish.
    KdtKorBody body;
    InitBody(body, 1.0, 0.1, 0.1, 0.1);
    Partition p(0.01);
    p.addBody(&body);
    Partition::Constraint c;
    c.a = 0;
    c.b = -1;
    c.mu = 0.0;
    Partition::Row row = {};
    row.J[0][0] = 1.0;
    row.lo = -kInf;
    row.hi = 1.0;
    c.rows.push_back(row);
    c.normalOffset.push_back(-1);
    p.constraints.push_back(c);
    p.pack();
    ClearAccumulators(body);
    body.force[0] = -10.0;
    p.params.lcp.iterative_tolerance = 1e-9;
    SolveOnce(p, true);
    EXPECT_EQ(p.input->lambda[0], 1.0);
    EXPECT_NEAR(p.itrSolver.getResidual(), 0.0, 1e-12);
    EXPECT_EQ(p.itrSolver.getSweeps(), 1);
    p.stable.finish();
}

// The last LCP call's result and forces (an LCP function that records what
// the pivoting solve returned before the standard solver repairs it).
struct LastLcp {
    int result = 0;
    std::vector<double> x;
};
LastLcp lastLcp;
int RecordingLcp(LCPMatrix *A, KaReal *x, const KaReal *b, const KaReal *lo, const KaReal *hi, int *state,
                 const KdtKorLcpParameters *lcp, MemoryHandler *memory) {
    lastLcp.result = KdtKorCycleDetectLcp(A, x, b, lo, hi, state, lcp, memory);
    lastLcp.x.assign(x, x + A->size());
    return lastLcp.result;
}

// A pivoting solve cut short (one iteration, no friction re-solve) on a box
// held by four coincident ground contacts and pulled up, straight or
// sideways: its first iterate holds negative normal forces. The standard
// solver returns forces within their bounds whose residual is no larger
// than that of the failed iterate clamped into the bounds, and the negative
// count still reaches the statistics.
TEST(ConstraintSolvers, AFailedPivotingSolveReturnsForcesWithinTheirBounds) {
    const struct {
        double fx, fy;
    } pushes[] = {{0.0, 30.0}, {20.0, 30.0}, {-5.0, 2.0 * g}};
    for (const auto &push : pushes) {
        SCOPED_TRACE(push.fx);
        KdtKorBody box;
        InitBody(box, 1.0, 0.1, 0.1, 0.1);
        Partition p(0.01);
        p.addBody(&box);
        for (int k = 0; k < 4; ++k) p.addContact(0, 0.5);
        p.pack();
        p.params.lcp.lcp_max_iterations = 1;
        p.params.lcp.scale_box_max_iterations = 0;
        ClearAccumulators(box);
        box.force[0] = push.fx;
        box.force[1] = push.fy;
        KdtKorInput &in = *p.input;
        for (int r = 0; r < in.num_rows; ++r) {
            in.lambda[r] = 0.0;
            in.lcp_state[r] = 0;
        }
        p.stable.setup((int)p.bodies.size(), p.input, &p.params, p.bodies.data(), RecordingLcp, &p.matrix,
                       &p.stdSolver, &p.pool);
        p.stable.resetPasses();
        p.stable.couplingPass();
        p.stable.solve();

        ASSERT_EQ(lastLcp.result, -1);
        EXPECT_EQ(in.lcp_iterations, -1);
        bool outside = false;
        for (int r = 0; r < in.num_rows; ++r) outside = outside || lastLcp.x[r] < in.lo[r];
        EXPECT_TRUE(outside);
        const int n = in.num_rows;
        std::vector<double> clamped(n), w(n), bodyForce(8 * 4);
        for (int r = 0; r < n; ++r) {
            EXPECT_GE(in.lambda[r], in.lo[r]) << r;
            EXPECT_LE(in.lambda[r], in.hi[r]) << r;
            clamped[r] = std::fmin(std::fmax(lastLcp.x[r], in.lo[r]), in.hi[r]);
        }
        const double repaired = p.stdSolver.residual(in.lambda, w.data(), bodyForce.data());
        const double start = p.stdSolver.residual(clamped.data(), w.data(), bodyForce.data());
        EXPECT_LE(repaired, start);
        p.stable.finish();
    }
}

// The iterative solver's sweep is block Gauss-Seidel with the boxed Keller
// block solve: every constraint's b = rhs - J M^-1 (the forces of the other
// constraints on its bodies), its own matrix diag(epsilon) + J M^-1 J^T, its
// friction rows re-solved with bounds from the normal force, the forces put
// back at once. Written out here plainly over the packed input, it must give
// the solver's forces after the same sweeps (to rounding: the solver solves
// its three-row blocks directly), on a partition with
// every kind of block: three-row contacts with the ground and between two
// bodies, a frictionless one (its friction rows held at 0), a lone normal
// row between two bodies and a joint.
TEST(ConstraintSolvers, IterativeSweepsAreBlockGaussSeidelWithTheBoxedKellerSolve) {
    KdtKorBody bodies[3];
    InitBody(bodies[0], 1.0, 0.2, 0.3, 0.25, 0.0, 0.5, 0.0);
    InitBody(bodies[1], 2.0, 0.4, 0.5, 0.45, 0.1, 1.5, 0.05);
    InitBody(bodies[2], 0.5, 0.1, 0.15, 0.12, -0.2, 2.4, 0.1);
    Partition p(0.01);
    for (KdtKorBody &b : bodies) p.addBody(&b);
    p.addContact(0, 0.5);
    // Contact of body 0 (below) and body 1 at (0.05, 1, 0.02): normal +y on
    // body 1, friction along x and z, with lever arms.
    auto pairContact = [&p](int a, int b, int rows, double mu) {
        Partition::Constraint c;
        c.a = a;
        c.b = b;
        c.mu = mu;
        const double arm[2][3] = {{0.05, 0.5, 0.02}, {-0.05, -0.5, -0.03}};
        for (int k = 0; k < rows; ++k) {
            Partition::Row row = {};
            const int axis = k == 0 ? 1 : (k == 1 ? 0 : 2);
            for (int s = 0; s < 2; ++s) {
                const double sign = s == 0 ? -1.0 : 1.0;
                double d[3] = {0.0, 0.0, 0.0};
                d[axis] = sign;
                row.J[s][0] = d[0];
                row.J[s][1] = d[1];
                row.J[s][2] = d[2];
                // (r x d): the angular part of a point's velocity along d.
                row.J[s][3] = arm[s][1] * d[2] - arm[s][2] * d[1];
                row.J[s][4] = arm[s][2] * d[0] - arm[s][0] * d[2];
                row.J[s][5] = arm[s][0] * d[1] - arm[s][1] * d[0];
            }
            row.lo = k == 0 ? 0.0 : -kInf;
            row.hi = kInf;
            row.eps = 1e-6;
            row.xi = k == 0 ? -0.002 : 0.0;
            row.gamma = 0.2;
            c.rows.push_back(row);
            c.normalOffset.push_back(k == 0 ? -1 : k);
        }
        p.constraints.push_back(c);
    };
    pairContact(0, 1, 3, 0.4);
    pairContact(1, 2, 1, 0.0);
    pairContact(2, 0, 3, 0.0);
    // A lone normal row against the world, and one whose constraint lists
    // body 1 twice (its two blocks' forces come out of one record in turn).
    pairContact(2, -1, 1, 0.0);
    pairContact(1, 1, 1, 0.0);
    // A friction coefficient that is not finite: its rows' bounds are
    // overridden as the pivoting solver overrides them.
    pairContact(0, 2, 3, HUGE_VAL);
    const double joint[3] = {-0.1, 1.0, 0.0};
    p.addBallJoint(0, 2, joint, 1e-7);
    p.pack();
    std::vector<double> lo(p.input->lo, p.input->lo + p.input->num_rows);
    std::vector<double> hi(p.input->hi, p.input->hi + p.input->num_rows);
    for (int i = 0; i < 3; ++i) {
        ClearAccumulators(bodies[i]);
        bodies[i].force[1] = -g / bodies[i].invMass;
        bodies[i].force[0] = 3.0 * (i + 1);
        bodies[i].torque[2] = 0.5 * i;
    }
    p.params.lcp.iterative_max_iterations = 4;
    p.params.lcp.iterative_tolerance = 0.0;
    SolveOnce(p, true);
    ASSERT_EQ(p.itrSolver.getSweeps(), 5);

    const KdtKorInput &in = *p.input;
    const int rows = in.num_rows;
    std::vector<double> lambda(rows, 0.0), f(8 * 3, 0.0), own(8 * in.num_blocks, 0.0);
    std::vector<int> state(rows, 0);
    KdtKorLcpParameters lcp = p.params.lcp;
    for (int sweep = 0; sweep < 5; ++sweep) {
        for (int c = 0; c < in.num_constraints; ++c) {
            const int first = in.constraint_first_block[c], n = in.block_rows[first];
            const int r = in.block_first_row[first];
            double b[16];
            for (int i = 0; i < n; ++i) b[i] = in.rhs[r + i];
            for (int k = first; k < first + in.constraint_block_count[c]; ++k) {
                double *fb = &f[8 * in.block_body_index[k]];
                for (int j = 0; j < 8; ++j) fb[j] -= own[8 * k + j];
                for (int i = 0; i < n; ++i) {
                    const double *u = in.block_inv_mass_jacobian[k] + 6 * i;
                    b[i] -= u[0] * fb[0] + u[1] * fb[1] + u[2] * fb[2] + u[3] * fb[4] + u[4] * fb[5] + u[5] * fb[6];
                }
            }
            smv_matrix m;
            m.allocate(n);
            m.calcJinvMJTBlock(&in, c);
            bool joint = true;
            for (int i = 0; i < n; ++i) joint = joint && lo[r + i] <= -kInf && hi[r + i] >= kInf;
            if (joint) {
                m.factorize();
                for (int i = 0; i < n; ++i) lambda[r + i] = b[i];
                m.solve(&lambda[r], 1);
            } else {
                KdtKorBoxedKeller(&m, &lambda[r], b, &lo[r], &hi[r], &state[r], &lcp, nullptr);
                if (n > 1 && in.normal_offset[r + 1] != -1) {
                    KdtKorOverrideInfiniteValues(n, &lambda[r], &lo[r], &hi[r], &state[r], in.normal_offset + r,
                                                 in.friction_coefficient + r, in.cohesion + r);
                    KdtKorBoxedKeller(&m, &lambda[r], b, &lo[r], &hi[r], &state[r], &lcp, nullptr);
                }
            }
            for (int k = first; k < first + in.constraint_block_count[c]; ++k) {
                double *o = &own[8 * k];
                for (int j = 0; j < 8; ++j) o[j] = 0.0;
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < 3; ++j) {
                        o[j] += in.block_jacobian[k][6 * i + j] * lambda[r + i];
                        o[4 + j] += in.block_jacobian[k][6 * i + 3 + j] * lambda[r + i];
                    }
                double *fb = &f[8 * in.block_body_index[k]];
                for (int j = 0; j < 8; ++j) fb[j] += o[j];
            }
        }
    }
    // The residual after the last sweep: w = J M^-1 (total force) - rhs per
    // row, and the norm of the rows' natural residuals.
    double sum = 0.0;
    for (int c = 0; c < in.num_constraints; ++c) {
        const int first = in.constraint_first_block[c], n = in.block_rows[first];
        const int r = in.block_first_row[first];
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int k = first; k < first + in.constraint_block_count[c]; ++k) {
                const double *u = in.block_inv_mass_jacobian[k] + 6 * i;
                const double *fb = &f[8 * in.block_body_index[k]];
                s += u[0] * fb[0] + u[1] * fb[1] + u[2] * fb[2] + u[3] * fb[4] + u[4] * fb[5] + u[5] * fb[6];
            }
            const double w = s - in.rhs[r + i], l = lambda[r + i];
            const bool below = lo[r + i] > -kInf, above = hi[r + i] < kInf;
            double e = w;
            if (above && !below) e = std::max(w, l - hi[r + i]);
            else if (below && !above) e = std::min(w, l - lo[r + i]);
            else if (below && above) e = std::max(std::min(l - lo[r + i], w), l - hi[r + i]);
            sum += e * e;
        }
    }
    // The solver's three-row blocks take the direct solve, which gives the
    // Keller forces to rounding: the residual, the forces, and the friction
    // bounds taken from them, agree to rounding.
    EXPECT_NEAR(p.itrSolver.getResidual(), std::sqrt(sum), 1e-9 * std::sqrt(sum) + 1e-12);
    double largest = 0.0;
    for (int r = 0; r < rows; ++r) largest = std::fmax(largest, std::fabs(lambda[r]));
    for (int r = 0; r < rows; ++r) {
        EXPECT_NEAR(in.lambda[r], lambda[r], 1e-12 * largest) << "row " << r;
        EXPECT_NEAR(in.lo[r], lo[r], 1e-12 * largest) << "row " << r;
    }
    EXPECT_GT(largest, 1.0);
    p.stable.finish();
}

// A lattice of side^3 unit point masses resting on the ground and on each
// other, every neighbour pair touching through a contact of three rows
// (normal >= 0 along the axis joining them, two friction rows at mu 0.5),
// under gravity. A small lattice is pivoted as always; a large one (8^3:
// its band factor over the budget, a deep pile's) is handed to the block
// sweeps without a factorisation. Either way every force ends within its
// bounds and the residual lies below that of no forces at all.
TEST(ConstraintSolvers, APileIslandOverTheFactorBudgetEndsWithForcesWithinTheirBounds) {
    for (const int side : {3, 8}) {
        SCOPED_TRACE(side);
        const int nb = side * side * side;
        std::vector<KdtKorBody> bodies(nb);
        Partition p(0.01, size_t(96) << 20);
        auto index = [side](int x, int y, int z) { return (y * side + z) * side + x; };
        for (int y = 0; y < side; ++y)
            for (int z = 0; z < side; ++z)
                for (int x = 0; x < side; ++x) {
                    KdtKorBody &b = bodies[index(x, y, z)];
                    InitBody(b, 1.0, 0.004, 0.004, 0.004, 0.2 * x, 0.1 + 0.2 * y, 0.2 * z);
                    p.addBody(&b);
                }
        // Contact of a with b (-1: the ground) whose normal, pushing a away
        // from b, lies along `axis`.
        auto touch = [&p](int a, int b, int axis) {
            Partition::Constraint c;
            c.a = a;
            c.b = b;
            c.mu = 0.5;
            for (int k = 0; k < 3; ++k) {
                Partition::Row row = {};
                const int along = (axis + k) % 3;
                row.J[0][along] = 1.0;
                if (b >= 0) row.J[1][along] = -1.0;
                row.lo = k == 0 ? 0.0 : -kInf;
                row.hi = kInf;
                row.eps = 1e-9;
                c.rows.push_back(row);
                c.normalOffset.push_back(k == 0 ? -1 : k);
            }
            p.constraints.push_back(c);
        };
        for (int y = 0; y < side; ++y)
            for (int z = 0; z < side; ++z)
                for (int x = 0; x < side; ++x) {
                    const int a = index(x, y, z);
                    touch(a, y > 0 ? index(x, y - 1, z) : -1, 1);
                    if (x > 0) touch(a, index(x - 1, y, z), 0);
                    if (z > 0) touch(a, index(x, y, z - 1), 2);
                }
        p.pack();
        for (KdtKorBody &b : bodies) {
            ClearAccumulators(b);
            b.force[1] = -g;
        }
        KdtKorInput &in = *p.input;
        for (int r = 0; r < in.num_rows; ++r) {
            in.lambda[r] = 0.0;
            in.lcp_state[r] = 0;
        }
        p.stable.setup(nb, p.input, &p.params, p.bodies.data(), KdtKorCycleDetectLcp, &p.matrix, &p.stdSolver,
                       &p.pool);
        p.stable.resetPasses();
        p.stable.couplingPass();
        p.stable.solve();
        EXPECT_EQ(p.stdSolver.handsOver(), side == 8);
        const int n = in.num_rows;
        for (int r = 0; r < n; ++r) {
            ASSERT_TRUE(std::isfinite(in.lambda[r])) << r;
            ASSERT_GE(in.lambda[r], in.lo[r]) << r;
            ASSERT_LE(in.lambda[r], in.hi[r]) << r;
        }
        std::vector<double> zero(n, 0.0), w(n), bodyForce(8 * nb);
        const double solved = p.stdSolver.residual(in.lambda, w.data(), bodyForce.data());
        const double none = p.stdSolver.residual(zero.data(), w.data(), bodyForce.data());
        EXPECT_LT(solved, 0.1 * none);
        p.stable.finish();
    }
}

} // namespace test_constraintsolver
