#include <gtest/gtest.h>

#include <cmath>

#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/primitives/ixcapsuleaxisedge.h"
#include "kcd/src/primitives/ixdeepestpoint.h"

namespace {

const KaReal kDepth = kLokcDeepestPointDepthFactor;

lsTransform identity()
{
    lsTransform T;
    T.setIdentity();
    return T;
}

TEST(DeepestPoint, BoxCutPointsCarryTheirDepthAlongTheNormal)
{
    // Edge through the unit box at z 0.5, normal up: the box must rise 1.5.
    lsVec3 points[4];
    KaReal separations[4];
    lsVec3 *p = points;
    KaReal *s = separations;
    deepestPointInBox(p, s, lsVec3(-2, 0, 0.5), lsVec3(4, 0, 0), lsVec3(1, 1, 1), lsVec3(0, 0, 1));
    ASSERT_EQ(p - points, 2);
    ASSERT_EQ(s - separations, 2);
    EXPECT_NEAR(points[0].x, -1, 1e-12);
    EXPECT_NEAR(points[1].x, 1, 1e-12);
    EXPECT_NEAR(separations[0], -1.5 * kDepth, 1e-12);
    EXPECT_NEAR(separations[1], -1.5 * kDepth, 1e-12);
    // An edge wholly inside gives no cut point; one that misses gives nothing.
    p = points;
    s = separations;
    deepestPointInBox(p, s, lsVec3(-0.5, 0, 0), lsVec3(1, 0, 0), lsVec3(1, 1, 1), lsVec3(0, 0, 1));
    deepestPointInBox(p, s, lsVec3(-2, 0, 1.5), lsVec3(4, 0, 0), lsVec3(1, 1, 1), lsVec3(0, 0, 1));
    EXPECT_EQ(p - points, 0);
}

TEST(DeepestPoint, CylinderSearchFindsTheDeepestPointOfACutEdge)
{
    // A rising edge through the cylinder R 1, H 1: deepest where it leaves at
    // x = 1, z = 0.75, depth 1.75 along -z.
    lsVec3 points[4];
    KaReal separations[4];
    lsVec3 *p = points;
    KaReal *s = separations;
    deepestPointInCylinder(p, s, lsVec3(-2, 0, 0), lsVec3(4, 0, 1), 1, 1, lsVec3(0, 0, 1));
    ASSERT_EQ(p - points, 1);
    EXPECT_NEAR(separations[0], -1.75 * kDepth, 1e-6);
    EXPECT_NEAR(points[0].x, 1, 1e-6);
    // Not cut: no search.
    p = points;
    s = separations;
    deepestPointInCylinder(p, s, lsVec3(-0.5, 0, 0), lsVec3(1, 0, 0), 1, 1, lsVec3(0, 0, 1));
    EXPECT_EQ(p - points, 0);
}

TEST(CapsuleAxisEdge, SideAndEndContactsWithTheirNormalsAndTheCapacityCheck)
{
    // Capsule radius 0.5, half length 1, moved to (10, 0, 0) in the world.
    lsTransform T = identity();
    T.m[3][0] = 10;
    LokcContact contacts[3];
    LokcContact *cursor = contacts;
    int count = 0;
    // Edge along x at y 0.3, triangle on the +y side: side contact.
    const lsVec3 n(0, 0, 1);
    ASSERT_EQ(GenerateCapsuleAxisEdgeContact(lsVec3(-2, 0.3, 0), lsVec3(2, 0.3, 0), lsVec3(0, 1, 0), 1, 0.5, T,
                                             cursor, 3, count, &n),
              1);
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(contacts[0].separation, -0.2, 1e-12);
    EXPECT_NEAR(contacts[0].normal.y, -1, 1e-12);
    EXPECT_NEAR(contacts[0].position.x, 10, 1e-12);
    EXPECT_NEAR(contacts[0].position.y, 0.3, 1e-12);
    EXPECT_EQ(contacts[0].dims, 257);
    EXPECT_EQ(contacts[0].index1, 0);
    // The axis inside the edge's triangle: no contact.
    EXPECT_EQ(GenerateCapsuleAxisEdgeContact(lsVec3(-2, 0.3, 0), lsVec3(2, 0.3, 0), lsVec3(0, -1, 0), 1, 0.5, T,
                                             cursor, 3, count, nullptr),
              0);
    // Near the +h end the end is the shallower way out: along +z.
    ASSERT_EQ(GenerateCapsuleAxisEdgeContact(lsVec3(-2, 0.1, 0.9), lsVec3(2, 0.1, 0.9), lsVec3(0, 1, 0), 1, 0.5, T,
                                             cursor, 3, count, nullptr),
              1);
    EXPECT_NEAR(contacts[1].separation, -0.1, 1e-12);
    EXPECT_NEAR(contacts[1].normal.z, 1, 1e-12);
    // Parallel to the axis, out of reach, or against the triangle normal: none.
    EXPECT_EQ(GenerateCapsuleAxisEdgeContact(lsVec3(0.2, 0, -1), lsVec3(0.2, 0, 1), lsVec3(1, 0, 0), 1, 0.5, T,
                                             cursor, 3, count, nullptr),
              0);
    EXPECT_EQ(GenerateCapsuleAxisEdgeContact(lsVec3(-2, 0.6, 0), lsVec3(2, 0.6, 0), lsVec3(0, 1, 0), 1, 0.5, T,
                                             cursor, 3, count, nullptr),
              0);
    const lsVec3 up(0, 1, 0);
    EXPECT_EQ(GenerateCapsuleAxisEdgeContact(lsVec3(-2, 0.3, 0), lsVec3(2, 0.3, 0), lsVec3(0, 1, 0), 1, 0.5, T,
                                             cursor, 3, count, &up),
              0);
    EXPECT_EQ(count, 2);
    // Full: refused before anything is computed.
    EXPECT_EQ(GenerateCapsuleAxisEdgeContact(lsVec3(-2, 0.3, 0), lsVec3(2, 0.3, 0), lsVec3(0, 1, 0), 1, 0.5, T,
                                             cursor, 2, count, nullptr),
              0);
    EXPECT_EQ(cursor - contacts, 2);
}

} // namespace
