// Spheres rained into a bin: they land, pile up and settle, and none leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "acceptance_scene.h"

namespace {

using namespace acceptance;
using Zk::ZkPart;

// Sweeps of the iterative solver per step (see rain()).
const int kSweeps = 100;

struct Rain {
    int count = 0, asleep = 0, escaped = 0, nan = 0, warnings = 0;
    bool settled = true;
    double peak = 0, calmest = 0, liveliest = 0, deepest = 0;
};

// 1 000 spheres of 0.1 m radius and 1 kg in ten layers of 10 x 10, 0.5 m
// apart, from 1 m to 5.5 m above a 5 m x 5 m bin (the ground and four walls
// 0.5 m thick and 6 m high), frictionless, stepped for 5 s (the last layer
// lands at about 1 s). The pile counts as settled when, through the fifth
// second, it was asleep or held less than 1e-3 of the peak kinetic energy
// at every step; its deepest contact is the deepest of that second. The
// debug run rains one layer (100 spheres).
//
// The pile is solved by the iterative constraint solver with 100 sweeps:
// through the fifth second 1e-8 to 8e-7 of the peak kinetic energy, 200
// spheres asleep, deepest contact 1.0 mm (1.3 mm at 60 sweeps). At its
// default 20 sweeps the pile's lower layers are not pushed apart in time
// (8.2 mm, one sphere pressed 2 mm into a wall). The standard solver's
// pivoting outgrows its budget on nearly every island of the pile (up to
// 250 rows), and block sweeps finish the forces within their bounds: the
// pile holds 4e-7 to 3e-6 of its peak (6e-3 to 4e-2 J), 100 to 300 spheres
// asleep, deepest contact 1.0 mm.
Rain rain()
{
    Rain out;
    out.count = scaled(1000, 100);
    const double r = 0.1, half = 2.5, wallHeight = 6;
    MessageCount messages;
    Scene s(out.count + 16, 8 * out.count + 64);
    s.useConstraintSolver(Zk::ZkSolverParameters::kIterativeSolver);
    s.universe->getSolverParameters(0)->setConstraintIterativeSolverMaxIteration(kSweeps);
    s.ground();
    s.wall(0.5, 2 * half + 1, wallHeight, -half - 0.25, 0, wallHeight / 2);
    s.wall(0.5, 2 * half + 1, wallHeight, half + 0.25, 0, wallHeight / 2);
    s.wall(2 * half, 0.5, wallHeight, 0, -half - 0.25, wallHeight / 2);
    s.wall(2 * half, 0.5, wallHeight, 0, half + 0.25, wallHeight / 2);

    std::vector<ZkPart *> spheres;
    for (int i = 0; i < out.count; ++i) {
        const int layer = i / 100, k = i % 100;
        // Odd layers shifted by 5 cm, so that spheres do not land on top
        // of one another exactly.
        const double shift = 0.05 * (layer % 2);
        spheres.push_back(s.sphere(r, 1, -2.25 + 0.5 * (k % 10) + shift, -2.25 + 0.5 * (k / 10), 1 + 0.5 * layer));
    }
    for (int n = 1; n <= 500; ++n) {
        s.step();
        double energy = 0;
        out.asleep = 0;
        for (ZkPart *p : spheres) {
            energy += p->getKineticEnergy();
            out.asleep += !p->isDynamicsAwake();
        }
        out.peak = std::fmax(out.peak, energy);
        if (n > 400) {
            out.settled = out.settled && (out.asleep == out.count || energy < 1e-3 * out.peak);
            out.liveliest = std::fmax(out.liveliest, energy);
            out.calmest = n == 401 ? energy : std::fmin(out.calmest, energy);
            for (ZkPart *p : spheres)
                out.deepest = std::fmax(out.deepest, deepestContact(p));
        }
    }
    for (ZkPart *p : spheres) {
        const Zk::ZkVector3 &x = p->getPosition();
        if (!(std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2])))
            ++out.nan;
        else if (std::fabs(x[0]) > half - r + 1e-3 || std::fabs(x[1]) > half - r + 1e-3 || x[2] < r - 5e-3) {
            if (++out.escaped <= 5)
                std::printf("sphere outside the bin at (%.3f, %.3f, %.3f)\n", x[0], x[1], x[2]);
        }
    }
    out.warnings = messages.warnings + messages.fatals;
    std::printf("sphere rain of %d: through the fifth second %d asleep, kinetic energy %.3e to %.3e J (peak "
                "%.3e J); %d outside, %d NaN; deepest contact %.3e m\n",
                out.count, out.asleep, out.calmest, out.liveliest, out.peak, out.escaped, out.nan, out.deepest);
    return out;
}

// The rain is stepped once for both tests.
const Rain &rained()
{
    static const Rain r = rain();
    return r;
}

// The rain settles (all asleep, or its kinetic energy below 1e-3 of its
// peak), none of the spheres leaves the bin and no position is NaN.
TEST(SphereRain, ThousandSpheresSettleInABin)
{
    const Rain &r = rained();
    EXPECT_TRUE(r.settled);
    EXPECT_EQ(r.escaped, 0);
    EXPECT_EQ(r.nan, 0);
    EXPECT_EQ(r.warnings, 0);
}

// The settled pile's deepest contact is at most 5e-3 m (measured 1.0e-3 m
// in release, 0.3e-3 m for the debug run's one layer).
TEST(SphereRain, SettledPileContactsStayShallow)
{
    EXPECT_LE(rained().deepest, 5e-3);
}

} // namespace
