#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "api/simulation/zksolverparameters.h"
#include "api/vehicles/zktiremodelparamsfiala.h"
#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "api/vehicles/zktiremodelparamssoftterrain.h"
#include "car_scene.h"
#include "vehicles_fixture.h"

namespace test_steadystepping {

using namespace Zk;
using car_scene::CarScene;
using car_scene::CarSpec;
using car_scene::kG;
using car_scene::kPi;
using car_scene::kRadius;

// A 300 kg chassis on four 20 kg wheels (uniform cylinders, I = m R² / 2).
const CarSpec kRollingCar = {300, {2.0, 1.0, 0.3}, 20, 0.2, {1.0, 0.7}, 0.3};
// The cart of the soft-soil example: 200 kg on four 20 kg wheels 0.1 m wide.
const CarSpec kSoilCart = {200, {1.0, 0.6, 0.2}, 20, 0.1, {0.6, 0.5}, 0.3};

struct RollingCase {
    const char *name;
    const ZkTireModelParams *params;
};

struct SteadyStepping : CarScene {};

// Rolling without sliding down a plane of slope θ, a car of total mass M whose
// four wheels each have the moment of inertia I about their axle accelerates
// at a = g sin θ · M / (M + 4 I / R²): 15.4125 m/s after 10 s at 10° for
// these masses, each wheel needing the traction I a / R² = 15.41 N. The
// tire's traction is read from the slip of the step before; it must settle
// on a force that does not flip at the step rate (it alternated between
// twice the need and nothing, and the slip speed between 0 and g sin θ h,
// giving the right mean motion through a slip that flipped every step).
// After the first second each wheel's measured traction changes by less than
// 5 % from one step to the next, with Fiala and the magic formula on rigid
// ground and on soft soil (where the soil's motion resistance slows the car:
// no analytic speed). On rigid ground the traction is the model's at the
// slip read (Fiala, below its critical slip: Cs s), within 1 % of the need.
TEST_F(SteadyStepping, RollingDownASlopeTheTractionIsSteady)
{
    ZkTireModelParamsFiala fiala;
    ZkTireModelParamsMagicFormula magic;
    ZkTireModelParamsSoftTerrain soft;
    // Down the slope along +x, and along -x (the contact's longitudinal axis
    // then points against the travel); and with the subscribers given the
    // wheel axis turned round (their contact frame then turns its
    // longitudinal and vertical axes round: Fiala, whose slip is made of
    // speed magnitudes, reads the same slip).
    const struct {
        const char *name;
        const ZkTireModelParams *params;
        bool rigid;
        double sense;
        bool axisReversed;
    } cases[] = {{"Fiala", &fiala, true, 1, false},
                 {"magic formula", &magic, true, 1, false},
                 {"Fiala, rolling towards -x", &fiala, true, -1, false},
                 {"magic formula, rolling towards -x", &magic, true, -1, false},
                 {"Fiala, axis turned round", &fiala, true, 1, true},
                 {"Fiala, axis turned round, rolling towards -x", &fiala, true, -1, true},
                 {"soft soil", &soft, false, 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        wheels.clear();
        hinges.clear();
        SetUp();
        build(kRollingCar, *c.params, c.axisReversed);
        setSlope(c.sense * 10 * kPi / 180);
        ground->setPosition(c.sense * 150, 0, -0.5); // 77 m of travel in 10 s
        std::vector<std::vector<double>> traction(4), slip(4);
        for (int i = 0; i < 1000; ++i) {
            step();
            for (int w = 0; w < 4; ++w) {
                traction[w].push_back(tires[w]->getPreviousTractionForce());
                slip[w].push_back(tires[w]->getSlip());
            }
        }
        double worst = 0;
        for (int w = 0; w < 4; ++w)
            for (size_t k = 101; k < traction[w].size(); ++k) {
                ASSERT_GT(std::fabs(traction[w][k - 1]), 1.0) << "wheel " << w << " step " << k;
                worst = std::max(worst, std::fabs(traction[w][k] - traction[w][k - 1]) / std::fabs(traction[w][k - 1]));
            }
        EXPECT_LT(worst, 0.05);
        if (!c.rigid)
            continue;
        const double M = totalMass(), I = 0.5 * wheels[0]->getMass() * kRadius * kRadius;
        const double a = kG * std::sin(10 * kPi / 180) * M / (M + 4 * I / (kRadius * kRadius));
        EXPECT_NEAR(10 * a, 15.4125, 1e-4);
        // The wheels creep at the slip s that gives the traction (Fiala
        // 1.4e-4, the magic formula 1.5e-3 from its shifted curve), so their
        // rims run at (1 - s) of the car's speed and hold that much less of
        // the energy: the car runs faster than pure rolling by at most
        // s · 4 I / R² / (M + 4 I / R²) = 1.4e-4 of its speed.
        EXPECT_NEAR(c.sense * chassisVelocityX(), 10 * a, 3e-4 * 10 * a);
        for (int w = 0; w < 4; ++w) {
            EXPECT_NEAR(std::fabs(traction[w].back()), I * a / (kRadius * kRadius), 0.01 * I * a / (kRadius * kRadius));
            if (c.params == &fiala) {
                EXPECT_NEAR(std::fabs(traction[w].back()), fiala.longitudinalStiffness * slip[w].back(),
                            0.01 * std::fabs(traction[w].back()));
            }
        }
    }
}

// The cart of the soft-soil example driven at 3 rad/s (400 N m) for 1 s,
// then its hinges locked with 2 000 N m, with each solver: the most ordinary
// scene of a braked vehicle on soil. The pivoting solve stopped at its
// iteration limit on most steps after the lock: each traction row, kept at
// zero sliding speed whenever its limit allowed, and the soil resistance
// motor held the same motion of the resting wheel with box limits, so that
// the solve had a whole segment of equally good splits of the force between
// them to cycle through. The traction rows' secant slip makes the split
// unique. Over the second second after the lock the cart stays where it
// stopped (creep at most 1 mm/s), the wheel loads sum to the weight within
// 1 % at every step, and the debug configuration's solver report never
// comes.
TEST_F(SteadyStepping, CartLockedOnSoftSoilStaysWithoutSolverReports)
{
    const char *const kSolverLimit = "cycle detect LCP solver: maximum iteration exceeded";
    for (const auto solver : {Zk::ZkSolverParameters::kStdSolver, Zk::ZkSolverParameters::kIterativeSolver}) {
        SCOPED_TRACE(solver == Zk::ZkSolverParameters::kStdSolver ? "standard solver" : "iterative solver");
        TearDown();
        wheels.clear();
        hinges.clear();
        SetUp();
        ZkTireModelParamsSoftTerrain bekker;
        build(kSoilCart, bekker);
        universe->getSolverParameters(0)->setConstraintSolver(solver);
        for (ZkHinge *h : hinges) {
            h->setMotorParameters(0, 3, 400, 0);
            h->setControl(0, ZkConstraint::kControlMotorized);
        }
        for (int i = 0; i < 100; ++i)
            step();
        ASSERT_GT(std::fabs(chassisVelocityX()), 0.5); // driven at about 3 rad/s × 0.3 m
        for (ZkHinge *h : hinges) {
            h->setLockPosition(0, h->getCoordinateCurrentPosition(0));
            h->setLockMaximumForce(0, 2000);
            h->setControl(0, ZkConstraint::kControlLocked);
        }
        vehicles_fixture::Capture capture;
        const double weight = totalMass() * kG;
        double x0 = 0, worstLoad = 0;
        for (int i = 0; i < 200; ++i) {
            step();
            if (i == 99)
                x0 = chassis->getPosition()[0];
            if (i >= 100) {
                double load = 0;
                for (auto &t : tires)
                    load += t->getPreviousContactForce()[2];
                worstLoad = std::max(worstLoad, std::fabs(load - weight) / weight);
            }
        }
        EXPECT_EQ(constraint_fixture::Capture::count(capture.warnings, kSolverLimit), 0)
            << (capture.warnings.empty() ? "" : capture.warnings[0]);
        EXPECT_LE(std::fabs(chassis->getPosition()[0] - x0) / 1.0, 1e-3); // m/s over the last second
        EXPECT_LT(worstLoad, 0.01);
    }
}

} // namespace test_steadystepping
