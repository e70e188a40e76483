#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "collision_startup.h"
#include "pair_intersect.h"
#include "kcd/kcd_pair_contract.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/primitives/kcdtrianglelist.h"
#include "kcd_mesh/mesh_test_support.h"
#include "reference_distance.h"
#include "shape_catalogue.h"

// Overlaps the scaled property test found missed, each pinned by the
// smallest placement that shows it.

namespace test_pair_misses {

using collisiontest::CollisionModule;
using collisiontest::TriangleHost;

// Results with room for 8 contacts.
struct Intersect : collisiontest::Intersect {
    Intersect(LokcModel *first, LokcModel *second) : collisiontest::Intersect(first, second, 8) {}
};

// A sphere centred on a tilted, displaced triangle of a list: half of it lies
// under the face, so it touches with the depth of its radius along the face
// normal. The centre is the world image of a point of the face, so it lies
// off the face's plane by a rounding error of either sign; behind the face
// by the smallest error, the sphere used to be taken for one whose centre
// had passed through the surface, and let go.
TEST(PairMisses, ASphereCentredOnAListFaceTouchesWhicheverSideRoundingPutsItsCentre)
{
    CollisionModule module;
    TriangleHost host;
    host.vertices = {-1.3, -0.7, 0.2, 1.1, -0.9, -0.1, 0.1, 1.2, 0.35};
    const lsVec3 n = host.setOneTriangleFromVertices();
    const lsVec3 c[3] = {host.corner(0), host.corner(1), host.corner(2)};
    host.triangles[0].index = 0;
    kcdtest::GeometryPtr list(
        LokcTriangleListCreate(3, 3, 1, TriangleHost::sphere, TriangleHost::box, TriangleHost::segment));
    LokcTriangleListSetTriangleBin(list.get(), &host);

    std::mt19937 rng(62);
    std::uniform_real_distribution<KaReal> unit(0, 1), scale(-3, 3);
    int behind = 0; // centres that rounding put behind the face
    for (int i = 0; i < 200; ++i) {
        const KaReal size = std::pow(10.0, scale(rng)), radius = 0.3 * size;
        host.vertices = {-1.3 * size, -0.7 * size, 0.2 * size, 1.1 * size, -0.9 * size,
                         -0.1 * size, 0.1 * size,  1.2 * size, 0.35 * size};
        for (int k = 0; k < 3; ++k)
            host.triangles[0].vertex[k] = &host.vertices[3 * k];
        KaMatrix4 tl, ts;
        kcdtest::randomRigid(rng, tl);
        for (int k = 12; k < 15; ++k)
            tl[k] *= size;
        KaReal u = unit(rng), v = unit(rng);
        if (u + v > 1) {
            u = 1 - u;
            v = 1 - v;
        }
        const lsVec3 onFace = (c[0] + (c[1] - c[0]) * u + (c[2] - c[0]) * v) * size;
        lsVec3 centre, normal;
        lsTransform(tl).transformPoint(onFace, centre);
        lsTransform(tl).transformVector(n, normal);
        kcdtest::identity(ts);
        ts[12] = centre.x;
        ts[13] = centre.y;
        ts[14] = centre.z;
        lsVec3 corner;
        lsTransform(tl).transformPoint(c[0] * size, corner);
        behind += normal.dot(corner - centre) > 0;

        kcdtest::GeometryPtr sphere(LokcSphereCreate(radius));
        LokcModel *s = LokcModelCreate(sphere.get()), *l = LokcModelCreate(list.get());
        LokcModelSetTransformPtr(s, ts);
        LokcModelSetTransformPtr(l, tl);
        {
            SCOPED_TRACE(i);
            Intersect run(s, l);
            ASSERT_EQ(run.result().touch, 1);
            ASSERT_EQ(run.result().contactCount, 1);
            EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result()));
            const LokcContact &k = run.result().contacts[0];
            EXPECT_NEAR(k.separation, -radius, 1e-9 * radius);
            EXPECT_NEAR(k.normal.dot(normal), 1, 1e-12);
            // The sphere's deepest point under the face.
            EXPECT_NEAR((k.position - (centre - normal * radius)).norm(), 0, 1e-9 * radius);
            EXPECT_NEAR(run.result().normal.dot(normal), 1, 1e-12);
        }
        LokcModelDestroy(s);
        LokcModelDestroy(l);
    }
    // The placements do show the rounding on both sides.
    EXPECT_GT(behind, 20);
    EXPECT_LT(behind, 180);
}

// A needle box 158 m long lying along a hollow fold of a height field (the
// two cells' triangles meet at 6.3 degrees), one end through the surface:
// the least overlap of each fold triangle is an axis across the fold's edge
// that the edge leaves to the triangle beyond, and both refused it, so the
// box got no contact at all although it reaches 3.1 m into the ground. The
// triangles that refused now take their face normal when no triangle gave a
// contact. The same surface as a triangle mesh (whose walk has the same
// second pass) touches too.
TEST(PairMisses, ANeedleAlongAHollowFoldTouchesTheSurfaceItPierces)
{
    CollisionModule module;
    std::vector<KaReal> heights = {-2.8055453218287316, -6.198571944923021, -0.82902168220529882, 1.3786280023398314,
                                   3.6783595816448265,  0.21736516452710211, -3.9939117623818001, 5.7333202268066437,
                                   5.1481598864010589,  4.4806539791922368,  6.1808974226923317,  -1.6180191277869693,
                                   3.7003321770437241,  0.62496121947383698, 4.8248902688596678,  -3.8615227247510253};
    const KaReal d = 35.841972445462588, x0 = -1.5 * d;
    // The box and the field as the property test placed them.
    const KaReal box[16] = {0.66931792713138938,  0.67698396107542436, -0.30611473154222485, 0,
                            -0.66782871333909755, 0.72874525344970231, 0.15144360407219132,  0,
                            0.32560454858675653,  0.10306828814508133, 0.93987159012200006,  0,
                            33.201405169381367,   14.793877966998348,  23.203548442082155,   1};
    const KaReal ground[16] = {-0.59333029787453628, -0.015563170884548505, -0.80480863895470944, 0,
                               -0.57422554159681904, 0.70885019849715025,   0.40962961742089699,  0,
                               0.56411362773997353,  0.70518733950814017,   -0.42951906965288189, 0,
                               20.131658218712147,   10.971480477733735,    14.388393165408047,   1};
    const lsVec3 half(1.0641740192346576, 1.8662262777605911, 78.978843582254797);
    kcdtest::GeometryPtr field(LokcRGHeightFieldCreate(heights.data(), 4, 4, d, d, x0, x0));
    kcdtest::GeometryPtr needle(LokcBoxCreate(2 * half.x, 2 * half.y, 2 * half.z));
    ASSERT_TRUE(field && needle);

    // The same cells as a triangle mesh, and the cell triangles as pieces
    // for the reference distances.
    std::vector<meshtest::Point> points;
    std::vector<meshtest::Face> faces;
    std::vector<collisiontest::Piece> triangles;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            points.push_back({x0 + i * d, x0 + j * d, heights[i + 4 * j]});
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const int v = i + 4 * j;
            faces.push_back({v, v + 1, v + 4});
            faces.push_back({v + 1, v + 5, v + 4});
        }
    auto corner = [&](int v) { return lsVec3(points[v][0], points[v][1], points[v][2]); };
    for (const meshtest::Face &f : faces)
        triangles.push_back(collisiontest::trianglePiece(corner(f[0]), corner(f[1]), corner(f[2])));
    meshtest::TestMesh mesh(points, faces);
    ASSERT_EQ(mesh.build(), 1);

    KaMatrix4 tb, tf;
    for (int k = 0; k < 16; ++k) {
        tb[k] = box[k];
        tf[k] = ground[k];
    }
    const std::vector<collisiontest::Piece> boxPieces = {collisiontest::boxPiece(half)};
    const KaReal overlap = collisiontest::modelOverlap(boxPieces, tb, triangles, tf);
    EXPECT_NEAR(overlap, 3.089, 1e-3);

    LokcModel *b = LokcModelCreate(needle.get());
    LokcModelSetTransformPtr(b, tb);
    for (LokcGeometry *surface : {field.get(), mesh.geometry}) {
        SCOPED_TRACE(surface == field.get() ? "height field" : "triangle mesh");
        LokcModel *s = LokcModelCreate(surface);
        LokcModelSetTransformPtr(s, tf);
        {
            Intersect run(surface == field.get() ? b : s, surface == field.get() ? s : b);
            ASSERT_EQ(run.result().touch, 1);
            ASSERT_GE(run.result().contactCount, 1);
            // A mesh's triangles take the side of the box's centre, which
            // lies under one fold triangle's plane and over the other's: their
            // normals need not agree with the summed result normal.
            kcdtest::ContractOptions sideless;
            sideless.checkNormalSide = surface == field.get();
            EXPECT_TRUE(kcdtest::CheckPairContract(&run.pair, run.result(), sideless));
            for (int i = 0; i < run.result().contactCount; ++i) {
                const LokcContact &k = run.result().contacts[i];
                EXPECT_LE(k.separation, 0);
                // On both surfaces to within the separation.
                EXPECT_LE(collisiontest::modelSurfaceDistance(boxPieces, tb, k.position), -k.separation + 1e-9);
                EXPECT_LE(collisiontest::modelSurfaceDistance(triangles, tf, k.position), -k.separation + 1e-9);
            }
        }
        LokcModelDestroy(s);
    }
    LokcModelDestroy(b);
}

} // namespace test_pair_misses
