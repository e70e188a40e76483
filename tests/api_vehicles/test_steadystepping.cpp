#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
// these masses, each wheel needing the traction I a / R² = 15.41 N. The tire's
// traction limit is read from the slip of the step before; it must settle on
// a force that does not flip at the step rate (it alternated between twice
// the need and nothing, and the slip speed between 0 and g sin θ h, giving
// the right mean motion through a slip that flipped every step). After the
// first second each wheel's measured traction changes by less than 5 % from
// one step to the next, with each rigid-ground model, and on soft soil
// (where the soil's motion resistance slows the car: no analytic speed).
TEST_F(SteadyStepping, RollingDownASlopeTheTractionIsSteady)
{
    ZkTireModelParamsFiala fiala;
    ZkTireModelParamsMagicFormula magic;
    ZkTireModelParamsSoftTerrain soft;
    const struct {
        const char *name;
        const ZkTireModelParams *params;
        bool rigid;
    } cases[] = {{"Fiala", &fiala, true}, {"magic formula", &magic, true}, {"soft soil", &soft, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        wheels.clear();
        hinges.clear();
        SetUp();
        build(kRollingCar, *c.params);
        setSlope(10 * kPi / 180);
        std::vector<std::vector<double>> traction(4);
        for (int i = 0; i < 1000; ++i) {
            step();
            for (int w = 0; w < 4; ++w)
                traction[w].push_back(tires[w]->getPreviousTractionForce());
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
        // The tire's longitudinal stiffness lets it creep by a slip of F / Cs
        // at most (1.4e-4 for Fiala): well within 1e-3 of the analytic speed.
        EXPECT_NEAR(chassisVelocityX(), 10 * a, 1e-3 * 10 * a);
        for (int w = 0; w < 4; ++w)
            EXPECT_NEAR(std::fabs(traction[w].back()), I * a / (kRadius * kRadius), 0.01 * I * a / (kRadius * kRadius));
    }
}

// The cart on soft soil, driven then braked.
TEST_F(SteadyStepping, LockedOnSoftSoil)
{
    ZkTireModelParamsSoftTerrain bekker;
    build(kSoilCart, bekker);
    if (std::getenv("ZK_ITERATIVE"))
        universe->getSolverParameters(0)->setConstraintSolver(Zk::ZkSolverParameters::kIterativeSolver);
    for (ZkHinge *h : hinges) {
        h->setMotorParameters(0, 3, 400, 0);
        h->setControl(0, ZkConstraint::kControlMotorized);
    }
    for (int i = 0; i < 100; ++i)
        step();
    for (ZkHinge *h : hinges) {
        h->setLockPosition(0, h->getCoordinateCurrentPosition(0));
        h->setLockMaximumForce(0, 2000);
        h->setControl(0, ZkConstraint::kControlLocked);
    }
    vehicles_fixture::Capture capture;
    double x0 = 0;
    for (int i = 0; i < 200; ++i) {
        step();
        double p[3];
        chassis->getPosition(p);
        if (i == 100)
            x0 = p[0];
        if (i % 20 == 0) {
            double load = 0;
            for (auto &t : tires)
                load += t->getPreviousContactForce()[2];
            std::printf("%d x %.6f v %.6f load %.3f weight %.3f warnings %zu\n", i, p[0], chassisVelocityX(), load,
                        totalMass() * kG, capture.warnings.size());
        }
    }
    double p[3];
    chassis->getPosition(p);
    std::printf("creep %.4g m/s, warnings %zu %s\n", (p[0] - x0) / 1.0, capture.warnings.size(),
                capture.warnings.empty() ? "" : capture.warnings[0].c_str());
}

} // namespace test_steadystepping
