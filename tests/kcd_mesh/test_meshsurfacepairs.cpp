// Triangle meshes against height fields and triangle lists.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kcd/src/mesh/meshtrianglecontacts.h"
#include "kcd_mesh/mesh_pair_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_meshsurfacepairs {

using kcdtest::MessageCapture;
using kcdtest::ResultStorage;
using meshpair::MeshPairTest;
using meshtest::Face;
using meshtest::Point;

namespace {

// The host's triangles for the list: every generator call delivers all of them.
struct HostTriangles {
    std::vector<std::array<KaReal, 9>> corners;
    std::vector<std::array<KaReal, 3>> normals;
    std::vector<std::array<float, 6>> edgeValues;
    std::vector<bool> hasEdgeValues;
    std::vector<LokcUserTriangle> buffer = std::vector<LokcUserTriangle>(16);

    void add(const Point &a, const Point &b, const Point &c, const lsVec3 &n, const float *edges = nullptr)
    {
        corners.push_back({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
        normals.push_back({n.x, n.y, n.z});
        std::array<float, 6> e = {-2, -2, -2, 0, 0, 0};
        if (edges)
            for (int k = 0; k < 6; ++k)
                e[k] = edges[k];
        edgeValues.push_back(e);
        hasEdgeValues.push_back(edges != nullptr);
    }
};
HostTriangles *gHost = nullptr;

int32_t deliverAll(LokcModelPair *pair, const KaVector3, const KaVector3, LokcGeometry *list)
{
    LokcTriangleList *l = static_cast<LokcTriangleList *>(list ? list : pair->model2->mGeometry);
    const int n = static_cast<int>(gHost->corners.size());
    for (int i = 0; i < n && i < l->mUserTriangleCapacity; ++i) {
        LokcUserTriangle &t = l->mUserTriangles[i];
        for (int k = 0; k < 3; ++k)
            t.vertex[k] = &gHost->corners[i][3 * k];
        t.normal = gHost->normals[i].data();
        for (int k = 0; k < 6; ++k)
            t.edgeValue[k] = gHost->hasEdgeValues[i] ? &gHost->edgeValues[i][k] : nullptr;
        t.index = 100 + i;
    }
    l->mUserTriangleCount = n;
    return n;
}
int32_t deliverNothing(LokcModelPair *, const KaVector3, const KaVector3, LokcGeometry *) { return 0; }
int32_t noSphere(LokcModelPair *, const KaVector3, KaReal, LokcGeometry *) { return 0; }

class MeshSurfaceTest : public MeshPairTest {
protected:
    void TearDown() override
    {
        gHost = nullptr;
        MeshPairTest::TearDown();
    }
    // A 10 x 10 field of 1 m cells from (-5, -5), heights from h.
    void makeField(KaReal (*h)(KaReal, KaReal))
    {
        heights_.clear();
        for (int j = 0; j <= 10; ++j)
            for (int i = 0; i <= 10; ++i)
                heights_.push_back(h(i - 5.0, j - 5.0));
        makePair(LokcRGHeightFieldCreate(heights_.data(), 11, 11, 1, 1, -5, -5));
    }
    void makeList(LokcTriangleListBoxGeneratorFn generator = deliverAll)
    {
        LokcGeometry *list = LokcTriangleListCreate(20, 20, 20, noSphere, generator, nullptr);
        LokcTriangleListSetUserTriangles(list, host_.buffer.data(), 0, static_cast<int>(host_.buffer.size()));
        gHost = &host_;
        makePair(list);
    }
    // A unit cube surface from (x, y, z).
    void cubeMesh(KaReal x, KaReal y, KaReal z)
    {
        std::vector<Point> points;
        std::vector<Face> faces;
        meshtest::boxSurface({x, y, z}, {1, 1, 1}, points, faces);
        makeMesh(points, faces);
    }

    std::vector<KaReal> heights_;
    HostTriangles host_;
};

KaReal bumps(KaReal x, KaReal y) { return 0.3 * std::sin(1.3 * x) * std::cos(0.9 * y); }

} // namespace

TEST(MeshTriangleAdmission, FlatEdgesRefuseNormalsLeaningAcrossThem)
{
    // Normal +z; edge 0 along +x, edge 1 from (1, 0) to (0, 1), edge 2 along -y.
    lsVec3 corners[3] = {lsVec3(0, 0, 0), lsVec3(1, 0, 0), lsVec3(0, 1, 0)};
    CxTriangle t;
    for (int i = 0; i < 3; ++i)
        t.vertex[i] = &corners[i];
    t.update();
    const KaReal s = std::sqrt(0.5);
    struct Case {
        lsVec3 direction;
        bool flatAdmits; // unit(edge k) . (n x d) stays below 0.4 on every edge
    } cases[] = {
        {lsVec3(0, 0, 1), true},
        {lsVec3(0, -s, s), false},  // n x d = (0.71, 0, 0): edge 0 refuses
        {lsVec3(0, s, s), false},   // n x d = (-0.71, 0, 0): edge 1 sees 0.5
        {lsVec3(0, 0.2, std::sqrt(0.96)), true}, // edge 1 sees 0.14
    };
    for (const Case &c : cases) {
        t.setEdgeFlags();
        EXPECT_EQ(t.admitsNormal(c.direction), c.flatAdmits) << c.direction.y;
        t.edgeCosines.set(-2, -2, -2); // no neighbour information
        EXPECT_TRUE(t.admitsNormal(c.direction));
    }
    // A convex edge 0 (sine 1) lets the first refused direction through.
    t.setEdgeFlags();
    t.edgeSines.set(1, 0, 0);
    EXPECT_TRUE(t.admitsNormal(lsVec3(0, -s, s)));
}

TEST_F(MeshSurfaceTest, CubeSunkIntoAFlatFieldTouchesAlongItsSides)
{
    cubeMesh(0.2, 0.3, -0.01);
    kcdtest::rotationAbout(otherTm_, 0, 0, 1, 0.3, 0.5, -1, 2); // the field's frame, not the world's, counts
    kcdtest::rotationAbout(meshTm_, 0, 0, 1, 0.3, 0.5, -1, 2);
    makeField(meshpair::flat);
    ResultStorage storage(8);
    ASSERT_EQ(intersect(storage.result), 1);
    const LokcIntersectResult &r = storage.result;
    // The side triangles cross the cell triangles along the field's surface;
    // the cube's lower corners lie 0.01 under it.
    EXPECT_GE(r.contactCount, 2);
    EXPECT_LE(r.contactCount, 4);
    const lsTransform &F = *lsTransformFromMatrix(otherTm_);
    for (int i = 0; i < r.contactCount; ++i) {
        const LokcContact &c = r.contacts[i];
        lsVec3 local;
        F.inverseTransformPoint(c.position, local);
        EXPECT_NEAR(local.z, 0, 1e-12);
        EXPECT_GE(local.x, 0.2 - 1e-12);
        EXPECT_LE(local.x, 1.2 + 1e-12);
        EXPECT_GE(local.y, 0.3 - 1e-12);
        EXPECT_LE(local.y, 1.3 + 1e-12);
        EXPECT_NEAR((c.normal - F.axis(2)).norm(), 0, 1e-12); // from the field towards the mesh
        EXPECT_NEAR(c.separation, -0.01, 1e-12);
        EXPECT_GE(c.index1, 0);
        EXPECT_LT(c.index1, 12);
        // Cells (5..6, 5..6) hold the cube's footprint: triangles 2 (10 row + col) and + 1.
        EXPECT_TRUE((c.index2 >= 110 && c.index2 <= 113) || (c.index2 >= 130 && c.index2 <= 133)) << c.index2;
    }
    EXPECT_NEAR((r.normal - F.axis(2)).norm(), 0, 1e-12);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, r));
}

TEST_F(MeshSurfaceTest, MeshOffTheGridGivesNothingBeforeTheRequestIsRead)
{
    cubeMesh(20, 20, 0);
    makeField(meshpair::flat);
    pair_.request = nullptr;
    MessageCapture messages;
    ResultStorage storage(4);
    EXPECT_EQ(pair_.intersectFn(&pair_, &storage.result), 0);
    EXPECT_EQ(storage.result.contactCount, 0);
    EXPECT_TRUE(messages.all().empty());
}

TEST_F(MeshSurfaceTest, TouchOnlyRequestAnswersAtTheFirstTouchingTriangle)
{
    cubeMesh(0.2, 0.3, -0.01);
    request_.contactMaxCount = 0;
    for (int list = 0; list < 2; ++list) {
        SCOPED_TRACE(list ? "list" : "field");
        if (list) {
            host_.add({-3, -3, 0}, {3, -3, 0}, {0, 3, 0}, lsVec3(0, 0, 1));
            makeList();
        } else {
            makeField(meshpair::flat);
        }
        ResultStorage storage(4);
        ASSERT_EQ(intersect(storage.result), 1);
        EXPECT_EQ(storage.result.contactCount, 0);
        EXPECT_EQ(storage.result.contactMaxCount, 4);
    }
}

TEST_F(MeshSurfaceTest, ListThatDeliversNothingGivesNothing)
{
    cubeMesh(0, 0, 0);
    makeList(deliverNothing);
    ResultStorage storage(4);
    EXPECT_EQ(intersect(storage.result), 0);
    EXPECT_EQ(storage.result.contactCount, 0);
}

TEST_F(MeshSurfaceTest, OppositeNormalsSummingToZeroGiveTheXAxis)
{
    // Two mesh triangles, each matched by a coplanar user triangle: one facing
    // +z, the other (reversed) facing -z. Every contact takes the user
    // triangle's normal and separation 0.
    makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 1, 2}, {3, 4, 5}});
    host_.add({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, lsVec3(0, 0, 1));
    host_.add({5, 0, 0}, {5, 1, 0}, {6, 0, 0}, lsVec3(0, 0, -1));
    makeList();
    ResultStorage storage(8);
    ASSERT_EQ(intersect(storage.result), 1);
    const LokcIntersectResult &r = storage.result;
    EXPECT_NEAR((r.normal - lsVec3(1, 0, 0)).norm(), 0, 1e-15);
    int up = 0, down = 0;
    for (int i = 0; i < r.contactCount; ++i) {
        const LokcContact &c = r.contacts[i];
        EXPECT_EQ(c.separation, 0);
        EXPECT_EQ(c.dims, 0x0202);
        (c.normal.z > 0 ? up : down)++;
        EXPECT_EQ(c.index2, c.normal.z > 0 ? 100 : 101);
        EXPECT_EQ(c.index1, c.normal.z > 0 ? 0 : 1);
    }
    EXPECT_EQ(up, 3);
    EXPECT_EQ(down, 3);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, r));
}

TEST_F(MeshSurfaceTest, UserTriangleWithoutEdgeValuesHasNoNeighbourInformation)
{
    // Two small vertical user triangles pierce a large mesh triangle: the
    // contact normal tried first is the mesh triangle's, reversed, which
    // leans across the user triangle's lower edge. Flat edge values refuse
    // it, and the crossing takes the user triangle's own normal instead; a
    // triangle without edge values (given after the flat one) must not
    // inherit them, and takes the mesh triangle's.
    makeMesh({{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}}, {{0, 1, 2}});
    const float flatEdges[6] = {1, 1, 1, 0, 0, 0};
    host_.add({-0.9, 0, -0.5}, {-0.3, 0, -0.5}, {-0.6, 0, 0.5}, lsVec3(0, -1, 0), flatEdges);
    host_.add({0.3, 0, -0.5}, {0.9, 0, -0.5}, {0.6, 0, 0.5}, lsVec3(0, -1, 0));
    makeList();
    ResultStorage storage(4);
    ASSERT_EQ(intersect(storage.result), 1);
    ASSERT_EQ(storage.result.contactCount, 4);
    int flat = 0;
    for (int i = 0; i < 4; ++i) {
        const LokcContact &c = storage.result.contacts[i];
        const bool fromFlat = c.index2 == 100;
        flat += fromFlat;
        EXPECT_EQ(c.index2, fromFlat ? 100 : 101);
        EXPECT_NEAR((c.normal - (fromFlat ? lsVec3(0, -1, 0) : lsVec3(0, 0, -1))).norm(), 0, 1e-15);
        // Where the triangle crosses z = 0: x from -0.75 to -0.45, or 0.45 to 0.75.
        EXPECT_NEAR(std::fabs(std::fabs(c.position.x) - 0.6), 0.15, 1e-12);
        EXPECT_LT(c.position.x * (fromFlat ? 1 : -1), 0);
        EXPECT_NEAR(c.position.z, 0, 1e-12);
        if (!fromFlat)
            EXPECT_NEAR(c.separation, -0.5, 1e-12); // its lowest corner lies 0.5 under the mesh triangle
        else
            EXPECT_LT(c.separation, 0);
    }
    EXPECT_EQ(flat, 2);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, storage.result));
}

// The tree prunes nothing that touches: on random soups placed over a bumpy
// field, the test touches exactly when some mesh triangle and some cell
// triangle make contact.
TEST_F(MeshSurfaceTest, FieldWalkAgreesWithEveryTrianglePair)
{
#ifdef ZK_DEBUG
    const int kPlacements = 12;
#else
    const int kPlacements = 60;
#endif
    std::mt19937 rng(3939);
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::randomSoup(rng, 60, 0.6, points, faces);
    for (Point &p : points)
        for (KaReal &x : p)
            x *= 0.4; // a soup 4 m across
    makeMesh(points, faces);
    makeField(bumps);
    std::uniform_real_distribution<KaReal> across(-4, 4), height(-3, 3);
    MessageCapture messages; // soups overfill the contact groups: a warning of the reduction
    int touches = 0, misses = 0;
    for (int k = 0; k < kPlacements; ++k) {
        kcdtest::randomRigid(rng, meshTm_);
        meshTm_[12] = across(rng), meshTm_[13] = across(rng), meshTm_[14] = height(rng);
        lsTransform fieldInMesh;
        fieldInMesh.multiply(*lsTransformFromMatrix(otherTm_), *lsTransformFromMatrix(meshTm_));
        bool expected = false;
        std::vector<LokcContact> scratch(64);
        for (int t = 0; t < mesh_.count() && !expected; ++t) {
            lsVec3 a[3], b[3];
            CxTriangle A, B;
            for (int i = 0; i < 3; ++i) {
                a[i] = mesh_.points[faces[t][i]];
                A.vertex[i] = &a[i];
                B.vertex[i] = &b[i];
            }
            A.setIndex(t);
            A.update();
            for (int cell = 0; cell < 200 && !expected; ++cell) {
                const int col = (cell / 2) % 10, row = (cell / 2) / 10, upper = cell % 2;
                const int cx[2][3] = {{col, col + 1, col}, {col + 1, col + 1, col}};
                const int cy[2][3] = {{row, row, row + 1}, {row, row + 1, row + 1}};
                for (int i = 0; i < 3; ++i) {
                    const int x = cx[upper][i], y = cy[upper][i];
                    fieldInMesh.transformPoint(lsVec3(x - 5.0, y - 5.0, heights_[y * 11 + x]), b[i]);
                }
                B.update();
                B.setEdgeFlags();
                LokcIntersectResult r = {};
                r.contacts = scratch.data();
                r.contactMaxCount = 40;
                const LokcTriangleMeshContactReduction settings = {12, 0, 0.8};
                expected = triangleTriangleContacts(&r, A, B, settings) != 0;
            }
        }
        // The pair in the field's frame: the field stays at the origin. A bare
        // surface, its bounds not reaching below it: in a field's ground a
        // soup that no cell triangle touches touches by its lowest vertex,
        // which no triangle pair sees.
        LokcGeometry *field = LokcRGHeightFieldCreate(heights_.data(), 11, 11, 1, 1, -5, -5);
        LokcRGHeightFieldSetUseExtendedBounds(field, 0);
        makePair(field);
        ResultStorage storage(4);
        ASSERT_EQ(intersect(storage.result), expected ? 1 : 0) << "placement " << k;
        kcdtest::ContractOptions options;
        options.checkNormalSide = false;
        ASSERT_TRUE(kcdtest::CheckPairContract(&pair_, storage.result, options)) << "placement " << k;
        (expected ? touches : misses)++;
    }
    EXPECT_GT(touches, 0);
    EXPECT_GT(misses, 0);
}

TEST_F(MeshSurfaceTest, MissingRequestIsReportedAndGivesNoTouch)
{
    cubeMesh(0.2, 0.3, -0.01);
    for (int list = 0; list < 2; ++list) {
        SCOPED_TRACE(list ? "list" : "field");
        if (list) {
            host_.add({-3, -3, 0}, {3, -3, 0}, {0, 3, 0}, lsVec3(0, 0, 1));
            makeList();
        } else {
            makeField(meshpair::flat);
        }
        pair_.request = nullptr;
        MessageCapture messages;
        ResultStorage storage(4);
        EXPECT_EQ(pair_.intersectFn(&pair_, &storage.result), 0);
        EXPECT_EQ(storage.result.contactCount, 0);
#ifdef ZK_DEBUG
        ASSERT_EQ(messages.count(kcdtest::Message::kFatal), 1u);
        EXPECT_NE(messages.all().back().text.find(list ? "TriangleMeshTriList" : "TriangleMeshHeightField"),
                  std::string::npos);
#else
        EXPECT_TRUE(messages.all().empty());
#endif
    }
}

} // namespace test_meshsurfacepairs
