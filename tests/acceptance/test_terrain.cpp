// Boxes, spheres, capsules and convex rocks dropped on rolling hills, the
// hills once a triangle mesh read from an OBJ file and once a height field
// read from a bitmap: they land, roll into the hollows and settle, and none
// sinks into the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "acceptance_scene.h"
#include "api/collision/zkcapsule.h"
#include "api/collision/zkconvexmesh.h"
#include "terrain_scene.h"

namespace test_terrain {

using namespace acceptance;
using Zk::ZkPart;

const unsigned kSeed = 75;
const int kSweeps = 100;  // of the iterative solver per step, as in the rain
const double kRollingArm = 0.08;  // m: rolling resistance torque per newton of normal force

// A body and the points (local frame) and radius whose balls bound its
// surface from inside: a box's corners (radius 0), a sphere's centre, a
// capsule's core sampled every centimetre, a rock's hull points.
struct Body {
    ZkPart *part;
    std::vector<Zk::ZkVector3> points;
    double radius;
};

struct Drop {
    int count = 0, nan = 0, sunk = 0, warnings = 0;
    bool settled = true;
    double peak = 0, last = 0;
    double deepest[4] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};  // m, per kind
    std::string first;
};

// 200 bodies (20 in the debug configuration), a quarter of each kind, in
// two layers over the middle 20 m x 20 m of the hills, 1.5 m and 3 m above
// the ground, friction 0.6, stepped 6 s (3 s in debug). Settled: asleep or
// below 1e-3 of the peak kinetic energy at every step of the last second.
// Deepest: the deepest point of any body below the triangles' surface over
// the last second.
Drop drop(TerrainForm form)
{
    Drop out;
    const int count = scaled(200, 20), steps = scaled(600, 300);
    const Grid g = hills();
    MessageCount messages;
    Scene s(count + 16, 16 * count + 64);
    s.useConstraintSolver(Zk::ZkSolverParameters::kIterativeSolver);
    s.universe->getSolverParameters(0)->setConstraintIterativeSolverMaxIteration(kSweeps);
    Zk::ZkMaterial *rough = s.material("rough", 0.6);
    s.rollingResistance(rough, kRollingArm);
    terrain(s, g, form, rough);

    std::mt19937 random(kSeed);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<Body> bodies;
    const int perLayer = (count + 1) / 2, side = static_cast<int>(std::ceil(std::sqrt(perLayer)));
    const double spacing = 20.0 / side;
    for (int n = 0; n < count; ++n) {
        const int layer = n / perLayer, k = n % perLayer;
        const double x = -10 + spacing * (k % side + 0.5) + 0.2 * unit(random);
        const double y = -10 + spacing * (k / side + 0.5) + 0.2 * unit(random);
        double ground = 0;
        surfaceHeight(g, x, y, &ground);
        const double z = ground + 1.5 * (layer + 1);
        Body b;
        switch (n % 4) {
        case 0: {
            const double a = 0.2;
            b.part = s.body(new Zk::ZkBox(2 * a, 2 * a, 2 * a), 1, x, y, z, rough);
            for (int c = 0; c < 8; ++c)
                b.points.push_back(Zk::ZkVector3(c & 1 ? a : -a, c & 2 ? a : -a, c & 4 ? a : -a));
            b.radius = 0;
            break;
        }
        case 1:
            b.part = s.body(new Zk::ZkSphere(0.2), 1, x, y, z, rough);
            b.points.push_back(Zk::ZkVector3(0, 0, 0));
            b.radius = 0.2;
            break;
        case 2:
            // Along z, 0.4 m between the centres of its caps; laid on its side.
            b.part = s.body(new Zk::ZkCapsule(0.15, 0.4), 1, x, y, z, rough);
            b.part->setOrientationQuaternion(std::sqrt(0.5), std::sqrt(0.5), 0, 0);
            for (int c = 0; c <= 40; ++c)
                b.points.push_back(Zk::ZkVector3(0, 0, -0.2 + 0.01 * c));
            b.radius = 0.15;
            break;
        default: {
            // Twelve points on an ellipsoid of half axes 0.3, 0.22, 0.16 m.
            double p[12][3];
            for (auto &q : p) {
                double d[3] = {unit(random), unit(random), unit(random)};
                const double l = std::sqrt(dot3(d, d)) + 1e-12;
                q[0] = 0.3 * d[0] / l, q[1] = 0.22 * d[1] / l, q[2] = 0.16 * d[2] / l;
                b.points.push_back(Zk::ZkVector3(q[0], q[1], q[2]));
            }
            b.part = s.body(new Zk::ZkConvexMesh(p, 12, 0), 1, x, y, z, rough);
            b.radius = 0;
        }
        }
        bodies.push_back(b);
    }

    for (int n = 1; n <= steps; ++n) {
        s.step();
        double energy = 0;
        int asleep = 0;
        for (const Body &b : bodies) {
            energy += b.part->getKineticEnergy();
            asleep += !b.part->isDynamicsAwake();
        }
        out.peak = std::fmax(out.peak, energy);
        out.last = energy;
        if (n <= steps - 100)
            continue;
        out.settled = out.settled && (asleep == count || energy < 1e-3 * out.peak);
        for (const Body &b : bodies) {
            const Zk::ZkTransform &tm = b.part->getTransform();
            for (const Zk::ZkVector3 &q : b.points) {
                double w[3];
                for (int k = 0; k < 3; ++k)
                    w[k] = q[0] * tm[0][k] + q[1] * tm[1][k] + q[2] * tm[2][k] + tm[3][k];
                if (!(std::isfinite(w[0]) && std::isfinite(w[1]) && std::isfinite(w[2]))) {
                    ++out.nan;
                    continue;
                }
                double &deepest = out.deepest[(&b - &bodies[0]) % 4];
                deepest = std::fmax(deepest, depthBelowSurface(g, w, b.radius));
            }
        }
    }
    for (const Body &b : bodies) {
        const Zk::ZkTransform &tm = b.part->getTransform();
        double w[3] = {tm[3][0], tm[3][1], tm[3][2]};
        if (depthBelowSurface(g, w, b.radius) > 5e-3 && ++out.sunk <= 5)
            std::printf("a body sunk at (%.3f, %.3f, %.3f)\n", w[0], w[1], w[2]);
    }
    out.count = count;
    out.warnings = messages.warnings + messages.fatals;
    out.first = messages.first;
    std::printf("%d bodies on the %s hills (seed %u): peak kinetic energy %.3e J, last %.3e J (%.2e of the "
                "peak); deepest below the surface: boxes %.3e m, spheres %.3e m, capsules %.3e m, rocks %.3e m; "
                "%d NaN\n",
                count, formName(form), kSeed, out.peak, out.last, out.last / out.peak, out.deepest[0],
                out.deepest[1], out.deepest[2], out.deepest[3], out.nan);
    return out;
}

class TerrainDrop : public ::testing::TestWithParam<TerrainForm> {};

// They settle, no position turns NaN, and no body reaches more than 5e-3 m
// below the triangles' surface (the rain's bound), capsules not more than
// 1e-3 m. Measured at seed 75, mesh and height field: boxes 4.3e-4 and
// 6.1e-4 m, spheres 3.1e-4 m, capsules 3.3e-4 m, rocks 1.4e-3 m. (While a
// height field's cell edges all counted as flat, a capsule across a crest
// got no edge contact there and sank 4.5e-3 m until the faces beside it held
// it.)
TEST_P(TerrainDrop, MixedBodiesSettleOnTheHills)
{
    const Drop d = drop(GetParam());
    EXPECT_TRUE(d.settled) << "seed " << kSeed << ": last kinetic energy " << d.last << " J, peak " << d.peak;
    EXPECT_EQ(d.nan, 0) << "seed " << kSeed;
    const char *kinds[4] = {"boxes", "spheres", "capsules", "rocks"};
    for (int k = 0; k < 4; ++k)
        EXPECT_LE(d.deepest[k], k == 2 ? 1e-3 : 5e-3) << kinds[k] << ", seed " << kSeed;
    EXPECT_EQ(d.warnings, 0) << d.first;
}

INSTANTIATE_TEST_SUITE_P(Forms, TerrainDrop, ::testing::Values(kMeshFromObj, kHeightFieldFromBitmap),
                         [](const ::testing::TestParamInfo<TerrainForm> &i) {
                             return std::string(i.param == kMeshFromObj ? "MeshFromObj" : "HeightFieldFromBitmap");
                         });

} // namespace test_terrain
