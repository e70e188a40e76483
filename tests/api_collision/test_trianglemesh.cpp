// ZkTriangleMesh: built once, refusing later additions; shared by clone; an
// empty or unbuildable mesh; the collision module's forwarders; a box at rest
// on a two-triangle ground.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "acceptance/acceptance_scene.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zktrianglemesh.h"
#include "api/simulation/zkframe.h"
#include "trianglemesh_fixture.h"

namespace test_trianglemesh {

using entity_fixture::Capture;
using namespace trianglemesh_fixture;
using Zk::ZkTriangleMesh;

class TriangleMeshShape : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Zk::ZkFrame::instance(); }
    static void TearDownTestSuite() { Zk::ZkFrame::release(); }
};

// A 2 m cube added by copy.
void addCube(ZkTriangleMesh &mesh)
{
    for (const Triangle &t : box(2, 2, 2))
        mesh.addTriangleByVertexCopy(t.a.data(), t.b.data(), t.c.data());
}

TEST_F(TriangleMeshShape, BuildsOnceAndRefusesLaterAdditions)
{
    Capture capture;
    ZkTriangleMesh mesh(12);
    EXPECT_FALSE(mesh.isBuilt());
    addCube(mesh);
    EXPECT_EQ(mesh.getTriangleCount(), 12);
    ASSERT_TRUE(mesh.build());
    EXPECT_TRUE(mesh.isBuilt());
    EXPECT_TRUE(mesh.isOfType(ZkTriangleMesh::getStaticClassType()));
    EXPECT_STREQ(mesh.getClassName(), "ZkTriangleMesh");
    EXPECT_TRUE(mesh.build());
    EXPECT_TRUE(capture.warnings.empty());
    EXPECT_TRUE(capture.fatals.empty());
    // Volume and centre from the collision module's mesh.
    EXPECT_NEAR(mesh.getVolume(), 8, 1e-12);
    EXPECT_NEAR(mesh.getCOM().length(), 0, 1e-12);

    double p[3] = {0, 0, 5}, q[3] = {1, 0, 5}, r[3] = {0, 1, 5};
    EXPECT_EQ(mesh.addTriangle(p, q, r), 0);
    EXPECT_TRUE(capture.hasFatal("ZkTriangleMesh::addTriangle: Can't modify a mesh after it is built.\n"));
    EXPECT_EQ(mesh.addMergedTriangle(p, q, r, 0.1), 0);
    EXPECT_EQ(mesh.addTriangleByVertexCopy(p, q, r), 0);
    EXPECT_EQ(mesh.addMergedTriangleByVertexCopy(p, q, r, 0.1), 0);
    EXPECT_TRUE(capture.hasFatal("ZkTriangleMesh::addTriangle: Can't add modify a mesh after it is built.\n"));
    mesh.setVertexArray(p, 1);
    EXPECT_TRUE(capture.hasFatal("ZkTriangleMesh::setVertexArray: Can't add modify a mesh after it is built.\n"));
    EXPECT_EQ(capture.fatals.size(), 5u);
    EXPECT_EQ(mesh.getTriangleCount(), 12);

    // The neighbours across each edge and the normals, through the forwarders.
    for (int t = 0; t < 12; ++t) {
        int n[3];
        mesh.getAdjacentTriangleIndices(t, &n[0], &n[1], &n[2]);
        for (int k : n)
            EXPECT_TRUE(k >= 0 && k < 12 && k != t);
        double normal[3];
        mesh.getTriangleNormal(t, normal);
        EXPECT_NEAR(std::fabs(normal[0]) + std::fabs(normal[1]) + std::fabs(normal[2]), 1, 1e-15);
    }
    double normal[3] = {7, 7, 7};
    mesh.getTriangleNormal(12, normal);
    EXPECT_EQ(normal[0], 0);
    double *a = p, *b = p, *c = p;
    mesh.getTriangleVertexPtrs(-1, &a, &b, &c);
    EXPECT_EQ(a, nullptr);
}

TEST_F(TriangleMeshShape, CloneSharesTheMesh)
{
    Capture capture;
    ZkTriangleMesh plain(1), deformable(1, ZkTriangleMesh::kDeformable);
    EXPECT_EQ(plain.clone(), &plain);
    EXPECT_TRUE(capture.warnings.empty());
    EXPECT_EQ(deformable.clone(), &deformable);
    EXPECT_TRUE(capture.hasWarning("ZkTriangleMesh::clone(): cloning of a deformable ZkTriangleMesh is not "
                                   "implemented, it will be shared.\n"));
    EXPECT_EQ(deformable.getOptions(), ZkTriangleMesh::kDeformable);
}

// An empty mesh cannot be built (fatal); after a returning handler it stays
// unbuilt, and since nothing holds it yet it drops its collision-module mesh:
// a collision geometry made of it has no model. A mesh whose caller-owned
// vertex became NaN is refused by the collision module the same way. Counts
// of 0 and below make a mesh of room 1; a count beyond what a mesh can hold
// is the out-of-memory fatal error.
TEST_F(TriangleMeshShape, MeshesThatCannotBeBuiltStayUnbuiltWithoutModels)
{
    Capture capture;
    {
        ZkTriangleMesh *empty = new ZkTriangleMesh(0);
        EXPECT_FALSE(empty->build());
        EXPECT_TRUE(capture.hasFatal("ZkTriangleMesh::build: Can't build the mesh.\n"));
        EXPECT_FALSE(empty->isBuilt());
        EXPECT_EQ(empty->getLokcGeometry(), nullptr);
        Zk::ZkCollisionGeometry *cg = new Zk::ZkCollisionGeometry(empty);
        EXPECT_EQ(cg->getLokcModel(), nullptr);
        delete cg; // and the mesh with its last reference
    }
    {
        double v[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        ZkTriangleMesh mesh(-5);
        EXPECT_EQ(mesh.addTriangle(v[0], v[1], v[2]), 1);
        v[1][2] = std::nan("");
        capture.fatals.clear();
        EXPECT_FALSE(mesh.build());
        EXPECT_EQ(capture.fatals.size(), 1u);
        EXPECT_FALSE(mesh.isBuilt());
    }
    capture.fatals.clear();
    ZkTriangleMesh huge(INT_MAX);
    EXPECT_TRUE(capture.hasFatal("ZkTriangleMesh::ZkTriangleMesh: out of memory\n"));
    EXPECT_EQ(huge.getLokcGeometry(), nullptr);
    EXPECT_FALSE(huge.build());
}

// Triangles by pointer into a vertex array the mesh then owns.
TEST_F(TriangleMeshShape, VertexArrayOwnedByTheMesh)
{
    Capture capture;
    double *xyz = static_cast<double *>(ZkMemory::create(4 * 3 * sizeof(double)));
    const double corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    std::copy(corners, corners + 12, xyz);
    ZkTriangleMesh mesh(2);
    mesh.setVertexArray(xyz, 4);
    mesh.takeVertexOwnership();
    EXPECT_EQ(mesh.addTriangle(xyz, xyz + 3, xyz + 6), 1);
    EXPECT_EQ(mesh.addMergedTriangle(xyz, xyz + 6, xyz + 9, 0.5), 1);
    double outside[3] = {0, 0, 1};
    EXPECT_EQ(mesh.addTriangle(xyz, xyz + 3, outside), 0);
    ASSERT_TRUE(mesh.build());
    double *array = nullptr;
    int count = 0;
    mesh.getVertexArray(&array, &count);
    EXPECT_EQ(array, xyz);
    EXPECT_EQ(count, 4);
    int n[3];
    mesh.getAdjacentTriangleIndices(0, &n[0], &n[1], &n[2]);
    EXPECT_EQ(n[2], 1);
    double *a, *b, *c;
    mesh.getTriangleVertexPtrs(1, &a, &b, &c);
    EXPECT_EQ(c, xyz + 9);
}

// The collision module's tree and thresholds, reached through the shape.
TEST_F(TriangleMeshShape, ForwardsToTheCollisionModulesMesh)
{
    ZkTriangleMesh mesh(12, ZkTriangleMesh::kDeformable);
    addCube(mesh);
    mesh.setOBBSubtreeHeight(2);
    ASSERT_TRUE(mesh.build());
    double distance = 0, cosine = 0;
    mesh.getMeshMeshContactCullingThresholds(&distance, &cosine);
    EXPECT_NEAR(distance, 0.01 * std::sqrt(3.0), 1e-8);
    EXPECT_NEAR(cosine, 0.8, 1e-7);
    mesh.setMeshMeshContactCullingThresholds(0.2, 0.5);
    mesh.getMeshMeshContactCullingThresholds(&distance, &cosine);
    EXPECT_EQ(distance, 0.2);
    EXPECT_EQ(cosine, 0.5);
    double tm[4][4], ex, ey, ez;
    mesh.getOrientedBoundingBox(tm, &ex, &ey, &ez);
    EXPECT_NEAR(ex * ey * ez, 1, 1e-9);
    int lo = -1, hi = -1;
    mesh.getOBBDepth(&lo, &hi);
    EXPECT_GE(hi, lo);
    EXPECT_GT(hi, 0);

    // Moving the top face up by 1 and deforming refits the tree and the
    // normals the mesh data holds.
    Zk::ZkTriangleMeshData *data = mesh.getMeshData();
    for (unsigned t = 0; t < data->getTriangleCount(); ++t) {
        Zk::ZkVector3 *v[3];
        data->getTriangleVertexPointers(t, &v[0], &v[1], &v[2]);
        for (Zk::ZkVector3 *p : v)
            if ((*p)[2] == 1)
                (*p)[2] = 2;
    }
    mesh.deform();
    const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double lo3[3], hi3[3];
    mesh.getBoundingBox(identity, lo3, hi3);
    EXPECT_NEAR(hi3[2], 2, 1e-9);
    EXPECT_NEAR(lo3[2], -1, 1e-9);
    EXPECT_NEAR(mesh.getVolume(), 12, 1e-12);
    mesh.deformInBoundingBox(-2, -2, -2, 2, 2, 3);
    for (unsigned t = 0; t < 12; ++t)
        EXPECT_NEAR(data->getTriangleNormal(t).length(), 1, 1e-15);
}

bool fillSquare(ZkTriangleMesh *mesh, Zk::ZkNode, Zk::ZkTriangleSubscriber *)
{
    const double v[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    return mesh->addTriangleByVertexCopy(v[0], v[1], v[2]) && mesh->addTriangleByVertexCopy(v[0], v[2], v[3]);
}

void countCreation(Zk::ZkTriangleMeshData *data, Zk::ZkNode, Zk::ZkGeometry *, Zk::ZkTriangleSubscriber *)
{
    data->setTriangleAreaEpsilon(42);
}

// Scene-graph nodes reach meshes only through the registered functions.
TEST_F(TriangleMeshShape, NodesAreReadThroughTheRegisteredFunctions)
{
    Capture capture;
    EXPECT_EQ(ZkTriangleMesh::createFromNode(Zk::ZkNode(), ZkTriangleMesh::kNoOptions, nullptr), nullptr);
    EXPECT_TRUE(capture.hasWarning("ZkTriangleMesh::createFromNode: the given node can't be a null pointer.\n"));
    int hostNode = 0;
    const Zk::ZkNode node(&hostNode);
    EXPECT_EQ(ZkTriangleMesh::createFromNode(node, ZkTriangleMesh::kNoOptions, nullptr), nullptr);
    EXPECT_TRUE(capture.hasWarning("No ZkTriangleMesh initialisation function was registered. Use "
                                   "ZkTriangleMesh::registerInitFromNodeFn()\n"));
    EXPECT_TRUE(capture.hasWarning("ZkTriangleMesh::initFromNode: an error occurred while trying to create "
                                   "triangle mesh.\n"));
    EXPECT_FALSE(ZkTriangleMesh::registerInitFromNodeFn(nullptr));
    ASSERT_TRUE(ZkTriangleMesh::registerInitFromNodeFn(fillSquare));
    ZkTriangleMesh *mesh = ZkTriangleMesh::createFromNode(node, ZkTriangleMesh::kNoOptions, nullptr);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->isBuilt());
    EXPECT_EQ(mesh->getTriangleCount(), 2);
    EXPECT_TRUE(mesh->getNode() == node);
    EXPECT_FALSE(mesh->initFromNode(node, nullptr));
    mesh->ref();
    mesh->unref();

    Zk::ZkTriangleMeshData data;
    data.createFromNode(node, nullptr, nullptr);
    EXPECT_EQ(data.getTriangleAreaEpsilon(), 1e-14);
    Zk::ZkTriangleMeshData::registerCreationFn(countCreation);
    data.createFromNode(node, nullptr, nullptr);
    EXPECT_EQ(data.getTriangleAreaEpsilon(), 42);
    Zk::ZkTriangleMeshData::registerCreationFn(nullptr);
}

// A file that does not open warns, then the empty mesh's build is fatal.
TEST_F(TriangleMeshShape, FileConstructorOfAMissingFileWarnsThenFailsToBuild)
{
    Capture capture;
    const std::string missing = tempPath("missing.obj");
    ZkTriangleMesh mesh(missing.c_str(), 1, false, 0, false);
    EXPECT_TRUE(capture.hasWarning("LokcuTriangleMeshCreateFromObj: Can not open file '" + missing + "'.\n"));
    EXPECT_TRUE(capture.hasFatal("ZkTriangleMesh::build: Can't build the mesh.\n"));
    EXPECT_FALSE(mesh.isBuilt());
    mesh.saveToFile(tempPath("never.obj").c_str(), false, 0);
    EXPECT_TRUE(capture.hasFatal("ZkTriangleMesh::saveToFile: Need to built before saving to file.\n"));
}

// A 1 m box of 1 kg dropped from 1 m onto a ground of two triangles (a 20 m
// square, z = 0) comes to rest on it like on a plane: within 3 s, at most
// 2e-3 m deep, without drifting sideways, and asleep.
TEST(TriangleMeshGround, BoxDroppedOnTwoTrianglesComesToRest)
{
    acceptance::MessageCount messages;
    acceptance::Scene s;
    ZkTriangleMesh *ground = new ZkTriangleMesh(2);
    double v[4][3] = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
    ground->addTriangleByVertexCopy(v[0], v[1], v[2]);
    ground->addTriangleByVertexCopy(v[0], v[2], v[3]);
    ASSERT_TRUE(ground->build());
    Zk::ZkPart *floor = new Zk::ZkPart();
    floor->addGeometry(ground, nullptr, nullptr, 1);
    s.universe->addEntity(floor);
    Zk::ZkPart *box = s.box(1, 1, 0.3, -0.2, 1.5);

    double restedAt = -1;
    for (int n = 1; n <= 300; ++n) {
        s.step();
        if (restedAt < 0 && n > 10 && acceptance::speed(box) < 1e-3)
            restedAt = n * acceptance::kStep;
    }
    ASSERT_GT(restedAt, 0);
    EXPECT_LE(restedAt, 3.0);
    const double depth = 0.5 - box->getPosition()[2];
    EXPECT_GE(depth, -1e-3);
    EXPECT_LE(depth, 2e-3);
    EXPECT_NEAR(box->getPosition()[0], 0.3, 1e-6);
    EXPECT_NEAR(box->getPosition()[1], -0.2, 1e-6);
    EXPECT_FALSE(box->isDynamicsAwake());
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

} // namespace test_trianglemesh
