// Floating and sinking in a flat fluid, built as a host builds it: a universe
// under the fluid's gravity, one planar water state, and parts given their
// shapes' default fluid functions. The laws are Archimedes' and the drag of
// the force functions, C ρ A v² against the motion (no factor ½).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "acceptance_scene.h"
#include "api/collision/zktrianglemesh.h"
#include "api/fluids/zkfluidinteractionuniverseupdate.h"
#include "api/fluids/zkfluidstate.h"

namespace test_fluids {

using namespace Zk;

const double kG = 9.8;         // m/s², the universe's and the water's
const double kWater = 1000.0;  // kg/m³
const double kPi = 3.14159265358979323846;

// The water's drag acts only on faces advancing into it, quadratically, so
// a floater's heave dies out slowly (amplitude as 1/t); the floaters get a
// linear damping of their own (kg/s, a fifth of critical for the cube),
// which settles them without moving their equilibrium.
const double kHeaveDamping = 1000.0;

// A scene whose universe falls at the water's gravity, with water below the
// level z = level.
struct WaterScene : acceptance::Scene {
    explicit WaterScene(double level)
    {
        universe->setGravity(0, 0, -kG);
        ZkPlanarFluidState *water = new ZkPlanarFluidState(level);
        water->setGravity(0, 0, -kG);
        water->setDefaultDensity(kWater);
        universe->addFluidState(water);
    }
    // Gives every part built so far its shapes' default fluid functions.
    void wet() { ZkSetDefaultFluidInteractionForceFn(universe); }
};

// The volume (m³) of a sphere of radius R below a level that lies h below
// its centre (h may be negative: the level above the centre).
double submergedSphereVolume(double R, double h)
{
    const double dry = R + h; // height of the dry cap
    if (dry <= 0)
        return 4.0 / 3.0 * kPi * R * R * R;
    if (dry >= 2 * R)
        return 0;
    const double wet = 2 * R - dry;
    return kPi / 3.0 * wet * wet * (3 * R - wet);
}

// A 1 m cube of density 600 floats with 0.6 m of its height under water
// (its weight is that of 0.6 m³ of water). Upright, such a cube is not
// stable (its metacentre lies 0.06 m below its centre of mass: a cube
// floats upright only below a relative density of 0.21 or above 0.79), so a
// cube dropped square holds square only while rounding leaves it so; the
// scene lets it settle for 20 s and measures the draft along its own axis,
// with the tilt stated.
TEST(Fluids, CubeOfDensity600FloatsAtADraftOf0_6)
{
    acceptance::MessageCount messages;
    WaterScene scene(0.0);
    // Dropped from draft 0.4: it overshoots, and the water's drag settles it.
    ZkPart *cube = scene.box(1.0, 600.0, 0, 0, 0.1);
    cube->setLinearVelocityDamping(kHeaveDamping);
    scene.wet();
    ASSERT_DOUBLE_EQ(cube->getMass(), 600.0);
    scene.step(acceptance::scaled(2000, 1000));
    const ZkTransform tm = cube->getTransform();
    const ZkVector3 up = tm.getRow(2);
    EXPECT_GT(std::fabs(up[2]), 0.999) << "the cube tilted";
    const double draft = 0.5 - tm.getTranslation()[2];
    EXPECT_NEAR(draft, 0.6, 0.006);
    std::printf("floating cube, density 600: draft %.6f m (0.6), tilt %.2e rad\n", draft, std::acos(std::fmin(1.0, std::fabs(up[2]))));
    EXPECT_LT(acceptance::speed(cube), 1e-3);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// A closed mesh of the unit cube centred at its origin: two triangles a
// face, turning counter-clockwise about the outward normal.
ZkTriangleMesh *cubeMesh()
{
    ZkTriangleMesh *mesh = new ZkTriangleMesh(12);
    for (int axis = 0; axis < 3; ++axis)
        for (double side : {-0.5, 0.5}) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            double c[4][3];
            const double corners[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
            for (int k = 0; k < 4; ++k) {
                c[k][axis] = side;
                c[k][u] = corners[k][0];
                c[k][v] = corners[k][1];
            }
            // (u, v, axis) is right-handed: the corners turn about +axis.
            if (side > 0) {
                mesh->addTriangleByVertexCopy(c[0], c[1], c[2]);
                mesh->addTriangleByVertexCopy(c[0], c[2], c[3]);
            } else {
                mesh->addTriangleByVertexCopy(c[0], c[2], c[1]);
                mesh->addTriangleByVertexCopy(c[0], c[3], c[2]);
            }
        }
    return mesh->build() ? mesh : nullptr;
}

// The same cube as a closed triangle mesh: the wet volume summed as columns
// under its triangles, the buoyancy at their centroid, the drag per triangle.
TEST(Fluids, CubeMeshOfDensity600FloatsAtADraftOf0_6)
{
    acceptance::MessageCount messages;
    WaterScene scene(0.0);
    ZkTriangleMesh *mesh = cubeMesh();
    ASSERT_NE(mesh, nullptr);
    ZkPart *cube = scene.body(mesh, 600.0, 0, 0, 0.1);
    cube->setLinearVelocityDamping(kHeaveDamping);
    scene.wet();
    ASSERT_TRUE(cube->getCollisionGeometry(0)->getFluidInteractionEnabled());
    scene.step(acceptance::scaled(2000, 1000));
    const ZkTransform tm = cube->getTransform();
    const ZkVector3 up = tm.getRow(2);
    EXPECT_GT(std::fabs(up[2]), 0.999) << "the cube tilted";
    const double draft = 0.5 - tm.getTranslation()[2];
    EXPECT_NEAR(draft, 0.6, 0.006);
    std::printf("floating cube mesh, density 600: draft %.6f m (0.6), tilt %.2e rad\n", draft,
                std::acos(std::fmin(1.0, std::fabs(up[2]))));
    EXPECT_LT(acceptance::speed(cube), 1e-3);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// A cube tilted by 0.1 rad about a face axis floats back upright or rolls
// over as its metacentric height says: for a square prism of relative
// density s, GM = s/2 + 1/(12 s) − 1/2, negative for 0.21 < s < 0.79. At
// s = 0.6 it comes to rest with a diagonal vertical (a tilt of π/4), the
// stable position of square prisms for 0.28 < s < 0.72.
TEST(Fluids, TiltedCubeRightsItselfOnlyWhereItsMetacentreIsAbove)
{
    struct Case {
        double density, settledTilt; // kg/m³, rad
    };
    for (const Case &c : {Case{900.0, 0.0}, Case{600.0, kPi / 4}, Case{150.0, 0.0}}) {
        SCOPED_TRACE(::testing::Message() << "density " << c.density);
        acceptance::MessageCount messages;
        WaterScene scene(0.0);
        const double s = c.density / kWater;
        ZkPart *cube = scene.box(1.0, c.density, 0, 0, 0.5 - s);
        ZkTransform tm = cube->getTransform();
        tm.setRotationFromEulerAngles(0.1, 0, 0, ZkEulerAngles::kXYZs);
        tm.setTranslation(0, 0, 0.5 - s);
        cube->setTransform(tm);
        // Damping scaled with the mass: a fifth of critical in heave.
        cube->setLinearVelocityDamping(kHeaveDamping * s / 0.6);
        cube->setAngularVelocityDamping(100.0 * s / 0.6);
        scene.wet();
        // One body for 10 s: cheap in both configurations, and the rolling
        // cube needs the time to settle.
        scene.step(1000);
        const ZkVector3 up = cube->getTransform().getRow(2);
        const double tilt = std::acos(std::fmin(1.0, std::fabs(up[2])));
        std::printf("tilted cube, density %.0f: tilt %.4f rad after 10 s (from 0.1)\n", c.density, tilt);
        EXPECT_NEAR(tilt, c.settledTilt, 0.02);
        EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
    }
}

// A sphere of density 500 floats with its centre at the surface: half its
// volume under water.
TEST(Fluids, SphereOfDensity500FloatsHalfSubmerged)
{
    acceptance::MessageCount messages;
    WaterScene scene(0.0);
    const double R = 0.5, V = 4.0 / 3.0 * kPi * R * R * R;
    ZkPart *ball = scene.sphere(R, 500.0 * V, 0, 0, 0.2);
    ball->setLinearVelocityDamping(kHeaveDamping);
    scene.wet();
    scene.step(acceptance::scaled(2000, 1000));
    const double h = ball->getTransform().getTranslation()[2];
    std::printf("floating sphere, density 500: submerged %.6f of its volume (0.5)\n", submergedSphereVolume(R, h) / V);
    EXPECT_NEAR(submergedSphereVolume(R, h) / V, 0.5, 0.005) << "centre " << h << " m above the surface";
    EXPECT_LT(acceptance::speed(ball), 1e-3);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// A sphere of radius 0.1 and density 2000 sinking in deep water reaches the
// speed at which drag balances weight less buoyancy:
//   (ρs − ρ) g (4/3) π R³ = C ρ π R² v²  ⇒  v = √((ρs − ρ) g (4/3) R / (C ρ)),
// 1.807 m/s with the sphere's default coefficient 0.4. The part is undamped
// (a part's velocity damping is a drag of its own).
TEST(Fluids, SinkingSphereReachesItsTerminalSpeed)
{
    acceptance::MessageCount messages;
    WaterScene scene(1000.0);
    const double R = 0.1, rho = 2000.0;
    ZkPart *ball = scene.sphere(R, rho * 4.0 / 3.0 * kPi * R * R * R, 0, 0, 0);
    ball->setLinearVelocityDamping(0);
    ball->setAngularVelocityDamping(0);
    scene.wet();
    const double C = ZkFluidState::getDefaultSphereDragCoefficient();
    const double terminal = std::sqrt((rho - kWater) * kG * (4.0 / 3.0) * R / (C * kWater));
    ASSERT_NEAR(terminal, 1.807, 5e-4);
    // Time constant about v / (g (1 − ρ/ρs)) = 0.37 s: 3 s is eight of them.
    scene.step(300);
    ZkReal v[3];
    ball->getLinearVelocity(v);
    EXPECT_NEAR(-v[2], terminal, 0.01 * terminal);
    std::printf("sinking sphere: %.6f m/s after 3 s, terminal %.6f m/s\n", -v[2], terminal);
    EXPECT_NEAR(std::hypot(v[0], v[1]), 0.0, 1e-9);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

} // namespace test_fluids
