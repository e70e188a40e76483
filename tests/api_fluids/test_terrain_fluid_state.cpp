#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <random>

#include "api/collision/zkconvexmesh.h"
#include "api/collision/zkheightfield.h"
#include "api/collision/zktrianglemeshdata.h"
#include "api/fluids/zkheightfieldfluidstate.h"
#include "api/fluids/zkmeshfluidforce.h"
#include "api/fluids/zkterrainfluidstate.h"
#include "api/terrain/zkterrain.h"
#include "fluid_fixture.h"

namespace test_terrain_fluid_state {

using namespace Zk;
using namespace fluid_fixture;

// A created terrain of n x n squares of 1 m over [0, n]^2 (z up), heights
// from h, 4 x 4 cells.
ZkTerrain *terrain(int n, const std::function<double(double, double)> &h)
{
    ZkTerrain *t = new ZkTerrain;
    auto v = [&](int i, int j) { return ZkVector3(i, j, h(i, j)); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            t->getMeshData()->addTriangle(v(i, j), v(i + 1, j), v(i + 1, j + 1), 0.0);
            t->getMeshData()->addTriangle(v(i, j), v(i + 1, j + 1), v(i, j + 1), 0.0);
        }
    EXPECT_TRUE(t->createTerrain(0, 1, 4, 4, 0, 10, 20, 0.0));
    return t;
}

// A static part carrying the shape at (x, y, z), turned by yaw about z.
ZkPart *ground(ZkUniverse *u, ZkGeometry *shape, double x, double y, double z, double yaw)
{
    ZkPart *p = new ZkPart();
    p->addGeometry(shape, nullptr, nullptr, 1.0);
    p->setPosition(x, y, z);
    p->setOrientationEulerXYZ(0, 0, yaw);
    u->addEntity(p);
    return p;
}

// The surface of a terrain fluid lies on the terrain wherever its geometry
// has been moved or turned, and is -DBL_MAX off the terrain.
TEST_F(FluidScene, TerrainLevelEqualsTheElevationUnderAMovedTerrain)
{
    auto h = [](double x, double y) { return 0.25 * x + 0.1 * y; };
    ZkPart *g = ground(universe, terrain(4, h), 10, -2, 3, 0.0);
    ZkTerrainFluidState s(g->getCollisionGeometry(0));
    EXPECT_EQ(s.getCollisionGeometry(), g->getCollisionGeometry(0));
    for (double x : {0.5, 1.3, 2.0, 3.9}) {
        const double p[3] = {10 + x, -2 + 1.5, 50};
        EXPECT_NEAR(s.getLevel(p), 3 + h(x, 1.5), 1e-12) << x;
    }
    // Moved and turned a quarter turn about up: local (x, y) lies a quarter
    // turn away from (5, 7).
    g->setPosition(5, 7, -1);
    g->setOrientationEulerXYZ(0, 0, kPi / 2);
    const ZkTransform &T = g->getCollisionGeometry(0)->getTransform();
    for (double x : {0.5, 2.5})
        for (double y : {0.2, 3.1}) {
            const ZkVector3 w = T.transform(ZkVector3(x, y, 0));
            EXPECT_NEAR(std::hypot(w[0] - 5, w[1] - 7), std::hypot(x, y), 1e-12);
            const double p[3] = {w[0], w[1], -20};
            EXPECT_NEAR(s.getLevel(p), -1 + h(x, y), 1e-12) << x << " " << y;
        }
    const double off[3] = {100, 100, 0}, off2[3] = {101, 101, 1};
    EXPECT_EQ(s.getLevel(off), -DBL_MAX);
    double mn = 7, mx = 7;
    s.getMinMaxLevel(off, off2, &mn, &mx);
    EXPECT_EQ(mn, -DBL_MAX);
    EXPECT_EQ(mx, -DBL_MAX);
}

// Under any world box, the lowest and highest levels of a turned terrain or
// height field bound the level at every point of the box: the box is looked
// up over its whole extent in the ground's frame.
TEST_F(FluidScene, MinMaxLevelsBoundTheLevelUnderATurnedGround)
{
    auto h = [](double x, double y) { return 0.5 * y + 0.2 * x; };
    ZkArray<double> heights;
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i)
            heights.push_back(h(i, j));
    std::mt19937 rng(87);
    std::uniform_real_distribution<double> yaw(-3.1, 3.1), at(-1.0, 5.0), size(0.2, 2.0), unit(0.0, 1.0);
    for (int kind = 0; kind < 2; ++kind) {
        ZkPart *g = ground(universe,
                           kind == 0 ? static_cast<ZkGeometry *>(terrain(4, h))
                                     : new ZkHeightField(4, 4, 1.0, 1.0, 0.0, 0.0, heights),
                           0, 0, 0, 0.0);
        ZkFluidState *s = kind == 0 ? static_cast<ZkFluidState *>(new ZkTerrainFluidState(g->getCollisionGeometry(0)))
                                    : new ZkHeightFieldFluidState(g->getCollisionGeometry(0));
        for (int trial = 0; trial < 200; ++trial) {
            g->setOrientationEulerXYZ(0, 0, yaw(rng));
            const double x = at(rng), y = at(rng), w = size(rng), d = size(rng);
            const double p[3] = {x, y, -1}, q[3] = {x + w, y + d, 1};
            double mn, mx;
            s->getMinMaxLevel(p, q, &mn, &mx);
            for (int i = 0; i < 50; ++i) {
                const double r[3] = {x + unit(rng) * w, y + unit(rng) * d, 0};
                const double L = s->getLevel(r);
                if (L == -DBL_MAX)
                    continue;
                EXPECT_LE(L, mx + 1e-12) << kind << " " << trial;
                EXPECT_GE(L, mn - 1e-12) << kind << " " << trial;
            }
        }
        delete s;
        universe->removeEntity(g);
        delete g;
    }
}

// A terrain state refuses other shapes in both configurations, and a
// terrain never created has no surface.
TEST_F(FluidScene, TerrainStateRefusesOtherShapesAndUncreatedTerrains)
{
    ZkPart *p = addSphere(1.0, 1.0, 0, 0, 0);
    const double q[3] = {0, 0, 0};
    double mn = 1, mx = 1;
    {
        Capture capture;
        ZkTerrainFluidState s(p->getCollisionGeometry(0));
        ZkTerrainFluidState none(nullptr);
        EXPECT_TRUE(capture.has("ZkTerrainFluidState::ZkTerrainFluidState: not a terrain"));
        EXPECT_EQ(s.getLevel(q), -DBL_MAX);
        none.getMinMaxLevel(q, q, &mn, &mx);
        EXPECT_EQ(mx, -DBL_MAX);
        EXPECT_FALSE(ZkAddSphereFluidInteractionForce(p->getCollisionGeometry(0), &s));
    }
    ZkTerrain *raw = new ZkTerrain;
    ZkPart *g = ground(universe, raw, 0, 0, 0, 0.0);
    Capture capture;
    ZkTerrainFluidState s(g->getCollisionGeometry(0));
    EXPECT_FALSE(capture.has("not a terrain"));
    EXPECT_EQ(s.getLevel(q), -DBL_MAX);
    s.getMinMaxLevel(q, q, &mn, &mx);
    EXPECT_EQ(mn, -DBL_MAX);
    EXPECT_EQ(mx, -DBL_MAX);
}

// A fluid whose surface is a flat terrain raised to 0.3 m by its part: a
// unit convex cube centred at 0 has 0.8 m³ wet, centred 0.1 m below its
// centre; a sphere centred on the surface is buoyed by half its volume.
TEST_F(FluidScene, BodiesFloatInATerrainFluid)
{
    ZkPart *g = ground(universe, terrain(8, [](double, double) { return 0.0; }), -4, -4, 0.3, 0.0);
    ZkTerrainFluidState *s = new ZkTerrainFluidState(g->getCollisionGeometry(0));
    s->setSubscriber(nullptr);
    universe->addFluidState(s);
    double v[8][3];
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            v[i][k] = (i >> k & 1) ? 0.5 : -0.5;
    ZkPart *hull = part(new ZkConvexMesh(v, 8, 0.0), 100.0, 1, 0, 0);
    universe->addEntity(hull);
    ZkMeshFluid::Buoyancy b;
    EXPECT_TRUE(ZkMeshFluid::addMeshFluidForce(hull->getCollisionGeometry(0), s, ZkMeshFluid::kConvex, &b));
    EXPECT_NEAR(b.volume, 0.8, 1e-12);
    EXPECT_NEAR(b.centre[2], -0.1, 1e-12);
    ZkPart *ball = addSphere(0.5, 100.0, -2, 0, 0.3);
    ball->getCollisionGeometry(0)->setFluidInteractionForceFn(nullptr);
    ASSERT_TRUE(ZkAddSphereFluidInteractionForce(ball->getCollisionGeometry(0), s));
    double f[3];
    ball->getForce(f);
    EXPECT_NEAR(f[2], kWater * kG * 2.0 / 3.0 * kPi * 0.125, 1e-9);
}

} // namespace test_terrain_fluid_state
