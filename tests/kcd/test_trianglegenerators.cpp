#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/primitives/ixcapsuleaxisedge.h"
#include "kcd/src/primitives/ixdeepestpoint.h"
#include "kcd/src/primitives/ixtrianglegenerators.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_trianglegenerators {

namespace {

lsTransform identity()
{
    lsTransform T;
    T.setIdentity();
    return T;
}

TEST(DeepestPoint, BoxCutPointsCarryTheirDepthAlongTheNormal)
{
    // Edge through the unit box at z 0.5, normal up: the box must rise 1.5.
    // The separations are the whole depths: the searches compare depths
    // scaled by 0.9999, but a point reported with 0.9999 of its depth would
    // lie deeper in the box than its separation says.
    lsVec3 points[4];
    KaReal separations[4];
    lsVec3 *p = points;
    KaReal *s = separations;
    deepestPointInBox(p, s, lsVec3(-2, 0, 0.5), lsVec3(4, 0, 0), lsVec3(1, 1, 1), lsVec3(0, 0, 1));
    ASSERT_EQ(p - points, 2);
    ASSERT_EQ(s - separations, 2);
    EXPECT_NEAR(points[0].x, -1, 1e-12);
    EXPECT_NEAR(points[1].x, 1, 1e-12);
    EXPECT_NEAR(separations[0], -1.5, 1e-12);
    EXPECT_NEAR(separations[1], -1.5, 1e-12);
    // An edge that misses gives nothing.
    p = points;
    s = separations;
    deepestPointInBox(p, s, lsVec3(-2, 0, 1.5), lsVec3(4, 0, 0), lsVec3(1, 1, 1), lsVec3(0, 0, 1));
    EXPECT_EQ(p - points, 0);
    // An edge wholly inside has no cut point but is searched: a level edge
    // at z = 0.25 lies 1.25 deep everywhere (the box must rise 1.25 to
    // clear it), a sloping one is deepest at its high end (z = 0.5: 1.5).
    // (Before, an edge inside the
    // box gave nothing, and a triangle in the middle of a larger box no
    // contact.)
    struct Case {
        lsVec3 start, edge;
        KaReal depth, x;
    } cases[] = {{lsVec3(-0.5, 0, 0.25), lsVec3(1, 0, 0), 1.25, -0.5},
                 {lsVec3(0.5, 0, 0.5), lsVec3(-1, 0, -1), 1.5, 0.5}};
    for (const Case &c : cases) {
        p = points;
        s = separations;
        deepestPointInBox(p, s, c.start, c.edge, lsVec3(1, 1, 1), lsVec3(0, 0, 1));
        ASSERT_EQ(p - points, 1);
        EXPECT_NEAR(separations[0], -c.depth, 1e-6);
        EXPECT_NEAR(points[0].x, c.x, 1e-6);
    }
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
    EXPECT_NEAR(separations[0], -1.75, 1e-6);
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
    // Near the +h end the way out is still sideways: sliding 0.1 along +z
    // leaves the edge point 0.1 from the axis inside the end's hemisphere
    // (the whole way out along the axis is 0.1 + sqrt(0.25 - 0.01) = 0.59,
    // deeper than 0.5 - 0.1 = 0.4). A depth of 0.1 along +z would understate
    // the overlap.
    ASSERT_EQ(GenerateCapsuleAxisEdgeContact(lsVec3(-2, 0.1, 0.9), lsVec3(2, 0.1, 0.9), lsVec3(0, 1, 0), 1, 0.5, T,
                                             cursor, 3, count, nullptr),
              1);
    EXPECT_NEAR(contacts[1].separation, -0.4, 1e-12);
    EXPECT_NEAR(contacts[1].normal.y, -1, 1e-12);
    EXPECT_NEAR(contacts[1].normal.z, 0, 1e-12);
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

// A triangle over three corners of its own, free edges.
struct Tri {
    lsVec3 p[3];
    CxTriangle t;
    Tri(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c)
    {
        p[0] = a;
        p[1] = b;
        p[2] = c;
        for (int i = 0; i < 3; ++i)
            t.vertex[i] = &p[i];
        t.update();
    }
};

// A large triangle in the plane z = level facing +z, its centroid under the origin.
Tri bigFloor(KaReal level) { return Tri(lsVec3(-10, -10, level), lsVec3(20, -10, level), lsVec3(-10, 20, level)); }

TEST(SphereTriangle, FaceEdgeAndVertexRegionsWithTheirDepths)
{
    KaReal separation;
    lsVec3 normal, point;
    uint16_t dims;
    // Centre R - 0.1 above the interior.
    Tri face = bigFloor(-0.9);
    ASSERT_TRUE(GenerateSphereTriangleContacts(separation, normal, point, dims, 0.001, 1, face.t));
    EXPECT_EQ(dims, 515);
    EXPECT_NEAR(separation, -0.1, 1e-12);
    EXPECT_NEAR(normal.z, 1, 1e-12);
    EXPECT_NEAR(point.z, -1, 1e-12);
    // Beside an edge (the edge y = 0.5 below, the triangle beyond it).
    Tri edge(lsVec3(-5, 0.5, -0.5), lsVec3(5, 0.5, -0.5), lsVec3(0, 5, -0.5));
    ASSERT_TRUE(GenerateSphereTriangleContacts(separation, normal, point, dims, 0.001, 1, edge.t));
    EXPECT_EQ(dims, 259);
    EXPECT_NEAR(separation, std::sqrt(0.5) - 1, 1e-12);
    EXPECT_NEAR(normal.dot(lsVec3(0, -std::sqrt(0.5), std::sqrt(0.5))), 1, 1e-12);
    // Beside a vertex.
    Tri vertex(lsVec3(0.3, 0.3, -0.3), lsVec3(5, 0.3, -0.3), lsVec3(0.3, 5, -0.3));
    ASSERT_TRUE(GenerateSphereTriangleContacts(separation, normal, point, dims, 0.001, 1, vertex.t));
    EXPECT_EQ(dims, 3);
    EXPECT_NEAR(separation, std::sqrt(0.27) - 1, 1e-12);
    // Out of reach.
    Tri far = bigFloor(-1.5);
    EXPECT_FALSE(GenerateSphereTriangleContacts(separation, normal, point, dims, 0.001, 1, far.t));
    // A flat shared edge (cosine 1, sine 0) clamps the normal onto the face.
    edge.t.edgeCosines.set(1, -2, -2);
    ASSERT_TRUE(GenerateSphereTriangleContacts(separation, normal, point, dims, 0.001, 1, edge.t));
    EXPECT_NEAR(normal.z, 1, 1e-12);
    EXPECT_NEAR(separation, std::sqrt(0.5) - 1, 1e-12);
}

TEST(BoxTriangle, ABoxFlatOnALargeTriangleGivesItsFourBottomCorners)
{
    Tri floor = bigFloor(-0.95);
    lsVec3 points[kLokcBoxTriangleMaxPoints];
    KaReal separations[kLokcBoxTriangleMaxPoints];
    lsVec3 *p = points;
    KaReal *s = separations;
    KaReal separation, reference;
    lsVec3 normal;
    uint16_t dims;
    ASSERT_TRUE(GenerateBoxTriangleContacts(separation, normal, reference, p, s, dims, 0.001, lsVec3(1, 0.5, 1),
                                            floor.t));
    ASSERT_EQ(p - points, 4);
    EXPECT_EQ(dims, 2 | 512);
    EXPECT_NEAR(normal.z, 1, 1e-12);
    EXPECT_NEAR(separation, -0.05, 1e-12);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(separations[k], -0.05, 1e-12);
        EXPECT_NEAR(points[k].z, -0.95, 1e-12);
        EXPECT_NEAR(std::fabs(points[k].x), 1, 1e-12);
        EXPECT_NEAR(std::fabs(points[k].y), 0.5, 1e-12);
    }
    // Separated by more than the tolerance: nothing.
    Tri low = bigFloor(-1.1);
    p = points;
    s = separations;
    EXPECT_FALSE(GenerateBoxTriangleContacts(separation, normal, reference, p, s, dims, 0.001, lsVec3(1, 0.5, 1),
                                             low.t));
    EXPECT_EQ(p, points);
}

TEST(BoxTriangle, ATriangleEdgeInsideTheBoxGivesDeepPointsUnlessTheEdgeIsFlat)
{
    // A wall x = 0.2 whose lower edge runs along y at z 0.9, inside the top of
    // the unit box: the box leaves downwards by 0.1, the depth of that edge.
    Tri wall(lsVec3(0.2, -3, 0.9), lsVec3(0.2, 3, 0.9), lsVec3(0.2, 0, 5));
    lsVec3 points[kLokcBoxTriangleMaxPoints];
    KaReal separations[kLokcBoxTriangleMaxPoints];
    lsVec3 *p = points;
    KaReal *s = separations;
    KaReal separation, reference;
    lsVec3 normal;
    uint16_t dims;
    ASSERT_TRUE(GenerateBoxTriangleContacts(separation, normal, reference, p, s, dims, 0.001, lsVec3(1, 1, 1),
                                            wall.t));
    KaReal deepest = 0;
    for (int k = 0; k < p - points; ++k)
        deepest = std::min(deepest, separations[k]);
    EXPECT_NEAR(deepest, -0.1, 1e-9);
    EXPECT_NEAR(normal.z, -1, 1e-12);
    // Flat edges give no edge points: only the box edges piercing the wall
    // remain, at separation 0.
    wall.t.edgeCosines.set(1, 1, 1);
    wall.t.edgeSines.set(0, 0, 0);
    p = points;
    s = separations;
    GenerateBoxTriangleContacts(separation, normal, reference, p, s, dims, 0.001, lsVec3(1, 1, 1), wall.t);
    for (int k = 0; k < p - points; ++k)
        EXPECT_EQ(separations[k], 0);
}

// An 80 m needle crossing a long narrow triangle (a plank's top, 0.6 m wide)
// at 45 degrees, its centre 1 mm above it: the shapes part by a 0.3 m move
// across the plank, but the needle's far corners lie 28 m below the plank's
// plane, inside its prism. Their projections on the plank are not where the
// shapes meet: every point lies within its separation of the needle and of
// the triangle.
TEST(BoxTriangle, ANeedleThroughAPlankGetsItsPointsWhereItCrossesIt)
{
    const lsVec3 n = lsVec3(1, 0, 1) * std::sqrt(0.5), u = lsVec3(1, 0, -1) * std::sqrt(0.5), v(0, 1, 0);
    const lsVec3 P = n * -0.001;
    Tri plate(P - u * 200 - v * 0.3, P + u * 200 - v * 0.3, P + v * 0.3);
    ASSERT_NEAR(plate.t.normal.dot(n), 1, 1e-12);
    const lsVec3 r(40, 0.01, 0.01);
    lsVec3 points[kLokcBoxTriangleMaxPoints];
    KaReal separations[kLokcBoxTriangleMaxPoints];
    lsVec3 *p = points;
    KaReal *s = separations;
    KaReal separation, reference;
    lsVec3 normal;
    uint16_t dims;
    ASSERT_TRUE(GenerateBoxTriangleContacts(separation, normal, reference, p, s, dims, 0.001, r, plate.t));
    ASSERT_GT(p - points, 0);
    for (int k = 0; k < p - points; ++k) {
        SCOPED_TRACE(k);
        const lsVec3 &x = points[k];
        const KaReal reach = std::fabs(separations[k]) + 1e-6 * 80;
        const KaReal outside = std::sqrt(std::pow(std::max(0.0, std::fabs(x.x) - r.x), 2) +
                                         std::pow(std::max(0.0, std::fabs(x.y) - r.y), 2) +
                                         std::pow(std::max(0.0, std::fabs(x.z) - r.z), 2));
        EXPECT_LE(outside, reach);
        EXPECT_LE(std::fabs((x - P).dot(n)), reach);
    }
}

TEST(CylinderTriangle, StandingOnATriangleReportsFaceOnFaceLyingReportsCurvedOnFace)
{
    lsVec3 points[kLokcCylinderTriangleMaxPoints];
    KaReal separations[kLokcCylinderTriangleMaxPoints];
    KaReal separation, reference;
    lsVec3 normal;
    uint16_t dims;
    // Standing: axis along the normal, cap 0.05 into the triangle.
    Tri floor = bigFloor(-1.05);
    lsVec3 *p = points;
    KaReal *s = separations;
    ASSERT_EQ(GenerateCylinderTriangleContacts(separation, normal, reference, p, dims, 0.001, 0.5, 1.1, floor.t,
                                               0.9999999, 1, s),
              1);
    EXPECT_EQ(dims, 514);
    EXPECT_NEAR(normal.z, 1, 1e-12);
    for (int k = 0; k < p - points; ++k) {
        EXPECT_NEAR(points[k].z, -1.05, 1e-9);
        EXPECT_NEAR(separations[k], -0.05, 1e-9);
    }
    // Lying on its side: the triangle in the plane x = -0.45 facing +x.
    Tri side(lsVec3(-0.45, -10, -10), lsVec3(-0.45, 20, -10), lsVec3(-0.45, -10, 20));
    p = points;
    s = separations;
    ASSERT_EQ(GenerateCylinderTriangleContacts(separation, normal, reference, p, dims, 0.001, 0.5, 1, side.t,
                                               0.9999999, 1, s),
              1);
    EXPECT_EQ(dims, 515);
    EXPECT_NEAR(normal.x, 1, 1e-12);
    ASSERT_GE(p - points, 1);
    for (int k = 0; k < p - points; ++k)
        EXPECT_NEAR(separations[k], -0.05, 1e-9);
}

// How far a point inside the cylinder (radius R, half height H, axis z) must
// move along d (unit) to leave it: the nearer of the side's and the caps'
// crossings, each solved on its own.
KaReal exitDistance(const lsVec3 &p, const lsVec3 &d, KaReal R, KaReal H)
{
    KaReal t = 1e300;
    const KaReal a = d.x * d.x + d.y * d.y;
    if (a > 0) {
        const KaReal b = p.x * d.x + p.y * d.y, c = p.x * p.x + p.y * p.y - R * R;
        t = (-b + std::sqrt(b * b - a * c)) / a;
    }
    if (d.z != 0)
        t = std::min(t, ((d.z > 0 ? H : -H) - p.z) / d.z);
    return t;
}

// Triangles wholly inside a cylinder (a squat, a tall and a plain one), at
// random places and tilts. The small ones give no point by any rule but
// their corners': no cylinder point projects into them, no cap diameter or
// side line pierces them and no edge is cut. Each triangle must touch, and
// no corner may be deeper than it lies along the contact normal (how far it
// must move along it to leave the cylinder, solved here on its own); where
// the corners alone come back, that is their separation exactly.
TEST(CylinderTriangle, ATriangleWhollyInsideTouchesAtItsCornersAsDeepAsTheyLieAlongTheNormal)
{
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<KaReal> unit(-1, 1);
    const KaReal shapes[3][2] = {{0.5, 1.1}, {2.0, 0.1}, {0.1, 2.0}}; // R, H
    int triangles = 0, exact = 0;
    for (const auto &shape : shapes) {
        const KaReal R = shape[0], H = shape[1];
        for (int k = 0; k < 400; ++k) {
            const lsVec3 c(0.9 * R * unit(rng) / std::sqrt(2.0), 0.9 * R * unit(rng) / std::sqrt(2.0),
                           0.9 * H * unit(rng));
            const KaReal size = (k % 2 ? 0.02 : 0.3) * std::min(R, H);
            Tri tri(c + lsVec3(unit(rng), unit(rng), unit(rng)) * size,
                    c + lsVec3(unit(rng), unit(rng), unit(rng)) * size,
                    c + lsVec3(unit(rng), unit(rng), unit(rng)) * size);
            bool inside = tri.t.normal.square_norm() > 0.5;
            for (const lsVec3 &q : tri.p)
                inside = inside && q.x * q.x + q.y * q.y < R * R && std::fabs(q.z) < H;
            if (!inside)
                continue;
            ++triangles;
            lsVec3 points[kLokcCylinderTriangleMaxPoints];
            KaReal separations[kLokcCylinderTriangleMaxPoints];
            lsVec3 *p = points;
            KaReal *s = separations;
            KaReal separation, reference;
            lsVec3 normal;
            uint16_t dims;
            ASSERT_EQ(GenerateCylinderTriangleContacts(separation, normal, reference, p, dims, 0.001, R, H, tri.t,
                                                       0.9999999, 1, s) &
                          0xff,
                      1)
                << "R " << R << " H " << H << " placement " << k;
            for (int i = 0; i < p - points; ++i) {
                bool corner = false;
                for (const lsVec3 &q : tri.p)
                    corner = corner || (points[i] - q).square_norm() == 0;
                if (!corner)
                    continue;
                const KaReal along = exitDistance(points[i], -normal, R, H), slack = 1e-9 * (R + H);
                EXPECT_GE(separations[i], -along - slack) << "R " << R << " H " << H << " placement " << k;
                exact += std::fabs(separations[i] + along) <= slack;
            }
        }
    }
    EXPECT_GT(triangles, 1000);
    EXPECT_GT(exact, 1000); // the corners of the small ones, 1 473 of them
}

TEST(PlaneTriangle, OnlyTrianglesCrossingThePlaneGiveCrossingPoints)
{
    KaReal separation;
    lsVec3 normal, points[kLokcPlaneTriangleMaxPoints];
    uint16_t dims;
    lsVec3 *p = points;
    Tri above(lsVec3(0, 0, 1), lsVec3(1, 0, 1), lsVec3(0, 1, 2));
    EXPECT_FALSE(GeneratePlaneTriangleContacts(separation, normal, p, dims, 1e-14, above.t));
    Tri below(lsVec3(0, 0, -1), lsVec3(1, 0, -1), lsVec3(0, 1, -2));
    ASSERT_TRUE(GeneratePlaneTriangleContacts(separation, normal, p, dims, 1e-14, below.t));
    EXPECT_EQ(p - points, 0);
    Tri crossing(lsVec3(0, 0, -1), lsVec3(2, 0, 1), lsVec3(0, 2, 1));
    ASSERT_TRUE(GeneratePlaneTriangleContacts(separation, normal, p, dims, 1e-14, crossing.t));
    ASSERT_EQ(p - points, 2);
    EXPECT_EQ(separation, -1);
    EXPECT_EQ(normal.z, -1);
    EXPECT_EQ(dims, 256 + 2);
    EXPECT_NEAR(points[0].z, 0, 1e-15);
    EXPECT_NEAR(points[0].x, 1, 1e-15);
    EXPECT_NEAR(points[1].y, 1, 1e-15);
}

} // namespace

} // namespace test_trianglegenerators
