#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "acceptance/acceptance_scene.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkconvexmesh.h"
#include "api/collision/zkgenerictrianglesubscriber.h"
#include "api_collision/bridge_scene.h"

namespace test_convexmesh {

namespace {

using namespace Zk;
using bridge_scene::Messages;

#ifdef ZK_DEBUG
const bool kDebug = true;
#else
const bool kDebug = false;
#endif

std::string tempPath(const std::string &stem) { return "/tmp/zk_apiconvex_" + std::to_string(getpid()) + "_" + stem; }

const double kTetrahedron[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// A box of sides 1.2 x 0.8 x 0.5 (m) centred on the origin, at coordinates
// that "%g" does not write exactly.
void boxCorners(double out[8][3], double sx = 1.2345678, double sy = 0.8765432, double sz = 0.5123456)
{
    for (int k = 0; k < 8; ++k) {
        out[k][0] = (k & 1 ? 0.5 : -0.5) * sx;
        out[k][1] = (k & 2 ? 0.5 : -0.5) * sy;
        out[k][2] = (k & 4 ? 0.5 : -0.5) * sz;
    }
}

class ConvexMeshTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ZkFrame::instance(); }
    static void TearDownTestSuite() { ZkFrame::release(); }
};

TEST_F(ConvexMeshTest, TetrahedronHasFourOutwardFacesAndThreePointsWarnTwice)
{
    Messages messages;
    ZkConvexMesh three(kTetrahedron, 3, 0);
    EXPECT_EQ(three.getLokcGeometry(), nullptr);
    EXPECT_FALSE(three.isOfType(301));
    ASSERT_EQ(messages.warnings.size(), 2u);
    EXPECT_EQ(messages.warnings[0], "ZkConvexMesh::initFromVertices: vertexCount needs to be larger than 3\n");
    EXPECT_EQ(messages.warnings[1],
              "ZkConvexMesh::ZkConvexMesh: an error occurred while trying to create convex mesh.\n");
    EXPECT_EQ(three.getPolygonCount(), 0);
    EXPECT_EQ(three.getFatnessRadius(), 0);

    ZkConvexMesh tetra(kTetrahedron, 4, 0.05);
    ASSERT_TRUE(tetra.isOfType(301));
    EXPECT_STREQ(tetra.getClassName(), "ZkConvexMesh");
    EXPECT_EQ(tetra.clone(), &tetra);
    EXPECT_EQ(tetra.getFatnessRadius(), 0.05);
    EXPECT_NEAR(tetra.getVolume(), 1.0 / 6.0, 1e-12);
    ASSERT_EQ(tetra.getPolygonCount(), 4);
    const double centroid[3] = {0.25, 0.25, 0.25};
    for (int f = 0; f < 4; ++f) {
        ASSERT_EQ(tetra.getPolygonVertexCount(f), 3);
        double n[3], c[3], v[3], mean[3] = {0, 0, 0};
        tetra.getPolygonNormal(f, n);
        tetra.getPolygonCenter(f, c);
        for (int k = 0; k < 3; ++k) {
            tetra.getPolygonVertex(f, k, v);
            const double *p = tetra.getPolygonVertexPtr(f, k);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(p[i], v[i]);
                mean[i] += v[i] / 3;
            }
        }
        double outward = 0, len = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(c[i], mean[i], 1e-15);
            outward += n[i] * (c[i] - centroid[i]);
            len += n[i] * n[i];
        }
        EXPECT_GT(outward, 0);
        EXPECT_NEAR(len, 1, 1e-12);
    }
    EXPECT_EQ(messages.warnings.size(), 2u);
}

// Face and corner indices are checked: a fatal error in the debug
// configuration, a warning in release, and a harmless answer.
TEST_F(ConvexMeshTest, BadPolygonIndicesAreReportedAndAnswerZero)
{
    ZkConvexMesh tetra(kTetrahedron, 4, 0);
    ZkConvexMesh empty;
    Messages messages;
    double out[3] = {7, 7, 7};
    EXPECT_EQ(tetra.getPolygonVertexCount(-1), 0);
    EXPECT_EQ(tetra.getPolygonVertexCount(4), 0);
    EXPECT_EQ(tetra.getPolygonVertexPtr(0, 3), nullptr);
    EXPECT_EQ(tetra.getPolygonVertexPtr(0, -1), nullptr);
    tetra.getPolygonVertex(1 << 30, 0, out);
    EXPECT_EQ(out[0], 0);
    tetra.getPolygonCenter(4, out);
    empty.getPolygonNormal(0, out);
    EXPECT_EQ(out[2], 0);
    const auto &reports = kDebug ? messages.fatals : messages.warnings;
    EXPECT_EQ(reports.size(), 7u);
    EXPECT_EQ(Messages::count(reports, ": invalid index.\n"), 7);
}

// Each initialisation discards the previous hull first, so a failed one
// leaves the mesh empty; bad point sets give the collision module's warning.
TEST_F(ConvexMeshTest, FailedInitialisationsLeaveNoHull)
{
    double box[8][3];
    boxCorners(box);
    const double withNan[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, NAN, 0}, {0, 0, 1}};
    const double duplicates[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    const double flat[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    struct Case {
        const char *what;
        const double (*points)[3];
        int count;
        double fatness;
    } cases[] = {{"three points", kTetrahedron, 3, 0}, {"null points", nullptr, 4, 0},
                 {"NaN coordinate", withNan, 4, 0},  {"duplicates", duplicates, 5, 0},
                 {"one plane", flat, 4, 0},          {"negative fatness", kTetrahedron, 4, -1},
                 {"NaN fatness", kTetrahedron, 4, NAN}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZkConvexMesh mesh(box, 8, 0);
        ASSERT_NE(mesh.getLokcGeometry(), nullptr);
        EXPECT_NEAR(mesh.getVolume(), 1.2345678 * 0.8765432 * 0.5123456, 1e-12);
        Messages messages;
        EXPECT_FALSE(mesh.initFromVertices(c.points, c.count, c.fatness));
        EXPECT_EQ(mesh.getLokcGeometry(), nullptr);
        EXPECT_FALSE(messages.warnings.empty());
        EXPECT_TRUE(messages.fatals.empty());
    }
}

// A mesh that collision geometries use keeps its hull: their models read it.
TEST_F(ConvexMeshTest, MeshInUseRefusesToBeInitialisedAgain)
{
    auto *mesh = new ZkConvexMesh(kTetrahedron, 4, 0);
    auto *geometry = new ZkCollisionGeometry(mesh);
    LokcGeometry *hull = mesh->getLokcGeometry();
    ASSERT_NE(geometry->getLokcModel(), nullptr);
    Messages messages;
    EXPECT_FALSE(mesh->initFromVertices(kTetrahedron, 3, 0));
    EXPECT_FALSE(mesh->initFromObjFile("nowhere.obj", 1, 0));
    EXPECT_EQ(mesh->getLokcGeometry(), hull);
    EXPECT_EQ(Messages::count(messages.warnings, "the mesh is used by collision geometries"), 2);
    double lo[3], hi[3];
    const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    mesh->getBoundingBox(identity, lo, hi);
    EXPECT_NEAR(hi[0], 1, 1e-12);
    delete geometry; // the last reference: the mesh goes with it
}

// ---- Node function ----

// A scene-graph node of the test: a name and the points under it; the
// interface counts the references the library takes.
struct TestNode {
    std::string name;
    const double (*points)[3];
    int count;
};
class CountingInterface : public ZkNodeInterface {
public:
    int ref(ZkNode) override { return ++references; }
    int unref(ZkNode) override { return --references; }
    std::string getName(ZkNode node) override { return static_cast<TestNode *>(node.getNode())->name; }
    int references = 0;
};

int gLevelsAsked = 0;

// Builds the hull of the node's points through initFromVertices, asking
// the subscriber (when there is one) as a scene-graph walk would.
bool buildFromTestNode(ZkConvexMesh *mesh, ZkNode node, double fatness, ZkTriangleSubscriber *subscriber)
{
    if (subscriber && subscriber->getDesiredLevelOfDetail(node, ZkArray<ZkTriangleSubscriber::ChildLODNodeData>()) == 0)
        ++gLevelsAsked;
    const TestNode *n = static_cast<TestNode *>(node.getNode());
    return n && mesh->initFromVertices(n->points, n->count, fatness);
}

class NodeFunctionTest : public ConvexMeshTest {
protected:
    void SetUp() override
    {
        previousInterface = ZkGraphics::getNodeInterfaceInternal();
        ZkGraphics::getNodeInterfaceInternal() = &nodes;
        previousFn = ZkConvexMesh::getConvexMeshInitFromNodeFn();
    }
    void TearDown() override
    {
        ZkConvexMesh::getConvexMeshInitFromNodeFn() = previousFn;
        ZkGraphics::getNodeInterfaceInternal() = previousInterface;
    }
    CountingInterface nodes;
    ZkNodeInterface *previousInterface = nullptr;
    ZkConvexMeshInitFromNodeFn previousFn = nullptr;
};

TEST_F(NodeFunctionTest, WithoutARegisteredFunctionCreateFromNodeWarnsAndGivesNull)
{
    TestNode node{"hull", kTetrahedron, 4};
    Messages messages;
    EXPECT_EQ(ZkConvexMesh::createFromNode(ZkNode(&node), 0, nullptr), nullptr);
    EXPECT_EQ(Messages::count(messages.warnings,
                              "No ZkConvexMesh initialisation function was registered. Use "
                              "ZkConvexMesh::registerInitFromNodeFn() or "
                              "ZKCONVEXMESH_REGISTER_INIT_FROM_NODE_FUNCTION\n"),
              1);
    EXPECT_FALSE(ZkConvexMesh::registerInitFromNodeFn(nullptr));
    EXPECT_EQ(ZkConvexMesh::getConvexMeshInitFromNodeFn(), previousFn);
    EXPECT_EQ(nodes.references, 0);
}

TEST_F(NodeFunctionTest, RegisteredFunctionBuildsThroughInitFromVerticesAndTheMeshKeepsTheNode)
{
    ASSERT_TRUE(ZkConvexMesh::registerInitFromNodeFn(buildFromTestNode));
    TestNode node{"hull", kTetrahedron, 4};
    ZkConvexMesh *mesh = ZkConvexMesh::createFromNode(ZkNode(&node), 0, nullptr);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getPolygonCount(), 4);
    EXPECT_EQ(mesh->getNode(), ZkNode(&node));
    EXPECT_EQ(nodes.references, 1);

    // The subscriber passed may be the one the mesh holds and is about to
    // delete: it lives until the function returned.
    auto *held = new ZkGenericTriangleSubscriber;
    held->useMinimumLevelOfDetail();
    mesh->setGenericTriangleSubscriber(held);
    gLevelsAsked = 0;
    TestNode other{"other", kTetrahedron, 4};
    EXPECT_TRUE(mesh->initFromNode(ZkNode(&other), 0.01, held));
    EXPECT_EQ(gLevelsAsked, 1);
    EXPECT_EQ(mesh->getGenericTriangleSubscriber(), nullptr);
    EXPECT_EQ(mesh->getNode(), ZkNode(&other));
    EXPECT_EQ(mesh->getFatnessRadius(), 0.01);
    EXPECT_EQ(nodes.references, 1);

    // A node the function cannot build from: a warning, no hull, no node.
    Messages messages;
    TestNode bad{"bad", kTetrahedron, 3};
    EXPECT_FALSE(mesh->initFromNode(ZkNode(&bad), 0, nullptr));
    EXPECT_EQ(mesh->getLokcGeometry(), nullptr);
    EXPECT_TRUE(mesh->getNode().isNull());
    EXPECT_EQ(nodes.references, 0);
    EXPECT_EQ(Messages::count(messages.warnings, "ZkConvexMesh::initFromNode: "), 1);
    delete mesh;

    // The registration macro registers the function named.
    ZkConvexMesh::getConvexMeshInitFromNodeFn() = previousFn;
    {
        ZKCONVEXMESH_REGISTER_INIT_FROM_NODE_FUNCTION(buildFromTestNode);
        EXPECT_TRUE(zkConvexMeshInitFromNodeFnRegistered_buildFromTestNode);
    }
    EXPECT_EQ(ZkConvexMesh::getConvexMeshInitFromNodeFn(), &buildFromTestNode);
    ZkConvexMesh fromConstructor(ZkNode(&node), 0, nullptr);
    EXPECT_EQ(fromConstructor.getPolygonCount(), 4);
}

// ---- OBJ files ----

// The hull saved and read back: "%g" keeps about 6 significant digits, so
// every corner and the volume come back within 1e-5 relative.
TEST_F(ConvexMeshTest, SavedHullReadsBackWithinTheFormatsPrecision)
{
    double box[8][3];
    boxCorners(box);
    ZkConvexMesh mesh(box, 8, 0);
    const std::string path = tempPath("saved.obj");
    ASSERT_TRUE(mesh.saveToFile(path.c_str()));
    ZkConvexMesh back(path.c_str(), 1, 0);
    std::remove(path.c_str());
    ASSERT_NE(back.getLokcGeometry(), nullptr);
    EXPECT_NEAR(back.getVolume(), mesh.getVolume(), 1e-5 * mesh.getVolume());
    for (int f = 0; f < back.getPolygonCount(); ++f) {
        for (int k = 0; k < back.getPolygonVertexCount(f); ++k) {
            double v[3];
            back.getPolygonVertex(f, k, v);
            double nearest = 1e9;
            for (const auto &corner : box) {
                double worst = 0;
                for (int i = 0; i < 3; ++i)
                    worst = std::fmax(worst, std::fabs(v[i] - corner[i]) / std::fabs(corner[i]));
                nearest = std::fmin(nearest, worst);
            }
            EXPECT_LT(nearest, 1e-5);
        }
    }

    // A scale multiplies every coordinate read.
    ASSERT_TRUE(mesh.saveToFile(path.c_str()));
    ZkConvexMesh scaled(path.c_str(), 2, 0);
    std::remove(path.c_str());
    EXPECT_NEAR(scaled.getVolume(), 8 * mesh.getVolume(), 1e-4 * mesh.getVolume());
}

TEST_F(ConvexMeshTest, MissingOrMalformedFileWarnsAndLeavesNoHull)
{
    const std::string malformed = tempPath("malformed.obj");
    {
        std::ofstream out(malformed);
        out << "v 0 0 0\nv 1 0 0\nv 0 1\nv 0 0 1\nv 1 1 1\n";
    }
    struct Case {
        std::string path, warning;
    } cases[] = {{tempPath("missing.obj"), "LokcuConvexMeshCreateHullFromObj: Can not open file"},
                 {malformed, "LokcuConvexMeshCreateHullFromObj: Vertex incomplete."}};
    for (const Case &c : cases) {
        Messages messages;
        ZkConvexMesh mesh(c.path.c_str(), 1, 0);
        EXPECT_EQ(mesh.getLokcGeometry(), nullptr);
        EXPECT_EQ(Messages::count(messages.warnings, c.warning), 1) << c.path;
        EXPECT_EQ(Messages::count(messages.warnings, "ZkConvexMesh::ZkConvexMesh: an error occurred"), 1);
        EXPECT_FALSE(mesh.saveToFile(tempPath("never.obj").c_str()));
    }
    std::remove(malformed.c_str());
}

// ---- A convex part in a scene ----

// A box-shaped hull of 1.2 x 0.8 x 0.5 m dropped tilted onto a rough fixed
// box comes to rest on its largest face: its centre half the thickness above
// the ground (within the 2e-3 m of contact compliance and tolerance), its z
// axis vertical.
//
// On a ZkPlane it rests on its face too. The convex-plane contacts lie where
// the hull's edges cross the plane, all with the deepest vertex's separation
// plus 0.001, so the lowest corner may rest up to 1 mm (and the compliance's
// 0.3 mm) deep at zero separation: any tilt whose crossing points still reach
// under the centre of mass is at rest, up to 1.3e-3 / 0.4 = 3.3e-3 rad across
// the 0.4 m half width. A hull whose separation were taken at the middle of
// its lowest face rested 1.1e-2 to 3.7e-2 rad tilted from these drops.
TEST(ConvexMeshScene, ConvexPartSettlesOnAFace)
{
    // On the box the four corners of the resting face are contacts at their
    // own depths, micrometres apart: twelve rows with friction on the part's
    // six degrees of freedom, which the pivoting solver settles without
    // reaching its iteration limit (a warning in the debug configuration).
    const double drops[][3] = {{0.15, -0.1, 0.3}, {0.3, 0.2, -1}, {0.5, -0.4, 0.7}};
    for (const auto &drop : drops)
        for (bool plane : {false, true}) {
            SCOPED_TRACE(plane ? "on a plane" : "on a box");
            SCOPED_TRACE(drop[2]);
            acceptance::MessageCount messages;
            acceptance::Scene s;
            ZkMaterial *rough = s.material("rough", 0.5);
            if (plane)
                s.ground(rough);
            else
                s.wall(10, 10, 1, 0, 0, -0.5, rough);
            double box[8][3];
            boxCorners(box, 1.2, 0.8, 0.5);
            ZkPart *part = s.body(new ZkConvexMesh(box, 8, 0), 2, 0, 0, 0.8, rough);
            part->setOrientationEulerAngles(drop[0], drop[1], drop[2], ZkEulerAngles::kXYZs);
            s.step(acceptance::scaled(300, 200));
            const ZkTransform &tm = part->getTransform();
            const double tilt = std::acos(std::fmin(1.0, std::fabs(tm.getRow(2)[2])));
            std::printf("convex box %s: centre %.4f m up, tilt %.2e rad, speed %.1e m/s\n",
                        plane ? "on a plane" : "on a box", tm.getTranslation()[2], tilt, acceptance::speed(part));
            EXPECT_NEAR(tm.getTranslation()[2], 0.25, 2e-3);
            EXPECT_LT(tilt, plane ? 4e-3 : 1e-3);
            EXPECT_LT(acceptance::speed(part), 1e-3);
            EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
        }
}

} // namespace

} // namespace test_convexmesh
