#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/convex/gjksup.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/mesh/cxtrianglecontacts.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/mesh/obbdisjoint.h"
#include "kcd/src/primitives/ixcapsuleinteractions.h"
#include "kcd/src/primitives/ixheightfieldpairs.h"
#include "kcd/src/primitives/ixprimitiveinteractions.h"
#include "kcd/src/primitives/ixtrianglelistpairs.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/primitives/kcdtrianglelist.h"
#include "kcd_pair_contract.h"
#include "kcd_test_support.h"
#include "placed_model_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_trianglepairs {

namespace {

using kcdtest::CheckPairContract;
using kcdtest::Message;
using kcdtest::MessageCapture;
using kcdtest::PlacedModel;
using kcdtest::ResultStorage;

// ---- Per-triangle wrappers ----

struct WorldTriangle {
    lsVec3 p[3];
    CxTriangle t;
    WorldTriangle(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c, int index = 7)
    {
        p[0] = a;
        p[1] = b;
        p[2] = c;
        for (int i = 0; i < 3; ++i)
            t.vertex[i] = &p[i];
        t.update();
        t.setIndex(index);
    }
};

lsTransform placedAt(KaReal x, KaReal y, KaReal z)
{
    lsTransform T;
    T.setIdentity();
    T.m[3][0] = x;
    T.m[3][1] = y;
    T.m[3][2] = z;
    return T;
}

TEST(TriangleWrappers, CapsuleEdgeContactsNeedAFreeOrConvexEdge)
{
    // The triangle's edge 0 runs along x at y = 0, the triangle beyond it
    // (y > 0) in the plane z = 0. The capsule lies across that edge, its axis
    // rising gently towards +y (0.3 above the edge), its ends and the
    // triangle's corners out of each other's reach.
    WorldTriangle t(lsVec3(-1, 0, 0), lsVec3(1, 0, 0), lsVec3(0.9, 0.5, 0));
    const KaReal c = 1 / std::sqrt(1.01), s = 0.1 / std::sqrt(1.01);
    lsTransform T;
    T.setIdentity();
    T.m[1][1] = s;
    T.m[1][2] = -c;
    T.m[2][1] = c;
    T.m[2][2] = s;
    T.m[3][2] = 0.3;
    ResultStorage storage(8);
    t.t.setEdgeFlags();
    EXPECT_FALSE(AddCapsuleTriangleContacts(&storage.result, t.t, 0.5, 2, T, 0.001, 0));
    EXPECT_EQ(storage.result.contactCount, 0);
    t.t.edgeCosines[0] = -2;
    t.t.edgeSines[0] = 0;
    ASSERT_TRUE(AddCapsuleTriangleContacts(&storage.result, t.t, 0.5, 2, T, 0.001, 0));
    ASSERT_EQ(storage.result.contactCount, 1);
    const LokcContact &contact = storage.result.contacts[0];
    EXPECT_EQ(contact.dims, 257);
    EXPECT_EQ(contact.index1, 0);
    EXPECT_EQ(contact.index2, 7);
    // The axis passes 0.3 / sqrt(1.01) from the edge line.
    EXPECT_NEAR(contact.separation, 0.3 / std::sqrt(1.01) - 0.5, 1e-12);
    EXPECT_GT(contact.normal.z, 0);
    EXPECT_LT(contact.normal.y, 0);
}

TEST(TriangleWrappers, CapsuleEndsAndAxisThroughTheFace)
{
    WorldTriangle big(lsVec3(-10, -10, 0), lsVec3(20, -10, 0), lsVec3(-10, 20, 0));
    // Standing with its lower end 0.1 deep: one end contact, index +1 (the -h
    // end) as the wrapper numbers them.
    ResultStorage standing(8);
    ASSERT_TRUE(AddCapsuleTriangleContacts(&standing.result, big.t, 0.5, 1, placedAt(0, 0, 1.4), 0.001, 0));
    ASSERT_EQ(standing.result.contactCount, 1);
    EXPECT_EQ(standing.result.contacts[0].index1, 1);
    EXPECT_EQ(standing.result.contacts[0].index2, 7);
    EXPECT_NEAR(standing.result.contacts[0].separation, -0.1, 1e-12);
    EXPECT_NEAR(standing.result.normal.z, 1, 1e-12);
    // Upside down, the end at +h touches: index -1.
    lsTransform flipped = placedAt(0, 0, 1.4);
    flipped.m[2][2] = -1;
    flipped.m[1][1] = -1;
    ResultStorage upside(8);
    ASSERT_TRUE(AddCapsuleTriangleContacts(&upside.result, big.t, 0.5, 1, flipped, 0.001, 0));
    EXPECT_EQ(upside.result.contacts[0].index1, -1);
    // The axis pierces the triangle, both ends beyond the radius: -r on the face.
    ResultStorage pierced(8);
    ASSERT_TRUE(AddCapsuleTriangleContacts(&pierced.result, big.t, 0.3, 2, placedAt(0.5, 0.5, 0.2), 0.001, 0));
    ASSERT_EQ(pierced.result.contactCount, 1);
    EXPECT_NEAR(pierced.result.contacts[0].separation, -0.3, 1e-12);
    EXPECT_NEAR(pierced.result.contacts[0].normal.z, 1, 1e-12);
    EXPECT_NEAR(pierced.result.contacts[0].position.x, 0.5, 1e-12);
    EXPECT_EQ(pierced.result.contacts[0].dims, 0);
}

TEST(TriangleWrappers, AFullResultDropsPointsSphereAddsNoNormalBoxStillDoes)
{
    WorldTriangle big(lsVec3(-10, -10, 0), lsVec3(20, -10, 0), lsVec3(-10, 20, 0));
    ResultStorage full(1);
    full.result.contactMaxCount = 0;
    full.result.normal.clear();
    EXPECT_FALSE(AddSphereTriangleContact(&full.result, big.t, 1, lsVec3(0, 0, 0.9), 0.001));
    EXPECT_EQ(full.result.normal.square_norm(), 0);
    EXPECT_TRUE(AddBoxTriangleContacts(&full.result, big.t, lsVec3(1, 1, 1), placedAt(0, 0, 0.95), 0.001));
    EXPECT_EQ(full.result.contactCount, 0);
    EXPECT_NEAR(full.result.normal.z, 1, 1e-12);
    // With room: the sphere's one contact on the face.
    ResultStorage room(2);
    room.result.normal.clear();
    ASSERT_TRUE(AddSphereTriangleContact(&room.result, big.t, 1, lsVec3(3, 2, 0.9), 0.001));
    EXPECT_EQ(room.result.contacts[0].dims, 515);
    EXPECT_NEAR(room.result.contacts[0].separation, -0.1, 1e-12);
    EXPECT_NEAR(room.result.contacts[0].position.z, -0.1, 1e-12);
    EXPECT_EQ(room.result.contacts[0].index1, 7);
    // A degenerate triangle gives nothing.
    WorldTriangle flat(lsVec3(0, 0, 0), lsVec3(1, 0, 0), lsVec3(2, 0, 0));
    EXPECT_FALSE(AddSphereTriangleContact(&room.result, flat.t, 1, lsVec3(0, 0, 0.5), 0.001));
    EXPECT_FALSE(AddCapsuleTriangleContacts(&room.result, flat.t, 1, 1, placedAt(0, 0, 0.5), 0.001, 0));
}

TEST(TriangleWrappers, APlaneCutsATriangleAtItsCrossingsWithTheLowestCornerAsDepth)
{
    WorldTriangle t(lsVec3(0, 0, 4), lsVec3(2, 0, 6), lsVec3(0, 2, 6));
    ResultStorage storage(8);
    storage.result.normal.clear();
    ASSERT_TRUE(AddPlaneTriangleContacts(&storage.result, t.t, placedAt(0, 0, 5), 1e-14));
    ASSERT_EQ(storage.result.contactCount, 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(storage.result.contacts[k].position.z, 5, 1e-12);
        EXPECT_EQ(storage.result.contacts[k].separation, -1);
        EXPECT_EQ(storage.result.contacts[k].normal.z, -1);
        EXPECT_EQ(storage.result.contacts[k].index1, 7);
    }
    EXPECT_FALSE(AddPlaneTriangleContacts(&storage.result, t.t, placedAt(0, 0, 3), 1e-14));
}

// ---- Pair tests against triangle lists and height fields ----

class TrianglePairTest : public kcdtest::FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        LokcRegisterPrimitiveTypes();
        LokcRGHeightFieldRegisterType();
        LokcRegisterPrimitiveInteractions();
        LokcCapsuleRegisterInteractions();
        LokcRGHeightFieldRegisterInteractions();
        saved_[0] = gLokcSphereTriListContactBufferSize;
        saved_[1] = gLokcSphereRGHeightFieldContactBufferSize;
        saved_[2] = gLokcBoxTriListContactBufferSize;
        saved_[3] = gLokcBoxRGHeightFieldContactBufferSize;
        saved_[4] = gLokcCylinderTriListContactBufferSize;
        saved_[5] = gLokcCylinderRGHeightFieldContactBufferSize;
        saved_[6] = gLokcCapsuleRGHeightFieldContactBufferSize;
    }
    void TearDown() override
    {
        gLokcSphereTriListContactBufferSize = saved_[0];
        gLokcSphereRGHeightFieldContactBufferSize = saved_[1];
        gLokcBoxTriListContactBufferSize = saved_[2];
        gLokcBoxRGHeightFieldContactBufferSize = saved_[3];
        gLokcCylinderTriListContactBufferSize = saved_[4];
        gLokcCylinderRGHeightFieldContactBufferSize = saved_[5];
        gLokcCapsuleRGHeightFieldContactBufferSize = saved_[6];
        FrameworkTest::TearDown();
    }

    // Runs the pair test of a and b into a result of `capacity` contacts.
    int intersect(PlacedModel &a, PlacedModel &b, ResultStorage &storage, LokcRequest *request = nullptr)
    {
        LokcModelPairInit(&pair_, a.model, b.model);
        if (request)
            LokcModelPairSetRequest(&pair_, request);
        LokcHello(&pair_);
        LokcIntersect(&pair_, &storage.result);
        return storage.result.touch;
    }
    LokcModelPair pair_;

private:
    int saved_[7];
};

// A host whose triangles tile the square [-n, n]^2 of the plane z = 0 with
// two triangles per unit cell; every generator hands all of them over.
struct GridHost {
    std::vector<KaReal> vertices; // 3 per vertex
    std::vector<KaReal> normal = {0, 0, 1};
    std::vector<LokcUserTriangle> triangles;
    int n;
    // half 0: one large triangle.
    explicit GridHost(int half, KaReal z = 0) : n(half)
    {
        if (half == 0) {
            vertices = {-10, -10, z, 20, -10, z, -10, 20, z};
            LokcUserTriangle t = {};
            for (int k = 0; k < 3; ++k)
                t.vertex[k] = &vertices[3 * k];
            t.normal = normal.data();
            t.index = 3;
            triangles.push_back(t);
            n = 5;
            return;
        }
        const int side = 2 * n + 1;
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                vertices.push_back(i - n);
                vertices.push_back(j - n);
                vertices.push_back(z);
            }
        for (int j = 0; j < 2 * n; ++j)
            for (int i = 0; i < 2 * n; ++i) {
                const int v = j * side + i;
                const int corners[2][3] = {{v, v + 1, v + side}, {v + 1, v + side + 1, v + side}};
                for (const auto &c : corners) {
                    LokcUserTriangle t = {};
                    for (int k = 0; k < 3; ++k)
                        t.vertex[k] = &vertices[3 * c[k]];
                    t.normal = normal.data();
                    t.index = static_cast<int>(triangles.size());
                    triangles.push_back(t);
                }
            }
    }
    static int32_t deliver(LokcModelPair *pair)
    {
        LokcTriangleList *list = static_cast<LokcTriangleList *>(pair->model2->mGeometry);
        GridHost *host = static_cast<GridHost *>(list->mTriangleBin);
        LokcTriangleListSetUserTriangles(list, host->triangles.data(), static_cast<int>(host->triangles.size()),
                                         static_cast<int>(host->triangles.size()));
        return static_cast<int32_t>(host->triangles.size());
    }
    static int32_t sphere(LokcModelPair *pair, const KaVector3, KaReal, LokcGeometry *) { return deliver(pair); }
    static int32_t box(LokcModelPair *pair, const KaVector3, const KaVector3, LokcGeometry *) { return deliver(pair); }
    LokcGeometry *makeList()
    {
        LokcGeometry *list = LokcTriangleListCreate(4 * n, 4 * n, 2, sphere, box, nullptr);
        LokcTriangleListSetTriangleBin(list, this);
        return list;
    }
};

TEST_F(TrianglePairTest, SphereOnATriangleListIsReducedToTheRequestAndTheBufferSettingBoundsTheGathering)
{
    GridHost host(3);
    PlacedModel list(host.makeList());
    PlacedModel sphere(LokcSphereCreate(1.5));
    sphere.at(0.3, 0.2, 1.4);
    ResultStorage storage(16);
    ASSERT_EQ(intersect(sphere, list, storage), 1);
    EXPECT_TRUE(CheckPairContract(&pair_, storage.result));
    ASSERT_GE(storage.result.contactCount, 1);
    for (int k = 0; k < storage.result.contactCount; ++k) {
        EXPECT_EQ(storage.result.contacts[k].index1, -1);
        EXPECT_GE(storage.result.contacts[k].separation, -0.1 - 1e-12);
    }
    // Setting 5: five gathered, the request's four kept.
    MessageCapture capture;
    gLokcSphereTriListContactBufferSize = 5;
    ResultStorage small(16);
    ASSERT_EQ(intersect(sphere, list, small), 1);
    EXPECT_LE(small.result.contactCount, 4);
    EXPECT_TRUE(CheckPairContract(&pair_, small.result));
#ifdef ZK_DEBUG
    ASSERT_EQ(capture.count(Message::kWarning), 1u);
    EXPECT_NE(capture.all()[0].text.find("larger than 400"), std::string::npos);
#endif
    // Settings of 0, below 0 and 10^9 are safe.
    for (int setting : {0, -7, 1000000000}) {
        gLokcSphereTriListContactBufferSize = setting;
        ResultStorage any(16);
        intersect(sphere, list, any);
        EXPECT_TRUE(CheckPairContract(&pair_, any.result)) << setting;
    }
}

TEST_F(TrianglePairTest, ARequestOfNoContactsTouchesAtTheFirstTriangleAndASphereBehindAFaceLeavesOnItsFront)
{
    GridHost grid(2);
    PlacedModel list(grid.makeList());
    PlacedModel sphere(LokcSphereCreate(1));
    sphere.at(0.3, 0.2, 0.9);
    LokcRequest request;
    LokcRequestInit(&request);
    request.contactMaxCount = 0;
    ResultStorage storage(8);
    EXPECT_EQ(intersect(sphere, list, storage, &request), 1);
    EXPECT_EQ(storage.result.contactCount, 0);
    // One large triangle: a centre 0.2 behind its face gets the face's normal
    // and -2 - (0.2 - 1) = -1.2, the way out on the front; 0.95 behind gets
    // -2 - (-0.05) = -1.95. A sphere wholly behind the face, near its back
    // within the tolerance, gets no contact; just in front keeps the
    // generator's separation.
    GridHost one(0);
    PlacedModel single(one.makeList());
    for (KaReal depth : {0.2, 0.95}) {
        sphere.at(0.3, 0.2, -depth);
        ResultStorage behind(8);
        ASSERT_EQ(intersect(sphere, single, behind), 1) << depth;
        ASSERT_EQ(behind.result.contactCount, 1);
        const LokcContact &c = behind.result.contacts[0];
        EXPECT_NEAR(c.separation, -1 - depth, 1e-12);
        EXPECT_NEAR((c.normal - lsVec3(0, 0, 1)).norm(), 0, 1e-15);
    }
    LokcModelSetContactTolerance(sphere.model, 0.005);
    sphere.at(0.3, 0.2, -1.004);
    ResultStorage wholly(8);
    EXPECT_EQ(intersect(sphere, single, wholly), 0);
    sphere.at(0.3, 0.2, 0.05);
    ResultStorage front(8);
    ASSERT_EQ(intersect(sphere, single, front), 1);
    ASSERT_EQ(front.result.contactCount, 1);
    EXPECT_NEAR(front.result.contacts[0].separation, -0.95, 1e-12);
    EXPECT_EQ(front.result.contacts[0].index2, 3);
    EXPECT_EQ(front.result.contacts[0].dims, 515);
}

TEST_F(TrianglePairTest, BoxAndCylinderOnATriangleListRestOnTheirBottoms)
{
    GridHost host(3);
    PlacedModel list(host.makeList());
    PlacedModel box(LokcBoxCreate(1, 1, 1));
    box.at(0.25, 0.25, 0.45);
    ResultStorage storage(8);
    ASSERT_EQ(intersect(box, list, storage), 1);
    EXPECT_TRUE(CheckPairContract(&pair_, storage.result));
    EXPECT_EQ(storage.result.contactCount, 4);
    for (int k = 0; k < storage.result.contactCount; ++k) {
        EXPECT_NEAR(storage.result.contacts[k].separation, -0.05, 1e-9);
        EXPECT_EQ(storage.result.contacts[k].index1, -1);
    }
    PlacedModel cylinder(LokcCylinderCreate(0.5, 1));
    cylinder.at(0.25, 0.25, 0.45);
    ResultStorage standing(8);
    ASSERT_EQ(intersect(cylinder, list, standing), 1);
    EXPECT_TRUE(CheckPairContract(&pair_, standing.result));
    ASSERT_GE(standing.result.contactCount, 1);
    for (int k = 0; k < standing.result.contactCount; ++k) {
        EXPECT_NEAR(standing.result.contacts[k].separation, -0.05, 1e-5);
        EXPECT_NEAR(standing.result.contacts[k].normal.z, 1, 1e-9);
    }
}

// A capsule lying across a grid of triangles touches whatever the result's
// capacity: the triangles' contacts are gathered apart and reduced into it,
// the deepest always kept, and nothing is written past the capacity.
TEST_F(TrianglePairTest, CapsuleOnATriangleListTouchesAtEveryCapacityKeepingTheDeepest)
{
    GridHost host(3);
    PlacedModel list(host.makeList());
    PlacedModel capsule(LokcCapsuleCreate(0.5, 4));
    capsule.placed(0, 1, 0, M_PI / 2, 0.1, 0.1, 0.45);
    LokcRequest request;
    LokcRequestInit(&request);
    request.contactMaxCount = 8; // reduced (not merely cut) to the capacity
    request.groupMaxCount = 1;   // one group: the reduction's deepest is the pair's
    double deepestOfAll = 0;
    for (int capacity : {40, 9, 6, 5, 4, 2, 1}) {
        std::vector<LokcContact> array(capacity + 1);
        LokcIntersectResult result = {};
        result.contacts = array.data();
        result.contactMaxCount = capacity;
        array[capacity].separation = 12345; // a guard just past the capacity
        LokcModelPairInit(&pair_, capsule.model, list.model);
        LokcModelPairSetRequest(&pair_, &request);
        LokcHello(&pair_);
        LokcIntersect(&pair_, &result);
        EXPECT_EQ(array[capacity].separation, 12345) << capacity;
        EXPECT_LE(result.contactCount, capacity);
        EXPECT_EQ(result.touch, 1) << capacity;
        EXPECT_TRUE(CheckPairContract(&pair_, result));
        double deepest = 0;
        for (int i = 0; i < result.contactCount; ++i)
            deepest = std::min(deepest, result.contacts[i].separation);
        if (capacity == 40)
            deepestOfAll = deepest;
        EXPECT_NEAR(deepest, deepestOfAll, 1e-12) << capacity;
    }
    EXPECT_LT(deepestOfAll, 0);
}

TEST_F(TrianglePairTest, BoxOverlapBySeparatingAxesAgreesWithGjk)
{
    std::mt19937 random(3237);
    std::uniform_real_distribution<double> unit(-1, 1), size(0.1, 1.5);
    int compared = 0;
    for (int round = 0; round < 400; ++round) {
        const lsVec3 a(size(random), size(random), size(random)), b(size(random), size(random), size(random));
        PlacedModel boxA(LokcBoxCreate(2 * a.x, 2 * a.y, 2 * a.z)), boxB(LokcBoxCreate(2 * b.x, 2 * b.y, 2 * b.z));
        for (PlacedModel *m : {&boxA, &boxB}) {
            const double ax = unit(random), ay = unit(random), az = unit(random);
            const double length = std::max(std::sqrt(ax * ax + ay * ay + az * az), 1e-3);
            m->placed(ax / length, ay / length, az / length, 3 * unit(random), 2 * unit(random), 2 * unit(random),
                      2 * unit(random));
        }
        lsTransform relative;
        relative.multiply(*lsTransformFromMatrix(boxB.tm), *lsTransformFromMatrix(boxA.tm));
        // Placements within 1 % of touching are left out: the two tests
        // widen their contact differently.
        if ((OBBDisjoint(relative, a * 1.01, b * 1.01) == 0) != (OBBDisjoint(relative, a * 0.99, b * 0.99) == 0))
            continue;
        ++compared;
        const bool overlap = OBBDisjoint(relative, a, b) == 0;
        EXPECT_EQ(overlap, GjkKaIntersectModels(boxA.model, boxB.model, nullptr, nullptr, nullptr)) << round;
    }
    EXPECT_GT(compared, 300);
}

// ---- Height fields ----

struct Field {
    std::vector<KaReal> heights;
    PlacedModel model;
    Field(int nx, int ny, KaReal spacing, KaReal x0, KaReal y0, KaReal level = 0)
        : heights(nx * ny, level),
          model(LokcRGHeightFieldCreate(heights.data(), nx, ny, spacing, spacing, x0, y0))
    {
    }
};

TEST_F(TrianglePairTest, SphereOnAFlatFieldTouchesOneTriangleInsideItAndTwoOverASharedEdge)
{
    Field field(5, 5, 1, -2, -2);
    PlacedModel sphere(LokcSphereCreate(0.5));
    // Above the interior of the lower triangle of cell (2, 2), out of reach of
    // its neighbours.
    sphere.at(0.3, 0.3, 0.45);
    ResultStorage one(8);
    ASSERT_EQ(intersect(sphere, field.model, one), 1);
    ASSERT_EQ(one.result.contactCount, 1);
    EXPECT_EQ(one.result.contacts[0].dims, 515);
    EXPECT_NEAR(one.result.contacts[0].separation, -0.05, 1e-12);
    EXPECT_NEAR(one.result.contacts[0].normal.z, 1, 1e-12);
    EXPECT_EQ(one.result.contacts[0].index2, 2 * (2 * 4 + 2));
    // Over the diagonal shared by the two triangles of that cell: each gives a face contact.
    sphere.at(0.5, 0.5, 0.45);
    LokcRequest request;
    LokcRequestInit(&request);
    request.groupMaxCount = 0;
    request.contactMaxCount = 8;
    // (No merging of coincident contacts, so the reduction keeps both.)
    KaReal mergeDistance, ratio;
    LokcGetContactParameters(&mergeDistance, &ratio);
    LokcSetContactParameters(0, ratio);
    ResultStorage two(8);
    ASSERT_EQ(intersect(sphere, field.model, two, &request), 1);
    LokcSetContactParameters(mergeDistance, ratio);
    ASSERT_EQ(two.result.contactCount, 2);
    EXPECT_NE(two.result.contacts[0].index2, two.result.contacts[1].index2);
    // Beyond the border: nothing.
    sphere.at(5, 0, 0.45);
    ResultStorage none(8);
    EXPECT_EQ(intersect(sphere, field.model, none), 0);
    EXPECT_EQ(none.result.contactCount, 0);
}

// A buffer too small for the call's contacts: the call runs again with the
// buffer doubled until they fit, gives the contacts a large buffer gives, and
// leaves the setting at the size that held them, saying so once.
TEST_F(TrianglePairTest, AFullSphereBufferGrowsWithinTheCallAndSaysSo)
{
    Field field(9, 9, 0.25, -1, -1);
    PlacedModel sphere(LokcSphereCreate(0.8));
    sphere.at(0, 0, 0.5);
    const int saved = gLokcSphereRGHeightFieldContactBufferSize;
    gLokcSphereRGHeightFieldContactBufferSize = 1000;
    ResultStorage large(8);
    ASSERT_EQ(intersect(sphere, field.model, large), 1);
    gLokcSphereRGHeightFieldContactBufferSize = 2;
    MessageCapture capture;
    ResultStorage storage(8);
    ASSERT_EQ(intersect(sphere, field.model, storage), 1);
    const int grown = gLokcSphereRGHeightFieldContactBufferSize;
    gLokcSphereRGHeightFieldContactBufferSize = saved;
    EXPECT_GT(grown, 4);
    ASSERT_EQ(capture.count(Message::kWarning), 1u);
    EXPECT_NE(capture.all()[0].text.find("Contact buffer full in SphereHeightField. Buffer size was increased to " +
                                         std::to_string(grown)),
              std::string::npos);
    ASSERT_EQ(storage.result.contactCount, large.result.contactCount);
    for (int k = 0; k < storage.result.contactCount; ++k) {
        const lsVec3 &p = storage.result.contacts[k].position, &q = large.result.contacts[k].position;
        EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << k;
        EXPECT_EQ(storage.result.contacts[k].separation, large.result.contacts[k].separation) << k;
    }
    EXPECT_TRUE(CheckPairContract(&pair_, storage.result));
}

// An upright box 0.05 m into a level field (extended bounds, as created):
// its lowest corner lies just beneath the surface and is held by the cell
// triangles' own contacts, 0.05 m deep along z; the field's deepest-corner
// contact (index -1) only stands in when no triangle gives one.
TEST_F(TrianglePairTest, UprightBoxAndCapsuleOnAField)
{
    Field field(5, 5, 1, -2, -2);
    PlacedModel box(LokcBoxCreate(0.5, 0.5, 2));
    box.at(0.3, 0.3, 0.95);
    LokcRequest request;
    LokcRequestInit(&request);
    request.contactMaxCount = 16;
    request.groupMaxCount = 0;
    ResultStorage boxResult(16);
    ASSERT_EQ(intersect(box, field.model, boxResult, &request), 1);
    EXPECT_TRUE(CheckPairContract(&pair_, boxResult.result));
    bool corner = false;
    for (int k = 0; k < boxResult.result.contactCount; ++k) {
        const LokcContact &c = boxResult.result.contacts[k];
        EXPECT_NE(c.index2, -1);
        const bool atACorner = std::fabs(std::fabs(c.position.x - 0.3) - 0.25) < 1e-9 &&
                               std::fabs(std::fabs(c.position.y - 0.3) - 0.25) < 1e-9;
        corner = corner || (atACorner && std::fabs(c.separation + 0.05) < 1e-9);
        EXPECT_NEAR(c.normal.z, 1, 1e-12);
    }
    EXPECT_TRUE(corner);
    EXPECT_GT(boxResult.result.contactCount, 1);
    request.contactMaxCount = 0;
    ResultStorage touchOnly(16);
    EXPECT_EQ(intersect(box, field.model, touchOnly, &request), 1);
    EXPECT_EQ(touchOnly.result.contactCount, 0);

    PlacedModel capsule(LokcCapsuleCreate(0.5, 2));
    capsule.at(0.3, 0.3, 1.4);
    request.contactMaxCount = 16;
    ResultStorage capsuleResult(16);
    ASSERT_EQ(intersect(capsule, field.model, capsuleResult, &request), 1);
    EXPECT_TRUE(CheckPairContract(&pair_, capsuleResult.result));
    bool end = false;
    for (int k = 0; k < capsuleResult.result.contactCount; ++k) {
        const LokcContact &c = capsuleResult.result.contacts[k];
        end = end || c.index2 == -1;
        EXPECT_GE(c.separation, -0.1 - 1e-12);
    }
    EXPECT_TRUE(end);
}

TEST_F(TrianglePairTest, CylinderOnAFieldStandsOnItsCapAndBeyondTheBorderTouchesNothing)
{
    Field field(5, 5, 1, -2, -2);
    PlacedModel cylinder(LokcCylinderCreate(0.4, 1));
    cylinder.at(0.3, 0.2, 0.47);
    ResultStorage standing(8);
    ASSERT_EQ(intersect(cylinder, field.model, standing), 1);
    EXPECT_TRUE(CheckPairContract(&pair_, standing.result));
    ASSERT_GE(standing.result.contactCount, 1);
    for (int k = 0; k < standing.result.contactCount; ++k) {
        EXPECT_NEAR(standing.result.contacts[k].separation, -0.03, 1e-5);
        EXPECT_NEAR(standing.result.contacts[k].normal.z, 1, 1e-9);
        EXPECT_GE(standing.result.contacts[k].index2, 0);
    }
    EXPECT_NEAR(standing.result.normal.z, 1, 1e-9);
    cylinder.at(3, 0.2, 0.47);
    ResultStorage beyond(8);
    EXPECT_EQ(intersect(cylinder, field.model, beyond), 0);
    EXPECT_EQ(beyond.result.contactCount, 0);
}

// The field's lowest-point contact of a box is made at the corner lowest
// along the field's z axis. With a surface thickness or with extended
// bounds, a corner just beneath the surface (the box reaching up to the
// plane of the cell triangle over it, the corner less than half its
// smallest half extent under that plane) is held by the cell triangle's own
// contacts along the triangle's normal: the field adds no contact pushing
// along its z axis with the vertical depth (-0.01 / cos 30 for a box 0.01 m
// into a 30 degree slope), which held the box against the slope's pull. A
// box wholly beneath the surface (extended bounds) gets the vertical
// contact. With extended bounds off and no surface thickness the contact is
// gone.
TEST_F(TrianglePairTest, BoxOnASlopedFieldGetsItsLowestCornerAlongTheSurfaceNormal)
{
    const double slope = M_PI / 6, depth = 0.01;
    Field field(5, 5, 1, -2, -2);
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col)
            field.heights[col + 5 * row] = -std::tan(slope) * (col - 2.0);
    LokcRGHeightFieldUpdate(field.model.geometry.get());
    PlacedModel box(LokcBoxCreate(1, 1, 1));
    LokcRequest request;
    LokcRequestInit(&request);
    request.contactMaxCount = 16;
    request.groupMaxCount = 0;
    struct Case {
        const char *what;
        bool extended;
        double thickness;
        double lift;      // of the box's centre along the slope's normal
        int lowest;       // lowest-point contacts
        double separation;
    } cases[] = {
        {"just beneath, surface thickness", false, 0.1, 0.5 - depth, 0, 0},
        {"just beneath, extended bounds", true, 0, 0.5 - depth, 0, 0},
        {"just beneath, no thickness", false, 0, 0.5 - depth, 0, 0},
        // 1.5 m under the slope: the top face 1 m under the plane.
        {"tunnelled, extended bounds", true, 0, -1.5, 1, -(1.5 + 0.5) / std::cos(slope)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        box.placed(0, 1, 0, slope, c.lift * std::sin(slope), 0.3, c.lift * std::cos(slope));
        LokcRGHeightFieldSetUseExtendedBounds(field.model.geometry.get(), c.extended);
        LokcRGHeightFieldSetSurfaceThickness(field.model.geometry.get(), c.thickness);
        ResultStorage storage(16);
        ASSERT_EQ(intersect(box, field.model, storage, &request), 1);
        EXPECT_TRUE(CheckPairContract(&pair_, storage.result));
        int lowest = 0;
        for (int k = 0; k < storage.result.contactCount; ++k) {
            const LokcContact &contact = storage.result.contacts[k];
            if (contact.index2 != -1) {
                EXPECT_NEAR(contact.normal.z, std::cos(slope), 1e-9);
                continue;
            }
            ++lowest;
            EXPECT_EQ(contact.dims, 513);
            EXPECT_NEAR(contact.normal.z, 1, 1e-12);
            EXPECT_NEAR(contact.separation, c.separation, 1e-9);
        }
        EXPECT_EQ(lowest, c.lowest);
    }
}

// A capsule or cylinder of radius 0.2 m lying across the crest of a roof
// (heights -0.5 |x|, the crest along y) and pressed 0.05 m into it, its ends
// over the slopes and clear of them: only the crest reaches it. The crest is
// a convex fold between cells, so the cell triangles' edges there carry edge
// contacts as a mesh's convex edges do; the shape gets the crest's depth,
// pushing up. (With every inner edge of the field taken as flat, the capsule
// got no contact at all.)
TEST_F(TrianglePairTest, CapsuleAndCylinderAcrossACrestTouchItWithItsDepth)
{
    Field field(5, 5, 1, -2, -2);
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col)
            field.heights[col + 5 * row] = -0.5 * std::fabs(col - 2.0);
    LokcRGHeightFieldUpdate(field.model.geometry.get());
    const double radius = 0.2, depth = 0.05;
    struct Case {
        const char *name;
        LokcGeometry *shape;
    } cases[] = {{"capsule", LokcCapsuleCreate(radius, 2)}, {"cylinder", LokcCylinderCreate(radius, 2)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlacedModel shape(c.shape);
        // Its axis along x, across the crest.
        shape.placed(0, 1, 0, M_PI / 2, 0, 0.3, radius - depth);
        ResultStorage storage(4);
        ASSERT_EQ(intersect(shape, field.model, storage), 1);
        EXPECT_TRUE(CheckPairContract(&pair_, storage.result));
        ASSERT_GE(storage.result.contactCount, 1);
        double deepest = 0;
        for (int k = 0; k < storage.result.contactCount; ++k)
            deepest = std::fmin(deepest, storage.result.contacts[k].separation);
        EXPECT_NEAR(deepest, -depth, 2e-4 * depth); // the cylinder generator's depth search steps to it
        EXPECT_NEAR(storage.result.normal.z, 1, 1e-9);
    }
}

TEST_F(TrianglePairTest, CapsuleOnAListTouchesWithoutContactsWhenNoneAreAsked)
{
    GridHost host(2);
    PlacedModel list(host.makeList());
    PlacedModel capsule(LokcCapsuleCreate(0.5, 2));
    capsule.at(0.3, 0.3, 1.4);
    LokcRequest request;
    LokcRequestInit(&request);
    request.contactMaxCount = 0;
    ResultStorage storage(8);
    EXPECT_EQ(intersect(capsule, list, storage, &request), 1);
    EXPECT_EQ(storage.result.contactCount, 0);
    ResultStorage contacts(8);
    ASSERT_EQ(intersect(capsule, list, contacts), 1);
    EXPECT_TRUE(CheckPairContract(&pair_, contacts.result));
    // The lower end sphere sinks 0.1 into the face below it; the neighbours'
    // free edges around it are touched less deeply.
    KaReal deepest = 0;
    for (int k = 0; k < contacts.result.contactCount; ++k) {
        EXPECT_GE(contacts.result.contacts[k].separation, -0.1 - 1e-9);
        deepest = std::min(deepest, contacts.result.contacts[k].separation);
    }
    EXPECT_NEAR(deepest, -0.1, 1e-9);
    capsule.at(0.3, 0.3, 1.6);
    ResultStorage clear(8);
    EXPECT_EQ(intersect(capsule, list, clear), 0);
}

// As the other capsule pairs: without request a touching capsule touches
// without contacts (debug: fatal error 23 naming "CapTriList").
TEST_F(TrianglePairTest, CapsuleOnAListWithoutRequestTouchesWithoutContacts)
{
    GridHost host(2);
    PlacedModel list(host.makeList());
    PlacedModel capsule(LokcCapsuleCreate(0.5, 2));
    MessageCapture capture;
    for (const double z : {1.4, 1.6}) {
        capsule.at(0.3, 0.3, z);
        LokcModelPairInit(&pair_, capsule.model, list.model);
        LokcHello(&pair_);
        pair_.request = nullptr;
        ResultStorage storage(8);
        capture.clear();
        LokcIntersect(&pair_, &storage.result);
        EXPECT_EQ(storage.result.touch, z < 1.5 ? 1 : 0) << z;
        EXPECT_EQ(storage.result.contactCount, 0) << z;
        if (KA_DEBUG) {
            ASSERT_EQ(capture.count(Message::kFatal), 1u);
            EXPECT_EQ(capture.all()[0].text, "Lokc: Invalid Intersect Request (%s),.CapTriList\n");
        } else {
            EXPECT_TRUE(capture.all().empty());
        }
    }
}

// A primitive or a list without transform touches nothing, as with the other
// primitive pairs (debug: fatal error 3 "lsTransform"), and nothing is read
// through the missing transform.
TEST_F(TrianglePairTest, ListPairsWithoutATransformTouchNothing)
{
    GridHost host(2);
    PlacedModel list(host.makeList());
    PlacedModel sphere(LokcSphereCreate(0.5)), box(LokcBoxCreate(1, 1, 1)), cylinder(LokcCylinderCreate(0.5, 1)),
        capsule(LokcCapsuleCreate(0.5, 2));
    sphere.at(0.3, 0.3, 0.4);
    box.at(0.3, 0.3, 0.4);
    cylinder.at(0.3, 0.3, 0.4);
    capsule.at(0.3, 0.3, 1.4);
    MessageCapture capture;
    for (PlacedModel *primitive : {&sphere, &box, &cylinder, &capsule}) {
        ResultStorage touching(8);
        ASSERT_EQ(intersect(*primitive, list, touching), 1);
        for (PlacedModel *bare : {&list, primitive}) {
            LokcModelSetTransformPtr(bare->model, nullptr);
            ResultStorage storage(8);
            capture.clear();
            EXPECT_EQ(intersect(*primitive, list, storage), 0);
            EXPECT_EQ(storage.result.contactCount, 0);
            EXPECT_EQ(capture.count(Message::kFatal), KA_DEBUG ? 1u : 0u);
            if (KA_DEBUG && !capture.all().empty()) {
                EXPECT_NE(capture.all()[0].text.find("lsTransform"), std::string::npos);
            }
            LokcModelSetTransformPtr(bare->model, bare->tm);
        }
    }
}

TEST_F(TrianglePairTest, RandomPrimitivesOverRandomGridsAndListsKeepThePairContract)
{
    std::mt19937 random(37);
    std::uniform_real_distribution<double> unit(-1, 1);
#ifdef ZK_DEBUG
    const int rounds = 60;
#else
    const int rounds = 300;
#endif
    // Triangles are met one at a time: a primitive sunk through the surface
    // gets contacts from the back of some triangles while the result normal
    // sums the triangles' fronts, so contacts need not lie on its side.
    kcdtest::ContractOptions options;
    options.checkNormalSide = false;
    GridHost host(3);
    PlacedModel list(host.makeList());
    for (int round = 0; round < rounds; ++round) {
        const int nx = 2 + round % 6, ny = 2 + (round / 6) % 5;
        std::vector<KaReal> heights(nx * ny);
        for (KaReal &h : heights)
            h = 0.3 * unit(random);
        PlacedModel field(LokcRGHeightFieldCreate(heights.data(), nx, ny, 0.7, 0.6, -1, -1));
        LokcGeometry *shapes[4] = {LokcSphereCreate(0.3 + 0.3 * std::fabs(unit(random))),
                                   LokcBoxCreate(0.4, 0.7, 0.5), LokcCylinderCreate(0.3, 0.8),
                                   LokcCapsuleCreate(0.25, 0.6)};
        for (LokcGeometry *shape : shapes) {
            PlacedModel primitive(shape);
            const double ax = unit(random), ay = unit(random), az = unit(random);
            const double length = std::max(std::sqrt(ax * ax + ay * ay + az * az), 1e-3);
            primitive.placed(ax / length, ay / length, az / length, 3 * unit(random), unit(random), unit(random),
                             0.4 * unit(random));
            LokcRequest request;
            LokcRequestInit(&request);
            request.contactMaxCount = 1 + round % 5;
            request.groupMaxCount = round % 3;
            ResultStorage onField(6);
            intersect(primitive, field, onField, &request);
            EXPECT_TRUE(CheckPairContract(&pair_, onField.result, options))
                << "field round " << round << " type " << shape->mID;
            ResultStorage onList(6);
            intersect(primitive, list, onList, &request);
            EXPECT_TRUE(CheckPairContract(&pair_, onList.result, options))
                << "list round " << round << " type " << shape->mID;
        }
    }
}

} // namespace

} // namespace test_trianglepairs
