// Triangle meshes against triangle meshes.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "kcd/kcd_pair_contract.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/mesh/ixtrianglemeshtrianglemesh.h"
#include "kcd/src/mesh/meshmeshboxes.h"
#include "kcd/src/mesh/meshmeshleafcontacts.h"
#include "kcd/src/mesh/meshmeshplanarize.h"
#include "kcd/src/mesh/tritrioverlap.h"
#include "mesh_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_meshmeshpairs {

using kcdtest::Message;
using kcdtest::MessageCapture;
using kcdtest::ResultStorage;
using meshtest::Face;
using meshtest::Point;
using meshtest::TestMesh;

namespace {

// A floor of nx x ny unit squares in the plane z = 0 from (-nx/2, -ny/2), two
// triangles each, counter-clockwise seen from above (normal +z).
void floorGrid(int nx, int ny, std::vector<Point> &points, std::vector<Face> &faces)
{
    points.clear();
    faces.clear();
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            points.push_back({i - nx / 2.0, j - ny / 2.0, 0});
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
            faces.push_back({a, b, d});
            faces.push_back({a, d, c});
        }
}

// The unit cube centred at the origin, outward, without its top (z = 0.5)
// face: 10 triangles.
void openBox(std::vector<Point> &points, std::vector<Face> &faces)
{
    meshtest::boxSurface({-0.5, -0.5, -0.5}, {1, 1, 1}, points, faces);
    faces.erase(faces.begin() + 2, faces.begin() + 4);
}

// `n` small triangles far above everything else, appended.
void addFarTriangles(int n, std::vector<Point> &points, std::vector<Face> &faces)
{
    for (int k = 0; k < n; ++k)
        meshtest::addTriangle(points, faces, {3.0 * k, 0, 50}, {3.0 * k + 1, 0, 50}, {3.0 * k, 1, 50});
}

// Both meshes placed by their own transforms, the pair bound through the
// interaction table, and a request of the test's own.
class MeshMeshTest : public kcdtest::FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        ASSERT_EQ(LokcTriangleMeshRegisterType(), kLokcGeometryTriangleMesh);
        ASSERT_EQ(LokcTriangleMeshTriangleMeshRegister(), 1);
        kcdtest::identity(tmA);
        kcdtest::identity(tmB);
        LokcRequestInit(&request);
    }
    void TearDown() override
    {
        unbind();
        FrameworkTest::TearDown();
    }
    void unbind()
    {
        if (modelA) {
            LokcGoodbye(&pair);
            LokcModelDestroy(modelA);
            LokcModelDestroy(modelB);
        }
        modelA = modelB = nullptr;
    }
    // Models for the two meshes as they are (built or not).
    void bind()
    {
        unbind();
        modelA = LokcModelCreate(a.geometry);
        modelB = LokcModelCreate(b.geometry);
        LokcModelSetTransformPtr(modelA, tmA);
        LokcModelSetTransformPtr(modelB, tmB);
        LokcModelPairInit(&pair, modelA, modelB);
        LokcModelPairSetRequest(&pair, &request);
        LokcHello(&pair);
    }
    void build(const std::vector<Point> &pa, const std::vector<Face> &fa, const std::vector<Point> &pb,
               const std::vector<Face> &fb, int options = 0, int subtreeHeight = -1)
    {
        unbind();
        a.assign(pa, fa);
        b.assign(pb, fb);
        ASSERT_EQ(a.build(options, subtreeHeight), 1);
        ASSERT_EQ(b.build(options, subtreeHeight), 1);
        bind();
    }
    int intersect(LokcIntersectResult &result)
    {
        EXPECT_EQ(LokcIntersect(&pair, &result), 1);
        return result.touch;
    }
    const lsTransform &TA() const { return *lsTransformFromMatrix(tmA); }
    const lsTransform &TB() const { return *lsTransformFromMatrix(tmB); }

    // Corners of triangle t of a mesh in the world.
    static void worldTriangle(const TestMesh &m, const lsTransform &T, int t, lsVec3 v[3])
    {
        for (int k = 0; k < 3; ++k)
            T.transformPoint(m.points[m.faces[t][k]], v[k]);
    }
    // Every pair of triangles, in the world: the first overlap found by
    // TriTriOverlap (or TriTriIntersection) answers.
    bool bruteForceOverlap(bool intersection) const
    {
        for (int s = 0; s < a.count(); ++s) {
            lsVec3 va[3];
            worldTriangle(a, TA(), s, va);
            for (int t = 0; t < b.count(); ++t) {
                lsVec3 vb[3];
                worldTriangle(b, TB(), t, vb);
                if (pairMeets(va, vb, intersection))
                    return true;
            }
        }
        return false;
    }
    static bool pairMeets(const lsVec3 va[3], const lsVec3 vb[3], bool intersection)
    {
        if (!intersection)
            return TriTriOverlap(&va[0].x, &va[1].x, &va[2].x, &vb[0].x, &vb[1].x, &vb[2].x) != 0;
        KaReal points[6][3];
        int count = 0;
        return TriTriIntersection(&va[0].x, &va[1].x, &va[2].x, &vb[0].x, &vb[1].x, &vb[2].x, points, &count) != 0;
    }

    TestMesh a, b;
    KaMatrix4 tmA, tmB;
    LokcModel *modelA = nullptr, *modelB = nullptr;
    LokcModelPair pair;
    LokcRequest request;
};

// The open box (10 triangles, plus `far` far-away ones) tilted by 0.1 rad
// about (1, 1, 0) / sqrt 2, its lowest corner about 0.1 below a floor of
// nx x 5 squares (less `drop` of its last triangles).
struct SunkBox {
    std::vector<Point> boxPoints, floorPoints;
    std::vector<Face> boxFaces, floorFaces;
    SunkBox(int far, int nx, int drop)
    {
        openBox(boxPoints, boxFaces);
        addFarTriangles(far, boxPoints, boxFaces);
        floorGrid(nx, 5, floorPoints, floorFaces);
        floorFaces.resize(floorFaces.size() - drop);
    }
    static void place(KaMatrix4 tm)
    {
        const double s = std::sqrt(0.5);
        kcdtest::rotationAbout(tm, s, s, 0, 0.1, 0.2, 0.3, 0.45);
    }
};

} // namespace

TEST(MeshMeshSmall, SmallWhenTheCountsSumBelow120AndOneIsBelow20)
{
    const struct {
        int a, b;
        bool small;
    } cases[] = {{10, 100, true}, {100, 10, true}, {19, 100, true}, {20, 99, false},
                 {19, 101, false}, {1, 1, true}, {50, 50, false}};
    for (const auto &c : cases)
        EXPECT_EQ(meshMeshIsSmall(c.a, c.b), c.small) << c.a << " + " << c.b;
}

TEST_F(MeshMeshTest, UnbuiltMeshesAreEachReportedAndGiveNoTouch)
{
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::boxSurface({0, 0, 0}, {1, 1, 1}, points, faces);
    const struct {
        bool builtA, builtB;
    } cases[] = {{false, true}, {true, false}, {false, false}};
    for (const auto &c : cases) {
        unbind();
        a.assign(points, faces);
        b.assign(points, faces);
        // Triangles added one by one leave a mesh without normals: not built.
        if (c.builtA)
            ASSERT_EQ(a.build(), 1);
        else
            ASSERT_EQ(a.add(12), 12);
        if (c.builtB)
            ASSERT_EQ(b.build(), 1);
        else
            ASSERT_EQ(b.add(12), 12);
        bind();
        ResultStorage storage(8);
        storage.result.contactCount = 5; // stale
        MessageCapture capture;
        EXPECT_EQ(intersect(storage.result), 0);
        EXPECT_EQ(storage.result.contactCount, 0);
        EXPECT_EQ(capture.count(Message::kFatal), static_cast<size_t>(!c.builtA + !c.builtB));
        for (const Message &m : capture.all())
            EXPECT_NE(m.text.find("TriangleMesh is not built"), std::string::npos) << m.text;
    }
}

TEST_F(MeshMeshTest, CapacityZeroAnswersOnlyWhetherTheMeshesTouch)
{
    SunkBox scene(0, 10, 0);
    SunkBox::place(tmA);
    build(scene.boxPoints, scene.boxFaces, scene.floorPoints, scene.floorFaces);
    for (double lift : {0.0, 0.2}) { // sunk; then 0.1 above the floor
        tmA[14] = 0.45 + lift;
        LokcContact untouched;
        untouched.separation = 7;
        LokcIntersectResult result = {};
        result.contacts = &untouched;
        result.contactMaxCount = 0;
        result.normal.set(3, 3, 3);
        EXPECT_EQ(intersect(result), lift == 0 ? 1 : 0);
        EXPECT_EQ(result.contactCount, 0);
        EXPECT_EQ(result.groupCount, 0);
        EXPECT_EQ(untouched.separation, 7);
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair, result));
    }
}

TEST_F(MeshMeshTest, SmallMeshesShareTheNormalAndSeparationOfTheirContactPlane)
{
    // 10 + 100 triangles: small. The contacts lie in the floor's plane, so
    // their plane's normal is +z; the probe through their mean point
    // measures how deep the box's bottom lies below it.
    SunkBox scene(0, 10, 0);
    SunkBox::place(tmA);
    build(scene.boxPoints, scene.boxFaces, scene.floorPoints, scene.floorFaces);
    request.contactMaxCount = 12;
    ResultStorage storage(12);
    ASSERT_EQ(intersect(storage.result), 1);
    const LokcIntersectResult &r = storage.result;
    ASSERT_GE(r.contactCount, 3);
    ASSERT_LE(r.contactCount, 4);
    lsVec3 mean(0, 0, 0);
    for (int i = 0; i < r.contactCount; ++i) {
        EXPECT_NEAR((r.contacts[i].normal - lsVec3(0, 0, 1)).norm(), 0, 1e-12);
        EXPECT_EQ(r.contacts[i].separation, r.contacts[0].separation);
        EXPECT_NEAR(r.contacts[i].position.z, 0, 1e-12);
        mean += r.contacts[i].position;
    }
    mean /= r.contactCount;
    // Where the vertical line down from mean + 0.1 z leaves the box (half
    // extents 0.5, open at the top only): the first slab it leaves.
    lsVec3 start, down;
    TA().inverseTransformPoint(mean + lsVec3(0, 0, 0.1), start);
    TA().inverseRotate(lsVec3(0, 0, -1), down);
    KaReal exit = 1e300;
    for (int i = 0; i < 3; ++i)
        if (down[i] != 0)
            exit = std::min(exit, ((down[i] > 0 ? 0.5 : -0.5) - start[i]) / down[i]);
    const KaReal zExit = 0.1 - exit;
    // -(dA + dB - 0.2f) with dA = 0.1 - zExit and dB = 0.1.
    EXPECT_NEAR(r.contacts[0].separation, zExit - (0.2 - static_cast<KaReal>(0.2f)), 1e-12);
    EXPECT_LT(r.contacts[0].separation, -0.01);
    EXPECT_NEAR((r.normal - lsVec3(0, 0, 1)).norm(), 0, 1e-12);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair, r));
}

// Three or more contacts of two small meshes on one line span no plane: they
// keep their own triangle-pair normals (made unit) and separations, and the
// pair touches. The result used to be cleared, so that meshes overlapping
// along an edge reported no touch.
TEST(MeshMeshSmall, CollinearContactsKeepTheirOwnNormals)
{
    LokcContact contacts[3];
    for (int i = 0; i < 3; ++i) {
        contacts[i] = LokcContact{};
        contacts[i].position = lsVec3(0.1 * i, 0.2 * i, 0.3);
        contacts[i].normal = lsVec3(0, 0, 2.0 + i);
        contacts[i].separation = -0.01 * (i + 1);
    }
    LokcIntersectResult result = {};
    result.contacts = contacts;
    result.contactMaxCount = 3;
    result.contactCount = 3;
    lsTransform identity;
    identity.setIdentity();
    EXPECT_EQ(planarizeSmallMeshContacts(&result, nullptr, nullptr, identity, identity), 1);
    ASSERT_EQ(result.contactCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(contacts[i].normal.z, 1, 1e-15);
        EXPECT_EQ(contacts[i].separation, -0.01 * (i + 1));
    }
}

TEST_F(MeshMeshTest, TwentyAndNinetyNineTrianglesKeepEachPairsOwnContacts)
{
    SunkBox scene(10, 10, 1); // 20 + 99: not small
    SunkBox::place(tmA);
    build(scene.boxPoints, scene.boxFaces, scene.floorPoints, scene.floorFaces);
    request.contactMaxCount = 12;
    ResultStorage storage(12);
    ASSERT_EQ(intersect(storage.result), 1);
    const LokcIntersectResult &r = storage.result;
    ASSERT_GE(r.contactCount, 5); // more than a small pair keeps
    std::set<KaReal> separations;
    for (int i = 0; i < r.contactCount; ++i) {
        const LokcContact &c = r.contacts[i];
        separations.insert(c.separation);
        EXPECT_LE(c.separation, 0);
        // The indices name a pair of triangles that meet.
        ASSERT_GE(c.index1, 0);
        ASSERT_LT(c.index1, 10);
        ASSERT_GE(c.index2, 0);
        ASSERT_LT(c.index2, 99);
        lsVec3 va[3], vb[3];
        worldTriangle(a, TA(), c.index1, va);
        worldTriangle(b, TB(), c.index2, vb);
        EXPECT_TRUE(pairMeets(va, vb, true)) << i;
        EXPECT_EQ(c.dims, 0);
    }
    EXPECT_GT(separations.size(), 1u);
    EXPECT_NEAR((r.normal - r.contacts[0].normal).norm(), 0, 0);
    kcdtest::ContractOptions options;
    options.checkNormalSide = false; // the side walls' contacts take the walls' normals
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair, r, options));
}

TEST_F(MeshMeshTest, CoplanarOverlapGivesSeparationZeroAndBsNormal)
{
    // Two floors of 50 triangles in one plane, A facing down onto B, A moved
    // by a quarter square in the plane: every meeting pair is coplanar.
    std::vector<Point> pa, pb;
    std::vector<Face> fa, fb;
    floorGrid(5, 5, pa, fa);
    for (Face &f : fa)
        std::swap(f[1], f[2]);
    floorGrid(5, 5, pb, fb);
    kcdtest::rotationAbout(tmA, 0, 0, 1, 0, 0.25, 0.25, 0);
    build(pa, fa, pb, fb);
    request.contactMaxCount = 12;
    ResultStorage storage(12);
    ASSERT_EQ(intersect(storage.result), 1);
    const LokcIntersectResult &r = storage.result;
    ASSERT_GT(r.contactCount, 3);
    for (int i = 0; i < r.contactCount; ++i) {
        EXPECT_EQ(r.contacts[i].separation, 0) << i;
        EXPECT_NEAR((r.contacts[i].normal - lsVec3(0, 0, 1)).norm(), 0, 1e-15) << i;
        EXPECT_EQ(r.contacts[i].position.z, 0) << i;
    }
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair, r));
}

// ---- Leaf pairs ----

// Two single triangles (leaves of their own one-leaf trees) meeting as the
// test places them; the result is filled directly by the leaf function.
class LeafPairTest : public MeshMeshTest {
protected:
    void triangles(const std::vector<Point> &pa, const std::vector<Point> &pb)
    {
        build(pa, {{0, 1, 2}}, pb, {{0, 1, 2}});
        settings.maxCount = 12;
        settings.mergeDistanceSquared = 0;
        settings.normalThreshold = 0.8;
    }
    int leafPair(LokcIntersectResult &result, bool small = false)
    {
        LokcIntersectResultClear(&result);
        const BVNode *leafA = a.tree()->root(), *leafB = b.tree()->root();
        return small ? leafPairContactsSmall(&result, settings, leafA, a.mesh(), TA(), leafB, b.mesh(), TB())
                     : leafPairContacts(&result, settings, leafA, a.mesh(), TA(), leafB, b.mesh(), TB());
    }
    LokcTriangleMeshContactReduction settings;
};

TEST_F(LeafPairTest, CornerThroughTheFaceIsMeasuredAlongBsNormal)
{
    // A's lowest corner 0.1 below B's face (the plane z = 0), inside it.
    triangles({{0, 0, -0.1}, {1, 0, 1}, {0, 1, 1}}, {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}});
    ResultStorage storage(8);
    ASSERT_EQ(leafPair(storage.result), 1);
    ASSERT_EQ(storage.result.contactCount, 2);
    for (int i = 0; i < 2; ++i) {
        const LokcContact &c = storage.result.contacts[i];
        EXPECT_NEAR(c.separation, -0.1, 1e-12);
        EXPECT_NEAR((c.normal - lsVec3(0, 0, 1)).norm(), 0, 1e-15);
        EXPECT_NEAR(c.position.z, 0, 1e-12);
        EXPECT_EQ(c.index1, 0);
        EXPECT_EQ(c.index2, 0);
    }
}

TEST_F(LeafPairTest, EdgeCrossingTakesTheAreaWeightedNormalOrBsWhenTheyOppose)
{
    // Crossing like chain links on the line x = 1, y = 0: A (plane y = 0,
    // area 2) spans z in [0, 5/3] there, B (plane x = 1, area 4) z in
    // [1, 53/13].
    const std::vector<Point> pa = {{0, 0, 0}, {0.8, 0, 2}, {2, 0, 0}};   // normal +y
    const std::vector<Point> pb = {{1, -1, 1}, {1, 1, 1}, {1, 0.3, 5}}; // normal +x
    triangles(pa, pb);
    struct Case {
        lsVec3 storedNormalA;
        lsVec3 expected;
    };
    const Case cases[] = {
        {lsVec3(0, 1, 0), lsVec3(4, 2, 0) * (1 / std::sqrt(20.0))}, // aB nB + aA nA
        {lsVec3(-1, 0, 0), lsVec3(1, 0, 0)},                        // opposite: B's normal
    };
    for (const Case &c : cases) {
        a.normals[0] = c.storedNormalA;
        ResultStorage storage(8);
        ASSERT_EQ(leafPair(storage.result), 1);
        ASSERT_EQ(storage.result.contactCount, 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_NEAR((storage.result.contacts[i].normal - c.expected).norm(), 0, 1e-15);
    }
}

TEST_F(LeafPairTest, CoplanarPairGivesItsPolygonWithBsNormalAndNoDepth)
{
    // Identical triangles in the plane z = 0, A facing down: 3 corners.
    triangles({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    for (bool small : {false, true}) {
        ResultStorage storage(8);
        ASSERT_EQ(leafPair(storage.result, small), 1);
        ASSERT_EQ(storage.result.contactCount, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(storage.result.contacts[i].separation, 0);
            EXPECT_NEAR((storage.result.contacts[i].normal - lsVec3(0, 0, 1)).norm(), 0, 1e-15);
        }
    }
}

TEST_F(LeafPairTest, EdgeDataRefuseNormalsTheNeighbourWouldCarry)
{
    // A pierces B's face; A's edge 1 (corner 1 -> corner 2) lies along x,
    // with a flat neighbour (cosine 1, sine 0). The normal +z gives
    // unit(edge) . (nA x -z) = 1 > 0.4 at that edge: refused. The small
    // meshes' leaf function admits everything.
    triangles({{0.5, 0.2, 1}, {0, 0, -0.5}, {1, 0, -0.5}}, {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}});
    a.halfEdges[1].edgeCosine = 1;
    a.halfEdges[1].edgeSine = 0;
    ResultStorage storage(8);
    EXPECT_EQ(leafPair(storage.result), 0);
    EXPECT_EQ(leafPair(storage.result, true), 1);
    a.halfEdges[1].edgeCosine = -2; // nothing known: admitted
    EXPECT_EQ(leafPair(storage.result), 1);
}

TEST_F(LeafPairTest, ContactsStopAtTheResultsCapacity)
{
    triangles({{0, 0, -0.1}, {1, 0, 1}, {0, 1, 1}}, {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}});
    ResultStorage storage(1);
    ASSERT_EQ(leafPair(storage.result), 1);
    EXPECT_EQ(storage.result.contactCount, 1);
}

// ---- Boxes ----

TEST(MeshMeshBoxes, SeparatingAxesInTheirOrder)
{
    // Unit cubes (half extents 1); B moved and turned as each case says.
    BVBox unit;
    for (int i = 0; i < 3; ++i)
        unit.extents[i] = 1;
    unit.frame[0].set(1, 0, 0);
    unit.frame[1].set(0, 1, 0);
    unit.frame[2].set(0, 0, 1);
    unit.frame[3].set(0, 0, 0);
    const double s = std::sqrt(0.5);
    const struct {
        double ax, ay, az, angle; // B's turn
        double x, y, z;           // B's place
        int expected;
    } cases[] = {
        {1, 0, 0, 0, 0, 0, 2.5, 3},               // along a2
        {1, 0, 0, 0, 0, 2.5, 0, 2},               // along a1
        {1, 0, 0, 0, 2.5, 0, 0, 1},               // along a0
        {0, 0, 1, M_PI / 4, 2.5, 0, 0, 1},        // a0 still first of A's axes
        {0, 0, 1, M_PI / 4, 1 + 2 * s - 1e-3, 0, 0, 0}, // B's edge just through A's face
        {0, 0, 1, 0, 5, 5, 5, 16},                      // spheres apart
        {0, 0, 1, 0, 0, 0, 2 + 5e-7, 0},                // apart by less than the slack
        {0, 0, 1, 0, 0, 0, 2 + 2e-6, 3},                // apart by more
    };
    for (const auto &c : cases) {
        KaMatrix4 ta, tb;
        kcdtest::identity(ta);
        kcdtest::rotationAbout(tb, c.ax, c.ay, c.az, c.angle, c.x, c.y, c.z);
        const int code = obbSeparated(unit, *lsTransformFromMatrix(ta), unit, *lsTransformFromMatrix(tb));
        EXPECT_EQ(code, c.expected) << c.x << " " << c.y << " " << c.z;
    }
    // Edge against edge: A turned 45 degrees about x, B about y, B above A
    // by their two edges' heights (sqrt 2 each) and 0.01: only x cross y
    // (a0 x b1, 8) separates them.
    KaMatrix4 ta, tb;
    kcdtest::rotationAbout(ta, 1, 0, 0, M_PI / 4);
    kcdtest::rotationAbout(tb, 0, 1, 0, M_PI / 4, 0, 0, 2 * std::sqrt(2.0) + 0.01);
    EXPECT_EQ(obbSeparated(unit, *lsTransformFromMatrix(ta), unit, *lsTransformFromMatrix(tb)), 8);
}

// ---- The trees lose nothing ----

TEST_F(MeshMeshTest, TouchAndContactsAgreeWithEveryPairOfTriangles)
{
    // Random soups (40 and 50 triangles, not small) turned and placed at
    // random around each other; the touch-only walk must agree with
    // TriTriOverlap over all pairs, the contact walk with TriTriIntersection,
    // for ordinary, deformable and axis-aligned trees. (The leaves of an
    // axis-aligned tree are boxes of three extents, not flat fitted boxes:
    // their tests keep the third extent, or triangles would be lost.)
    std::mt19937 rng(39);
    std::uniform_real_distribution<KaReal> unit(-1, 1), angle(0, M_PI);
    auto soup = [&](int n, KaReal size, std::vector<Point> &points, std::vector<Face> &faces) {
        points.clear();
        faces.clear();
        for (int t = 0; t < n; ++t) {
            const Point c = {1.5 * unit(rng), 1.5 * unit(rng), 1.5 * unit(rng)};
            Point v[3];
            for (Point &p : v)
                p = {c[0] + size * unit(rng), c[1] + size * unit(rng), c[2] + size * unit(rng)};
            meshtest::addTriangle(points, faces, v[0], v[1], v[2]);
        }
    };
    const struct {
        int options, subtreeHeight;
    } trees[] = {{0, -1}, {kLokcTriangleMeshDeformable, -1}, {0, 0}};
#ifdef ZK_DEBUG
    const int placements = 25;
#else
    const int placements = 60;
#endif
    int touching = 0, total = 0;
    for (const auto &tree : trees) {
        std::vector<Point> pa, pb;
        std::vector<Face> fa, fb;
        soup(40, 0.4, pa, fa);
        soup(50, 0.3, pb, fb);
        build(pa, fa, pb, fb, tree.options, tree.subtreeHeight);
        for (int k = 0; k < placements; ++k) {
            lsVec3 axis(unit(rng), unit(rng), unit(rng));
            axis.normalize();
            kcdtest::rotationAbout(tmA, axis.x, axis.y, axis.z, angle(rng), 2.5 * unit(rng), 2.5 * unit(rng),
                                   2.5 * unit(rng));
            const bool overlap = bruteForceOverlap(false);
            const bool meets = bruteForceOverlap(true);
            LokcContact none;
            LokcIntersectResult touchOnly = {};
            touchOnly.contacts = &none;
            EXPECT_EQ(intersect(touchOnly), overlap ? 1 : 0) << "placement " << k;
            ResultStorage storage(8);
            EXPECT_EQ(intersect(storage.result), meets ? 1 : 0) << "placement " << k;
            kcdtest::ContractOptions options;
            options.checkNormalSide = false; // soups meet at any angle
            EXPECT_TRUE(kcdtest::CheckPairContract(&pair, storage.result, options));
            touching += overlap;
            ++total;
        }
    }
    // Both answers were asked for often enough to mean something.
    EXPECT_GT(touching, total / 5);
    EXPECT_LT(touching, total - total / 5);
}

TEST_F(MeshMeshTest, TreesDeeperThanTheWalksOwnStackBorrowOneBlockForTheCall)
{
    // A tree about as deep as its 140 triangles (x from 1 to 2.5^139); B one
    // triangle in the plane y = x / 20, which crosses every triangle of A, so
    // that the contact walk reaches every leaf; then B moved far below.
    std::vector<Point> pa, pb;
    std::vector<Face> fa, fb;
    meshtest::skewedSoup(140, pa, fa);
    pb = {{0.5, 0.025, -1}, {2e56, 1e55, -1}, {0.5, 0.025, 2e56}};
    fb = {{0, 1, 2}};
    build(pa, fa, pb, fb);
    ASSERT_GT(a.tree()->getHeight(), 126);
    for (double shift : {0.0, -1e58}) {
        tmB[14] = shift;
        kcdtest::CountingHooks hooks;
        LokcContact none;
        LokcIntersectResult touchOnly = {};
        touchOnly.contacts = &none;
        EXPECT_EQ(intersect(touchOnly), shift == 0 ? 1 : 0);
        ResultStorage storage(4);
        EXPECT_EQ(intersect(storage.result), shift == 0 ? 1 : 0);
        EXPECT_EQ(hooks.allocations(), 2); // one block for each call
        EXPECT_EQ(hooks.live(), 0);
    }
    // Without the block the walk reports it and finds nothing.
    tmB[14] = 0;
    kcdtest::CountingHooks hooks;
    hooks.failFrom(1);
    MessageCapture capture;
    ResultStorage storage(4);
    EXPECT_EQ(intersect(storage.result), 0);
    EXPECT_EQ(storage.result.contactCount, 0);
    EXPECT_EQ(capture.count(Message::kFatal), 1u);
}

} // namespace test_meshmeshpairs
