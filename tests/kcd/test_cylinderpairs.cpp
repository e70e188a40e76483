#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/primitives/ixboxcylinder.h"
#include "kcd/src/primitives/ixcylindercylinder.h"
#include "kcd/src/primitives/ixcylinderlinesegment.h"
#include "kcd/src/primitives/ixprimitiveinteractions.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd_pair_contract.h"
#include "primitive_overlap_oracle.h"
#include "placed_model_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_cylinderpairs {

namespace {

using kcdtest::PlacedModel;

// world = relative followed by parent (both rigid KaMatrix4).
void placeIn(const KaMatrix4 parent, const KaMatrix4 relative, KaMatrix4 world)
{
    lsTransform out;
    out.compose(*lsTransformFromMatrix(relative), parent);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            world[4 * i + j] = out.m[i][j];
    for (int i = 0; i < 3; ++i)
        world[4 * i + 3] = 0;
    world[15] = 1;
}

lsVec3 worldDirection(const KaMatrix4 tm, const lsVec3 &v)
{
    lsVec3 out;
    lsTransformFromMatrix(tm)->transformVector(v, out);
    return out;
}

lsVec3 localPoint(const KaMatrix4 tm, const lsVec3 &p)
{
    lsVec3 out;
    lsTransformFromMatrix(tm)->inverseTransformPoint(p, out);
    return out;
}

// Distance (m) by which the point lies outside the cylinder (radius r, half
// height h about its frame's z axis); 0 inside.
double outsideCylinder(const lsVec3 &p, double r, double h)
{
    const double radial = std::max(0.0, std::hypot(p.x, p.y) - r);
    const double axial = std::max(0.0, std::fabs(p.z) - h);
    return std::hypot(radial, axial);
}

double outsideBox(const lsVec3 &p, const KaReal *e)
{
    const double dx = std::max(0.0, std::fabs(p.x) - e[0]);
    const double dy = std::max(0.0, std::fabs(p.y) - e[1]);
    const double dz = std::max(0.0, std::fabs(p.z) - e[2]);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

class CylinderPairTest : public kcdtest::PrimitiveTest {
protected:
    void SetUp() override
    {
        kcdtest::PrimitiveTest::SetUp();
        LokcRegisterPrimitiveInteractions();
        LokcRequestInit(&request_);
    }

    // Runs the registered test of the pair (first, second) into a result of
    // `capacity` contacts; the contract checker must pass.
    int intersect(PlacedModel &first, PlacedModel &second, int capacity = 16)
    {
        LokcModelPairInit(&pair_, first.model, second.model);
        LokcModelPairSetRequest(&pair_, &request_);
        LokcHello(&pair_);
        storage_ = std::make_unique<kcdtest::ResultStorage>(capacity);
        EXPECT_EQ(LokcIntersect(&pair_, &storage_->result), 1);
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, storage_->result));
        return storage_->result.touch;
    }
    const LokcIntersectResult &result() const { return storage_->result; }
    double deepest() const
    {
        double d = 1e300;
        for (int i = 0; i < result().contactCount; ++i)
            d = std::min(d, result().contacts[i].separation);
        return d;
    }

    static LokcGeometry *cylinder(double r, double h) { return LokcCylinderCreate(r, 2 * h); }
    static LokcGeometry *box(double x, double y, double z) { return LokcBoxCreate(2 * x, 2 * y, 2 * z); }

    LokcRequest request_;
    LokcModelPair pair_;
    std::unique_ptr<kcdtest::ResultStorage> storage_;
};

// ---- Cylinder with cylinder ----

TEST_F(CylinderPairTest, NarrowerCylinderSunkCoaxiallyTouchesOnAsAxis)
{
    const double delta = 0.01;
    PlacedModel a(cylinder(1, 0.5)), b(cylinder(0.5, 0.5));
    // A tilted in the world; B coaxial on A's top, sunk by delta.
    a.placed(0.6, 0.8, 0, 0.7, 1, 2, 3);
    KaMatrix4 relative;
    kcdtest::rotationAbout(relative, 0, 0, 1, 0.3, 0, 0, 1 - delta);
    placeIn(a.tm, relative, b.tm);
    ASSERT_EQ(intersect(a, b), 1);
    ASSERT_GT(result().contactCount, 0);
    const lsVec3 expected = worldDirection(a.tm, lsVec3(0, 0, -1));
    EXPECT_NEAR((result().normal - expected).norm(), 0, 1e-12);
    for (int i = 0; i < result().contactCount; ++i) {
        const LokcContact &c = result().contacts[i];
        EXPECT_EQ(c.dims, 0x0002);
        EXPECT_NEAR(c.separation, -delta, 1e-12);
        EXPECT_NEAR(localPoint(a.tm, c.position).z, 0.5, 1e-12); // on A's top cap
        EXPECT_EQ(c.index1, 0);
        EXPECT_EQ(c.index2, 0);
    }
}

// A cylinder sunk slightly tilted into another's top: a result of one
// contact keeps the deepest, as a larger result does, in both orders (the
// walk of the candidates in their order reaches shallower ones first).
TEST_F(CylinderPairTest, ASingleContactIsTheDeepest)
{
    PlacedModel a(cylinder(1, 0.5)), b(cylinder(0.3, 0.5));
    b.placed(1, 0, 0, 0.1, 0.2, 0.1, 0.95);
    for (bool wideFirst : {true, false}) {
        SCOPED_TRACE(wideFirst ? "wide first" : "narrow first");
        PlacedModel &first = wideFirst ? a : b, &second = wideFirst ? b : a;
        ASSERT_EQ(intersect(first, second, 16), 1);
        const double deepestOfAll = deepest();
        ASSERT_LT(deepestOfAll, 0);
        ASSERT_EQ(intersect(first, second, 1), 1);
        ASSERT_EQ(result().contactCount, 1);
        EXPECT_NEAR(result().contacts[0].separation, deepestOfAll, 1e-12);
    }
}

TEST_F(CylinderPairTest, ParallelCylindersSideBySideTouchOnTheCommonPerpendicular)
{
    const double delta = 0.02;
    PlacedModel a(cylinder(1, 1)), b(cylinder(1, 1));
    b.at(2 - delta, 0, 0);
    ASSERT_EQ(intersect(a, b), 1);
    ASSERT_GT(result().contactCount, 0);
    EXPECT_NEAR((result().normal - lsVec3(-1, 0, 0)).norm(), 0, 1e-12);
    EXPECT_NEAR(deepest(), -delta, 1e-12);
    for (int i = 0; i < result().contactCount; ++i)
        EXPECT_EQ(result().contacts[i].dims, 0x0303);
}

TEST_F(CylinderPairTest, ApartWithinTheToleranceOnlyGivesNothing)
{
    PlacedModel a(cylinder(1, 1)), b(cylinder(1, 1));
    LokcModelSetContactTolerance(a.model, 0.001);
    LokcModelSetContactTolerance(b.model, 0.001);
    b.at(2.0005, 0, 0.3);
    EXPECT_EQ(intersect(a, b), 0);
    EXPECT_EQ(result().contactCount, 0);
    // Beyond the tolerance as well.
    b.at(2.5, 0, 0.3);
    EXPECT_EQ(intersect(a, b), 0);
}

TEST_F(CylinderPairTest, NoContactsAskedStillReportsTheTouch)
{
    PlacedModel a(cylinder(1, 1)), b(cylinder(1, 1));
    b.at(1.5, 0, 0);
    request_.contactMaxCount = 0;
    EXPECT_EQ(intersect(a, b), 1);
    EXPECT_EQ(result().contactCount, 0);
    EXPECT_EQ(result().groupCount, 0);
}

// The test reads the pair's request: a pair without one is refused, not read.
TEST_F(CylinderPairTest, PairWithoutRequestIsRefused)
{
    PlacedModel a(cylinder(1, 1)), b(cylinder(1, 1)), c(box(1, 1, 1));
    b.at(1.5, 0, 0);
    c.at(1.5, 0, 0);
    kcdtest::MessageCapture capture;
    for (PlacedModel *first : {&a, &c}) {
        LokcModelPair pair;
        LokcModelPairInit(&pair, first->model, b.model);
        LokcHello(&pair);
        pair.request = nullptr;
        kcdtest::ResultStorage storage(8);
        LokcIntersect(&pair, &storage.result);
        EXPECT_EQ(storage.result.touch, 0);
        EXPECT_EQ(storage.result.contactCount, 0);
    }
    ASSERT_EQ(capture.count(kcdtest::Message::kFatal), 2u);
    EXPECT_NE(capture.all()[0].text.find("Invalid Intersect Request"), std::string::npos);
    EXPECT_NE(capture.all()[0].text.find("CylinderCylinder"), std::string::npos);
    EXPECT_NE(capture.all()[1].text.find("BoxCylinder"), std::string::npos);
}

// B's lowest rim point Q lies t from A's top rim point P along
// u = (1, 0, 3)/sqrt(10), B's axis at 45 degrees: P and Q are the nearest points
// and no face or side separates them as well as u does, so rim against rim is
// chosen; its only candidate is the midpoint of the rims' nearest points. A
// rim that dips below the other's cap plane is left to the other axes, so
// with t inside the tolerance the pair gets no contact.
TEST_F(CylinderPairTest, RimAgainstRimGivesTheMidpointOfTheNearestRimPoints)
{
    const double rA = 0.5, hA = 0.5, rB = 0.4, hB = 0.3, t = 0.0005;
    const double s = std::sqrt(0.5);
    const lsVec3 b(s, 0, s), bx(s, 0, -s), by(0, 1, 0);
    const lsVec3 P(rA, 0, hA), u(1 / std::sqrt(10.0), 0, 3 / std::sqrt(10.0));
    const lsVec3 Q = P + u * t;
    const lsVec3 c = Q - bx * rB + b * hB;
    KaMatrix4 relative;
    for (int j = 0; j < 3; ++j) {
        relative[j] = bx[j];
        relative[4 + j] = by[j];
        relative[8 + j] = b[j];
        relative[12 + j] = c[j];
    }
    relative[3] = relative[7] = relative[11] = 0;
    relative[15] = 1;

    lsVec3 points[48];
    lsVec3 *cursor = points;
    KaReal separation, offset;
    lsVec3 normal;
    uint16_t dims = 99;
    ASSERT_TRUE(OverlapCylCyl(&separation, &normal, &offset, &cursor, &dims, 0.001, rA, hA, rB, hB,
                              lsTransform(relative)));
    EXPECT_EQ(dims, 0);
    EXPECT_NEAR(separation, t, 1e-9);
    EXPECT_NEAR((normal + u).norm(), 0, 1e-6); // from B towards A
    ASSERT_EQ(cursor - points, 1);
    EXPECT_NEAR((points[0] - (P + Q) * 0.5).norm(), 0, 1e-6);

    PlacedModel a(cylinder(rA, hA)), bm(cylinder(rB, hB));
    LokcModelSetContactTolerance(a.model, 0.0005);
    LokcModelSetContactTolerance(bm.model, 0.0005);
    a.placed(0, 0, 1, 0.9, 3, 1, -2);
    placeIn(a.tm, relative, bm.tm);
    EXPECT_EQ(intersect(a, bm), 0);
    EXPECT_EQ(result().contactCount, 0);
}

// Twice the rim objective plus |F|^2 + rA^2 + rB^2 is the squared distance of
// the two rim points; the gradient is its exact derivative.
TEST(RimRim, ObjectiveIsTheSquaredRimDistanceAndTheGradientItsDerivative)
{
    std::mt19937 random(8);
    std::uniform_real_distribution<double> angle(-M_PI, M_PI), coordinate(-1, 1);
    for (int trial = 0; trial < 20; ++trial) {
        KaMatrix4 tm;
        kcdtest::randomRigid(random, tm);
        const lsTransform &T = *lsTransformFromMatrix(tm);
        const lsVec3 bx = T.axis(0), by = T.axis(1);
        const lsVec3 E(coordinate(random), coordinate(random), coordinate(random));
        const double a = 0.3, rA = 0.7, rB = 0.4;
        const lsVec3 F = E - lsVec3(0, 0, a);
        LokcRimRimInputs in = {E.x, E.y, F.dot(bx), F.dot(by), bx.x, bx.y, by.x, by.y, rA, rB};
        const KaReal angles[2] = {angle(random), angle(random)};
        const lsVec3 pA(rA * std::cos(angles[0]), rA * std::sin(angles[0]), a);
        const lsVec3 pB = E + bx * (rB * std::cos(angles[1])) + by * (rB * std::sin(angles[1]));
        EXPECT_NEAR(2 * RimRimObjective(angles, &in) + F.square_norm() + rA * rA + rB * rB,
                    (pB - pA).square_norm(), 1e-12);
        KaReal gradient[2];
        RimRimGradient(gradient, angles, &in);
        for (int i = 0; i < 2; ++i) {
            const double h = 1e-6;
            KaReal up[2] = {angles[0], angles[1]}, down[2] = {angles[0], angles[1]};
            up[i] += h;
            down[i] -= h;
            EXPECT_NEAR(gradient[i], (RimRimObjective(up, &in) - RimRimObjective(down, &in)) / (2 * h), 1e-8);
        }
    }
}

// ---- Box with cylinder ----

TEST_F(CylinderPairTest, UprightCylinderSunkIntoABoxTop)
{
    const double delta = 0.015;
    PlacedModel bx(box(2, 1.5, 0.5)), cyl(cylinder(0.4, 0.6));
    bx.placed(0, 0.6, 0.8, 0.5, -1, 0, 2);
    KaMatrix4 relative;
    kcdtest::rotationAbout(relative, 0, 0, 1, 0.2, 0.3, -0.2, 0.5 + 0.6 - delta);
    placeIn(bx.tm, relative, cyl.tm);
    ASSERT_EQ(intersect(bx, cyl), 1);
    ASSERT_GT(result().contactCount, 0);
    EXPECT_NEAR((result().normal - worldDirection(bx.tm, lsVec3(0, 0, -1))).norm(), 0, 1e-12);
    EXPECT_NEAR(deepest(), -delta, 1e-12);
    for (int i = 0; i < result().contactCount; ++i) {
        EXPECT_EQ(result().contacts[i].dims, 0x0203); // box 3, cylinder 2
        EXPECT_NEAR(result().contacts[i].separation, -delta, 1e-12);
    }
}

TEST_F(CylinderPairTest, CylinderLyingAlongTheBoxTopTouchesOnItsSide)
{
    const double delta = 0.01;
    PlacedModel bx(box(2, 1.5, 0.5)), cyl(cylinder(0.3, 1));
    // Axis along e0, centre above the box's centre, sunk by delta.
    cyl.placed(0, 1, 0, M_PI / 2, 0, 0, 0.5 + 0.3 - delta);
    ASSERT_EQ(intersect(bx, cyl), 1);
    ASSERT_GT(result().contactCount, 0);
    EXPECT_NEAR((result().normal - lsVec3(0, 0, -1)).norm(), 0, 1e-12);
    EXPECT_NEAR(deepest(), -delta, 1e-12);
    for (int i = 0; i < result().contactCount; ++i)
        EXPECT_EQ(result().contacts[i].dims >> 8, 3);
}

TEST_F(CylinderPairTest, CapCentredOverABoxCornerBringsEachInsideCornerOnce)
{
    const KaReal e[3] = {1, 1, 1};
    const lsTransform T = [] {
        lsTransform t;
        t.setIdentity();
        t.m[3][0] = 1;
        t.m[3][1] = 1;
        t.m[3][2] = 1 + 0.5 - 0.2; // cap 0.2 below the top: corner (1, 1, 1) inside
        return t;
    }();
    lsVec3 points[24];
    lsVec3 *cursor = points;
    ClipBoxEdgesToCylinder(&cursor, T, lsVec3(e[0], e[1], e[2]), 0.5, 0.5);
    int corners = 0;
    for (lsVec3 *p = points; p < cursor; ++p)
        corners += (*p - lsVec3(1, 1, 1)).norm() < 1e-12;
    EXPECT_EQ(corners, 1);
    // Every point lies on a box edge and in the cylinder.
    for (lsVec3 *p = points; p < cursor; ++p) {
        EXPECT_LT(outsideBox(*p, e), 1e-12);
        lsVec3 local;
        T.inverseTransformPoint(*p, local);
        EXPECT_LT(outsideCylinder(local, 0.5, 0.5), 1e-12);
    }
}

TEST_F(CylinderPairTest, BoxCornerWithinTheToleranceOnlyGivesNothing)
{
    PlacedModel bx(box(1, 1, 1)), cyl(cylinder(0.5, 0.5));
    LokcModelSetContactTolerance(bx.model, 0.001);
    LokcModelSetContactTolerance(cyl.model, 0.001);
    // The cylinder's side just off the box's vertical edge at (1, 1).
    const double d = 0.5 + 0.0005;
    cyl.at(1 + d / std::sqrt(2.0), 1 + d / std::sqrt(2.0), 0);
    EXPECT_EQ(intersect(bx, cyl), 0);
    EXPECT_EQ(result().contactCount, 0);
}

// A shape thin along the normal (a disc, a needle through the other shape)
// or small and deep inside the other has no point a hundredth of the depth
// below its extreme plane; it still touches, in both orders, with its
// contacts in both shapes no farther from either surface than their
// separation, and at least a tenth of a metre deep in these placements.
TEST_F(CylinderPairTest, ThinOrDeepShapesTouchInBothOrders)
{
    struct Case {
        const char *name;
        bool outerIsBox;         // else a cylinder of radius 1, half height 1
        double r, h;             // the inner cylinder, m
        double ax, ay, az, angle; // its turn, then its place:
        double x, y, z;
    };
    const Case cases[] = {
        {"a needle through a box", true, 0.001, 3, 0, 1, 0, 1.5707963267948966, 0, 0.3, 0.2},
        {"a disc at a box's centre", true, 0.8, 0.002, 0.6, 0.8, 0, 0.4, 0, 0, 0.1},
        {"a small cylinder deep in a box", true, 0.004, 0.004, 1, 0, 0, 0.7, 0.1, 0.2, -0.3},
        {"a needle through a cylinder", false, 0.001, 3, 0, 1, 0, 1.5707963267948966, 0, 0.3, 0.2},
        {"a disc at a cylinder's centre", false, 0.6, 0.002, 0.6, 0.8, 0, 0.4, 0, 0, 0.1},
        {"a small cylinder deep in a cylinder", false, 0.004, 0.004, 1, 0, 0, 0.7, 0.1, 0.2, -0.3},
    };
    for (const Case &k : cases) {
        PlacedModel outer(k.outerIsBox ? box(1, 1, 1) : cylinder(1, 1)), inner(cylinder(k.r, k.h));
        inner.placed(k.ax, k.ay, k.az, k.angle, k.x, k.y, k.z);
        kcdtest::OracleSolid a, b;
        a.kind = k.outerIsBox ? kcdtest::OracleSolid::kBox : kcdtest::OracleSolid::kCylinder;
        a.h.set(1, 1, 1);
        a.r = a.half = 1;
        a.T = lsTransform(outer.tm);
        b.kind = kcdtest::OracleSolid::kCylinder;
        b.r = k.r;
        b.half = k.h;
        b.T = lsTransform(inner.tm);
        for (bool outerFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << k.name << (outerFirst ? ", outer first" : ", outer second"));
            ASSERT_EQ(intersect(outerFirst ? outer : inner, outerFirst ? inner : outer), 1);
            ASSERT_GT(result().contactCount, 0);
            EXPECT_TRUE(kcdtest::ContactsOnBothSurfaces(result(), a, b));
            EXPECT_LT(deepest(), -0.1);
        }
    }
}

// A wide disc and a tall cylinder whose rims cross, 7.7 m deep, where no cap
// diameter or side line of either reaches the other (a placement met by the
// random sweep): the rims' chords give the contacts, in both orders.
TEST_F(CylinderPairTest, CrossingRimsThatNoLineReachesTouchInBothOrders)
{
    const KaMatrix4 discAt = {-0.62707409540922843, 0.1594706160031536, 0.76246127868782543, 0,
                              -0.33755833673577995, 0.82650887818200958, -0.45048578622026464, 0,
                              -0.70202026193470568, -0.53986312794808544, -0.46445167123742515, 0,
                              -826.27258951192277, 411.75534569405943, -167.58352742346736, 1};
    const KaMatrix4 tallAt = {-0.38015191790881908, -0.83658933733726937, -0.39446520754539971, 0,
                              -0.67565147553130245, -0.040076872878270109, 0.73613105346308616, 0,
                              -0.63164832218776656, 0.54636263133004237, -0.55000752009721832, 0,
                              -534.10480830259201, 1010.6573123970559, -895.42747127513223, 1};
    PlacedModel disc(cylinder(673.115, 14.6135)), tall(cylinder(361.235, 142.568));
    for (int i = 0; i < 16; ++i) {
        disc.tm[i] = discAt[i];
        tall.tm[i] = tallAt[i];
    }
    kcdtest::OracleSolid a, b;
    a.kind = b.kind = kcdtest::OracleSolid::kCylinder;
    a.r = 673.115;
    a.half = 14.6135;
    a.T = lsTransform(disc.tm);
    b.r = 361.235;
    b.half = 142.568;
    b.T = lsTransform(tall.tm);
    for (bool discFirst : {true, false}) {
        SCOPED_TRACE(discFirst ? "disc first" : "disc second");
        ASSERT_EQ(intersect(discFirst ? disc : tall, discFirst ? tall : disc), 1);
        ASSERT_GT(result().contactCount, 0);
        EXPECT_TRUE(kcdtest::ContactsOnBothSurfaces(result(), a, b));
    }
}

// ---- Random placements of both pairs ----

// Whether the two shapes overlap, by dense sampling of the first: a point
// inside both.
struct Shape {
    bool isBox;
    KaReal size[3]; // half extents, or radius and half height
};

bool insideShape(const Shape &s, const lsVec3 &p)
{
    if (s.isBox)
        return std::fabs(p.x) <= s.size[0] && std::fabs(p.y) <= s.size[1] && std::fabs(p.z) <= s.size[2];
    return p.x * p.x + p.y * p.y <= s.size[0] * s.size[0] && std::fabs(p.z) <= s.size[1];
}

double outsideShape(const Shape &s, const lsVec3 &p)
{
    return s.isBox ? outsideBox(p, s.size) : outsideCylinder(p, s.size[0], s.size[1]);
}

// Samples the first shape on a grid (n per axis) and tests the points in the
// second; also returns the largest depth of a sample below the first's surface
// that lies in the second, as a margin.
bool sampledOverlap(const Shape &first, const KaMatrix4 tm1, const Shape &second, const KaMatrix4 tm2, int n)
{
    const double ex = first.isBox ? first.size[0] : first.size[0];
    const double ey = first.isBox ? first.size[1] : first.size[0];
    const double ez = first.isBox ? first.size[2] : first.size[1];
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            for (int k = 0; k <= n; ++k) {
                const lsVec3 local(ex * (2.0 * i / n - 1), ey * (2.0 * j / n - 1), ez * (2.0 * k / n - 1));
                if (!insideShape(first, local))
                    continue;
                lsVec3 world, other;
                lsTransformFromMatrix(tm1)->transformPoint(local, world);
                lsTransformFromMatrix(tm2)->inverseTransformPoint(world, other);
                if (insideShape(second, other))
                    return true;
            }
    return false;
}

// Random placements of box-cylinder and cylinder-cylinder pairs. Every
// result keeps the contract and every contact lies in, or within the
// tolerance of, both shapes. The touch verdict is compared with sampling:
// placements where no sample of the first shape lies in the second, even
// grown by a band of 2.5 sampling steps, must give no touch; placements with
// a sample inside both must give touch. Box-cylinder always does. The
// cylinder-cylinder test looks for contacts only on six lines of each
// cylinder (two cap diameters and four side lines, oriented by the chosen
// axis), so an overlap that none of them reaches, such as a rim pushed into
// the other's side between its side lines, gives no touch: about 3% of the
// overlapping placements here, overlaps up to 0.14 m deep for sizes of
// 0.2 to 1 m. The rate is bounded so that a change shows.
TEST_F(CylinderPairTest, RandomPlacementsKeepTheContractAndAgreeWithSampling)
{
    std::mt19937 random(102);
    std::uniform_real_distribution<double> size(0.2, 1.0), offset(-1.6, 1.6);
    const double tolerance = 0.001;
    const int trials = KA_DEBUG ? 200 : 2000;
    const int n = 24; // samples per axis
    int overlapping[2] = {0, 0}, missed[2] = {0, 0}, apart[2] = {0, 0};
    for (int trial = 0; trial < trials; ++trial) {
        const int kind = trial % 2; // 0 box-cylinder, 1 cylinder-cylinder
        Shape first = {kind == 0, {size(random), size(random), size(random)}};
        Shape second = {false, {size(random), size(random), 0}};
        PlacedModel m1(kind == 0 ? box(first.size[0], first.size[1], first.size[2])
                                 : cylinder(first.size[0], first.size[1]));
        PlacedModel m2(cylinder(second.size[0], second.size[1]));
        LokcModelSetContactTolerance(m1.model, tolerance / 2);
        LokcModelSetContactTolerance(m2.model, tolerance / 2);
        kcdtest::randomRigid(random, m1.tm);
        KaMatrix4 relative;
        kcdtest::randomRigid(random, relative);
        relative[12] = offset(random);
        relative[13] = offset(random);
        relative[14] = offset(random);
        placeIn(m1.tm, relative, m2.tm);

        request_.contactMaxCount = 1 + trial % 6;
        const int touch = intersect(m1, m2, 1 + trial % 8);
        for (int i = 0; i < result().contactCount; ++i) {
            const LokcContact &c = result().contacts[i];
            EXPECT_LT(outsideShape(first, localPoint(m1.tm, c.position)), tolerance + 1e-9) << "trial " << trial;
            EXPECT_LT(outsideShape(second, localPoint(m2.tm, c.position)), tolerance + 1e-9) << "trial " << trial;
        }
        if (sampledOverlap(first, m1.tm, second, m2.tm, n)) {
            ++overlapping[kind];
            missed[kind] += touch == 0;
            if (kind == 0) {
                EXPECT_EQ(touch, 1) << "trial " << trial;
            }
            continue;
        }
        Shape grown = second;
        const double band = 2.5 * std::max({first.size[0], first.size[1], first.size[2]}) / n;
        grown.size[0] += band;
        grown.size[1] += band;
        if (!sampledOverlap(first, m1.tm, grown, m2.tm, n)) {
            ++apart[kind];
            EXPECT_EQ(touch, 0) << "trial " << trial;
        }
    }
    for (int kind = 0; kind < 2; ++kind) {
        EXPECT_GT(overlapping[kind], trials / 10) << kind;
        EXPECT_GT(apart[kind], trials / 10) << kind;
    }
    EXPECT_LE(missed[1], overlapping[1] / 20) << missed[1] << " of " << overlapping[1]; // below 5%
}

// ---- The cylinder's line segment ----

TEST_F(CylinderPairTest, LineSegmentHitsTheCapAlongTheAxisAndTheSideAcross)
{
    PlacedModel cyl(cylinder(0.5, 1));
    cyl.placed(1, 0, 0, 0.4, 2, -1, 0.5);
    struct Case {
        lsVec3 from, to; // cylinder frame
        lsVec3 hit, normal;
        double distance;
    } cases[] = {
        {{0.1, 0, 3}, {0.1, 0, -3}, {0.1, 0, 1}, {0, 0, 1}, 2},          // down the axis: top cap
        {{0.1, 0, -3}, {0.1, 0, 3}, {0.1, 0, -1}, {0, 0, -1}, 2},        // up: bottom cap
        {{-2, 0, 0.3}, {2, 0, 0.3}, {-0.5, 0, 0.3}, {-1, 0, 0}, 1.5},    // horizontal: side
        {{0, 2, 0.3}, {0, -2, 0.3}, {0, 0.5, 0.3}, {0, 1, 0}, 1.5},      // across from +y
        {{0.3, 0.3, 3}, {0.3, 0.3, 1.5}, {0, 0, 0}, {0, 0, 0}, -1},      // stops short: miss
        {{2, 0, 1.5}, {-2, 0, 1.5}, {0, 0, 0}, {0, 0, 0}, -1},           // above: miss
    };
    for (const Case &c : cases) {
        lsVec3 from, to;
        lsTransformFromMatrix(cyl.tm)->transformPoint(c.from, from);
        lsTransformFromMatrix(cyl.tm)->transformPoint(c.to, to);
        const KaVector3 p0 = {from.x, from.y, from.z}, p1 = {to.x, to.y, to.z};
        LokcLineSegmentResult hit = {};
        hit.distance = -7;
        const int found = LokcModelLineSegment(cyl.model, p0, p1, &hit);
        if (c.distance < 0) {
            EXPECT_EQ(found, 0);
            EXPECT_EQ(hit.distance, -7);
            continue;
        }
        ASSERT_EQ(found, 1);
        EXPECT_NEAR(hit.distance, c.distance, 1e-12);
        EXPECT_NEAR((localPoint(cyl.tm, hit.position) - c.hit).norm(), 0, 1e-12);
        EXPECT_NEAR((hit.normal - worldDirection(cyl.tm, c.normal)).norm(), 0, 1e-12);
    }
}

TEST_F(CylinderPairTest, HubRegistersTheCylinderPairsAndLineSegment)
{
    const int box = LokcBoxGetTypeId(), cylinder = LokcCylinderGetTypeId();
    const LokcInteractionTableElement *bc = LokcInteractionTableGetElement(box, cylinder);
    EXPECT_EQ(bc->swap, 0);
    EXPECT_EQ(bc->interactions.intersectFn, LokcBoxCylinderIntersect);
    EXPECT_EQ(bc->interactions.safetimeFn, LokcBoxCylinderSafeTime);
    EXPECT_NE(bc->interactions.pathIntersectFn, nullptr);
    EXPECT_EQ(bc->brokerFn, nullptr);
    EXPECT_EQ(LokcInteractionTableGetElement(cylinder, box)->swap, 1);
    const LokcInteractionTableElement *cc = LokcInteractionTableGetElement(cylinder, cylinder);
    EXPECT_EQ(cc->interactions.intersectFn, LokcCylinderCylinderIntersect);
    EXPECT_EQ(cc->interactions.safetimeFn, LokcCylinderCylinderSafeTime);
    EXPECT_EQ(cc->interactions.helloFn, nullptr);
    EXPECT_EQ(LokcGetLineSegmentFn(cylinder), LokcCylinderLineSegment);
    // The basic pairs and line segments come first.
    EXPECT_NE(LokcInteractionTableGetElement(box, box)->interactions.intersectFn, nullptr);
    EXPECT_NE(LokcInteractionTableGetElement(LokcSphereGetTypeId(), LokcPlaneGetTypeId())->interactions.intersectFn,
              nullptr);
    EXPECT_NE(LokcGetLineSegmentFn(box), nullptr);
    EXPECT_NE(LokcGetLineSegmentFn(LokcPlaneGetTypeId()), nullptr);
}

// Cylinders far apart closing head-on: the safe time is when their enclosing
// boxes (r, r, h + r) meet.
TEST_F(CylinderPairTest, SafeTimeOfTheEnclosingBoxes)
{
    PlacedModel a(cylinder(0.5, 1)), b(cylinder(0.25, 0.5));
    b.at(5, 0, 0);
    b.moving(-2, 0, 0);
    LokcModelPairInit(&pair_, a.model, b.model);
    LokcSafeTimeResult safe = {};
    EXPECT_EQ(LokcCylinderCylinderSafeTime(&pair_, 4, &safe), 1);
    EXPECT_NEAR(safe.safeTime, (5 - 0.5 - 0.25) / 2, 1e-9);

    PlacedModel bx(box(1, 1, 1));
    LokcModelPairInit(&pair_, bx.model, b.model);
    EXPECT_EQ(LokcBoxCylinderSafeTime(&pair_, 4, &safe), 1);
    EXPECT_NEAR(safe.safeTime, (5 - 1 - 0.25) / 2, 1e-9);
}

} // namespace

} // namespace test_cylinderpairs
