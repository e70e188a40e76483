#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "distance_test_support.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/primitives/boxtriangledistance.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/primitives/trianglepairdistance.h"

namespace {

using disttest::Shape;

lsVec3 unitNormal(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c)
{
    lsVec3 n;
    (b - a).cross(c - a, n);
    n.normalize();
    return n;
}

KaReal pairDistance(const lsVec3 A[3], const lsVec3 B[3], int *featureCase, lsVec3 *onA, lsVec3 *onB)
{
    const lsVec3 na = unitNormal(A[0], A[1], A[2]), nb = unitNormal(B[0], B[1], B[2]);
    TrianglePairDistance pair(&A[0], &A[1], &A[2], &na, &B[0], &B[1], &B[2], &nb);
    const KaReal d = pair.closestPoints(*onA, *onB);
    *featureCase = pair.featureCase;
    return d;
}

TEST(TrianglePairDistanceTest, ParallelTrianglesOneApartAreAVertexEdgePair)
{
    const lsVec3 A[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const lsVec3 B[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    int c;
    lsVec3 p, q;
    EXPECT_DOUBLE_EQ(pairDistance(A, B, &c, &p, &q), 1);
    EXPECT_EQ(c, TrianglePairDistance::kVertexEdge);
    EXPECT_DOUBLE_EQ((q - p).norm(), 1);
}

// Crossing triangles have no feature case; they touch (0) at the crossing.
TEST(TrianglePairDistanceTest, CrossingTrianglesGiveZeroAtTheCrossing)
{
    const lsVec3 A[3] = {{-1, -1, 0}, {2, -1, 0}, {-1, 2, 0}};
    const lsVec3 B[3] = {{0.2, 0.2, -1}, {0.3, 0.2, 1}, {0.2, 0.4, 1}};
    int c;
    lsVec3 p, q;
    EXPECT_EQ(pairDistance(A, B, &c, &p, &q), 0);
    EXPECT_EQ(c, TrianglePairDistance::kNone);
    EXPECT_NEAR(p.z, 0, 1e-12);
    EXPECT_NEAR((p - q).norm(), 0, 1e-12);
}

// Random pairs against the feature enumeration: the distance within 1e-9
// (cases decided with a tolerance of 1e-4 may pick a feature pair a little
// off the closest one: the distance then stays within a few 1e-4 of the
// size), reached by points on the triangles.
TEST(TrianglePairDistanceTest, RandomPairsAgreeWithTheFeatureEnumeration)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<KaReal> unit(-1, 1), shift(-1.5, 1.5);
    int exact = 0;
    const int rounds = 400;
    for (int round = 0; round < rounds; ++round) {
        lsVec3 A[3], B[3];
        const lsVec3 offset(shift(rng), shift(rng), shift(rng));
        for (int k = 0; k < 3; ++k) {
            A[k].set(unit(rng), unit(rng), unit(rng));
            B[k] = lsVec3(unit(rng), unit(rng), unit(rng)) + offset;
        }
        int c;
        lsVec3 p, q;
        const KaReal d = pairDistance(A, B, &c, &p, &q);
        const KaReal truth = disttest::triangleTriangleDistance(A, B);
        SCOPED_TRACE(testing::Message() << "round " << round << " case " << c);
        EXPECT_NEAR(d, truth, 1e-3);
        EXPECT_NEAR((p - q).norm(), d, 1e-9);
        EXPECT_NEAR((Shape::closestOnTriangle(p, A[0], A[1], A[2]) - p).norm(), 0, 1e-9);
        EXPECT_NEAR((Shape::closestOnTriangle(q, B[0], B[1], B[2]) - q).norm(), 0, 1e-9);
        exact += std::fabs(d - truth) < 1e-9;
    }
    EXPECT_GT(exact, rounds * 95 / 100);
}

// ---- Box against triangle ----

class BoxTriangleTest : public kcdtest::PrimitiveTest {
protected:
    LokcDistanceResult measure(const lsVec3 &h, const lsVec3 T[3], KaReal bound = DBL_MAX, int *computed = nullptr)
    {
        kcdtest::GeometryPtr box(LokcBoxCreate(2 * h.x, 2 * h.y, 2 * h.z));
        lsTransform identity;
        identity.setIdentity();
        LokcDistanceResult r{};
        r.distance = bound;
        r.point1.set(7, 7, 7);
        r.point2.set(7, 7, 7);
        const int result = LokcPrimitiveTriangleDistance(box.get(), &T[0], &T[1], &T[2], nullptr, identity, &r);
        if (computed)
            *computed = result;
        return r;
    }
};

TEST_F(BoxTriangleTest, VertexInsideTheBoxGivesZeroAtThatVertex)
{
    const lsVec3 T[3] = {{0.2, 0.3, 0.1}, {5, 0, 0}, {0, 5, 3}};
    const LokcDistanceResult r = measure(lsVec3(1, 1, 1), T);
    EXPECT_EQ(r.distance, 0);
    EXPECT_NEAR((r.point1 - T[0]).norm(), 0, 1e-15);
    EXPECT_NEAR((r.point2 - T[0]).norm(), 0, 1e-15);
}

TEST_F(BoxTriangleTest, BoxWithinThePrismBelowTheFaceGivesThePlaneDistance)
{
    // A wide tilted triangle over a small box: |m| - r, from the corner
    // nearest the plane.
    lsVec3 n(0.2, -0.3, 1);
    n.normalize();
    const lsVec3 centre = n * 3;
    lsVec3 u, w;
    n.cross(lsVec3(1, 0, 0), u);
    u.normalize();
    n.cross(u, w);
    const lsVec3 T[3] = {centre + u * 20, centre + w * 20 - u * 10, centre - w * 20 - u * 10};
    const lsVec3 h(0.5, 0.4, 0.3);
    int computed;
    const LokcDistanceResult r = measure(h, T, DBL_MAX, &computed);
    const KaReal radius = std::fabs(n.x * h.x) + std::fabs(n.y * h.y) + std::fabs(n.z * h.z);
    EXPECT_EQ(computed, 1);
    EXPECT_NEAR(r.distance, 3 - radius, 1e-12);
    EXPECT_NEAR((r.point1 - lsVec3(0.5, -0.4, 0.3)).norm(), 0, 1e-12);
    EXPECT_NEAR((r.point2 - r.point1).norm(), r.distance, 1e-12);
}

TEST_F(BoxTriangleTest, BoundBelowThePlaneDistanceStopsAtOnce)
{
    const lsVec3 T[3] = {{-5, -5, 3}, {5, -5, 3}, {0, 5, 3}};
    int computed;
    const LokcDistanceResult r = measure(lsVec3(1, 1, 1), T, 1.5, &computed);
    EXPECT_EQ(computed, 0);
    EXPECT_EQ(r.distance, 1.5);
    EXPECT_EQ(r.point1.x, 7);
    EXPECT_EQ(r.point2.x, 7);
}

// Beside an obtuse corner the nearest triangle point lies on the far edge,
// though the box lies outside both edge planes of the corner.
TEST_F(BoxTriangleTest, BoxBesideAnObtuseCornerMeasuresTheNeighbouringEdge)
{
    // Corner B = (10, 0) of A(0, 0), B, C(11, 1): interior angle 135 degrees.
    const lsVec3 T[3] = {{-12, 0.5, 0}, {-2, 0.5, 0}, {-1, 1.5, 0}};
    const lsVec3 h(0.05, 0.05, 0.05);
    const LokcDistanceResult r = measure(h, T);
    const Shape box = disttest::box([] { lsTransform t; t.setIdentity(); return t; }(), h);
    std::mt19937 rng(3);
    const KaReal brute = disttest::bruteDistance(box, disttest::triangle(T[0], T[1], T[2]), rng);
    EXPECT_NEAR(r.distance, brute, 1e-9);
    EXPECT_LT(r.distance, (T[1] - lsVec3(-0.05, 0.05, 0)).norm() - 0.1); // not the corner's distance
}

// A triangle whose plane cuts the box, edges all outside, interior through it.
TEST_F(BoxTriangleTest, TriangleSlicingThroughTheBoxTouches)
{
    const lsVec3 T[3] = {{-3, -0.9, 0.2}, {3, -0.9, -0.1}, {0, 6, 0.3}};
    const LokcDistanceResult r = measure(lsVec3(0.5, 0.5, 0.5), T);
    EXPECT_EQ(r.distance, 0);
}

TEST_F(BoxTriangleTest, RandomTrianglesAgreeWithBruteForce)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<KaReal> unit(-1, 1), size(0.1, 1.5);
#ifdef ZK_DEBUG
    const int rounds = 150;
#else
    const int rounds = 500;
#endif
    lsTransform identity;
    identity.setIdentity();
    int positive = 0;
    for (int round = 0; round < rounds; ++round) {
        const lsVec3 h(size(rng), size(rng), size(rng));
        const lsVec3 c = lsVec3(unit(rng), unit(rng), unit(rng)) * 3;
        const KaReal spread = 3 * size(rng);
        lsVec3 T[3];
        for (lsVec3 &p : T)
            p = c + lsVec3(unit(rng), unit(rng), unit(rng)) * spread;
        if (round % 5 == 0) // a triangle parallel to a box face
            T[1].z = T[2].z = T[0].z;
        const LokcDistanceResult r = measure(h, T);
        const Shape box = disttest::box(identity, h), tri = disttest::triangle(T[0], T[1], T[2]);
        const KaReal brute = disttest::bruteDistance(box, tri, rng);
        const KaReal scale = h.norm() + spread;
        SCOPED_TRACE(testing::Message() << "round " << round);
        if (brute > 1e-7) {
            ++positive;
            EXPECT_LE(r.distance, brute + 1e-9 * scale);
            EXPECT_GE(r.distance, brute - 1e-7);
            EXPECT_NEAR((r.point1 - r.point2).norm(), r.distance, 1e-9 * scale);
            EXPECT_NEAR(box.signedDistance(r.point1), 0, 1e-9 * scale);
            EXPECT_NEAR(tri.signedDistance(r.point2), 0, 1e-9 * scale);
        } else {
            EXPECT_LE(r.distance, 1e-7);
        }
    }
    EXPECT_GT(positive, rounds / 4);
}

} // namespace

namespace {

// A triangle collapsed onto a segment is measured as that segment, with a
// warning in the debug configuration; the pair distance stays finite.
TEST_F(BoxTriangleTest, DegenerateTriangleIsMeasuredByItsEdges)
{
    kcdtest::MessageCapture capture;
    const lsVec3 T[3] = {{3, -1, 0.5}, {3, 1, 0.5}, {3, 0, 0.5}};
    const LokcDistanceResult r = measure(lsVec3(1, 1, 1), T);
    EXPECT_DOUBLE_EQ(r.distance, 2);
#ifdef ZK_DEBUG
    ASSERT_GE(capture.count(kcdtest::Message::kWarning), 1u);
    EXPECT_NE(capture.all()[0].text.find("boxTriDist"), std::string::npos);
#endif
    const lsVec3 B[3] = {{3, -1, 2.5}, {4, 1, 2.5}, {3, 1, 2.5}};
    int c;
    lsVec3 p, q;
    EXPECT_DOUBLE_EQ(pairDistance(T, B, &c, &p, &q), 2);
}

} // namespace

namespace {

// The dispatcher's sphere (kind 0) or cylinder (1) against brute force, the
// triangle given in a frame of its own: a distance never below the true one,
// reached by a point on the triangle and (sphere) a point on the sphere.
// `exact` also asks for the distance itself to 1e-9 of the size.
void checkSphereOrCylinder(int kind, bool exact)
{
    std::mt19937 rng(13);
    std::uniform_real_distribution<KaReal> unit(-1, 1), size(0.2, 1.5);
#ifdef ZK_DEBUG
    const int rounds = 60;
#else
    const int rounds = 200;
#endif
    {
        int positive = 0;
        for (int round = 0; round < rounds; ++round) {
            const KaReal R = size(rng), H = size(rng);
            kcdtest::GeometryPtr g(kind == 0 ? LokcSphereCreate(R) : LokcCylinderCreate(R, 2 * H));
            KaMatrix4 toPrimitive;
            kcdtest::randomRigid(rng, toPrimitive);
            const lsTransform T(toPrimitive);
            const lsVec3 c = lsVec3(unit(rng), unit(rng), unit(rng)) * 3;
            const KaReal spread = 3 * size(rng);
            lsVec3 V[3], W[3];
            for (int k = 0; k < 3; ++k) {
                W[k] = c + lsVec3(unit(rng), unit(rng), unit(rng)) * spread; // the primitive's frame
                T.inverseTransformPoint(W[k], V[k]);                        // the triangle's frame
            }
            LokcDistanceResult r{};
            r.distance = DBL_MAX;
            LokcPrimitiveTriangleDistance(g.get(), &V[0], &V[1], &V[2], nullptr, T, &r);
            lsTransform identity;
            identity.setIdentity();
            const Shape primitive = kind == 0 ? disttest::ball(identity, R) : disttest::cylinder(identity, R, H);
            const Shape tri = disttest::triangle(W[0], W[1], W[2]);
            const KaReal brute = disttest::bruteDistance(primitive, tri, rng);
            const KaReal scale = R + H + spread;
            SCOPED_TRACE(testing::Message() << (kind ? "cylinder" : "sphere") << " round " << round);
            if (brute > 1e-7) {
                ++positive;
                EXPECT_GE(r.distance, brute - 1e-7);
                if (exact) {
                    EXPECT_LE(r.distance, brute + 1e-9 * scale);
                }
                if (kind == 0) {
                    EXPECT_NEAR(primitive.signedDistance(r.point1), 0, 1e-9 * scale);
                }
                EXPECT_NEAR((r.point1 - r.point2).norm(), r.distance, 1e-9 * scale);
                EXPECT_NEAR(tri.signedDistance(r.point2), 0, 1e-9 * scale);
            } else if (exact || kind == 0) {
                EXPECT_LE(r.distance, 1e-7);
            }
        }
        EXPECT_GT(positive, rounds / 4);
    }
}

TEST_F(BoxTriangleTest, SphereTrianglesAgreeWithBruteForce) { checkSphereOrCylinder(0, true); }

TEST_F(BoxTriangleTest, CylinderTrianglesNeverUndershoot) { checkSphereOrCylinder(1, false); }

// The cylinder's triangle distance to 1e-9 of the size: its edges minimised
// along their length, its face where the cylinder's nearest points (a cap or
// a side line when parallel) or its cut project into the triangle.
TEST_F(BoxTriangleTest, CylinderTrianglesAgreeWithBruteForce) { checkSphereOrCylinder(1, true); }

} // namespace
