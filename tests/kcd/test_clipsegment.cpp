#include <gtest/gtest.h>

#include "kcd/src/primitives/ixclipsegment.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_clipsegment {

namespace {

void expectPoint(const lsVec3 &p, double x, double y, double z)
{
    EXPECT_NEAR(p.x, x, 1e-12);
    EXPECT_NEAR(p.y, y, 1e-12);
    EXPECT_NEAR(p.z, z, 1e-12);
}

// Segments start + t d, t in [-1, 1], against the box of half extents
// (1, 2, 3): the interior emitter gives only the points the box cut, the ends
// emitter both ends of the part inside.
TEST(ClipSegment, BoxClipGivesTheCutsOrBothEnds)
{
    const lsVec3 h(1, 2, 3);
    struct Case {
        const char *name;
        lsVec3 start, d;
        bool meets;
        int interior; // points the interior emitter appends
    } cases[] = {
        {"through along x", lsVec3(0, 0, 0), lsVec3(4, 0, 0), true, 2},
        {"from inside out", lsVec3(0.5, 0, 0), lsVec3(1, 0, 0), true, 1},
        {"wholly inside", lsVec3(0, 0, 0), lsVec3(0.5, 0.5, 0.5), true, 0},
        {"parallel outside", lsVec3(0, 2.5, 0), lsVec3(4, 1e-7, 0), false, 0},
        {"parallel inside", lsVec3(0, 1.5, 0), lsVec3(4, 1e-7, 0), true, 2},
        // in the face plane y = 2, its start rounded a hair outside
        {"in a face plane", lsVec3(0, 2 + 4e-16, 0), lsVec3(4, 0, 0), true, 2},
        {"missing a corner", lsVec3(2, 2, 0), lsVec3(1, -1, 0), false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const lsVec3 inv = LokcClipReciprocal(c.d);
        lsVec3 points[4];
        lsVec3 *cursor = points;
        EXPECT_EQ(emitBoxClipInterior(cursor, c.start, c.d, inv, h), c.meets);
        EXPECT_EQ(cursor - points, c.interior);
        cursor = points;
        EXPECT_EQ(emitBoxClipEnds(cursor, c.start, c.d, inv, h), c.meets);
        EXPECT_EQ(cursor - points, c.meets ? 2 : 0);
        for (lsVec3 *p = points; p < cursor; ++p)
            for (int k = 0; k < 3; ++k)
                EXPECT_LE(std::fabs((*p)[k]), h[k] + 1e-12);
    }
    lsVec3 points[2];
    lsVec3 *cursor = points;
    emitBoxClipInterior(cursor, lsVec3(0, 0, 0), lsVec3(4, 0, 0), LokcClipReciprocal(lsVec3(4, 0, 0)), h);
    expectPoint(points[0], -1, 0, 0);
    expectPoint(points[1], 1, 0, 0);
}

TEST(ClipSegment, PlaneClipKeepsThePartBelow)
{
    lsVec3 points[2];
    lsVec3 *cursor = points;
    // Crossing from above: the interior emitter gives the crossing only.
    const lsVec3 d(0, 0, -2);
    EXPECT_TRUE(emitPlaneClipInterior(cursor, lsVec3(3, 0, 1), d, 1 / d.z));
    ASSERT_EQ(cursor - points, 1);
    expectPoint(points[0], 3, 0, 0);
    cursor = points;
    EXPECT_TRUE(emitPlaneClipEnds(cursor, lsVec3(3, 0, 1), d, 1 / d.z));
    ASSERT_EQ(cursor - points, 2);
    expectPoint(points[0], 3, 0, 0);
    expectPoint(points[1], 3, 0, -1);
    // Horizontal: kept whole at or below the plane, dropped above it.
    const lsVec3 flat(1, 0, 0);
    cursor = points;
    EXPECT_TRUE(emitPlaneClipEnds(cursor, lsVec3(0, 0, 0), flat, 0));
    EXPECT_EQ(cursor - points, 2);
    cursor = points;
    EXPECT_FALSE(emitPlaneClipEnds(cursor, lsVec3(0, 0, 1e-300), flat, 0));
    EXPECT_EQ(cursor, points);
    // Wholly above.
    EXPECT_FALSE(emitPlaneClipInterior(cursor, lsVec3(0, 0, 3), d, 1 / d.z));
}

// The cylinder of radius 1 and half height 2 about z.
TEST(ClipSegment, CylinderClipNamesWhatBoundsEachEnd)
{
    struct Case {
        const char *name;
        lsVec3 start, d;
        bool meets;
        double t0, t1;
        int end0, end1;
    } cases[] = {
        {"across the side", lsVec3(0, 0, 0), lsVec3(2, 0, 0), true, -0.5, 0.5, kLokcClipEndSide, kLokcClipEndSide},
        {"down the axis", lsVec3(0, 0, 0), lsVec3(0, 0, 4), true, -0.5, 0.5, kLokcClipEndCap, kLokcClipEndCap},
        {"axial outside the radius", lsVec3(1.5, 0, 0), lsVec3(0, 0, 4), false, 0, 0, 0, 0},
        {"flat above the cap", lsVec3(0, 0, 2.5), lsVec3(2, 0, 0), false, 0, 0, 0, 0},
        {"inside, not cut", lsVec3(0, 0, 0), lsVec3(0.5, 0, 0.5), true, -1, 1, kLokcClipEndFree, kLokcClipEndFree},
        {"diagonal: cap then side", lsVec3(0, 0, 0), lsVec3(2, 0, 4), true, -0.5, 0.5, kLokcClipEndSide,
         kLokcClipEndSide},
        {"steep: caps", lsVec3(0, 0, 0), lsVec3(0.5, 0, 4), true, -0.5, 0.5, kLokcClipEndCap, kLokcClipEndCap},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double t0 = -1, t1 = 1;
        int e0, e1;
        ASSERT_EQ(clipSegmentToCylinder(t0, t1, c.start, c.d, 1, 2, e0, e1), c.meets);
        if (!c.meets)
            continue;
        EXPECT_NEAR(t0, c.t0, 1e-12);
        EXPECT_NEAR(t1, c.t1, 1e-12);
        EXPECT_EQ(e0, c.end0);
        EXPECT_EQ(e1, c.end1);
    }
    lsVec3 points[2];
    lsVec3 *cursor = points;
    EXPECT_TRUE(emitCylinderClipInterior(cursor, lsVec3(0, 0, 0), lsVec3(2, 0, 0), 1, 2, 0, 1));
    ASSERT_EQ(cursor - points, 1); // only the side cut inside (0, 1)
    expectPoint(points[0], 1, 0, 0);
    cursor = points;
    EXPECT_TRUE(emitCylinderClipEnds(cursor, lsVec3(0, 0, 0), lsVec3(2, 0, 0), 1, 2, 0, 1));
    ASSERT_EQ(cursor - points, 2);
    expectPoint(points[0], 0, 0, 0);
    expectPoint(points[1], 1, 0, 0);
}

} // namespace

} // namespace test_clipsegment
