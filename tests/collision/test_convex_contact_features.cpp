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

// Models of two geometries at the caller's transforms (which must outlive
// them), destroyed with it.
struct PlacedModels {
    ModelPtr first, second;
    PlacedModels(LokcGeometry *a, KaReal *ta, LokcGeometry *b, KaReal *tb)
        : first(LokcModelCreate(a)), second(LokcModelCreate(b))
    {
        LokcModelSetTransformPtr(first.get(), ta);
        LokcModelSetTransformPtr(second.get(), tb);
    }
};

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

// The pair keeps its contract, touches and gives at least one contact.
::testing::AssertionResult touchesWithContacts(const collisiontest::Intersect &run)
{
    const LokcIntersectResult &r = run.result();
    ::testing::AssertionResult contract = kcdtest::CheckPairContract(&run.pair, r);
    if (!contract)
        return contract;
    if (r.touch != 1)
        return ::testing::AssertionFailure() << "touch " << r.touch;
    if (r.contactCount <= 0)
        return ::testing::AssertionFailure() << "touch without contacts";
    return ::testing::AssertionSuccess();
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
    const std::vector<Piece> ballPieces = {collisiontest::ballPiece(radius)};
    KaMatrix4 ts, th;
    placeAt(ts, centre.x, centre.y, centre.z);
    placeAt(th, 0, 0, 0);
    const PlacedModels models(sphere.get(), ts, cube.geometry.get(), th);
    LokcModel *s = models.first.get(), *h = models.second.get();
    {
        collisiontest::Intersect run(s, h, 16);
        ASSERT_TRUE(touchesWithContacts(run));
        const LokcIntersectResult &r = run.result();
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
    const std::vector<Piece> boxPieces = {collisiontest::boxPiece(half)};
    const PlacedModels models(box.get(), tb, hull.geometry.get(), th);
    LokcModel *b = models.first.get(), *h = models.second.get();
    {
        collisiontest::Intersect run(b, h, 16);
        ASSERT_TRUE(touchesWithContacts(run));
        const LokcIntersectResult &r = run.result();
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
    const std::vector<Piece> drumPieces = {collisiontest::cylinderPiece(radius, halfHeight)};
    // The face under the rim at y = +10 m lies at 10 s = 3 mm; the disc at
    // 2.5 mm.
    KaMatrix4 tc, ts;
    placeAt(tc, 0, 0, halfHeight + 0.0025);
    placeAt(ts, 0, 0, 0);
    const PlacedModels models(cylinder.get(), tc, slab.geometry.get(), ts);
    LokcModel *m = models.first.get(), *h = models.second.get();
    {
        collisiontest::Intersect run(m, h, 16);
        ASSERT_TRUE(touchesWithContacts(run));
        const LokcIntersectResult &r = run.result();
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
        ASSERT_TRUE(touchesWithContacts(run));
        const LokcIntersectResult &r = run.result();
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
    const std::vector<Piece> needlePieces = {collisiontest::cylinderPiece(radius, halfHeight)};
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
    const PlacedModels models(cylinder.get(), tc, block.geometry.get(), tb);
    LokcModel *m = models.first.get(), *h = models.second.get();
    // The convex raise at the needle's scale (2.8e-5 m) and rounding.
    const KaReal slack = 3e-5;
    for (const bool needleFirst : {true, false}) {
        SCOPED_TRACE(needleFirst);
        collisiontest::Intersect run(needleFirst ? m : h, needleFirst ? h : m, 16);
        ASSERT_TRUE(touchesWithContacts(run));
        const LokcIntersectResult &r = run.result();
        if (needleFirst)
            expectContactsOnBoth(r, needlePieces, tc, block.pieces, tb, slack);
        else
            expectContactsOnBoth(r, block.pieces, tb, needlePieces, tc, slack);
    }
}

// A shape of a scaled placement of the property test (its own frame's
// values, printed to 17 digits): a cylinder, a box or a hull of the listed
// vertices with a fatness.
struct PlacedShape {
    int kind; // kLokcGeometryCylinder, kLokcGeometryBox or kLokcGeometryConvex
    KaReal r, half;
    lsVec3 h;
    std::vector<KaReal> points;
    KaReal fatness;
    std::vector<KaReal> tm;
};

PlacedShape cylinderShape(KaReal r, KaReal half, std::vector<KaReal> tm)
{
    return {kLokcGeometryCylinder, r, half, lsVec3(0, 0, 0), {}, 0, std::move(tm)};
}
PlacedShape boxShape(KaReal x, KaReal y, KaReal z, std::vector<KaReal> tm)
{
    return {kLokcGeometryBox, 0, 0, lsVec3(x, y, z), {}, 0, std::move(tm)};
}
PlacedShape hullShape(std::vector<KaReal> points, KaReal fatness, std::vector<KaReal> tm)
{
    return {kLokcGeometryConvex, 0, 0, lsVec3(0, 0, 0), std::move(points), fatness, std::move(tm)};
}

// The geometry, its reference piece and its length for the convex raise
// (cnvLengthScale of the shape the pair test builds).
struct MadeShape {
    kcdtest::GeometryPtr geometry;
    std::vector<Piece> pieces;
    KaReal size = 1;

    explicit MadeShape(const PlacedShape &s)
    {
        Piece p;
        if (s.kind == kLokcGeometryCylinder) {
            geometry.reset(LokcCylinderCreate(s.r, 2 * s.half));
            p = collisiontest::cylinderPiece(s.r, s.half);
            size = 2 * p.radius;
        } else if (s.kind == kLokcGeometryBox) {
            geometry.reset(LokcBoxCreate(2 * s.h.x, 2 * s.h.y, 2 * s.h.z));
            p = collisiontest::boxPiece(s.h);
            size = 2 * p.radius;
        } else {
            geometry.reset(
                LokcuConvexMeshCreateHullFromPoints(s.points.data(), static_cast<int>(s.points.size() / 3), s.fatness));
            if (!geometry)
                return;
            p = collisiontest::polytopePiece(CxConvexGetPolyhedron(geometry.get()), s.fatness);
            for (size_t i = 0; i + 2 < s.points.size(); i += 3)
                p.radius =
                    std::fmax(p.radius, lsVec3(s.points[i], s.points[i + 1], s.points[i + 2]).norm() + s.fatness);
            collisiontest::framePolytope(p);
            size = 2 * static_cast<CxConvex *>(geometry.get())->boundingRadius;
        }
        pieces.push_back(p);
        size = std::fmin(size, 1.0);
    }
};

struct PlacedPair {
    const char *what;
    PlacedShape a, b;
};

// Vertices and edges beside the other shape, from scaled placements of the
// property test where a contact lay farther off a shape than its separation
// said. The search's direction and depth are estimates: a cylinder's rim
// point found along a direction near its axis moves round the rim by the
// direction's error over the sine of its angle to the axis, and lay beside a
// hull's edge or face, clear of the hull (up to 0.6 mm here) while the two
// overlapped; a hull vertex beyond a face's side lay off the
// face's hull; crossing edges counted as touching lay farther apart, or
// deeper, than the search said. Each contact must now lie within
// |separation| of both shapes: the convex raise (1e-4 of the pair's scale,
// the smaller shape's size up to a metre) and 1e-6 of the larger shape for
// the reference's rounding, as the property test allows. The last three are
// the vertex pressed past a cylinder's side line and the rim point let in
// from beyond a fat hull's face, deeper than the search said.
TEST_F(ConvexContactFeatures, AVertexOrEdgeBesideTheOtherShapeTouchesOnBoth)
{
    const PlacedPair pairs[] = {
        {"a rim point beyond the end of a 1.1 mm hull edge (Cylinder-Convex, seed 2224714443)",
         cylinderShape(0.0033358956953073904, 0.0027554651312096676,
                       {0.70908450948052448, -0.31378032428219527, -0.63145947336953023, 0, -0.5290740620708555,
                        0.35524337956953222, -0.77063790337347271, 0, 0.46613280860566825, 0.88053622830941936,
                        0.085884546782374116, 0, 0.0010671183113540479, -0.0080556544986952715, -0.005974949475710368,
                        1}),
         hullShape(
             {-0.0012721733426867908, 0.0014393858211746761, 7.5890209330924577e-05, 0.00087273963740311855,
              -0.002156786473410219, 0.0012610241425961778, 0.0008496985480882475, 0.0026048349848072079,
              -0.00031410005186555085, 0.0014156614629836515, 0, 0, 0, 0.0032870235158171681, 0, 0.001270195919454228,
              -0.00067462837949711595, 0.0011327301108572264, 0, 0, 0.0028975193247000332, -0.001300486899791721,
              -0.0012729549422709563, -0.00022667911639206778, 0, 0, -0.0028975193247000332, -0.0014156614629836515,
              0, 0, 0, -0.0032870235158171681, 0, -0.0005822933370004473, -0.001126630269608526, 0.0024472216731614206},
             0.00026719630035216705,
             {0.32168486325084134, -0.83033993761327785, -0.45503234693773748, 0, -0.7585341145049791,
              -0.51362620925672031, 0.40101635165753469, 0, -0.5666964318640404, 0.21615666811123366,
              -0.79506694620240337, 0, 0.0021909702964814388, -0.0022917009015167907, -0.0069713994758877421, 1})},
        {"a plate's rim point beside a 0.29 mm hull edge (Cylinder-Convex, seed 2224715160)",
         cylinderShape(0.0020826258736702037, 5.1750045926597646e-05,
                       {0.28160655926602052, 0.44975068598155843, -0.84759782104337122, 0, -0.95283232419549801,
                        0.026885007840646846, -0.30230408254208785, 0, -0.11317379443386355, 0.89274941434454369,
                        0.43610798598617262, 0, 0.0041645096170835148, 0.0013793119933425684, -0.001881287859024171,
                        1}),
         hullShape(
             {-0.00047136350964663276, -0.00020468387179528699, 0.00046501840444607465, -0.00031771051683333618,
              0.00023951249677300272, 0.00052105345345723221, -0.00052980313731356343, -0.0002534843524073952,
              0.0004037630236969195, 0, 0, 0.00061647442541550609, 0, 0.00065333989842285018, 0,
              -0.0008170143111008659, 0, 0, 0.00017947692906486931, -0.00059543180842751579, -0.00021457842006735264,
              -0.00032258735431762742, -0.00027315445822030454, -0.00050434433740243021, 0, -0.00065333989842285018,
              0, 0, 0, -0.00061647442541550609, 0.00072885997658353235, 7.9074956187451411e-05,
              -0.0002683651159986032, 0.0008170143111008659, 0, 0},
             6.2133627772331632e-05,
             {-0.071526879284589784, 0.26546171541485541, -0.96146449918278842, 0, 0.021527900698906061,
              -0.96329803960804128, -0.26756949822205617, 0, -0.99720632520622632, -0.039836723463497772,
              0.063186869145313906, 0, 0.002439693148951531, -3.4086728906302082e-05, -0.0011005411566014731, 1})},
        {"a rim point beside a 1.5 mm hull edge (Cylinder-Convex, seed 2224716641)",
         cylinderShape(0.001015731364134489, 0.0011800487692541026,
                       {-0.42530366223085414, -0.90063693117544363, 0.089274369759202832, 0, -0.40342076767946372,
                        0.10035314439728416, -0.9094948766290496, 0, 0.81016571088755396, -0.42282663659289149,
                        -0.40601620200382049, 0, -0.0042576504431532918, -5.5541333925543347e-05,
                        4.7232486875585663e-05, 1}),
         hullShape(
             {-0.00073385347655910568, 3.8664594839832357e-06, 2.2038395582692245e-05, 0, 0, 2.7511580111423052e-05,
              0.0015036099063836055, 0, 0, 0.00028989214668362096, 1.0893441702749125e-05, -2.6792552441815553e-06,
              0.0005310704019611533, 1.9568573801235485e-06, 2.5282053209947075e-05, 0, 1.115681062648878e-05, 0,
              0.0013898849200304989, 4.0646928435596709e-06, -3.1146173492629279e-06, -0.00017044013991551716,
              -3.7052088415661999e-06, -2.5762043434956903e-05, 0, 0, -2.7511580111423052e-05, -0.0015036099063836055,
              0, 0, 0, -1.115681062648878e-05, 0, 0.00049303301778361403, -1.8099392395609448e-06,
              -2.5604461473068831e-05},
             2.17085650986154e-06,
             {0.54180557559492248, 0.75879424932409012, 0.36149412920121593, 0, 0.81693681137771501,
              -0.37428592289724305, -0.43877590423469143, 0, -0.19763846910524929, 0.53304909259246458,
              -0.82267715442698663, 0, -0.0034854122500036469, -0.00073799666587218062, -0.00065840807165019064, 1})},
        {"a plate's rim point beside a 24 mm hull edge (Cylinder-Convex, seed 2224715222)",
         cylinderShape(0.07924035681606198, 0.0014560091806812506,
                       {-0.8101410969967433, 0.57635704984188285, 0.10716321222544528, 0, 0.069392904306640468,
                        0.27579486792054997, -0.95870841013343377, 0, -0.5821134148847662, -0.76925271655435079,
                        -0.26342784644936224, 0, 0.0018677602106899338, 0.072116134618874977, 0.093106561187892831, 1}),
         hullShape(
             {-0.018846042239225213, 0.0022048208910708388, 0.0091367644794666473, -0.018578236287432236,
              0.0024886905223590111, 0.0094089494222462898, 0, 0, 0.016995219660660758, 0, 0.023837234027353833, 0,
              0.022486453759185211, 0, 0, -0.022486453759185211, 0, 0, -0.0010036431949358581, -0.0093172624718566056,
              -0.015624777052653615, -0.0057366024253248599, -0.0059433813787687787, -0.015877125173304259, 0,
              -0.023837234027353833, 0, 0, 0, -0.016995219660660758, 0.021828156631083149, 0.00083655536433762539,
              -0.0040383548221784478, 0.019011876276521702, -0.011575264830875107, 0.0037757669559945334},
             0.0018475999415077293,
             {-0.23347706023495363, -0.9461901784128619, 0.22408170076800221, 0, -0.86281029980974377,
              0.095328829045081442, -0.49645825695129081, 0, 0.44838248057463631, -0.30925161378387384,
              -0.83863972627452243, 0, 0.049294039493439065, 0.027327870424825942, 0.040847748646071214, 1})},
        {"a rim point beside a 2.3 m hull edge (Cylinder-Convex, seed 2224715164)",
         cylinderShape(1.2255289797582138, 0.47412292342813578,
                       {0.80326971280320514, -0.44186611405055271, 0.39938966655000019, 0, 0.56418020830305837,
                        0.34950312568434105, -0.74802958343637271, 0, 0.19094098840263196, 0.8261972539235044,
                        0.53003739165938701, 0, 0.64328267478049628, -4.9897234606642771, 1.6169589406357576, 1}),
         hullShape(
             {-0.51383974470173199, -0.91105715557564104, 0.020109993958142669, 0, 0, 0.023788886890713117,
              1.8078843583915858, 0.23342942078679907, 0.0025248727218856906, 1.7069536859117145, 0.44606470023145017,
              0.0067765203567285541, 1.8307541967722922, 0, 0, 0, -2.0043674394994988, 0, 0.76200820984455986,
              -1.4452684890451275, -0.013177166077484153, -1.2381181920334632, -0.2384822732079761,
              -0.017293672868428051, 0, 2.0043674394994988, 0, -1.8307541967722922, 0, 0, -0.98806978908639598,
              -0.53903101388199959, -0.018977428265421141, 0, 0, -0.023788886890713117},
             0.0034138036654199171,
             {-0.88081538244270718, -0.22533294137620485, -0.4164004413819179, 0, -0.098850018465131209,
              -0.77257961798664776, 0.62717573910431956, 0, -0.46302584798448498, 0.59358722981744982,
              0.65822584626850889, 0, 0.68135959017110981, -3.1557989477601005, 1.4457320581169748, 1})},
        {"a plate's rim point beyond a needle hull's face (Cylinder-Convex, seed 2224714967)",
         cylinderShape(1.3234918327017631, 0.023639060448668973,
                       {-0.36422042871832128, 0.87217863391883133, 0.32656991569910965, 0, -0.41810105371106099,
                        0.16020297955871676, -0.89416246523001053, 0, -0.8321868709550414, -0.46221146229403554,
                        0.30630960796890871, 0, 0.61280877430336722, 2.6924567267738158, 2.2496851378941347, 1}),
         hullShape(
             {-1.0103057586859459, 0.00011526575511995745, 0.0056126631943485715, -0.38180736771284696,
              0.02415210941113205, 0.0030493929850838207, 0, 0, 0.015457142423007253, 0.60654205271138739,
              0.016733050432427593, -0.0082561699101340539, 0, 0.02639778730206585, 0, -0.063949065932459997,
              0.025094819299270387, 0.0047088127217285161, 1.0843267406261907, 0, 0, -0.37527193346070531,
              -0.019442873814432302, -0.0089829908430158287, 0, -0.02639778730206585, 0, -1.0843267406261907, 0, 0, 0,
              0, -0.015457142423007253, 0.38290032720103523, -0.022850144777279167, -0.0054873204692811725},
             0,
             {0.25765654960130924, 0.87820917554665567, 0.40294136848083922, 0, 0.2053216099865372,
              0.35773442550067236, -0.91097152386023583, 0, -0.94416954987972601, 0.31745035012953959,
              -0.088142704080079071, 0, 0.24647795025461061, 2.7026224995915298, 1.001547689123969, 1})},
        {"a fat hull's vertex beyond a hull's face (Convex-Convex, seed 1795324078)",
         hullShape(
             {-0.00023627962652625996, -3.3549922553918526e-05, 2.2508490633924896e-06, 0, 0, -5.5198692893410246e-05,
              -0.0024034306129621908, 0, 0, 0, 0, 5.5198692893410246e-05, 0, -3.3741570704905833e-05, 0,
              0.0019808088139173308, 1.8055796376900666e-05, 1.0239084028844571e-05, 0.0022021403380629552,
              7.1685667866134304e-06, 1.8747336347746674e-05, 0.0015564109742876836, 1.7645058981123253e-05,
              3.0592618130475341e-05, 0.0015521547260218657, 7.6133468419155634e-06, -4.0261760333008501e-05, 0,
              3.3741570704905833e-05, 0, 0.0024034306129621908, 0, 0, 0.00046228292397737422, 2.5108725320164201e-05,
              3.531197255061786e-05},
             4.0056768337472912e-06,
             {-0.73720098285968616, 0.66034653664996401, -0.1430984360680102, 0, -0.075315811000048138,
              0.13015641861104421, 0.9886287651630169, 0, 0.6714627610553825, 0.73959567212683475,
              -0.046216904776693601, 0, 0.00029472952314305413, -0.00085033280726596943, -0.0035650947926963378, 1}),
         hullShape(
             {-0.00031967889704601153, -1.9152809020213809e-06, 0.00061051854806558825, -0.00022845663895674126,
              0.00058367636810294915, 0.00034572407650507994, 0, 0, 0.00069872628174650361, 0.00065729987870425332, 0,
              0, 0.00035379995944832013, 0.00038143680320594687, 0.00046313940574400035, -0.00028242768423808115,
              0.00019182796639362435, -0.00060384455362253679, 5.5316196269401336e-05, 0.00071299569465095168,
              -0.00015033877108197837, 0, 0, -0.00069872628174650361, -0.00054528082005427219,
              -0.00035458976451722339, 0.00019473390235197888, -0.00065729987870425332, 0, 0, 0,
              0.00073282167994688941, 0, 0, -0.00073282167994688941, 0},
             8.6777303605004594e-05,
             {-0.72462844979965291, -0.61890266202061039, 0.30310576484909485, 0, -0.050324650392936487,
              0.48618075668520844, 0.87240799021548798, 0, -0.68729981762239789, 0.61691795789456516,
              -0.38344646813266992, 0, -0.00066341359925247562, -0.00029607828016065593, -0.0030792517623446937, 1})},
        {"a side line crossing a fat hull's edge, past it (Cylinder-Convex, seed 2224716139)",
         cylinderShape(0.0021707773561305634, 0.0039804814097527562,
                       {0.19085937761201299, -0.91046777703866344, -0.36690751552922657, 0, 0.82321299305253215,
                        -0.055139444539118232, 0.56504867907589063, 0, -0.53468969136036881, -0.40988787324119758,
                        0.73898502374727559, 0, 0.0036120964137951964, 0.0025776572680107938, 0.0011589032335917544,
                        1}),
         hullShape(
             {-0.0008543283467583498, 4.4711123659203565e-06, 1.4632735842630037e-05, 0, 0, 3.3052188955639812e-05,
              0.00061601504677913517, -2.0871072200550061e-05, 1.7327334239353861e-05, 0.00096146123839831686, 0, 0,
              -0.00096146123839831686, 0, 0, 0, 3.7206642120206537e-05, 0, 0.00021317816595290413,
              1.0811188186322108e-05, -3.0765305156661192e-05, 0.00021241679243889599, -2.4340363538843679e-05,
              -2.3907943020647908e-05, -0.00042139584491732629, -5.0437232368837528e-07, -2.9705090039268573e-05, 0,
              -3.7206642120206537e-05, 0, 0, 0, -3.3052188955639812e-05, 0.00061467478128701496,
              -1.4795875498861462e-05, -2.1752740916077271e-05},
             3.1532925962154977e-06,
             {0.15577718991000022, 0.46538379251551809, 0.87129294314117867, 0, 0.9729931045731296,
              -0.22440541356149168, -0.054098325458733276, 0, 0.17034636936808134, 0.85618931085839267,
              -0.48777246582289191, 0, 0.0040448784159504746, -3.2838351983113107e-06, 0.0024121198727128064, 1})},
        {"a box edge crossing a fat hull's edge deeper than the search said (Box-Convex, seed 148797432)",
         boxShape(0.00071955186854853141, 0.00044341515290412237, 2.8462683423589962e-06,
                  {0.49208331724933707, -0.86877433219592481, 0.055544294058104501, 0, 0.84124872119250294,
                   0.49096654792167504, 0.22639001284034638, 0, -0.2239522225316527, -0.06467618216467691,
                   0.97245174352444586, 0, 0.0019749063852268971, 0.0020995855696932689, 0.0010975748947787524, 1}),
         hullShape(
             {-0.00015402429595979446, 2.8869730725055112e-06, 0.00040733457491595591, 0, 0, 0.00042538097481321691,
              -0.00053457867703506263, 0, 0, 0, -0.00049779218371069146, 0, 0.00025835662398766113,
              8.1005277328614786e-05, 0.00036591414904210337, -0.00021681777014625965, 0.0003053184775181201,
              -0.00028829012651832925, 0, 0.00049779218371069146, 0, 0.00042476578101447501, -8.6886666881007455e-05,
              -0.00024737146716789673, 0.00033394987000005463, -0.00034133065399497009, -0.0001589262065312659,
              0.00053457867703506263, 0, 0, 0, 0, -0.00042538097481321691, 0.00012163419819838466,
              0.00037960189171784624, -0.00025759768700390313},
             4.4213642765658791e-05,
             {-0.26357612602168112, -0.96458170822305422, 0.010476352079691387, 0, 0.86443026372470511,
              -0.24100145803656714, -0.44122399796598277, 0, 0.42812141379314306, -0.10724003630055137,
              0.89733585109813641, 0, 0.0013939254197963787, 0.0016764811260231501, 0.00071482333744215068, 1})},
        {"a fat hull's vertex pressed past a side line (Cylinder-Convex, seed 2224713846)",
         cylinderShape(0.0025924020320676395, 0.0042751151530091005,
                       {0.50926781878142779, 0.85501583082274424, 0.097950078081128433, 0, -0.39924495250121311,
                        0.13389274494520587, 0.90701499477866521, 0, 0.76239737450748801, -0.50101962226396912,
                        0.40954802093351483, 0, -0.0024864308894581352, 0.008087151390195892, 0.0053688557752929692,
                        1}),
         hullShape(
             {0, 0.00091245218744722995, 0, -0.00077475246540582442, -0.00016698152995142993, -0.0013392155584591484,
              -0.00097946896305142121, 0.00014520693459541472, -0.0010081352499752942, 0, 0, -0.0018015138339966793,
              0.0012042592945876872, 0, 0, -0.000126511465560743, -0.00066126517637926999, 0.0012268244539477657,
              0.00012573177644133551, -0.00034806062954661988, 0.0016546397092726914, 4.5444600517624567e-05,
              -0.00074706250915148708, 0.0010321247466142066, 0, -0.00091245218744722995, 0, -0.0012042592945876872,
              0, 0, 0, 0, 0.0018015138339966793, 6.7631360004196284e-05, -0.00090571272293557689,
              0.00019372505327357788},
             0.00014115214190793922,
             {-0.67277456857805351, 0.11299835235976202, -0.73116739002679343, 0, -0.64841422884499389,
              -0.56596037688158396, 0.50916386324189145, 0, -0.35627709399562302, 0.81665183778892858,
              0.45403348789489006, 0, -0.0039075814282268483, 0.0056451690644038245, 0.00209423719935075, 1})},
        {"a hull vertex pressed past a plate's side line (Cylinder-Convex, seed 2224716597)",
         cylinderShape(0.0015656674277038922, 4.7998867820371137e-05,
                       {-1, 0, -1.2246467991473532e-16, 0, -1.2246467991473532e-16, -2.2204460492503131e-16, 1, 0,
                        -2.7192621468937821e-32, 1, 2.2204460492503131e-16, 0, 0.0041663946863978694,
                        -0.0039733465581526569, -0.0066783709654600299, 1}),
         hullShape(
             {0.00013644370474180626, 0.00043038129735234909, 0.00067653038771820352, -3.9439620914453608e-05,
              -0.00035693711081551279, 0.0007023776855256508, 0.00069156506559190734, -0.00013453671973169887,
              0.00060145102123809247, 0, 0, 0.0007468436115211721, 0, -0.0010551133266195035, 0, 0,
              0.0010551133266195035, 0, 0.0011944952394617942, 0, 0, 0.0001099411013564543, 0.00061020683252216196,
              -0.00060538557252896549, 0, 0, -0.0007468436115211721, -0.0011944952394617942, 0, 0,
              9.9338356603315984e-07, 0.00090548227090443613, -0.00038338478515426025, 0.00045829666155412644,
              0.00034481115087431363, -0.00064505675111951476},
             0,
             {-1, 0, -1.2246467991473532e-16, 0, 0, 1, 0, 0, 1.2246467991473532e-16, 0, -1, 0, 0.0041663946863978694,
              -0.0039733465581526569, -0.0043809051385417623, 1})},
        {"a rim point beyond a fat hull's face, deep in it (Cylinder-Convex, seed 2224714306)",
         cylinderShape(0.0026515258894989078, 0.0030855963542321006,
                       {0.87320224133475266, -0.4867779573658696, -0.023771115890426076, 0, 0.30695554684718773,
                        0.51143417610485298, 0.80262903995039581, 0, -0.37854476351906957, -0.70815415252235991,
                        0.5960046629663478, 0, 0.005988928796616705, 0.0079629127329229662, 0.010516524608253613, 1}),
         hullShape(
             {0, 0, 0.004698121371432884, 0, 0.0047185464369923205, 0, -0.0052204658443850216, 0, 0,
              0.0011472404579413197, 0.0043196863196329933, -0.0015836330010647291, 0, 0, -0.004698121371432884,
              0.0033927125248503528, 0.0034988769968804278, 0.00078335047161994637, 0.0039129429614033207,
              -0.0031001973226533882, -0.00037909354168287818, 0.0018936102748041282, 0.00060644455397179014,
              -0.004336317479097092, -0.0011694486761316583, -0.0036114217208636328, -0.0028346114001509808,
              0.0042907089342097962, -0.0026723639973986195, 0.00028661914900731148, 0, -0.0047185464369923205, 0,
              0.0052204658443850216, 0, 0},
             0.00039915755897560384,
             {0.34339409991935543, 0.38331196721345356, -0.85741030314052569, 0, 0.36867689889365513,
              0.78463001688183609, 0.49843061786989695, 0, 0.86380428128293818, -0.48726550503699928,
              0.12811905103576438, 0, -0.00050601197528959974, 0.0017427913164289235, 0.011063771486975441, 1})},
    };
    for (const PlacedPair &c : pairs) {
        SCOPED_TRACE(c.what);
        MadeShape a(c.a), b(c.b);
        ASSERT_TRUE(a.geometry && b.geometry);
        KaMatrix4 ta, tb;
        std::copy(c.a.tm.begin(), c.a.tm.end(), ta);
        std::copy(c.b.tm.begin(), c.b.tm.end(), tb);
        const PlacedModels models(a.geometry.get(), ta, b.geometry.get(), tb);
        collisiontest::Intersect run(models.first.get(), models.second.get(), 16);
        ASSERT_TRUE(touchesWithContacts(run));
        const LokcIntersectResult &r = run.result();
        const KaReal slack = kCnvSeparationRaise * std::fmin(a.size, b.size) +
                             1e-6 * std::fmax(a.pieces[0].radius, b.pieces[0].radius) * 2;
        expectContactsOnBoth(r, a.pieces, ta, b.pieces, tb, slack);
    }
}

} // namespace test_convex_contact_features
