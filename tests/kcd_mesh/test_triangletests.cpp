#include <gtest/gtest.h>

#include <cmath>

#include "kcd/kcd_test_support.h"
#include "kcd/src/mesh/obbdisjoint.h"
#include "kcd/src/mesh/segmenttriangle.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_triangletests {

namespace {

lsTransform placed(double x, double y, double z, double angle = 0, double ax = 0, double ay = 0, double az = 1)
{
    KaMatrix4 m;
    kcdtest::rotationAbout(m, ax, ay, az, angle, x, y, z);
    return lsTransform(m);
}

TEST(OBBDisjoint, ReportsTheFirstSeparatingAxis)
{
    const lsVec3 unit(1, 1, 1);
    EXPECT_EQ(OBBDisjoint(placed(5, 0, 0), unit, unit), 16);
    EXPECT_EQ(OBBDisjoint(placed(3, 0, 0), unit, unit), 1);
    EXPECT_EQ(OBBDisjoint(placed(0, 3, 0), unit, unit), 2);
    EXPECT_EQ(OBBDisjoint(placed(0, 0, -2.5), unit, unit), 3);
    EXPECT_EQ(OBBDisjoint(placed(1.5, 0, 0), unit, unit), 0);
    EXPECT_EQ(OBBDisjoint(placed(0, 0, 0), unit, unit), 0);
    // Touching faces count as overlapping.
    EXPECT_EQ(OBBDisjoint(placed(2, 0, 0), unit, unit), 0);

    // Two unit boxes, B turned by pi/16 about x and then pi/4 about y, 2.76
    // apart along the diagonal of A's x-y face: only an edge-edge axis separates.
    const double cx = std::cos(M_PI / 16), sx = std::sin(M_PI / 16), cy = std::cos(M_PI / 4), sy = std::sin(M_PI / 4);
    const double rx[3][3] = {{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}};
    const double ry[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
    lsTransform both;
    both.setIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            both.m[r][c] = rx[r][0] * ry[0][c] + rx[r][1] * ry[1][c] + rx[r][2] * ry[2][c];
    both.m[3][0] = both.m[3][1] = 2.76 / std::sqrt(2.0);
    const lsVec3 rod = unit;
    const int axis = OBBDisjoint(both, rod, rod);
    EXPECT_GE(axis, 7);
    EXPECT_LE(axis, 15);
}

TEST(SegmentTriangleIntersect, CrossingsParallelsAndTheBestSoFar)
{
    const lsVec3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0), n(0, 0, 1);
    struct Case {
        lsVec3 p0, p1;
        KaReal best;
        bool hit;
        KaReal t;
    } cases[] = {
        {{0.5, 0.5, 1}, {0.5, 0.5, -1}, 2, true, 0.5},
        {{0.5, 0.5, -3}, {0.5, 0.5, 1}, 2, true, 0.75},  // from below
        {{0.5, 0.5, 1}, {0.5, 0.5, -1}, 0.4, false, 0},  // a nearer hit is known
        {{0.5, 0.5, 1}, {3, 0.5, 1}, 2, false, 0},       // parallel
        {{1.5, 1.5, 1}, {1.5, 1.5, -1}, 2, false, 0},    // outside the triangle
        {{1, 1, 1}, {1, 1, -1}, 2, true, 0.5},           // on the long edge
        {{0.5, 0.5, 2}, {0.5, 0.5, 1}, 2, false, 0},     // ends short
        {{0, 0, 0}, {0, 0, 5}, 2, true, 0},              // starts on a corner
    };
    for (const Case &k : cases) {
        KaReal best = k.best, distance = -1;
        lsVec3 hit(9, 9, 9);
        const lsVec3 d = k.p1 - k.p0;
        EXPECT_EQ(SegmentTriangleIntersect(a, b, c, n, k.p0, k.p1, d, d.norm(), &best, &hit, &distance), k.hit)
            << k.p0.x << " " << k.p0.z << " " << k.p1.x;
        if (k.hit) {
            EXPECT_DOUBLE_EQ(best, k.t);
            EXPECT_DOUBLE_EQ(distance, k.t * d.norm());
            EXPECT_DOUBLE_EQ(hit.z, 0);
        } else {
            EXPECT_EQ(best, k.best);
            EXPECT_EQ(hit.x, 9);
        }
    }
}

} // namespace

} // namespace test_triangletests
