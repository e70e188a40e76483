#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/primitives/ixboxbox.h"
#include "kcd/src/primitives/ixboxplane.h"
#include "kcd/src/primitives/ixboxsphere.h"
#include "kcd/src/primitives/ixsphereplane.h"
#include "kcd/src/primitives/ixspheresphere.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "primitive_overlap_oracle.h"
#include "primitive_pair_support.h"
#include "sortspace_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_primitivepairs {

namespace {

using kcdtest::ErrorTableGuard;
using kcdtest::Message;
using kcdtest::MessageCapture;
using kcdtest::PairRun;
using kcdtest::PlacedModel;

class PrimitivePairs : public kcdtest::PrimitivePairTest {};

const double kTol = 0.005; // each model's default contact tolerance (single-precision 0.005)
const double kPi = 3.14159265358979323846;

void expectVec(const lsVec3 &v, double x, double y, double z, double eps = 1e-12)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// ---- Sphere-sphere ----

TEST_F(PrimitivePairs, SpheresTouchAlongTheCentreLineDividedByTheRadii)
{
    PlacedModel a(LokcSphereCreate(1)), b(LokcSphereCreate(0.5));
    a.at(1.4, 2, 3);
    b.at(0, 2, 3);
    PairRun run(a, b);
    ASSERT_EQ(run.run(), 1);
    ASSERT_EQ(run.result().contactCount, 1);
    const LokcContact &c = run.contact(0);
    EXPECT_EQ(c.dims, 771);
    EXPECT_NEAR(c.separation, -0.1, 1e-12);
    expectVec(c.normal, 1, 0, 0);
    expectVec(c.position, 1.4 / 3, 2, 3); // (r2 c1 + r1 c2) / (r1 + r2)
    expectVec(run.result().normal, 1, 0, 0);
    ASSERT_EQ(run.result().groupCount, 1);
    EXPECT_EQ(run.result().groups[0].surface, 1);
}

TEST_F(PrimitivePairs, CoincidentSpheresPushAlongZ)
{
    PlacedModel a(LokcSphereCreate(1)), b(LokcSphereCreate(0.5));
    PairRun run(a, b);
    ASSERT_EQ(run.run(), 1);
    expectVec(run.contact(0).normal, 0, 0, 1);
    EXPECT_EQ(run.contact(0).separation, -1.5);
}

TEST_F(PrimitivePairs, SpheresTouchUpToTheSummedTolerance)
{
    const double t = 2 * LokcGetDefaultContactTolerance();
    for (double gap : {t - 1e-12, t + 1e-9}) {
        PlacedModel a(LokcSphereCreate(1)), b(LokcSphereCreate(1));
        a.at(2 + gap, 0, 0);
        PairRun run(a, b);
        EXPECT_EQ(run.run(), gap < t ? 1 : 0) << gap;
    }
}

// ---- Sphere-plane ----

TEST_F(PrimitivePairs, ASphereOnATiltedPlaneTouchesAtItsLowestPoint)
{
    PlacedModel s(LokcSphereCreate(1)), p(LokcPlaneCreate());
    p.placed(1, 0, 0, kPi / 2, 0, 0, 1); // normal (0, -1, 0) through (0, 0, 1)
    s.at(3, -0.99, 7);
    PairRun run(s, p);
    ASSERT_EQ(run.run(), 1);
    const LokcContact &c = run.contact(0);
    EXPECT_EQ(c.dims, 515);
    EXPECT_NEAR(c.separation, -0.01, 1e-12);
    expectVec(c.normal, 0, -1, 0);
    expectVec(c.position, 3, 0.01, 7);
}

TEST_F(PrimitivePairs, ASphereOverAPlaneTouchesUpToTheTolerance)
{
    const double t = 2 * LokcGetDefaultContactTolerance();
    for (double gap : {t - 1e-12, t + 1e-9}) {
        PlacedModel s(LokcSphereCreate(0.5)), p(LokcPlaneCreate());
        s.at(0, 0, 0.5 + gap);
        PairRun run(s, p);
        EXPECT_EQ(run.run(), gap < t ? 1 : 0) << gap;
    }
}

// The single-contact pairs' group when the request asks for surfaces: the
// sphere's cross-section pi R^2 down to half sunk, then the circle the plane
// cuts from it.
TEST_F(PrimitivePairs, SingleContactGroupsCarryTheSpheresPatch)
{
    LokcRequest request;
    LokcRequestInit(&request);
    request.computeGroupSurface = 1;
    const double t = 2 * LokcGetDefaultContactTolerance();
    struct Case {
        double z;
        double surface;
    } cases[] = {
        {0.5, kPi * 0.25},       // touching: the cross-section
        {0.2, kPi * 0.25},       // sunk 0.3, less than half
        {-0.2, kPi * 0.7 * 0.3}, // sunk 0.7: the circle cut at the plane, d (2R - d)
        {-0.6, kPi * t * t},     // sunk whole: the tolerance's patch
    };
    for (const Case &c : cases) {
        PlacedModel s(LokcSphereCreate(0.5)), p(LokcPlaneCreate());
        s.at(0, 0, c.z);
        PairRun run(s, p, 8, &request);
        ASSERT_EQ(run.run(), 1);
        ASSERT_EQ(run.result().groupCount, 1);
        EXPECT_NEAR(run.result().groups[0].surface, c.surface, 1e-12) << c.z;
    }
    request.groupMaxCount = 0;
    PlacedModel s(LokcSphereCreate(0.5)), p(LokcPlaneCreate());
    PairRun run(s, p, 8, &request);
    run.run();
    EXPECT_EQ(run.result().groupCount, 0);
}

// ---- Box-sphere ----

// Unit box (half extents 0.5), sphere of radius 0.3.
TEST_F(PrimitivePairs, ASphereOutsideABoxTouchesItsNearestFeature)
{
    const double d = 0.29 / std::sqrt(3.0), e = 0.29 / std::sqrt(2.0);
    struct Case {
        const char *name;
        double x, y, z;
        int dims;
        lsVec3 normal;
    } cases[] = {
        {"corner", 0.5 + d, 0.5 + d, 0.5 + d, 768, lsVec3(-1, -1, -1) * (1 / std::sqrt(3.0))},
        {"edge", 0.5 + e, 0.5 + e, 0.1, 769, lsVec3(-1, -1, 0) * (1 / std::sqrt(2.0))},
        {"face", 0.2, -0.79, 0.1, 770, lsVec3(0, 1, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlacedModel box(LokcBoxCreate(1, 1, 1)), ball(LokcSphereCreate(0.3));
        box.placed(0, 0, 1, kPi / 2, 10, 0, 0); // turned: the normal goes through the box's rotation
        lsVec3 local(c.x, c.y, c.z), world;
        lsTransformFromMatrix(box.tm)->transformPoint(local, world);
        ball.at(world.x, world.y, world.z);
        PairRun run(box, ball);
        ASSERT_EQ(run.run(), 1);
        const LokcContact &k = run.contact(0);
        EXPECT_EQ(k.dims, c.dims);
        EXPECT_NEAR(k.separation, -0.01, 1e-12);
        lsVec3 worldNormal;
        lsTransformFromMatrix(box.tm)->transformVector(c.normal, worldNormal);
        expectVec(k.normal, worldNormal.x, worldNormal.y, worldNormal.z);
        // The point on the sphere towards the box.
        expectVec(k.position, world.x + 0.3 * worldNormal.x, world.y + 0.3 * worldNormal.y,
                  world.z + 0.3 * worldNormal.z);
    }
}

TEST_F(PrimitivePairs, ASphereCentreInsideABoxLeavesThroughTheNearestFace)
{
    const lsVec3 h(1, 2, 3);
    struct Case {
        lsVec3 centre;
        lsVec3 normal;
        double separation;
    } cases[] = {
        {lsVec3(0.9, 0, 0), lsVec3(-1, 0, 0), 0.9 - 1 - 0.5},
        {lsVec3(0, -1.8, 0), lsVec3(0, 1, 0), 1.8 - 2 - 0.5},
        {lsVec3(0, 0, 0), lsVec3(-1, 0, 0), -1.5},        // tie: the first axis, + face first
        {lsVec3(0, 1.5, 2.5), lsVec3(0, -1, 0), -1.0},    // tie of y+ and z+: y
    };
    for (const Case &c : cases) {
        double separation;
        lsVec3 normal, point;
        short dims;
        ASSERT_TRUE(OverlapOBBSphere(separation, normal, point, dims, 0.01, h, 0.5, c.centre));
        EXPECT_EQ(dims, 770);
        expectVec(normal, c.normal.x, c.normal.y, c.normal.z);
        EXPECT_NEAR(separation, c.separation, 1e-12);
    }
}

// A sphere wider than a thin box, its centre inside: the contact point is
// the sphere's deepest point towards the box, kept on the box's far face
// rather than beyond it.
TEST_F(PrimitivePairs, AWideSpheresContactPointStaysInTheBox)
{
    PlacedModel box(LokcBoxCreate(2, 2, 0.1)), ball(LokcSphereCreate(1));
    ball.at(0.3, 0, 0.04);
    PairRun run(box, ball);
    ASSERT_EQ(run.run(), 1);
    EXPECT_EQ(run.contact(0).dims, 770);
    EXPECT_NEAR(run.contact(0).separation, 0.04 - 0.05 - 1, 1e-12);
    expectVec(run.contact(0).normal, 0, 0, -1);
    expectVec(run.contact(0).position, 0.3, 0, -0.05);
}

// ---- Box-plane ----

TEST_F(PrimitivePairs, ABoxSunkFlatGivesItsFourBottomCorners)
{
    PlacedModel box(LokcBoxCreate(1, 2, 1)), plane(LokcPlaneCreate());
    box.at(3, 4, 0.49);
    PairRun run(box, plane);
    ASSERT_EQ(run.run(), 1);
    ASSERT_EQ(run.result().contactCount, 4);
    for (int i = 0; i < 4; ++i) {
        const LokcContact &c = run.contact(i);
        EXPECT_EQ(c.dims, 514);
        EXPECT_NEAR(c.separation, -0.01, 1e-12);
        expectVec(c.normal, 0, 0, 1);
        EXPECT_NEAR(std::fabs(c.position.x - 3), 0.5, 1e-12);
        EXPECT_NEAR(std::fabs(c.position.y - 4), 1, 1e-12);
        EXPECT_NEAR(c.position.z, -0.01, 1e-12);
    }
}

// A box resting exactly on a plane touches it: its four bottom corners are
// contacts of separation 0 (to rounding), also turned about the normal, far
// from the origin or on a raised plane. Without them a box placed on the
// ground would fall a step into it before it had a contact. A box above the
// plane by a hair or by the tolerance does not touch.
TEST_F(PrimitivePairs, ABoxExactlyOnAPlaneTouchesAtItsBottomCornersAndOneAboveItDoesNot)
{
    struct Case {
        double angle, x, y, z, planeZ; // the box turned about z, then placed; the plane's height
        bool touches;
    };
    const Case cases[] = {
        {0, 0, 0, 0.5, 0, true},          {0.3, 3, 4, 0.5, 0, true},
        {1.1, -2e3, 7e3, 0.5, 0, true},   {0, 1, 2, 7.5, 7, true},
        {0.7, 1, 2, 0.1 + 0.5, 0.1, true}, {0, 0, 0, 0.5 + 1e-9, 0, false},
        {0, 0, 0, 0.5 + kTol, 0, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "box at " << k.x << ", " << k.y << ", " << k.z << " turned " << k.angle
                                        << " on the plane z = " << k.planeZ);
        PlacedModel box(LokcBoxCreate(1, 1, 1)), plane(LokcPlaneCreate());
        box.placed(0, 0, 1, k.angle, k.x, k.y, k.z);
        plane.at(0, 0, k.planeZ);
        PairRun run(box, plane);
        if (!k.touches) {
            EXPECT_EQ(run.run(), 0);
            continue;
        }
        ASSERT_EQ(run.run(), 1);
        ASSERT_EQ(run.result().contactCount, 4);
        for (int i = 0; i < 4; ++i) {
            const LokcContact &c = run.contact(i);
            EXPECT_EQ(c.dims, 514);
            EXPECT_NEAR(c.separation, 0, 1e-12);
            expectVec(c.normal, 0, 0, 1);
            EXPECT_NEAR(c.position.z, k.planeZ, 1e-12);
            const double dx = c.position.x - k.x, dy = c.position.y - k.y;
            EXPECT_NEAR(dx * dx + dy * dy, 0.5, 1e-9); // a corner
        }
    }
}

// Tilted about x so that its far bottom corners rise 0.995 of the depth:
// they stay below the plane but shallower than 1% of the depth.
TEST_F(PrimitivePairs, ATiltedBoxKeepsOnlyCornersDeeperThanOnePercent)
{
    const double depth = 0.01, rise = 0.995 * depth;
    const double angle = std::asin(rise);
    PlacedModel box(LokcBoxCreate(1, 1, 1)), plane(LokcPlaneCreate());
    // Lowest corners at z = -depth.
    const double lowest = 0.5 * std::cos(angle) + 0.5 * std::sin(angle);
    box.placed(1, 0, 0, angle, 0, 0, lowest - depth);
    PairRun run(box, plane);
    ASSERT_EQ(run.run(), 1);
    ASSERT_EQ(run.result().contactCount, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(run.contact(i).separation, -depth, 1e-12);
        EXPECT_EQ(run.contact(i).dims, 513); // an edge on the plane
    }
}

// ---- Box-box ----

// A 0.5 m cube on a 2 x 2 x 1 box, sunk 0.01: the contacts lie where the
// cube's vertical edges pierce the larger box's top face; with the larger
// box as model 2 instead, they are the cube's bottom corners.
TEST_F(PrimitivePairs, StackedBoxesTouchInBothOrders)
{
    const double delta = 0.01;
    for (bool largeFirst : {true, false}) {
        SCOPED_TRACE(largeFirst ? "large box is model 1" : "small box is model 1");
        PlacedModel large(LokcBoxCreate(2, 2, 1)), small(LokcBoxCreate(0.5, 0.5, 0.5));
        large.at(1, 1, 0);
        small.at(1, 1, 0.75 - delta);
        PairRun run(largeFirst ? large : small, largeFirst ? small : large);
        ASSERT_EQ(run.run(), 1);
        ASSERT_EQ(run.result().contactCount, 4);
        const double z = largeFirst ? 0.5 : 0.5 - delta;
        const double nz = largeFirst ? -1 : 1; // from model 2 towards model 1
        for (int i = 0; i < 4; ++i) {
            const LokcContact &c = run.contact(i);
            EXPECT_NEAR(c.separation, -delta, 1e-12);
            expectVec(c.normal, 0, 0, nz);
            EXPECT_NEAR(c.position.z, z, 1e-12);
            EXPECT_NEAR(std::fabs(c.position.x - 1), 0.25, 1e-12);
            EXPECT_NEAR(std::fabs(c.position.y - 1), 0.25, 1e-12);
            EXPECT_EQ(c.dims, 0x0202); // a face on a face
        }
    }
}

// A box resting exactly on another, as in a pyramid placed touching (the
// upper box 0.55 m aside, on the lower's top face where they overlap),
// touches it in both orders: the corners of the shared patch are contacts of
// separation 0 (to rounding), low and high above the origin. A hair's gap
// is no touch.
TEST_F(PrimitivePairs, BoxesExactlyFaceToFaceTouchAtTheirSharedPatch)
{
    struct Case {
        double z;   // the lower box's centre height; the upper's is z + 1 + gap
        double gap;
        bool touches;
    };
    const Case cases[] = {{0.5, 0, true}, {17.5, 0, true}, {0.5, 1e-9, false}};
    for (const Case &k : cases) {
        for (bool lowerFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << "lower box at " << k.z << ", gap " << k.gap
                                            << (lowerFirst ? ", lower box is model 1" : ", upper box is model 1"));
            PlacedModel lower(LokcBoxCreate(1, 1, 1)), upper(LokcBoxCreate(1, 1, 1));
            lower.at(0, 0, k.z);
            upper.at(0.55, 0, k.z + 1 + k.gap);
            PairRun run(lowerFirst ? lower : upper, lowerFirst ? upper : lower);
            if (!k.touches) {
                EXPECT_EQ(run.run(), 0);
                continue;
            }
            ASSERT_EQ(run.run(), 1);
            ASSERT_EQ(run.result().contactCount, 4);
            const double nz = lowerFirst ? -1 : 1; // from model 2 towards model 1
            int corners = 0;
            for (int i = 0; i < 4; ++i) {
                const LokcContact &c = run.contact(i);
                EXPECT_NEAR(c.separation, 0, 1e-12);
                expectVec(c.normal, 0, 0, nz);
                EXPECT_NEAR(c.position.z, k.z + 0.5, 1e-12);
                const bool atX = std::fabs(c.position.x - 0.05) < 1e-12 || std::fabs(c.position.x - 0.5) < 1e-12;
                corners += atX && std::fabs(std::fabs(c.position.y) - 0.5) < 1e-12;
            }
            EXPECT_EQ(corners, 4);
        }
    }
}

// Boxes of sizes 0.2 to 2 m placed exactly touching at arbitrary heights,
// places and headings, where the heights and the offset between them fall
// between representable numbers (rounding leaves a gap or an overlap of a
// few units in the last place; about 40 % of these placements each way):
// each pair touches in both orders, with contacts of separation 0 on the
// shared face (to rounding), and so does each box placed on a plane at an
// arbitrary height, at its four bottom corners.
TEST_F(PrimitivePairs, BoxesPlacedExactlyTouchingTouchWhateverRoundingMakesOfTheirGap)
{
    // Full 53-bit fractions, so that z + 1 and the offsets round.
    unsigned long long seed = 2024;
    const auto uniform = [&seed](double lo, double hi) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * static_cast<double>(seed >> 11) * 0x1p-53;
    };
    int boxMisses = 0, planeMisses = 0;
    for (int n = 0; n < 200; ++n) {
        const double x = uniform(-50, 50), y = uniform(-50, 50), z = uniform(-20, 20);
        const double size = uniform(0.2, 2);
        const double shift = n % 2 ? size * uniform(-0.9, 0.9) : 0, yaw = n % 4 < 2 ? 0 : uniform(0, 2 * kPi);
        PlacedModel lower(LokcBoxCreate(size, size, size)), upper(LokcBoxCreate(size, size, size)),
            plane(LokcPlaneCreate());
        lower.placed(0, 0, 1, yaw, x, y, z);
        upper.placed(0, 0, 1, yaw, x + shift * std::cos(yaw), y + shift * std::sin(yaw), z + size);
        plane.at(0, 0, z - 0.5 * size);
        for (bool lowerFirst : {true, false}) {
            PairRun run(lowerFirst ? lower : upper, lowerFirst ? upper : lower);
            bool ok = run.run() == 1 && run.result().contactCount > 0;
            for (int i = 0; ok && i < run.result().contactCount; ++i)
                ok = std::fabs(run.contact(i).separation) < 1e-10 &&
                     std::fabs(run.contact(i).position.z - (z + 0.5 * size)) < 1e-10;
            boxMisses += !ok;
        }
        PairRun onPlane(lower, plane);
        bool ok = onPlane.run() == 1 && onPlane.result().contactCount == 4;
        for (int i = 0; ok && i < 4; ++i)
            ok = std::fabs(onPlane.contact(i).separation) < 1e-10 &&
                 std::fabs(onPlane.contact(i).position.z - (z - 0.5 * size)) < 1e-10;
        planeMisses += !ok;
    }
    EXPECT_EQ(boxMisses, 0) << "box pairs placed exactly touching without contacts at separation 0";
    EXPECT_EQ(planeMisses, 0) << "boxes placed exactly on a plane without four contacts at separation 0";
}

// A box thin along the normal (a plate, a needle through the other box) or
// small and deep inside the other has no point a hundredth of the depth below
// its extreme plane; it still touches, in both orders, with its contacts in
// both boxes, no farther from either surface than the depth, which is the
// depth the boxes must move apart (less the inner box's thickness when its
// corners give the contacts).
TEST_F(PrimitivePairs, ThinOrDeepBoxesTouchInBothOrdersWithTheirDepth)
{
    struct Case {
        const char *name;
        double hx, hy, hz;        // the inner box's half extents, m
        double angle, x, y, z;    // turned about z, then placed in the 2 m cube
        double depth;             // m, the least move that parts the boxes
    };
    const Case cases[] = {
        {"a needle through the cube", 3, 0.001, 0.001, 0, 0, 0.3, 0.2, 0.701},
        {"a plate at the cube's centre", 0.8, 0.8, 0.002, 0.3, 0, 0, 0.1, 0.902},
        {"a plate without thickness", 0.5, 0.5, 0, 0.2, 0.1, 0, 0.3, 0.7},
        {"a small cube deep inside", 0.004, 0.004, 0.004, 0.7, 0.1, 0.2, -0.3, 0.704},
    };
    for (const Case &k : cases) {
        for (bool cubeFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << k.name << (cubeFirst ? ", cube first" : ", cube second"));
            PlacedModel cube(LokcBoxCreate(2, 2, 2)), inner(LokcBoxCreate(2 * k.hx, 2 * k.hy, 2 * k.hz));
            inner.placed(0, 0, 1, k.angle, k.x, k.y, k.z);
            PairRun run(cubeFirst ? cube : inner, cubeFirst ? inner : cube);
            ASSERT_EQ(run.run(), 1);
            ASSERT_GT(run.result().contactCount, 0);
            kcdtest::OracleSolid a, b;
            a.h.set(1, 1, 1);
            a.T = lsTransform(cube.tm);
            b.h.set(k.hx, k.hy, k.hz);
            b.T = lsTransform(inner.tm);
            EXPECT_TRUE(kcdtest::ContactsOnBothSurfaces(run.result(), a, b));
            double deepest = 0;
            for (int i = 0; i < run.result().contactCount; ++i)
                deepest = std::fmin(deepest, run.contact(i).separation);
            // The deepest contact may be a corner of the inner box, its own
            // distance from the cube's face: within the inner box's thickness.
            EXPECT_GE(deepest, -k.depth - 1e-9);
            EXPECT_LE(deepest, -k.depth + 2 * std::fmin(k.hx, std::fmin(k.hy, k.hz)) + 1e-9);
        }
    }
}

// Equal boxes stacked face to face, their side faces in one plane, 1 mm
// deep, at placements and headings where the shared side planes fall between
// representable numbers: the upper box rests on all four corners of the
// lower one. An edge lying in a face plane of the other box must not be lost
// because rounding put its start a hair outside that face.
TEST_F(PrimitivePairs, EqualBoxesStackedFaceToFaceTouchAtAllFourCorners)
{
    const double depth = 0.001;
    unsigned seed = 12345;
    const auto uniform = [&seed](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * (seed >> 8) / double(1u << 24);
    };
    int lost = 0;
    for (int n = 0; n < 200; ++n) {
        const double x = uniform(-50, 50), y = uniform(-50, 50), z = uniform(-5, 5);
        const double yaw = n < 20 ? 0 : uniform(0, 2 * kPi);
        PlacedModel lower(LokcBoxCreate(1, 1, 1)), upper(LokcBoxCreate(1, 1, 1));
        lower.placed(0, 0, 1, yaw, x, y, z);
        upper.placed(0, 0, 1, yaw, x, y, z + 1 - depth);
        PairRun run(lower, upper);
        if (run.run() != 1) {
            ++lost;
            continue;
        }
        int corners = 0;
        for (int i = 0; i < run.result().contactCount; ++i) {
            const LokcContact &c = run.contact(i);
            EXPECT_NEAR(c.separation, -depth, 1e-9);
            const double dx = c.position.x - x, dy = c.position.y - y;
            if (std::fabs(std::sqrt(dx * dx + dy * dy) - std::sqrt(0.5)) < 1e-6)
                ++corners;
        }
        lost += corners != 4;
    }
    EXPECT_EQ(lost, 0) << "placements without contacts at all four corners";
}

// Two unit boxes turned so that an edge of one lies across an edge of the
// other (the first turned 45 degrees about x, the second about y): only the
// edge axis z separates them. With no contacts wanted the test answers
// whether they pass the separating-axis test: up to sqrt(10) times the
// summed tolerance along an edge axis.
TEST_F(PrimitivePairs, CrossedEdgesSeparateBeyondRootTenTolerances)
{
    LokcRequest touchOnly;
    LokcRequestInit(&touchOnly);
    touchOnly.contactMaxCount = 0;
    const double limit = std::sqrt(10.0) * 2 * kTol;
    for (double gap : {-0.02, 0.011, limit - 1e-6, limit + 1e-6}) {
        PlacedModel a(LokcBoxCreate(1, 1, 1)), b(LokcBoxCreate(1, 1, 1));
        a.placed(1, 0, 0, kPi / 4, 0, 0, 0);
        b.placed(0, 1, 0, kPi / 4, 0, 0, std::sqrt(2.0) + gap);
        PairRun run(a, b, 8, &touchOnly);
        EXPECT_EQ(run.run(), gap <= limit ? 1 : 0) << gap;
        PairRun full(a, b);
        EXPECT_EQ(full.run(), gap < 0 ? 1 : 0) << gap;
        if (gap < 0) {
            ASSERT_GE(full.result().contactCount, 1);
            EXPECT_EQ(full.contact(0).dims, 257);
            expectVec(full.contact(0).normal, 0, 0, -1);
            EXPECT_NEAR(full.contact(0).separation, gap, 1e-9);
        }
    }
}

TEST_F(PrimitivePairs, BoxesWithNonFiniteTransformsDoNotTouch)
{
    ErrorTableGuard errors;
    MessageCapture capture;
    PlacedModel a(LokcBoxCreate(1, 1, 1)), b(LokcBoxCreate(1, 1, 1));
    b.tm[0] = std::numeric_limits<double>::quiet_NaN();
    b.tm[5] = b.tm[10] = b.tm[12] = b.tm[0];
    PairRun run(a, b);
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(capture.count(Message::kWarning), KA_DEBUG ? 1u : 0u);
}

// ---- Every pair ----

// Overlapping placements of the five pairs, asked for no contacts by the
// request or by the result: each touches without contacts.
TEST_F(PrimitivePairs, NoContactsWantedTouchesWithoutContacts)
{
    LokcRequest touchOnly;
    LokcRequestInit(&touchOnly);
    touchOnly.contactMaxCount = 0;
    struct Case {
        const char *name;
        LokcGeometry *(*first)();
        LokcGeometry *(*second)();
        double z;
    } cases[] = {
        {"sphere-sphere", [] { return LokcSphereCreate(0.5); }, [] { return LokcSphereCreate(0.5); }, 0.9},
        {"sphere-plane", [] { return LokcSphereCreate(0.5); }, [] { return LokcPlaneCreate(); }, 0.4},
        {"box-plane", [] { return LokcBoxCreate(1, 1, 1); }, [] { return LokcPlaneCreate(); }, 0.4},
        {"box-sphere", [] { return LokcBoxCreate(1, 1, 1); }, [] { return LokcSphereCreate(0.5); }, 0.9},
        {"box-box", [] { return LokcBoxCreate(1, 1, 1); }, [] { return LokcBoxCreate(1, 1, 1); }, 0.9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlacedModel a(c.first()), b(c.second());
        a.at(0, 0, c.z);
        PairRun byRequest(a, b, 8, &touchOnly);
        EXPECT_EQ(byRequest.run(), 1);
        EXPECT_EQ(byRequest.result().contactCount, 0);
        PairRun byResult(a, b, 0);
        EXPECT_EQ(byResult.run(), 1);
        EXPECT_EQ(byResult.result().contactCount, 0);
    }
}

// A pair whose request was removed is reported (debug configuration) and
// touches without contacts; the missing request is never read.
TEST_F(PrimitivePairs, APairWithoutRequestTouchesWithoutContacts)
{
    ErrorTableGuard errors;
    MessageCapture capture;
    PlacedModel a(LokcBoxCreate(1, 1, 1)), b(LokcBoxCreate(1, 1, 1));
    a.at(0, 0, 0.9);
    LokcModelPair pair;
    LokcModelPairInit(&pair, a.model, b.model);
    LokcHello(&pair);
    pair.request = nullptr;
    kcdtest::ResultStorage storage(8);
    LokcIntersect(&pair, &storage.result);
    EXPECT_EQ(storage.result.touch, 1);
    EXPECT_EQ(storage.result.contactCount, 0);
    EXPECT_EQ(capture.count(Message::kFatal), KA_DEBUG ? 1u : 0u);
    if (KA_DEBUG) {
        EXPECT_NE(capture.all()[0].text.find("BoxBox"), std::string::npos);
    }
}

// ---- Safe times of the closed-form pairs ----

TEST_F(PrimitivePairs, SafeTimesOfSpheresAndPlanes)
{
    struct Case {
        const char *name;
        bool plane;     // the second model is a plane (else a sphere of radius 0.5)
        double z, vz;   // first model's height and vertical speed
        int answer;
        double time;
    } cases[] = {
        {"spheres closing", false, 3, -2, 1, 1.0},        // gap 2 at 2 m/s
        {"spheres overlapping", false, 0.9, 0, 1, 0},
        {"spheres parting", false, 3, 2, 0, 2},
        {"spheres too slow", false, 3, -1e-8, 0, 2},
        {"spheres too late", false, 3, -0.9, 0, 2},
        {"sphere onto plane", true, 2.5, -1, 1, 2.0},
        {"sphere in plane", true, 0.4, 0, 1, 0},
        {"sphere rising", true, 2.5, 1, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlacedModel a(LokcSphereCreate(0.5)), b(c.plane ? LokcPlaneCreate() : LokcSphereCreate(0.5));
        a.at(0, 0, c.z);
        a.moving(0, 0, c.vz);
        LokcModelPair pair;
        LokcModelPairInit(&pair, a.model, b.model);
        LokcSafeTimeResult result = {nullptr, -1};
        const int answer = c.plane ? LokcSpherePlaneSafeTime(&pair, 2, &result)
                                   : LokcSphereSphereSafeTime(&pair, 2, &result);
        EXPECT_EQ(answer, c.answer);
        EXPECT_NEAR(result.safeTime, c.time, 1e-12);
        EXPECT_EQ(result.pair, &pair);
    }
}

TEST_F(PrimitivePairs, SafeTimeOfABoxOverAPlaneComesFromItsLowestCorner)
{
    struct Case {
        double vz;
        int answer;
        double time;
    } cases[] = {{-1, 1, 0.5}, {-0.1, 0, 1}, {1, 1, 0}, {0, 0, 1}};
    for (const Case &c : cases) {
        PlacedModel box(LokcBoxCreate(1, 1, 1)), plane(LokcPlaneCreate());
        box.placed(0, 1, 0, kPi / 4, 0, 0, std::sqrt(0.5) + 0.5); // an edge down, 0.5 above
        box.moving(0, 0, c.vz);
        LokcModelPair pair;
        LokcModelPairInit(&pair, box.model, plane.model);
        LokcSafeTimeResult result = {nullptr, -1};
        EXPECT_EQ(LokcBoxPlaneSafeTime(&pair, 1, &result), c.answer) << c.vz;
        EXPECT_NEAR(result.safeTime, c.time, 1e-12) << c.vz;
    }
}

} // namespace

} // namespace test_primitivepairs
