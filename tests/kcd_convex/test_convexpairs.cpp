// Convex contact generation and the convex pair tests.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kcd/convex_test_support.h"
#include "kcd/kcd_pair_contract.h"
#include "kaglobals/include/kaconfig.h"
#include "kcd_convex/convex_mesh_support.h"
#include "kcd/src/convex/convexconvex.h"
#include "kcd/src/convex/convexlinesegment.h"
#include "kcd/src/convex/convexpairs.h"
#include "kcd/src/convex/convexplane.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/convex/convextriangle.h"
#include "kcd/src/convex/convextrianglelist.h"
#include "kcd/src/primitives/kcdtrianglelist.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"

using namespace convexmesh;
using kcdtest::GeometryPtr;
using kcdtest::Message;
using kcdtest::MessageCapture;
using kcdtest::ResultStorage;

namespace {


class ConvexPairTest : public ConvexTest {
protected:
    void SetUp() override
    {
        ConvexTest::SetUp();
        ASSERT_EQ(LokcConvexRegisterInteractions(), 1);
        ASSERT_EQ(LokcConvexCapsuleRegister(), 1);
    }
    // The geometries go while their types are registered.
    void TearDown() override
    {
        placed_.clear();
        ConvexTest::TearDown();
    }

    // A model of the geometry (owned by the test) placed by its own transform.
    struct Placed {
        GeometryPtr geometry;
        KaMatrix4 tm;
        LokcModel *model;
    };
    std::vector<std::unique_ptr<Placed>> placed_;

    LokcModel *place(LokcGeometry *g, const KaMatrix4 tm)
    {
        placed_.push_back(std::unique_ptr<Placed>(new Placed{GeometryPtr(g), {}, nullptr}));
        Placed &p = *placed_.back();
        for (int k = 0; k < 16; ++k)
            p.tm[k] = tm[k];
        p.model = LokcModelCreate(g);
        LokcModelSetTransformPtr(p.model, p.tm);
        return p.model;
    }
    LokcModel *placeAt(LokcGeometry *g, KaReal x, KaReal y, KaReal z)
    {
        KaMatrix4 tm;
        kcdtest::rotationAbout(tm, 0, 0, 1, 0, x, y, z);
        return place(g, tm);
    }
    static KaReal *transformOf(LokcModel *m) { return LokcModelGetTransformPtr(m); }
};

// A pair said hello to, intersected as often as asked, and said goodbye to.
struct HelloPair {
    LokcModelPair pair;
    HelloPair(LokcModel *a, LokcModel *b)
    {
        LokcModelPairInit(&pair, a, b);
        LokcHello(&pair);
    }
    ~HelloPair() { LokcGoodbye(&pair); }
    // The touch flag.
    int intersect(LokcIntersectResult &result)
    {
        EXPECT_EQ(LokcIntersect(&pair, &result), 1);
        return result.touch;
    }
};

} // namespace

// ---- Contact generation ----

TEST_F(ConvexPairTest, BoxesFaceToFaceGiveFourContactsWithTheSecondBoxNormal)
{
    // A cube of half size 0.5 sunk 0.01 into the top of a cube of half size 1.
    LokcModel *top = placeAt(hullOf(boxCorners(0.5, 0.5, 0.5)), 0.1, 0.2, 0.49);
    LokcModel *bottom = placeAt(hullOf(boxCorners(1, 1, 1)), 0, 0, -1);
    HelloPair p(top, bottom);
    ResultStorage storage(8);
    ASSERT_EQ(p.intersect(storage.result), 1);
    const LokcIntersectResult &r = storage.result;
    ASSERT_EQ(r.contactCount, 4);
    EXPECT_NEAR(r.normal.z, 1, 1e-9);
    for (int i = 0; i < 4; ++i) {
        const LokcContact &c = r.contacts[i];
        EXPECT_NEAR(c.normal.z, 1, 1e-12);
        EXPECT_NEAR(c.separation, -0.01 + kShift, 1e-9);
        EXPECT_NEAR(std::fabs(c.position.x - 0.1), 0.5, 1e-9);
        EXPECT_NEAR(std::fabs(c.position.y - 0.2), 0.5, 1e-9);
        EXPECT_NEAR(c.position.z, -0.01, 1e-9);
        EXPECT_EQ(c.dims, 0x0202);
    }
    EXPECT_TRUE(kcdtest::CheckPairContract(&p.pair, r));
}

// The lower cube's top face has a corner cut by an edge of 5e-9 m (an extra
// point beside the corner, a hair off the face's plane corners). Clipping the
// upper cube's face by that face's side planes met the tiny edge's side plane,
// which has no direction, and the debug library aborted on its assertion; the
// edge carries no side plane and the contacts are those of the square.
TEST_F(ConvexPairTest, FaceWithAnEdgeOfNanometresClipsLikeItsNeighbours)
{
    // A prism over the square [-1, 1]^2 whose corner (1, 1) is cut by a
    // 7e-9 m edge to (1 + 5e-9, 1 - 5e-9).
    const KaReal e = 5e-9;
    std::vector<KaReal> corners;
    for (const KaReal z : {-1.0, 1.0})
        corners.insert(corners.end(), {1, 1, z, -1, 1, z, -1, -1, z, 1, -1, z, 1 + e, 1 - e, z});
    bool tiny = false;
    LokcGeometry *g = LokcuConvexMeshCreateHullFromPoints(corners.data(), 10, 0);
    ASSERT_TRUE(g);
    const CnvPolyhedron *poly = CxConvexGetPolyhedron(g);
    for (int f = 0; f < poly->facets.count; ++f) {
        const CnvFacet &facet = poly->facets.head[f];
        for (int k = 0; k < facet.vertices.count; ++k)
            tiny = tiny || (facet.vertices.head[k].position -
                            facet.vertices.head[(k + 1) % facet.vertices.count].position).norm() < 1e-8;
    }
    ASSERT_TRUE(tiny);
    LokcModel *top = placeAt(hullOf(boxCorners(0.5, 0.5, 0.5)), 0.6, 0.6, 0.49);
    LokcModel *bottom = placeAt(g, 0, 0, -1);
    HelloPair p(top, bottom);
    ResultStorage storage(8);
    ASSERT_EQ(p.intersect(storage.result), 1);
    const LokcIntersectResult &r = storage.result;
    ASSERT_GE(r.contactCount, 1);
    for (int i = 0; i < r.contactCount; ++i) {
        EXPECT_NEAR(r.contacts[i].separation, -0.01 + kShift, 1e-9);
        EXPECT_NEAR(r.contacts[i].position.z, -0.01, 1e-9);
    }
    EXPECT_TRUE(kcdtest::CheckPairContract(&p.pair, r));
}

TEST_F(ConvexPairTest, CornerOnAFaceGivesOneContactMovedByTheFatness)
{
    // A cube standing on a corner (its diagonal along z), fatness 0.05, its
    // core corner 0.04 above the top face of a box: 0.01 deep with the fatness.
    KaMatrix4 tm;
    const KaReal tilt = std::acos(1 / std::sqrt(3.0));
    kcdtest::rotationAbout(tm, 1 / std::sqrt(2.0), -1 / std::sqrt(2.0), 0, tilt, 0.3, -0.2, 0.04 + std::sqrt(0.75));
    LokcModel *cube = place(hullOf(boxCorners(0.5, 0.5, 0.5), 0.05), tm);
    LokcModel *floor = placeAt(hullOf(boxCorners(2, 2, 1)), 0, 0, -1);
    HelloPair p(cube, floor);
    ResultStorage storage(4);
    ASSERT_EQ(p.intersect(storage.result), 1);
    const LokcIntersectResult &r = storage.result;
    ASSERT_EQ(r.contactCount, 1);
    EXPECT_NEAR(r.contacts[0].position.x, 0.3, 1e-6);
    EXPECT_NEAR(r.contacts[0].position.y, -0.2, 1e-6);
    EXPECT_NEAR(r.contacts[0].position.z, -0.01, 1e-6);
    EXPECT_NEAR(r.contacts[0].separation, -0.01 + kShift, 1e-6);
    EXPECT_NEAR(r.contacts[0].normal.z, 1, 1e-9);
}

TEST_F(ConvexPairTest, ExactlyTouchingGivesTouchWithoutContacts)
{
    // Two bare points in one place: the cores touch, separation exactly 0.
    KaMatrix4 ta, tb;
    kcdtest::rotationAbout(ta, 0, 0, 1, 0, 1, 2, 3);
    kcdtest::rotationAbout(tb, 0, 0, 1, 0, 1, 2, 3);
    const GjkKaShape pa{LokcConvexEmptyHull(nullptr), ta, 0}, pb{LokcConvexEmptyHull(nullptr), tb, 0};
    LokcConvexCache cache = {};
    ResultStorage storage(4);
    EXPECT_TRUE(GjkKaIntersectCached(&storage.result, &pa, &pb, 0, &cache, 4));
    EXPECT_EQ(storage.result.contactCount, 0);

    // Bare cubes apart by a hair: no touch; overlapping with a wanted count
    // of 0: touch without contacts.
    GeometryPtr a(hullOf(boxCorners(0.5, 0.5, 0.5))), b(hullOf(boxCorners(0.5, 0.5, 0.5)));
    kcdtest::rotationAbout(ta, 0, 0, 1, 0, 0, 0, 1 + 1e-9);
    kcdtest::identity(tb);
    const GjkKaShape sa{CxConvexGetPolyhedron(a.get()), ta, 0}, sb{CxConvexGetPolyhedron(b.get()), tb, 0};
    cache.state.count = 0;
    EXPECT_FALSE(GjkKaIntersectCached(&storage.result, &sa, &sb, 0, &cache, 4));
    ta[14] = 0.99;
    EXPECT_TRUE(GjkKaIntersectCached(&storage.result, &sa, &sb, 0, &cache, 0));
    EXPECT_EQ(storage.result.contactCount, 0);
    EXPECT_TRUE(GjkKaIntersectCached(&storage.result, &sa, &sb, 0, &cache, 4));
    EXPECT_EQ(storage.result.contactCount, 4);
}

TEST_F(ConvexPairTest, CylinderStandingOnAFaceGivesDiscPoints)
{
    // An upright cylinder of radius 0.3 sunk 0.01 into a box's top face: the
    // face covers its end disc, which gives four rim points.
    LokcModel *cylinder = placeAt(LokcCylinderCreate(0.3, 1), 0.2, 0.1, 0.49);
    LokcModel *box = placeAt(hullOf(boxCorners(1, 1, 1)), 0, 0, -1);
    HelloPair p(cylinder, box);
    ResultStorage storage(4);
    ASSERT_EQ(p.intersect(storage.result), 1);
    const LokcIntersectResult &r = storage.result;
    ASSERT_EQ(r.contactCount, 4);
    for (int i = 0; i < 4; ++i) {
        const LokcContact &c = r.contacts[i];
        EXPECT_NEAR(std::hypot(c.position.x - 0.2, c.position.y - 0.1), 0.3, 1e-9);
        EXPECT_NEAR(c.position.z, 0, 1e-6); // on the face's plane
        EXPECT_NEAR(c.normal.z, 1, 1e-9);
        EXPECT_NEAR(c.separation, -0.01 + kShift, 1e-6);
    }
    EXPECT_TRUE(kcdtest::CheckPairContract(&p.pair, r));
}

TEST_F(ConvexPairTest, FaceOfMoreThanAHundredCornersCarriesItsFirstHundred)
{
    // A thin prism of 150 sides resting face down on a box.
    std::vector<KaReal> points;
    for (int i = 0; i < 150; ++i) {
        const double a = 2 * M_PI * i / 150;
        for (double z : {-0.05, 0.05})
            points.insert(points.end(), {std::cos(a), std::sin(a), z});
    }
    LokcModel *prism = placeAt(hullOf(points), 0, 0, 0.04);
    LokcModel *box = placeAt(hullOf(boxCorners(2, 2, 1)), 0, 0, -1);
    HelloPair p(prism, box);
    ResultStorage storage(4);
    ASSERT_EQ(p.intersect(storage.result), 1);
    EXPECT_EQ(storage.result.contactCount, 4);
    for (int i = 0; i < storage.result.contactCount; ++i) {
        EXPECT_NEAR(storage.result.contacts[i].position.z, -0.01, 1e-9);
        EXPECT_LE(std::hypot(storage.result.contacts[i].position.x, storage.result.contacts[i].position.y),
                  1 + 1e-9);
    }
}

TEST_F(ConvexPairTest, CrossingEdgesGiveOneContact)
{
    // Two long bars, the upper one turned 90 degrees about z and then 45
    // degrees about its own length so an edge points down, crossing the
    // lower bar's top edge (also pointing up), 0.01 deep.
    KaMatrix4 upper, lower;
    const KaReal d = std::sqrt(0.5) * 0.2; // half diagonal of a 0.2 x 0.2 section
    kcdtest::rotationAbout(lower, 0, 1, 0, M_PI / 4, 0, 0, 0);
    kcdtest::rotationAbout(upper, 1, 0, 0, M_PI / 4, 0, 0, 2 * d - 0.01);
    LokcModel *a = place(hullOf(boxCorners(0.1, 2, 0.1)), lower);
    LokcModel *b = place(hullOf(boxCorners(2, 0.1, 0.1)), upper);
    HelloPair p(b, a);
    ResultStorage storage(4);
    ASSERT_EQ(p.intersect(storage.result), 1);
    ASSERT_EQ(storage.result.contactCount, 1);
    const LokcContact &c = storage.result.contacts[0];
    EXPECT_NEAR(c.position.x, 0, 1e-6);
    EXPECT_NEAR(c.position.y, 0, 1e-6);
    EXPECT_NEAR(c.normal.z, 1, 1e-6);
    EXPECT_NEAR(c.separation, -0.01 + kShift, 1e-6);
    EXPECT_EQ(c.dims, 0x0101);
}

// Two bars with parallel edges (along x) overlapping from x = 0 to 2, the
// upper one rounded by 0.5 and sunk 0.01 into the lower one's edge. The ends
// of the overlap are a corner of each edge; both contacts must lie on the
// rounded surface, 0.01 into the lower bar, not the fatness below the lower
// bar's corner (0.49 m off both shapes).
TEST_F(ConvexPairTest, ParallelEdgesGiveContactsOnBothSurfaces)
{
    KaMatrix4 upper, lower;
    const KaReal d = std::sqrt(0.5) * 0.2, fat = 0.5;
    kcdtest::rotationAbout(lower, 1, 0, 0, M_PI / 4, 0, 0, 0);
    kcdtest::rotationAbout(upper, 1, 0, 0, M_PI / 4, 2, 0, 2 * d + fat - 0.01);
    LokcModel *b = place(LokcuConvexMeshCreateHullFromPoints(boxCorners(2, 0.1, 0.1).data(), 8, 0), lower);
    LokcModel *a = place(LokcuConvexMeshCreateHullFromPoints(boxCorners(2, 0.1, 0.1).data(), 8, fat), upper);
    HelloPair p(a, b);
    ResultStorage storage(4);
    ASSERT_EQ(p.intersect(storage.result), 1);
    ASSERT_EQ(storage.result.contactCount, 2);
    for (int i = 0; i < 2; ++i) {
        const LokcContact &c = storage.result.contacts[i];
        EXPECT_NEAR(c.separation, -0.01 + kShift, 1e-6);
        EXPECT_NEAR(c.normal.z, 1, 1e-6);
        EXPECT_NEAR(c.position.z, d - 0.01, 1e-6) << i;
        EXPECT_GE(c.position.x, -1e-6);
        EXPECT_LE(c.position.x, 2 + 1e-6);
    }
}

// ---- Pair tests ----

TEST_F(ConvexPairTest, PairKeepsOneCacheUntilGoodbyeAndANewHelloResetsIt)
{
    LokcModel *a = placeAt(hullOf(boxCorners(0.5, 0.5, 0.5)), 0, 0, 0.49);
    LokcModel *b = placeAt(hullOf(boxCorners(1, 1, 1)), 0, 0, -1);
    LokcModelPair pair;
    LokcModelPairInit(&pair, a, b);
    LokcHello(&pair);
    void *cache = pair.pairData;
    ASSERT_NE(cache, nullptr);
    ResultStorage storage(4);
    for (int step = 0; step < 20; ++step) {
        transformOf(a)[12] = 0.01 * step; // slides along x
        ASSERT_EQ(LokcIntersect(&pair, &storage.result), 1);
        EXPECT_EQ(storage.result.touch, 1);
        EXPECT_EQ(storage.result.contactCount, 4);
        EXPECT_EQ(pair.pairData, cache);
        EXPECT_GT(static_cast<LokcConvexCache *>(cache)->state.count, 0);
    }
    LokcGoodbye(&pair);
    EXPECT_EQ(pair.pairData, nullptr);
    LokcGoodbye(&pair); // a second goodbye gives nothing back twice

    LokcModelPair again;
    LokcModelPairInit(&again, a, b);
    LokcHello(&again);
    EXPECT_EQ(again.pairData, cache); // the record just given back
    EXPECT_EQ(static_cast<LokcConvexCache *>(again.pairData)->state.count, 0);
    LokcModelPair third;
    LokcModelPairInit(&third, a, b);
    LokcHello(&third);
    EXPECT_NE(third.pairData, cache);
    LokcGoodbye(&again);
    LokcGoodbye(&third);
}

TEST_F(ConvexPairTest, NeverWritesPastTheCallersCapacity)
{
    // The request asks for 4, the caller's array holds 2.
    LokcModel *a = placeAt(hullOf(boxCorners(0.5, 0.5, 0.5)), 0, 0, 0.49);
    LokcModel *b = placeAt(LokcBoxCreate(2, 2, 2), 0, 0, -1);
    HelloPair p(b, a); // Box-Convex: the box first
    ResultStorage storage(2);
    ASSERT_EQ(p.intersect(storage.result), 1);
    EXPECT_EQ(storage.result.contactCount, 2);
    EXPECT_EQ(storage.result.contactMaxCount, 2);
    EXPECT_TRUE(kcdtest::CheckPairContract(&p.pair, storage.result));
    // The box is the first model: normals point from the convex up into... the
    // box below, from the second model towards the first.
    EXPECT_NEAR(storage.result.normal.z, -1, 1e-9);
}

TEST_F(ConvexPairTest, PairWithoutCacheFailsCleanly)
{
    LokcModel *a = placeAt(hullOf(boxCorners(0.5, 0.5, 0.5)), 0, 0, 0.49);
    LokcModel *b = placeAt(hullOf(boxCorners(1, 1, 1)), 0, 0, -1);
    LokcModelPair pair;
    LokcModelPairInit(&pair, a, b);
    {
        MessageCapture capture;
        kcdtest::CountingHooks hooks;
        hooks.failFrom(1); // the pool cannot grow
        LokcHello(&pair);
        EXPECT_EQ(pair.pairData, nullptr);
        EXPECT_EQ(capture.count(Message::kWarning), 1u);
    }
    ResultStorage storage(4);
    EXPECT_EQ(LokcIntersect(&pair, &storage.result), 1);
    EXPECT_EQ(storage.result.touch, 0);
    EXPECT_EQ(storage.result.contactCount, 0);
    LokcGoodbye(&pair);
}

TEST_F(ConvexPairTest, CapsuleContactsNameTheEndTheyLieAt)
{
    // An upright capsule sunk 0.01 into a box: its lower end touches.
    LokcModel *capsule = placeAt(LokcCapsuleCreate(0.2, 1), 0, 0, 0.69);
    LokcModel *box = placeAt(hullOf(boxCorners(1, 1, 1)), 0, 0, -1);
    HelloPair p(capsule, box);
    ResultStorage storage(4);
    ASSERT_EQ(p.intersect(storage.result), 1);
    ASSERT_GE(storage.result.contactCount, 1);
    for (int i = 0; i < storage.result.contactCount; ++i) {
        EXPECT_EQ(storage.result.contacts[i].index1, -1);
        EXPECT_NEAR(storage.result.contacts[i].position.z, -0.01, 1e-6);
    }
    // Lying down, its side line gives a contact at each end.
    KaReal *tm = transformOf(capsule);
    kcdtest::rotationAbout(tm, 1, 0, 0, M_PI / 2, 0, 0, 0.19);
    ASSERT_EQ(p.intersect(storage.result), 1);
    ASSERT_EQ(storage.result.contactCount, 2);
    EXPECT_EQ(storage.result.contacts[0].index1 + storage.result.contacts[1].index1, 0);
    EXPECT_EQ(std::abs(storage.result.contacts[0].index1), 1);
}

// Two long bars (40 m, 2 m thick), the upper one tilted by 5 degrees about y
// and sunk 0.1 m into the lower one at its middle. The faces are within the
// feature threshold of parallel, so the upper bar's bottom face is clipped
// to the lower's top face; its corners there lie up to 1.7 m above that face
// and are no contacts. They were reported with separations of +1.7 m
// (+30 m on longer bars) while the bars overlap.
TEST_F(ConvexPairTest, TiltedLongFacesKeepOnlyTheirPointsBelowTheOtherFace)
{
    KaMatrix4 upper;
    const KaReal tilt = 5 * M_PI / 180;
    kcdtest::rotationAbout(upper, 0, 1, 0, tilt, 0, 0, 1 / std::cos(tilt) - 0.1);
    LokcModel *a = place(hullOf(boxCorners(20, 1, 1)), upper);
    LokcModel *b = placeAt(hullOf(boxCorners(20, 1, 1)), 0, 0, -1);
    HelloPair p(a, b);
    ResultStorage storage(8);
    ASSERT_EQ(p.intersect(storage.result), 1);
    ASSERT_GE(storage.result.contactCount, 1);
    for (int i = 0; i < storage.result.contactCount; ++i) {
        const LokcContact &c = storage.result.contacts[i];
        EXPECT_LE(c.separation, kShift + 1e-9) << i;
        EXPECT_LE(c.position.z, 1e-9) << i;
    }
}

// On random placements the touch verdict agrees with brute-force distances
// (away from a thin band around contact) and the contract holds.
TEST_F(ConvexPairTest, RandomPairVerdictsAgreeWithBruteForceDistances)
{
    convextest::Random random(4040);
#if KA_DEBUG
    const int rounds = 150;
#else
    const int rounds = 600;
#endif
    int touching = 0, apart = 0, deep = 0, deepWithoutContacts = 0;
    for (int round = 0; round < rounds; ++round) {
        const int kind = round % 3; // convex-convex, box-convex, sphere-convex
        std::vector<KaReal> cloudB = random.cloud(random.integer(4, 30), 1, 0.6, 0.8);
        const KaReal fatB = random.uniform(0, 1) < 0.5 ? 0 : random.uniform(0, 0.2);
        convextest::Matrix tb = random.rigid(0.2), ta = random.rigid(1.8);
        LokcGeometry *gb = LokcuConvexMeshCreateHullFromPoints(cloudB.data(), int(cloudB.size() / 3), fatB);
        if (!gb)
            continue;
        LokcModel *b = place(gb, tb.data());
        LokcModel *a = nullptr;
        convextest::WorldPolytope wb = convextest::worldPolytope(CxConvexGetPolyhedron(gb), tb);
        KaReal expected = 0; // distance between the fat shapes, negative when the cores overlap
        if (kind == 0 || kind == 1) {
            std::vector<KaReal> cloudA = kind == 0 ? random.cloud(random.integer(4, 30), 0.8, 0.8, 0.5)
                                                   : boxCorners(0.4, 0.3, 0.6);
            const KaReal fatA = kind == 0 ? random.uniform(0, 0.1) : 0;
            LokcGeometry *ga = kind == 0 ? LokcuConvexMeshCreateHullFromPoints(cloudA.data(),
                                                                                int(cloudA.size() / 3), fatA)
                                         : LokcBoxCreate(0.8, 0.6, 1.2);
            GeometryPtr shapeOfA(LokcuConvexMeshCreateHullFromPoints(cloudA.data(), int(cloudA.size() / 3), 0));
            if (!ga || !shapeOfA) {
                LokcGeometryDestroy(ga);
                continue;
            }
            a = place(ga, ta.data());
            convextest::WorldPolytope wa = convextest::worldPolytope(CxConvexGetPolyhedron(shapeOfA.get()), ta);
            lsVec3 axis;
            const KaReal depth = convextest::separatingAxisDepth(wa, wb, &axis);
            expected = (depth > 0 ? -depth : convextest::polytopeDistance(wa, wb)) - fatA - fatB;
        } else {
            const KaReal radius = random.uniform(0.1, 0.8);
            a = place(LokcSphereCreate(radius), ta.data());
            expected = convextest::pointDistance(lsVec3(ta[12], ta[13], ta[14]), wb) - radius - fatB;
        }
        if (std::fabs(expected) < 1e-6)
            continue;
        HelloPair p(a, b);
        ResultStorage storage(4);
        const int touch = p.intersect(storage.result);
        EXPECT_EQ(touch, expected <= 0 ? 1 : 0) << "round " << round << " kind " << kind << " distance " << expected;
        EXPECT_TRUE(kcdtest::CheckPairContract(&p.pair, storage.result)) << "round " << round;
        // Deep touches without contacts: edge pairs whose closest points the
        // segment routine cannot place (short edges count as parallel there).
        if (touch && expected < -1e-3) {
            ++deep;
            deepWithoutContacts += storage.result.contactCount == 0;
        }
        touching += touch;
        apart += !touch;
        if (HasFailure())
            break;
    }
    EXPECT_GT(touching, rounds / 10);
    EXPECT_GT(apart, rounds / 10);
    EXPECT_LE(deepWithoutContacts, deep / 5);
}

// ---- Line segments ----

TEST_F(ConvexPairTest, SegmentHitsTheHullWhereItEntersOrLeaves)
{
    KaMatrix4 tm;
    kcdtest::rotationAbout(tm, 0, 0, 1, M_PI / 2, 1, 2, 3);
    LokcModel *thin = place(hullOf(boxCorners(1, 0.5, 1)), tm);
    LokcModel *fat = place(hullOf(boxCorners(1, 0.5, 1), 0.5), tm);
    struct Case {
        LokcModel *model;
        KaVector3 p0, p1;
        int hit;
        KaVector3 position, normal;
        KaReal distance;
    } cases[] = {
        {thin, {1, 2, 10}, {1, 2, 0}, 1, {1, 2, 4}, {0, 0, 1}, 6},        // from above
        {fat, {1, 2, 10}, {1, 2, 0}, 1, {1, 2, 4}, {0, 0, 1}, 6},         // the fatness is ignored
        {thin, {10, 2.5, 3}, {0, 2.5, 3}, 1, {1.5, 2.5, 3}, {1, 0, 0}, 8.5}, // the turned 0.5 side
        {thin, {1, 2, 3}, {1, 2, 10}, 1, {1, 2, 4}, {0, 0, 1}, 1},        // from inside: where it leaves
        {thin, {1, 2, 3}, {1, 2, 3.5}, 0, {}, {}, 0},                      // inside throughout
        {thin, {1, 2, 10}, {1, 2, 4.001}, 0, {}, {}, 0},                   // ends short
        {thin, {5, 5, 10}, {5, 5, 0}, 0, {}, {}, 0},                       // passes beside
        {thin, {1, 2, 4.5}, {1, 2, 4.5 - 5e-8}, 0, {}, {}, 0},             // shorter than 1e-7
    };
    for (const Case &c : cases) {
        LokcLineSegmentResult result = {};
        result.normal.set(7, 7, 7);
        EXPECT_EQ(LokcModelLineSegment(c.model, c.p0, c.p1, &result), c.hit);
        if (!c.hit) {
            EXPECT_EQ(result.normal.x, 7); // nothing written on a miss
            continue;
        }
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(result.position[j], c.position[j], 1e-12);
            EXPECT_NEAR(result.normal[j], c.normal[j], 1e-12);
        }
        EXPECT_NEAR(result.distance, c.distance, 1e-12);
        EXPECT_EQ(result.model, c.model);
    }
}

TEST_F(ConvexPairTest, SegmentHitsAgreeWithEveryFacetTriangle)
{
    convextest::Random random(110);
    int hits = 0;
    for (int round = 0; round < 200; ++round) {
        std::vector<KaReal> cloud = random.cloud(20, 1, 0.7, 0.5);
        convextest::Matrix tm = random.rigid(0.5);
        LokcGeometry *g = LokcuConvexMeshCreateHullFromPoints(cloud.data(), 20, 0);
        ASSERT_NE(g, nullptr);
        LokcModel *model = place(g, tm.data());
        convextest::WorldPolytope w = convextest::worldPolytope(CxConvexGetPolyhedron(g), tm);
        const lsVec3 p0 = random.unit() * 3, p1 = random.inBall(1.5);
        if (convextest::pointDistance(p0, w) == 0)
            continue;
        // The first crossing of the segment with a facet triangle.
        KaReal best = HUGE_VAL;
        const lsVec3 d = p1 - p0;
        for (const auto &t : w.triangles) {
            const lsVec3 e1 = t[1] - t[0], e2 = t[2] - t[0];
            const lsVec3 h = convextest::cross(d, e2);
            const KaReal det = e1.dot(h);
            if (std::fabs(det) < 1e-14)
                continue;
            const lsVec3 s = p0 - t[0];
            const KaReal bu = s.dot(h) / det;
            const lsVec3 q = convextest::cross(s, e1);
            const KaReal bv = d.dot(q) / det, k = e2.dot(q) / det;
            if (bu >= 0 && bv >= 0 && bu + bv <= 1 && k >= 0 && k <= 1)
                best = std::min(best, k * d.norm());
        }
        const KaVector3 a = {p0.x, p0.y, p0.z}, b = {p1.x, p1.y, p1.z};
        LokcLineSegmentResult result = {};
        const int hit = LokcModelLineSegment(model, a, b, &result);
        EXPECT_EQ(hit, best < HUGE_VAL ? 1 : 0) << round;
        if (hit && best < HUGE_VAL) {
            EXPECT_NEAR(result.distance, best, 1e-9) << round;
            ++hits;
        }
    }
    EXPECT_GT(hits, 20);
}

// ---- Triangles as convex shapes ----

TEST_F(ConvexPairTest, TriangleUnderACubeGivesFaceContactsTowardsTheConvex)
{
    ASSERT_TRUE(LokcConvexUseSharedTrianglePolyhedron());
    GeometryPtr cube(hullOf(boxCorners(0.5, 0.5, 0.5)));
    KaMatrix4 tm;
    kcdtest::rotationAbout(tm, 0, 0, 1, 0.3, 0.2, 0.1, 0.49);
    const lsVec3 corners[3] = {lsVec3(-5, -5, 0), lsVec3(5, -5, 0), lsVec3(0, 5, 0)};
    LokcContact contacts[4];
    int count = -1;
    ASSERT_TRUE(convexTriangleIntersectCorners(cube.get(), tm, corners, lsVec3(0, 0, 1), 4, contacts, &count));
    ASSERT_EQ(count, 4);
    for (const LokcContact &c : contacts) {
        EXPECT_NEAR(c.normal.z, 1, 1e-9);
        EXPECT_NEAR(c.position.z, 0, 1e-9); // on the triangle, the first shape
        EXPECT_NEAR(c.separation, -0.01 + kShift, 1e-9);
        EXPECT_EQ(c.dims, 0);
    }
    // No room: touch, no contacts.
    EXPECT_TRUE(convexTriangleIntersectCorners(cube.get(), tm, corners, lsVec3(0, 0, 1), 0, contacts, &count));
    EXPECT_EQ(count, 0);
    // Lifted clear of the triangle: no touch.
    tm[14] = 0.51;
    EXPECT_FALSE(convexTriangleIntersectCorners(cube.get(), tm, corners, lsVec3(0, 0, 1), 4, contacts, &count));
    // Beside the triangle: no touch either.
    tm[14] = 0.49;
    tm[12] = 7;
    EXPECT_FALSE(convexTriangleIntersectCorners(cube.get(), tm, corners, lsVec3(0, 0, 1), 4, contacts, &count));
    // Pushing up from behind the triangle: its back face touches the cube's
    // top face, and the normals point down to the cube.
    tm[12] = 0.2;
    tm[14] = -0.49;
    ASSERT_TRUE(convexTriangleIntersectCorners(cube.get(), tm, corners, lsVec3(0, 0, 1), 4, contacts, &count));
    ASSERT_EQ(count, 4);
    for (const LokcContact &c : contacts) {
        EXPECT_NEAR(c.normal.z, -1, 1e-9);
        EXPECT_NEAR(c.separation, -0.01 + kShift, 1e-9);
    }
}

TEST_F(ConvexPairTest, SharedTrianglePolyhedronIsFreedOnceAndMadeAgain)
{
    ASSERT_TRUE(LokcConvexUseSharedTrianglePolyhedron());
    CnvPolyhedron *first = gLokcSharedTrianglePolyhedron;
    ASSERT_TRUE(LokcConvexUseSharedTrianglePolyhedron());
    EXPECT_EQ(gLokcSharedTrianglePolyhedron, first); // made once
    LokcTerm();
    EXPECT_EQ(gLokcSharedTrianglePolyhedron, nullptr); // the first callback freed it, the second found null
    LokcInit(20, 20);
    LokcRegisterPrimitiveTypes();
    LokcConvexMeshRegisterType();
    ASSERT_TRUE(LokcConvexUseSharedTrianglePolyhedron());
    EXPECT_NE(gLokcSharedTrianglePolyhedron, nullptr);
}

// ---- Convex against a plane ----

TEST_F(ConvexPairTest, CubeSunkIntoAPlaneTakesThePlaneNormalAndOneSeparation)
{
    // A cube of half size 0.5 with its bottom 0.01 below a tilted plane: the
    // separation is d - s + 0.001 = -0.009, every normal the plane's.
    KaMatrix4 planeTm, cubeTm;
    kcdtest::rotationAbout(planeTm, 1, 0, 0, 0.4, 0, 0, 1);
    kcdtest::rotationAbout(cubeTm, 1, 0, 0, 0.4, 0, 0, 0);
    // The cube's centre 0.49 above the plane along its normal.
    const lsVec3 up = lsTransformFromMatrix(planeTm)->axis(2);
    for (int j = 0; j < 3; ++j)
        cubeTm[12 + j] = planeTm[12 + j] + 0.49 * up[j];
    LokcModel *cube = place(hullOf(boxCorners(0.5, 0.5, 0.5)), cubeTm);
    LokcModel *plane = place(LokcPlaneCreate(), planeTm);
    HelloPair p(cube, plane);
    ResultStorage storage(4);
    ASSERT_EQ(p.intersect(storage.result), 1);
    const LokcIntersectResult &r = storage.result;
    ASSERT_EQ(r.contactCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r.contacts[i].separation, -0.009, 1e-9);
        EXPECT_NEAR((r.contacts[i].normal - up).norm(), 0, 1e-12);
        EXPECT_NEAR((r.contacts[i].position - lsTransformFromMatrix(planeTm)->translation()).dot(up), 0, 1e-9);
    }
    EXPECT_NEAR((r.normal - up).norm(), 0, 1e-12);
    EXPECT_TRUE(kcdtest::CheckPairContract(&p.pair, r));

    // Lifted clear: no touch. A request of 0: touch without contacts.
    for (int j = 0; j < 3; ++j)
        transformOf(cube)[12 + j] = planeTm[12 + j] + 0.6 * up[j];
    EXPECT_EQ(p.intersect(storage.result), 0);
    for (int j = 0; j < 3; ++j)
        transformOf(cube)[12 + j] = planeTm[12 + j] + 0.49 * up[j];
    LokcRequest none;
    LokcRequestInit(&none);
    none.contactMaxCount = 0;
    p.pair.request = &none;
    EXPECT_EQ(p.intersect(storage.result), 1);
    EXPECT_EQ(storage.result.contactCount, 0);
}

TEST_F(ConvexPairTest, SlightlyTiltedFaceTakesItsDeepestCornersSeparation)
{
    // A 1.2 x 0.8 x 0.5 box hull turned 0.02 rad about x (its bottom face is
    // then within the 0.001 feature threshold of facing the plane) with its
    // lowest corners 5 mm deep: every contact carries the deepest corner's
    // separation, -0.005 + 0.001, not that of the face's middle, which lies
    // 0.4 sin(0.02) = 8 mm higher.
    const double tilt = 0.02, lowest = -0.005;
    KaMatrix4 planeTm, hullTm;
    kcdtest::identity(planeTm);
    const double centre = lowest + 0.25 * std::cos(tilt) + 0.4 * std::sin(tilt);
    kcdtest::rotationAbout(hullTm, 1, 0, 0, tilt, 0, 0, centre);
    LokcModel *hull = place(hullOf(boxCorners(0.6, 0.4, 0.25)), hullTm);
    LokcModel *plane = place(LokcPlaneCreate(), planeTm);
    HelloPair p(hull, plane);
    ResultStorage storage(4);
    ASSERT_EQ(p.intersect(storage.result), 1);
    ASSERT_EQ(storage.result.contactCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(storage.result.contacts[i].separation, lowest + 0.001, 1e-9);
        EXPECT_NEAR(storage.result.contacts[i].position.z, 0, 1e-12);
    }
    EXPECT_TRUE(kcdtest::CheckPairContract(&p.pair, storage.result));
}

TEST_F(ConvexPairTest, ConvexWhollyBelowAPlaneGivesEveryVertex)
{
    KaMatrix4 planeTm;
    kcdtest::identity(planeTm);
    std::vector<KaReal> points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.3, 0.3, 0.2};
    LokcModel *body = placeAt(hullOf(points), 0.5, 0.5, -3);
    LokcModel *plane = place(LokcPlaneCreate(), planeTm);
    HelloPair p(body, plane);
    LokcRequest all;
    LokcRequestInit(&all);
    all.contactMaxCount = 20; // above 8: no reduction
    p.pair.request = &all;
    ResultStorage storage(20);
    ASSERT_EQ(p.intersect(storage.result), 1);
    const int vertices = CxConvexGetPolyhedron(LokcModelGetGeometry(body))->vertices.count;
    ASSERT_EQ(storage.result.contactCount, vertices);
    for (int i = 0; i < vertices; ++i) {
        EXPECT_NEAR(storage.result.contacts[i].separation, -3 + 0.001, 1e-7); // the deepest point's, shared
        EXPECT_LE(storage.result.contacts[i].position.z, -2 + 1e-12);
    }
}

TEST_F(ConvexPairTest, ConvexPlaneCollectsAtMostFiveHundredPoints)
{
    // A prism of 300 sides standing through the plane: 600 crossing points.
    std::vector<KaReal> points;
    for (int i = 0; i < 300; ++i) {
        const double a = 2 * M_PI * i / 300;
        for (double z : {-0.5, 0.5})
            points.insert(points.end(), {std::cos(a), std::sin(a), z});
    }
    KaMatrix4 planeTm;
    kcdtest::identity(planeTm);
    LokcModel *prism = placeAt(hullOf(points), 0, 0, 0.3);
    LokcModel *plane = place(LokcPlaneCreate(), planeTm);
    HelloPair p(prism, plane);
    ResultStorage storage(4);
    ASSERT_EQ(p.intersect(storage.result), 1);
    EXPECT_EQ(storage.result.contactCount, 4);
    EXPECT_NEAR(storage.result.contacts[0].separation, -0.2 + 0.001, 1e-9);
}

TEST_F(ConvexPairTest, ConvexPlaneWithoutRequestReportsNoTouch)
{
    KaMatrix4 planeTm;
    kcdtest::identity(planeTm);
    LokcModel *cube = placeAt(hullOf(boxCorners(0.5, 0.5, 0.5)), 0, 0, 0.3);
    LokcModel *plane = place(LokcPlaneCreate(), planeTm);
    HelloPair p(cube, plane);
    p.pair.request = nullptr;
    MessageCapture capture;
    ResultStorage storage(4);
    EXPECT_EQ(LokcConvexPlaneIntersect(&p.pair, &storage.result), 0);
    EXPECT_EQ(storage.result.contactCount, 0);
    EXPECT_EQ(capture.count(Message::kFatal), 1u);
    p.pair.request = LokcGetDefaultRequest();
    // A model without transform: error 18, no touch.
    capture.clear();
    LokcModelSetTransformPtr(plane, nullptr);
    EXPECT_EQ(LokcConvexPlaneIntersect(&p.pair, &storage.result), 0);
    EXPECT_EQ(capture.count(Message::kFatal), 1u);
}

// ---- Convex against a triangle list ----

namespace {

// Two triangles making the square [-2, 2]^2 of the list's plane z = 0.
KaReal gFloorVertices[4][3] = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
KaReal gFloorNormal[3] = {0, 0, 1};
LokcUserTriangle gFloor[2] = {
    {{gFloorVertices[0], gFloorVertices[1], gFloorVertices[2]}, gFloorNormal, {}, 70},
    {{gFloorVertices[0], gFloorVertices[2], gFloorVertices[3]}, gFloorNormal, {}, 71},
};
int32_t sphereNone(LokcModelPair *, const KaVector3, KaReal, LokcGeometry *) { return 0; }
int32_t floorBox(LokcModelPair *pair, const KaVector3, const KaVector3, LokcGeometry *list)
{
    LokcTriangleListSetUserTriangles(list ? list : LokcModelGetGeometry(pair->model2), gFloor, 2, 2);
    return 1;
}

} // namespace

TEST_F(ConvexPairTest, ConvexOnATriangleListTouchesItsTriangles)
{
    ASSERT_EQ(LokcConvexTriangleListRegister(), 1);
    KaMatrix4 listTm, cubeTm;
    kcdtest::rotationAbout(listTm, 0, 1, 0, 0.3, 1, 2, 3);
    const lsTransform &L = *lsTransformFromMatrix(listTm);
    const lsVec3 up = L.axis(2);
    kcdtest::rotationAbout(cubeTm, 0, 1, 0, 0.3);
    for (int j = 0; j < 3; ++j)
        cubeTm[12 + j] = listTm[12 + j] + 0.49 * up[j];
    LokcModel *cube = place(hullOf(boxCorners(0.5, 0.5, 0.5)), cubeTm);
    LokcModel *list = place(LokcTriangleListCreate(4, 4, 1, sphereNone, floorBox, nullptr), listTm);
    HelloPair p(cube, list);
    ResultStorage storage(4);
    ASSERT_EQ(p.intersect(storage.result), 1);
    const LokcIntersectResult &r = storage.result;
    ASSERT_EQ(r.contactCount, 4);
    for (int i = 0; i < 4; ++i) {
        const LokcContact &c = r.contacts[i];
        EXPECT_NEAR((c.normal - up).norm(), 0, 1e-9);
        EXPECT_NEAR((c.position - L.translation()).dot(up), 0, 1e-9); // on the floor
        EXPECT_NEAR(c.separation, -0.01 + kShift, 1e-9);
        EXPECT_EQ(c.index1, -1);
        EXPECT_TRUE(c.index2 == 70 || c.index2 == 71);
    }
    EXPECT_NEAR((r.normal - up).norm(), 0, 1e-9);
    EXPECT_TRUE(kcdtest::CheckPairContract(&p.pair, r));

    // Centre behind the floor, the cube's top 0.2 m above it: the same
    // overlap as a touch-only test finds (a triangle cutting a shape behind
    // its centre was missed), its contacts along the way out of least depth,
    // down through the floor.
    for (int j = 0; j < 3; ++j)
        transformOf(cube)[12 + j] = listTm[12 + j] - 0.3 * up[j];
    ASSERT_EQ(p.intersect(storage.result), 1);
    ASSERT_GT(storage.result.contactCount, 0);
    for (int i = 0; i < storage.result.contactCount; ++i) {
        const LokcContact &c = storage.result.contacts[i];
        EXPECT_NEAR((c.normal + up).norm(), 0, 1e-9);
        EXPECT_NEAR(c.separation, -0.2 + kShift, 1e-9);
    }
    EXPECT_TRUE(kcdtest::CheckPairContract(&p.pair, storage.result));
    LokcRequest touchOnly;
    LokcRequestInit(&touchOnly);
    touchOnly.contactMaxCount = 0;
    p.pair.request = &touchOnly;
    EXPECT_EQ(p.intersect(storage.result), 1);
    EXPECT_EQ(storage.result.contactCount, 0);
    // Lifted clear: nothing.
    for (int j = 0; j < 3; ++j)
        transformOf(cube)[12 + j] = listTm[12 + j] + 0.6 * up[j];
    EXPECT_EQ(p.intersect(storage.result), 0);
}

TEST_F(ConvexPairTest, TerminationReturnsEveryBlock)
{
    placed_.clear();
    LokcTerm();
    kcdtest::CountingHooks hooks;
    LokcInit(20, 20);
    LokcRegisterPrimitiveTypes();
    LokcConvexMeshRegisterType();
    ASSERT_EQ(LokcConvexRegisterInteractions(), 1);
    ASSERT_EQ(LokcConvexCapsuleRegister(), 1);
    ASSERT_EQ(LokcConvexTriangleListRegister(), 1);
    {
        // Pairs that use the pool, the shared box hull and the capsule segment.
        LokcModel *convex = placeAt(hullOf(boxCorners(0.5, 0.5, 0.5)), 0, 0, 0.49);
        LokcModel *box = placeAt(LokcBoxCreate(2, 2, 2), 0, 0, -1);
        LokcModel *capsule = placeAt(LokcCapsuleCreate(0.2, 1), 0, 0, 1.6);
        HelloPair a(box, convex), b(capsule, convex);
        ResultStorage storage(4);
        EXPECT_EQ(a.intersect(storage.result), 1);
        EXPECT_EQ(b.intersect(storage.result), 1);
    }
    placed_.clear();
    LokcTerm();
    EXPECT_EQ(gLokcConvexCachePool, nullptr);
    EXPECT_EQ(hooks.live(), 0);
    LokcInit(20, 20); // for the fixture's tear-down
}
