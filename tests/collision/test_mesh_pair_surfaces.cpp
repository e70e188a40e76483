#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kcd/src/mesh/tritrioverlap.h"

// Where two triangles meet (the mesh pair tests' contact points): each point
// must lie on both triangles to within a ten-millionth of their size, at any
// size and placement, also where the triangles' planes are nearly parallel or
// the same. Distances are measured in long double.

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
          {-0x1.236e63d11279ap+3, 0x1.15642531030fcp+1, 0x1.957bff400949fp+2}}}};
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

} // namespace test_mesh_pair_surfaces
