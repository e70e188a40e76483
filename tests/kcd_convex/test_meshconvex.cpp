// Triangle meshes against convex meshes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kcd/kcd_pair_contract.h"
#include "kaglobals/include/kaconfig.h"
#include "kcd/convex_test_support.h"
#include "kcd_convex/convex_mesh_support.h"
#include "kcd_mesh/mesh_test_support.h"
#include "kcd/src/convex/convexpairs.h"
#include "kcd/src/convex/ixtrianglemeshconvex.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"

using namespace convexmesh;
using kcdtest::GeometryPtr;
using kcdtest::ResultStorage;
using meshtest::Face;
using meshtest::Point;

namespace {


// A floor of n x n unit squares in the mesh's plane z = 0 from (-n/2, -n/2),
// two triangles each, counter-clockwise seen from above.
void floorGrid(int n, std::vector<Point> &points, std::vector<Face> &faces)
{
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            points.push_back({i - n / 2.0, j - n / 2.0, 0});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            faces.push_back({a, b, d});
            faces.push_back({a, d, c});
        }
}

class MeshConvexTest : public ConvexTest {
protected:
    void SetUp() override
    {
        ConvexTest::SetUp();
        LokcTriangleMeshRegisterType();
        ASSERT_EQ(LokcTriangleMeshConvexRegister(), 1);
        ASSERT_EQ(LokcConvexRegisterInteractions(), 1);
    }
    void TearDown() override
    {
        convex_.reset();
        mesh_.release();
        ConvexTest::TearDown();
    }
    // The mesh placed by meshTm_, the convex cube (half size 0.5) by cubeTm_.
    void makePair(const std::vector<Point> &points, const std::vector<Face> &faces)
    {
        mesh_.assign(points, faces);
        ASSERT_EQ(mesh_.build(), 1);
        convex_.reset(hullOf(boxCorners(0.5, 0.5, 0.5)));
        meshModel_ = LokcModelCreate(mesh_.geometry);
        convexModel_ = LokcModelCreate(convex_.get());
        LokcModelSetTransformPtr(meshModel_, meshTm_);
        LokcModelSetTransformPtr(convexModel_, cubeTm_);
        LokcModelPairInit(&pair_, meshModel_, convexModel_);
        LokcHello(&pair_);
    }
    int intersect(LokcIntersectResult &result)
    {
        EXPECT_EQ(LokcIntersect(&pair_, &result), 1);
        return result.touch;
    }

    meshtest::TestMesh mesh_;
    GeometryPtr convex_;
    KaMatrix4 meshTm_, cubeTm_;
    LokcModel *meshModel_ = nullptr, *convexModel_ = nullptr;
    LokcModelPair pair_;
};

} // namespace

TEST_F(MeshConvexTest, CubeOnAFloorGivesContactsTowardsTheMesh)
{
    std::vector<Point> points;
    std::vector<Face> faces;
    floorGrid(6, points, faces);
    kcdtest::rotationAbout(meshTm_, 1, 0, 0, 0.2, 1, 2, 3);
    const lsTransform &M = *lsTransformFromMatrix(meshTm_);
    const lsVec3 up = M.axis(2);
    kcdtest::rotationAbout(cubeTm_, 1, 0, 0, 0.2);
    for (int j = 0; j < 3; ++j)
        cubeTm_[12 + j] = meshTm_[12 + j] + 0.3 * M.axis(0)[j] + 0.49 * up[j];
    makePair(points, faces);
    ResultStorage storage(4);
    for (int step = 0; step < 3; ++step) { // the pair's cache warm-starts the node tests
        ASSERT_EQ(intersect(storage.result), 1);
        const LokcIntersectResult &r = storage.result;
        ASSERT_EQ(r.contactCount, 4);
        for (int i = 0; i < 4; ++i) {
            const LokcContact &c = r.contacts[i];
            EXPECT_NEAR((c.normal + up).norm(), 0, 1e-9); // from the convex towards the mesh
            EXPECT_NEAR((c.position - M.translation()).dot(up), 0, 1e-9);
            EXPECT_NEAR(c.separation, -0.01 + kShift, 1e-9);
            EXPECT_GE(c.index1, 0);
            EXPECT_LT(c.index1, 72);
        }
        EXPECT_NEAR((r.normal + up).norm(), 0, 1e-9); // a unit overall normal
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, r));
    }
    LokcGoodbye(&pair_);
}

TEST_F(MeshConvexTest, ConvexInTheMeshBoxTouchingNoTriangleGivesNothing)
{
    // Two triangles far apart: the cube sits between them, inside the mesh's
    // bounds, touching neither.
    std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 5}, {10, 9, 5}, {9, 10, 5}};
    std::vector<Face> faces = {{0, 1, 2}, {3, 4, 5}};
    kcdtest::identity(meshTm_);
    kcdtest::rotationAbout(cubeTm_, 0, 0, 1, 0.4, 5, 5, 2.5);
    makePair(points, faces);
    ResultStorage storage(4);
    EXPECT_EQ(intersect(storage.result), 0);
    EXPECT_EQ(storage.result.contactCount, 0);
    LokcGoodbye(&pair_);
}

TEST_F(MeshConvexTest, TouchOnlyRequestRestoresTheCallersArray)
{
    std::vector<Point> points;
    std::vector<Face> faces;
    floorGrid(4, points, faces);
    kcdtest::identity(meshTm_);
    kcdtest::rotationAbout(cubeTm_, 0, 0, 1, 0, 0.2, 0.1, 0.45);
    makePair(points, faces);
    LokcRequest touchOnly;
    LokcRequestInit(&touchOnly);
    touchOnly.contactMaxCount = 0;
    pair_.request = &touchOnly;
    ResultStorage storage(3);
    LokcContact *array = storage.result.contacts;
    EXPECT_EQ(intersect(storage.result), 1);
    EXPECT_EQ(storage.result.contactCount, 0);
    EXPECT_EQ(storage.result.contacts, array);
    EXPECT_EQ(storage.result.contactMaxCount, 3);
    // With contacts asked for, the caller's capacity of 3 bounds them.
    pair_.request = LokcGetDefaultRequest();
    EXPECT_EQ(intersect(storage.result), 1);
    EXPECT_EQ(storage.result.contactCount, 3);
    EXPECT_EQ(storage.result.contacts, array);
    LokcGoodbye(&pair_);
}

// Random convex meshes about a floor: the touch verdict agrees with the
// distance of the fat hull from the floor's plane, and the contract holds.
TEST_F(MeshConvexTest, RandomVerdictsAgreeWithTheFloorDistance)
{
    std::vector<Point> points;
    std::vector<Face> faces;
    floorGrid(10, points, faces);
    kcdtest::rotationAbout(meshTm_, 0, 1, 0, 0.3, 0.5, -0.5, 1);
    makePair(points, faces);
    const lsTransform &M = *lsTransformFromMatrix(meshTm_);
    convextest::Random random(119);
#if KA_DEBUG
    const int rounds = 60;
#else
    const int rounds = 300;
#endif
    int touching = 0, apart = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<KaReal> cloud = random.cloud(random.integer(4, 25), 1, 0.6, 0.8);
        const KaReal fatness = random.uniform(0, 1) < 0.5 ? 0 : random.uniform(0, 0.2);
        GeometryPtr g(LokcuConvexMeshCreateHullFromPoints(cloud.data(), int(cloud.size() / 3), fatness));
        if (!g)
            continue;
        // A new geometry is a new pair: the cache refers to the old one's vertices.
        LokcGoodbye(&pair_);
        LokcModelSetGeometry(convexModel_, g.get());
        LokcHello(&pair_);
        // Placed in the mesh's frame, then carried to the world.
        convextest::Matrix local = random.rigid(0);
        local[12] = random.uniform(-2, 2);
        local[13] = random.uniform(-2, 2);
        local[14] = random.uniform(-1.5, 1.5);
        lsTransform world;
        world.compose(*lsTransformFromMatrix(local.data()), meshTm_);
        for (int k = 0; k < 16; ++k)
            cubeTm_[k] = world.elements()[k];
        cubeTm_[3] = cubeTm_[7] = cubeTm_[11] = 0;
        cubeTm_[15] = 1;
        KaReal low = HUGE_VAL, high = -HUGE_VAL;
        const CnvPolyhedron *poly = CxConvexGetPolyhedron(g.get());
        for (int i = 0; i < poly->vertices.count; ++i) {
            const KaReal z = convextest::place(local, poly->vertices.head[i].position).z;
            low = std::min(low, z);
            high = std::max(high, z);
        }
        const KaReal distance = low - fatness > 0 ? low - fatness : (high + fatness < 0 ? -(high + fatness) : -1);
        if (std::fabs(distance) < 1e-6)
            continue;
        ResultStorage storage(4);
        const int touch = intersect(storage.result);
        EXPECT_EQ(touch, distance < 0 ? 1 : 0) << "round " << round << " distance " << distance;
        // A convex whose core passes through the surface gets per-triangle
        // contacts that may point to either side of it.
        kcdtest::ContractOptions options;
        options.checkNormalSide = !(low < 0 && high > 0);
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, storage.result, options)) << "round " << round;
        touching += touch;
        apart += !touch;
        LokcGoodbye(&pair_);
        LokcModelSetGeometry(convexModel_, convex_.get());
        LokcHello(&pair_);
        if (HasFailure())
            break;
    }
    (void)M;
    EXPECT_GT(touching, rounds / 10);
    EXPECT_GT(apart, rounds / 10);
    LokcGoodbye(&pair_);
}
