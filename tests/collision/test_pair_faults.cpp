#include <gtest/gtest.h>

#include <cmath>
#include <cfloat>
#include <memory>
#include <random>
#include <vector>

#include "collision_startup.h"
#include "kcd/kcd_pair_contract.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd_mesh/mesh_test_support.h"

// Faults the property test found in pair tests, each pinned by the smallest
// placement that shows it.

namespace {

using collisiontest::CollisionModule;

// One intersect of two geometries at the given transforms, hello to goodbye.
struct OnePair {
    LokcModel *first, *second;
    LokcModelPair pair;
    kcdtest::ResultStorage storage{8};

    OnePair(LokcGeometry *a, const KaReal *ta, LokcGeometry *b, const KaReal *tb)
        : first(LokcModelCreate(a)), second(LokcModelCreate(b))
    {
        LokcModelSetTransformPtr(first, const_cast<KaReal *>(ta));
        LokcModelSetTransformPtr(second, const_cast<KaReal *>(tb));
        LokcModelPairInit(&pair, first, second);
        LokcHello(&pair);
        LokcIntersect(&pair, &storage.result);
    }
    ~OnePair()
    {
        LokcGoodbye(&pair);
        LokcModelDestroy(first);
        LokcModelDestroy(second);
    }
    const LokcIntersectResult &result() const { return storage.result; }
};

// A capsule standing upright on a flat height field with its lower end 5 cm
// deep: the end contact is the only contact (the triangles are culled by the
// capsule's extent along their normal, which leaves the end sphere out). Its
// normal is the surface's; so must be the result normal, which only the
// triangle contacts used to add to, leaving it zero and then the x axis.
TEST(PairFaults, CapsuleEndOnAHeightFieldGivesTheSurfaceNormalAsResultNormal)
{
    CollisionModule module;
    std::vector<KaReal> heights(16, 0.0);
    kcdtest::GeometryPtr field(LokcRGHeightFieldCreate(heights.data(), 4, 4, 1, 1, -1.5, -1.5));
    kcdtest::GeometryPtr capsule(LokcCapsuleCreate(0.3, 1.0));
    KaMatrix4 tf, tc;
    kcdtest::identity(tf);
    kcdtest::identity(tc);
    tc[14] = 0.5 + 0.3 - 0.05;
    LokcModel *c = LokcModelCreate(capsule.get());
    LokcModel *f = LokcModelCreate(field.get());
    LokcModelSetTransformPtr(c, tc);
    LokcModelSetTransformPtr(f, tf);
    LokcModelPair pair;
    LokcModelPairInit(&pair, c, f);
    LokcHello(&pair);
    kcdtest::ResultStorage storage(8);
    LokcIntersect(&pair, &storage.result);
    ASSERT_EQ(storage.result.touch, 1);
    ASSERT_GE(storage.result.contactCount, 1);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair, storage.result));
    EXPECT_NEAR(storage.result.contacts[0].separation, -0.05, 1e-12);
    EXPECT_NEAR(storage.result.normal.z, 1, 1e-12);
    LokcGoodbye(&pair);
    LokcModelDestroy(c);
    LokcModelDestroy(f);
}

// A rounded cube (core half extent 0.5, fatness 0.1) whose core hangs 5 cm
// above a plane: its rounded surface is 5 cm deep. The test works on the
// core, so the plane must be raised by the fatness; without that the cube
// has to sink a whole fatness radius before it touches.
TEST(PairFaults, RoundedConvexTouchesAPlaneWithItsRoundedSurface)
{
    CollisionModule module;
    const KaReal corners[] = {0.5,  0.5,  0.5, -0.5, 0.5,  0.5, 0.5,  -0.5, 0.5, -0.5, -0.5, 0.5,
                              0.5,  0.5,  -0.5, -0.5, 0.5,  -0.5, 0.5, -0.5, -0.5, -0.5, -0.5, -0.5};
    kcdtest::GeometryPtr cube(LokcuConvexMeshCreateHullFromPoints(corners, 8, 0.1));
    kcdtest::GeometryPtr plane(LokcPlaneCreate());
    ASSERT_TRUE(cube && plane);
    KaMatrix4 tc, tp;
    kcdtest::identity(tc);
    kcdtest::identity(tp);
    struct Case {
        KaReal coreHeight; // of the core's lowest face above the plane
        int touch;
        KaReal separation;
    };
    const KaReal offset = static_cast<KaReal>(0.001f); // the test's feature threshold
    const Case cases[] = {{0.05, 1, -0.05 + offset}, {0.0995, 1, -0.0005 + offset}, {0.2, 0, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.coreHeight);
        tc[14] = 0.5 + k.coreHeight;
        OnePair run(cube.get(), tc, plane.get(), tp);
        ASSERT_EQ(run.result().touch, k.touch);
        if (!k.touch)
            continue;
        ASSERT_GE(run.result().contactCount, 1);
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
        // The contacts lie on the plane where the rounded surface meets it,
        // not on the plane raised by the fatness.
        for (int i = 0; i < run.result().contactCount; ++i) {
            EXPECT_NEAR(run.result().contacts[i].separation, k.separation, 1e-12);
            EXPECT_NEAR(run.result().contacts[i].position.z, 0, 1e-12);
        }
        EXPECT_NEAR(run.result().normal.z, 1, 1e-12);
    }
}

// Needle hulls (1 m long, 2 cm thick) at random orientations, their lowest
// vertex 1 micrometre below a plane (so that edges cross it): the separation
// is the test's offset 0.001 less that micrometre (d - support + 0.001), to
// within the feature threshold. The support was taken from the facet
// whose normal lies nearest the plane's; on a needle that facet may hold no
// vertex near the bottom, and the separation came out at tenths of a metre.
TEST(PairFaults, NeedleHullTouchingAPlaneHasTheSeparationOfItsLowestVertex)
{
    CollisionModule module;
    std::mt19937 rng(5);
    std::normal_distribution<KaReal> gauss;
    std::vector<KaReal> points = {1, 0, 0, -1, 0, 0, 0, 0.02, 0, 0, -0.02, 0, 0, 0, 0.02, 0, 0, -0.02};
    for (int k = 0; k < 10; ++k) {
        lsVec3 d(gauss(rng), gauss(rng), gauss(rng));
        d.normalize();
        points.insert(points.end(), {d.x, 0.02 * d.y, 0.02 * d.z});
    }
    kcdtest::GeometryPtr needle(LokcuConvexMeshCreateHullFromPoints(points.data(), int(points.size() / 3), 0));
    kcdtest::GeometryPtr plane(LokcPlaneCreate());
    ASSERT_TRUE(needle && plane);
    const CnvPolyhedron *poly = CxConvexGetPolyhedron(needle.get());
    KaMatrix4 tn, tp;
    kcdtest::identity(tp);
    int wrong = 0;
    for (int i = 0; i < 200; ++i) {
        kcdtest::randomRigid(rng, tn);
        KaReal lowest = DBL_MAX;
        for (int v = 0; v < poly->vertices.count; ++v) {
            lsVec3 w;
            lsTransformFromMatrix(tn)->transformPoint(poly->vertices.head[v].position, w);
            lowest = std::min(lowest, w.z);
        }
        tn[14] -= lowest + 1e-6;
        OnePair run(needle.get(), tn, plane.get(), tp);
        ASSERT_EQ(run.result().touch, 1) << i;
        ASSERT_GE(run.result().contactCount, 1);
        // The feature may be an edge or face whose corners lie within the
        // feature threshold (0.001) of the lowest vertex along the normal:
        // its support is the mean of two corners, up to the threshold off.
        wrong += std::fabs(run.result().contacts[0].separation - (static_cast<KaReal>(0.001f) - 1e-6)) > 1e-3;
    }
    EXPECT_EQ(wrong, 0);
}

// A capsule standing upright over a 45-degree slope, its lower end sphere
// 5.25 cm into the slope while its lowest point is still above the surface
// below it: only the slope's triangles can give the contact, and they must
// not be culled for lying beyond the axis' reach when the end sphere reaches
// them.
TEST(PairFaults, CapsuleEndSphereReachesASlopedHeightFieldTriangle)
{
    CollisionModule module;
    std::vector<KaReal> heights(16);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            heights[4 * row + col] = -1.5 + col;
    kcdtest::GeometryPtr field(LokcRGHeightFieldCreate(heights.data(), 4, 4, 1, 1, -1.5, -1.5));
    kcdtest::GeometryPtr capsule(LokcCapsuleCreate(0.3, 1.0)); // half length 0.5
    ASSERT_TRUE(field && capsule);
    KaMatrix4 tf, tc;
    kcdtest::identity(tf);
    kcdtest::identity(tc);
    const KaReal endHeight = 0.35; // of the lower end centre above the surface below it
    tc[14] = endHeight + 0.5;
    OnePair run(capsule.get(), tc, field.get(), tf);
    ASSERT_EQ(run.result().touch, 1);
    ASSERT_GE(run.result().contactCount, 1);
    EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
    KaReal deepest = 0;
    for (int i = 0; i < run.result().contactCount; ++i)
        deepest = std::min(deepest, run.result().contacts[i].separation);
    EXPECT_NEAR(deepest, endHeight / std::sqrt(2.0) - 0.3, 1e-9);
    EXPECT_NEAR(run.result().normal.z, 1 / std::sqrt(2.0), 1e-9);
}

// A triangle mesh's result normal was the sum of the normals of the triangles
// that made contacts: longer than 1 at an edge or corner, zero where opposite
// faces cancel. A sphere at the origin inside a unit cube's surface reaches
// all six faces (the sum is zero); one at a corner reaches three (length
// sqrt 3). Either order, the result normal is a unit vector; with no contact
// it is zero.
TEST(PairFaults, TriangleMeshResultNormalIsUnitOrZeroWithoutContacts)
{
    CollisionModule module;
    kcdtest::MessageCapture capture; // the six faces fill the default request's groups
    std::vector<meshtest::Point> points;
    std::vector<meshtest::Face> faces;
    meshtest::boxSurface({-0.5, -0.5, -0.5}, {1, 1, 1}, points, faces);
    meshtest::TestMesh mesh(points, faces);
    mesh.build();
    kcdtest::GeometryPtr sphere(LokcSphereCreate(0.6));
    KaMatrix4 tm, ts;
    kcdtest::identity(tm);
    kcdtest::identity(ts);
    const KaReal centres[3][3] = {{0, 0, 0}, {0.55, 0.55, 0.55}, {3, 0, 0}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ts[12] = centres[k][0], ts[13] = centres[k][1], ts[14] = centres[k][2];
        for (int order = 0; order < 2; ++order) {
            std::unique_ptr<OnePair> pair(order ? new OnePair(sphere.get(), ts, mesh.geometry, tm)
                                                : new OnePair(mesh.geometry, tm, sphere.get(), ts));
            const OnePair &run = *pair;
            const lsVec3 &n = run.result().normal;
            if (k == 2) {
                EXPECT_EQ(run.result().touch, 0);
                EXPECT_EQ(n.square_norm(), 0);
                continue;
            }
            ASSERT_EQ(run.result().touch, 1);
            ASSERT_GE(run.result().contactCount, 1);
            EXPECT_NEAR(n.norm(), 1, 1e-12) << n.x << " " << n.y << " " << n.z;
        }
    }
}

} // namespace
