#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "fluid_fixture.h"

namespace test_box_fluid_force {

using namespace Zk;
using namespace fluid_fixture;

// One call of the box function on a part of 1000 kg at the origin, through
// a probing fluid and a recording subscriber.
struct BoxForceTest : FluidScene {
    std::vector<RecordingSub::Call> log;
    ProbePlanar *water = nullptr;
    ZkPart *box = nullptr;
    ZkCollisionGeometry *geom = nullptr;

    void make(double dx, double dy, double dz, double level)
    {
        water = new ProbePlanar(level);
        water->setSubscriber(new RecordingSub(&log, false));
        universe->addFluidState(water);
        box = addBox(dx, dy, dz, 1000.0, 0, 0, 0);
        geom = box->getCollisionGeometry(0);
    }
    const RecordingSub::Call &once()
    {
        log.clear();
        water->probes.clear();
        water->densityProbes.clear();
        EXPECT_TRUE(ZkAddBoxFluidInteractionForce(geom, water));
        EXPECT_EQ(log.size(), 1u);
        return log.back();
    }
    void noDrag(double buoyancyScale = 1.0)
    {
        const double cob[3] = {0, 0, 0}, drag[3] = {0, 1, 1};
        geom->setFluidInteractionData(cob, drag, buoyancyScale, 0.0);
    }
};

TEST_F(BoxForceTest, SubmergedAndHalfSubmergedBuoyancy)
{
    make(2, 2, 2, 5.0);
    const RecordingSub::Call &c = once();
    EXPECT_NEAR(c.force[2], 78400.0, 1e-9);
    EXPECT_TRUE(c.fullySubmerged);

    // Half: the lower four sub-boxes have their tops at the surface (fully
    // wet), the upper four their bottoms (dry): exactly half.
    water->setLevel(0.0);
    const RecordingSub::Call &h = once();
    EXPECT_EQ(h.force[2], 39200.0);
    EXPECT_FALSE(h.fullySubmerged);

    water->setLevel(-1.5);
    log.clear();
    EXPECT_FALSE(ZkAddBoxFluidInteractionForce(geom, water));
    EXPECT_TRUE(log.empty());
}

// Each axis is cut into the integer part of half extent / subdivision
// length, at least 2: a (10, 1, 1) box into 5 x 2 x 2.
TEST_F(BoxForceTest, SubdivisionCountsFollowTheHalfExtents)
{
    make(10, 1, 1, 0.1);
    noDrag();
    once();
    ASSERT_EQ(water->probes.size(), 20u);
    std::set<double> xs, ys, zs;
    for (const ZkVector3 &p : water->probes) {
        xs.insert(std::round(p[0] * 1e9) / 1e9);
        ys.insert(std::round(p[1] * 1e9) / 1e9);
        zs.insert(std::round(p[2] * 1e9) / 1e9);
    }
    EXPECT_EQ(xs, (std::set<double>{-4, -2, 0, 2, 4}));
    EXPECT_EQ(ys, (std::set<double>{-0.25, 0.25}));
    EXPECT_EQ(zs, (std::set<double>{-0.25, 0.25}));
}

// An axis-aligned box at any level gets ρ g × base area × wet depth: each
// sub-box layer's wet fraction is linear in the level.
TEST_F(BoxForceTest, AxisAlignedBoxGetsExactBuoyancyAtRandomLevels)
{
    make(3, 2, 2.4, 0.0);
    noDrag();
    std::mt19937 rng(87);
    std::uniform_real_distribution<double> level(-1.19, 1.19);
    for (int i = 0; i < 50; ++i) {
        const double L = level(rng);
        water->setLevel(L);
        const double wet = L + 1.2;
        EXPECT_NEAR(once().force[2], kWater * kG * 3 * 2 * wet, 1e-9 * kWater * kG) << L;
    }
}

// Drag is gated by the x coefficient; each face axis uses its own.
TEST_F(BoxForceTest, DragCoefficientsPerAxisAndGatedByX)
{
    make(2, 2, 2, 10.0);
    box->setLinearVelocity(1, 1, 1);
    struct Case {
        double drag[3];
        ZkVector3 expected; // drag force; buoyancy switched off
    } cases[] = {
        {{0, 1, 1}, {0, 0, 0}},
        {{1, 0, 0}, {-0.5 * kWater * 4, 0, 0}},
        {{1, 1, 1}, {-0.5 * kWater * 4, -0.5 * kWater * 4, -0.5 * kWater * 4}},
        {{2, 1, 0.5}, {-kWater * 4, -0.5 * kWater * 4, -0.25 * kWater * 4}},
    };
    for (const Case &c : cases) {
        const double cob[3] = {0, 0, 0};
        geom->setFluidInteractionData(cob, c.drag, 0.0, 0.0);
        const RecordingSub::Call &r = once();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r.force[i], c.expected[i], 1e-9) << c.drag[0] << c.drag[1] << c.drag[2];
    }
}

// Moving along x at 1 m/s under water: 0.5 C_x ρ (2 h1)(2 h2) against the
// motion, at the centre of the leading x face, whose lever about a centre
// of mass 1 m below the box shows in the torque.
TEST_F(BoxForceTest, LeadingFaceDragOfATranslatingBox)
{
    water = new ProbePlanar(10.0);
    water->setSubscriber(new RecordingSub(&log, false));
    universe->addFluidState(water);
    box = new ZkPart(1000.0);
    box->lockMassProperties();
    const double rel[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}};
    box->addGeometry(new ZkBox(2, 3, 4), nullptr, rel, 1.0);
    geom = box->getCollisionGeometry(0);
    geom->setDefaultFluidInteractionForceFn();
    universe->addEntity(box);
    noDrag(0.0);
    const double cob[3] = {0, 0, 0}, drag[3] = {1.5, 0, 0};
    geom->setFluidInteractionData(cob, drag, 0.0, 0.0);
    box->setLinearVelocity(1, 0, 0);
    const RecordingSub::Call &r = once();
    const double F = 0.5 * 1.5 * kWater * 3 * 4;
    EXPECT_NEAR(r.force[0], -F, 1e-9);
    // The zero buoyancy is read at the centre, the drag at (1, 0, 1).
    ASSERT_EQ(water->densityProbes.size(), 2u);
    EXPECT_NEAR(water->densityProbes[1][0], 1.0, 1e-12);
    EXPECT_NEAR(water->densityProbes[1][2], 1.0, 1e-12);
    // (1, 0, 1) x (−F, 0, 0) = (0, −F, 0).
    EXPECT_NEAR(r.torque[1], -F, 1e-9);
}

// Spinning in place under water, a box's face drag adds no net force and a
// torque against the spin; pushed out to the lever points, that torque is
// twice (sBoxTorqueDragScale) the one of the same forces at the samples.
TEST_F(BoxForceTest, SpinningBoxDragOpposesTheSpin)
{
    make(2, 2, 2, 10.0);
    noDrag(0.0);
    const double cob[3] = {0, 0, 0}, drag[3] = {1, 1, 1};
    geom->setFluidInteractionData(cob, drag, 0.0, 0.0);
    box->setAngularVelocity(0, 0, 2);
    const RecordingSub::Call &c = once();
    EXPECT_NEAR(c.force.length(), 0.0, 1e-9);
    // Per side face: two quarter samples (area 1) at 0.5 m from the face
    // centre, moving into the fluid at 2 x 0.5 m/s: force 0.5 ρ v², lever
    // 2 x 0.5 m; four side faces.
    const double f = 0.5 * kWater * 1.0 * 1.0;
    EXPECT_NEAR(c.torque[2], -4 * 2 * f * 1.0, 1e-9);
    EXPECT_NEAR(c.torque[0], 0.0, 1e-9);
    EXPECT_NEAR(c.torque[1], 0.0, 1e-9);
}

// A box of density 500 floats with its centre at the surface; 2 % of its
// height.
TEST_F(FluidScene, FloatingBoxSettlesHalfSubmerged)
{
    universe->addFluidState(new ZkPlanarFluidState(0.0));
    ZkPart *b = addBox(1, 1, 1, 500.0, 0, 0, 0.2);
    step(600);
    EXPECT_NEAR(b->getPosition()[2], 0.0, 0.02);
}

} // namespace test_box_fluid_force
