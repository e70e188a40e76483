// Convex meshes against regular-grid height fields, and triangles given as
// work triangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kcd/convex_test_support.h"
#include "kcd/kcd_pair_contract.h"
#include "kcd_convex/convex_mesh_support.h"
#include "kcd/src/convex/convexheightfield.h"
#include "kcd/src/convex/convexpairs.h"
#include "kcd/src/convex/convextriangle.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/mesh/cxtriangle.h"
#include "kcd/src/mesh/kcdrgheightfield.h"

using namespace convexmesh;
using kcdtest::GeometryPtr;
using kcdtest::ResultStorage;

namespace {


// A 9 x 9 grid of spacing 0.5 from (-2, -2): 8 x 8 cells, 128 triangles.
const int kN = 9;
const KaReal kSpacing = 0.5, kOrigin = -2;

class ConvexHeightFieldTest : public ConvexTest {
protected:
    void SetUp() override
    {
        ConvexTest::SetUp();
        ASSERT_GE(LokcRGHeightFieldRegisterType(), 0);
        ASSERT_EQ(LokcConvexRegisterInteractions(), 1);
        ASSERT_EQ(LokcConvexRGHeightFieldRegister(), 1);
        heights_.assign(kN * kN, 0);
        field_.reset(LokcRGHeightFieldCreate(heights_.data(), kN, kN, kSpacing, kSpacing, kOrigin, kOrigin));
        ASSERT_NE(field_, nullptr);
        kcdtest::identity(fieldTm_);
        kcdtest::identity(convexTm_);
        fieldModel_ = LokcModelCreate(field_.get());
        LokcModelSetTransformPtr(fieldModel_, fieldTm_);
    }
    void TearDown() override
    {
        if (said_)
            LokcGoodbye(&pair_);
        convex_.reset();
        field_.reset();
        ConvexTest::TearDown();
    }
    // A new convex geometry is a new pair (its cache refers to the old one).
    void useConvex(LokcGeometry *g)
    {
        if (said_)
            LokcGoodbye(&pair_);
        convex_.reset(g);
        convexModel_ = LokcModelCreate(g);
        LokcModelSetTransformPtr(convexModel_, convexTm_);
        LokcModelPairInit(&pair_, convexModel_, fieldModel_);
        LokcHello(&pair_);
        said_ = true;
    }
    // The convex placed by `local` in the field's frame.
    void placeInField(const KaReal *local)
    {
        lsTransform world;
        world.compose(*lsTransformFromMatrix(local), fieldTm_);
        for (int k = 0; k < 16; ++k)
            convexTm_[k] = world.elements()[k];
        convexTm_[3] = convexTm_[7] = convexTm_[11] = 0;
        convexTm_[15] = 1;
    }
    int intersect(LokcIntersectResult &result)
    {
        EXPECT_EQ(LokcIntersect(&pair_, &result), 1);
        return result.touch;
    }

    std::vector<KaReal> heights_;
    GeometryPtr field_, convex_;
    KaMatrix4 fieldTm_, convexTm_;
    LokcModel *fieldModel_ = nullptr, *convexModel_ = nullptr;
    LokcModelPair pair_;
    bool said_ = false;
};

} // namespace

TEST_F(ConvexHeightFieldTest, CubeRestingOnAFlatFieldGivesContactsOutOfTheSurface)
{
    kcdtest::rotationAbout(fieldTm_, 1, 0, 0, 0.3, 1, 2, 3);
    const lsTransform &F = *lsTransformFromMatrix(fieldTm_);
    const lsVec3 up = F.axis(2);
    KaMatrix4 local;
    kcdtest::rotationAbout(local, 0, 0, 1, 0.4, 0.3, -0.2, 0.49); // 0.01 deep, turned across the grid
    placeInField(local);
    useConvex(hullOf(boxCorners(0.5, 0.5, 0.5)));
    LokcRequest request;
    LokcRequestInit(&request);
    request.contactMaxCount = 4;
    pair_.request = &request;
    ResultStorage storage(4);
    for (int step = 0; step < 2; ++step) {
        ASSERT_EQ(intersect(storage.result), 1);
        const LokcIntersectResult &r = storage.result;
        ASSERT_EQ(r.contactCount, 4);
        for (int i = 0; i < 4; ++i) {
            const LokcContact &c = r.contacts[i];
            EXPECT_NEAR((c.normal - up).norm(), 0, 1e-9);
            EXPECT_NEAR((c.position - F.translation()).dot(up), 0, 1e-9); // on the surface
            EXPECT_NEAR(c.separation, -0.01 + kShift, 1e-9);
            EXPECT_EQ(c.index1, 0);
            EXPECT_GE(c.index2, 0);
            EXPECT_LT(c.index2, 2 * (kN - 1) * (kN - 1));
        }
        EXPECT_NEAR((r.normal - up).norm(), 0, 1e-9);
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, r));
    }

    // Only touch asked for: touch without contacts.
    request.contactMaxCount = 0;
    EXPECT_EQ(intersect(storage.result), 1);
    EXPECT_EQ(storage.result.contactCount, 0);
}

// Places where the cube touches nothing: off the grid on every side and
// lifted clear of it.
TEST_F(ConvexHeightFieldTest, CubeAwayFromTheSurfaceGivesNothing)
{
    useConvex(hullOf(boxCorners(0.5, 0.5, 0.5), 0.02));
    const KaReal places[][3] = {{5, 0, 0}, {-3, 0.5, 0}, {0, 4.6, 0.2}, {1, -2.6, 0}, {0.2, 0.3, 0.53}};
    for (const auto &p : places) {
        KaMatrix4 local;
        kcdtest::rotationAbout(local, 0, 0, 1, 0, p[0], p[1], p[2]);
        placeInField(local);
        ResultStorage storage(4);
        EXPECT_EQ(intersect(storage.result), 0) << p[0] << " " << p[1] << " " << p[2];
        EXPECT_EQ(storage.result.contactCount, 0);
    }
}

// A cube sunk deeper than its bounding radius, clear of every cell plane, lies
// in the field's ground (its bounds reach below the surface, as they do from
// creation): one contact on the surface straight above its lowest point
// (a corner lowered by the fatness), as deep below the surface as that point,
// with the field's up axis and no cell triangle. Testing the cell triangles
// alone, as the hull's test did, missed this overlap. Without the extended
// bounds and with no surface thickness the field is a bare surface: nothing.
TEST_F(ConvexHeightFieldTest, CubeSunkBelowTheSurfaceTouchesTheGround)
{
    useConvex(hullOf(boxCorners(0.5, 0.5, 0.5), 0.02));
    KaMatrix4 local;
    kcdtest::rotationAbout(local, 0, 0, 1, 0, 0, 0, -1);
    placeInField(local);
    ResultStorage storage(4);
    ASSERT_EQ(intersect(storage.result), 1);
    ASSERT_EQ(storage.result.contactCount, 1);
    const LokcContact &c = storage.result.contacts[0];
    EXPECT_NEAR(c.separation, -1.52, 1e-12);
    EXPECT_NEAR(std::fabs(c.position.x), 0.5, 1e-12);
    EXPECT_NEAR(std::fabs(c.position.y), 0.5, 1e-12);
    EXPECT_EQ(c.position.z, 0);
    EXPECT_EQ(c.normal.z, 1);
    EXPECT_EQ(c.index2, -1);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, storage.result));

    LokcRGHeightFieldSetUseExtendedBounds(field_.get(), 0);
    EXPECT_EQ(intersect(storage.result), 0);
    EXPECT_EQ(storage.result.contactCount, 0);
}

// A request of 8 with a caller's array of 2: two contacts, nothing written
// beyond the array (the sanitizer watches its end).
TEST_F(ConvexHeightFieldTest, CallersCapacityBoundsTheContacts)
{
    KaMatrix4 local;
    kcdtest::rotationAbout(local, 0, 0, 1, 0.2, 0.1, 0.1, 0.45);
    placeInField(local);
    useConvex(hullOf(boxCorners(0.5, 0.5, 0.5)));
    LokcRequest request;
    LokcRequestInit(&request);
    request.contactMaxCount = 8;
    pair_.request = &request;
    ResultStorage storage(2);
    ASSERT_EQ(intersect(storage.result), 1);
    EXPECT_EQ(storage.result.contactCount, 2);
    EXPECT_EQ(storage.result.contactMaxCount, 2);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, storage.result));
}

// Random convex meshes over random grids: a convex whose core has vertices
// below and above the surface touches, one wholly above the highest sample
// does not, and the contract holds.
TEST_F(ConvexHeightFieldTest, RandomConvexesOverRandomGridsKeepTheContract)
{
    kcdtest::rotationAbout(fieldTm_, 0, 1, 0, 0.3, 0.5, -0.5, 1);
    convextest::Random random(104);
#if KA_DEBUG
    const int rounds = 60;
#else
    const int rounds = 300;
#endif
    // Rough grids can give more normal groups than a result keeps; the
    // reduction's warning is expected here and nothing else.
    kcdtest::MessageCapture capture;
    int touching = 0, apart = 0;
    for (int round = 0; round < rounds; ++round) {
        if (round % 20 == 0) {
            for (KaReal &h : heights_)
                h = random.uniform(-0.3, 0.3);
            LokcRGHeightFieldUpdate(field_.get());
        }
        std::vector<KaReal> cloud = random.cloud(random.integer(4, 25), 0.8, 0.6, 0.5);
        const KaReal fatness = random.uniform(0, 1) < 0.5 ? 0 : random.uniform(0, 0.2);
        LokcGeometry *g = LokcuConvexMeshCreateHullFromPoints(cloud.data(), int(cloud.size() / 3), fatness);
        if (!g)
            continue;
        useConvex(g);
        convextest::Matrix local = random.rigid(0);
        local[12] = random.uniform(-1, 1);
        local[13] = random.uniform(-1, 1);
        local[14] = random.uniform(-0.6, 1.2);
        placeInField(local.data());
        // The core's vertices against the surface straight below or above them.
        bool below = false, above = false;
        KaReal lowest = HUGE_VAL;
        const CnvPolyhedron *poly = CxConvexGetPolyhedron(g);
        for (int i = 0; i < poly->vertices.count; ++i) {
            const lsVec3 p = convextest::place(local, poly->vertices.head[i].position);
            KaReal h = 0;
            ASSERT_TRUE(LokcRGHeightFieldGetHeightAt(field_.get(), p.x, p.y, &h));
            below = below || p.z < h - 1e-6;
            above = above || p.z > h + 1e-6;
            lowest = std::min(lowest, p.z);
        }
        KaReal high = -HUGE_VAL;
        for (KaReal h : heights_)
            high = std::max(high, h);
        ResultStorage storage(4);
        const int touch = intersect(storage.result);
        if (below && above) {
            EXPECT_EQ(touch, 1) << "round " << round << ": the core crosses the surface";
        }
        if (lowest - fatness > high + 1e-6) {
            EXPECT_EQ(touch, 0) << "round " << round << ": wholly above the highest sample";
        }
        // Contacts of cells of different slopes need not share one side.
        kcdtest::ContractOptions options;
        options.checkNormalSide = false;
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, storage.result, options)) << "round " << round;
        // -1: the ground contact of a hull that no cell triangle touches.
        for (int i = 0; i < storage.result.contactCount; ++i) {
            EXPECT_GE(storage.result.contacts[i].index2, -1);
            EXPECT_LT(storage.result.contacts[i].index2, 2 * (kN - 1) * (kN - 1));
        }
        touching += touch;
        apart += !touch;
        if (HasFailure())
            break;
    }
    EXPECT_GT(touching, rounds / 10);
    EXPECT_GT(apart, rounds / 10);
    EXPECT_EQ(capture.count(kcdtest::Message::kFatal), 0u);
}

// The work-triangle forms give what the corner form gives, contact for
// contact; a triangle missing a corner touches nothing.
TEST_F(ConvexHeightFieldTest, WorkTriangleFormsAgreeWithTheCornerForm)
{
    convextest::Random random(119);
    LokcGeometry *g = hullOf(random.cloud(12, 0.5, 0.4, 0.3), 0.05);
    ASSERT_NE(g, nullptr);
    useConvex(g);
    int touched = 0;
    for (int round = 0; round < 40; ++round) {
        lsVec3 corners[3] = {random.inBall(1), random.inBall(1), random.inBall(1)};
        CxTriangle t;
        for (int k = 0; k < 3; ++k)
            t.vertex[k] = &corners[k];
        if (t.update() < 1e-3)
            continue;
        const convextest::Matrix placed = random.rigid(0.4);
        const int room = round % 5; // 0 asks for touch only
        LokcContact a[4] = {}, b[4] = {}, c[4] = {};
        int na = -1, nb = -1, nc = -1;
        const bool ta = convexTriangleIntersectCorners(g, placed.data(), corners, t.normal, room, a, &na);
        const bool tb = convexTriangleIntersect(g, placed.data(), t, room, b, &nb);
        const bool tc = LokcConvexTriangleIntersect(convexModel_, placed.data(), t, room, c, &nc);
        ASSERT_EQ(ta, tb);
        ASSERT_EQ(ta, tc);
        ASSERT_EQ(na, nb);
        ASSERT_EQ(na, nc);
        for (int i = 0; i < na; ++i)
            for (const LokcContact *o : {&b[i], &c[i]}) {
                EXPECT_EQ((a[i].position - o->position).norm(), 0);
                EXPECT_EQ((a[i].normal - o->normal).norm(), 0);
                EXPECT_EQ(a[i].separation, o->separation);
            }
        touched += ta;
    }
    EXPECT_GT(touched, 3);

    lsVec3 corner(0, 0, 0);
    CxTriangle missing;
    missing.vertex[0] = missing.vertex[1] = &corner;
    missing.vertex[2] = nullptr;
    LokcContact contact;
    int n = -1;
    EXPECT_FALSE(convexTriangleIntersect(g, nullptr, missing, 1, &contact, &n));
    EXPECT_EQ(n, 0);
}
