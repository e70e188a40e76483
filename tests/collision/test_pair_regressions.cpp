#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "collision_startup.h"
#include "pair_intersect.h"
#include "kcd/kcd_pair_contract.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/convex/cnvcreate.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdtrianglelist.h"
#include "reference_distance.h"
#include "shape_catalogue.h"

// Placements the scaled property test found wrong after the overlaps it
// first found missed were mended: contacts off the shapes, separations
// beyond the tolerance, overlaps missed at one centre. Each is pinned by the
// placement that showed it and held to the property test's oracles.

namespace test_pair_regressions {

using collisiontest::CollisionModule;
using collisiontest::Piece;
using collisiontest::boxPiece;
using collisiontest::capsulePiece;
using collisiontest::cylinderPiece;
using collisiontest::halfSpacePiece;
using collisiontest::TriangleHost;
using collisiontest::BoxMesh;

// Results with room for 16 contacts.
struct Intersect : collisiontest::Intersect {
    Intersect(LokcModel *first, LokcModel *second) : collisiontest::Intersect(first, second, 16) {}
};

void setRows(KaMatrix4 tm, const lsVec3 rows[3], const lsVec3 &position)
{
    kcdtest::identity(tm);
    for (int i = 0; i < 3; ++i) {
        tm[4 * i] = rows[i].x;
        tm[4 * i + 1] = rows[i].y;
        tm[4 * i + 2] = rows[i].z;
    }
    tm[12] = position.x;
    tm[13] = position.y;
    tm[14] = position.z;
}

// Every contact lies on both shapes to within its |separation| (and a
// slack of 1e-6 x size, as the property test allows), and no contact is
// farther apart than the pair's tolerance.
void expectContactsOnBothShapes(const LokcIntersectResult &r, const std::vector<Piece> &a, const KaReal *ta,
                                const std::vector<Piece> &b, const KaReal *tb, KaReal tolerance, KaReal size)
{
    for (int i = 0; i < r.contactCount; ++i) {
        SCOPED_TRACE(i);
        const LokcContact &k = r.contacts[i];
        EXPECT_LE(k.separation, tolerance);
        const KaReal allowed = std::fabs(k.separation) + 1e-6 * size;
        EXPECT_LE(collisiontest::modelSurfaceDistance(a, ta, k.position), allowed);
        EXPECT_LE(collisiontest::modelSurfaceDistance(b, tb, k.position), allowed);
    }
}

// A cylinder lying across one triangle of a list (its axis horizontal in the
// list's frame, the triangle tilted under it). The caps' axis won, and the
// generator measured the rim point's height along the cap's normal from the
// triangle's first corner: a contact 1.886 m apart, off the cap's plane.
// Measured along the triangle's normal, and only for a rim point on or
// below the triangle's plane, every contact lies on both shapes.
TEST(PairRegressions, ACylinderCapOverATriangleMeasuresItsRimAlongTheTriangleNormal)
{
    CollisionModule module;
    const KaReal R = 0.53504867556297397, H = 1.0408642391625675, tolerance = 0.005;
    const lsVec3 at(-3.8762002342278401, 3.5965201274122371, 4.5877923536684246);
    const lsVec3 rows[3] = {lsVec3(1, 0, 0), lsVec3(0, 0, 1), lsVec3(0, -1, 0)};
    const lsVec3 unrotated[3] = {lsVec3(1, 0, 0), lsVec3(0, 1, 0), lsVec3(0, 0, 1)};
    TriangleHost host;
    host.vertices = {0.97550814740207437,  -2.9265244422062238, 0.34579625275478371,
                     0.97550814740207437,  -0.9755081474020747, 0.073446645385422338,
                     -0.9755081474020747,  -0.9755081474020747, -0.14490349655089826};
    host.setOneTriangleFromVertices();
    kcdtest::GeometryPtr list(
        LokcTriangleListCreate(6, 6, 2, TriangleHost::sphere, TriangleHost::box, TriangleHost::segment));
    LokcTriangleListSetTriangleBin(list.get(), &host);
    kcdtest::GeometryPtr cylinder(LokcCylinderCreate(R, 2 * H));

    KaMatrix4 tc, tl;
    setRows(tc, rows, at);
    setRows(tl, unrotated, at);
    const std::vector<Piece> cylinderPieces = {cylinderPiece(R, H)};
    const std::vector<Piece> trianglePieces = {
        collisiontest::trianglePiece(host.corner(0), host.corner(1), host.corner(2))};
    // The placement touches: the shapes overlap.
    ASSERT_LT(collisiontest::modelDistance(cylinderPieces, tc, trianglePieces, tl), 1e-9);

    LokcModel *a = LokcModelCreate(cylinder.get()), *b = LokcModelCreate(list.get());
    LokcModelSetTransformPtr(a, tc);
    LokcModelSetTransformPtr(b, tl);
    LokcModelSetContactTolerance(a, tolerance);
    LokcModelSetContactTolerance(b, tolerance);
    {
        Intersect run(a, b);
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
        expectContactsOnBothShapes(run.result(), cylinderPieces, tc, trianglePieces, tl, 2 * tolerance, 5);
    }
    LokcModelDestroy(a);
    LokcModelDestroy(b);
}

// A cylinder (radius 0.07 m, half height 0.06 m) standing upright on a
// triangle tilted 28 degrees, its lowest rim point 0.056 m under the
// triangle's plane, one triangle edge crossing it 0.026 m above its lower
// cap: the triangle's normal separates them, but the cap's overlap (-0.026)
// is the shallower. The rim point's foot on the triangle took -0.026, half
// the overlap along its normal (for a disc over a narrow triangle the same
// rule put the point metres off the disc); leaving the point out (as a box
// leaves out its corners deeper than the overlap) left the triangle with no
// contact at all, and such cylinders sank through a height field. The foot
// carries the rim point's own depth along the normal.
TEST(PairRegressions, ACylinderStandingOnASlopeKeepsItsDeepestRimPointWithItsOwnDepth)
{
    CollisionModule module;
    const KaReal R = 0.07, H = 0.06, tolerance = 1e-3, theta = 28 * M_PI / 180, z0 = -0.0338;
    const lsVec3 n(std::sin(theta), 0, std::cos(theta));
    TriangleHost host;
    host.vertices = {0, -0.2, z0, 0, 0.2, z0, -0.3, 0, z0 + 0.3 * std::tan(theta)};
    lsVec3 c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = lsVec3(host.vertices[3 * k], host.vertices[3 * k + 1], host.vertices[3 * k + 2]);
    host.setOneTriangle(n);
    kcdtest::GeometryPtr list(
        LokcTriangleListCreate(1, 1, 1, TriangleHost::sphere, TriangleHost::box, TriangleHost::segment));
    LokcTriangleListSetTriangleBin(list.get(), &host);
    kcdtest::GeometryPtr cylinder(LokcCylinderCreate(R, 2 * H));
    KaMatrix4 tc, tl;
    kcdtest::identity(tc);
    kcdtest::identity(tl);
    const std::vector<Piece> cylinderPieces = {cylinderPiece(R, H)};
    const std::vector<Piece> trianglePieces = {
        collisiontest::trianglePiece(host.corner(0), host.corner(1), host.corner(2))};
    // The lowest rim point, (-R, 0, -H), its depth along n and its foot.
    const lsVec3 rim(-R, 0, -H);
    const KaReal depth = n.dot(rim - c[0]);
    const lsVec3 foot = rim - n * depth;
    ASSERT_NEAR(depth, -0.056, 1e-3);

    LokcModel *a = LokcModelCreate(cylinder.get()), *b = LokcModelCreate(list.get());
    LokcModelSetTransformPtr(a, tc);
    LokcModelSetTransformPtr(b, tl);
    LokcModelSetContactTolerance(a, tolerance);
    LokcModelSetContactTolerance(b, tolerance);
    {
        Intersect run(a, b);
        ASSERT_EQ(run.result().touch, 1);
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
        expectContactsOnBothShapes(run.result(), cylinderPieces, tc, trianglePieces, tl, 2 * tolerance, 1);
        bool deepest = false;
        for (int i = 0; i < run.result().contactCount; ++i) {
            const LokcContact &k = run.result().contacts[i];
            deepest = deepest || ((k.position - foot).norm() < 1e-9 && std::fabs(k.separation - depth) < 1e-9);
        }
        EXPECT_TRUE(deepest);
    }
    LokcModelDestroy(a);
    LokcModelDestroy(b);
}

// A 1.7 x 1.0 x 2.1 m box and a hull reaching 2.5 m about the same centre:
// the centres' difference gives GJK no search direction. Both orders touch.
TEST(PairRegressions, ABoxAndAHullAboutOneCentreTouchInEitherOrder)
{
    CollisionModule module;
    std::vector<KaReal> points = {2.5, 0, 0, -2.5, 0, 0, 0, 1.2, 0, 0, -1.2, 0, 0, 0, 0.9, 0, 0, -0.9};
    std::mt19937 rng(112);
    std::normal_distribution<KaReal> gauss;
    for (int k = 0; k < 6; ++k) {
        lsVec3 d(gauss(rng), gauss(rng), gauss(rng));
        d.normalize();
        points.insert(points.end(), {2.5 * d.x, 1.2 * d.y, 0.9 * d.z});
    }
    kcdtest::GeometryPtr hull(
        LokcuConvexMeshCreateHullFromPoints(points.data(), static_cast<int>(points.size() / 3), 0));
    kcdtest::GeometryPtr box(LokcBoxCreate(1.7, 1.0, 2.1));
    ASSERT_TRUE(hull && box);
    for (int turn = 0; turn < 8; ++turn) {
        SCOPED_TRACE(turn);
        KaMatrix4 th, tb;
        kcdtest::randomRigid(rng, th);
        kcdtest::randomRigid(rng, tb);
        if (turn < 2) { // unrotated, as found
            kcdtest::identity(th);
            kcdtest::identity(tb);
        }
        for (int k = 12; k < 15; ++k)
            tb[k] = th[k] = turn < 2 ? 0.0 : 3.0 * (k - 13);
        LokcModel *b = LokcModelCreate(box.get()), *h = LokcModelCreate(hull.get());
        LokcModelSetTransformPtr(b, tb);
        LokcModelSetTransformPtr(h, th);
        for (int order = 0; order < 2; ++order) {
            Intersect run(order ? h : b, order ? b : h);
            EXPECT_EQ(run.result().touch, 1) << (order ? "hull first" : "box first");
            EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
        }
        LokcModelDestroy(b);
        LokcModelDestroy(h);
    }
}

// Whether p lies in the capsule of radius r about the segment from c - h a
// to c + h a (a unit).
bool inCapsule(const lsVec3 &p, const lsVec3 &c, const lsVec3 &a, KaReal r, KaReal h)
{
    const lsVec3 w = p - c;
    const KaReal t = std::max(-h, std::min(h, w.dot(a)));
    return (w - a * t).norm() <= r + 1e-12;
}

// A capsule tilted 0.3 rad from upright, its upper end pressed 0.5 m into
// the bottom face of a box: the face's normal separates them best. A core
// contact on the low side of the upper cap's rim lies under the end sphere:
// along the face's normal the shapes overlap there by the point's depth in
// the box plus the sphere above it (0.289 m). Its separation was how deep it
// lies in either shape along any direction, or under the core's plane
// (0.177 m); it is the overlap along its own normal, and no contact is
// shallower than its depth under the core's plane.
TEST(PairRegressions, ABoxCapsuleCoreContactIsAsDeepAsTheShapesOverlapAlongItsNormal)
{
    CollisionModule module;
    const KaReal r = 0.3, h = 0.5, tilt = 0.3;
    const lsVec3 half(1, 1, 0.5), a(std::sin(tilt), 0, std::cos(tilt));
    const lsVec3 c = lsVec3(0.1, 0.05, -0.5 + 0.5 - r) - a * h; // the upper end's top 0.5 m in
    kcdtest::GeometryPtr box(LokcBoxCreate(2 * half.x, 2 * half.y, 2 * half.z));
    kcdtest::GeometryPtr capsule(LokcCapsuleCreate(r, 2 * h));
    KaMatrix4 tb, tc;
    kcdtest::identity(tb);
    const lsVec3 rows[3] = {lsVec3(std::cos(tilt), 0, -std::sin(tilt)), lsVec3(0, 1, 0), a};
    setRows(tc, rows, c);
    LokcModel *mb = LokcModelCreate(box.get()), *mc = LokcModelCreate(capsule.get());
    LokcModelSetTransformPtr(mb, tb);
    LokcModelSetTransformPtr(mc, tc);
    {
        Intersect run(mb, mc);
        ASSERT_EQ(run.result().touch, 1);
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
        int core = 0;
        for (int i = 0; i < run.result().contactCount; ++i) {
            const LokcContact &k = run.result().contacts[i];
            SCOPED_TRACE(i);
            EXPECT_NEAR(k.normal.z, 1, 1e-12);
            if (k.index2 != 0)
                continue; // an end sphere's contact
            ++core;
            // Along +z from the point: the box from its bottom face, the
            // capsule up to where the line leaves it (bisection).
            KaReal lo = 0, hi = 2 * (r + h);
            for (int step = 0; step < 60; ++step) {
                const KaReal mid = 0.5 * (lo + hi);
                (inCapsule(k.position + lsVec3(0, 0, mid), c, a, r, h) ? lo : hi) = mid;
            }
            // The deeper of that overlap and the point's depth under the
            // core's top (the upper cap's highest rim point).
            const KaReal coreTop = c.z + h * a.z + r * std::sin(tilt);
            const KaReal overlap = std::max(k.position.z + half.z + lo, coreTop - k.position.z);
            EXPECT_NEAR(k.separation, -overlap, 1e-9);
        }
        EXPECT_GT(core, 0);
    }
    LokcModelDestroy(mb);
    LokcModelDestroy(mc);
}

// Boxes, cylinders and rounded hulls about the centre of a hull, at random
// sizes (0.2 to 2.7 m) and turns: the supports of shapes about one centre
// along d and -d differ by opposite points, so GJK's segment holds the
// origin, and the depth's expansion kept it on an edge of every polytope
// and found depth 0: 18 of 6 000 box placements (both orders) touched not
// at all.
TEST(PairRegressions, ShapesAboutTheCentreOfAHullTouchIt)
{
    CollisionModule module;
    std::mt19937 rng(5);
    std::uniform_real_distribution<KaReal> u(0, 1);
    std::normal_distribution<KaReal> gauss;
    const char *const names[3] = {"box", "cylinder", "rounded hull"};
    int misses[3] = {0, 0, 0};
    for (int i = 0; i < 500; ++i) {
        const KaReal a = 0.2 + 2.5 * u(rng), b = 0.2 + 2.5 * u(rng), c = 0.2 + 2.5 * u(rng);
        std::vector<KaReal> points = {a, 0, 0, -a, 0, 0, 0, b, 0, 0, -b, 0, 0, 0, c, 0, 0, -c};
        for (int k = 0; k < 6; ++k) {
            lsVec3 d(gauss(rng), gauss(rng), gauss(rng));
            d.normalize();
            points.insert(points.end(), {a * d.x, b * d.y, c * d.z});
        }
        const int count = static_cast<int>(points.size() / 3);
        kcdtest::GeometryPtr hull(LokcuConvexMeshCreateHullFromPoints(points.data(), count, 0));
        kcdtest::GeometryPtr rounded(LokcuConvexMeshCreateHullFromPoints(points.data(), count, 0.05));
        kcdtest::GeometryPtr box(LokcBoxCreate(0.2 + 2 * u(rng), 0.2 + 2 * u(rng), 0.2 + 2 * u(rng)));
        kcdtest::GeometryPtr cylinder(LokcCylinderCreate(0.1 + u(rng), 0.2 + 2 * u(rng)));
        ASSERT_TRUE(hull && rounded && box && cylinder);
        KaMatrix4 t1, t2;
        kcdtest::randomRigid(rng, t1);
        kcdtest::randomRigid(rng, t2);
        for (int k = 12; k < 15; ++k)
            t2[k] = t1[k];
        LokcGeometry *others[3] = {box.get(), cylinder.get(), rounded.get()};
        for (int o = 0; o < 3; ++o) {
            LokcModel *m1 = LokcModelCreate(others[o]), *m2 = LokcModelCreate(hull.get());
            LokcModelSetTransformPtr(m1, t1);
            LokcModelSetTransformPtr(m2, t2);
            for (int order = 0; order < 2; ++order) {
                Intersect run(order ? m2 : m1, order ? m1 : m2);
                misses[o] += run.result().touch != 1;
                EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
            }
            LokcModelDestroy(m1);
            LokcModelDestroy(m2);
        }
    }
    for (int o = 0; o < 3; ++o)
        EXPECT_EQ(misses[o], 0) << names[o];
}

// Cylinders from needles to discs (radius and half height each 0.01 to
// 100 m) against one triangle of a list (sides 0.1 to 100 m), the triangle
// turned at random and the cylinder's centre within its reach of the
// triangle's plane, over the triangle: every contact lies on both shapes to
// within its |separation| and none is farther apart than the tolerance. Of
// these placements about 3 in 1 000 gave a cap contact off the cap's plane
// (separations up to metres), and discs over narrow triangles contacts
// metres off the disc (the deepest point's foot with the shallower overlap
// of a cap or edge axis: a disc of radius 87.3 m and half height 0.0825 m
// had separation -9.66 with the point 40.6 m off).
TEST(PairRegressions, CylindersOverOneTriangleAtRandomSizesAndTiltsKeepTheirContactsOnBothShapes)
{
    CollisionModule module;
#ifdef ZK_DEBUG
    const int placements = 300;
#else
    const int placements = 4000;
#endif
    std::mt19937 rng(6203);
    std::uniform_real_distribution<KaReal> u(0, 1), logSize(-2, 2);
    TriangleHost host;
    host.vertices.resize(9);
    host.normals.resize(3);
    host.triangles.resize(1);
    kcdtest::GeometryPtr list(
        LokcTriangleListCreate(400, 400, 400, TriangleHost::sphere, TriangleHost::box, TriangleHost::segment));
    LokcTriangleListSetTriangleBin(list.get(), &host);
    int touched = 0;
    for (int i = 0; i < placements; ++i) {
        const KaReal R = std::pow(10.0, logSize(rng)), H = std::pow(10.0, logSize(rng));
        const KaReal side = std::pow(10.0, 1.5 * logSize(rng) / 2 + 0.5);
        lsVec3 c[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = lsVec3(side * (u(rng) - 0.5), side * (u(rng) - 0.5), 0.05 * side * (u(rng) - 0.5));
            host.vertices[3 * k] = c[k].x;
            host.vertices[3 * k + 1] = c[k].y;
            host.vertices[3 * k + 2] = c[k].z;
        }
        lsVec3 n;
        (c[1] - c[0]).cross(c[2] - c[0], n);
        if (n.normalize() < 1e-3 * side * side)
            continue;
        host.setOneTriangle(n);
        // Over a point of the triangle, within the cylinder's reach.
        KaReal a = u(rng), b = u(rng);
        if (a + b > 1) {
            a = 1 - a;
            b = 1 - b;
        }
        const lsVec3 foot = c[0] + (c[1] - c[0]) * a + (c[2] - c[0]) * b;
        const KaReal reach = std::sqrt(R * R + H * H);
        const lsVec3 centre = foot + n * ((2 * u(rng) - 1) * reach);
        KaMatrix4 tc, tl;
        kcdtest::randomRigid(rng, tc);
        kcdtest::randomRigid(rng, tl);
        lsVec3 world;
        lsTransform(tl).transformPoint(centre, world);
        tc[12] = world.x;
        tc[13] = world.y;
        tc[14] = world.z;
        const KaReal tolerance = 0.005 * std::min(std::min(R, H), side);
        kcdtest::GeometryPtr cylinder(LokcCylinderCreate(R, 2 * H));
        const std::vector<Piece> cylinderPieces = {cylinderPiece(R, H)};
        const std::vector<Piece> trianglePieces = {
            collisiontest::trianglePiece(host.corner(0), host.corner(1), host.corner(2))};
        LokcModel *m1 = LokcModelCreate(cylinder.get()), *m2 = LokcModelCreate(list.get());
        LokcModelSetTransformPtr(m1, tc);
        LokcModelSetTransformPtr(m2, tl);
        LokcModelSetContactTolerance(m1, tolerance);
        LokcModelSetContactTolerance(m2, tolerance);
        {
            SCOPED_TRACE(i);
            Intersect run(m1, m2);
            touched += run.result().touch;
            const KaReal size = reach + side + lsVec3(world.x, world.y, world.z).norm();
            expectContactsOnBothShapes(run.result(), cylinderPieces, tc, trianglePieces, tl, 2 * tolerance, size);
        }
        LokcModelDestroy(m1);
        LokcModelDestroy(m2);
        if (HasFailure())
            break;
    }
    // Most placements touch: the test sees contacts.
    EXPECT_GT(touched, placements / 3);
}


// A disc of radius 87.3 m and half height 0.0825 m tilted over a narrow
// triangle 100 m long: its far rim dips 59 m under the triangle's plane,
// while a triangle edge against the disc's axis gave the overlap -9.1 m, the
// face axis kept. The deepest rim point's foot on the triangle took that
// overlap and lay 39.3 m off the disc (separation -9.107); it carries its own
// depth along the normal and lies on both shapes.
TEST(PairRegressions, ADiscTiltedOverANarrowTriangleKeepsItsDeepestPointOnBothShapes)
{
    CollisionModule module;
    const KaReal R = 87.3, H = 0.0825, tolerance = 0x1.b089a02752547p-12;
    TriangleHost host;
    host.vertices = {-0x1.ae0031357fddfp+4, 0x1.657f88393f9b6p+5,  -0x1.254ed31028a49p+1,
                     0x1.6a1271fc440eep+5,  -0x1.af7b0eca746f8p-1, -0x1.0aa106cea0f7dp-3,
                     -0x1.589b8562eaebfp+5, -0x1.1299e52c9344fp+5, 0x1.ee0c187cf34e8p+0};
    KaMatrix4 tc = {-0x1.fd1baa5a8057p-4, -0x1.a3a0c97451a3cp-5, -0x1.fb5a2c89fdb94p-1, 0,
                    0x1.d97195743a59cp-2, -0x1.c5f2773eacbfcp-1, -0x1.8e8025acfa49p-7, 0,
                    -0x1.c181e56fc97ep-1, -0x1.d6b19b930700ep-2, 0x1.1231eda22ad44p-3, 0,
                    -0x1.abc7fbb9801eap+2, -0x1.690920bac452p+1, -0x1.842c5e1eaabd2p+2, 1};
    KaMatrix4 tl = {0x1.9f6daf0509eap-4,   -0x1.fc2868db98011p-1, -0x1.17c62de435b1p-4, 0,
                    0x1.90332ff190b09p-1,  0x1.2f5103943f74p-5,   0x1.3ec9425a00c2fp-1, 0,
                    -0x1.3b195cbe2806dp-1, -0x1.dd5738640e558p-4, 0x1.8f1e95d121134p-1, 0,
                    0x1.912a72d2bd6cp-2,   0x1.07b694a29e82ep+2,  0x1.d46ca4a675538p+2, 1};
    host.setOneTriangleFromVertices();
    kcdtest::GeometryPtr list(
        LokcTriangleListCreate(400, 400, 400, TriangleHost::sphere, TriangleHost::box, TriangleHost::segment));
    LokcTriangleListSetTriangleBin(list.get(), &host);
    kcdtest::GeometryPtr cylinder(LokcCylinderCreate(R, 2 * H));
    const std::vector<Piece> cylinderPieces = {cylinderPiece(R, H)};
    const std::vector<Piece> trianglePieces = {
        collisiontest::trianglePiece(host.corner(0), host.corner(1), host.corner(2))};
    LokcModel *a = LokcModelCreate(cylinder.get()), *b = LokcModelCreate(list.get());
    LokcModelSetTransformPtr(a, tc);
    LokcModelSetTransformPtr(b, tl);
    LokcModelSetContactTolerance(a, tolerance);
    LokcModelSetContactTolerance(b, tolerance);
    {
        Intersect run(a, b);
        ASSERT_EQ(run.result().touch, 1);
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
        expectContactsOnBothShapes(run.result(), cylinderPieces, tc, trianglePieces, tl, 2 * tolerance, 200);
        // The deepest contact is the rim point's foot with its own depth (59 m).
        KaReal deepest = 0;
        for (int i = 0; i < run.result().contactCount; ++i)
            deepest = std::min(deepest, run.result().contacts[i].separation);
        EXPECT_LT(deepest, -50.0);
    }
    LokcModelDestroy(a);
    LokcModelDestroy(b);
}

// Convex pairs whose GJK ends on a segment through the origin (the depth's
// expansion then starts from three supports about it) or close to touching,
// found by the property tests after the one-centre start was mended; each
// overlaps deeply and touched in neither order:
// - a box about the centre of a hull: the supports along two of the three
//   directions about the segment were opposite corners, the origin lay on
//   the tetrahedron's face and the expansion ended at depth 0;
// - a needle hull through a hull whose centres lie on one vertical line: the
//   segment's two ends lay on the same side of the supports' plane, and the
//   nearer one was taken as the apex, leaving the origin outside (depth
//   +1.09 for an overlap of 0.53 m);
// - a flat cylinder beside a hull 0.035 m into it: GJK's closest-point
//   vector shrank below 1e-4 m, and the cylinder's support along it was taken
//   from the direction's fixed 1e-4 m of lean, so it gave the cap's centre
//   instead of the rim and GJK stopped 1.3e-4 m apart.
struct HullPlacement {
    const char *what;
    int other;                 // 0 box (extents), 1 hull (points, no fatness), 2 cylinder (radius, half height)
    std::vector<KaReal> shape; // the other shape's numbers
    KaReal otherTm[16];
    std::vector<KaReal> hull;  // the hull's points
    KaReal hullFatness;
    KaReal hullTm[16];
};

TEST(PairRegressions, ConvexPairsWhoseDepthSearchStartsFromASegmentThroughTheOriginTouch)
{
    CollisionModule module;
    const HullPlacement placements[] = {
        {"box about the hull's centre",
         0,
         {0x1.d3adaaef5694ep+0, 0x1.421b78567d335p+0, 0x1.4bc5382a0e58cp+0},
         {0x1.3555e576b0362p-1, 0x1.50082e13adc46p-1, 0x1.cec40dd7788fp-2, 0x0p+0, 0x1.787b24fa91c84p-1,
          -0x1.ecd4a8eab122p-3, -0x1.4462aadc253b2p-1, 0x0p+0, -0x1.3a6fb6ef22a08p-2, 0x1.6e1f9bb876f36p-1,
          -0x1.4187159a4f02cp-1, 0x0p+0, -0x1.4b12199b08261p+2, -0x1.c2ae463189828p+1, 0x1.162e22fa9c984p+1, 0x1p+0},
         {0x1.3532719988bb8p-1,  0x0p+0,                0x0p+0,                -0x1.3532719988bb8p-1, 0x0p+0,
          0x0p+0,                0x0p+0,                0x1.1cef02cab4a8ep+1,  0x0p+0,                0x0p+0,
          -0x1.1cef02cab4a8ep+1, 0x0p+0,                0x0p+0,                0x0p+0,                0x1.6ba56b4c98f3p+0,
          0x0p+0,                0x0p+0,                -0x1.6ba56b4c98f3p+0,  0x1.9ad844315b13ap-2,  -0x1.a3e0d01625735p+0,
          0x1.6ce7bd8d883c5p-3,  0x1.132e41cdeea9cp-1,  0x1.be82505583562p-2,  0x1.2b7aac13bf655p-1,  0x1.f7c8fe16414ffp-2,
          -0x1.2bd8ed6a5662cp+0, -0x1.62b32434d9a74p-2, 0x1.93d0b81eb7294p-2,  0x1.ce8cba2fc7ab2p-1,  -0x1.d10e4f0aceccbp-1,
          -0x1.572e7354ed00dp-2, -0x1.ae91da6e2717bp+0, -0x1.fa4b1b6e7e8bcp-2, 0x1.b49c3105e163ap-3,  -0x1.68a57d7bbd903p+0,
          0x1.f52e31167d8ebp-1},
         0,
         {-0x1.22df7a1494806p-1, 0x1.b0ef31f587ee5p-3, 0x1.9736860a5cdp-1, 0x0p+0, -0x1.e12227b50a3ccp-2,
          -0x1.c0e6e7f91b28p-1, -0x1.a42f41b43e53ep-4, 0x0p+0, 0x1.59ecf9e286c34p-1, -0x1.ba576ddf5dedap-2,
          0x1.31e16bfbcb006p-1, 0x0p+0, -0x1.4b12199b08261p+2, -0x1.c2ae463189828p+1, 0x1.162e22fa9c984p+1, 0x1p+0}},
        {"needle hull through a hull on one vertical line",
         1,
         {0x0p+0,                0x0p+0,                0x1.3619dc4c3b637p+3,  -0x1.b3f0941a1a2e5p+1, 0x1.b8983fe921ee6p+1,
          0x1.c7034968f7d52p+2,  -0x1.6e74df76ff144p+1, -0x1.886ab95452f81p+2, -0x1.78486c35afd41p+2, -0x1.653b4792be731p+2,
          -0x1.571c4918b19c6p-2, 0x1.76f4418ce744ap+1,  0x0p+0,                -0x1.38ea3c539301ap+3, 0x0p+0,
          0x1.5153a7091c341p-1,  0x1.59b3c96ea2a6dp+1,  -0x1.27fdefc4dfp+3,    -0x1.1ce09a55d147cp+0, 0x1.2f89e62756fe5p+3,
          -0x1.77eea34fe81e7p+0, 0x0p+0,                0x1.38ea3c539301ap+3,  0x0p+0,                0x1.770192d9a51ap+2,
          0x0p+0,                0x0p+0,                0x0p+0,                0x0p+0,                -0x1.3619dc4c3b637p+3,
          -0x1.770192d9a51ap+2,  0x0p+0,                0x0p+0,                0x1.24e5d2650a184p+1,  -0x1.002aaae6db11bp+2,
          -0x1.ff694893c6323p+2},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0x1.74f4174d0ee5cp+4, 0x1.533b6bfe967dp+4, -0x1.6145aa06043b7p+5, 1},
         {0x0p+0,                0x0p+0,                0x1.c725ad3d1fc23p-1,  0x1.b524ae115049fp+6,  0x1.bdfe0c4bfa23p-3,
          0x1.153bc6800bd56p-3,  0x1.80e0e3d9e4dc7p+6,  0x1.56a0af86b66cfp-3,  0x1.c4bfec10cb1b8p-2,  -0x1.e5ff44ddcd636p+4,
          0x1.3cef09c61851ep-4,  -0x1.b559e565e07e4p-1, 0x0p+0,                0x1.6292b99969ebap+0,  0x0p+0,
          0x0p+0,                0x0p+0,                -0x1.c725ad3d1fc23p-1, 0x1.c001bce964711p+6,  0x0p+0,
          0x0p+0,                -0x1.358bc496c3e06p+5, -0x1.36e3f4848221fp+0, -0x1.3076c646698dep-2, 0x1.6b2466f95d9eep+4,
          -0x1.3f0003b7e0cf5p+0, -0x1.5ffeafd8febc7p-2, 0x0p+0,                -0x1.6292b99969ebap+0, 0x0p+0,
          -0x1.0ec9d8f6fd168p+6, -0x1.278570077ce05p-1, -0x1.35083864fcd5bp-1, -0x1.c001bce964711p+6, 0x0p+0,
          0x0p+0},
         0x1.a6f5a7b4d5ddep-3,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0x1.74f4174d0ee5cp+4, 0x1.533b6bfe967dp+4, -0x1.0fb6836bdda3fp+5, 1}},
        {"flat cylinder beside a hull",
         2,
         {0x1.6bd5d2bc70748p+0, 0x1.7969ffff3ad85p-7},
         {1, 0, 0, 0, 0, -0x1p-52, -1, 0, 0, 1, -0x1p-52, 0, -0x1.210328d3f72ecp+0, -0x1.3e64a6620411bp+2,
          0x1.976c3dcc4d47dp+0, 1},
         {-0x1.05b148e86baa1p+0, 0x1.affdd73f9de61p-3,  -0x1.562c11b36623ap-3, 0x0p+0,                0x1.fe0bbc0d5e964p-3,
          0x0p+0,                0x0p+0,                0x0p+0,                -0x1.559232053f341p-2, -0x1.23b79b67d98cdp+2,
          0x1.0ae15c388023ep-3,  -0x1.a43d6785765bcp-4, 0x1.1e2f4c9504531p+2,  -0x1.046a76f99738ep-3, 0x1.ef562ea6eb5a6p-4,
          0x1.6f0facb488d73p+2,  0x0p+0,                0x0p+0,                -0x1.72f245151d75ep+1, -0x1.a85ce4870c6a5p-3,
          0x1.38e08f963dcafp-4,  -0x1.a2264cdde708p+1,  -0x1.19e39e8f03356p-3, -0x1.9f9ae213068fcp-3, -0x1.6f0facb488d73p+2,
          0x0p+0,                0x0p+0,                0x0p+0,                -0x1.fe0bbc0d5e964p-3, 0x0p+0,
          0x0p+0,                0x0p+0,                0x1.559232053f341p-2,  0x1.437621f461c07p+1,  -0x1.87661fbb64b8cp-4,
          0x1.15356c6b8bf93p-2},
         0x1.8f8c2e42d1d64p-6,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0x1.210328d3f72ecp+0, -0x1.3e64a6620411bp+2, -0x1.38cbf636d346p-3, 1}},
    };
    for (const HullPlacement &p : placements) {
        SCOPED_TRACE(p.what);
        kcdtest::GeometryPtr hull(
            LokcuConvexMeshCreateHullFromPoints(p.hull.data(), static_cast<int>(p.hull.size() / 3), p.hullFatness));
        kcdtest::GeometryPtr other(
            p.other == 0   ? LokcBoxCreate(p.shape[0], p.shape[1], p.shape[2])
            : p.other == 1 ? LokcuConvexMeshCreateHullFromPoints(p.shape.data(), static_cast<int>(p.shape.size() / 3), 0)
                           : LokcCylinderCreate(p.shape[0], 2 * p.shape[1]));
        ASSERT_TRUE(hull && other);
        LokcModel *m1 = LokcModelCreate(other.get()), *m2 = LokcModelCreate(hull.get());
        LokcModelSetTransformPtr(m1, const_cast<KaReal *>(p.otherTm));
        LokcModelSetTransformPtr(m2, const_cast<KaReal *>(p.hullTm));
        for (int order = 0; order < 2; ++order) {
            Intersect run(order ? m2 : m1, order ? m1 : m2);
            EXPECT_EQ(run.result().touch, 1) << (order ? "hull first" : "hull second");
            EXPECT_GT(run.result().contactCount, 0);
            EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
        }
        LokcModelDestroy(m1);
        LokcModelDestroy(m2);
    }
}

// The reference pieces of a hull: its facets' planes and fan triangles.
Piece hullPiece(const CnvPolyhedron *poly, KaReal fatness)
{
    Piece p = collisiontest::polytopePiece(poly, fatness);
    KaReal reach = 0;
    for (int v = 0; v < poly->vertices.count; ++v)
        reach = std::max(reach, poly->vertices.head[v].position.norm());
    p.radius = reach + fatness;
    collisiontest::framePolytope(p);
    return p;
}

// Hulls of hundreds of metres whose centre sits on a triangle, found by the
// property test at one centre; each overlapped its triangle by tens of
// metres and touched not at all:
// - the hull's centre (its vertices' mean) 6.5 m behind the triangle's
//   plane: the list skipped every triangle with the centre behind it when
//   contacts were wanted (a touch-only test found the overlap);
// - a needle hull cut by a height field's cell triangle, the centre in
//   front: the depth search's direction lies almost in the triangle's plane
//   (sliding the triangle out sideways is shortest), the triangle's support
//   along it is an edge and the hull's a face that the edge does not cross,
//   so the feature cases made no point and the touch was dropped.
// The triangle's part inside the hull gives the contacts, on both shapes to
// within the depth.
struct HullOnTriangle {
    const char *what;
    std::vector<KaReal> hull; // its vertices
    KaReal fatness;
    KaReal hullTm[16];
    KaReal listTm[16];
    KaReal corners[9]; // the triangle in the list's frame, in winding order
};

TEST(PairRegressions, AHullWhoseCentreSitsOnATriangleTouchesIt)
{
    CollisionModule module;
    const HullOnTriangle placements[] = {
        {"centre behind the triangle's plane",
         {0x1.d119b203d39d2p+6,  0x1.46ce178c7143p-1,   0x1.5f3e4fc8a315dp-1,  0x0p+0,                0x1.4e128f13d3fdap+0,
          0x0p+0,                -0x1.9348e9b03e374p+6, 0x1.a745760386273p-1,  0x1.684b0da401a78p-1,  0x1.69acf4aef272cp+6,
          -0x1.015a4a294be62p+0, 0x1.3c0caf87df7b2p-5,  0x0p+0,                0x0p+0,                0x1.2683a435e666ep+1,
          0x1.1bb612d1a5429p+7,  0x0p+0,                0x0p+0,                -0x1.4f47572bc7124p+6, -0x1.ebf3a1726a51fp-2,
          -0x1.a6d791dcbbdc4p+0, 0x0p+0,                -0x1.4e128f13d3fdap+0, 0x0p+0,                0x0p+0,
          0x0p+0,                -0x1.2683a435e666ep+1, -0x1.96edd2f81a855p+6, -0x1.1dee83c3de729p-1, -0x1.43fe2d6d68fe5p+0,
          -0x1.2e82fea554934p+2, 0x1.5d996e986a6cap-2,  -0x1.1c1651640f50ap+1, -0x1.1bb612d1a5429p+7, 0x0p+0,
          0x0p+0},
         0x1.e8da4bc579abp-3,
         {0x1.662f460157bfp-4, 0x1.f88c4fee17709p-2, -0x1.bb47af63a7023p-1, 0x0p+0, -0x1.fd86803e63362p-1,
          0x1.154a401eb43p-8, -0x1.91d99f2675f2p-4, 0x0p+0, -0x1.6dfe06bee96fp-5, 0x1.bd87b7ba3744ep-1,
          0x1.f67d06d23478ep-2, 0x0p+0, -0x1.1828ca5a542bep+8, 0x1.9944040b52c88p+7, -0x1.38b9da307730fp+7, 0x1p+0},
         {0x1.177c6f30e1p-11, -0x1.4702c16a66972p-1, -0x1.89f6ddb64bab1p-1, 0x0p+0, -0x1.bc37c925d8536p-1,
          0x1.877ca7ace7feap-2, -0x1.4591e560e532fp-2, 0x0p+0, 0x1.fd2c5fade8dc6p-2, 0x1.55e53813808aep-1,
          -0x1.1b9d4e8c7a298p-1, 0x0p+0, -0x1.250149bae0381p+8, 0x1.95b005396b9f4p+7, -0x1.620836288403fp+7, 0x1p+0},
         {-0x1.98a929169dd8ap+5, -0x1.98a929169dd8ap+5, 0x1.08a85fa14a7d9p+2, 0x1.98a929169dd88p+5, -0x1.98a929169dd8ap+5,
          -0x1.067f6f4561f55p+4, -0x1.98a929169dd8ap+5, 0x1.98a929169dd88p+5, 0x1.6431a110d91d5p-1}},
        {"needle hull cut by a triangle along the depth's direction",
         {0x1.3e510803ebce8p+8,  -0x1.0de6695c2dd4ap+1, 0x1.3b7d01305a8cdp+1,  0x1.783f858d0d427p+5,  0x1.34c7db0ba0602p+2,
          0x1.aadd33cb84bc5p-1,  -0x1.2ebcd97eefa3ep+8, 0x1.87c1efd9db6b4p+1,  0x1.f2bbe8f2618fap+0,  0x1.6986c96fbdea1p+8,
          0x1.b00d81e75127cp+0,  -0x1.2983886459ec6p+1, 0x1.ff036c11dba3cp+8,  0x0p+0,                0x0p+0,
          0x0p+0,                0x1.3e20d6186844ep+2,  0x0p+0,                0x1.be18d38e9f186p+7,  0x1.09adefd588c13p+2,
          0x1.4150d536b5de7p+0,  -0x1.418e5a2060b7dp+8, -0x1.de167a05c6153p+1, -0x1.7d3c5530819f3p-1, 0x0p+0,
          0x0p+0,                -0x1.dffb208d0af15p+1, -0x1.ff036c11dba3cp+8, 0x0p+0,                0x0p+0,
          0x0p+0,                -0x1.3e20d6186844ep+2, 0x0p+0,                0x0p+0,                0x0p+0,
          0x1.dffb208d0af15p+1},
         0,
         {0x1.678d873b9cc3cp-1, 0x1.4cd9cc5f25409p-4, -0x1.6a200d6720f08p-1, 0x0p+0, 0x1.17a43b6e0352p-2,
          -0x1.e57c928600962p-1, 0x1.4c30be8dcb0bp-3, 0x0p+0, -0x1.509fd0c0cb6ecp-1, -0x1.3a6c9ffdb5018p-2,
          -0x1.604bc2fa6d47ap-1, 0x0p+0, -0x1.6631364357756p+6, -0x1.2585c951e8f35p+9, 0x1.0f911264e670fp+9, 0x1p+0},
         {-0x1.09583681053c8p-3, -0x1.fb4a1c0b2c87fp-1, -0x1.405af49074c68p-5, 0x0p+0, 0x1.8d069df45f67dp-1,
          -0x1.01af728f7abb8p-3, 0x1.3ccda8e2eeea8p-1, 0x0p+0, -0x1.3c686f8a6619ap-1, 0x1.985171685ad98p-5,
          0x1.91b840636ddc8p-1, 0x0p+0, -0x1.d7a2c6b660a88p+6, -0x1.0a19c8c13d848p+9, 0x1.0a1e95e1b81bp+9, 0x1p+0},
         // Wound so that the normal faces the hull's centre.
         {0x1.17de591267f36p+7, -0x1.17de591267f38p+7, -0x1.3ef6abcc21372p+4, -0x1.17de591267f38p+7, 0x1.17de591267f36p+7,
          0x1.fc4f36312f0ep+4, 0x1.17de591267f36p+7, 0x1.17de591267f36p+7, -0x1.79239e21ab4a5p+5}},
    };
    for (const HullOnTriangle &p : placements) {
        SCOPED_TRACE(p.what);
        kcdtest::GeometryPtr hull(
            LokcuConvexMeshCreateHullFromPoints(p.hull.data(), static_cast<int>(p.hull.size() / 3), p.fatness));
        ASSERT_TRUE(hull);
        TriangleHost host;
        host.vertices.assign(p.corners, p.corners + 9);
        host.setOneTriangleFromVertices();
        kcdtest::GeometryPtr list(
            LokcTriangleListCreate(1000, 1000, 100, TriangleHost::sphere, TriangleHost::box, TriangleHost::segment));
        LokcTriangleListSetTriangleBin(list.get(), &host);

        const std::vector<Piece> hullPieces = {hullPiece(CxConvexGetPolyhedron(hull.get()), p.fatness)};
        const std::vector<Piece> trianglePieces = {
            collisiontest::trianglePiece(host.corner(0), host.corner(1), host.corner(2))};
        const KaReal overlap = collisiontest::modelOverlap(hullPieces, p.hullTm, trianglePieces, p.listTm);
        ASSERT_GT(overlap, 20); // metres

        LokcModel *a = LokcModelCreate(hull.get()), *b = LokcModelCreate(list.get());
        LokcModelSetTransformPtr(a, const_cast<KaReal *>(p.hullTm));
        LokcModelSetTransformPtr(b, const_cast<KaReal *>(p.listTm));
        {
            Intersect run(a, b);
            EXPECT_EQ(run.result().touch, 1);
            EXPECT_GT(run.result().contactCount, 0);
            EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
            expectContactsOnBothShapes(run.result(), hullPieces, p.hullTm, trianglePieces, p.listTm, 0,
                                       hullPieces[0].radius);
        }
        LokcModelDestroy(a);
        LokcModelDestroy(b);
    }
}

// A needle hull of 6.9 m through the face of a closed box mesh of 6.5 x
// 10.3 x 4.1 m, 0.25 m deep, found by the property test at one centre: the
// mesh's walk tests each node's box against the hull, and the face's node,
// two coplanar triangles, has a flat box (one extent 0), which the test
// called apart; the walk never reached the triangles.
TEST(PairRegressions, AHullThroughAFlatNodeOfAMeshTouchesIt)
{
    CollisionModule module;
    const std::vector<KaReal> points = {
        0x1.4b0c958a501eep+1,  -0x1.ab02a8fe56419p-7, 0x1.c171c1c2dd84p-6,   0x0p+0,                0x0p+0,
        0x1.8ef18838e2873p-5,  -0x1.ce665a8389c67p-1, -0x1.836de8d959b27p-5, 0x1.09688d3e6efbdp-6,  0x0p+0,
        -0x1.ad8376c39f3e9p-5, 0x0p+0,                0x1.225c3ad7b10c6p+1,  0x1.28dd4a116f873p-5,  -0x1.5114d1e8aaed9p-7,
        0x1.666c0ac713a1fp+1,  0x1.c01f7f01ee869p-6,  0x1.6185110d04cfep-13, 0x1.a41e6ecf9ceccp+1,  0x0p+0,
        0x0p+0,                -0x1.504ae907f2f4ap+1, 0x1.1865efe575238p-7,  -0x1.cc2931ad1a9bbp-6, -0x1.c01a03886ad2ap-4,
        -0x1.5c8ba3d7a1633p-5, -0x1.d18019375734cp-6, -0x1.a41e6ecf9ceccp+1, 0x0p+0,                0x0p+0,
        0x0p+0,                0x0p+0,                -0x1.8ef18838e2873p-5, 0x0p+0,                0x1.ad8376c39f3e9p-5,
        0x0p+0};
    const KaReal meshTm[16] = {0x1.5944adb75bea5p-1, -0x1.356c9e9053b2bp-1, -0x1.b277967041c1p-2, 0x0p+0,
                               -0x1.6b426e30193c8p-1, -0x1.7bfa9d28be6bcp-2, -0x1.32bde7357f571p-1, 0x0p+0,
                               0x1.a3128cc1b61ddp-3, 0x1.68fa2fa1047eap-1, -0x1.5ba75390b680fp-1, 0x0p+0,
                               -0x1.45155c90aba67p+3, 0x1.2ac354b196059p+2, 0x1.5d94978cc3992p+1, 0x1p+0};
    const KaReal hullTm[16] = {-0x1.e80a733d8252cp-1, 0x1.e6274609c52cep-4, -0x1.1cb9edca18a6ap-2, 0x0p+0,
                               0x1.1b73df006d7b1p-3, 0x1.fa5d58cddb79dp-1, -0x1.ac828572a0cbdp-5, 0x0p+0,
                               0x1.133c261beef62p-2, -0x1.69dbc7cda9844p-4, -0x1.eb147445f6cf6p-1, 0x0p+0,
                               -0x1.6258fa0aaac15p+3, 0x1.ed280b501a9a8p+0, 0x1.50eaa87a3947p+1, 0x1p+0};
    const KaReal half[3] = {0x1.9f9656187a131p+1, 0x1.4b4c17c55ea3cp+2, 0x1.06c8ae04eb8c8p+1};
    const BoxMesh box(half);
    ASSERT_TRUE(box.built);
    kcdtest::GeometryPtr hull(LokcuConvexMeshCreateHullFromPoints(points.data(), static_cast<int>(points.size() / 3), 0));
    ASSERT_TRUE(hull);

    const std::vector<Piece> &meshPieces = box.pieces;
    const std::vector<Piece> hullPieces = {hullPiece(CxConvexGetPolyhedron(hull.get()), 0)};
    ASSERT_GT(collisiontest::modelOverlap(meshPieces, meshTm, hullPieces, hullTm), 0.25); // metres

    LokcModel *a = LokcModelCreate(box.mesh->geometry), *b = LokcModelCreate(hull.get());
    LokcModelSetTransformPtr(a, const_cast<KaReal *>(meshTm));
    LokcModelSetTransformPtr(b, const_cast<KaReal *>(hullTm));
    {
        Intersect run(a, b);
        EXPECT_EQ(run.result().touch, 1);
        EXPECT_GT(run.result().contactCount, 0);
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
    }
    LokcModelDestroy(a);
    LokcModelDestroy(b);
}


// A closed box mesh of 344 x 516 x 885 m wholly inside a cylinder of radius
// 2 461 m and half height 2 543 m, found by the property test at one anchor:
// every triangle overlapped by 1 575 to 2 442 m along its normal, yet none
// gave a point. No cylinder point projects into so small a triangle, no cap
// diameter or side line pierces it, no edge is cut, and its corners lie
// deeper radially than that overlap; the corners inside the cylinder are
// then its contacts.
TEST(PairRegressions, AMeshWhollyInsideALargeCylinderTouchesItAtItsCorners)
{
    CollisionModule module;
    const KaReal R = 0x1.33b1479cb0d5dp+11, H = 0x1.3de645c4d139fp+11, tolerance = 0x1.00040790d3821p+3;
    const KaReal half[3] = {0x1.58344785fc552p+7, 0x1.019d609942d58p+8, 0x1.ba84fdddb34d9p+8};
    const KaReal meshTm[16] = {0x1.f77450c2044c4p-2,  0x1.9cd510634e35fp-1,  -0x1.50bb2044c06efp-2, 0x0p+0,
                               -0x1.f1dac971fe8e6p-3, 0x1.f576312074cf2p-2,  0x1.acb42419273d9p-1,  0x0p+0,
                               0x1.ac1e9156c74cbp-1,  -0x1.53b0fba68301ep-2, 0x1.bf42625878584p-2,  0x0p+0,
                               0x1.0fb3d6bbd1ffcp+7,  0x1.8c8d0965d33bp+6,   0x1.b393c228a013dp+8,  0x1p+0};
    const KaReal cylinderTm[16] = {0x1.6770d850502b4p-1,  -0x1.a888b8ffeff7dp-3, 0x1.5cd45704203dap-1,  0x0p+0,
                                   0x1.38e68aa297f9ep-2,  -0x1.8d8db0cb04dbp-1,  -0x1.1a2ae66e68eaap-1, 0x0p+0,
                                   0x1.4958e6713ff44p-1,  0x1.30ae8099fd27ep-1,  -0x1.ed54528fa37d8p-2, 0x0p+0,
                                   -0x1.c5ae4fb88485p+7,  0x1.4e3e25e3ce384p+8,  0x1.2754e809e9e04p+8,  0x1p+0};
    const BoxMesh box(half);
    ASSERT_TRUE(box.built);
    kcdtest::GeometryPtr cylinder(LokcCylinderCreate(R, 2 * H));

    const std::vector<Piece> &meshPieces = box.pieces;
    const std::vector<Piece> cylinderPieces = {cylinderPiece(R, H)};
    ASSERT_GT(collisiontest::modelOverlap(meshPieces, meshTm, cylinderPieces, cylinderTm), 1000.0); // metres

    LokcModel *a = LokcModelCreate(box.mesh->geometry), *b = LokcModelCreate(cylinder.get());
    LokcModelSetTransformPtr(a, const_cast<KaReal *>(meshTm));
    LokcModelSetTransformPtr(b, const_cast<KaReal *>(cylinderTm));
    LokcModelSetContactTolerance(a, tolerance);
    LokcModelSetContactTolerance(b, tolerance);
    {
        Intersect run(a, b);
        ASSERT_EQ(run.result().touch, 1);
        EXPECT_GT(run.result().contactCount, 0);
        // The mesh's faces all lie inside, so their normals point every way
        // and not all along their sum: the contract without its side check,
        // as the property test holds it.
        kcdtest::ContractOptions sideless;
        sideless.checkNormalSide = false;
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result(), sideless));
        expectContactsOnBothShapes(run.result(), meshPieces, meshTm, cylinderPieces, cylinderTm, 2 * tolerance,
                                   cylinderPieces[0].radius);
    }
    LokcModelDestroy(a);
    LokcModelDestroy(b);
}

// Overlaps of shapes of tenths of millimetres that were missed: GJK's
// bounds were fixed lengths meant for shapes of metres, and the convex-plane
// separation was raised by a fixed millimetre:
// - a box 0.03 x 0.04 x 2.3 mm about the centre of a needle hull 0.2 mm
//   long: every tetrahedron's sub-determinant sum (a squared volume, about
//   1e-24) fell below the fixed least sum of 1e-20, so the simplex was taken
//   for flat and the shapes for apart;
// - a hull 1.2 mm long 0.03 mm into a plane: its separation carried the
//   whole millimetre of the raise.
// And contacts of millimetre shapes that lay off them by half a millimetre:
// the corners within 0.01 m of the support were the feature (every corner of
// a facet), and a vertex 0.15 m (times the face's edge) outside a face
// counted as on it:
// - a box of 1.3 x 1.3 x 0.9 mm just touching a rounded hull of 2 mm;
// - two hulls of 1 cm just touching.
// Below a metre those lengths shrink with the shapes, so each touches, and
// every contact lies on both shapes to within its separation and that
// shrunk raise (1e-4 of the pair's size, 1e-3 of the hull's against a plane).
// (The box's and the hull's support features along the depth's direction lie
// side by side without facing each other: a touch without contacts, as the
// feature cases have it.)
struct SmallPlacement {
    const char *what;
    int other;                 // 0 box (half extents), 2 plane, 3 hull (points)
    std::vector<KaReal> shape; // the other shape's numbers
    KaReal otherTm[16];
    std::vector<KaReal> hull;  // the hull's points
    KaReal hullFatness;
    KaReal hullTm[16];
    KaReal raise;              // the raise of every separation (of the pair's size)
    KaReal otherFatness = 0;   // the other hull's
};

TEST(PairRegressions, ShapesOfMillimetresTouchWithTheirContactsOnBothShapes)
{
    CollisionModule module;
    const SmallPlacement placements[] = {
        {"box about the centre of a needle hull",
         0,
         {0x1.0386dce9a4c43p-16, 0x1.3259c281aae8p-16, 0x1.28e2a71854b9ap-10},
         {0x1.a8dac8b3d3126p-1, 0x1.0df2c014c7478p-1, 0x1.769a88f0a61afp-3, 0x0p+0, 0x1.0e5ee1dba3a2fp-3,
          0x1.1063a0fa6df3cp-3, -0x1.f6ededcaabc8ep-1, 0x0p+0, -0x1.159f24688fbadp-1, 0x1.adb0fffd0470ep-1,
          0x1.4de772413f0fp-5, 0x0p+0, -0x1.6455279ffb2e4p-13, -0x1.a3affefc710fcp-14, 0x1.e8fd0c737b44cp-12, 0x1p+0},
         {0x0p+0,                0x1.19676dd1fcf79p-19, 0x0p+0,                -0x1.d70ce37e934dap-15,
          0x1.27f9cbea40e57p-20, -0x1.8cfe0522d0787p-20, -0x1.95e783c979ed2p-14, 0x0p+0,
          0x0p+0,                0x0p+0,                0x0p+0,                0x1.3f2e39755883cp-19,
          -0x1.4cd66a81d59e1p-15, 0x1.81b4908e18bdap-20, 0x1.803459f7d9568p-20, 0x1.6f4b535e48ce5p-16,
          -0x1.aadb09e08baecp-21, -0x1.1e60a906bd31ap-19, -0x1.7ab87cdfc00e5p-14, -0x1.66a15fb471296p-21,
          0x1.aadad8173272bp-22, 0x0p+0,                0x0p+0,                -0x1.3f2e39755883cp-19,
          0x0p+0,                -0x1.19676dd1fcf79p-19, 0x0p+0,                0x1.e9d8d0f0999c4p-15,
          0x1.e3e73a1b436ebp-21, -0x1.acbea21449be7p-20, 0x1.95e783c979ed2p-14, 0x0p+0,
          0x0p+0,                0x1.124bc1f4f4203p-14, -0x1.5db961675d87dp-20, 0x1.fa3946b83a5fp-21},
         0,
         {0x1.d2a56016a63p-4, 0x1.b978cc16e5f5dp-1, -0x1.f9590dd852886p-2, 0x0p+0, -0x1.20738b2d6220ep-2,
          -0x1.cb13a400c61c8p-2, -0x1.b2582d898f84ep-1, 0x0p+0, -0x1.e7ca9b2be63ebp-1, 0x1.e2a368d912d56p-3,
          0x1.88d4dcd008388p-3, 0x0p+0, -0x1.6455279ffb2e4p-13, -0x1.a3affefc710fcp-14, 0x1.e8fd0c737b44cp-12, 0x1p+0},
         1e-4},
        {"hull under a plane",
         2,
         {},
         {0x1p-52, 0x1p+0, 0x0p+0, 0x0p+0, -0x1p+0, 0x1p-52, 0x0p+0, 0x0p+0, 0x0p+0, 0x0p+0, 0x1p+0, 0x0p+0,
          0x1.b7a19c5c1c62ap-10, -0x1.509334b048c8fp-10, 0x1.f6a2a686661p-10, 0x1p+0},
         {0x0p+0,                0x1.75dffd8fe9ab7p-17, 0x0p+0,                0x1.1f47cb6cb3cep-11,
          0x1.e5173c05f46e2p-19, 0x1.1a619711f00ep-20, 0x0p+0,                0x0p+0,
          0x1.0bddb4632ac3p-17, -0x1.1c181e973a54bp-17, -0x1.69af8da51894cp-17, 0x1.0eeb03343e1ccp-19,
          -0x1.75c3468c44f3bp-15, -0x1.3e0c6bd2ba574p-17, 0x1.16a706d87483ep-18, -0x1.32b10b99d0a04p-11,
          0x0p+0,                0x0p+0,                0x1.149d47ca484b7p-13, -0x1.e6f6343b4cba1p-19,
          -0x1.ebebaf42e507p-18, 0x0p+0,                0x0p+0,                -0x1.0bddb4632ac3p-17,
          0x1.32b10b99d0a04p-11, 0x0p+0,                0x0p+0,                -0x1.491e3ed1814cap-13,
          -0x1.70c96ed4fa8bfp-18, -0x1.bb53be55ba9dep-18, 0x1.da5dfb0fadd87p-12, -0x1.a27ac893f2c26p-18,
          0x1.3f1c97fdd69adp-19, 0x0p+0,                -0x1.75dffd8fe9ab7p-17, 0x0p+0},
         0x1.1c1668f5edfe8p-20,
         {-0x1p+0, 0x1p-51, 0x0p+0, 0x0p+0, -0x1p-51, -0x1p+0, 0x0p+0, 0x0p+0, 0x0p+0, 0x0p+0, 0x1p+0, 0x0p+0,
          0x1.b7a19c5c1c62ap-10, -0x1.509334b048c8fp-10, 0x1.f026d036ef5e2p-10, 0x1p+0},
         1e-3},
        {"box of millimetres touching a rounded hull",
         0,
         {0x1.5fe89d920d14ap-11, 0x1.4fd777cffd1c6p-11, 0x1.d055646a58209p-12},
         {0x1.bcfba8072d0bap-1, -0x1.775497ab930aap-2, -0x1.5417e3972837ap-2, 0x0p+0, 0x1.8146589e54baap-2,
          0x1.d9ff5232d27ecp-1, -0x1.302585bdb4f4cp-5, 0x0p+0, 0x1.48c905fbea0a2p-2, -0x1.7baa5d710910cp-4,
          0x1.e2900ee64112p-1, 0x0p+0, -0x1.65d7dd4a91a69p-10, -0x1.4773f8658ce54p-9, 0x1.a9a09c24ba1bcp-12, 0x1p+0},
         {0x0p+0,                0x1.cabad20f148bcp-11, 0x0p+0,                0x1.ff7997fcd766fp-13,
          0x1.462c3be208442p-11, 0x1.55c3d77b3332bp-11, 0x0p+0,                0x0p+0,
          0x1.0debcc3aee2a7p-10, 0x1.57614e0e20464p-12, 0x1.9a799e291b6c9p-12, -0x1.acd529cb00f58p-11,
          0x0p+0,                0x0p+0,                -0x1.0debcc3aee2a7p-10, -0x1.a1df8e6d47992p-11,
          0x0p+0,                0x0p+0,                0x1.45706e1a64d5p-15,  -0x1.c9c22e6b7db4dp-11,
          -0x1.749798456a4efp-15, -0x1.1fef572b470ffp-11, -0x1.cc326b1320396p-12, -0x1.1a612836659fbp-11,
          0x0p+0,                -0x1.cabad20f148bcp-11, 0x0p+0,                0x1.a1b01427780edp-15,
          -0x1.66a7d1ca6484ap-15, -0x1.0d121d8051ap-10, 0x1.a1df8e6d47992p-11, 0x0p+0,
          0x0p+0,                0x1.2ac711d87ff44p-11, 0x1.eb769e1acb57dp-13, 0x1.5c9fc0bd26c29p-11},
         0x1.c446ed5cff28ap-14,
         {-0x1.e9e22983b472p-3, 0x1.b53bce8988d44p-1, 0x1.d92aa3f5de2afp-2, 0x0p+0, 0x1.205b700847942p-1,
          -0x1.10015f79d84fcp-2, 0x1.909f0c12fc43ap-1, 0x0p+0, 0x1.94f686b8b0f4cp-1, 0x1.ca24ebb38c2edp-2,
          -0x1.ab6f165f2d3e8p-2, 0x0p+0, -0x1.8a69cd5027164p-11, -0x1.2dbb0cde0f522p-10, 0x1.6cdcf95cae01p-10, 0x1p+0},
         1e-4},
        {"two hulls of a centimetre touching",
         3,
         {0x1.10565350305d4p-8,  -0x1.5f843878c0e95p-15, 0x1.74c4da13d553bp-11, 0x0p+0,
          0x0p+0,                0x1.6912b8e2af72bp-9,  -0x1.91d6faa7e03d8p-12, -0x1.66d963250a327p-9,
          -0x1.345d5a39c698p-11, -0x1.30557753fba52p-9, -0x1.eee593450f2cdp-10, 0x1.6f3fb44edb7c8p-10,
          0x0p+0,                -0x1.70db0a5c7611cp-9, 0x0p+0,                0x1.19ebe1900cfdap-8,
          0x0p+0,                0x0p+0,                -0x1.72e7ef96c895ap-9, 0x1.15c8def861813p-9,
          -0x1.f5d2d1108ebbap-16, 0x0p+0,                0x0p+0,                -0x1.6912b8e2af72bp-9,
          0x0p+0,                0x1.70db0a5c7611cp-9,  0x0p+0,                -0x1.b378394ed6e4dp-11,
          0x1.6964492db7ab1p-9,  0x1.30a4f14f9d351p-13, -0x1.19ebe1900cfdap-8, 0x0p+0,
          0x0p+0,                -0x1.4d0a5339aa56fp-9, 0x1.a7b6fb7bea87bp-10, 0x1.9949e63e89915p-10},
         {0x1.4a84faa6317e8p-1, 0x1.5ec4a90c682dcp-2, -0x1.5d7cb9cf50b28p-1, 0x0p+0, -0x1.0fc934a91bad6p-1,
          -0x1.c3ebd97921618p-2, -0x1.726e025243273p-1, 0x0p+0, -0x1.1920eb6f6d6eap-1, 0x1.a8a5f8f5d9a21p-1,
          -0x1.a625cdceee1ep-4, 0x0p+0, -0x1.17a5e708c978ap-7, 0x1.3118b838df45dp-7, 0x1.08bceb8137899p-7, 0x1p+0},
         {0x1.ee5b125a8ae37p-9,  0x0p+0,                0x0p+0,                -0x1.726f6364d5ec6p-9,
          0x1.34e01d22fee96p-9,  -0x1.eafa589b96879p-10, -0x1.89c6fc5908b13p-10, 0x1.336a03cad3d23p-9,
          -0x1.fe6b94bf25ebdp-9, 0x0p+0,                0x1.12921d18f1981p-8,  0x0p+0,
          0x0p+0,                0x0p+0,                0x1.5f3947aceef55p-8,  0x0p+0,
          0x0p+0,                -0x1.5f3947aceef55p-8, -0x1.2da71195e19efp-9, 0x1.40f3fd302d7cap-9,
          -0x1.77b496ec2e4b3p-9, -0x1.814c7c9d1e8bdp-10, -0x1.d2fa04093706bp-9, 0x1.f0b2e05569a1dp-10,
          -0x1.a9c3c8f995d6ap-10, -0x1.1a6d7919765dp-9, 0x1.047c728b1b77ap-8,  0x0p+0,
          -0x1.12921d18f1981p-8, 0x0p+0,                -0x1.5958257091c93p-9, -0x1.753841e67474bp-9,
          -0x1.3a654a5c5f642p-10, -0x1.ee5b125a8ae37p-9, 0x0p+0,                0x0p+0},
         0x1.540716a619d78p-11,
         {0x1.d2e402ee8ba4bp-1, 0x1.8e9f73fa4b428p-2, 0x1.0a4b7468ba006p-3, 0x0p+0, 0x1.70758fef04b78p-3,
          -0x1.53ea5098f212ap-1, 0x1.73a3e5bf435adp-1, 0x0p+0, 0x1.79bd8f29f4c4bp-2, -0x1.46eb772bd1b6dp-1,
          -0x1.59d36800d2396p-1, 0x0p+0, -0x1.93facfb0d6416p-7, 0x1.48736d866150ap-7, 0x1.db618af277144p-9, 0x1p+0},
         1e-4,
         0},
    };
    for (const SmallPlacement &p : placements) {
        SCOPED_TRACE(p.what);
        kcdtest::GeometryPtr hull(
            LokcuConvexMeshCreateHullFromPoints(p.hull.data(), static_cast<int>(p.hull.size() / 3), p.hullFatness));
        Piece other;
        kcdtest::GeometryPtr geometry;
        if (p.other == 0) {
            other.kind = Piece::kBox;
            other.h = lsVec3(p.shape[0], p.shape[1], p.shape[2]);
            other.radius = other.h.norm();
            geometry.reset(LokcBoxCreate(2 * p.shape[0], 2 * p.shape[1], 2 * p.shape[2]));
        } else if (p.other == 2) {
            other.kind = Piece::kHalfSpace;
            other.radius = DBL_MAX;
            geometry.reset(LokcPlaneCreate());
        } else {
            geometry.reset(LokcuConvexMeshCreateHullFromPoints(p.shape.data(), static_cast<int>(p.shape.size() / 3),
                                                               p.otherFatness));
            if (geometry)
                other = hullPiece(CxConvexGetPolyhedron(geometry.get()), p.otherFatness);
        }
        ASSERT_TRUE(hull && geometry);
        const std::vector<Piece> hullPieces = {hullPiece(CxConvexGetPolyhedron(hull.get()), p.hullFatness)};
        const std::vector<Piece> otherPieces = {other};
        const KaReal size = p.other == 2 ? hullPieces[0].radius : std::max(hullPieces[0].radius, other.radius);
        // The overlapping ones overlap by more than 1 % of the smaller shape;
        // the touching ones lie within 1e-9 m.
        const KaReal overlap = collisiontest::modelOverlap(hullPieces, p.hullTm, otherPieces, p.otherTm, 0.01 * size);
        if (overlap > 0)
            ASSERT_GT(overlap, 0.01 * std::min(hullPieces[0].radius, other.radius));
        else
            ASSERT_LT(collisiontest::modelDistance(hullPieces, p.hullTm, otherPieces, p.otherTm), 1e-9);

        LokcModel *h = LokcModelCreate(hull.get()), *o = LokcModelCreate(geometry.get());
        LokcModelSetTransformPtr(h, const_cast<KaReal *>(p.hullTm));
        LokcModelSetTransformPtr(o, const_cast<KaReal *>(p.otherTm));
        for (int order = 0; order < (p.other == 2 ? 1 : 2); ++order) {
            SCOPED_TRACE(order ? "hull second" : "hull first");
            Intersect run(order ? o : h, order ? h : o);
            EXPECT_EQ(run.result().touch, 1);
            EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
            for (int i = 0; i < run.result().contactCount; ++i) {
                const LokcContact &k = run.result().contacts[i];
                const KaReal allowed = std::fabs(k.separation) + p.raise * 2 * size + 1e-6 * size;
                EXPECT_LE(collisiontest::modelSurfaceDistance(hullPieces, p.hullTm, k.position), allowed) << i;
                EXPECT_LE(collisiontest::modelSurfaceDistance(otherPieces, p.otherTm, k.position), allowed) << i;
            }
        }
        LokcModelDestroy(h);
        LokcModelDestroy(o);
    }
}

// How deep x lies inside the capsule of radius r about the segment from
// c - h a to c + h a (a unit): r less its distance from the segment. The
// oracle's distance of an inside point from the surface is 0 whenever the
// rounding of its frames puts the point's projection a few 1e-17 m away.
KaReal depthInCapsule(const lsVec3 &x, const lsVec3 &c, const lsVec3 &a, KaReal r, KaReal h)
{
    const lsVec3 w = x - c;
    return r - (w - a * std::max(-h, std::min(h, w.dot(a)))).norm();
}

// A lone triangle (free edges) under a unit box, one edge wholly inside the
// box 0.1 m above its bottom face, the far corner 4.1 m below it: the box's
// face axis wins and the edge is searched for its deepest point, which the
// box must rise 0.1 m to leave. The point was reported with 0.9999 of that
// depth (the search's depth factor), 1e-5 m short of the face it lies under.
TEST(PairRegressions, ABoxReportsATriangleEdgePointInsideItWithItsWholeDepth)
{
    CollisionModule module;
    const lsVec3 half(1, 1, 1);
    TriangleHost host;
    host.vertices = {-0.5, 0, -0.9, 0.5, 0, -0.9, 0, 0.3, -5};
    host.setOneTriangleFromVertices();
    kcdtest::GeometryPtr list(
        LokcTriangleListCreate(12, 12, 12, TriangleHost::sphere, TriangleHost::box, TriangleHost::segment));
    LokcTriangleListSetTriangleBin(list.get(), &host);
    kcdtest::GeometryPtr box(LokcBoxCreate(2 * half.x, 2 * half.y, 2 * half.z));
    KaMatrix4 tb, tl;
    kcdtest::identity(tb);
    kcdtest::identity(tl);
    const std::vector<Piece> boxPieces = {boxPiece(half)};
    const std::vector<Piece> trianglePieces = {
        collisiontest::trianglePiece(host.corner(0), host.corner(1), host.corner(2))};
    LokcModel *a = LokcModelCreate(box.get()), *b = LokcModelCreate(list.get());
    LokcModelSetTransformPtr(a, tb);
    LokcModelSetTransformPtr(b, tl);
    LokcModelSetContactTolerance(a, 0.001);
    LokcModelSetContactTolerance(b, 0.001);
    {
        Intersect run(a, b);
        ASSERT_EQ(run.result().touch, 1);
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
        expectContactsOnBothShapes(run.result(), boxPieces, tb, trianglePieces, tl, 0.002, 5);
        int onEdge = 0;
        for (int i = 0; i < run.result().contactCount; ++i) {
            const LokcContact &k = run.result().contacts[i];
            if (std::fabs(k.position.z + 0.9) < 1e-12 && std::fabs(k.position.x) < 0.5) {
                ++onEdge;
                EXPECT_NEAR(k.separation, -0.1, 1e-12);
            }
        }
        EXPECT_GT(onEdge, 0);
    }
    LokcModelDestroy(a);
    LokcModelDestroy(b);
}

// An upright capsule (radius 0.1 m, half length 0.5 m) sunk in a plane to
// 0.05 m below its upper end's centre: the upper end sphere's vertical
// diameter reaches 0.05 m below the plane with its lower end, which lies on
// the axis, 0.1 m inside the capsule. That point met no surface, and its
// separation (-0.05) did not free it. The lower end sphere's diameter gives
// its ends, 1.05 m and 0.85 m under the plane (the upper one 0.1 m inside
// the capsule, less than under the plane).
TEST(PairRegressions, ACapsuleSunkInAPlaneGivesNoPointsFromInsideItsCore)
{
    CollisionModule module;
    const KaReal r = 0.1, h = 0.5;
    kcdtest::GeometryPtr capsule(LokcCapsuleCreate(r, 2 * h));
    kcdtest::GeometryPtr plane(LokcPlaneCreate());
    KaMatrix4 tc, tp;
    kcdtest::identity(tc);
    kcdtest::identity(tp);
    tc[14] = -0.45;
    const std::vector<Piece> capsulePieces = {capsulePiece(r, h)}, planePieces = {halfSpacePiece()};
    LokcModel *a = LokcModelCreate(capsule.get()), *b = LokcModelCreate(plane.get());
    LokcModelSetTransformPtr(a, tc);
    LokcModelSetTransformPtr(b, tp);
    {
        Intersect run(a, b);
        ASSERT_EQ(run.result().touch, 1);
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
        expectContactsOnBothShapes(run.result(), capsulePieces, tc, planePieces, tp, 0.02, 1);
        for (int i = 0; i < run.result().contactCount; ++i) {
            const LokcContact &k = run.result().contacts[i];
            EXPECT_LE(depthInCapsule(k.position, lsVec3(0, 0, -0.45), lsVec3(0, 0, 1), r, h),
                      std::fabs(k.separation) + 1e-12);
        }
        ASSERT_EQ(run.result().contactCount, 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(std::fabs(run.result().contacts[i].separation + 1.05) < 1e-12 ||
                        std::fabs(run.result().contacts[i].separation + 0.85) < 1e-12);
    }
    LokcModelDestroy(a);
    LokcModelDestroy(b);
}

// A capsule (radius 0.1 m, half length 0.5 m) tilted 45 degrees over a
// large lone triangle, its core through the triangle and its upper end's
// centre 0.09 m above it: that end sphere's lowest point lies 0.01 m under
// the triangle but 0.029 m inside the core, which reaches the triangle
// first. Its end contact (separation -0.01) lay off the capsule's surface
// by three times its separation; the core's axis through the face stands
// for it.
TEST(PairRegressions, ATiltedCapsuleGivesNoEndContactFromInsideItsCore)
{
    CollisionModule module;
    const KaReal r = 0.1, h = 0.5, s = std::sqrt(0.5);
    const lsVec3 a(s, 0, s), c = lsVec3(0.2, 0.1, 0.09) - a * h;
    TriangleHost host;
    host.vertices = {-5, -5, 0, 5, -5, 0, 0, 5, 0};
    host.setOneTriangleFromVertices();
    kcdtest::GeometryPtr list(
        LokcTriangleListCreate(12, 12, 1, TriangleHost::sphere, TriangleHost::box, TriangleHost::segment));
    LokcTriangleListSetTriangleBin(list.get(), &host);
    kcdtest::GeometryPtr capsule(LokcCapsuleCreate(r, 2 * h));
    KaMatrix4 tc, tl;
    const lsVec3 rows[3] = {lsVec3(s, 0, -s), lsVec3(0, 1, 0), a};
    setRows(tc, rows, c);
    kcdtest::identity(tl);
    const std::vector<Piece> capsulePieces = {capsulePiece(r, h)};
    const std::vector<Piece> trianglePieces = {
        collisiontest::trianglePiece(host.corner(0), host.corner(1), host.corner(2))};
    LokcModel *m1 = LokcModelCreate(capsule.get()), *m2 = LokcModelCreate(list.get());
    LokcModelSetTransformPtr(m1, tc);
    LokcModelSetTransformPtr(m2, tl);
    LokcModelSetContactTolerance(m1, 0.001);
    LokcModelSetContactTolerance(m2, 0.001);
    {
        Intersect run(m1, m2);
        ASSERT_EQ(run.result().touch, 1);
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
        expectContactsOnBothShapes(run.result(), capsulePieces, tc, trianglePieces, tl, 0.002, 1);
        for (int i = 0; i < run.result().contactCount; ++i) {
            const LokcContact &k = run.result().contacts[i];
            EXPECT_LE(depthInCapsule(k.position, c, a, r, h), std::fabs(k.separation) + 1e-12);
        }
    }
    LokcModelDestroy(m1);
    LokcModelDestroy(m2);
}

// A capsule (radius 0.1 m, half length 0.8 m) lying along x across a ridge
// 0.3 m high of a height field, its ends 0.05 m below the flat ground on
// either side: its axis pierces both slopes of the ridge, a contact 0.1 m
// deep. Raising every contact deeper than the deepest end point to that
// point's depth (-0.05) put those contacts 0.1 m inside the capsule at a
// separation of 0.05; each contact keeps its own separation.
// Up to eight contacts asked for, the deepest first (face normals not
// first), in a result with room for 16.
struct DeepestEight {
    LokcRequest request;
    LokcModelPair pair;
    kcdtest::ResultStorage storage{16};

    DeepestEight(LokcModel *first, LokcModel *second)
    {
        LokcRequestInit(&request);
        request.contactMaxCount = 8;
        request.faceNormalsFirst = 0;
        LokcModelPairInit(&pair, first, second);
        LokcModelPairSetRequest(&pair, &request);
        LokcHello(&pair);
        LokcIntersect(&pair, &storage.result);
    }
    ~DeepestEight() { LokcGoodbye(&pair); }
    DeepestEight(const DeepestEight &) = delete;
    DeepestEight &operator=(const DeepestEight &) = delete;
    const LokcIntersectResult &result() const { return storage.result; }
};

TEST(PairRegressions, ACapsuleAcrossARidgeKeepsItsTriangleContactsDepths)
{
    CollisionModule module;
    const KaReal r = 0.1, h = 0.8, d = 0.5, x0 = -1;
    std::vector<KaReal> heights(25, 0);
    for (int j = 0; j < 5; ++j)
        heights[2 + 5 * j] = 0.3; // the column at x = 0
    kcdtest::GeometryPtr field(LokcRGHeightFieldCreate(heights.data(), 5, 5, d, d, x0, x0));
    kcdtest::GeometryPtr capsule(LokcCapsuleCreate(r, 2 * h));
    auto vertex = [&](int i, int j) { return lsVec3(x0 + i * d, x0 + j * d, heights[i + 5 * j]); };
    std::vector<Piece> fieldPieces;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            fieldPieces.push_back(collisiontest::trianglePiece(vertex(i, j), vertex(i + 1, j), vertex(i, j + 1)));
            fieldPieces.push_back(
                collisiontest::trianglePiece(vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)));
        }
    KaMatrix4 tc, tf;
    const lsVec3 rows[3] = {lsVec3(0, 0, -1), lsVec3(0, 1, 0), lsVec3(1, 0, 0)}; // the axis along x
    setRows(tc, rows, lsVec3(0, 0.1, 0.05));
    kcdtest::identity(tf);
    const std::vector<Piece> capsulePieces = {capsulePiece(r, h)};
    LokcModel *a = LokcModelCreate(capsule.get()), *b = LokcModelCreate(field.get());
    LokcModelSetTransformPtr(a, tc);
    LokcModelSetTransformPtr(b, tf);
    LokcModelSetContactTolerance(a, 0.001);
    LokcModelSetContactTolerance(b, 0.001);
    {
        // Eight contacts asked for, the deepest first: the axis's contacts on
        // the slopes are kept.
        DeepestEight run(a, b);
        const LokcIntersectResult &result = run.result();
        ASSERT_EQ(result.touch, 1);
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, result));
        expectContactsOnBothShapes(result, capsulePieces, tc, fieldPieces, tf, 0.002, 2);
        KaReal deepest = 0;
        for (int i = 0; i < result.contactCount; ++i) {
            const LokcContact &k = result.contacts[i];
            deepest = std::min(deepest, k.separation);
            EXPECT_LE(depthInCapsule(k.position, lsVec3(0, 0.1, 0.05), lsVec3(1, 0, 0), r, h),
                      std::fabs(k.separation) + 1e-12);
        }
        EXPECT_NEAR(deepest, -r, 1e-12); // the axis through a slope
    }
    LokcModelDestroy(a);
    LokcModelDestroy(b);
}

// A capsule's end sphere (radius 2.3 mm) just touching the long edge of a
// needle box (6.4 x 5.4 x 338 mm), its centre outside two of the box's slabs
// by 1.2 and 2.0 mm, within the pair's tolerance of 5.4 mm: the nearest
// face's rule (for a centre inside or within the tolerance) measured along
// one axis and gave an overlap of 1.1 mm, its point 2 mm outside the box.
// A centre outside the box takes the way to the nearest box point: the
// separation is its distance less the radius (-8.9e-6 m).
TEST(PairRegressions, ASmallSphereAtABoxEdgeWithinTheToleranceIsMeasuredToTheEdge)
{
    CollisionModule module;
    const lsVec3 half(0x1.a0800c7cf2904p-9, 0x1.64024d21276c8p-9, 0x1.5a6d45e956264p-3);
    const KaReal r = 0x1.3122742525e95p-9;
    const lsVec3 centre(-0x1.21d9f58111cdcp-8, 0x1.323a164e8c30cp-8, 0x1.c94c2bd8f0beep-5);
    kcdtest::GeometryPtr box(LokcBoxCreate(2 * half.x, 2 * half.y, 2 * half.z));
    kcdtest::GeometryPtr sphere(LokcSphereCreate(r));
    KaMatrix4 tb, ts;
    kcdtest::identity(tb);
    kcdtest::identity(ts);
    ts[12] = centre.x;
    ts[13] = centre.y;
    ts[14] = centre.z;
    const lsVec3 toEdge(-half.x - centre.x, half.y - centre.y, 0); // to the nearest box point
    LokcModel *a = LokcModelCreate(box.get()), *b = LokcModelCreate(sphere.get());
    LokcModelSetTransformPtr(a, tb);
    LokcModelSetTransformPtr(b, ts);
    LokcModelSetContactTolerance(a, 0.0027);
    LokcModelSetContactTolerance(b, 0.0027);
    {
        Intersect run(a, b);
        ASSERT_EQ(run.result().touch, 1);
        ASSERT_EQ(run.result().contactCount, 1);
        const LokcContact &k = run.result().contacts[0];
        EXPECT_NEAR(k.separation, toEdge.norm() - r, 1e-15);
        EXPECT_NEAR(k.normal.dot(toEdge * (1 / toEdge.norm())), 1, 1e-12); // from the sphere (model 2) to the box
        const std::vector<Piece> boxPieces = {boxPiece(half)};
        EXPECT_LE(collisiontest::modelSurfaceDistance(boxPieces, tb, k.position), std::fabs(k.separation) + 1e-12);
    }
    LokcModelDestroy(a);
    LokcModelDestroy(b);
}

// The capsule of the triangle case above, tilted 45 degrees, over a flat
// height field: its upper end's lowest point lies 0.01 m below the surface
// but 0.029 m inside the core. Checked straight below the surface (the
// field's end points), it gave a contact of separation -0.01 off the
// capsule's surface; the core's contacts stand for it.
TEST(PairRegressions, ATiltedCapsuleOverAHeightFieldGivesNoEndPointFromInsideItsCore)
{
    CollisionModule module;
    const KaReal r = 0.1, h = 0.5, s = std::sqrt(0.5);
    const lsVec3 a(s, 0, s), c = lsVec3(0.2, 0.1, 0.09) - a * h;
    std::vector<KaReal> heights(25, 0);
    kcdtest::GeometryPtr field(LokcRGHeightFieldCreate(heights.data(), 5, 5, 0.5, 0.5, -1, -1));
    kcdtest::GeometryPtr capsule(LokcCapsuleCreate(r, 2 * h));
    KaMatrix4 tc, tf;
    const lsVec3 rows[3] = {lsVec3(s, 0, -s), lsVec3(0, 1, 0), a};
    setRows(tc, rows, c);
    kcdtest::identity(tf);
    LokcModel *m1 = LokcModelCreate(capsule.get()), *m2 = LokcModelCreate(field.get());
    LokcModelSetTransformPtr(m1, tc);
    LokcModelSetTransformPtr(m2, tf);
    LokcModelSetContactTolerance(m1, 0.001);
    LokcModelSetContactTolerance(m2, 0.001);
    {
        DeepestEight run(m1, m2);
        const LokcIntersectResult &result = run.result();
        ASSERT_EQ(result.touch, 1);
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, result));
        for (int i = 0; i < result.contactCount; ++i) {
            const LokcContact &k = result.contacts[i];
            EXPECT_LE(depthInCapsule(k.position, c, a, r, h), std::fabs(k.separation) + 1e-12);
            EXPECT_LE(k.position.z, 1e-12); // at or below the surface
        }
    }
    LokcModelDestroy(m1);
    LokcModelDestroy(m2);
}

} // namespace test_pair_regressions

// Overlaps of triangle meshes with triangle lists, height fields and other
// meshes that the scaled property test found missed, a sphere pushed past
// its centre through a triangle list, and a box-triangle edge axis scaled to
// a normal short of unit length; each pinned by the placement that showed it.
namespace pair_regressions_meshes {

using collisiontest::CollisionModule;
using collisiontest::Piece;
using collisiontest::ballPiece;
using collisiontest::TriangleHost;
using collisiontest::BoxMesh;

// A model of the caller's geometry at the caller's transform, with its
// bounds cached and its contact tolerance (m) set as the property test sets
// them; destroyed with the record.
struct PlacedShape {
    LokcModel *model;
    PlacedShape(LokcGeometry *geometry, const KaReal *tm, KaReal tolerance) : model(LokcModelCreate(geometry))
    {
        LokcModelSetTransformPtr(model, const_cast<KaReal *>(tm));
        LokcModelSetContactTolerance(model, tolerance);
        KaVector3 min, max;
        LokcModelComputeAABB(model, min, max);
    }
    ~PlacedShape() { LokcModelDestroy(model); }
    PlacedShape(const PlacedShape &) = delete;
    PlacedShape &operator=(const PlacedShape &) = delete;
};

// The property test's bumpy patches over a 4 x 4 grid of heights (m, row by
// row, x fastest): a triangle list over [-s, s]^2, two triangles a cell with
// their own normals, or a height field of samples 0.6 s apart from -0.9 s.
struct Patch {
    std::vector<KaReal> heights;
    TriangleHost host;
    kcdtest::GeometryPtr geometry;
    std::vector<Piece> pieces;

    Patch(int type, KaReal s, const KaReal h[16]) : heights(h, h + 16)
    {
        if (type == kLokcGeometryRGHeightField) {
            const KaReal d = 0.6 * s, x0 = -0.9 * s;
            geometry.reset(LokcRGHeightFieldCreate(heights.data(), 4, 4, d, d, x0, x0));
            auto vertex = [&](int i, int j) { return lsVec3(x0 + i * d, x0 + j * d, heights[i + 4 * j]); };
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    pieces.push_back(collisiontest::trianglePiece(vertex(i, j), vertex(i + 1, j), vertex(i, j + 1)));
                    pieces.push_back(
                        collisiontest::trianglePiece(vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)));
                }
            return;
        }
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                host.vertices.insert(host.vertices.end(),
                                     {s * (-1 + 2.0 * i / 3), s * (-1 + 2.0 * j / 3), h[i + 4 * j]});
        host.normals.resize(3 * 18);
        host.triangles.resize(18);
        for (int j = 0, t = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const int v = 4 * j + i;
                const int cells[2][3] = {{v, v + 1, v + 4}, {v + 1, v + 5, v + 4}};
                for (const int *f : cells) {
                    LokcUserTriangle &u = host.triangles[t];
                    u = LokcUserTriangle{};
                    for (int k = 0; k < 3; ++k)
                        u.vertex[k] = &host.vertices[3 * f[k]];
                    const lsVec3 a = host.corner(f[0]), b = host.corner(f[1]), c = host.corner(f[2]);
                    lsVec3 n;
                    (b - a).cross(c - a, n);
                    n.normalize();
                    host.normals[3 * t] = n.x;
                    host.normals[3 * t + 1] = n.y;
                    host.normals[3 * t + 2] = n.z;
                    u.normal = &host.normals[3 * t];
                    u.index = t;
                    pieces.push_back(collisiontest::trianglePiece(a, b, c));
                    ++t;
                }
            }
        geometry.reset(LokcTriangleListCreate(2.2 * s, 2.2 * s, 0.6 * s, TriangleHost::sphere, TriangleHost::box,
                                              TriangleHost::segment));
        LokcTriangleListSetTriangleBin(geometry.get(), &host);
    }
};

// A mesh box through a triangle list, a height field or another mesh box,
// overlapping it by more than 1 % of the smaller shape's reach.
struct MeshThroughSurface {
    const char *what;
    int other;            // the other geometry's type
    KaReal half[3];       // the mesh's half extents (m)
    KaReal meshTm[16];
    KaReal scale;         // a list's or field's patch scale (m)
    KaReal heights[16];   // and its heights (m)
    KaReal otherHalf[3];  // another mesh box's half extents (m)
    KaReal otherTm[16];
    KaReal tolerance;     // each model's (m)
    KaReal extent;        // the smaller shape's reach (m)
};

// Mesh triangles against another triangle found no crossing of triangles of
// millimetres: the planes' distances and the crossing line's determinant,
// which scale with the square and the fourth power of the triangles' size,
// were held to a bare 1e-14, so that corners counted as on the other's
// plane and crossing lines as not computable. And a mesh face standing
// through a height field's cell got no contact at all: its crossing with a
// cell tried the mesh face's normal only, which the cell's flat edges
// refuse, though the cell's own normal was admitted.
TEST(PairRegressions, AMeshThroughAListAFieldOrAnotherMeshTouchesIt)
{
    CollisionModule module;
    const MeshThroughSurface cases[] = {
        {"a mesh needle of 2.6 mm through a list patch of 1.1 mm",
         kLokcGeometryTriangleList,
         {0x1.b8d25cdefc632p-17, 0x1.cc64cb19ff0a9p-17, 0x1.5358705628db9p-12},
         {0x1.602269c952c6p-2, -0x1.c4e33176edd84p-1, -0x1.42b8ac89d1a07p-2, 0x0p+0,
          -0x1.8dbe4543cac67p-1, -0x1.4569bafee4ba8p-4, -0x1.3fd3e0a816122p-1, 0x0p+0,
          0x1.0e1529c66584ap-1, 0x1.d6ab4993b2b59p-2, -0x1.6dcf606bb48b8p-1, 0x0p+0,
          -0x1.2215e3509859ap-11, 0x1.cd1f99088d34fp-13, -0x1.afa101b967542p-11, 0x1p+0},
         0x1.293777e88a4f1p-11,
         {0x1.fe31f2d799dbbp-15, -0x1.67f0384075d84p-15, 0x1.35e941cfe216fp-16, -0x1.c198904f9ad63p-16,
          -0x1.e5edf60d7ff98p-15, 0x1.a7446cab84463p-15, 0x1.450c20f9d2f6ep-15, 0x1.0233ce4d6f3d3p-15,
          0x1.1c62e5818f416p-18, 0x1.04d0b07bbccc4p-15, 0x1.df4db00f28c55p-16, -0x1.630df5ede3387p-17,
          0x1.6d46e0b65f86ep-15, -0x1.07c112db2a1b3p-14, 0x1.8c807e8802027p-15, -0x1.5b0cbd4b766cep-17},
         {0, 0, 0},
         {0x1.0146fa6c89988p-1, 0x1.60704f9cff96ap-2, 0x1.9613e85403bbbp-1, 0x0p+0,
          -0x1.1830ba099e25dp-1, 0x1.ac7263d56b9adp-1, -0x1.0d08ba584d028p-6, 0x0p+0,
          -0x1.56b421e27f1ffp-1, -0x1.b4000e1c1ab4cp-2, 0x1.37ba4b5f53d5ap-1, 0x0p+0,
          -0x1.8bf0b1b8b7eccp-12, 0x1.2e8634b675344p-12, -0x1.214c4b5b6289ep-10, 0x1p+0},
         0x1.7c6ff5a488135p-18,
         0.000863565},
        {"two mesh boxes of millimetres, one a needle",
         kLokcGeometryTriangleMesh,
         {0x1.b9552ba69b018p-12, 0x1.56bb1ad7d3d43p-12, 0x1.ae03bae242396p-11},
         {0x1.13e24f61a8f5ep-3, -0x1.dfb1719f9af24p-1, 0x1.4a579a3806718p-2, 0x0p+0,
          0x1.f7634fa310708p-1, 0x1.55d0fa14e16aep-3, 0x1.2fcf2a88a465cp-4, 0x0p+0,
          -0x1.f92dc7fc2deb4p-4, 0x1.3a8de265cca97p-2, 0x1.e322cbd5653e9p-1, 0x0p+0,
          0x1.4730f4113ae86p-12, -0x1.de7e237495ae6p-13, 0x1.48e607ea5a374p-10, 0x1p+0},
         0,
         {0, 0, 0, 0,
          0, 0, 0, 0,
          0, 0, 0, 0,
          0, 0, 0, 0},
         {0x1.48563c65f21b5p-17, 0x1.46557572eb278p-18, 0x1.1f1e0c2f9e33bp-12},
         {-0x1.4ce81e4867dcp-2, 0x1.1c7942bb90188p-1, 0x1.87ce5ba18775p-1, 0x0p+0,
          0x1.882375eae2be8p-1, 0x1.423b61b10913p-1, -0x1.0d75075dc98fdp-3, 0x0p+0,
          -0x1.1c03e7817b51ep-1, 0x1.162e9f87924c9p-1, -0x1.42a2d68def914p-1, 0x0p+0,
          0x1.052d8148536c8p-11, -0x1.2624eacad729cp-11, 0x1.c23c9dadc0fp-12, 0x1p+0},
         0x1.4482a57c2c097p-17,
         0.000548722},
        {"a mesh needle of 2.3 mm through a field of 2 mm",
         kLokcGeometryRGHeightField,
         {0x1.30094f9aa4df9p-17, 0x1.6f9fa4f9ba397p-17, 0x1.223c0dc955d01p-10},
         {-0x1.681a772668c78p-1, -0x1.3fa74f812d428p-1, -0x1.5c164cc5d9684p-2, 0x0p+0,
          0x1.c85b82d36f293p-2, -0x1.e1ed31c3940ap-7, -0x1.ca48044107742p-1, 0x0p+0,
          0x1.1b8e57e314a73p-1, -0x1.8fe2d81e1f6dp-1, 0x1.2781c23aa8692p-2, 0x0p+0,
          0x1.fffb624e857a8p-12, -0x1.22a63c03e46c4p-12, 0x1.7a2c21c909b22p-11, 0x1p+0},
         0x1.1e4a38148d496p-11,
         {-0x1.c355cb840036fp-15, 0x1.96a9c2c37561ep-15, -0x1.0f3d246ae5ab6p-14, 0x1.a5678380b5e05p-15,
          0x1.3248c5253894ep-16, -0x1.070eb998cc49dp-15, 0x1.864d24ac780eep-16, -0x1.42d41225cdb02p-15,
          -0x1.bf5af6af4f8dap-15, 0x1.1cb8f50070296p-15, -0x1.14dacbc129ba6p-19, 0x1.45eb36f519ba5p-15,
          -0x1.06349f3ef06b9p-15, 0x1.c6010a22c3bd9p-15, 0x1.0983e71c3df7cp-14, -0x1.39f2a4e505d43p-15},
         {0, 0, 0},
         {0x1.b9cb35525eb8dp-1, -0x1.15ede97f91e4dp-2, 0x1.b4951fe757eb9p-2, 0x0p+0,
          -0x1.0099f77268d97p-2, -0x1.ecb6c976def18p-1, -0x1.affcc21713ea2p-4, 0x0p+0,
          0x1.c17308c4fcca3p-2, -0x1.036c2895a78dep-6, -0x1.cbf9a07a90176p-1, 0x0p+0,
          0x1.3c40f001807dp-12, 0x1.122fc5b0176dp-14, 0x1.5c0ec80e106aep-11, 0x1p+0},
         0x1.6e737afb96208p-18,
         0.000819961},
        {"a mesh plate of 35 m standing through a field of 7 m",
         kLokcGeometryRGHeightField,
         {0x1.1a54f8741d93bp+3, 0x1.f9631dbe6b091p+2, 0x1.3937f914eb63cp-4},
         {-0x1.e3411dbd2ab7ep-1, 0x1.5d2deec90b5cp-8, -0x1.523dc0fadcdfp-2, 0x0p+0,
          0x1.56a158b1f5b8ep-4, 0x1.f1393bc6a19f4p-1, -0x1.c9719339646c8p-3, 0x0p+0,
          0x1.4742c83c283e1p-2, -0x1.e859479a8204fp-3, -0x1.d589257766f7dp-1, 0x0p+0,
          0x1.75d9f9ef3a80dp+2, -0x1.9bbeeb1e4ac42p+2, 0x1.8ac061d00f572p+1, 0x1p+0},
         0x1.fa3ed13b33c3ap+1,
         {-0x1.135d03e91aa1cp-2, -0x1.348e8070fdf24p-3, -0x1.41f30178328dcp-4, -0x1.4bcb2ae354cd8p-3,
          0x1.f4c418dbed444p-5, 0x1.dbcf3b613462p-5, -0x1.50c6d34e6f46ep-2, -0x1.46ba8b0f2557ep-3,
          -0x1.4ab4c42085485p-2, 0x1.43547f65bee1ap-2, -0x1.9a69e95b2045cp-3, 0x1.02b89f47bcb6bp-2,
          0x1.423fa8bc6cc67p-3, 0x1.f8b89b1684ac2p-4, -0x1.4fd3d5afb48eap-5, 0x1.f082b00c6ff96p-4},
         {0, 0, 0},
         {-0x1.73e20ef008fp-4, -0x1.131d0bd957fa3p-1, 0x1.ad4bf743b282bp-1, 0x0p+0,
          -0x1.0805e4d641cacp-3, -0x1.a833fa59040c2p-1, -0x1.16ff17b34cb87p-1, 0x0p+0,
          0x1.f99854e07b551p-1, -0x1.42b29fd12064fp-3, 0x1.860ab83cfd28p-8, 0x0p+0,
          -0x1.f2a2a7dd9e9fp-2, -0x1.0b2326dd22faep+2, -0x1.ec383752ef868p-1, 0x1p+0},
         0x1.43ff3e3a5e91bp-5,
         6.30886},
        {"a mesh box of 1.5 m with a face through a field of 0.6 m",
         kLokcGeometryRGHeightField,
         {0x1.df513e6237a96p-2, 0x1.99a7e613b0265p-1, 0x1.aef9edf326ee3p-1},
         {0x1.50a771620cfb9p-1, -0x1.e6dafa108bdfdp-2, 0x1.2b402f54ec2cp-1, 0x0p+0,
          -0x1.81955d998ef53p-1, -0x1.c07b050b4ccaap-2, 0x1.f6bc3cb5eedccp-2, 0x0p+0,
          0x1.71a37a00ebdfp-6, -0x1.86a509430cc5bp-1, -0x1.4ac48bc24d736p-1, 0x0p+0,
          -0x1.49331455f545fp-1, -0x1.0816315952bb6p-1, -0x1.6bc55c3048ca9p-2, 0x1p+0},
         0x1.2351a9ae3270cp-2,
         {0x1.d39b1832f0041p-6, -0x1.a9a318da24b27p-7, 0x1.70779ba64397cp-6, -0x1.776e0f263530bp-6,
          -0x1.91d8d9c5d1afp-6, -0x1.6743f8f0a9211p-6, -0x1.813d416ab251bp-6, -0x1.a383bd472c9edp-10,
          -0x1.6c8ccebf9a10bp-6, 0x1.095002667de6p-5, -0x1.2851023a3b5aep-7, 0x1.2cdd2c5fb4d08p-6,
          -0x1.7b7fa05cf1204p-7, -0x1.e0dd46b8842ccp-7, -0x1.0f8204d6b7e59p-10, -0x1.0a66832209c57p-5},
         {0, 0, 0},
         {-0x1.c6c8771e2bfb8p-2, -0x1.0f2c0670c3f55p-1, 0x1.7200fc835d924p-1, 0x0p+0,
          -0x1.c563f00419c13p-1, 0x1.8767c76a423bp-2, -0x1.0e6b4813dc3bbp-2, 0x0p+0,
          -0x1.17436dbf8a056p-3, -0x1.83b2d87d63608p-1, -0x1.470bf33006a1cp-1, 0x0p+0,
          -0x1.02f2e0ecbec5fp-1, 0x1.8d6848120a3f6p-2, -0x1.de19d92902bp-8, 0x1p+0},
         0x1.74e3688d0d5d2p-9,
         0.476628}};
    for (const MeshThroughSurface &c : cases) {
        SCOPED_TRACE(c.what);
        BoxMesh mesh(c.half);
        std::unique_ptr<BoxMesh> otherMesh;
        std::unique_ptr<Patch> patch;
        LokcGeometry *other;
        const std::vector<Piece> *otherPieces;
        if (c.other == kLokcGeometryTriangleMesh) {
            otherMesh.reset(new BoxMesh(c.otherHalf));
            other = otherMesh->mesh->geometry;
            otherPieces = &otherMesh->pieces;
        } else {
            patch.reset(new Patch(c.other, c.scale, c.heights));
            other = patch->geometry.get();
            otherPieces = &patch->pieces;
        }
        ASSERT_GT(collisiontest::modelOverlap(mesh.pieces, c.meshTm, *otherPieces, c.otherTm, 0.01 * c.extent),
                  0.01 * c.extent);
        PlacedShape a(mesh.mesh->geometry, c.meshTm, c.tolerance), b(other, c.otherTm, c.tolerance);
        test_pair_regressions::Intersect run(a.model, b.model);
        EXPECT_EQ(run.result().touch, 1);
        EXPECT_GT(run.result().contactCount, 0);
        kcdtest::ContractOptions sideless;
        sideless.checkNormalSide = false; // a mesh's contacts may face away across its edges
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result(), sideless));
    }
}

// A sphere whose centre passed through a triangle list's face, the sphere
// still reaching out in front (found as a composite's sphere element): the
// face contact of a centre behind the face, -2 rho less the generator's
// separation, was dropped below -rho, and so for every centre behind it.
TEST(PairRegressions, ASpherePushedPastItsCentreThroughATriangleListTouchesIt)
{
    CollisionModule module;
    struct Case {
        KaReal radius;      // m
        KaReal centre[3];
        KaReal scale;       // the list's patch (m)
        KaReal heights[16];
        KaReal listTm[16];
        KaReal tolerance;   // each model's (m)
        KaReal extent;      // the smaller shape's reach (m)
    };
    const Case cases[] = {
        {0x1.94549c182af49p-1,
         {-0x1.b037a06f13121p+2, -0x1.cd5528abf64f8p+2, -0x1.d805080931ff6p-2},
         0x1.1166a15afae0fp+4,
         {-0x1.a4c5e78347a23p+0, 0x1.4b570f5a6d11cp-3, -0x1.005cb5894b48dp+1, 0x1.ba6ce1725d3fbp+0,
          0x1.38a31b06c2bbep-2, -0x1.803f7ac9ede7p-2, -0x1.ba297c7c5a09bp+0, 0x1.88e7e0d7817a8p-3,
          0x1.105a3a86bc139p-2, 0x1.89ca2bccbad4dp+0, 0x1.006f4e6c170dbp+0, 0x1.15c06d3968297p-2,
          0x1.de5c7d4c0f125p+0, 0x1.42920e403aa77p-1, 0x1.3f71d1d8ce2a1p-1, 0x1.215487fe8f537p-2},
         {-0x1.a8c5b41c4de28p-2, -0x1.b302c664bbb8fp-2, -0x1.9bfae13eceb74p-1, 0x0p+0,
          -0x1.7bf3f6adb7dp-1, -0x1.6a40a973f0488p-2, 0x1.238053f6ca8e6p-1, 0x0p+0,
          -0x1.0d93c260d2826p-1, 0x1.aaa5ee452c43cp-1, -0x1.591a3ce15717p-3, 0x0p+0,
          -0x1.1665044e07daap+2, -0x1.51b642f8a2ae3p+2, -0x1.8b887c1967d4p-3, 0x1p+0},
         0x1.b4dd68a65b940p-6,
         3.48405},
        {0x1.4997c8fbb3d99p-6,
         {0x1.326ac7939e594p-5, 0x1.86b1bfa211c50p-9, 0x1.225c82dda008cp-6},
         0x1.47ca9c53f7454p-2,
         {0x1.0dabffa90e837p-5, -0x1.decaae1eaf9dfp-6, 0x1.e42826acbep-6, -0x1.1313a96a6575ep-5,
          -0x1.73cbf1f3bb40ep-6, -0x1.d3b922b43349cp-7, -0x1.b70159d62bd9ap-7, 0x1.bbfb5cb5e7ff9p-7,
          -0x1.da9fd0c741af2p-7, -0x1.ecab83ba8450cp-6, 0x1.30fcefac56856p-5, -0x1.51ae635264225p-6,
          0x1.27fe9de0bc5c6p-5, -0x1.33e7b7324cfa7p-5, 0x1.0fc83904d1a78p-5, 0x1.54aa7167598bfp-7},
         {0x1.e811cced3b101p-1, -0x1.08fb798084a09p-4, 0x1.2e39a3f520412p-2, 0x0p+0,
          -0x1.79899afa8012fp-4, -0x1.fc2a8b20677c6p-1, 0x1.484b85b83b794p-4, 0x0p+0,
          0x1.26a70c0865636p-2, -0x1.a860baec861cap-4, -0x1.e777c8f2c2a9cp-1, 0x0p+0,
          0x1.e0e21c8377fcp-8, 0x1.4cae3f5d7b8d2p-5, 0x1.1e67633497ep-12, 0x1p+0},
         0x1.17e70178a7113p-11,
         0.0713235}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.radius);
        Patch list(kLokcGeometryTriangleList, c.scale, c.heights);
        kcdtest::GeometryPtr sphere(LokcSphereCreate(c.radius));
        KaMatrix4 sphereTm;
        kcdtest::identity(sphereTm);
        for (int k = 0; k < 3; ++k)
            sphereTm[12 + k] = c.centre[k];
        const std::vector<Piece> ballPieces = {ballPiece(c.radius)};
        ASSERT_GT(collisiontest::modelOverlap(ballPieces, sphereTm, list.pieces, c.listTm, 0.01 * c.extent),
                  0.01 * c.extent);
        PlacedShape a(sphere.get(), sphereTm, c.tolerance), b(list.geometry.get(), c.listTm, c.tolerance);
        test_pair_regressions::Intersect run(a.model, b.model);
        EXPECT_EQ(run.result().touch, 1);
        ASSERT_GT(run.result().contactCount, 0);
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
        // Every contact is a penetration, on both shapes to within its depth,
        // and its normal leaves the list on its front: moving the sphere by
        // the depth along it frees the sphere of the contact's triangle.
        for (int i = 0; i < run.result().contactCount; ++i) {
            const LokcContact &k = run.result().contacts[i];
            EXPECT_LT(k.separation, 0);
            EXPECT_LE(collisiontest::modelSurfaceDistance(list.pieces, c.listTm, k.position), -k.separation);
            EXPECT_LE(collisiontest::modelSurfaceDistance(ballPieces, sphereTm, k.position), -k.separation);
            KaMatrix4 freed;
            std::copy(sphereTm, sphereTm + 16, freed);
            for (int j = 0; j < 3; ++j)
                freed[12 + j] -= (k.separation - 1e-9 * c.scale) * k.normal[j];
            const std::vector<Piece> one = {list.pieces[k.index2]};
            EXPECT_GT(collisiontest::modelDistance(ballPieces, freed, one, c.listTm), 0);
        }
    }
}

// A mesh box against a box turned by quarter turns (the near-degenerate
// placements): a mesh edge along a box axis but for rounding gave the edge
// axis e x u_J a squared length |e|^2 - e_J^2 of pure rounding noise, which
// passed the mesh pairs' tolerance of 1e-14, and the axis scaled by its
// inverse root became a contact normal 0.87 long at kilometres (0.98 at
// millimetres).
TEST(PairRegressions, AMeshAgainstABoxAtQuarterTurnsGivesUnitNormals)
{
    CollisionModule module;
    struct Case {
        const char *what;
        KaReal half[3];     // the mesh's half extents (m)
        KaReal meshTm[16];
        KaReal box[3];      // the box's half extents (m)
        KaReal boxTm[16];
        KaReal tolerance;   // each model's (m)
    };
    const Case cases[] = {
        {"kilometres",
         {0x1.0b74fe5081d2ep+7, 0x1.bf2c5276a2b09p+5, 0x1.facc4db3d315cp+6},
         {-0x1p+0, 0x1.000000234c4c6p-26, 0x0p+0, 0x0p+0,
          -0x1.000000234c4c6p-26, -0x1p+0, 0x0p+0, 0x0p+0,
          0x0p+0, 0x0p+0, 0x1p+0, 0x0p+0,
          -0x1.230b182c772d9p+8, 0x1.54cf83647ef16p+6, -0x1.e3440f2f67352p+7, 0x1p+0},
         {0x1.a3be8b86feef2p+7, 0x1.7bff9598957abp+9, 0x1.45312bbcd600cp+2},
         {0x1p-52, 0x0p+0, -0x1p+0, 0x0p+0,
          0x0p+0, 0x1p+0, 0x0p+0, 0x0p+0,
          0x1p+0, 0x0p+0, 0x1p-52, 0x0p+0,
          -0x1.6323dc402359cp+8, 0x1.0a4820d673a88p+6, -0x1.8eccace6c406dp+7, 0x1p+0},
         0x1.f26410f669e30p+0},
        {"millimetres",
         {0x1.f36158c13182ep-16, 0x1.d7f2c01c356c9p-15, 0x1.031f145bd7d01p-9},
         {-0x1p+0, 0x0p+0, 0x1.000000234c4c6p-26, 0x0p+0,
          0x0p+0, 0x1p+0, 0x0p+0, 0x0p+0,
          -0x1.000000234c4c6p-26, -0x0p+0, -0x1p+0, 0x0p+0,
          0x1.73b70a7e66433p-15, -0x1.3724c75a2fa9fp-10, -0x1.84035ba7001bap-8, 0x1p+0},
         {0x1.182881fcaa3b8p-14, 0x1.2554eba5f733fp-14, 0x1.ab8035421286p-10},
         {-0x1p-52, -0x1p+0, 0x0p+0, 0x0p+0,
          0x1p+0, -0x1p-52, 0x0p+0, 0x0p+0,
          0x0p+0, 0x0p+0, 0x1p+0, 0x0p+0,
          0x1.207c369024ap-15, -0x1.323a40048f1b8p-10, -0x1.4e753d5b4dbf8p-9, 0x1p+0},
         0x1.b0e2fe18354c5p-15}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BoxMesh mesh(c.half);
        kcdtest::GeometryPtr box(LokcBoxCreate(2 * c.box[0], 2 * c.box[1], 2 * c.box[2]));
        PlacedShape a(mesh.mesh->geometry, c.meshTm, c.tolerance), b(box.get(), c.boxTm, c.tolerance);
        for (int order = 0; order < 2; ++order) {
            test_pair_regressions::Intersect run(order ? b.model : a.model, order ? a.model : b.model);
            EXPECT_EQ(run.result().touch, 1);
            EXPECT_GT(run.result().contactCount, 0);
            kcdtest::ContractOptions sideless;
            sideless.checkNormalSide = false;
            EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result(), sideless)) << order;
        }
    }
}

} // namespace pair_regressions_meshes
