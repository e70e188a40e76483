// Triangle meshes against planes, spheres, boxes, cylinders and capsules.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kcd/src/mesh/cxtrianglecontacts.h"
#include "kcd/src/mesh/meshnodetests.h"
#include "kcd/src/mesh/tritrioverlap.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd_mesh/mesh_pair_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_meshprimitivepairs {

using kcdtest::MessageCapture;
using kcdtest::ResultStorage;
using meshpair::MeshPairTest;
using meshpair::placeInMesh;
using meshtest::Face;
using meshtest::Point;

namespace {

enum Primitive { kPlane, kSphere, kBox, kCylinder, kCapsule };
const char *const kNames[] = {"plane", "sphere", "box", "cylinder", "capsule"};

LokcGeometry *makePrimitive(Primitive p)
{
    switch (p) {
    case kPlane:
        return LokcPlaneCreate();
    case kSphere:
        return LokcSphereCreate(0.5);
    case kBox:
        return LokcBoxCreate(1, 1, 1);
    case kCylinder:
        return LokcCylinderCreate(0.5, 1);
    case kCapsule:
        return LokcCapsuleCreate(0.3, 1);
    }
    return nullptr;
}

class MeshPrimitiveTest : public MeshPairTest {
protected:
    // A flat square of side 4 (two triangles) in the mesh's plane z = 0.
    void flatSquare()
    {
        std::vector<Point> points;
        std::vector<Face> faces;
        meshpair::gridSurface(1, 4, meshpair::flat, points, faces);
        makeMesh(points, faces);
    }
    // The primitive placed in the mesh's frame; the mesh placed off the origin
    // and tilted, so that frames matter.
    void place(Primitive p, const lsVec3 &local, const KaReal axes[9] = meshpair::kIdentityAxes)
    {
        kcdtest::rotationAbout(meshTm_, 0.6, 0, 0.8, 0.4, 1, -2, 3);
        placeInMesh(meshTm_, local, axes, otherTm_);
        makePair(makePrimitive(p));
    }
};

} // namespace

// Each primitive sunk 0.01 into a flat mesh: contacts at -0.01 with normals
// from the primitive towards the mesh (the plane's from the plane towards the
// mesh, which lies on it).
TEST_F(MeshPrimitiveTest, SunkPrimitivesTouchAtTheirDepthWithNormalsTowardsTheMesh)
{
    struct Case {
        Primitive primitive;
        lsVec3 local;        // the primitive's centre, mesh frame
        const KaReal *axes;
        int minCount, maxCount;
        KaReal normalSign;   // contact normal = sign x the mesh's up
    } cases[] = {
        {kSphere, lsVec3(0.8, -0.5, 0.49), meshpair::kIdentityAxes, 1, 1, -1},
        {kBox, lsVec3(0.8, -0.5, 0.49), meshpair::kIdentityAxes, 4, 4, -1},
        {kCylinder, lsVec3(0.8, -0.5, 0.49), meshpair::kIdentityAxes, 3, 4, -1},
        {kCapsule, lsVec3(0.8, -0.5, 0.29), meshpair::kAxisAlongX, 2, 4, -1},
    };
    flatSquare();
    for (const Case &c : cases) {
        SCOPED_TRACE(kNames[c.primitive]);
        place(c.primitive, c.local, c.axes);
        ResultStorage storage(8);
        ASSERT_EQ(intersect(storage.result), 1);
        const LokcIntersectResult &r = storage.result;
        EXPECT_GE(r.contactCount, c.minCount);
        EXPECT_LE(r.contactCount, c.maxCount);
        for (int i = 0; i < r.contactCount; ++i) {
            const LokcContact &k = r.contacts[i];
            EXPECT_NEAR(k.separation, -0.01, 1e-9);
            EXPECT_NEAR((k.normal - up() * c.normalSign).norm(), 0, 1e-9);
            EXPECT_TRUE(k.index1 == 0 || k.index1 == 1) << k.index1;
        }
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, r));
    }
}

TEST_F(MeshPrimitiveTest, BoxOnAFlatMeshTouchesAtItsFourLowerCorners)
{
    flatSquare();
    place(kBox, lsVec3(0.8, -0.5, 0.49));
    ResultStorage storage(4);
    ASSERT_EQ(intersect(storage.result), 1);
    ASSERT_EQ(storage.result.contactCount, 4);
    const lsTransform &M = *lsTransformFromMatrix(meshTm_);
    bool seen[4] = {};
    for (int i = 0; i < 4; ++i) {
        lsVec3 local;
        M.inverseTransformPoint(storage.result.contacts[i].position, local);
        // Between the corner and the mesh's face.
        EXPECT_GE(local.z, -0.01 - 1e-9);
        EXPECT_LE(local.z, 1e-9);
        EXPECT_NEAR(std::fabs(local.x - 0.8), 0.5, 1e-9);
        EXPECT_NEAR(std::fabs(local.y + 0.5), 0.5, 1e-9);
        seen[(local.x > 0.8 ? 1 : 0) + (local.y > -0.5 ? 2 : 0)] = true;
        EXPECT_EQ(storage.result.contacts[i].index2, 0);
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
    EXPECT_NEAR((storage.result.normal * (1 / storage.result.normal.norm()) + up()).norm(), 0, 1e-9);
}

// A unit box 0.1 mm into a 30 degree slope of 0.5 m cells, its lower edges
// exactly over the grid lines y = +-0.5, so that each lower corner lies on
// the edge between a triangle beneath the box and one beside it (the poses
// and the heights as a terrain read from a file gives them). At the pose it
// is released at, turned with the slope, and at the pose after a solver
// step, turned 2e-8 rad further with rotation rows carrying 1e-18 of
// rounding: rounding then puts the corners 1e-16 m outside the triangles
// beneath, and the triangles beside touch only along the box's sides (their
// zero-depth contacts). Every lower corner keeps its contact at its own depth
// below the slope.
TEST_F(MeshPrimitiveTest, BoxWithItsSidesOverGridLinesKeepsItsCornersWhateverTheRounding)
{
    // Heights -x tan 30 as written with six decimals and read back.
    const KaReal xs[3] = {-4, -3.5, -3}, zs[3] = {2.3094009999999994, 2.0207259999999998, 1.7320509999999993};
    std::vector<Point> points;
    std::vector<Face> faces;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 3; ++i)
            points.push_back({xs[i], -1 + 0.5 * j, zs[i]});
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 2; ++i) {
            const int a = 3 * j + i, b = a + 1, c = a + 3, d = c + 1;
            faces.push_back({a, b, c});
            faces.push_back({b, d, c});
        }
    makeMesh(points, faces);
    // The slope's plane: n . x = level, n upwards.
    lsVec3 n(zs[0] - zs[2], 0, xs[2] - xs[0]);
    n.normalize();
    const KaReal level = n.dot(lsVec3(xs[0], 0, zs[0]));

    const KaMatrix4 poses[] = {
        {0.86602540378443871, 0, -0.49999999999999994, 0, 0, 1, 0, 0, 0.49999999999999994, 0, 0.86602540378443871, 0,
         -3.2141516151377547, 0, 2.4329260993518407, 1},
        {0.86602541458695748, -1.3209138127604281e-19, -0.49999998128948775, 0, -7.8709566426928117e-19,
         0.99999999999999978, -1.6274725213905764e-18, 0, 0.49999998128948775, 1.8029803824738328e-18,
         0.86602541458695748, 0, -3.214146264165672, 1.0123735431427376e-18, 2.4329353889630863, 1},
    };
    for (const KaMatrix4 &pose : poses) {
        SCOPED_TRACE(&pose == &poses[0] ? "released" : "after a step");
        for (int k = 0; k < 16; ++k)
            otherTm_[k] = pose[k];
        makePair(LokcBoxCreate(1, 1, 1));
        request_.contactMaxCount = 8;
        ResultStorage storage(8);
        ASSERT_EQ(intersect(storage.result), 1);
        const LokcIntersectResult &r = storage.result;
        const lsTransform &B = *lsTransformFromMatrix(otherTm_);
        bool seen[4] = {};
        for (int i = 0; i < r.contactCount; ++i) {
            const LokcContact &c = r.contacts[i];
            if (c.separation > -1e-12) {
                EXPECT_LT(c.separation, 1e-12);
                continue;
            }
            lsVec3 local;
            B.inverseTransformPoint(c.position, local);
            const lsVec3 corner(local.x > 0 ? 0.5 : -0.5, local.y > 0 ? 0.5 : -0.5, -0.5);
            lsVec3 cornerInWorld;
            B.transformPoint(corner, cornerInWorld);
            const KaReal depth = n.dot(cornerInWorld) - level;
            ASSERT_LT(depth, -8e-5);
            seen[(local.x > 0 ? 1 : 0) + (local.y > 0 ? 2 : 0)] = true;
            // At the corner's foot on the slope, as deep as the corner (to
            // the 2e-7 m the step's turn moves the corners).
            EXPECT_NEAR((c.position - (cornerInWorld - n * depth)).norm(), 0, 1e-9);
            EXPECT_NEAR(c.separation, depth, 2e-7);
            EXPECT_NEAR((c.normal + n).norm(), 0, 1e-6);
        }
        EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, r));
    }
}

TEST_F(MeshPrimitiveTest, PlaneUnderAClosedMeshTouchesAtItsLowestCornersWithAUnitNormal)
{
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::boxSurface({-0.5, -0.5, -0.01}, {1, 1, 1}, points, faces);
    makeMesh(points, faces);
    // The plane z = 0 of the world; the mesh at the origin, unrotated.
    makePair(LokcPlaneCreate());
    ResultStorage storage(4);
    ASSERT_EQ(intersect(storage.result), 1);
    const LokcIntersectResult &r = storage.result;
    ASSERT_EQ(r.contactCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r.contacts[i].separation, -0.01, 1e-12);
        EXPECT_NEAR((r.contacts[i].normal - lsVec3(0, 0, 1)).norm(), 0, 1e-12);
        EXPECT_GE(r.contacts[i].position.z, -0.01 - 1e-12);
        EXPECT_LE(r.contacts[i].position.z, 1e-12);
    }
    EXPECT_NEAR((r.normal - lsVec3(0, 0, 1)).norm(), 0, 1e-12);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, r));

    // Sunk wholly under the plane: the plane's generator gives no point for a
    // triangle below it, so a lowest corner (the four lie level, 2.01 deep)
    // stands in as the one contact, lest the pair touch without one.
    for (Point &p : points)
        p[2] -= 2;
    makeMesh(points, faces);
    makePair(LokcPlaneCreate());
    EXPECT_EQ(intersect(storage.result), 1);
    ASSERT_EQ(storage.result.contactCount, 1);
    EXPECT_NEAR(storage.result.contacts[0].separation, -2.01, 1e-12);
    EXPECT_NEAR(storage.result.contacts[0].position.z, -2.01, 1e-12);
    EXPECT_NEAR(std::fabs(storage.result.contacts[0].position.x), 0.5, 1e-12);
    EXPECT_NEAR(std::fabs(storage.result.contacts[0].position.y), 0.5, 1e-12);
    EXPECT_NEAR((storage.result.contacts[0].normal - lsVec3(0, 0, 1)).norm(), 0, 1e-12);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, storage.result));

    // Lifted 0.01 above it: the plane prunes the root box, nothing touches.
    for (Point &p : points)
        p[2] += 2.02;
    makeMesh(points, faces);
    makePair(LokcPlaneCreate());
    lsTransform rootInPlane;
    nodeFrameCompose(mesh_.tree()->root()->box, meshTm_, rootInPlane);
    EXPECT_TRUE(nodeBoxAbovePlane(rootInPlane, mesh_.tree()->root()->box.extents));
    EXPECT_EQ(intersect(storage.result), 0);
    EXPECT_EQ(storage.result.contactCount, 0);
}

TEST_F(MeshPrimitiveTest, WideBoxOnAGridKeepsTheCornersOfItsSupport)
{
    // A 39.5 x 39.5 box sunk into a 50 x 50 grid (its sides off the grid
    // lines): over 3000 triangles under it.
    std::vector<Point> points;
    std::vector<Face> faces;
    meshpair::gridSurface(50, 1, meshpair::flat, points, faces);
    makeMesh(points, faces);
    kcdtest::identity(meshTm_);
    kcdtest::identity(otherTm_);
    otherTm_[12] = otherTm_[13] = 0.25;
    otherTm_[14] = 0.49;
    makePair(LokcBoxCreate(39.5, 39.5, 1));
    MessageCapture messages;
    ResultStorage storage(4);
    ASSERT_EQ(intersect(storage.result), 1);
    EXPECT_EQ(storage.result.contactCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(storage.result.contacts[i].separation, -0.01, 1e-9);
        // The reduction keeps the corners of the support area.
        EXPECT_NEAR(std::fabs(storage.result.contacts[i].position.x - 0.25), 19.75, 1e-9);
        EXPECT_NEAR(std::fabs(storage.result.contacts[i].position.y - 0.25), 19.75, 1e-9);
    }
    EXPECT_TRUE(messages.all().empty());
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, storage.result));
}

// The same box with more than eight contacts asked for: the simplification
// above eight once kept the first contacts the walk found, a cluster at one
// side of the box, and the box lost the support of its far corners. The
// deepest and the corners of the support come first whatever the count.
TEST_F(MeshPrimitiveTest, WideBoxOnAGridKeepsItsCornersWhenMoreThanEightAreAsked)
{
    std::vector<Point> points;
    std::vector<Face> faces;
    meshpair::gridSurface(50, 1, meshpair::flat, points, faces);
    makeMesh(points, faces);
    kcdtest::identity(meshTm_);
    kcdtest::identity(otherTm_);
    otherTm_[12] = otherTm_[13] = 0.25;
    otherTm_[14] = 0.49;
    makePair(LokcBoxCreate(39.5, 39.5, 1));
    for (int asked : {9, 12, 16}) {
        SCOPED_TRACE(asked);
        request_.contactMaxCount = asked;
        MessageCapture messages;
        ResultStorage storage(16);
        ASSERT_EQ(intersect(storage.result), 1);
        EXPECT_GE(storage.result.contactCount, 4);
        EXPECT_LE(storage.result.contactCount, asked);
        bool corner[4] = {};
        for (int i = 0; i < storage.result.contactCount; ++i) {
            const lsVec3 &p = storage.result.contacts[i].position;
            const KaReal separation = storage.result.contacts[i].separation;
            // The box's edges where they cross the triangles' edges touch
            // with separation 0; its corners lie 0.01 deep.
            EXPECT_TRUE(separation == 0 || std::fabs(separation + 0.01) < 1e-9) << separation;
            if (std::fabs(std::fabs(p.x - 0.25) - 19.75) < 1e-9 && std::fabs(std::fabs(p.y - 0.25) - 19.75) < 1e-9 &&
                std::fabs(separation + 0.01) < 1e-9)
                corner[(p.x > 0.25 ? 1 : 0) + (p.y > 0.25 ? 2 : 0)] = true;
        }
        EXPECT_TRUE(corner[0] && corner[1] && corner[2] && corner[3]);
        EXPECT_TRUE(messages.all().empty());
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, storage.result));
    }
}

TEST_F(MeshPrimitiveTest, TouchOnlyRequestLeavesTheCallersArrayAlone)
{
    flatSquare();
    request_.contactMaxCount = 0;
    const lsVec3 where[] = {lsVec3(0, 0, 0), lsVec3(0.8, -0.5, 0.49), lsVec3(0.8, -0.5, 0.49), lsVec3(0.8, -0.5, 0.49),
                            lsVec3(0.8, -0.5, 0.29)};
    for (Primitive p : {kSphere, kBox, kCylinder, kCapsule}) {
        SCOPED_TRACE(kNames[p]);
        place(p, where[p], p == kCapsule ? meshpair::kAxisAlongX : meshpair::kIdentityAxes);
        ResultStorage storage(4);
        LokcContact sentinel = {};
        sentinel.separation = 123;
        for (LokcContact &c : storage.contacts)
            c = sentinel;
        LokcContact *array = storage.result.contacts;
        ASSERT_EQ(intersect(storage.result), 1);
        EXPECT_EQ(storage.result.contactCount, 0);
        EXPECT_EQ(storage.result.contacts, array);
        EXPECT_EQ(storage.result.contactMaxCount, 4);
        for (const LokcContact &c : storage.contacts)
            EXPECT_EQ(c.separation, 123);
    }
}

TEST_F(MeshPrimitiveTest, CylinderWithFaceNormalsFirstTakesTheTrianglesNormal)
{
    // One triangle; the cylinder stands tilted on it so that its rim's edge
    // would give its own normal.
    makeMesh({{-3, -3, 0}, {3, -3, 0}, {0, 3, 0}}, {{0, 1, 2}});
    request_.faceNormalsFirst = 1;
    const KaReal c = std::cos(0.3), s = std::sin(0.3);
    const KaReal tilted[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
    place(kCylinder, lsVec3(0, 0, 0.5 * c + 0.5 * s - 0.02), tilted);
    ResultStorage storage(4);
    ASSERT_EQ(intersect(storage.result), 1);
    ASSERT_GT(storage.result.contactCount, 0);
    for (int i = 0; i < storage.result.contactCount; ++i)
        EXPECT_NEAR((storage.result.contacts[i].normal + up()).norm(), 0, 1e-12);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, storage.result));
}

TEST_F(MeshPrimitiveTest, CapsuleContactsNameTheTriangleFirstAndTheCapsuleEndSecond)
{
    flatSquare();
    // Standing: only the end at -h (index +1) reaches the mesh.
    place(kCapsule, lsVec3(0.6, -0.4, 0.79));
    ResultStorage storage(4);
    ASSERT_EQ(intersect(storage.result), 1);
    ASSERT_EQ(storage.result.contactCount, 1);
    const LokcContact &k = storage.result.contacts[0];
    EXPECT_EQ(k.index1, 0); // (0.6, -0.4) lies in the first triangle
    EXPECT_EQ(k.index2, 1);
    EXPECT_NEAR(k.separation, -0.01, 1e-12);
}

// A missing request is reported (debug configuration). The box goes on with
// up to six contacts (its four lower corners here) and leaves the caller's
// pair without request; the other primitives give no touch.
TEST_F(MeshPrimitiveTest, MissingRequestIsReportedAndOnlyTheBoxGoesOnWithSixContacts)
{
    flatSquare();
    for (Primitive p : {kSphere, kBox, kCylinder, kCapsule}) {
        SCOPED_TRACE(kNames[p]);
        place(p, lsVec3(0.8, -0.5, p == kCapsule ? 0.29 : 0.49),
              p == kCapsule ? meshpair::kAxisAlongX : meshpair::kIdentityAxes);
        pair_.request = nullptr;
        MessageCapture messages;
        ResultStorage storage(8);
        storage.result.pair = &pair_;
        LokcContact *array = storage.result.contacts;
        EXPECT_EQ(pair_.intersectFn(&pair_, &storage.result), p == kBox ? 1 : 0);
        EXPECT_EQ(storage.result.contactCount, p == kBox ? 4 : 0);
        EXPECT_EQ(storage.result.contacts, array);
        EXPECT_EQ(storage.result.contactMaxCount, 8);
        EXPECT_EQ(storage.result.pair, &pair_);
        EXPECT_EQ(pair_.request, nullptr);
        for (int i = 0; i < storage.result.contactCount; ++i) {
            EXPECT_NEAR(storage.result.contacts[i].separation, -0.01, 1e-9);
            EXPECT_NEAR((storage.result.contacts[i].normal + up()).norm(), 0, 1e-9);
        }
#ifdef ZK_DEBUG
        ASSERT_EQ(messages.count(kcdtest::Message::kFatal), 1u);
        EXPECT_NE(messages.all().back().text.find("Invalid Intersect Request"), std::string::npos);
#else
        EXPECT_TRUE(messages.all().empty());
#endif
    }
    // A box standing on a corner, its centre in the mesh: the mesh cuts a
    // hexagon from it, and six contacts are kept, or the capacity's.
    const KaReal s3 = 1 / std::sqrt(3.0), s6 = 1 / std::sqrt(6.0), s2 = 1 / std::sqrt(2.0);
    const KaReal onACorner[9] = {std::sqrt(2.0 / 3), 0, s3, -s6, s2, s3, -s6, -s2, s3};
    place(kBox, lsVec3(0.3, -0.2, 0), onACorner);
    for (const int capacity : {8, 3}) {
        pair_.request = nullptr;
        MessageCapture messages;
        ResultStorage storage(capacity);
        storage.result.pair = &pair_;
        EXPECT_EQ(pair_.intersectFn(&pair_, &storage.result), 1);
        EXPECT_EQ(storage.result.contactCount, capacity < 6 ? capacity : 6) << capacity;
        EXPECT_EQ(pair_.request, nullptr);
    }
}

// The tree prunes nothing that touches: on random triangle soups and random
// placements, each test touches exactly when the per-triangle wrapper touches
// some triangle of the mesh.
TEST_F(MeshPrimitiveTest, TreeWalksAgreeWithEveryTriangle)
{
#ifdef ZK_DEBUG
    const int kPlacements = 60;
#else
    const int kPlacements = 300;
#endif
    std::mt19937 rng(39);
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::randomSoup(rng, 400, 0.8, points, faces);
    makeMesh(points, faces);
    std::uniform_real_distribution<KaReal> where(-5.5, 5.5);
    int touches[5] = {}, misses[5] = {};
    MessageCapture messages; // soups overfill the contact groups: a warning of the reduction
    for (int k = 0; k < kPlacements; ++k) {
        const Primitive p = static_cast<Primitive>(k % 5);
        kcdtest::randomRigid(rng, otherTm_);
        // A plane cuts the soup unless placed beyond it.
        const KaReal spread = p == kPlane ? 1.8 : 1;
        otherTm_[12] = spread * where(rng), otherTm_[13] = spread * where(rng), otherTm_[14] = spread * where(rng);
        kcdtest::randomRigid(rng, meshTm_);
        // The scene relative to the mesh matters; place the primitive there.
        const lsVec3 local(otherTm_[12], otherTm_[13], otherTm_[14]);
        KaReal axes[9];
        for (int i = 0; i < 9; ++i)
            axes[i] = otherTm_[4 * (i / 3) + i % 3];
        placeInMesh(meshTm_, local, axes, otherTm_);
        makePair(makePrimitive(p));

        // Brute force: every triangle in the world, edge values as the walk uses them.
        const lsTransform &M = *lsTransformFromMatrix(meshTm_);
        const lsTransform &P = *lsTransformFromMatrix(otherTm_);
        std::vector<LokcContact> scratch(64);
        bool expected = false;
        for (int t = 0; t < mesh_.count() && !expected; ++t) {
            lsVec3 corners[3];
            CxTriangle tri;
            for (int i = 0; i < 3; ++i) {
                M.transformPoint(mesh_.points[faces[t][i]], corners[i]);
                tri.vertex[i] = &corners[i];
            }
            tri.setIndex(t);
            tri.update();
            LokcIntersectResult r = {};
            r.contacts = scratch.data();
            r.contactMaxCount = 40;
            switch (p) {
            case kPlane:
                expected = AddPlaneTriangleContacts(&r, tri, P, 1e-14);
                break;
            case kSphere:
                expected = AddSphereTriangleContact(&r, tri, 0.5, P.translation(), 1e-14);
                break;
            case kBox:
                expected = AddBoxTriangleContacts(&r, tri, lsVec3(0.5, 0.5, 0.5), P, 1e-14);
                break;
            case kCylinder:
                expected = AddCylinderTriangleContacts(&r, tri, 0.5, 0.5, P, 1e-14,
                                                       LokcCylinderGetMaxEdgeCosForEdgeContact(other_.get()), 1);
                break;
            case kCapsule:
                expected = AddCapsuleTriangleContacts(&r, tri, 0.3, 0.5, P, 1e-14, 4);
                break;
            }
        }
        ResultStorage storage(4);
        const int touch = intersect(storage.result);
        ASSERT_EQ(touch, expected ? 1 : 0) << kNames[p] << " placement " << k;
        // A soup meets the primitive from every side: no one overall normal
        // lies on the side of all contacts (the structured scenes check it).
        kcdtest::ContractOptions options;
        options.checkNormalSide = false;
        ASSERT_TRUE(kcdtest::CheckPairContract(&pair_, storage.result, options)) << kNames[p] << " placement " << k;
        (expected ? touches : misses)[p]++;
    }
    for (int p = 0; p < 5; ++p) {
        EXPECT_GT(touches[p], 0) << kNames[p];
        EXPECT_GT(misses[p], 0) << kNames[p];
    }
}

TEST_F(MeshPrimitiveTest, MoreThanAThousandRawContactsAreReducedSilently)
{
    // A capsule 40 m long across a grid of 0.1 m cells, 20 m wide: every
    // corner under its axis makes a contact in each of its six triangles,
    // over the 1000 raw contacts; the walk
    // stops at the full buffer, whose spare slots take the capsule wrapper's
    // unchecked contacts (the sanitizers see any write beyond).
    std::vector<Point> points;
    std::vector<Face> faces;
    meshpair::gridSurface(200, 0.1, meshpair::flat, points, faces);
    makeMesh(points, faces);
    kcdtest::identity(meshTm_);
    placeInMesh(meshTm_, lsVec3(0.013, 0.017, 0.29), meshpair::kAxisAlongX, otherTm_);
    makePair(LokcCapsuleCreate(0.3, 40));
    MessageCapture messages;
    ResultStorage storage(4);
    ASSERT_EQ(intersect(storage.result), 1);
    EXPECT_GT(storage.result.contactCount, 0);
    EXPECT_LE(storage.result.contactCount, 4);
    for (int i = 0; i < storage.result.contactCount; ++i)
        EXPECT_LT(storage.result.contacts[i].separation, 0);
    EXPECT_TRUE(messages.all().empty());
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, storage.result));
}

// The node test never separates a triangle from a box it meets: random
// triangles against the unit box, checked against the box's own triangles
// and against corners inside the box.
TEST(MeshNodeTests, BoxTriangleSeparationNeverSeparatesWhatMeets)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<KaReal> where(-2.5, 2.5);
    const KaReal h[3] = {1, 0.6, 0.3};
    std::vector<Point> boxPoints;
    std::vector<Face> boxFaces;
    meshtest::boxSurface({-1, -0.6, -0.3}, {2, 1.2, 0.6}, boxPoints, boxFaces);
    int separated = 0, meeting = 0;
    for (int k = 0; k < 4000; ++k) {
        lsVec3 c[3];
        CxTriangle t;
        for (int i = 0; i < 3; ++i) {
            c[i].set(where(rng), where(rng), where(rng));
            t.vertex[i] = &c[i];
        }
        if (t.update() < 1e-6)
            continue;
        bool meets = false;
        for (const lsVec3 &p : c)
            meets = meets || (std::fabs(p.x) <= h[0] && std::fabs(p.y) <= h[1] && std::fabs(p.z) <= h[2]);
        for (const Face &f : boxFaces)
            meets = meets || TriTriOverlap(&c[0].x, &c[1].x, &c[2].x, boxPoints[f[0]].data(), boxPoints[f[1]].data(),
                                           boxPoints[f[2]].data()) != 0;
        const bool apart = boxTriangleSeparated(0, h, t);
        if (meets) {
            ASSERT_FALSE(apart) << "triangle " << k;
        }
        (apart ? separated : meeting)++;
    }
    EXPECT_GT(separated, 400);
    EXPECT_GT(meeting, 400);
}

} // namespace test_meshprimitivepairs
