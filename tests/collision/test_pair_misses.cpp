#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "collision_startup.h"
#include "kcd/kcd_pair_contract.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/primitives/kcdtrianglelist.h"
#include "shape_catalogue.h"

// Overlaps the scaled property test found missed, each pinned by the
// smallest placement that shows it.

namespace test_pair_misses {

using collisiontest::CollisionModule;
using collisiontest::TriangleHost;

// One intersect of two models, hello to goodbye.
struct Intersect {
    LokcModelPair pair;
    kcdtest::ResultStorage storage{8};

    Intersect(LokcModel *first, LokcModel *second)
    {
        LokcModelPairInit(&pair, first, second);
        LokcHello(&pair);
        LokcIntersect(&pair, &storage.result);
    }
    ~Intersect() { LokcGoodbye(&pair); }
    const LokcIntersectResult &result() const { return storage.result; }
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
    lsVec3 c[3], n;
    for (int k = 0; k < 3; ++k)
        c[k] = lsVec3(host.vertices[3 * k], host.vertices[3 * k + 1], host.vertices[3 * k + 2]);
    (c[1] - c[0]).cross(c[2] - c[0], n);
    n.normalize();
    host.normals = {n.x, n.y, n.z};
    host.triangles.resize(1);
    host.triangles[0] = LokcUserTriangle{};
    for (int k = 0; k < 3; ++k)
        host.triangles[0].vertex[k] = &host.vertices[3 * k];
    host.triangles[0].normal = host.normals.data();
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

} // namespace test_pair_misses
