#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/primitives/ixconelinesegment.h"
#include "kcd/src/primitives/ixconepairs.h"
#include "kcd/src/primitives/ixconeplane.h"
#include "kcd/src/primitives/ixconesphere.h"
#include "shape_pair_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_conepairs {

namespace {

using kcdtest::PlacedModel;
using kcdtest::localDirection;
using kcdtest::localPoint;
using kcdtest::toWorld;
using kcdtest::worldDirection;

// Cones of height 2 and base radius 0.5: apex 1.5 above the origin, base 0.5
// below it.
const double kHeight = 2, kRadius = 0.5, kApex = 1.5, kBase = 0.5;

class ConePairTest : public kcdtest::ShapePairTest {
protected:
    static LokcGeometry *cone() { return LokcConeCreate(kHeight, kRadius); }
};

TEST_F(ConePairTest, ConeOnItsBaseTouchesAtThreeRimPoints)
{
    const double delta = 0.01;
    PlacedModel c(cone()), plane(LokcPlaneCreate());
    c.placed(0, 0, 1, 0.3, 1, 2, kBase - delta);
    ASSERT_EQ(intersect(c, plane), 1);
    ASSERT_EQ(result().contactCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(contact(i).separation, -delta, 1e-12);
        EXPECT_NEAR(contact(i).position.z, -delta, 1e-12);
        EXPECT_NEAR((contact(i).normal - lsVec3(0, 0, 1)).norm(), 0, 1e-12);
        EXPECT_NEAR((contact(i).position - contact((i + 1) % 3).position).norm(), kRadius * std::sqrt(3.0), 1e-12);
        EXPECT_EQ(contact(i).dims, 0x0202);
    }
    // Asking for two gives two.
    request_.contactMaxCount = 2;
    ASSERT_EQ(intersect(c, plane), 1);
    EXPECT_EQ(result().contactCount, 2);
}

TEST_F(ConePairTest, ConeOnItsSideTouchesAtRimPointAndApex)
{
    const double delta = 0.01;
    PlacedModel c(cone()), plane(LokcPlaneCreate());
    // Turn about y so that the slant's outward normal (h, 0, rb) faces -z.
    lsVec3 slantNormal(kHeight, 0, kRadius);
    slantNormal.normalize();
    const double beta = std::atan2(kHeight, kRadius);
    for (double angle : {M_PI - beta, -(M_PI - beta)}) {
        c.placed(0, 1, 0, angle, 0, 0, 0);
        if (worldDirection(c.tm, slantNormal).z < -0.999)
            break;
    }
    ASSERT_LT(worldDirection(c.tm, slantNormal).z, -0.999999);
    const double apexHeight = toWorld(c.tm, lsVec3(0, 0, kApex)).z;
    c.at(0, 0, -delta - apexHeight);
    ASSERT_EQ(intersect(c, plane), 1);
    ASSERT_EQ(result().contactCount, 2);
    EXPECT_NEAR((localPoint(c.tm, contact(0).position) - lsVec3(kRadius, 0, -kBase)).norm(), 0, 1e-9);
    EXPECT_NEAR((localPoint(c.tm, contact(1).position) - lsVec3(0, 0, kApex)).norm(), 0, 1e-9);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(contact(i).separation, -delta, 1e-9);
        EXPECT_NEAR(contact(i).position.z, -delta, 1e-9);
    }
}

TEST_F(ConePairTest, SphereAgainstConeFeatures)
{
    const double R = 0.2;
    const double slant = std::hypot(kHeight, kRadius);
    struct Case {
        lsVec3 centre; // cone frame
        lsVec3 normal; // cone frame, before normalising
        double separation;
        uint16_t dims;
    } cases[] = {
        {{0, 0, kApex + 0.15}, {0, 0, -1}, -0.05, 0x0300},                        // on the apex
        {{0.03, 0.04, kApex + 0.1}, {-0.03, -0.04, -0.1}, std::sqrt(0.0125) - R, 0x0300}, // off the apex
        {{0.1, -0.2, -kBase - 0.15}, {0, 0, 1}, -0.05, 0x0302},                   // under the base
        {{0.6, 0, -kBase - 0.1}, {-0.1, 0, 0.1}, std::sqrt(0.02) - R, 0x0301},    // below the rim
        // Beside the slant at mid-height, 0.1 out along its normal.
        {lsVec3(kRadius / 2, 0, (kApex - kBase) / 2) + lsVec3(kHeight, 0, kRadius) * (0.1 / slant),
         {-kHeight, 0, -kRadius}, 0.1 - R, 0x0303},
    };
    PlacedModel c(cone()), ball(LokcSphereCreate(R));
    c.placed(0.36, 0.48, 0.8, 1.1, 1, 2, 3);
    for (const Case &k : cases) {
        const lsVec3 centre = toWorld(c.tm, k.centre);
        ball.at(centre.x, centre.y, centre.z);
        ASSERT_EQ(intersect(c, ball), 1);
        ASSERT_EQ(result().contactCount, 1);
        lsVec3 n = k.normal;
        n.normalize();
        EXPECT_NEAR((contact(0).normal - worldDirection(c.tm, n)).norm(), 0, 1e-12);
        EXPECT_NEAR(contact(0).separation, k.separation, 1e-12);
        EXPECT_EQ(contact(0).dims, k.dims);
        EXPECT_NEAR((result().normal - contact(0).normal).norm(), 0, 0);
    }
    // A centre inside: at least R deep, the normal pointing into the cone.
    const lsVec3 inside = toWorld(c.tm, lsVec3(0.1, 0.05, 0));
    ball.at(inside.x, inside.y, inside.z);
    ASSERT_EQ(intersect(c, ball), 1);
    EXPECT_LE(contact(0).separation, -R);
    const lsVec3 n = localDirection(c.tm, contact(0).normal);
    EXPECT_LT(n.x * 0.1 + n.y * 0.05, 0);
    // Too far from the apex.
    const lsVec3 above = toWorld(c.tm, lsVec3(0, 0, kApex + 0.25));
    ball.at(above.x, above.y, above.z);
    EXPECT_EQ(intersect(c, ball), 0);
}

TEST_F(ConePairTest, ConeConeAndConeBoxReportTouchWithoutContacts)
{
    PlacedModel a(cone()), b(cone()), bx(box(1, 1, 1));
    b.at(0, 0, kApex + kBase - 0.05); // b's base on a's apex
    EXPECT_EQ(intersect(a, b), 1);
    EXPECT_EQ(result().contactCount, 0);
    b.at(0, 0, kApex + kBase + 0.05);
    EXPECT_EQ(intersect(a, b), 0);
    a.at(0, 0, 1 + kBase - 0.05);
    EXPECT_EQ(intersect(a, bx), 1);
    EXPECT_EQ(result().contactCount, 0);
    a.at(0, 0, 1 + kBase + 0.05);
    EXPECT_EQ(intersect(a, bx), 0);
}

// Cones of any size placed apart along a random direction u by a gap between
// their supporting planes normal to u (so at least that far apart), and the
// same placements overlapping: the touch verdict must follow the gap at every
// scale. A failed subset selection once kept a four-point simplex and called
// it "inside", and an absolute tolerance let kilometre cones metres apart
// touch.
TEST_F(ConePairTest, ConePairsDecideTouchByTheGapAtEveryScale)
{
    std::mt19937 rng(62);
    std::normal_distribution<double> gauss;
    for (const double scale : {1e-3, 1.0, 1e3}) {
        int falseTouches = 0, misses = 0;
        for (int i = 0; i < 200; ++i) {
            const double height = scale * (0.5 + std::fabs(gauss(rng))), radius = scale * (0.1 + std::fabs(gauss(rng)));
            LokcGeometry *ga = LokcConeCreate(height, radius), *gb = LokcConeCreate(height * 0.7, radius * 1.3);
            PlacedModel a(ga), b(gb); // they own the cones
            kcdtest::randomRigid(rng, a.tm);
            kcdtest::randomRigid(rng, b.tm);
            a.tm[12] = a.tm[13] = a.tm[14] = 0;
            lsVec3 u(gauss(rng), gauss(rng), gauss(rng));
            u.normalize();
            // The support value of a cone along a world direction.
            auto support = [](LokcGeometry *g, const KaReal *tm, const lsVec3 &n) {
                const lsVec3 m = localDirection(tm, n);
                const double flat = std::hypot(m.x, m.y);
                return std::max(LokcConeGetApexDistance(g) * m.z,
                                -LokcConeGetBaseDistance(g) * m.z + LokcConeGetRadius(g) * flat);
            };
            // Apart: the supporting planes normal to u separated by the gap.
            const lsVec3 apart = u * (support(ga, a.tm, u) + support(gb, b.tm, u * -1.0) + 2e-3 * scale);
            b.tm[12] = apart.x, b.tm[13] = apart.y, b.tm[14] = apart.z;
            falseTouches += intersect(a, b);
            // Overlapping: b's extreme point along -u put inside a, moved
            // from a's extreme point along u by 1 % of the scale towards a
            // point within a (on its axis, between base and apex).
            KaVector3 dir = {u.x, u.y, u.z}, back = {-u.x, -u.y, -u.z}, pa, pb;
            b.tm[12] = b.tm[13] = b.tm[14] = 0;
            LokcConeGetExtremePoint(ga, a.tm, dir, pa);
            LokcConeGetExtremePoint(gb, b.tm, back, pb);
            const lsVec3 extreme(pa[0], pa[1], pa[2]);
            lsVec3 inward = toWorld(a.tm, lsVec3(0, 0, 0)) - extreme;
            inward.normalize();
            const lsVec3 into = extreme - lsVec3(pb[0], pb[1], pb[2]) + inward * (1e-2 * scale);
            b.tm[12] = into.x, b.tm[13] = into.y, b.tm[14] = into.z;
            misses += !intersect(a, b);
        }
        EXPECT_EQ(falseTouches, 0) << "scale " << scale;
        EXPECT_EQ(misses, 0) << "scale " << scale;
    }
}

TEST_F(ConePairTest, LineSegmentParallelToTheAxisHitsTheSlantFromAboveAndTheBaseFromBelow)
{
    PlacedModel c(cone());
    c.placed(1, 0, 0, 0.7, -1, 0.5, 2);
    const double rho = 0.2;
    struct Case {
        lsVec3 from, to; // cone frame
        double hitZ;     // cone frame; NaN: miss
    } cases[] = {
        {{rho, 0, 3}, {rho, 0, -3}, kApex - rho * kHeight / kRadius},
        {{0, -rho, -3}, {0, -rho, 3}, -kBase},
        {{0.6, 0, 3}, {0.6, 0, -3}, NAN},         // beyond the base radius
        {{rho, 0, 3}, {rho, 0, 1.5}, NAN},        // stops short
        {{-2, 0, 0}, {2, 0, 0}, 0},               // across, parallel to the base
    };
    for (const Case &k : cases) {
        const lsVec3 from = toWorld(c.tm, k.from), to = toWorld(c.tm, k.to);
        LokcLineSegmentResult hit = {};
        hit.distance = -7;
        const int found = LokcModelLineSegment(c.model, &from.x, &to.x, &hit);
        if (std::isnan(k.hitZ)) {
            EXPECT_EQ(found, 0);
            EXPECT_EQ(hit.distance, -7);
            continue;
        }
        ASSERT_EQ(found, 1);
        const lsVec3 local = localPoint(c.tm, hit.position);
        EXPECT_NEAR(local.z, k.hitZ, 1e-12);
        EXPECT_NEAR(hit.distance, (hit.position - from).norm(), 1e-12);
        EXPECT_NEAR(hit.normal.norm(), 1, 1e-12);
        EXPECT_LT(hit.normal.dot(to - from), 0); // outward, against the segment
    }
}

// Random placements of cone-sphere and cone-plane keep the contract.
TEST_F(ConePairTest, RandomPlacementsKeepTheContract)
{
    std::mt19937 random(202);
    std::uniform_real_distribution<double> size(0.1, 0.8), offset(-1.5, 1.5);
    const int trials = KA_DEBUG ? 200 : 2000;
    int touching[2] = {0, 0};
    for (int trial = 0; trial < trials; ++trial) {
        const int kind = trial % 2;
        PlacedModel c(LokcConeCreate(2 * size(random), size(random)));
        PlacedModel other(kind == 0 ? LokcSphereCreate(size(random)) : LokcPlaneCreate());
        kcdtest::randomRigid(random, other.tm);
        KaMatrix4 relative;
        kcdtest::randomRigid(random, relative);
        relative[12] = offset(random);
        relative[13] = offset(random);
        relative[14] = offset(random) / 2;
        kcdtest::placeIn(other.tm, relative, c.tm);
        request_.contactMaxCount = 1 + trial % 4;
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        touching[kind] += intersect(c, other, 1 + trial % 5);
    }
    EXPECT_GT(touching[0], trials / 20);
    EXPECT_GT(touching[1], trials / 20);
}

TEST_F(ConePairTest, HubEntersTheConePairsAndLineSegment)
{
    const int coneId = LokcConeGetTypeId();
    struct Row {
        int second;
        LokcIntersectFn intersect;
    } rows[] = {
        {LokcPlaneGetTypeId(), LokcConePlaneIntersect},
        {LokcSphereGetTypeId(), LokcConeSphereIntersect},
        {LokcBoxGetTypeId(), LokcConeBoxIntersect},
        {coneId, LokcConeConeIntersect},
    };
    for (const Row &row : rows) {
        const LokcInteractionTableElement *e = LokcInteractionTableGetElement(coneId, row.second);
        EXPECT_EQ(e->swap, 0);
        EXPECT_EQ(e->interactions.intersectFn, row.intersect);
        EXPECT_EQ(e->interactions.safetimeFn, nullptr);
        EXPECT_EQ(e->interactions.pathIntersectFn, nullptr);
    }
    EXPECT_EQ(LokcGetLineSegmentFn(coneId), LokcConeLineSegment);
}

} // namespace

} // namespace test_conepairs
