#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/primitives/ixconepairs.h"
#include "kcd/src/primitives/ixcylinderplane.h"
#include "kcd/src/primitives/ixcylindersphere.h"
#include "shape_pair_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_cylinderspherepairs {

namespace {

using kcdtest::PlacedModel;
using kcdtest::localPoint;
using kcdtest::toWorld;
using kcdtest::worldDirection;

class CylinderSpherePlaneTest : public kcdtest::ShapePairTest {};

double outsideCylinder(const lsVec3 &p, double r, double h)
{
    return std::hypot(std::max(0.0, std::hypot(p.x, p.y) - r), std::max(0.0, std::fabs(p.z) - h));
}

// The cylinder (R 1, h 0.5) tilted in the world, spheres of radius 0.2 about
// it: the feature, normal (cylinder frame), separation and dims of each.
TEST_F(CylinderSpherePlaneTest, SphereAgainstCylinderFeatures)
{
    const double delta = 0.03;
    struct Case {
        lsVec3 centre; // cylinder frame
        lsVec3 normal;
        double separation;
        uint16_t dims;
    } cases[] = {
        {{0.3, -0.2, 0.7 - delta}, {0, 0, -1}, -delta, 0x0302},                 // sunk on the top cap
        {{0.1, 0.2, -0.7 + delta}, {0, 0, 1}, -delta, 0x0302},                  // under the bottom cap
        {{1.1, 0, 0.6}, {-1, 0, -1}, std::sqrt(0.02) - 0.2, 0x0301},            // beside the rim
        {{0, -1.2 + delta, 0.1}, {0, 1, 0}, -delta, 0x0303},                    // side
    };
    PlacedModel cyl(cylinder(1, 0.5)), ball(LokcSphereCreate(0.2));
    cyl.placed(0.6, 0.8, 0, 0.5, -1, 2, 0.3);
    for (const Case &c : cases) {
        const lsVec3 centre = toWorld(cyl.tm, c.centre);
        ball.at(centre.x, centre.y, centre.z);
        ASSERT_EQ(intersect(cyl, ball), 1);
        ASSERT_EQ(result().contactCount, 1);
        lsVec3 n = c.normal;
        n.normalize();
        EXPECT_NEAR((contact(0).normal - worldDirection(cyl.tm, n)).norm(), 0, 1e-12);
        EXPECT_NEAR(contact(0).separation, c.separation, 1e-12);
        EXPECT_EQ(contact(0).dims, c.dims);
        EXPECT_NEAR((contact(0).position - (centre + contact(0).normal * 0.2)).norm(), 0, 1e-12);
    }
}

// A sphere centre on (or within the tolerance of) the axis of a long
// cylinder, where the side is the shallowest way out, keeps its contact: the
// side's direction from the axis, or +x on the axis itself.
TEST(OverlapCylSphere, CentreOnTheAxisIsPushedOutThroughTheSide)
{
    double separation, featureRadius;
    lsVec3 normal, position;
    short dims;
    ASSERT_TRUE(OverlapCylSphere(separation, normal, position, dims, featureRadius, 0.01, 0.3, 2, 0.2,
                                 lsVec3(0, 0, 0.1)));
    EXPECT_NEAR(separation, -0.5, 1e-15);
    EXPECT_NEAR((normal - lsVec3(-1, 0, 0)).norm(), 0, 1e-15);
    EXPECT_EQ(dims, 0x0303);
    EXPECT_EQ(featureRadius, 0.3);
    ASSERT_TRUE(OverlapCylSphere(separation, normal, position, dims, featureRadius, 0.01, 0.3, 2, 0.2,
                                 lsVec3(0, 0.004, 0.1)));
    EXPECT_NEAR(separation, 0.004 - 0.5, 1e-15);
    EXPECT_NEAR((normal - lsVec3(0, -1, 0)).norm(), 0, 1e-15);
}

// Within the tolerance but apart: one contact with a positive separation.
TEST_F(CylinderSpherePlaneTest, SphereWithinTheToleranceTouchesWithAPositiveSeparation)
{
    PlacedModel cyl(cylinder(1, 0.5)), ball(LokcSphereCreate(0.2));
    LokcModelSetContactTolerance(cyl.model, 0.01);
    LokcModelSetContactTolerance(ball.model, 0);
    ball.at(0, 0, 0.705);
    ASSERT_EQ(intersect(cyl, ball), 1);
    ASSERT_EQ(result().contactCount, 1);
    EXPECT_NEAR(result().contacts[0].separation, 0.005, 1e-12);
    ball.at(0, 0, 0.715);
    EXPECT_EQ(intersect(cyl, ball), 0);
}

// Groups: one group of the one contact; its surface pi r^2, and a
// non-negative patch no larger than that for a sphere sunk beyond its radius.
TEST_F(CylinderSpherePlaneTest, SingleGroupSurface)
{
    request_.computeGroupSurface = 1;
    PlacedModel cyl(cylinder(1, 0.5)), ball(LokcSphereCreate(0.2));
    for (double z : {0.65, 0.45, 0.3}) {
        ball.at(0, 0, z);
        ASSERT_EQ(intersect(cyl, ball), 1);
        ASSERT_EQ(result().groupCount, 1);
        EXPECT_EQ(result().groups[0].contactCount, 1);
        const double s = contact(0).separation, area = result().groups[0].surface;
        if (s >= -0.2) {
            EXPECT_NEAR(area, M_PI * 0.04, 1e-12);
        } else {
            EXPECT_GT(area, 0);
            EXPECT_LE(area, M_PI * 0.04 + 1e-12);
        }
    }
}

TEST_F(CylinderSpherePlaneTest, CylinderStandingInAPlaneTouchesWithItsSideLines)
{
    const double delta = 0.02;
    PlacedModel cyl(cylinder(0.5, 1)), plane(LokcPlaneCreate());
    plane.placed(1, 0, 0, 0.3, 0, 1, 2); // a tilted plane
    KaMatrix4 relative;
    kcdtest::rotationAbout(relative, 0, 0, 1, 0.4, 0.2, 0.1, 1 - delta);
    kcdtest::placeIn(plane.tm, relative, cyl.tm);
    ASSERT_EQ(intersect(cyl, plane), 1);
    ASSERT_GE(result().contactCount, 2);
    const lsVec3 up = worldDirection(plane.tm, lsVec3(0, 0, 1));
    EXPECT_NEAR((result().normal - up).norm(), 0, 1e-12);
    for (int i = 0; i < result().contactCount; ++i) {
        EXPECT_NEAR(contact(i).separation, -delta, 1e-12);
        EXPECT_NEAR(localPoint(plane.tm, contact(i).position).z, -delta, 1e-12);
        EXPECT_EQ(contact(i).dims, 0x0202);
    }
    // Lying: dims (3, 2); slanted: (1, 2).
    kcdtest::rotationAbout(relative, 1, 0, 0, M_PI / 2, 0, 0, 0.5 - delta);
    kcdtest::placeIn(plane.tm, relative, cyl.tm);
    ASSERT_EQ(intersect(cyl, plane), 1);
    EXPECT_EQ(contact(0).dims, 0x0203);
    kcdtest::rotationAbout(relative, 1, 0, 0, 0.5, 0, 0, 0.5);
    kcdtest::placeIn(plane.tm, relative, cyl.tm);
    ASSERT_EQ(intersect(cyl, plane), 1);
    EXPECT_EQ(contact(0).dims, 0x0201);
}

// Within the tolerance above a plane: the lowest point is appended but lies
// above the plane, so nothing is kept.
TEST_F(CylinderSpherePlaneTest, CylinderWithinTheToleranceAboveAPlaneGivesNoTouch)
{
    PlacedModel cyl(cylinder(0.5, 1)), plane(LokcPlaneCreate());
    LokcModelSetContactTolerance(cyl.model, 0.01);
    LokcModelSetContactTolerance(plane.model, 0);
    cyl.placed(1, 0, 0, 0.5, 0, 0, 0);
    const double lowest = std::cos(0.5) * 1 + std::sin(0.5) * 0.5;
    cyl.at(0, 0, lowest + 0.005);
    EXPECT_EQ(intersect(cyl, plane), 0);
    lsVec3 points[kLokcCylinderPlaneMaxPoints], *cursor = points;
    double separation;
    EXPECT_TRUE(OverlapCylPlane(separation, cursor, 0.01, 0.5, 1, *lsTransformFromMatrix(cyl.tm)));
    EXPECT_NEAR(separation, 0.005, 1e-12);
    ASSERT_EQ(cursor - points, 1);
    EXPECT_NEAR(points[0].z, 0.005, 1e-12);
}

TEST_F(CylinderSpherePlaneTest, ConeTouchingACylinderReportsTouchWithoutContacts)
{
    PlacedModel cone(LokcConeCreate(2, 0.5)), cyl(cylinder(0.5, 0.5));
    cone.at(0, 0, 0.5 + 0.5 - 0.05); // base (0.5 below the centre) sunk into the top cap
    EXPECT_EQ(intersect(cone, cyl), 1);
    EXPECT_EQ(result().contactCount, 0);
    cone.at(0, 0, 1.2);
    EXPECT_EQ(intersect(cone, cyl), 0);
}

// Random placements: the contract holds; cylinder-sphere touches exactly when
// the sphere reaches within the tolerance of the cylinder (a centre inside
// included); cylinder-plane contacts lie below the plane and in the cylinder.
TEST_F(CylinderSpherePlaneTest, RandomPlacementsKeepTheContract)
{
    std::mt19937 random(116);
    std::uniform_real_distribution<double> size(0.1, 0.8), offset(-1.5, 1.5);
    const int trials = KA_DEBUG ? 300 : 3000;
    const double tolerance = 0.002;
    int touching[2] = {0, 0};
    for (int trial = 0; trial < trials; ++trial) {
        const int kind = trial % 2;
        const double R = size(random), h = size(random), r = size(random);
        PlacedModel cyl(cylinder(R, h));
        PlacedModel other(kind == 0 ? LokcSphereCreate(r) : LokcPlaneCreate());
        LokcModelSetContactTolerance(cyl.model, tolerance);
        LokcModelSetContactTolerance(other.model, 0);
        kcdtest::randomRigid(random, other.tm);
        KaMatrix4 relative;
        kcdtest::randomRigid(random, relative);
        relative[12] = offset(random);
        relative[13] = offset(random);
        relative[14] = offset(random) / 2;
        kcdtest::placeIn(other.tm, relative, cyl.tm);
        request_.contactMaxCount = 1 + trial % 5;
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        const int touch = intersect(cyl, other, 1 + trial % 7);
        touching[kind] += touch;
        if (kind == 0) {
            const double out = outsideCylinder(localPoint(cyl.tm, toWorld(other.tm, lsVec3(0, 0, 0))), R, h) - r;
            if (std::fabs(out - tolerance) > 1e-9) {
                EXPECT_EQ(touch, out < tolerance ? 1 : 0);
            }
            continue;
        }
        for (int i = 0; i < result().contactCount; ++i) {
            EXPECT_LT(localPoint(other.tm, contact(i).position).z, 0);
            EXPECT_LT(outsideCylinder(localPoint(cyl.tm, contact(i).position), R, h), 1e-9);
        }
    }
    EXPECT_GT(touching[0], trials / 20);
    EXPECT_GT(touching[1], trials / 20);
}

TEST_F(CylinderSpherePlaneTest, HubEntersTheCylinderAndConePairs)
{
    const int cylinderId = LokcCylinderGetTypeId(), coneId = LokcConeGetTypeId();
    const LokcInteractionTableElement *cs = LokcInteractionTableGetElement(cylinderId, LokcSphereGetTypeId());
    EXPECT_EQ(cs->interactions.intersectFn, LokcCylinderSphereIntersect);
    EXPECT_EQ(cs->interactions.safetimeFn, LokcCylinderSphereSafeTime);
    EXPECT_NE(cs->interactions.pathIntersectFn, nullptr);
    const LokcInteractionTableElement *cp = LokcInteractionTableGetElement(cylinderId, LokcPlaneGetTypeId());
    EXPECT_EQ(cp->interactions.intersectFn, LokcCylinderPlaneIntersect);
    EXPECT_EQ(cp->interactions.safetimeFn, nullptr);
    EXPECT_EQ(cp->interactions.pathIntersectFn, nullptr);
    const LokcInteractionTableElement *cc = LokcInteractionTableGetElement(coneId, cylinderId);
    EXPECT_EQ(cc->swap, 0);
    EXPECT_EQ(cc->interactions.intersectFn, LokcConeCylinderIntersect);
    EXPECT_EQ(cc->interactions.safetimeFn, nullptr);
}

// A sphere closing on a cylinder: the safe time is when the boxes
// (R, R, h + R) and (r, r, r) meet.
TEST_F(CylinderSpherePlaneTest, SafeTimeOfTheEnclosingBoxes)
{
    PlacedModel cyl(cylinder(0.5, 1)), ball(LokcSphereCreate(0.25));
    ball.at(0, 0, 6);
    ball.moving(0, 0, -2);
    LokcModelPairInit(&pair_, cyl.model, ball.model);
    LokcSafeTimeResult safe = {};
    EXPECT_EQ(LokcCylinderSphereSafeTime(&pair_, 4, &safe), 1);
    EXPECT_NEAR(safe.safeTime, (6 - 1.5 - 0.25) / 2, 1e-9);
}

} // namespace

} // namespace test_cylinderspherepairs
