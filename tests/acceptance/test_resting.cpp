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

// Boxes of 1 m and 1 kg placed in rows; the largest distance any box moved
// from where it was placed after `seconds`.
//
// Box contacts come from where two boxes (or a box and the ground) overlap or
// exactly touch: a gap, however small, gives no contact. These scenes build a
// resting stack with its contacts in place: each box sinks kSink into what
// carries it, well inside the 1e-3 m contact tolerance (the solver-bounds
// scenes place them exactly touching as well).
const double kSink = 1e-4; // m

struct Boxes {
    std::vector<ZkPart *> parts;
    std::vector<Zk::ZkVector3> placed;

    // A box in the given row (0 on the ground) at x, sunk kSink into the
    // row below.
    void add(Scene &s, double x, int row, Zk::ZkMaterial *m)
    {
        parts.push_back(s.box(1, 1, x, 0, 0.5 + row - (row + 1) * kSink, m));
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

// Ten boxes stacked on the ground stand for 10 s with the standard solver:
// no box moves more than 0.01 m. Friction 0.5 between boxes and with the
// ground. (Measured: 7.1e-4 m, the settling into the contacts.)
TEST(Stack, TenBoxesStandForTenSeconds)
{
    MessageCount messages;
    Scene s;
    Zk::ZkMaterial *m = s.material("box", 0.5);
    s.ground(m);
    Boxes b;
    for (int i = 0; i < 10; ++i)
        b.add(s, 0, i, m);
    const double worst = standFor(s, b, 10);
    std::printf("stack of 10: largest move over 10 s %.3e m\n", worst);
    EXPECT_LT(worst, 0.01);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// A pyramid of 210 boxes, 20 on the ground and one fewer on each row above,
// each box resting on two (0.1 m between neighbours of a row), stands for
// 10 s with the standard solver: no box moves more than 0.01 m (measured:
// 1.7e-3 m). The debug run builds 6 rows (21 boxes).
TEST(Pyramid, TwoHundredTenBoxesStandForTenSeconds)
{
    const int base = scaled(20, 6);
    Scene s(base * (base + 1) / 2 + 8, 8 * base * base);
    MessageCount messages;
    Zk::ZkMaterial *m = s.material("box", 0.5);
    s.ground(m);
    Boxes b;
    const double pitch = 1.1;
    for (int row = 0; row < base; ++row)
        for (int i = 0; i < base - row; ++i)
            b.add(s, (i - 0.5 * (base - row - 1)) * pitch, row, m);
    const double worst = standFor(s, b, 10);
    std::printf("pyramid of %zu: largest move over 10 s %.3e m\n", b.parts.size(), worst);
    EXPECT_LT(worst, 0.01);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

} // namespace
