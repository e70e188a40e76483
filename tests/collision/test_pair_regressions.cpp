#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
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
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"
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
using collisiontest::TriangleHost;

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
    Piece cyl;
    cyl.kind = Piece::kCylinder;
    cyl.r = R;
    cyl.half = H;
    cyl.radius = std::sqrt(R * R + H * H);
    const std::vector<Piece> cylinderPieces = {cyl};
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
    Piece cyl;
    cyl.kind = Piece::kCylinder;
    cyl.r = R;
    cyl.half = H;
    cyl.radius = std::sqrt(R * R + H * H);
    const std::vector<Piece> cylinderPieces = {cyl};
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
        Piece cyl;
        cyl.kind = Piece::kCylinder;
        cyl.r = R;
        cyl.half = H;
        cyl.radius = reach;
        const std::vector<Piece> cylinderPieces = {cyl};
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
    Piece cyl;
    cyl.kind = Piece::kCylinder;
    cyl.r = R;
    cyl.half = H;
    cyl.radius = std::sqrt(R * R + H * H);
    const std::vector<Piece> cylinderPieces = {cyl};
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
    std::vector<meshtest::Point> corners;
    std::vector<meshtest::Face> faces;
    meshtest::boxSurface({-half[0], -half[1], -half[2]}, {2 * half[0], 2 * half[1], 2 * half[2]}, corners, faces);
    meshtest::TestMesh mesh(corners, faces);
    ASSERT_TRUE(mesh.build());
    kcdtest::GeometryPtr hull(LokcuConvexMeshCreateHullFromPoints(points.data(), static_cast<int>(points.size() / 3), 0));
    ASSERT_TRUE(hull);

    std::vector<Piece> meshPieces;
    for (const meshtest::Face &f : faces)
        meshPieces.push_back(
            collisiontest::trianglePiece(mesh.points[f[0]], mesh.points[f[1]], mesh.points[f[2]]));
    const std::vector<Piece> hullPieces = {hullPiece(CxConvexGetPolyhedron(hull.get()), 0)};
    ASSERT_GT(collisiontest::modelOverlap(meshPieces, meshTm, hullPieces, hullTm), 0.25); // metres

    LokcModel *a = LokcModelCreate(mesh.geometry), *b = LokcModelCreate(hull.get());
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

// Shapes of this file's last cases, as the oracles see them.
Piece boxPiece(const lsVec3 &half)
{
    Piece p;
    p.kind = Piece::kBox;
    p.h = half;
    p.radius = half.norm();
    return p;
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

Piece capsulePiece(KaReal r, KaReal half)
{
    Piece p;
    p.kind = Piece::kCapsule;
    p.r = r;
    p.half = half;
    p.radius = r + half;
    return p;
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
    Piece halfSpace;
    halfSpace.kind = Piece::kHalfSpace;
    halfSpace.radius = DBL_MAX;
    const std::vector<Piece> capsulePieces = {capsulePiece(r, h)}, planePieces = {halfSpace};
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
        LokcRequest request;
        LokcRequestInit(&request);
        request.contactMaxCount = 8;
        request.faceNormalsFirst = 0;
        LokcModelPair pair;
        LokcModelPairInit(&pair, a, b);
        LokcModelPairSetRequest(&pair, &request);
        LokcHello(&pair);
        kcdtest::ResultStorage storage(16);
        LokcIntersect(&pair, &storage.result);
        const LokcIntersectResult &result = storage.result;
        ASSERT_EQ(result.touch, 1);
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair, result));
        expectContactsOnBothShapes(result, capsulePieces, tc, fieldPieces, tf, 0.002, 2);
        KaReal deepest = 0;
        for (int i = 0; i < result.contactCount; ++i) {
            const LokcContact &k = result.contacts[i];
            deepest = std::min(deepest, k.separation);
            EXPECT_LE(depthInCapsule(k.position, lsVec3(0, 0.1, 0.05), lsVec3(1, 0, 0), r, h),
                      std::fabs(k.separation) + 1e-12);
        }
        EXPECT_NEAR(deepest, -r, 1e-12); // the axis through a slope
        LokcGoodbye(&pair);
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
        LokcRequest request;
        LokcRequestInit(&request);
        request.contactMaxCount = 8;
        request.faceNormalsFirst = 0;
        LokcModelPair pair;
        LokcModelPairInit(&pair, m1, m2);
        LokcModelPairSetRequest(&pair, &request);
        LokcHello(&pair);
        kcdtest::ResultStorage storage(16);
        LokcIntersect(&pair, &storage.result);
        const LokcIntersectResult &result = storage.result;
        ASSERT_EQ(result.touch, 1);
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair, result));
        for (int i = 0; i < result.contactCount; ++i) {
            const LokcContact &k = result.contacts[i];
            EXPECT_LE(depthInCapsule(k.position, c, a, r, h), std::fabs(k.separation) + 1e-12);
            EXPECT_LE(k.position.z, 1e-12); // at or below the surface
        }
        LokcGoodbye(&pair);
    }
    LokcModelDestroy(m1);
    LokcModelDestroy(m2);
}

} // namespace test_pair_regressions
