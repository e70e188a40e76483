#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "collision_startup.h"
#include "pair_intersect.h"
#include "kcd/kcd_pair_contract.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/convex/cnvcreate.h"
#include "kcd/src/convex/convexconvex.h"
#include "kcd/src/convex/cxconvex.h"
#include "reference_distance.h"
#include "shape_catalogue.h"

// The convex contact generation's feature cases, each at a placement where a
// contact used to lie off one of the shapes by far more than its separation:
// every contact must lie within |separation| of both surfaces (the
// separation holds the convex pairs' deliberate raise; the exact distances
// come from the independent reference, reference_distance.h).

namespace test_convex_contact_features {

using collisiontest::CollisionModule;
using collisiontest::Piece;

class ConvexContactFeatures : public ::testing::Test {
protected:
    CollisionModule module_;
};

// A hull from points (m) and its reference piece.
struct Hull {
    kcdtest::GeometryPtr geometry;
    std::vector<Piece> pieces;

    explicit Hull(const std::vector<KaReal> &points)
        : geometry(LokcuConvexMeshCreateHullFromPoints(points.data(), static_cast<int>(points.size() / 3), 0))
    {
        if (!geometry)
            return;
        Piece p = collisiontest::polytopePiece(CxConvexGetPolyhedron(geometry.get()), 0);
        for (size_t i = 0; i + 2 < points.size(); i += 3)
            p.radius = std::fmax(p.radius, lsVec3(points[i], points[i + 1], points[i + 2]).norm());
        collisiontest::framePolytope(p);
        pieces.push_back(p);
    }
};

// Destroys a model when it goes out of scope (before its geometry when
// declared after it), also when an assertion ends the case early.
struct ModelDeleter {
    void operator()(LokcModel *m) const { LokcModelDestroy(m); }
};
using ModelPtr = std::unique_ptr<LokcModel, ModelDeleter>;

std::vector<KaReal> boxPoints(KaReal hx, KaReal hy, KaReal hz)
{
    std::vector<KaReal> points;
    for (int k = 0; k < 8; ++k)
        points.insert(points.end(), {k & 1 ? hx : -hx, k & 2 ? hy : -hy, k & 4 ? hz : -hz});
    return points;
}

void placeAt(KaMatrix4 tm, KaReal x, KaReal y, KaReal z)
{
    kcdtest::identity(tm);
    tm[12] = x;
    tm[13] = y;
    tm[14] = z;
}

// Every contact within |separation| (+ slack) of both models' surfaces.
void expectContactsOnBoth(const LokcIntersectResult &r, const std::vector<Piece> &a, const KaReal *ta,
                          const std::vector<Piece> &b, const KaReal *tb, KaReal slack)
{
    for (int i = 0; i < r.contactCount; ++i) {
        SCOPED_TRACE(i);
        const LokcContact &k = r.contacts[i];
        EXPECT_LE(collisiontest::modelSurfaceDistance(a, ta, k.position), std::fabs(k.separation) + slack);
        EXPECT_LE(collisiontest::modelSurfaceDistance(b, tb, k.position), std::fabs(k.separation) + slack);
    }
}

// A sphere (radius about 1 m) over a cube's top face, its centre 5 cm beyond
// the face's side, overlapping the cube's edge by 1 mm. The direction from
// the edge to the centre lies 2.9 degrees off the face's normal, within the
// feature threshold, so the cube's feature is the face, and the face slack
// (0.15 m^2 over a 2 m side) lets the centre in. The contact was the centre
// moved by the radius along the face's normal: 5 cm beside the cube. A
// vertex let in from beyond a face's sides takes the vertex rule instead,
// moved by its radius along the direction, where the sphere meets the edge.
TEST_F(ConvexContactFeatures, ASphereOverAFaceFromBeyondItsSideTouchesAtTheEdge)
{
    Hull cube(boxPoints(1, 1, 1));
    ASSERT_TRUE(cube.geometry);
    const lsVec3 centre(1.05, 0, 2);
    const KaReal reach = std::sqrt(0.05 * 0.05 + 1), radius = reach + 0.001;
    kcdtest::GeometryPtr sphere(LokcSphereCreate(radius));
    ASSERT_TRUE(sphere);
    Piece ball;
    ball.kind = Piece::kBall;
    ball.r = radius;
    ball.radius = radius;
    const std::vector<Piece> ballPieces = {ball};
    KaMatrix4 ts, th;
    placeAt(ts, centre.x, centre.y, centre.z);
    placeAt(th, 0, 0, 0);
    const ModelPtr sModel(LokcModelCreate(sphere.get())), hModel(LokcModelCreate(cube.geometry.get()));
    LokcModel *s = sModel.get(), *h = hModel.get();
    LokcModelSetTransformPtr(s, ts);
    LokcModelSetTransformPtr(h, th);
    {
        collisiontest::Intersect run(s, h, 16);
        const LokcIntersectResult &r = run.result();
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, r));
        EXPECT_EQ(r.touch, 1);
        ASSERT_GT(r.contactCount, 0);
        // -1 mm, raised by 1e-4 m (the pair's scale is a metre).
        EXPECT_NEAR(r.contacts[0].separation, -0.001 + 1e-4, 1e-9);
        // Within |separation| and the raise of both.
        expectContactsOnBoth(r, ballPieces, ts, cube.pieces, th, 1e-4 + 1e-9);
    }
}

// A needle box (0.7 x 0.9 x 53 mm) touching a hull of about 0.3 m at a hull
// vertex facing the middle of one of the box's long edges. Of the box's top
// corner's two edges on the chosen face, the short one (0.7 mm) rose within
// the feature threshold, and, taken first, it was the feature: the hull
// vertex lay 19 of its lengths beyond it, and the contact, taken at the
// vertex, 0.0289 m off the box. An edge feature now runs to the top
// corner's highest neighbour, the long edge, which holds the vertex.
TEST_F(ConvexContactFeatures, AHullVertexAtANeedleBoxsLongEdgeTouchesOnTheBox)
{
    Hull hull({-0x1.19256dba1e519p-5, 0x1.1149fefd0bffdp-5,  0x1.6a07b4d6a6ebp-5,   -0x1.6f106651d0357p-6,
               0x1.c406c116dc7f8p-6,  -0x1.a5888c5b31a2bp-5, 0x0p+0,                0x1.92f5844edb1dap-5,
               0x0p+0,                -0x1.3731333d79ebdp-4, 0x1.58005868a8a2p-6,   -0x1.870ba611d1bd9p-5,
               0x1.39760bb2365c5p-3,  0x0p+0,                0x0p+0,                0x0p+0,
               0x0p+0,                0x1.02a80cb3a7541p-4,  -0x1.693d81ec82159p-6, -0x1.88673435099cap-5,
               -0x1.6c0fc647887b2p-7, 0x0p+0,                0x0p+0,                -0x1.02a80cb3a7541p-4,
               -0x1.39760bb2365c5p-3, 0x0p+0,                0x0p+0,                -0x1.59c1f3b44c1b7p-5,
               -0x1.61e87452ff82ap-5, 0x1.9428b717f70a6p-6,  0x0p+0,                -0x1.92f5844edb1dap-5,
               0x0p+0,                0x1.000ed87f44131p-3,  -0x1.d0d8ddb2f451dp-6, -0x1.6538321ecdf3ap-12});
    ASSERT_TRUE(hull.geometry);
    const lsVec3 half(0x1.77d03af32e96dp-12, 0x1.c9f2e814f68fap-12, 0x1.b39f067cd7ad7p-6);
    KaMatrix4 tb = {-0x1.448f65167cecp-4, 0x1.eac9cef98d0bp-5,   0x1.fd77aff7a1a52p-1,  0,
                    -0x1.dd57de59dc3d6p-1, -0x1.6e626d87569ep-2,  -0x1.afb6eeb4ef2a8p-5, 0,
                    0x1.6956d736c7601p-2,  -0x1.dd1ec5deafdbcp-1, 0x1.58e911f2c5ccp-4,   0,
                    0x1.4530ea2f3f8c1p-3,  -0x1.1df57ce701c31p-5, 0x1.241ec3e54755cp-7,  1};
    KaMatrix4 th = {-0x1.95508e4803aaep-1, 0x1.26116aeeae8a4p-1,  -0x1.aadbc0ebf51c8p-3, 0,
                    0x1.38c97095f8fb6p-1,  0x1.7fec327c5bc85p-1,  -0x1.04172e6044834p-2, 0,
                    0x1.54ffcc1d70a48p-7,  -0x1.50482f6e7895ap-2, -0x1.e3930d31a3866p-1, 0,
                    0x1.ea264b4bfa5c6p-5,  0x1.790dd9e5c3ca8p-6,  -0x1.3679c46def313p-5, 1};
    kcdtest::GeometryPtr box(LokcBoxCreate(2 * half.x, 2 * half.y, 2 * half.z));
    ASSERT_TRUE(box);
    Piece boxPiece;
    boxPiece.kind = Piece::kBox;
    boxPiece.h = half;
    boxPiece.radius = half.norm();
    const std::vector<Piece> boxPieces = {boxPiece};
    const ModelPtr bModel(LokcModelCreate(box.get())), hModel(LokcModelCreate(hull.geometry.get()));
    LokcModel *b = bModel.get(), *h = hModel.get();
    LokcModelSetTransformPtr(b, tb);
    LokcModelSetTransformPtr(h, th);
    {
        collisiontest::Intersect run(b, h, 16);
        const LokcIntersectResult &r = run.result();
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, r));
        EXPECT_EQ(r.touch, 1);
        EXPECT_GT(r.contactCount, 0);
        // Within |separation| and the raise (1e-4 of the pair's scale, the
        // box's 53 mm) of both.
        expectContactsOnBoth(r, boxPieces, tb, hull.pieces, th, 1e-5);
    }
}

// A cylinder of radius 10 m standing on a slab whose top face is tilted by
// 3e-4 rad about x, overlapping it by 0.5 mm at the rim over the face's
// high side. The tilt lies within the feature threshold of the axis (half of
// 0.01 m over the radius), so the cylinder's feature is its end disc and the
// slab's its top face; the polygon-disc routine gives the rim points at the face's
// height, and on the low side the face lies 5.5 mm below the disc: those
// points touched nothing, 5.5 mm off the cylinder with a separation of
// about -0.5 mm. As in the face cases, only points at or below the disc are
// contacts.
TEST_F(ConvexContactFeatures, ACylinderOnASlightlyTiltedFaceTouchesOnlyWhereTheFaceRisesIntoIt)
{
    const KaReal tilt = 3e-4, c = std::cos(tilt), s = std::sin(tilt);
    std::vector<KaReal> points = boxPoints(30, 30, 0.5);
    for (size_t i = 0; i < points.size(); i += 3) {
        const KaReal y = points[i + 1], z = points[i + 2] - 0.5; // top face at z = 0
        points[i + 1] = y * c - z * s;
        points[i + 2] = y * s + z * c;
    }
    Hull slab(points);
    ASSERT_TRUE(slab.geometry);
    const KaReal radius = 10, halfHeight = 1;
    kcdtest::GeometryPtr cylinder(LokcCylinderCreate(radius, 2 * halfHeight));
    ASSERT_TRUE(cylinder);
    Piece drum;
    drum.kind = Piece::kCylinder;
    drum.r = radius;
    drum.half = halfHeight;
    drum.radius = std::sqrt(radius * radius + halfHeight * halfHeight);
    const std::vector<Piece> drumPieces = {drum};
    // The face under the rim at y = +10 m lies at 10 s = 3 mm; the disc at
    // 2.5 mm.
    KaMatrix4 tc, ts;
    placeAt(tc, 0, 0, halfHeight + 0.0025);
    placeAt(ts, 0, 0, 0);
    const ModelPtr mModel(LokcModelCreate(cylinder.get())), hModel(LokcModelCreate(slab.geometry.get()));
    LokcModel *m = mModel.get(), *h = hModel.get();
    LokcModelSetTransformPtr(m, tc);
    LokcModelSetTransformPtr(h, ts);
    {
        collisiontest::Intersect run(m, h, 16);
        const LokcIntersectResult &r = run.result();
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, r));
        EXPECT_EQ(r.touch, 1);
        ASSERT_GT(r.contactCount, 0);
        expectContactsOnBoth(r, drumPieces, tc, slab.pieces, ts, 1e-4 + 1e-9);
        for (int i = 0; i < r.contactCount; ++i)
            EXPECT_GT(r.contacts[i].position.y, 0) << i; // over the face's high side
    }
}

// Against a triangle a face case's points keep their depth along the face's
// normal, their own normal (between two solids they are raised to the
// search's separation, which frees them). A cube's bottom face 0.1 m below a
// triangle's plane (the cube above it), the direction given 3 degrees off
// the triangle's normal and the separation given shallower (-0.05 m), as a
// depth search may leave them about a small triangle: the clipped corners
// lie 0.1 m beyond the triangle along its normal, and raised to -0.05 m they
// lay farther off it than their separation said.
TEST_F(ConvexContactFeatures, AFaceCasePointKeepsItsDepthAlongTheFaceNormal)
{
    Hull cube(boxPoints(1, 1, 1));
    ASSERT_TRUE(cube.geometry);
    const lsVec3 up(0, 0, 1);
    CnvPolyhedron *triangle =
        cnvCreatePolyhedron(lsVec3(-10, -10, 0), lsVec3(0, 10, 0), lsVec3(10, -10, 0), up);
    ASSERT_TRUE(triangle);
    KaMatrix4 tm;
    placeAt(tm, 0, 0, 1 - 0.1);
    const GjkKaShape a{CxConvexGetPolyhedron(cube.geometry.get()), tm, 0, -1};
    const GjkKaShape b{triangle, nullptr, 0, -1};
    const KaReal angle = 3 * M_PI / 180;
    const lsVec3 v(std::sin(angle), 0, std::cos(angle)); // from the triangle towards the cube
    kcdtest::ResultStorage storage(16);
    cnvContactsFromFeatures(&storage.result, &a, &b, -v, v, v, -0.05, nullptr, nullptr);
    const LokcIntersectResult &r = storage.result;
    ASSERT_GT(r.contactCount, 0);
    const KaReal raise = kCnvSeparationRaise; // the pair's scale is a metre
    for (int i = 0; i < r.contactCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(r.contacts[i].position.z, -0.1, 1e-12);
        EXPECT_NEAR(r.contacts[i].separation, -0.1 + raise, 1e-12);
        EXPECT_NEAR(r.contacts[i].normal.dot(up), 1, 1e-12);
    }
    cnvDestroyTrianglePolyhedron(triangle);
}

// A segment whose line passes beside a cylinder's end disc (clear of its rim
// across the axis) gives the point of the segment nearest that cylinder (for
// a segment in the disc's plane, the point nearest the axis, as before). A needle cylinder shows its end disc for directions within Q / 2R
// of its axis, so a hull edge slanting past its side or its end reaches this
// case: its point nearest the frame's origin lay beyond the cap and the rim.
// From a scaled placement (Cylinder-Convex, seed 2224715308): a needle of
// radius 0.107 mm and half height 9.72 mm, its lower disc shown, a fat hull's
// edge (fatness 3.47 mm) below and beside it, 1e-10 m from touching; the
// contact lay 0.70 mm off the cylinder. The point must be the edge's nearest
// to the cylinder: no sample of the edge nearer. (The rule before took the
// point nearest the disc's frame origin, the cylinder's centre: here 0.1 mm
// farther from the needle than the edge comes.)
TEST_F(ConvexContactFeatures, AnEdgeBesideANeedlesEndDiscGivesItsPointNearestTheCylinder)
{
    const KaReal radius = 0.00010695445655917812, disc = -0.0097216208482075288;
    const lsVec3 p(-0.0057250346973986999, 0.011286043752289658, -0.0099922959196433216);
    const lsVec3 q(0.0022090547180829666, -0.0095780446119715888, -0.015454047664040321);
    // Signed distance to the cylinder of that end (negative inside).
    auto apart = [&](const lsVec3 &x) {
        const KaReal across = std::sqrt(x.x * x.x + x.y * x.y) - radius, along = std::fabs(x.z) + disc;
        if (across <= 0 && along <= 0)
            return std::fmax(across, along);
        return std::hypot(std::fmax(across, 0.0), std::fmax(along, 0.0));
    };
    struct Case {
        lsVec3 p, q;
    };
    // The seed's edge, the same edge moved up beside the needle's side, and
    // an edge in the disc's plane.
    const Case cases[] = {{p, q},
                          {p + lsVec3(0, 0, 0.0125), q + lsVec3(0, 0, 0.0125)},
                          {lsVec3(-0.01, 0.0005, disc), lsVec3(0.01, 0.0003, disc)}};
    for (const Case &c : cases) {
        lsVec3 points[kCnvMaxRawContacts];
        int count = 0;
        cnvSegmentDiscContacts(radius, c.p, c.q, points, &count, disc);
        ASSERT_EQ(count, 1);
        KaReal least = apart(c.p);
        for (int i = 1; i <= 100000; ++i)
            least = std::fmin(least, apart(c.p + (c.q - c.p) * (i / 100000.0)));
        EXPECT_LE(apart(points[0]), least + 1e-9);
        // On the segment.
        lsVec3 foot;
        lsCross(points[0] - c.p, c.q - c.p, foot);
        EXPECT_LE(foot.norm() / (c.q - c.p).norm(), 1e-15);
    }
}

// A fat hull (about 120 m across, fatness 6.86 m) deep in a triangle list's
// triangle (about 100 m), from the property test's placement (seed
// 1665579386 of the triangle lists): no feature case gives a point, and the
// triangle's part inside the hull's facet planes pushed out by the fatness
// gave the contacts. At the hull's sharp corners those planes reach beyond
// its rounded surface (the fatness over the sine of half the angle between
// two facets), and one corner of that part lay 1.18 m off the hull with a
// separation of -1.01 m (moved 0.5 m deeper, still 1.18 m). Only corners
// within the fatness of the hull's core are contacts now; here none is, and
// the triangle's point nearest the core, within the fatness, is the contact.
TEST_F(ConvexContactFeatures, ATriangleInAFatHullsSharpCornerTouchesOnlyOnTheRoundedHull)
{
    const std::vector<KaReal> points = {
        -0x1.d3947b460490dp+4, -0x1.37e68589b7fedp+4, 0x1.8fc09641b3859p+4,  0x0p+0,
        -0x1.cd3df236ddfe7p+5, 0x0p+0,                -0x1.d55b3407e7a2fp+5, 0x0p+0,
        0x0p+0,                0x1.d55b3407e7a2fp+5,  0x0p+0,                0x0p+0,
        0x1.d19cfe2e9d9c3p+5,  0x1.c1429233f433p+2,   -0x1.0510dd6944384p+0, 0x0p+0,
        0x0p+0,                0x1.f4a43503088edp+4,  -0x1.013c6a81a16dcp+4, 0x1.19234d807badcp+5,
        -0x1.746d6e3fc4ffbp+4, -0x1.547a993a06a3p+5,  0x1.c051abbf0e929p+4,  -0x1.e80ce0d2f5e86p+3,
        0x0p+0,                0x0p+0,                -0x1.f4a43503088edp+4, 0x1.ad143e2aa61e7p+5,
        0x1.1d93976352133p+4,  -0x1.05ec224d00436p+3, 0x1.27b9da8d452cap+3,  0x1.c6f597ad9a88ap+5,
        -0x1.7b8d155cba63dp+0, 0x0p+0,                0x1.cd3df236ddfe7p+5,  0x0p+0};
    const KaReal fatness = 0x1.b6ff1bc9c3e57p+2;
    kcdtest::GeometryPtr hull(
        LokcuConvexMeshCreateHullFromPoints(points.data(), static_cast<int>(points.size() / 3), fatness));
    ASSERT_TRUE(hull);
    Piece rounded = collisiontest::polytopePiece(CxConvexGetPolyhedron(hull.get()), fatness);
    for (size_t i = 0; i + 2 < points.size(); i += 3)
        rounded.radius =
            std::fmax(rounded.radius, lsVec3(points[i], points[i + 1], points[i + 2]).norm() + fatness);
    collisiontest::framePolytope(rounded);
    const std::vector<Piece> hullPieces = {rounded};

    collisiontest::TriangleHost host;
    host.vertices = {-0x1.47ea8bac70033p+5, 0x1.47ea8bac70031p+5, -0x1.a320779e90cafp+0,
                     0x1.47ea8bac70031p+5,  0x1.47ea8bac70031p+5, 0x1.39cc8bc02f4bp-1,
                     -0x1.47ea8bac70033p+5, 0x1.ebdfd182a804cp+6, -0x1.10f0ab0d92bb9p+2};
    host.setOneTriangleFromVertices();
    kcdtest::GeometryPtr list(
        LokcTriangleListCreate(300, 300, 300, collisiontest::TriangleHost::sphere, collisiontest::TriangleHost::box,
                               collisiontest::TriangleHost::segment));
    ASSERT_TRUE(list);
    LokcTriangleListSetTriangleBin(list.get(), &host);
    const std::vector<Piece> trianglePieces = {
        collisiontest::trianglePiece(host.corner(0), host.corner(1), host.corner(2))};

    const KaMatrix4 th = {-0x1.330bccccfc3p-5,    0x1.9d166665c0ep-1,   0x1.2de283caefeb6p-1,  0,
                          0x1.8386a7a8b78ep-7,    -0x1.2de47fd419ec4p-1, 0x1.9d7ba7446c0b9p-1, 0,
                          0x1.ff9aba26ed416p-1,   0x1.3116b348be14p-5,  0x1.9b84ccb9b15p-7,    0,
                          -0x1.069bad02154a8p+8,  0x1.8e42632677516p+6, -0x1.d6f14f92369fep+6, 1};
    const KaMatrix4 tl = {0x1.cbc2c94f92dep-3,    -0x1.fc3cf01c8cb52p-3, -0x1.e27b531e59718p-1, 0,
                          -0x1.ad7225127dfb4p-1,  -0x1.153d6eacebfb8p-1, -0x1.d4bb18a4a49b8p-5, 0,
                          -0x1.fbf8ed87f9aep-2,   0x1.9b4385c0e734ep-1,  -0x1.519f34c7672a8p-2, 0,
                          -0x1.b79bc7cf82fc1p+7,  0x1.35a8aa74d707p+6,   -0x1.6ecd49737e402p+6, 1};
    // The triangle's world normal, towards the hull's side.
    const lsVec3 n0 = host.setOneTriangleFromVertices();
    lsVec3 n, c0;
    lsTransformFromMatrix(tl)->transformVector(n0, n);
    lsTransformFromMatrix(tl)->transformPoint(host.corner(0), c0);
    if (n.dot(lsVec3(th[12], th[13], th[14]) - c0) < 0)
        n = -n;
    const ModelPtr hModel(LokcModelCreate(hull.get())), lModel(LokcModelCreate(list.get()));
    LokcModel *h = hModel.get(), *l = lModel.get();
    // At the placement (touching, to rounding) and moved 0.05 m and 0.5 m
    // into the triangle.
    for (const KaReal depth : {0.0, 0.05, 0.5}) {
        SCOPED_TRACE(depth);
        KaMatrix4 tmh, tml;
        std::copy(th, th + 16, tmh);
        std::copy(tl, tl + 16, tml);
        tmh[12] -= depth * n.x;
        tmh[13] -= depth * n.y;
        tmh[14] -= depth * n.z;
        LokcModelSetTransformPtr(h, tmh);
        LokcModelSetTransformPtr(l, tml);
        collisiontest::Intersect run(h, l, 16);
        const LokcIntersectResult &r = run.result();
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, r));
        EXPECT_EQ(r.touch, 1);
        ASSERT_GT(r.contactCount, 0);
        expectContactsOnBoth(r, hullPieces, tmh, trianglePieces, tml, 1e-4 + 1e-9);
    }
}

// A needle cylinder shows its end disc for directions far off its axis (its
// radius times the sine below half the feature threshold): from a scaled
// placement (Cylinder-Convex, seed 2224716380), a needle of radius 0.912 mm
// and half height 0.141 m, its axis 46 degrees off a hull face's normal, its
// lower rim touching the face. The face rises over the whole disc but at the
// touching rim point, and the contact was the face's point over the fixed rim
// direction nearest it (45 degrees round the rim here): 0.28 mm off the
// cylinder's end, with a separation of micrometres. The contact is the rim
// point reaching farthest towards the face, in either order.
TEST_F(ConvexContactFeatures, AFaceTiltedUnderANeedlesWholeDiscTouchesItsRimWhereItReachesFarthest)
{
    Hull block(boxPoints(0.5, 0.5, 0.5)); // top face at z = 0.5
    ASSERT_TRUE(block.geometry);
    const KaReal radius = 0.000912436, halfHeight = 0.141463;
    kcdtest::GeometryPtr cylinder(LokcCylinderCreate(radius, 2 * halfHeight));
    ASSERT_TRUE(cylinder);
    Piece needle;
    needle.kind = Piece::kCylinder;
    needle.r = radius;
    needle.half = halfHeight;
    needle.radius = std::sqrt(radius * radius + halfHeight * halfHeight);
    const std::vector<Piece> needlePieces = {needle};
    // The axis 46 degrees off the vertical in the y-z plane; the cylinder's
    // own x and y axes turned 45 degrees about it, so that the rim's lowest
    // point lies between them.
    const KaReal tilt = 46 * M_PI / 180, turn = M_PI / 4;
    const lsVec3 axis(0, std::sin(tilt), std::cos(tilt)), across(1, 0, 0);
    lsVec3 up;
    lsCross(axis, across, up);
    const lsVec3 ex = across * std::cos(turn) + up * std::sin(turn), ey = up * std::cos(turn) - across * std::sin(turn);
    KaMatrix4 tc, tb;
    placeAt(tc, 0, 0, 0);
    placeAt(tb, 0, 0, 0);
    const lsVec3 columns[3] = {ex, ey, axis};
    for (int k = 0; k < 3; ++k) {
        tc[4 * k] = columns[k].x;
        tc[4 * k + 1] = columns[k].y;
        tc[4 * k + 2] = columns[k].z;
    }
    // The rim's lowest point 1 micrometre into the face.
    KaReal lowest = HUGE_VAL;
    for (int i = 0; i < 36000; ++i) {
        const KaReal angle = 2 * M_PI * i / 36000;
        lsVec3 world;
        lsTransformFromMatrix(tc)->transformPoint(
            lsVec3(radius * std::cos(angle), radius * std::sin(angle), -halfHeight), world);
        lowest = std::fmin(lowest, world.z);
    }
    tc[14] = 0.5 - 1e-6 - lowest;
    const ModelPtr mModel(LokcModelCreate(cylinder.get())), hModel(LokcModelCreate(block.geometry.get()));
    LokcModel *m = mModel.get(), *h = hModel.get();
    LokcModelSetTransformPtr(m, tc);
    LokcModelSetTransformPtr(h, tb);
    // The convex raise at the needle's scale (2.8e-5 m) and rounding.
    const KaReal slack = 3e-5;
    for (const bool needleFirst : {true, false}) {
        SCOPED_TRACE(needleFirst);
        collisiontest::Intersect run(needleFirst ? m : h, needleFirst ? h : m, 16);
        const LokcIntersectResult &r = run.result();
        EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, r));
        EXPECT_EQ(r.touch, 1);
        ASSERT_GT(r.contactCount, 0);
        if (needleFirst)
            expectContactsOnBoth(r, needlePieces, tc, block.pieces, tb, slack);
        else
            expectContactsOnBoth(r, block.pieces, tb, needlePieces, tc, slack);
    }
}

} // namespace test_convex_contact_features
