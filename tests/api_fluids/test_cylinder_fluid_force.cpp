#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "api/collision/zkcapsule.h"
#include "api/collision/zkconvexmesh.h"
#include "api/collision/zkcylinder.h"
#include "fluid_fixture.h"

namespace test_cylinder_fluid_force {

using namespace Zk;
using namespace fluid_fixture;

// One part of 1000 kg at the origin carrying a cylinder or capsule, a
// probing flat fluid and a subscriber that records and vetoes every call.
struct CylinderForceTest : FluidScene {
    std::vector<RecordingSub::Call> log;
    ProbePlanar *water = nullptr;
    ZkPart *body = nullptr;
    ZkCollisionGeometry *geom = nullptr;

    void make(ZkGeometry *shape, double level)
    {
        water = new ProbePlanar(level);
        water->setSubscriber(new RecordingSub(&log, false));
        universe->addFluidState(water);
        body = part(shape, 1000.0, 0, 0, 0);
        universe->addEntity(body);
        geom = body->getCollisionGeometry(0);
    }
    // Lays the shape's axis along world x.
    void layDown() { body->setOrientationEulerXYZ(0, kPi / 2, 0); }
    bool call(ZkFluidInteractionForceFn fn)
    {
        log.clear();
        water->probes.clear();
        water->densityProbes.clear();
        return fn(geom, water);
    }
    ZkVector3 total() const
    {
        ZkVector3 f;
        for (const RecordingSub::Call &c : log)
            f += c.force;
        return f;
    }
};

// Upright, R 0.5, height 2, centre 0.5 under: the surface cuts the side
// wall only, one sample of π R² × 1.5 (the wet axis) at the middle of the
// wet stretch, 0.25 below the centre.
TEST_F(CylinderForceTest, UprightCylinderCutOnItsSideWallGetsOneExactSample)
{
    make(new ZkCylinder(0.5, 2.0), 0.5);
    ASSERT_TRUE(call(ZkAddCylinderFluidInteractionForce));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NEAR(log[0].force[2], kWater * kG * kPi * 0.25 * 1.5, 1e-9);
    EXPECT_FALSE(log[0].fullySubmerged);
    ASSERT_EQ(water->densityProbes.size(), 1u);
    EXPECT_NEAR(water->densityProbes[0][2], -0.25, 1e-12);
    EXPECT_NEAR(log[0].torque.length(), 0.0, 1e-9);
}

// Lying with the surface through its axis, the cylinder is sampled in five
// slices, each half a disc buoyed a third of the radius (not 4R/3π) below
// its centre.
TEST_F(CylinderForceTest, HalfDiscSlicesAreBuoyedAThirdOfTheRadiusBelowTheirCentre)
{
    const double R = 0.5, H = 1.0;
    make(new ZkCylinder(R, 2 * H), 0.0);
    layDown();
    ASSERT_TRUE(call(ZkAddCylinderFluidInteractionForce));
    ASSERT_EQ(water->densityProbes.size(), 5u);
    const double l = 2 * H / 5;
    for (int j = 0; j < 5; ++j) {
        const ZkVector3 &p = water->densityProbes[j];
        EXPECT_NEAR(std::fabs(p[0]), std::fabs(j * l + l / 2 - H), 1e-12) << j;
        EXPECT_NEAR(p[2], -R / 3, 1e-12) << j;
    }
    EXPECT_NEAR(log[0].force[2], kWater * kG * 5 * (kPi * R * R / 2) * l, 1e-9);
}

// A wide disc half submerged is cut into four sub-cylinders of radius R/2
// centred R/2 off the axis, each its own call with a quarter of the exact
// half volume; the geometry's own call carries only drag (and lift).
TEST_F(CylinderForceTest, WideDiscIsCutIntoFourSubCylinders)
{
    make(new ZkCylinder(2.0, 1.0), 0.0);
    ASSERT_TRUE(call(ZkAddCylinderFluidInteractionForce));
    ASSERT_EQ(log.size(), 4u); // at rest: no drag, so no own call
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(log[i].force[2], kWater * kG * kPi * 1.0 * 0.5, 1e-9) << i;
        const ZkVector3 &p = water->densityProbes[i];
        EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-12) << i;
        EXPECT_NEAR(p[2], -0.25, 1e-12) << i;
    }

    // Moving sideways, the fifth call is the geometry's own: side drag,
    // nothing vertical.
    body->setLinearVelocity(1, 0, 0);
    ASSERT_TRUE(call(ZkAddCylinderFluidInteractionForce));
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[4].force[2], 0.0);
    EXPECT_LT(log[4].force[0], 0.0);
}

// Under water, translating along its axis at 1 m/s: cap drag ½ C_f ρ π R²
// at the leading cap's centre, and no side drag.
TEST_F(CylinderForceTest, AxialMotionUnderWaterTakesLeadingCapDragOnly)
{
    const double R = 0.5;
    make(new ZkCylinder(R, 2.0), 10.0);
    layDown();
    body->setLinearVelocity(1, 0, 0);
    ASSERT_TRUE(call(ZkAddCylinderFluidInteractionForce));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].fullySubmerged);
    EXPECT_NEAR(log[0].force[0], -0.5 * kWater * kPi * R * R, 1e-9);
    EXPECT_NEAR(log[0].force[1], 0.0, 1e-12);
    EXPECT_NEAR(log[0].force[2], kWater * kG * kPi * R * R * 2.0, 1e-9);
    ASSERT_EQ(water->densityProbes.size(), 2u); // buoyancy, then the cap
    EXPECT_NEAR(water->densityProbes[1][0], 1.0, 1e-12);
    EXPECT_NEAR(log[0].torque.length(), 0.0, 1e-9);
}

// Tumbling under water, each cap's quarters that advance into the fluid
// take drag against the tumble, acting at lever points
// sCylinderTorqueDragScale (4) times farther from the cap centre: the torque
// is 4 times that of the same forces at the quarters' centres.
TEST_F(CylinderForceTest, LeverAmplifiedCapDragOpposesTumbling)
{
    const double R = 0.5, H = 1.0, w = 2.0;
    make(new ZkCylinder(R, 2 * H), 10.0);
    const double cob[3] = {0, 0, 0}, drag[3] = {0, 0, 1}; // caps only
    geom->setFluidInteractionData(cob, drag, 0.0, 0.0);
    body->setAngularVelocity(0, w, 0);
    ASSERT_TRUE(call(ZkAddCylinderFluidInteractionForce));
    // Two quarters per cap advance, at R/2 from the axis, at speed w R/2.
    const double f = 0.5 * kWater * (kPi * R * R / 4) * (w * R / 2) * (w * R / 2);
    EXPECT_NEAR(log[0].force.length(), 0.0, 1e-9);
    EXPECT_NEAR(log[0].torque[1], -4 * f * (R / 2) * ZkFluidState::sCylinderTorqueDragScale, 1e-9);
    EXPECT_NEAR(log[0].torque[0], 0.0, 1e-9);
    EXPECT_NEAR(log[0].torque[2], 0.0, 1e-9);
}

// Where the surface cuts only the side wall, the buoyancy equals ρ g times
// the wet volume at any tilt and level: checked against an integration of
// the circular segments wet in thin slices across the axis (1e-6).
TEST_F(CylinderForceTest, SideWallCutVolumeIsExactAtRandomTiltsAndLevels)
{
    const double R = 0.3, H = 1.2;
    make(new ZkCylinder(R, 2 * H), 0.0);
    const double cob[3] = {0, 0, 0}, drag[3] = {0, 0, 0};
    geom->setFluidInteractionData(cob, drag, 1.0, 0.0);
    std::mt19937 rng(88);
    std::uniform_real_distribution<double> angle(-1.2, 1.2), unit(-1.0, 1.0);
    int checked = 0;
    while (checked < 20) {
        body->setOrientationEulerXYZ(angle(rng), angle(rng), angle(rng));
        const ZkVector3 a = geom->getTransform().getRow(2);
        const double c = std::fabs(a[2]), sn = std::sqrt(1 - c * c);
        const double m = c * H, g = sn * R;
        if (m - g < 0.1)
            continue;
        const double L = unit(rng) * (m - g - 0.01);
        water->setLevel(L);
        ASSERT_TRUE(call(ZkAddCylinderFluidInteractionForce));
        // Slice at axis parameter t: a disc whose centre is t c high and
        // whose highest point is g above that; wet by the segment of depth
        // (L − (t c − g)) R / g across its vertical diameter.
        const int n = 200000;
        double V = 0;
        for (int i = 0; i < n; ++i) {
            const double t = -H + (i + 0.5) * 2 * H / n;
            const double depth = (L - (t * c - g)) * R / g;
            double area;
            if (depth <= 0)
                area = 0;
            else if (depth >= 2 * R)
                area = kPi * R * R;
            else
                area = circularSegmentArea(depth, R);
            V += area * 2 * H / n;
        }
        EXPECT_NEAR(log[0].force[2] / (kWater * kG), V, 1e-6 * V) << checked;
        ++checked;
    }
}

bool unitSphere(ZkCollisionGeometry *g, const ZkFluidState *f)
{
    return addSphereFluidForce(g, g->getTransform(), 1.0, f);
}

// A capsule of radius 1 and length 0.05 is a sphere of radius 1; a
// submerged capsule is buoyed by its exact volume, the hemispheres counted
// as a cylinder 4R/3 longer.
TEST_F(CylinderForceTest, ShortCapsuleIsASphereLongOneACylinderFourThirdsOfItsRadiusLonger)
{
    make(new ZkCapsule(1.0, 0.05), 0.3);
    body->setLinearVelocity(0.5, 0, -0.2);
    ASSERT_TRUE(call(ZkAddCapsuleFluidInteractionForce));
    const RecordingSub::Call capsule = log[0];
    ASSERT_TRUE(call(unitSphere));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(capsule.force[i], log[0].force[i]) << i;
        EXPECT_EQ(capsule.torque[i], log[0].torque[i]) << i;
    }

    const double R = 0.4, l = 1.5;
    static_cast<ZkCapsule *>(geom->getGeometry())->setRadius(R);
    static_cast<ZkCapsule *>(geom->getGeometry())->setLength(l);
    body->setLinearVelocity(0, 0, 0);
    water->setLevel(10.0);
    ASSERT_TRUE(call(ZkAddCapsuleFluidInteractionForce));
    const double V = kPi * R * R * l + 4.0 / 3.0 * kPi * R * R * R;
    EXPECT_NEAR(log[0].force[2], kWater * kG * V, 1e-12 * kWater * kG * V);
}

// The side and cable-segment functions never give cap drag: with the axis
// along x the force has no x component, whatever the motion; the cylinder
// function gives one.
TEST_F(CylinderForceTest, SideAndCableSegmentFunctionsGiveNoCapForce)
{
    struct Motion {
        double level;
        double v[3], w[3];
    } motions[] = {
        {10.0, {1, 0, 0}, {0, 0, 0}},     // along the axis under water
        {10.0, {1, 0.5, 0}, {0, 2, 0}},   // tumbling under water
        {0.1, {-1, 0, 0.3}, {0, 1, 0.5}}, // tumbling across the surface
    };
    for (int shape = 0; shape < 2; ++shape) {
        TearDown();
        SetUp();
        log.clear();
        make(shape == 0 ? static_cast<ZkGeometry *>(new ZkCylinder(0.5, 2.0)) : new ZkCapsule(0.5, 2.0), 0.0);
        layDown();
        ZkFluidInteractionForceFn capless =
            shape == 0 ? ZkAddCylinderSideFluidInteractionForce : ZkAddCableSegmentFluidInteractionForce;
        ZkFluidInteractionForceFn capped =
            shape == 0 ? ZkAddCylinderFluidInteractionForce : ZkAddCapsuleFluidInteractionForce;
        for (const Motion &mo : motions) {
            water->setLevel(mo.level);
            body->setLinearVelocity(mo.v);
            body->setAngularVelocity(mo.w);
            ASSERT_TRUE(call(capless));
            EXPECT_LT(std::fabs(total()[0]), 1e-12 * total().length()) << shape << " " << mo.level;
            ASSERT_TRUE(call(capped));
            EXPECT_GT(std::fabs(total()[0]), 1.0) << shape << " " << mo.level;
        }
    }
}

// Zero radius or length, at any tilt and level, give finite totals (the
// routine called directly, as cables and hosts may); negative sizes and
// placements that are not numbers give nothing, with a warning.
TEST_F(CylinderForceTest, DegenerateSizesGiveFiniteForcesOrNone)
{
    make(new ZkCylinder(0.5, 2.0), 0.0);
    body->setLinearVelocity(0.3, -0.2, 0.1);
    body->setAngularVelocity(0.5, 0.1, 0);
    const double sizes[][2] = {{0, 1}, {0.5, 0}, {0, 0}};
    for (const auto &size : sizes)
        for (double tilt : {0.0, 0.3, kPi / 2})
            for (double level : {-0.3, 0.0, 0.2, 5.0}) {
                ZkTransform T = ZkTransform::createRotationFromEulerAngles(tilt, 0, 0, ZkEulerAngles::kXYZs);
                water->setLevel(level);
                log.clear();
                addCylinderFluidForce(geom, T, size[0], size[1], water, true, true);
                for (const RecordingSub::Call &c : log) {
                    EXPECT_TRUE(std::isfinite(c.force.length())) << size[0] << size[1] << tilt << level;
                    EXPECT_TRUE(std::isfinite(c.torque.length())) << size[0] << size[1] << tilt << level;
                }
            }
    Capture capture;
    ZkTransform bad;
    bad[3][2] = std::nan("");
    log.clear();
    EXPECT_FALSE(addCylinderFluidForce(geom, bad, 0.5, 1.0, water, true, true));
    EXPECT_FALSE(addCylinderFluidForce(geom, ZkTransform(), -0.5, 1.0, water, true, true));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(capture.has("addCylinderFluidForce: cylinder placement, size or fluid level is not valid; no fluid "
                            "force.\n"));
}

// Each function refuses a shape of another class with a warning naming it
// and the geometry; the default function of a cylinder or capsule is its
// own, and a capsule of density 500 floats with its axis at the surface.
TEST_F(CylinderForceTest, OtherShapesAreRefusedAndDefaultsFloat)
{
    make(new ZkSphere(0.5), 0.0);
    geom->setName("ball");
    const struct {
        ZkFluidInteractionForceFn fn;
        const char *name;
    } fns[] = {{ZkAddCylinderFluidInteractionForce, "ZkAddCylinderFluidInteractionForce"},
               {ZkAddCylinderSideFluidInteractionForce, "ZkAddCylinderSideFluidInteractionForce"},
               {ZkAddCableSegmentFluidInteractionForce, "ZkAddCableSegmentFluidInteractionForce"},
               {ZkAddCapsuleFluidInteractionForce, "ZkAddCapsuleFluidInteractionForce"}};
    for (const auto &f : fns) {
        Capture capture;
        EXPECT_FALSE(call(f.fn));
        EXPECT_TRUE(log.empty());
        EXPECT_TRUE(capture.has(std::string(f.name) + ": geometry type ZkSphere, appearing in collision geometry "
                                                      "with name ball, is not supported.\n"))
            << f.name;
    }

    // Density 500, lying: at rest with the axis at the surface they stay
    // there; released 0.1 above, they oscillate about it.
    water->setSubscriber(nullptr);
    const double R = 0.25, l = 1.0;
    const double mass = 500.0 * (kPi * R * R * l + 4.0 / 3.0 * kPi * R * R * R);
    for (double z0 : {0.0, 0.1}) {
        ZkPart *capsule = part(new ZkCapsule(R, l), mass, 3, 0, z0);
        capsule->setOrientationEulerXYZ(0, kPi / 2, 0);
        universe->addEntity(capsule);
        ZkPart *cylinder = part(new ZkCylinder(R, l), 500.0 * kPi * R * R * l, -3, 0, z0);
        cylinder->setOrientationEulerXYZ(kPi / 2, 0, 0);
        universe->addEntity(cylinder);
        double mean[2] = {0, 0};
        const int n = 400;
        for (int i = 0; i < n; ++i) {
            step();
            if (i >= n / 2) {
                mean[0] += capsule->getPosition()[2] / (n / 2);
                mean[1] += cylinder->getPosition()[2] / (n / 2);
            }
        }
        EXPECT_NEAR(mean[0], 0.0, z0 == 0.0 ? 1e-9 : 0.05 * z0);
        EXPECT_NEAR(mean[1], 0.0, z0 == 0.0 ? 1e-9 : 0.05 * z0);
        universe->removeEntity(capsule);
        universe->removeEntity(cylinder);
        delete capsule;
        delete cylinder;
    }
}

// Sinking at density 2000 in deep water, an upright cylinder and a convex
// cube reach the speed where the excess weight balances the drag of their
// leading face: (ρ_b − ρ) g V = ½ C ρ A v², that is v = √(2 g V / A) for
// C = 1 (within 1 %).
TEST_F(FluidScene, SinkingBodiesReachTheFaceDragTerminalVelocity)
{
    universe->addFluidState(new ZkPlanarFluidState(1000.0));
    const double R = 0.2, h = 1.0;
    ZkPart *cylinder = part(new ZkCylinder(R, h), 2000.0 * kPi * R * R * h, 0, 0, 0);
    double v[8][3];
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            v[i][k] = (i >> k & 1) ? 0.5 : -0.5;
    ZkPart *cube = part(new ZkConvexMesh(v, 8, 0.0), 2000.0, 5, 0, 0);
    universe->addEntity(cylinder);
    universe->addEntity(cube);
    step(400);
    double w[3];
    cylinder->getLinearVelocity(w);
    EXPECT_NEAR(w[2], -std::sqrt(2 * kG * h), 0.01 * std::sqrt(2 * kG * h));
    cube->getLinearVelocity(w);
    EXPECT_NEAR(w[2], -std::sqrt(2 * kG * 1.0), 0.01 * std::sqrt(2 * kG));
}

} // namespace test_cylinder_fluid_force
