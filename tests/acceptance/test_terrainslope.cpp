// The 30 degree slope of test_slope.cpp built as terrain: a triangle mesh
// read from OBJ and a height field read from a bitmap, both falling along +x
// on a grid of 0.5 m cells. A box slides as Coulomb friction says or stays;
// a solid sphere rolls without slipping, as it does on the plane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "acceptance_scene.h"
#include "terrain_scene.h"

namespace test_terrainslope {

using namespace acceptance;
using Zk::ZkPart;

const double kSlope = M_PI / 6;  // rad

enum Surface { kPlane, kMesh, kHeightField };
const char *surfaceName(Surface s) { return s == kPlane ? "plane" : s == kMesh ? "mesh" : "heightfield"; }

// 24 x 8 cells of 0.5 m centred on the origin, heights -x tan 30.
Grid slopeGrid()
{
    return makeGrid(24, 8, 0.5, -4, [](double x, double) { return -x * std::tan(kSlope); });
}

struct SlopeCase {
    const char *name;
    Surface surface;
    bool sphere;  // a solid sphere of radius 0.5 m, else the 1 m box
    double mu;
    double y;  // m, across the slope: the body's centre line
    double thickness = 0;  // m, the height field's surface thickness (negative: extended bounds)
};

// Travel (m) along the slope, downhill, in 2 s from rest; the sideways
// drift (m) in *drift.
double travel(const SlopeCase &c, double *drift, int *warnings)
{
    MessageCount messages;
    Scene s;
    Zk::ZkMaterial *ground = s.material("slope", c.mu), *bodyMaterial = s.material("body", c.mu);
    // Rows are the turned axes: x downhill, z the slope's normal.
    Zk::ZkTransform tilt;
    tilt.setRotation(Zk::ZkVector3(std::cos(kSlope), 0, -std::sin(kSlope)), Zk::ZkVector3(0, 1, 0),
                     Zk::ZkVector3(std::sin(kSlope), 0, std::cos(kSlope)));
    if (c.surface == kPlane)
        s.ground(ground, &tilt);
    else
        terrain(s, slopeGrid(), c.surface == kMesh ? kMeshFromObj : kHeightFieldFromBitmap, ground, c.thickness);

    // Released 4 m uphill of the origin (on the plane: of the plane's origin).
    const double normal[3] = {std::sin(kSlope), 0, std::cos(kSlope)};
    const double down[3] = {std::cos(kSlope), 0, -std::sin(kSlope)};
    const double base[3] = {-4 * down[0], 0, -4 * down[2]};
    ZkPart *body;
    double lift;
    if (c.sphere) {
        body = s.sphere(0.5, 1, 0, 0, 0, bodyMaterial);
        lift = 0.5;  // the sphere's contacts read the contact tolerance
    } else {
        body = s.box(1, 1, 0, 0, 0, bodyMaterial);
        body->setTransform(tilt);
        lift = 0.5 - 1e-4;  // its contacts in place, 0.1 mm in
    }
    body->setPosition(base[0] + lift * normal[0], c.y, base[2] + lift * normal[2]);
    const Zk::ZkVector3 start = body->getPosition();
    s.step(200);
    const Zk::ZkVector3 end = body->getPosition();
    *drift = end[1] - start[1];
    *warnings = messages.warnings + messages.fatals;
    return (end[0] - start[0]) * down[0] + (end[2] - start[2]) * down[2];
}

class SlopeOnTerrain : public ::testing::TestWithParam<SlopeCase> {};

// Box: d = g (sin a - mu cos a) t^2 / 2 within 1 % for mu 0.3 (4.71 m in
// 2 s), under 1 mm for mu 0.7 > tan 30. Sphere: rolling without slip
// (mu 0.3 is above 2/7 tan 30), d = (5/7) g sin a t^2 / 2 = 7.007 m, within
// 1 %; the deviations go to the output beside the plane's.
TEST_P(SlopeOnTerrain, TravelsAsTheSlopeSays)
{
    const SlopeCase &c = GetParam();
    const double t = 2;
    double drift;
    int warnings;
    const double d = travel(c, &drift, &warnings);
    const double expected = c.sphere ? 0.5 * 5.0 / 7.0 * kG * std::sin(kSlope) * t * t
                                     : std::fmax(0.0, 0.5 * kG * (std::sin(kSlope) - c.mu * std::cos(kSlope)) * t * t);
    std::printf("%s on the %s slope, mu %.1f: travel %.5f m in %.1f s, expected %.5f m (%+.3f %%); sideways %.2e m\n",
                c.sphere ? "sphere" : "box", surfaceName(c.surface), c.mu, d, t, expected,
                expected > 0 ? 100 * (d - expected) / expected : 0.0, drift);
    if (expected > 0)
        EXPECT_NEAR(d, expected, 0.01 * expected);
    else
        EXPECT_LT(std::fabs(d), 1e-3);
    // Sideways: 0 on the plane; on the triangles 1e-8 m (box; 3.4e-4 m with
    // its sides over the mesh's grid lines, over 4.7 m) and 1.2e-3 m (the
    // sphere on the height field, 3.1e-4 m on the mesh) over 7 m.
    EXPECT_LT(std::fabs(drift), 2e-3);
    EXPECT_EQ(warnings, 0);
}

// The box's centre line runs at y = 0.1 m, so that its sides (y = -0.4 and
// 0.6 m) do not lie over the grid lines of the 0.5 m cells, except in
// MeshBoxOverGridLinesSticks: the box centred on y = 0, its lower edges
// exactly over the grid lines y = +-0.5, each lower corner on the edge
// between a triangle beneath it and one beside it. Once the first step has
// turned the box about 4e-8 rad off the slope, rounding puts those corners
// 1e-16 m outside the triangles beneath; the box-triangle test once dropped
// them there and the box fell through the mesh (9.76 m in 2 s).
const SlopeCase kCases[] = {
    {"MeshBoxSlides", kMesh, false, 0.3, 0.1},
    {"MeshBoxSticks", kMesh, false, 0.7, 0.1},
    {"MeshBoxOverGridLinesSlides", kMesh, false, 0.3, 0},
    {"MeshBoxOverGridLinesSticks", kMesh, false, 0.7, 0},
    {"HeightFieldBoxSlides", kHeightField, false, 0.3, 0.1},
    {"HeightFieldBoxSticks", kHeightField, false, 0.7, 0.1},
    // With a surface thickness (0.1 m) or with extended bounds the field
    // added a contact at the box's deepest corner pushing along its z axis
    // with the vertical depth, which held the box against the slope: 43.8 %
    // short, and 2.3e-2 m deep. Just beneath the surface that corner is the
    // cell triangle's, along the triangle's normal.
    {"HeightFieldThickBoxSlides", kHeightField, false, 0.3, 0.1, 0.1},
    {"HeightFieldThickBoxSticks", kHeightField, false, 0.7, 0.1, 0.1},
    {"HeightFieldGroundBoxSlides", kHeightField, false, 0.3, 0.1, -1},
    {"PlaneSphereRolls", kPlane, true, 0.3, 0},
    {"MeshSphereRolls", kMesh, true, 0.3, 0},
    {"HeightFieldSphereRolls", kHeightField, true, 0.3, 0},
};
INSTANTIATE_TEST_SUITE_P(Surfaces, SlopeOnTerrain, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SlopeCase> &i) { return std::string(i.param.name); });

} // namespace test_terrainslope
