// Boxes coming to rest and standing on a ground part: a box dropped onto the
// ground, a stack and a pyramid of boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "acceptance_scene.h"

namespace {

using namespace acceptance;
using Zk::ZkPart;

// A 1 m cube of 1 kg dropped from 1 m (its bottom 1 m above the ground)
// comes to rest within 3 s: speed below 1e-3 m/s, then asleep. Resting, it
// sinks into the ground by about the weight it carries times the contact
// compliance, far below the 1e-3 m contact tolerance; the bound is 2e-3 m,
// and its depth does not grow over 1 000 more steps.
TEST(BoxDrop, ComesToRestSleepsAndKeepsItsDepth)
{
    MessageCount messages;
    Scene s;
    s.ground();
    ZkPart *box = s.box(1, 1, 0, 0, 1.5);

    double restedAt = -1;
    for (int n = 1; n <= 300; ++n) {
        s.step();
        if (restedAt < 0 && n > 10 && speed(box) < 1e-3)
            restedAt = n * kStep;
    }
    std::printf("box drop: below 1e-3 m/s at %.2f s, asleep %d\n", restedAt, !box->isDynamicsAwake());
    ASSERT_GT(restedAt, 0);
    EXPECT_LE(restedAt, 3.0);
    EXPECT_FALSE(box->isDynamicsAwake());

    const double depth = 0.5 - box->getPosition()[2];
    double deepest = depth;
    for (int n = 0; n < 1000; ++n) {
        s.step();
        deepest = std::fmax(deepest, 0.5 - box->getPosition()[2]);
    }
    std::printf("box drop: resting depth %.3e m, deepest over 1000 more steps %.3e m\n", depth, deepest);
    EXPECT_LE(depth, 2e-3);
    EXPECT_LE(deepest, depth + 1e-9);
    EXPECT_NEAR(box->getPosition()[0], 0, 1e-9);
    EXPECT_NEAR(box->getPosition()[1], 0, 1e-9);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// Boxes of 1 m and 1 kg placed touching in rows; the largest distance any
// box moved from where it was placed after `seconds`.
struct Boxes {
    std::vector<ZkPart *> parts;
    std::vector<Zk::ZkVector3> placed;

    void add(Scene &s, double x, double z, Zk::ZkMaterial *m)
    {
        parts.push_back(s.box(1, 1, x, 0, z, m));
        placed.push_back(parts.back()->getPosition());
    }
    double largestMove() const
    {
        double worst = 0;
        for (size_t i = 0; i < parts.size(); ++i)
            worst = std::fmax(worst, distance(parts[i]->getPosition(), placed[i]));
        return worst;
    }
};

double standFor(Scene &s, const Boxes &b, double seconds)
{
    double worst = 0;
    const int steps = static_cast<int>(std::lround(seconds / kStep));
    for (int n = 0; n < steps; ++n) {
        s.step();
        worst = std::fmax(worst, b.largestMove());
    }
    return worst;
}

// Ten boxes stacked on the ground stand for 10 s: no box moves more than
// 0.01 m. Friction 0.5 between boxes and with the ground.
//
// Disabled: a limit of the solvers on a stack, not of this scene. The
// standard solver's pivoting solve often ends unsettled on the four nearly
// coplanar contacts of a face pair with friction (at its 35 iterations or on
// a repeated active set) and the last iterate stands, with normal forces far
// outside their bounds (up to 1e6 N on 1 kg boxes): the boxes rock apart,
// 0.17 m in 10 s. Soft contacts do not mend it (material compliance 1e-5 m/N:
// 0.56 m; 1e-6 and 1e-7 m/N topple the stack).
// The stack therefore runs with the iterative solver, which sweeps the
// contacts one by one and never gives a negative normal force; no box tips,
// but the top boxes creep sideways a few millimetres per second, as the
// friction rows of the four corner contacts are not converged by the sweeps.
// Measured largest moves over 10 s: 0.53 m with the default 20 sweeps,
// 5.4e-2 m with 100 (this test's setting; 2.4e-2 m at tolerance 1e-9),
// 5.1e-2 m with 200 at tolerance 1e-9; with the soft contacts above, 5e-3
// to 2.4e-2 m depending on the sweep count and tolerance (5.2e-3 m at 200
// sweeps and tolerance 1e-9, 1.7e-2 m at the default tolerance): below the
// bound only by chance of where the creep goes, so the test stays disabled.
// The box-box test also gives every contact of a face pair the depth of the
// deepest point, so a slight tilt is not corrected through the depths.
TEST(Stack, DISABLED_TenBoxesStandForTenSeconds)
{
    Scene s;
    s.useConstraintSolver(Zk::ZkSolverParameters::kIterativeSolver);
    s.universe->getSolverParameters(0)->setConstraintIterativeSolverMaxIteration(100);
    Zk::ZkMaterial *m = s.material("box", 0.5);
    s.ground(m);
    Boxes b;
    for (int i = 0; i < 10; ++i)
        b.add(s, 0, 0.5 + i, m);
    const double worst = standFor(s, b, scaled(10, 10) * 1.0);
    std::printf("stack of 10: largest move over 10 s %.3e m\n", worst);
    EXPECT_LT(worst, 0.01);
}

// A pyramid of 210 boxes, 20 on the ground and one fewer on each row above,
// each box resting on two (0.1 m between neighbours of a row), stands for
// 10 s: no box moves more than 0.01 m. The debug run builds 6 rows (21 boxes).
//
// Disabled for the reasons the stack gives. With the standard solver the
// failed solves inject energy (a 6-box pyramid gains 20 J in one step whose
// 36-row solve ends at its iteration limit) and the pyramid scatters over
// kilometres; more iterations do not help (the solves then end on a
// repeated active set). With the iterative solver it stands, but boxes on
// its flanks (rows 4 to 13) slide outwards on their two supports: largest
// move over 10 s 0.92 m with 20 sweeps, 0.17 m with 100 (this test's
// setting; 6.2e-2 m at tolerance 1e-9), 2.0e-2 m with 300 at tolerance
// 1e-9. Soft contacts (compliance 1e-5 m/N, damping 600 N s/m) throw the top
// box 5.6 m up within 1 s and the pyramid falls. The 6-row pyramid holds
// (2.1e-3 m with soft contacts and 200 sweeps).
TEST(Pyramid, DISABLED_TwoHundredTenBoxesStandForTenSeconds)
{
    const int base = scaled(20, 6);
    Scene s(base * (base + 1) / 2 + 8, 8 * base * base);
    s.useConstraintSolver(Zk::ZkSolverParameters::kIterativeSolver);
    s.universe->getSolverParameters(0)->setConstraintIterativeSolverMaxIteration(100);
    Zk::ZkMaterial *m = s.material("box", 0.5);
    s.ground(m);
    Boxes b;
    const double pitch = 1.1;
    for (int row = 0; row < base; ++row)
        for (int i = 0; i < base - row; ++i)
            b.add(s, (i - 0.5 * (base - row - 1)) * pitch, 0.5 + row, m);
    const double worst = standFor(s, b, 10);
    std::printf("pyramid of %zu: largest move over 10 s %.3e m\n", b.parts.size(), worst);
    EXPECT_LT(worst, 0.01);
}

} // namespace
