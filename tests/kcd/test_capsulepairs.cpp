#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/primitives/ixaxiscross.h"
#include "kcd/src/primitives/ixboxcapsule.h"
#include "kcd/src/primitives/ixcapsulecapsule.h"
#include "kcd/src/primitives/ixcapsulelinesegment.h"
#include "kcd/src/primitives/ixcapsuleplane.h"
#include "kcd/src/primitives/ixcapsulesphere.h"
#include "kcd/src/primitives/ixcylindercapsule.h"
#include "primitive_overlap_oracle.h"
#include "shape_pair_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_capsulepairs {

namespace {

using kcdtest::PlacedModel;
using kcdtest::localPoint;
using kcdtest::toWorld;
using kcdtest::worldDirection;

class CapsulePairTest : public kcdtest::ShapePairTest {};

// Distance (m) between the segments p0 p1 and q0 q1: the clamped closed form
// of the nearest parameters.
double segmentDistance(const lsVec3 &p0, const lsVec3 &p1, const lsVec3 &q0, const lsVec3 &q1)
{
    const lsVec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const double a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r), c = d1.dot(r), b = d1.dot(d2);
    const double denom = a * e - b * b;
    double s = denom > 1e-300 ? std::max(0.0, std::min(1.0, (b * f - c * e) / denom)) : 0;
    double t = (b * s + f) / e;
    if (t < 0) {
        t = 0;
        s = std::max(0.0, std::min(1.0, -c / a));
    } else if (t > 1) {
        t = 1;
        s = std::max(0.0, std::min(1.0, (b - c) / a));
    }
    return ((p0 + d1 * s) - (q0 + d2 * t)).norm();
}

double outsideBox(const lsVec3 &p, double x, double y, double z)
{
    const double dx = std::max(0.0, std::fabs(p.x) - x), dy = std::max(0.0, std::fabs(p.y) - y);
    const double dz = std::max(0.0, std::fabs(p.z) - z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double outsideCylinder(const lsVec3 &p, double r, double h)
{
    return std::hypot(std::max(0.0, std::hypot(p.x, p.y) - r), std::max(0.0, std::fabs(p.z) - h));
}

// Distance (m) from p to the segment (0, 0, -h) .. (0, 0, h).
double axisDistance(const lsVec3 &p, double h)
{
    const double z = std::max(-h, std::min(h, p.z));
    return (p - lsVec3(0, 0, z)).norm();
}

TEST(AxisCross, CrossesWithTheCoordinateAxes)
{
    const lsVec3 v(1, 2, 3);
    for (int i = 0; i < 3; ++i) {
        lsVec3 e(0, 0, 0), expected, out;
        e[i] = 1;
        v.cross(e, expected);
        lsVec3CrossAxis(out, v, i);
        EXPECT_NEAR((out - expected).norm(), 0, 1e-15) << i;
        e.cross(v, expected);
        lsAxisCrossVec3(out, i, v);
        EXPECT_NEAR((out - expected).norm(), 0, 1e-15) << i;
    }
}

// ---- Capsule with plane ----

TEST_F(CapsulePairTest, UprightCapsuleOnAPlaneTouchesWithItsLowerEnd)
{
    PlacedModel cap(capsule(0.5, 1)), plane(LokcPlaneCreate());
    cap.at(0.3, -0.2, 1.4);
    ASSERT_EQ(intersect(cap, plane), 1);
    ASSERT_EQ(result().contactCount, 1);
    EXPECT_NEAR(contact(0).separation, -0.1, 1e-12);
    EXPECT_NEAR((contact(0).normal - lsVec3(0, 0, 1)).norm(), 0, 1e-12);
    EXPECT_NEAR((contact(0).position - lsVec3(0.3, -0.2, -0.1)).norm(), 0, 1e-12);
    EXPECT_EQ(contact(0).dims, 0x0202);
    EXPECT_EQ(contact(0).index1, -1);
}

TEST_F(CapsulePairTest, LyingCapsuleTouchesWithBothEnds)
{
    PlacedModel cap(capsule(0.5, 1)), plane(LokcPlaneCreate());
    cap.placed(0, 1, 0, M_PI / 2, 0, 0, 0.4); // axis along x
    plane.placed(0, 0, 1, 0.7, 0, 0, 0);      // a turned plane frame changes nothing
    ASSERT_EQ(intersect(cap, plane), 1);
    ASSERT_EQ(result().contactCount, 2);
    int indexSum = 0;
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(contact(i).separation, -0.1, 1e-12);
        EXPECT_NEAR(contact(i).position.z, -0.1, 1e-12);
        EXPECT_NEAR(std::fabs(contact(i).position.x), 1, 1e-12);
        EXPECT_EQ(contact(i).dims, 0x0203);
        indexSum += contact(i).index1 * (contact(i).position.x > 0 ? 1 : -1);
    }
    EXPECT_EQ(std::abs(indexSum), 2); // one contact per end, tagged by its end
}

// A result of one contact keeps the deeper end of a tilted capsule lying in
// a plane, whichever end the core emits first.
TEST_F(CapsulePairTest, TiltedCapsuleOnAPlaneKeepsItsDeeperEndInASingleContact)
{
    for (double tilt : {0.02, -0.02}) {
        PlacedModel cap(capsule(0.5, 1)), plane(LokcPlaneCreate());
        cap.placed(0, 1, 0, M_PI / 2 - tilt, 0, 0, 0.4);
        ASSERT_EQ(intersect(cap, plane, 1), 1) << tilt;
        ASSERT_EQ(result().contactCount, 1);
        EXPECT_NEAR(contact(0).separation, 0.4 - (std::sin(0.02) + 0.5), 1e-12) << tilt;
        EXPECT_NEAR(contact(0).position.x, std::cos(0.02) * (tilt > 0 ? -1 : 1), 1e-12) << tilt;
    }
}

// Within the tolerance but not penetrating: the core finds the capsule
// touching, no point is deep enough to keep, the pair reports nothing.
TEST_F(CapsulePairTest, CapsuleWithinTheToleranceOverAPlaneGivesNoTouch)
{
    PlacedModel cap(capsule(0.5, 1)), plane(LokcPlaneCreate());
    LokcModelSetContactTolerance(cap.model, 0.005);
    LokcModelSetContactTolerance(plane.model, 0.005);
    cap.at(0, 0, 1.505);
    EXPECT_EQ(intersect(cap, plane), 0);
    EXPECT_EQ(result().contactCount, 0);
    lsVec3 points[kLokcCapsulePlaneMaxPoints], *cursor = points;
    int tags[kLokcCapsulePlaneMaxPoints];
    lsTransform T;
    T.setIdentity();
    T.m[3][2] = 1.505;
    double separation;
    EXPECT_TRUE(CapsulePlaneContactPoints(separation, cursor, 0.01, 0.5, 1, T, tags));
    EXPECT_NEAR(separation, 0.005, 1e-12);
}

// ---- Capsule with sphere ----

TEST_F(CapsulePairTest, SphereAgainstCapsuleFeatures)
{
    const double r = 0.5, h = 1, rho = 0.3;
    struct Case {
        lsVec3 centre;  // capsule frame
        bool touches;
        int index;
        lsVec3 normal;  // capsule frame
        double separation;
    } cases[] = {
        {{0.7, 0, 0.2}, true, 0, {-1, 0, 0}, -0.1},            // side
        {{0, 0, 1.7}, true, 1, {0, 0, -1}, -0.1},              // top end
        {{0, 0.4, -1.4}, true, -1, {0, -0.4, 0.4}, 0.4 * std::sqrt(2.0) - 0.8}, // lower end, slanted
        {{0.81, 0, 0}, false, 0, {0, 0, 0}, 0},                // apart
        {{0, 0, 0.3}, true, 0, {-1, 0, 0}, -0.8},              // on the axis: pushed out, not lost
        {{0, 0, -1.0002}, true, -1, {0, 0, 1}, 0.0002 - 0.8}, // on an end point
    };
    PlacedModel cap(capsule(r, h)), ball(LokcSphereCreate(rho));
    cap.placed(0.36, 0.48, 0.8, 1.1, 1, 2, 3);
    for (const Case &c : cases) {
        lsVec3 centre = toWorld(cap.tm, c.centre);
        ball.at(centre.x, centre.y, centre.z);
        const int touch = intersect(cap, ball);
        EXPECT_EQ(touch, c.touches ? 1 : 0);
        if (!c.touches)
            continue;
        ASSERT_EQ(result().contactCount, 1);
        lsVec3 n = c.normal;
        n.normalize();
        EXPECT_NEAR((contact(0).normal - worldDirection(cap.tm, n)).norm(), 0, 1e-12);
        EXPECT_NEAR(contact(0).separation, c.separation, 1e-12);
        EXPECT_EQ(contact(0).index1, c.index);
        EXPECT_EQ(contact(0).dims, 0x0301);
        // The sphere's deepest point towards the capsule.
        EXPECT_NEAR((contact(0).position - (centre + contact(0).normal * rho)).norm(), 0, 1e-12);
        ASSERT_EQ(result().groupCount, 1);
        EXPECT_EQ(result().groups[0].surface, 1);
    }
}

TEST_F(CapsulePairTest, NoContactsAskedStillReportsTheTouch)
{
    request_.contactMaxCount = 0;
    PlacedModel a(capsule(0.5, 1)), b(capsule(0.5, 1)), ball(LokcSphereCreate(0.5)), plane(LokcPlaneCreate());
    b.placed(1, 0, 0, M_PI / 2, 0, 0, 0.9);
    ball.at(0, 0, 1.9);
    a.at(0, 0, 1.4);
    EXPECT_EQ(intersect(a, b), 1);
    EXPECT_EQ(result().contactCount, 0);
    EXPECT_EQ(intersect(a, ball), 1);
    EXPECT_EQ(result().contactCount, 0);
    EXPECT_EQ(intersect(a, plane), 1);
    EXPECT_EQ(result().contactCount, 0);
}

// Contacts asked for and a result without room: warning 27 in both
// configurations, the touch kept without contacts; the contact slot is not
// written.
TEST_F(CapsulePairTest, SphereOnACapsuleWithoutRoomWarnsInBothConfigurations)
{
    PlacedModel cap(capsule(0.5, 1)), ball(LokcSphereCreate(0.3));
    ball.at(0.7, 0, 0.2);
    kcdtest::MessageCapture capture;
    EXPECT_EQ(intersect(cap, ball, 0), 1);
    EXPECT_EQ(result().contactCount, 0);
    EXPECT_EQ(result().groupCount, 0);
    EXPECT_EQ(capture.only().text, "Lokc: Internal error: Ran out of contact in pool, \n");
    EXPECT_EQ(capture.only().kind, kcdtest::Message::kWarning);
    // No contacts asked for: nothing to say.
    request_.contactMaxCount = 0;
    capture.clear();
    EXPECT_EQ(intersect(cap, ball, 0), 1);
    EXPECT_TRUE(capture.all().empty());
}

// ---- Capsule with capsule ----

TEST_F(CapsulePairTest, CrossingPenetratingCapsulesGiveExactlyOneContact)
{
    PlacedModel a(capsule(0.5, 1)), b(capsule(0.3, 1.5));
    a.placed(0, 0, 1, 0.4, 1, 1, 1);
    KaMatrix4 relative;
    for (double offset : {0.6, 0.0}) { // the second: the axes meet
        kcdtest::rotationAbout(relative, 1, 0, 0, M_PI / 2, offset, 0, 0.2);
        kcdtest::placeIn(a.tm, relative, b.tm);
        ASSERT_EQ(intersect(a, b), 1) << offset;
        ASSERT_EQ(result().contactCount, 1) << offset;
        EXPECT_NEAR(contact(0).separation, offset - 0.8, 1e-12);
        const lsVec3 local = localPoint(a.tm, contact(0).position);
        EXPECT_NEAR(std::hypot(local.x, local.y), 0.5, 1e-12); // on capsule 1's side
        EXPECT_NEAR(local.z, 0.2, 1e-12);
        EXPECT_NEAR(std::fabs(kcdtest::localDirection(a.tm, contact(0).normal).x), 1, 1e-12);
        EXPECT_EQ(contact(0).index1, 0);
        EXPECT_EQ(contact(0).index2, 0);
    }
}

TEST_F(CapsulePairTest, ParallelCapsulesTouchOnlyThroughEndSpheres)
{
    double separations[4];
    lsVec3 normals[4], positions[4];
    short dims[4];
    int first[4], second[4];
    lsTransform T;
    T.setIdentity();
    T.m[3][0] = 0.9; // side by side, overlapping by 0.1; capsule 2 shorter
    int n = CapsuleCapsuleContacts(separations, normals, positions, dims, 0, 0.5, 1, 0.5, 0.5, T, first, second);
    ASSERT_EQ(n, 2);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(separations[i], -0.1, 1e-12);
        EXPECT_NEAR((normals[i] - lsVec3(-1, 0, 0)).norm(), 0, 1e-12);
        EXPECT_EQ(first[i], 0);
        EXPECT_EQ(second[i], i == 0 ? -1 : 1);
    }
    T.m[3][0] = 0.9;
    n = CapsuleCapsuleContacts(separations, normals, positions, dims, 0, 0.5, 0.5, 0.5, 1, T, first, second);
    ASSERT_EQ(n, 2); // now capsule 1's ends against capsule 2's side
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(first[i], i == 0 ? -1 : 1);
        EXPECT_EQ(second[i], 0);
        EXPECT_NEAR((normals[i] - lsVec3(-1, 0, 0)).norm(), 0, 1e-12);
    }
}

// ---- Cylinder and box with capsule ----

TEST_F(CapsulePairTest, BothEndSpheresOnACylinderSkipTheCore)
{
    PlacedModel cyl(cylinder(1, 0.5)), cap(capsule(0.2, 0.6));
    cyl.placed(0, 1, 0, 0.3, 0, 0, 0);
    KaMatrix4 relative;
    kcdtest::rotationAbout(relative, 0, 1, 0, M_PI / 2, 0, 0, 0.65); // lying on the top cap, sunk 0.05
    kcdtest::placeIn(cyl.tm, relative, cap.tm);
    ASSERT_EQ(intersect(cyl, cap), 1);
    ASSERT_EQ(result().contactCount, 2);
    EXPECT_EQ(contact(0).index2 * contact(1).index2, -1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(contact(i).separation, -0.05, 1e-12);
        EXPECT_EQ(contact(i).dims, 0x0302);
        EXPECT_NEAR((contact(i).normal - worldDirection(cyl.tm, lsVec3(0, 0, -1))).norm(), 0, 1e-12);
    }
}

// A capsule alongside a cylinder, pressed 0.1 into its side: with both ends
// within the cylinder's height the end spheres touch and end the test; a
// capsule longer than the cylinder touches through its core, on the side
// line facing the cylinder, 0.1 deep.
TEST_F(CapsulePairTest, CapsuleAlongACylinderSideTouchesThroughItsEndsOrItsCore)
{
    double separations[32];
    lsVec3 normals[32], positions[32];
    int second[32];
    uint16_t dims;
    lsTransform T;
    T.setIdentity();
    T.m[3][0] = 1.1; // parallel, overlapping the side by 0.1
    int n = CylinderCapsuleContacts(separations, normals, positions, dims, 0, 1, 1, 0.2, 0.5, T, second);
    ASSERT_EQ(n, 2); // both ends within the cylinder's height
    EXPECT_EQ(second[0], -1);
    EXPECT_EQ(second[1], 1);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(separations[i], -0.1, 1e-12);
        EXPECT_EQ(dims, 0x0303);
    }
    // Ends beyond both caps: the core's contacts.
    n = CylinderCapsuleContacts(separations, normals, positions, dims, 0, 1, 1, 0.2, 2, T, second);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(separations[i], -0.1, 1e-12);
        EXPECT_NEAR(normals[i].x, -1, 1e-12); // from the capsule towards the cylinder
        EXPECT_LE(std::fabs(positions[i].z), 1 + 1e-12);
        EXPECT_NEAR(std::fabs(positions[i].x - 0.95), 0.05, 0.05 + 1e-12); // in both
        EXPECT_EQ(second[i], 0);
    }
    // Turned about the common perpendicular by a hair, and through the pair
    // test in both orders.
    PlacedModel cyl(cylinder(1, 1)), cap(capsule(0.2, 2));
    cap.placed(1, 0, 0, 1e-9, 1.1, 0, 0);
    EXPECT_EQ(intersect(cyl, cap), 1);
    EXPECT_NEAR(contact(0).separation, -0.1, 1e-6);
    EXPECT_EQ(intersect(cap, cyl), 1);
}

// A capsule whose axis crosses the cylinder's axis keeps its one side
// contact, along the common perpendicular, also where the axes meet.
TEST_F(CapsulePairTest, CapsuleThroughACylinderAxisKeepsItsContact)
{
    double separations[32];
    lsVec3 normals[32], positions[32];
    int second[32];
    uint16_t dims;
    lsTransform T;
    KaMatrix4 m;
    for (double offset : {0.3, 0.0}) {
        kcdtest::rotationAbout(m, 1, 0, 0, M_PI / 2, offset, 0, 0.2); // capsule axis along y
        T = *lsTransformFromMatrix(m);
        const int n = CylinderCapsuleContacts(separations, normals, positions, dims, 0, 1, 1, 0.2, 2, T, second);
        ASSERT_EQ(n, 1) << offset;
        EXPECT_NEAR(separations[0], offset - 1.2, 1e-12);
        EXPECT_NEAR(std::fabs(normals[0].x), 1, 1e-12);
        EXPECT_NEAR(std::hypot(positions[0].x, positions[0].y), 1, 1e-12);
        EXPECT_EQ(second[0], 0);
    }
}

TEST_F(CapsulePairTest, CapsuleLyingOnABoxTopTouchesAlongItsCore)
{
    PlacedModel b(box(2, 2, 0.5)), cap(capsule(0.25, 0.5));
    cap.placed(1, 0, 0, M_PI / 2, 0.1, 0.2, 0.7); // axis along y, sunk 0.05
    ASSERT_EQ(intersect(b, cap), 1);
    ASSERT_GE(result().contactCount, 2);
    for (int i = 0; i < result().contactCount; ++i) {
        EXPECT_NEAR(contact(i).separation, -0.05, 1e-12);
        EXPECT_GE(contact(i).position.z, 0.45 - 1e-12); // between the capsule's bottom and the box top
        EXPECT_LE(contact(i).position.z, 0.5 + 1e-12);
        EXPECT_NEAR((contact(i).normal - lsVec3(0, 0, -1)).norm(), 0, 1e-12);
        EXPECT_EQ(contact(i).dims, 0x0302); // box face (two components below 0.0001), capsule across
    }
}

// A capsule thin along the normal (a needle through a box or a cylinder) or
// with a small box or cylinder deep inside it touches in both orders, every
// contact within its separation of both surfaces (the capsule's end spheres
// reach beyond its core's support plane).
TEST_F(CapsulePairTest, NeedlesAndDeepShapesTouchWithContactsOnBothSurfaces)
{
    struct Case {
        const char *name;
        bool box;                   // the other shape: a box, else a cylinder
        double ox, oy, oz;          // its half extents, or radius and half height (x, z)
        double r, h;                // the capsule
        double ax, ay, az, angle;   // the capsule's turn, then its place
        double x, y, z;
    };
    const Case cases[] = {
        {"a needle through a box's centre", true, 1, 1, 1, 0.001, 3, 0.6, 0.8, 0, 1.2, 0, 0, 0},
        {"a needle through a cylinder", false, 1, 0, 1, 0.001, 3, 0, 1, 0, 1.5707963267948966, 0, 0.3, 0.2},
        {"a small box deep in a capsule", true, 0.05, 0.04, 0.03, 1, 3, 0, 0, 1, 0, 0.1, 0.2, 3.4},
        {"a small cylinder deep in a capsule", false, 0.05, 0, 0.04, 1, 3, 0, 0, 1, 0, 0.1, 0.2, 3.4},
    };
    for (const Case &k : cases) {
        PlacedModel other(k.box ? box(k.ox, k.oy, k.oz) : cylinder(k.ox, k.oz)), cap(capsule(k.r, k.h));
        cap.placed(k.ax, k.ay, k.az, k.angle, k.x, k.y, k.z);
        kcdtest::OracleSolid a, b;
        a.kind = k.box ? kcdtest::OracleSolid::kBox : kcdtest::OracleSolid::kCylinder;
        a.h.set(k.ox, k.oy, k.oz);
        a.r = k.ox;
        a.half = k.oz;
        a.T = lsTransform(other.tm);
        b.kind = kcdtest::OracleSolid::kCapsule;
        b.r = k.r;
        b.half = k.h;
        b.T = lsTransform(cap.tm);
        for (bool capsuleFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.name << (capsuleFirst ? ", capsule first" : ", capsule second"));
            ASSERT_EQ(intersect(capsuleFirst ? cap : other, capsuleFirst ? other : cap), 1);
            ASSERT_GT(result().contactCount, 0);
            EXPECT_TRUE(kcdtest::ContactsOnBothSurfaces(result(), a, b));
        }
    }
}

// A small capsule lying inside a large one, a metre below its end sphere's
// centre and beside its axis: the end sphere's point nearest the small
// capsule lies 0.66 m deep in the large capsule's body, though the sphere
// reaches only 0.04 m past the small capsule's end; the contacts carry at
// least the depth of their points, so each lies within its separation of both
// surfaces, in both orders.
TEST_F(CapsulePairTest, CapsuleSunkInACapsuleCarriesItsDepth)
{
    PlacedModel large(capsule(1, 3)), small(capsule(0.1, 0.3));
    small.placed(0, 1, 0, M_PI / 2, 0.5, 0.3, 2);
    kcdtest::OracleSolid a, b;
    a.kind = b.kind = kcdtest::OracleSolid::kCapsule;
    a.r = 1;
    a.half = 3;
    a.T = lsTransform(large.tm);
    b.r = 0.1;
    b.half = 0.3;
    b.T = lsTransform(small.tm);
    contract_.checkNormalSide = false; // end contacts carry their own normals
    for (bool largeFirst : {true, false}) {
        SCOPED_TRACE(largeFirst ? "large first" : "small first");
        ASSERT_EQ(intersect(largeFirst ? large : small, largeFirst ? small : large), 1);
        ASSERT_GT(result().contactCount, 0);
        EXPECT_TRUE(kcdtest::ContactsOnBothSurfaces(result(), a, b));
    }
}

// ---- Random placements ----

struct CapsuleShape {
    double r, h;
};

// Every capsule pair keeps the contract on random placements; capsule-capsule
// and capsule-sphere touch exactly when the axis segments (or the centre) lie
// closer than the radii sum; every contact lies on or in one of the shapes.
// A capsule that has passed through the other one gets end contacts on both
// of its sides, whose normals oppose: for capsule-capsule the checker does not
// hold the contacts to the result normal's side.
TEST_F(CapsulePairTest, RandomPlacementsKeepTheContractAndTouchByTheSegmentDistance)
{
    std::mt19937 random(101);
    std::uniform_real_distribution<double> size(0.1, 0.8), offset(-1.5, 1.5);
    const int trials = KA_DEBUG ? 300 : 3000;
    int touching[4] = {0, 0, 0, 0};
    for (int trial = 0; trial < trials; ++trial) {
        const int kind = trial % 4; // capsule, sphere, box, cylinder against a capsule
        const CapsuleShape second = {size(random), size(random)};
        const double s0 = size(random), s1 = size(random), s2 = size(random);
        PlacedModel m2(capsule(second.r, second.h));
        PlacedModel m1(kind == 0   ? capsule(s0, s1)
                       : kind == 1 ? LokcSphereCreate(s0)
                       : kind == 2 ? box(s0, s1, s2)
                                   : cylinder(s0, s1));
        kcdtest::randomRigid(random, m1.tm);
        KaMatrix4 relative;
        kcdtest::randomRigid(random, relative);
        relative[12] = offset(random);
        relative[13] = offset(random);
        relative[14] = offset(random);
        kcdtest::placeIn(m1.tm, relative, m2.tm);
        request_.contactMaxCount = 1 + trial % 5;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " kind " << kind);
        contract_.checkNormalSide = kind != 0;
        // Capsule-sphere has the capsule first.
        const int touch = kind == 1 ? intersect(m2, m1, 1 + trial % 7) : intersect(m1, m2, 1 + trial % 7);
        touching[kind] += touch;

        const lsVec3 c = toWorld(m2.tm, lsVec3(0, 0, 0)), a = worldDirection(m2.tm, lsVec3(0, 0, 1));
        const lsVec3 e0 = c - a * second.h, e1 = c + a * second.h;
        double distance = -1, reach = 0;
        if (kind == 0) {
            const lsVec3 f = toWorld(m1.tm, lsVec3(0, 0, 0)), b = worldDirection(m1.tm, lsVec3(0, 0, 1));
            const lsVec3 f0 = f - b * s1, f1 = f + b * s1;
            distance = segmentDistance(e0, e1, f0, f1);
            reach = second.r + s0;
        } else if (kind == 1) {
            distance = axisDistance(localPoint(m2.tm, toWorld(m1.tm, lsVec3(0, 0, 0))), second.h);
            reach = second.r + s0;
        }
        if (distance >= 0 && std::fabs(distance - reach) > 1e-9) {
            EXPECT_EQ(touch, distance < reach ? 1 : 0) << "trial " << trial << " distance " << distance;
        }
        for (int i = 0; i < result().contactCount; ++i) {
            const lsVec3 p2 = localPoint(m2.tm, contact(i).position), p1 = localPoint(m1.tm, contact(i).position);
            const double out2 = axisDistance(p2, second.h) - second.r;
            const double out1 = kind == 0   ? axisDistance(p1, s1) - s0
                                : kind == 1 ? p1.norm() - s0
                                : kind == 2 ? outsideBox(p1, s0, s1, s2)
                                            : outsideCylinder(p1, s0, s1);
            EXPECT_LT(std::min(out1, out2), 1e-6);
            if (kind == 0 && contact(i).normal.dot(result().normal) < 0) {
                EXPECT_LT(contact(i).separation, 0);
            }
        }
    }
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_GT(touching[kind], trials / 40) << kind;
}

// ---- Line segment ----

TEST_F(CapsulePairTest, LineSegmentReportsTheNearestSurfaceHit)
{
    struct Case {
        double r, h;
        lsVec3 from, to; // capsule frame
        double distance; // -1: miss
        lsVec3 normal;
    } cases[] = {
        {0.5, 1, {0, 0, 3}, {0, 0, -3}, 1.5, {0, 0, 1}},        // down the axis: top end
        {0.5, 1, {2, 0, 0.3}, {-2, 0, 0.3}, 1.5, {1, 0, 0}},    // across: side
        {1, 0.25, {0, 0, -3}, {0, 0, 3}, 1.75, {0, 0, -1}},     // fat capsule from below: lower end, not the upper
        {0.5, 1, {0, 0, 0}, {0, 0, 0.8}, -1, {0, 0, 0}},        // inside the core up into the top sphere: miss
        {0.5, 1, {0.6, 0, 3}, {0.6, 0, -3}, -1, {0, 0, 0}},     // beside: miss
    };
    for (const Case &c : cases) {
        PlacedModel cap(capsule(c.r, c.h));
        cap.placed(0.6, 0, 0.8, 0.9, 1, -2, 0.5);
        const lsVec3 from = toWorld(cap.tm, c.from), to = toWorld(cap.tm, c.to);
        LokcLineSegmentResult hit = {};
        hit.distance = -7;
        hit.position.set(5, 5, 5);
        const int found = LokcModelLineSegment(cap.model, &from.x, &to.x, &hit);
        if (c.distance < 0) {
            EXPECT_EQ(found, 0);
            EXPECT_EQ(hit.distance, -7); // untouched
            EXPECT_EQ(hit.position.x, 5);
            continue;
        }
        ASSERT_EQ(found, 1);
        EXPECT_NEAR(hit.distance, c.distance, 1e-12);
        EXPECT_NEAR((hit.position - (from + (to - from) * (c.distance / (to - from).norm()))).norm(), 0, 1e-12);
        EXPECT_NEAR((hit.normal - worldDirection(cap.tm, c.normal)).norm(), 0, 1e-12);
    }
    PlacedModel point(LokcCapsuleCreate(0.5, 0));
    const KaVector3 p0 = {-3, 0, 0}, p1 = {3, 0, 0};
    LokcLineSegmentResult hit = {};
    EXPECT_EQ(LokcModelLineSegment(point.model, p0, p1, &hit), 0); // a capsule without a segment
}

// A touching pair without request touches without contacts; the debug
// configuration reports fatal error 23 naming the pair.
TEST_F(CapsulePairTest, PairWithoutRequestTouchesWithoutContactsAndIsReported)
{
    PlacedModel cap(capsule(0.5, 1)), other(capsule(0.5, 1)), ball(LokcSphereCreate(0.5)), b(box(1, 1, 1)),
        cyl(cylinder(1, 1)), plane(LokcPlaneCreate()), cone(LokcConeCreate(2, 0.5));
    cap.at(0, 0, 1.4);
    other.at(0.8, 0, 1.4);
    ball.at(0.9, 0, 1.4);
    cone.at(0.5, 0, 0.4);
    struct Run {
        PlacedModel *first, *second;
        const char *context;
    } runs[] = {
        {&cap, &ball, "CapsuleSphere"},   {&cap, &plane, "CapsulePlane"},   {&b, &cap, "BoxCapsule"},
        {&cyl, &cap, "CylinderCapsule"},  {&cap, &other, "CapsuleCapsule"}, {&cyl, &ball, "CylinderSphere"},
        {&cyl, &plane, "CylinderPlane"},  {&cone, &plane, "ConePlane"},     {&cone, &ball, "ConeSphere"},
    };
    kcdtest::MessageCapture capture;
    for (const Run &run : runs) {
        LokcModelPair pair;
        LokcModelPairInit(&pair, run.first->model, run.second->model);
        LokcHello(&pair);
        pair.request = nullptr;
        kcdtest::ResultStorage storage(8);
        capture.clear();
        LokcIntersect(&pair, &storage.result);
        EXPECT_EQ(storage.result.touch, 1) << run.context;
        EXPECT_EQ(storage.result.contactCount, 0) << run.context;
        if (KA_DEBUG) {
            ASSERT_EQ(capture.count(kcdtest::Message::kFatal), 1u) << run.context;
            EXPECT_NE(capture.all()[0].text.find("Invalid Intersect Request"), std::string::npos);
            EXPECT_NE(capture.all()[0].text.find(run.context), std::string::npos);
        } else {
            EXPECT_TRUE(capture.all().empty()) << run.context;
        }
    }
}

TEST_F(CapsulePairTest, RegistrarEntersTheCapsulePairsAndLineSegment)
{
    const int capsuleId = LokcCapsuleGetTypeId();
    struct Row {
        int first, second;
        LokcIntersectFn intersect;
        bool pathAndSafeTime;
    } rows[] = {
        {capsuleId, LokcPlaneGetTypeId(), LokcCapsulePlaneIntersect, false},
        {capsuleId, LokcSphereGetTypeId(), LokcCapsuleSphereIntersect, true},
        {LokcBoxGetTypeId(), capsuleId, LokcBoxCapsuleIntersect, true},
        {LokcCylinderGetTypeId(), capsuleId, LokcCylinderCapsuleIntersect, true},
        {capsuleId, capsuleId, LokcCapsuleCapsuleIntersect, true},
    };
    for (const Row &row : rows) {
        const LokcInteractionTableElement *e = LokcInteractionTableGetElement(row.first, row.second);
        EXPECT_EQ(e->swap, 0);
        EXPECT_EQ(e->interactions.intersectFn, row.intersect);
        EXPECT_EQ(e->interactions.safetimeFn != nullptr, row.pathAndSafeTime);
        EXPECT_EQ(e->interactions.pathIntersectFn != nullptr, row.pathAndSafeTime);
        EXPECT_EQ(e->interactions.helloFn, nullptr);
        EXPECT_EQ(e->brokerFn, nullptr);
    }
    EXPECT_EQ(LokcGetLineSegmentFn(capsuleId), LokcCapsuleLineSegment);
}

// A capsule closing on another: the safe time is when their boxes
// (r, r, h + r) meet.
TEST_F(CapsulePairTest, SafeTimeOfTheEnclosingBoxes)
{
    PlacedModel a(capsule(0.5, 1)), b(capsule(0.25, 0.5));
    b.at(0, 0, 6);
    b.moving(0, 0, -2);
    LokcModelPairInit(&pair_, a.model, b.model);
    LokcSafeTimeResult safe = {};
    EXPECT_EQ(LokcCapsuleCapsuleSafeTime(&pair_, 4, &safe), 1);
    EXPECT_NEAR(safe.safeTime, (6 - 1.5 - 0.75) / 2, 1e-9);
}

} // namespace

} // namespace test_capsulepairs
