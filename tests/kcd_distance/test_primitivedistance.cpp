#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "distance_test_support.h"
#include "kcd/kcd_test_support.h"
#include "kcd/placed_model_support.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/primitives/ixprimitivedistance.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/primitives/primitivedistance.h"

namespace {

using disttest::Shape;
using kcdtest::PlacedModel;

class PrimitiveDistanceTest : public kcdtest::PrimitiveTest {
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        LokcRegisterPrimitiveApproximateDistances();
        LokcRegisterPrimitiveDistances();
    }
    // LokcDistance on the pair (a, b); the result with its pair's models.
    LokcDistanceResult measure(PlacedModel &a, PlacedModel &b)
    {
        LokcModelPairInit(&pair, a.model, b.model);
        LokcDistanceResult result{};
        result.distance = result.upperBound = -7;
        EXPECT_EQ(LokcDistance(&pair, &result), 1);
        return result;
    }
    LokcModelPair pair;
};

lsVec3 v(const KaReal *p) { return lsVec3(p[0], p[1], p[2]); }

TEST_F(PrimitiveDistanceTest, SpheresGiveTheGapWithPointsOnTheFacingSurfaces)
{
    PlacedModel a(LokcSphereCreate(1)), b(LokcSphereCreate(1));
    b.at(3, 0, 0);
    LokcDistanceResult r = measure(a, b);
    EXPECT_DOUBLE_EQ(r.distance, 1);
    EXPECT_DOUBLE_EQ(r.upperBound, 1);
    EXPECT_DOUBLE_EQ(r.point1.x, 1);
    EXPECT_DOUBLE_EQ(r.point2.x, 2);
    // Overlapping: 0, the points built the same way.
    b.at(1, 0, 0);
    r = measure(a, b);
    EXPECT_EQ(r.distance, 0);
    EXPECT_DOUBLE_EQ(r.point1.x, 1);
    EXPECT_DOUBLE_EQ(r.point2.x, 0);
}

TEST_F(PrimitiveDistanceTest, SphereCentreInsideABoxGivesZeroAtTheCentres)
{
    PlacedModel box(LokcBoxCreate(2, 2, 2)), sphere(LokcSphereCreate(0.1));
    box.placed(0, 0, 1, 0.5, 4, 5, 6);
    sphere.at(4.3, 5.2, 6.1);
    const LokcDistanceResult r = measure(box, sphere);
    EXPECT_EQ(r.distance, 0);
    EXPECT_NEAR((r.point1 - lsVec3(4, 5, 6)).norm(), 0, 1e-12);
    EXPECT_NEAR((r.point2 - lsVec3(4.3, 5.2, 6.1)).norm(), 0, 1e-12);
}

TEST_F(PrimitiveDistanceTest, SignedCasesGiveTheOverlapNegative)
{
    const KaReal delta = 0.05;
    // Parallel capsules side by side (radii 0.5 and 0.3) overlapping by delta.
    PlacedModel c1(LokcCapsuleCreate(0.5, 2)), c2(LokcCapsuleCreate(0.3, 1));
    c2.at(0.8 - delta, 0, 0.2);
    EXPECT_NEAR(measure(c1, c2).distance, -delta, 1e-12);
    // A sphere sunk delta into a cylinder's side.
    PlacedModel cyl(LokcCylinderCreate(1, 2)), sphere(LokcSphereCreate(0.5));
    sphere.at(0, 1.5 - delta, 0.3);
    EXPECT_NEAR(measure(cyl, sphere).distance, -delta, 1e-12);
}

// Two boxes whose face axes all overlap but whom an edge-pair axis
// separates: the distance is that of their nearest edges, not 0.
TEST_F(PrimitiveDistanceTest, BoxesApartOnlyAlongAnEdgeAxisGiveTheirEdgeDistance)
{
    PlacedModel a(LokcBoxCreate(2, 2, 2)), b(LokcBoxCreate(2, 2, 2));
    a.placed(1, 0, 0, M_PI / 4, 0, 0, 0); // edge along x on top, at height sqrt(2)
    b.placed(0, 1, 0, M_PI / 4, 0, 0, 0);
    b.tm[14] = 2 * std::sqrt(2.0) + 0.1; // its lowest edge along y, 0.1 above
    const LokcDistanceResult r = measure(a, b);
    EXPECT_NEAR(r.distance, 0.1, 1e-12);
    EXPECT_NEAR((r.point1 - lsVec3(0, 0, std::sqrt(2.0))).norm(), 0, 1e-12);
    EXPECT_NEAR((r.point2 - lsVec3(0, 0, std::sqrt(2.0) + 0.1)).norm(), 0, 1e-12);
}

// Apart along a face axis of the first box while every face axis of the
// second overlaps: still apart, at the gap.
TEST_F(PrimitiveDistanceTest, BoxesApartOnlyAlongTheFirstBoxsFaceAxisGiveTheGap)
{
    PlacedModel a(LokcBoxCreate(2, 2, 2)), b(LokcBoxCreate(2, 2, 2));
    const double axis = 1 / std::sqrt(3.0);
    b.placed(axis, axis, axis, 0.6, 0, 0, 0);
    double extent = 0; // box b's half height along z
    for (int j = 0; j < 3; ++j)
        extent += std::fabs(b.tm[4 * j + 2]);
    const double gap = 0.05;
    b.tm[14] = 1 + extent + gap;
    for (int j = 0; j < 3; ++j) { // no face axis of b separates
        double reach = 1;
        for (int i = 0; i < 3; ++i)
            reach += std::fabs(b.tm[4 * j + i]);
        ASSERT_LE(std::fabs(b.tm[14] * b.tm[4 * j + 2]) - reach, 0);
    }
    const LokcDistanceResult r = measure(a, b);
    std::mt19937 rng(9);
    const double brute = disttest::bruteDistance(disttest::box(lsTransform(a.tm), lsVec3(1, 1, 1)),
                                                 disttest::box(lsTransform(b.tm), lsVec3(1, 1, 1)), rng);
    EXPECT_GT(r.distance, 0);
    EXPECT_LE(r.distance, brute + 1e-12);
    EXPECT_NEAR(r.distance, brute, 1e-9);
    EXPECT_NEAR((r.point1 - r.point2).norm(), r.distance, 1e-12);
}

TEST_F(PrimitiveDistanceTest, PairsWithoutDistanceFunctionGiveTheLargestDouble)
{
    PlacedModel box(LokcBoxCreate(1, 1, 1)), cyl(LokcCylinderCreate(1, 1));
    cyl.at(5, 0, 0);
    LokcModelPairInit(&pair, box.model, cyl.model);
    LokcDistanceRequest request;
    LokcDistanceRequestInit(&request);
    LokcDistanceResult r{};
    EXPECT_EQ(LokcApproximateDistance(&pair, &request, &r), 0);
    EXPECT_EQ(r.distance, DBL_MAX);
    EXPECT_EQ(r.upperBound, DBL_MAX);
    // Handed to the primitive function directly: an unsupported pair.
    LokcPrimitiveApproximateDistance(&pair, &request, &r);
    EXPECT_EQ(r.distance, DBL_MAX);
    EXPECT_EQ(r.upperBound, -DBL_MAX);
}

// Every pair against the alternating-projection minimiser on random
// placements: a positive distance is reached by its two points, which lie on
// the surfaces, and is not above the minimiser's (which never undershoots).
TEST_F(PrimitiveDistanceTest, RandomPairsAgreeWithBruteForce)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<KaReal> size(0.2, 1.5), place(-2.5, 2.5);
    enum { kSphere, kBox, kCapsule, kCylinder };
    const int pairs[7][2] = {{kSphere, kSphere}, {kBox, kSphere},     {kBox, kBox},          {kBox, kCapsule},
                             {kCapsule, kSphere}, {kCapsule, kCapsule}, {kCylinder, kSphere}};
#ifdef ZK_DEBUG
    const int rounds = 25;
#else
    const int rounds = 60;
#endif
    for (const auto &p : pairs) {
        int positive = 0;
        for (int round = 0; round < rounds; ++round) {
            const KaReal s[3] = {size(rng), size(rng), size(rng)};
            auto make = [&](int kind, KaReal scale) -> LokcGeometry * {
                switch (kind) {
                case kSphere:
                    return LokcSphereCreate(s[0] * scale);
                case kBox:
                    return LokcBoxCreate(2 * s[0] * scale, 2 * s[1], 2 * s[2] / scale);
                case kCapsule:
                    return LokcCapsuleCreate(0.5 * s[0] * scale, 2 * s[1]);
                default:
                    return LokcCylinderCreate(s[0] * scale, 2 * s[1]);
                }
            };
            PlacedModel a(make(p[0], 1)), b(make(p[1], 0.8));
            kcdtest::randomRigid(rng, a.tm);
            kcdtest::randomRigid(rng, b.tm);
            b.tm[12] = a.tm[12] + place(rng);
            b.tm[13] = a.tm[13] + place(rng);
            b.tm[14] = a.tm[14] + place(rng);
            auto shape = [](PlacedModel &m, int kind) {
                const lsTransform T(m.tm);
                LokcGeometry *g = m.model->mGeometry;
                switch (kind) {
                case kSphere:
                    return disttest::ball(T, LokcSphereGetRadius(g));
                case kBox:
                    return disttest::box(T, v(LokcBoxGetRadii(g)));
                case kCapsule:
                    return disttest::capsule(T, LokcCapsuleGetRadius(g), LokcCapsuleGetHalfLength(g));
                default:
                    return disttest::cylinder(T, LokcCylinderGetRadius(g), LokcCylinderGetHalfHeight(g));
                }
            };
            const Shape A = shape(a, p[0]), B = shape(b, p[1]);
            const LokcDistanceResult r = measure(a, b);
            const KaReal brute = disttest::bruteDistance(A, B, rng);
            SCOPED_TRACE(testing::Message() << "pair " << p[0] << "," << p[1] << " round " << round);
            if (brute > 1e-6) {
                ++positive;
                EXPECT_GT(r.distance, 0);
                EXPECT_LE(r.distance, brute + 1e-9);
                EXPECT_GE(r.distance, brute - 1e-6);
                EXPECT_NEAR((r.point1 - r.point2).norm(), r.distance, 1e-9);
                EXPECT_NEAR(A.signedDistance(r.point1), 0, 1e-9);
                EXPECT_NEAR(B.signedDistance(r.point2), 0, 1e-9);
                EXPECT_EQ(r.upperBound, r.distance);
            } else {
                EXPECT_LE(r.distance, 1e-6); // overlapping: 0, or negative where signed
            }
        }
        EXPECT_GT(positive, rounds / 4) << "pair " << p[0] << "," << p[1];
    }
}

// The pair reaching the function in the other order is handed back in its
// own order: point 1 on model 1.
TEST_F(PrimitiveDistanceTest, ReversedPairKeepsItsPointsOnItsOwnModels)
{
    PlacedModel sphere(LokcSphereCreate(1)), box(LokcBoxCreate(2, 2, 2));
    sphere.at(5, 0, 0);
    LokcModelPairInit(&pair, sphere.model, box.model);
    LokcDistanceRequest request;
    LokcDistanceRequestInit(&request);
    LokcDistanceResult r{};
    LokcPrimitiveApproximateDistance(&pair, &request, &r);
    EXPECT_DOUBLE_EQ(r.distance, 3);
    EXPECT_DOUBLE_EQ(r.point1.x, 4);
    EXPECT_DOUBLE_EQ(r.point2.x, 1);
}

} // namespace
