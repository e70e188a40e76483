#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fluid_fixture.h"

namespace test_sphere_fluid_force {

using namespace Zk;
using namespace fluid_fixture;

// One call of the sphere function on a part at the origin (mass 1000 kg,
// radius R), with a recording subscriber that keeps what it saw.
struct SphereForceTest : FluidScene {
    std::vector<RecordingSub::Call> log;
    ProbePlanar *water = nullptr;
    ZkPart *ball = nullptr;
    ZkCollisionGeometry *geom = nullptr;

    void make(double R, double level)
    {
        water = new ProbePlanar(level);
        water->setSubscriber(new RecordingSub(&log, false));
        universe->addFluidState(water);
        ball = addSphere(R, 1000.0, 0, 0, 0);
        geom = ball->getCollisionGeometry(0);
    }
    const RecordingSub::Call &once()
    {
        log.clear();
        water->densityProbes.clear();
        EXPECT_TRUE(ZkAddSphereFluidInteractionForce(geom, water));
        EXPECT_EQ(log.size(), 1u);
        return log.back();
    }
};

TEST_F(SphereForceTest, FullySubmergedBuoyancyIsTheWholeSphere)
{
    make(1.0, 5.0);
    const RecordingSub::Call &c = once();
    EXPECT_NEAR(c.force[2], 41050.14, 0.005); // 1000 x 9.8 x 4 pi / 3
    EXPECT_NEAR(c.force[0], 0.0, 1e-12);
    EXPECT_NEAR(c.torque.length(), 0.0, 1e-9);
    EXPECT_TRUE(c.fullySubmerged);

    // A record's buoyancy centre, off the centre of mass, gives a torque.
    const double cob[3] = {0.1, 0, 0}, drag[3] = {1, 1, 1};
    geom->setFluidInteractionData(cob, drag, 1.0, 0.0);
    const RecordingSub::Call &d = once();
    EXPECT_NEAR(d.torque[1], -0.1 * d.force[2], 1e-9); // (0.1, 0, 0) x (0, 0, F)
}

// Out of the fluid nothing is added; without gravity a wet sphere still
// touches the fluid (true), with a zero total the subscriber still sees.
TEST_F(SphereForceTest, OutOfTheFluidAddsNothingAndNoGravityStillTouches)
{
    make(1.0, -1.5);
    log.clear();
    EXPECT_FALSE(ZkAddSphereFluidInteractionForce(geom, water));
    EXPECT_TRUE(log.empty());
    water->setLevel(0.0);
    water->setGravity(0, 0, 0);
    EXPECT_EQ(once().force, ZkVector3(0, 0, 0));
}

// The submerged volume is the spherical cap's, π a² (3R − a) / 3 for a wet
// height a, at every level; the half-wet buoyancy acts R/3 below the centre.
TEST_F(SphereForceTest, SubmergedVolumeIsTheSphericalCapAtRandomLevels)
{
    const double R = 0.8;
    make(R, 0.0);
    std::mt19937 rng(87);
    std::uniform_real_distribution<double> level(-R, R);
    for (int i = 0; i < 100; ++i) {
        const double L = level(rng);
        water->setLevel(L);
        const double a = L + R; // wet height
        const double V = kPi * a * a * (3 * R - a) / 3;
        const RecordingSub::Call &c = once();
        EXPECT_NEAR(c.force[2], kWater * kG * V, 1e-9 * kWater * kG) << L;
    }
    // Half wet: the buoyancy acts R/3 below the centre (where the density
    // is read), half the sphere's volume; also under a sideways gravity.
    water->setLevel(0.0);
    EXPECT_NEAR(once().force[2], kWater * kG * 2 * kPi * R * R * R / 3, 1e-7);
    ASSERT_EQ(water->densityProbes.size(), 1u);
    EXPECT_NEAR(water->densityProbes[0][2], -R / 3, 1e-15);
    water->setGravity(-kG, 0, 0); // up is +x: the surface now cuts x = 0
    EXPECT_NEAR(once().force[0], kWater * kG * 2 * kPi * R * R * R / 3, 1e-7);
    EXPECT_NEAR(water->densityProbes[0][0], -R / 3, 1e-15);
}

// Drag: C ρ π R² v² with C = 0.4 (single-precision) and no factor ½, against
// the velocity of the centre of mass; the buoyancy scale 0 keeps it alone.
TEST_F(SphereForceTest, DragHasNoHalfFactorAndBuoyancyScaleZeroKeepsIt)
{
    const double R = 0.5;
    make(R, 10.0);
    const double cob[3] = {0, 0, 0}, drag[3] = {ZkFluidState::sSphereDragCoeff, 1, 1};
    geom->setFluidInteractionData(cob, drag, 0.0, 0.0);
    ball->setLinearVelocity(1, 0, 0);
    const RecordingSub::Call &c = once();
    EXPECT_NEAR(c.force[0], -0.4000000059604645 * kWater * kPi * R * R, 1e-9);
    EXPECT_NEAR(c.force[2], 0.0, 1e-12);
    // Applied R/2 ahead of the centre; no buoyancy, so the only density read.
    ASSERT_EQ(water->densityProbes.size(), 1u);
    EXPECT_NEAR(water->densityProbes[0][0], R / 2, 1e-15);

    // The fluid's own flow counts: moving with it, no drag, and without
    // buoyancy nothing at all (the next fluid would be offered).
    water->setDefaultVelocity(ZkVector3(1, 0, 0));
    log.clear();
    EXPECT_FALSE(ZkAddSphereFluidInteractionForce(geom, water));
    EXPECT_TRUE(log.empty());
}

// Half wet and moving straight down, the drag keeps its direction and acts
// at o + ½ R s f with s = ½: C ρ π R² v² s t = C ρ π R² / 2 upward at R/4
// below the centre.
TEST_F(SphereForceTest, HalfWetSphereSinkingStraightDown)
{
    const double R = 0.5;
    make(R, 0.0);
    const double cob[3] = {0, 0, 0}, drag[3] = {0.5, 1, 1};
    geom->setFluidInteractionData(cob, drag, 0.0, 0.0);
    ball->setLinearVelocity(0, 0, -2);
    const RecordingSub::Call &c = once();
    EXPECT_NEAR(c.force[2], 0.5 * kWater * kPi * R * R * 4 * 0.5, 1e-9);
    EXPECT_NEAR(c.force[0], 0.0, 1e-12);
    ASSERT_EQ(water->densityProbes.size(), 1u);
    EXPECT_NEAR(water->densityProbes[0][2], -R / 4, 1e-15);
}

// Lift e |ω⊥| 4π C_L ρ R³ |v| with e along ω⊥ × v̂; off without a record.
TEST_F(SphereForceTest, LiftAsTheRecordSetsIt)
{
    const double R = 0.5, CL = 0.3;
    make(R, 10.0);
    ball->setLinearVelocity(2, 0, 0);
    ball->setAngularVelocity(0, 0, 3);
    const double noLift = once().force[1];
    EXPECT_NEAR(noLift, 0.0, 1e-12);
    const double cob[3] = {0, 0, 0}, drag[3] = {0, 0, 0};
    geom->setFluidInteractionData(cob, drag, 0.0, CL);
    const RecordingSub::Call &c = once();
    // ω⊥ = (0, 0, 3), v̂ = (1, 0, 0): e = (0, 0, 1) x (1, 0, 0) = (0, 1, 0).
    EXPECT_NEAR(c.force[1], 3 * 4 * kPi * CL * kWater * R * R * R * 2, 1e-8);
    EXPECT_NEAR(c.force[0], 0.0, 1e-12);
}

// A floating sphere of density 500 in water: at rest with its centre at
// the surface (half its volume under) it stays there; released 0.1 m higher
// it oscillates about that depth with swings that only shrink (drag takes
// energy, buoyancy gives none), each pair of extremes centred on it to 2 % of R.
TEST_F(FluidScene, FloatingSphereSettlesHalfSubmerged)
{
    const double R = 0.5, mass = 500 * 4.0 / 3 * kPi * R * R * R;
    universe->addFluidState(new ZkPlanarFluidState(0.0));
    ZkPart *still = addSphere(R, mass, 0, 0, 0.0);
    ZkPart *ball = addSphere(R, mass, 5, 0, 0.1);
    std::vector<double> extremes;
    double previous = 0.1, direction = -1;
    for (int i = 0; i < 400; ++i) {
        step();
        const double z = ball->getPosition()[2];
        if ((z - previous) * direction < 0) {
            extremes.push_back(previous);
            direction = -direction;
        }
        previous = z;
    }
    EXPECT_NEAR(still->getPosition()[2], 0.0, 1e-9);
    ASSERT_GE(extremes.size(), 4u);
    for (size_t i = 1; i < extremes.size(); ++i) {
        EXPECT_LT(std::fabs(extremes[i]), std::fabs(i >= 2 ? extremes[i - 2] : 0.1) + 1e-12) << i;
        EXPECT_NEAR(0.5 * (extremes[i] + extremes[i - 1]), 0.0, 0.02 * R) << i;
    }
}

// Falling through a fluid, a sphere reaches the speed at which drag
// C ρ π R² v² balances weight less buoyancy; 1 %.
TEST_F(FluidScene, SphereReachesTerminalVelocity)
{
    const double R = 0.1, mass = 1.0, rho = 100.0;
    auto *fluid = new ZkPlanarFluidState(1000.0);
    fluid->setDefaultDensity(rho);
    universe->addFluidState(fluid);
    ZkPart *ball = addSphere(R, mass, 0, 0, 0);
    step(300);
    const double V = 4.0 / 3 * kPi * R * R * R;
    const double vt = std::sqrt((mass - rho * V) * kG / (ZkFluidState::sSphereDragCoeff * rho * kPi * R * R));
    double v[3];
    ball->getLinearVelocity(v);
    EXPECT_NEAR(-v[2], vt, 0.01 * vt);
}

TEST_F(SphereForceTest, NotANumberPlacementGivesNoForce)
{
    make(0.5, 10.0);
    ZkTransform T;
    T[3][2] = NAN;
    Capture capture;
    EXPECT_FALSE(addSphereFluidForce(geom, T, 0.5, water));
    EXPECT_FALSE(addSphereFluidForce(geom, ZkTransform(), -0.5, water));
    EXPECT_FALSE(addBoxFluidForce(geom, T, ZkVector3(1, 1, 1), water));
    EXPECT_FALSE(addBoxFluidForce(geom, ZkTransform(), ZkVector3(1, -1, 1), water));
    EXPECT_TRUE(log.empty());
    // A velocity that is not a number never reaches the part.
    ball->setLinearVelocity(NAN, 0, 0);
    log.clear();
    water->setSubscriber(nullptr);
    ZkAddSphereFluidInteractionForce(geom, water);
    double f[3];
    ball->getForce(f);
    EXPECT_TRUE(std::isfinite(f[0]) && std::isfinite(f[2]));
    EXPECT_NE(capture.total(), 0u);
}

} // namespace test_sphere_fluid_force
