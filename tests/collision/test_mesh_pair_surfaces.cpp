#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "collision_startup.h"
#include "kcd/src/mesh/tritrioverlap.h"
#include "kcd_mesh/mesh_test_support.h"
#include "pair_intersect.h"
#include "reference_distance.h"
#include "shape_catalogue.h"

// Where two triangles meet (the mesh pair tests' contact points): each point
// must lie on both triangles to within a ten-millionth of their size, at any
// size and placement, also where the triangles' planes are nearly parallel or
// the same (distances measured in long double); and the mesh pair test's
// contacts on both meshes, for the placements of the property test that
// found them off one.

namespace test_mesh_pair_surfaces {

typedef long double Wide;
typedef KaReal Triangle[3][3];

Wide wideDot(const Wide a[3], const Wide b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The distance from p to the triangle t (the closest point by the triangle's
// regions: corners, edges, face).
Wide distanceToTriangle(const KaReal p[3], const Triangle &t)
{
    Wide a[3], b[3], c[3], q[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = t[0][k];
        b[k] = t[1][k];
        c[k] = t[2][k];
        q[k] = p[k];
    }
    Wide ab[3], ac[3], ap[3], bp[3], cp[3], closest[3];
    for (int k = 0; k < 3; ++k) {
        ab[k] = b[k] - a[k];
        ac[k] = c[k] - a[k];
        ap[k] = q[k] - a[k];
        bp[k] = q[k] - b[k];
        cp[k] = q[k] - c[k];
    }
    const Wide d1 = wideDot(ab, ap), d2 = wideDot(ac, ap), d3 = wideDot(ab, bp), d4 = wideDot(ac, bp);
    const Wide d5 = wideDot(ab, cp), d6 = wideDot(ac, cp);
    const Wide vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
    for (int k = 0; k < 3; ++k) {
        if (d1 <= 0 && d2 <= 0)
            closest[k] = a[k];
        else if (d3 >= 0 && d4 <= d3)
            closest[k] = b[k];
        else if (vc <= 0 && d1 >= 0 && d3 <= 0)
            closest[k] = a[k] + ab[k] * (d1 / (d1 - d3));
        else if (d6 >= 0 && d5 <= d6)
            closest[k] = c[k];
        else if (vb <= 0 && d2 >= 0 && d6 <= 0)
            closest[k] = a[k] + ac[k] * (d2 / (d2 - d6));
        else if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
            closest[k] = b[k] + (c[k] - b[k]) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        else
            closest[k] = a[k] + ab[k] * (vb / (va + vb + vc)) + ac[k] * (vc / (va + vb + vc));
    }
    Wide d[3] = {q[0] - closest[0], q[1] - closest[1], q[2] - closest[2]};
    return std::sqrt(wideDot(d, d));
}

// The longest edge of the two triangles.
KaReal pairSize(const Triangle &v, const Triangle &u)
{
    KaReal size = 0;
    for (const Triangle *t : {&v, &u})
        for (int i = 0; i < 3; ++i) {
            const KaReal *p = (*t)[i], *q = (*t)[(i + 1) % 3];
            size = std::max(size, std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]));
        }
    return size;
}

// The classification, and whether every point lies on both triangles to
// within 1e-7 of the pair's size (the worst offset in *worst, as a share).
int meetOnBoth(const Triangle &v, const Triangle &u, int *count, KaReal *worst)
{
    KaReal points[6][3];
    const int kind = TriTriIntersection(v[0], v[1], v[2], u[0], u[1], u[2], points, count);
    const KaReal size = pairSize(v, u);
    *worst = 0;
    for (int i = 0; i < (kind ? *count : 0); ++i) {
        const Wide off = std::max(distanceToTriangle(points[i], v), distanceToTriangle(points[i], u));
        *worst = std::max(*worst, static_cast<KaReal>(off / size));
    }
    return kind;
}

enum { kApart = 0, kMeet = 1, kEither = 2 };

struct MeetingCase {
    const char *what;
    int verdict; // kEither: apart by about 1e-14 m, within rounding of touching
    Triangle v, u;
};

// Triangle pairs whose meeting points lay off one of them (offsets as shares
// of the pair's size before the mend): the crossing's ends solved from the
// planes' line, nearly parallel planes, corners put on a plane by a fixed
// 1e-14 m, edges on one line (apart, yet said to cross at a quotient of
// rounding errors), a triangle touching another from outside taken whole.
TEST(MeshPairSurfaces, TrianglesMeetOnBothWhateverTheirAngle)
{
    const MeetingCase cases[] = {
        {"millimetre triangles at about 1e-7 rad touching to 1e-14 m (a point 9e-5 off)",
         kEither,
         {{-0x1.37545b9bb6a3fp-8, -0x1.31eb7930c1952p-9, 0x1.eb4e3e22160dep-9},
          {-0x1.0844a6d5fa3e7p-8, -0x1.2fa31c401be41p-9, 0x1.1ce1f59e3b611p-8},
          {-0x1.b93a7cd82578p-9, -0x1.77b3818bb8b4dp-10, 0x1.d4c98f49cb48dp-9}},
         {{-0x1.acf5f0f158c59p-9, -0x1.7d8ac357e0e76p-11, 0x1.521fdd9dc659cp-9},
          {-0x1.c14cd42e1bb72p-9, -0x1.8e434e91543a4p-10, 0x1.df00fa3b0a5f1p-9},
          {-0x1.a528d839257ccp-9, -0x1.4e24e1704965ep-10, 0x1.c67f804e4a202p-9}}},
        {"millimetre triangles crossing at about 1e-9 rad, 0.7 m from the origin (0.04 off)",
         kMeet,
         {{-0x1.e2f4814b97ab6p-2, -0x1.187a8b4567909p-1, 0x1.15ea332495372p-1},
          {-0x1.e0d75c8ae725bp-2, -0x1.17f6a9bb2f098p-1, 0x1.157e07fdd1146p-1},
          {-0x1.e07c47f8d93bap-2, -0x1.18f3ee689b64ep-1, 0x1.150ffd394bd1cp-1}},
         {{-0x1.e2f31a2a67121p-2, -0x1.192e3eca9fd35p-1, 0x1.15ade5462a5f4p-1},
          {-0x1.dfcfbc9f4eec9p-2, -0x1.1797753106d9p-1, 0x1.1553a80db0d2ep-1},
          {-0x1.e23317f78aef4p-2, -0x1.17dc157089d62p-1, 0x1.15e8a7252dc01p-1}}},
        {"millimetre triangles crossing at about 1e-11 rad (11 sizes off)",
         kMeet,
         {{-0x1.7ca565ebdf6f1p-2, -0x1.db7935e95ab9fp-3, 0x1.3b106388ebc01p-3},
          {-0x1.7f9fca6f64d86p-2, -0x1.db1920b4e63b2p-3, 0x1.35efbad09f759p-3},
          {-0x1.817101ac19f0bp-2, -0x1.e25751bae23ddp-3, 0x1.32e393d96e1bcp-3}},
         {{-0x1.7ce6f95c6b0c7p-2, -0x1.da7a56562a05bp-3, 0x1.3a9ccbc5ae16ep-3},
          {-0x1.7e6f911a6cc84p-2, -0x1.e1064def1ddb1p-3, 0x1.380ba45ccae33p-3},
          {-0x1.7f92c964c3697p-2, -0x1.dbf22f782c017p-3, 0x1.3608776cb102dp-3}}},
        {"coplanar 18 m triangles 14 km from the origin, an edge on the other's edge line (6.5 off)",
         kMeet,
         {{0x1.a9dd2cb2cfb03p+13, -0x1.723170820d11bp+13, 0x1.dc2e172469d1p+9},
          {0x1.a9a05135656ecp+13, -0x1.71ab480a8efadp+13, 0x1.e64ed7aced822p+9},
          {0x1.a9d50fd960188p+13, -0x1.71d409fb8fa56p+13, 0x1.db2dca6463cb2p+9}},
         {{0x1.a989f39b85f3dp+13, -0x1.7179fa24f2b9ep+13, 0x1.ea07b3b1786fcp+9},
          {0x1.aa246de06ffb7p+13, -0x1.72ce8493fc5f3p+13, 0x1.d05260bb78342p+9},
          {0x1.a9cb00a2cb0fp+13, -0x1.72533ba5771c1p+13, 0x1.e180f74eff311p+9}}},
        {"coplanar 1.6 m triangles 1.4 m apart, edges on one line (touched 2.7 sizes off)",
         kApart,
         {{0x1.87fca77826c8p-2, 0x1.752ffef329763p+1, -0x1.2fa6805f580c5p+1},
          {-0x1.0f0a36b100f24p+1, 0x1.11d2f8d4fd2a4p+2, -0x1.90571213ecfdap+1},
          {-0x1.223ae8620406p+1, 0x1.8ea90eadf3972p+1, -0x1.38d5a52e0a093p+1}},
         {{0x1.94b849f85d183p+1, 0x1.668cc3dd218a8p+0, -0x1.885c32f31a711p+0},
          {0x1.97cbac7e36f1dp+0, 0x1.20bf7c4195b58p+1, -0x1.00da2feeeccbdp+1},
          {0x1.103cab6ba4c5p+1, 0x1.7172c3b9a52b2p+1, -0x1.313a457d7864cp+1}}},
        {"coplanar 6 cm triangles, one touching the other's edge from outside (1.5 off)",
         kMeet,
         {{-0x1.23074998887d8p+3, 0x1.17decde66bc44p+1, 0x1.91cc74199217dp+2},
          {-0x1.2199a892b25ebp+3, 0x1.1217589151d2ap+1, 0x1.8dc1aaa97791fp+2},
          {-0x1.21f58cafeeb0dp+3, 0x1.1963cd82e2d1fp+1, 0x1.8b266255a16ep+2}},
         {{-0x1.22ec3afe7a92cp+3, 0x1.177152880287ap+1, 0x1.917fe0bd9a17dp+2},
          {-0x1.249c8b6551a58p+3, 0x1.1e469c6cd4a7bp+1, 0x1.964764d557d6dp+2},
          {-0x1.236e63d11279ap+3, 0x1.15642531030fcp+1, 0x1.957bff400949fp+2}}},
        // Found by the property test's placements while a corner counted as on
        // a plane within a bare 1e-14 of the cross product's units (1e-6 m
        // for triangles of half a millimetre): mesh against list, seed
        // 3741496164, and against a height field, seed 3838805906 (the
        // coplanar polygon 1.4e-7 and 1.2e-6 m off the second triangle);
        // and with every threshold below the rounding of a 438 m plate's
        // faces, mesh against mesh, seed 3903678228 (their crossing solved
        // from the planes' line 13.7 m off one face; a fixed 1e-14 m gave no
        // contact at all: the line's determinant was below its threshold).
        {"a mesh face of half a millimetre over a list triangle, 1e-7 m from its plane (1.4e-7 m off)",
         kEither,
         {{-0x1.b6eb9516dffe8p-17, -0x1.03bc89f86479fp-16, 0x1.b80002f1c3809p-12},
          {0x1.b6eb9516dffe8p-17, -0x1.03bc89f86479fp-16, 0x1.b80002f1c3809p-12},
          {-0x1.b6eb9516dffe8p-17, 0x1.03bc89f86479fp-16, 0x1.b80002f1c3809p-12}},
         {{0x1.4efd9ac5cccbfp-13, -0x1.6359c95b63576p-13, 0x1.b852ba8e4c44dp-12},
          {-0x1.200d20d1f86fcp-13, -0x1.315924b1af831p-14, 0x1.b88d764c2a4f4p-12},
          {-0x1.297ccd150970ap-15, 0x1.db8eca752e89cp-13, 0x1.b76a863a87dfep-12}}},
        {"a mesh face of half a millimetre over a field's cell triangle, 1e-6 m from its plane (1.2e-6 m off)",
         kEither,
         {{-0x1.759548f9486p-17, -0x1.7e3b057e5bb0ep-18, -0x1.908ae4a32ab15p-11},
          {-0x1.759548f9486p-17, 0x1.7e3b057e5bb0ep-18, -0x1.908ae4a32ab15p-11},
          {0x1.759548f9486p-17, -0x1.7e3b057e5bb0ep-18, -0x1.908ae4a32ab15p-11}},
         {{-0x1.e2677664ae0a3p-13, -0x1.90c8bdab81be2p-14, -0x1.9600231faceffp-11},
          {0x1.6d9dde1351106p-14, -0x1.e1dc587590462p-14, -0x1.979623d21ac67p-11},
          {0x1.ba82ea1129c94p-14, 0x1.a56713466fe6cp-13, -0x1.858e14727dp-11}}},
        {"coplanar faces of a 438 m plate and a 2.8 km box, 1.2 km from the origin (13.7 m off, or no contact)",
         kMeet,
         {{0x1.21f999b7fede9p+10, -0x1.b4d4cd4fa4bc6p+7, -0x1.bec9fd050b62p+7},
          {0x1.21f999b7fede8p+10, 0x1.59c28a108cbe4p+7, 0x1.219e6eb494422p+8},
          {0x1.21f999b7fede9p+10, 0x1.59c28a108cbe8p+7, -0x1.bec9fd050b61cp+7}},
         {{0x1.21f999b7fedeap+10, 0x1.ed0b117a1527ap+9, -0x1.7037e630bfabdp+9},
          {0x1.21f999b7fedeap+10, 0x1.ed0b117a1527ap+9, 0x1.c92dddea6860ap+10},
          {0x1.21f999b7fede6p+10, -0x1.1783f9c5f65f8p+11, -0x1.7037e630bfabdp+9}}}};
    for (const MeetingCase &c : cases) {
        SCOPED_TRACE(c.what);
        for (int order = 0; order < 2; ++order) {
            int count = 0;
            KaReal worst = 0;
            const int kind = order == 0 ? meetOnBoth(c.v, c.u, &count, &worst) : meetOnBoth(c.u, c.v, &count, &worst);
            if (c.verdict != kEither) {
                EXPECT_EQ(kind != TRITRI_DISJOINT, c.verdict == kMeet) << "order " << order;
            }
            if (kind != TRITRI_DISJOINT) {
                EXPECT_GE(count, 1) << "order " << order;
            }
            EXPECT_LE(worst, 1e-7) << "order " << order;
        }
    }
}

// Random pairs of 1 mm to 1 km, up to a thousand times their size from the
// origin, the second triangle laid into the first's plane and tilted out of
// it by 1e-3 to 1e-13 of its size, or given an edge on the first's edge
// line: every meeting point on both to within 1e-7 of the size (before the
// mend, 1e-4 at a tilt of 1e-7 and several sizes at 1e-11 or on one line).
TEST(MeshPairSurfaces, RandomNearlyCoplanarPairsMeetOnBoth)
{
    std::mt19937_64 rng(112);
    std::uniform_real_distribution<KaReal> unit(-1, 1);
    const int kTilts = 7;
    int met[kTilts + 1] = {};
    for (int n = 0; n < 8000; ++n) {
        const KaReal scale = std::pow(10.0, -3 + 3 * (unit(rng) + 1));
        const KaReal off = scale * std::pow(10.0, 1.5 * (unit(rng) + 1));
        const KaReal centre[3] = {unit(rng) * off, unit(rng) * off, unit(rng) * off};
        Triangle v, u;
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) {
                v[i][k] = centre[k] + scale * unit(rng);
                u[i][k] = centre[k] + scale * unit(rng);
            }
        const int kind = n % (kTilts + 1);
        if (kind == kTilts) {
            // An edge on the line of v's first edge, the third corner in v's plane.
            const KaReal ta = 1.5 * unit(rng), tb = 1.5 * unit(rng), w1 = unit(rng), w2 = unit(rng);
            for (int k = 0; k < 3; ++k) {
                const KaReal e1 = v[1][k] - v[0][k], e2 = v[2][k] - v[0][k];
                u[0][k] = v[0][k] + ta * e1;
                u[1][k] = v[0][k] + tb * e1;
                u[2][k] = v[0][k] + w1 * e1 + w2 * e2;
            }
        } else {
            KaReal e1[3], e2[3], normal[3];
            for (int k = 0; k < 3; ++k) {
                e1[k] = v[1][k] - v[0][k];
                e2[k] = v[2][k] - v[0][k];
            }
            normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
            normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
            normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
            const KaReal length = std::hypot(normal[0], normal[1], normal[2]);
            const KaReal tilt = std::pow(10.0, -3 - 10.0 * kind / (kTilts - 1)) * scale;
            for (int i = 0; i < 3; ++i) {
                KaReal height = 0;
                for (int k = 0; k < 3; ++k)
                    height += (u[i][k] - v[0][k]) * normal[k] / length;
                const KaReal wanted = unit(rng) * tilt;
                for (int k = 0; k < 3; ++k)
                    u[i][k] -= (height - wanted) * normal[k] / length;
            }
        }
        int count = 0;
        KaReal worst = 0;
        if (meetOnBoth(v, u, &count, &worst) == TRITRI_DISJOINT)
            continue;
        ++met[kind];
        ASSERT_LE(worst, 1e-7) << "pair " << n << " (kind " << kind << ", size " << scale << ")";
    }
    for (int kind = 0; kind <= kTilts; ++kind)
        EXPECT_GT(met[kind], 300) << "kind " << kind;
}

// The property test's closed box mesh as a model at tm (which must outlive
// it).
struct SurfaceBoxMesh : collisiontest::BoxMesh {
    LokcModel *model;

    SurfaceBoxMesh(const KaReal half[3], const KaReal *tm) : BoxMesh(half)
    {
        model = LokcModelCreate(mesh->geometry);
        LokcModelSetTransformPtr(model, const_cast<KaReal *>(tm));
        KaVector3 min, max;
        LokcModelComputeAABB(model, min, max);
    }
    ~SurfaceBoxMesh() { LokcModelDestroy(model); }
    SurfaceBoxMesh(const SurfaceBoxMesh &) = delete;
    SurfaceBoxMesh &operator=(const SurfaceBoxMesh &) = delete;
};

struct MeshMeshCase {
    const char *what;
    KaReal half[3]; // m
    KaReal tm[16];
    KaReal otherHalf[3];
    KaReal otherTm[16];
    int capacity; // the contacts asked for
    bool overlap; // else 1e-10 m apart: no touch is as right as one
};

// Box meshes of the property test's placements (the seed named) whose
// contacts lay off one of the meshes by more than their separation and a
// millionth of the larger box, while the triangle pairs' thresholds were a
// bare 1e-14 of the cross products' units (the four of millimetres: corners
// up to 1e-8 m from a plane counted as on it) or below the rounding of the
// coordinates (the 438 m plate, whose coplanar faces were taken as crossing):
// every contact on both meshes to within its separation and that millionth.
TEST(MeshPairSurfaces, MeshContactsLieOnBothMeshes)
{
    collisiontest::CollisionModule module;
    const MeshMeshCase cases[] = {
        {"millimetre boxes at one anchor, the second a needle (a crossing 1.2e-7 m off), seed 3903676593",
         {0x1.0201a7fcf6b72p-10, 0x1.ddaaedc31fcb6p-11, 0x1.c9e3ca67d3b5cp-11},
         {-0x1.371b4808ac329p-1, -0x1.eee1db93d526fp-2, 0x1.42b0f089ba01dp-1, 0x0p+0,
          -0x1.2ccd032fca822p-1, -0x1.0abcc923ed737p-2, -0x1.884515aedc9dbp-1, 0x0p+0,
          0x1.11a24d9bc4c12p-1, -0x1.abefc04be2341p-1, -0x1.015539051d89bp-3, 0x0p+0,
          -0x1.84467b3729e9cp-13, -0x1.52c2035081ad1p-12, 0x1.4887fcc6f646ep-12, 0x1p+0},
         {0x1.b9e39870d8e5bp-20, 0x1.8fe3c4bd8f816p-20, 0x1.0100a8fda8beep-12},
         {0x1.2fdd42f91d2b4p-1, -0x1.9291f04bab5bdp-1, -0x1.60163b859ef86p-3, 0x0p+0,
          -0x1.5fe32a9433ca1p-1, -0x1.892794a5ee054p-2, -0x1.3bb750f85a33fp-1, 0x0p+0,
          0x1.ace2c62d7ff2dp-2, 0x1.efbc9327f2e32p-2, -0x1.8958132809494p-1, 0x0p+0,
          0x1.1a42a7d833556p-11, 0x1.36ee39a7a48acp-11, -0x1.dae05ab691878p-13, 0x1p+0},
         4, true},
        {"millimetre boxes at one anchor, the second a needle (a crossing 1.7e-7 m off), seed 3903677445",
         {0x1.62a29dc9a5cecp-11, 0x1.5328ed17ca075p-11, 0x1.0f6ba74549e2dp-12},
         {-0x1.fada865805c12p-3, 0x1.af2aabcef32e2p-2, -0x1.bec771099138ap-1, 0x0p+0,
          0x1.6866458b4daddp-1, 0x1.64df6a37699a8p-1, 0x1.17f1dc39ab158p-3, 0x0p+0,
          0x1.54e18edb48f0dp-1, -0x1.292b61c46badcp-1, -0x1.e024af3cb4f3ep-2, 0x0p+0,
          0x1.84488b818ee11p-13, 0x1.053d65b2db908p-10, -0x1.0d3f560b4cc1ap-12, 0x1p+0},
         {0x1.a105149dabd7bp-19, 0x1.ae7cee812e077p-20, 0x1.20e1b73a73eefp-13},
         {0x1.6d7369793e34ap-1, 0x1.6659cd6b7a00cp-1, 0x1.a698f801ebp-6, 0x0p+0,
          -0x1.23533ec8100a5p-2, 0x1.4b2785931e14p-2, -0x1.ce1273a07e8a8p-1, 0x0p+0,
          -0x1.47ad447ea551bp-1, 0x1.460e7d28cb2fp-1, 0x1.b844a0123066p-2, 0x0p+0,
          0x1.6f4291ecf837ep-12, 0x1.0d9dc8f0fb667p-11, -0x1.1bb1aa782aeddp-12, 0x1p+0},
         3, true},
        {"two needles of millimetres 1e-10 m apart (a crossing 2.8e-6 m off), seed 3903678226",
         {0x1.b948bae15220dp-16, 0x1.5a4da14c1032ap-15, 0x1.ce3ca65abdf46p-11},
         {-0x1.a0134ad7f8477p-3, -0x1.f093da008319cp-1, 0x1.133d7cd08b2c1p-3, 0x0p+0,
          -0x1.6ca28dea7321p-2, 0x1.9bbce0af1e516p-3, 0x1.d33c3d13245bap-1, 0x0p+0,
          -0x1.d2febe3816477p-1, 0x1.19afffeb008c5p-3, -0x1.8b79e4b085452p-2, 0x0p+0,
          0x1.209c054b46d92p-10, -0x1.537f3ec674fd7p-13, -0x1.d72efde6e712ap-13, 0x1p+0},
         {0x1.2da1503f869bbp-17, 0x1.675e46bd82e03p-17, 0x1.4f872d21289a3p-11},
         {-0x1.046feacb427ecp-2, -0x1.100d243d5cd42p-1, 0x1.9dbbb56007692p-1, 0x0p+0,
          -0x1.80c25e509a9dp-6, -0x1.a9eff640bf8cep-1, -0x1.1bdc4bf59ad4ep-1, 0x0p+0,
          0x1.ef0489b4cd6a8p-1, -0x1.47a5110eea88ep-3, 0x1.97c3c7844fc9p-3, 0x0p+0,
          -0x1.5c0c7d9e4d97cp-12, 0x1.b2d4afbdfc2cp-15, -0x1.643bc887dfbf4p-11, 0x1p+0},
         16, false},
        {"a 438 m plate against a 2.8 km box, faces coplanar to rounding (a point 227 m off), seed 3903678228",
         {0x1.0081b69b8cf98p+8, 0x1.874babb018bd7p+7, 0x1.f438a3a119ddep+0},
         {0x1p-52, 0x1.ffffffffffffep-53, -0x1p+0, 0x0p+0,
          0x1.ffffffffffffep-53, 0x1p+0, 0x1p-52, 0x0p+0,
          0x1p+0, -0x1p-52, 0x1p-52, 0x0p+0,
          0x1.2276a7e0e725p+10, -0x1.6c490cfc5ff8cp+4, 0x1.08e5c0c83a44ap+5, 0x1p+0},
         {0x1.92c6be247ba96p+10, 0x1.e866638dabeadp+9, 0x1.40a4e881641b4p+10},
         {-0x1p-52, -0x1p+0, 0x0p+0, 0x0p+0,
          0x1p+0, -0x1p-52, 0x0p+0, 0x0p+0,
          0x0p+0, 0x0p+0, 0x1p+0, 0x0p+0,
          0x1.6e333f894748cp+7, -0x1.38826acee22bp+9, 0x1.1111ead2088abp+9, 0x1p+0},
         16, true},
        {"a millimetre plate 1e-10 m from a needle (a crossing 9.6e-7 m off), seed 3903678965",
         {0x1.c282d0b8ac04dp-12, 0x1.e8c36d400c6f7p-12, 0x1.a5a41b4494c2dp-18},
         {0x1.23da375939a5ep-3, -0x1.f2ff1436faf82p-1, -0x1.61ca5551a097ep-3, 0x0p+0,
          0x1.4778c2b197dbep-1, 0x1.ca7c776f34a1p-3, -0x1.788569bf6ac84p-1, 0x0p+0,
          0x1.82c259289f458p-1, -0x1.74fbcab7d8a4p-8, 0x1.4f7d2d58a341cp-1, 0x0p+0,
          -0x1.613eeaf044f8p-12, -0x1.16ffab6f89e05p-14, 0x1.14d6e3c3b9077p-12, 0x1p+0},
         {0x1.3db7953b9f319p-19, 0x1.77b98b30b99eep-20, 0x1.101fd4c522864p-14},
         {-0x1.4f6940e0f2888p-3, 0x1.b55dba02150c8p-1, 0x1.f94440c9287b2p-2, 0x0p+0,
          0x1.a2b413c8ef25p-1, 0x1.96d752b88e23ap-2, -0x1.aa6321f3c3106p-2, 0x0p+0,
          -0x1.1a7d3c7cadb1fp-1, 0x1.575d8d648847cp-2, -0x1.86fc0960735acp-1, 0x0p+0,
          -0x1.0ee21023ee62fp-12, -0x1.37bfd6416b10bp-13, 0x1.28a4fbf5cac6p-14, 0x1p+0},
         1, false},
    };
    for (const MeshMeshCase &c : cases) {
        SCOPED_TRACE(c.what);
        SurfaceBoxMesh a(c.half, c.tm), b(c.otherHalf, c.otherTm);
        const KaReal size = std::max(std::hypot(c.half[0], c.half[1], c.half[2]),
                                     std::hypot(c.otherHalf[0], c.otherHalf[1], c.otherHalf[2]));
        for (int order = 0; order < 2; ++order) {
            collisiontest::Intersect run(order == 0 ? a.model : b.model, order == 0 ? b.model : a.model, c.capacity);
            const LokcIntersectResult &r = run.result();
            if (c.overlap) {
                EXPECT_EQ(r.touch, 1) << "order " << order;
                EXPECT_GT(r.contactCount, 0) << "order " << order;
            }
            for (int i = 0; i < r.contactCount; ++i) {
                const LokcContact &k = r.contacts[i];
                const KaReal allowed = std::fabs(k.separation) + 1e-6 * size;
                EXPECT_LE(collisiontest::modelSurfaceDistance(a.pieces, c.tm, k.position), allowed)
                    << "order " << order << ", contact " << i;
                EXPECT_LE(collisiontest::modelSurfaceDistance(b.pieces, c.otherTm, k.position), allowed)
                    << "order " << order << ", contact " << i;
            }
        }
    }
}

} // namespace test_mesh_pair_surfaces
