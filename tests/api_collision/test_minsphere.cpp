#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "api/collision/zkminsphere.h"
#include "api/foundation/zkrandom.h"
#include "api_collision/enclosing_clouds.h"
#include "api_simulation/entity_fixture.h"

namespace test_minsphere {

using entity_fixture::Capture;
using entity_fixture::kDebug;
using namespace Zk;
using namespace enclosing_clouds;

struct Ball {
    ZkVector3 centre;
    double radius = -1; // none
};

// The sphere through 1 to 4 points with its centre in their affine hull,
// written apart from the library's Gram systems: the circumcentre of a
// triangle from cross products, of a tetrahedron from the three bisector
// planes by Cramer's rule.
Ball through(const std::vector<ZkVector3> &s)
{
    Ball b;
    if (s.size() == 1) {
        b.centre = s[0];
        b.radius = 0;
    } else if (s.size() == 2) {
        b.centre = (s[0] + s[1]) * 0.5;
        b.radius = 0.5 * (s[1] - s[0]).length();
    } else if (s.size() == 3) {
        const ZkVector3 ab = s[1] - s[0], ac = s[2] - s[0];
        ZkVector3 n, u, v;
        n.cross(ab, ac);
        if (!(n.length2() > 1e-18 * ab.length2() * ac.length2()))
            return b;
        u.cross(n, ab);
        v.cross(ac, n);
        b.centre = s[0] + (u * ac.length2() + v * ab.length2()) / (2 * n.length2());
        b.radius = (b.centre - s[0]).length();
    } else {
        double m[3][3], r[3], scale = 1;
        for (int i = 0; i < 3; ++i) {
            const ZkVector3 d = s[i + 1] - s[0];
            for (int j = 0; j < 3; ++j)
                m[i][j] = 2 * d[j];
            r[i] = s[i + 1].length2() - s[0].length2();
            scale *= 2 * d.length();
        }
        auto det3 = [](const double a[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        const double d = det3(m);
        if (!(std::fabs(d) > 1e-12 * scale))
            return b;
        for (int k = 0; k < 3; ++k) {
            double mk[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    mk[i][j] = j == k ? r[i] : m[i][j];
            b.centre[k] = det3(mk) / d;
        }
        b.radius = (b.centre - s[0]).length();
    }
    return b;
}

// The smallest sphere over every support set of one to four points that holds
// all of them (to 1e-12 of the cloud's size).
double bruteForceRadius(const std::vector<ZkVector3> &pts)
{
    const int n = static_cast<int>(pts.size());
    const double slack = 1e-12 * cloudSize(pts);
    double best = 1e300;
    for (int mask = 1; mask < (1 << n); ++mask) {
        if (__builtin_popcount(mask) > 4)
            continue;
        std::vector<ZkVector3> s;
        for (int i = 0; i < n; ++i)
            if (mask & (1 << i))
                s.push_back(pts[i]);
        const Ball b = through(s);
        if (!(b.radius >= 0) || b.radius >= best)
            continue;
        if (outsideSphere(pts, b.centre, b.radius) <= slack)
            best = b.radius;
    }
    return best;
}

// Clouds of metres and of millimetres: the exact spheres' degeneracy test is
// relative to the edge lengths, so a millimetre tetrahedron is a tetrahedron
// (an absolute determinant bound of 1e-14 failed 40 % of these fits).
TEST(MinSphere, MatchesTheBruteForceSphereOnSmallSeededClouds)
{
    std::mt19937 g(72);
    ZkRandomStaticSeed(72);
    const int rounds = kDebug ? 3 : 20;
    for (double scale : {1.0, 1e-3})
        for (Kind kind : kAllKinds)
            for (int round = 0; round < rounds; ++round) {
                const int n = 1 + static_cast<int>(g() % 12);
                std::vector<ZkVector3> pts = makeCloud(kind, n, g);
                for (ZkVector3 &p : pts)
                    p *= scale;
                const MinSphere sphere(pts.data(), n);
                ASSERT_TRUE(sphere.isValid()) << kindName(kind) << " " << n << " scale " << scale;
                EXPECT_NEAR(sphere.getRadius(), bruteForceRadius(pts), 1e-9 * scale)
                    << kindName(kind) << " " << n << " scale " << scale;
                EXPECT_LE(outsideSphere(pts, sphere.getCentre(), sphere.getRadius()), 1e-9 * scale * cloudSize(pts));
            }
}

TEST(MinSphere, EndsAndEnclosesOnDegenerateSets)
{
    // Duplicates, collinear and coplanar points: the exact spheres' determinant
    // test keeps the scan from cycling or taking an infinite sphere.
    const std::vector<std::vector<ZkVector3>> sets = {
        {ZkVector3(1, 2, 3)},
        std::vector<ZkVector3>(20, ZkVector3(1, 2, 3)),
        {ZkVector3(0, 0, 0), ZkVector3(1, 1, 1), ZkVector3(2, 2, 2), ZkVector3(3, 3, 3), ZkVector3(1, 1, 1)},
        {ZkVector3(1, 0, 0), ZkVector3(0, 1, 0), ZkVector3(-1, 0, 0), ZkVector3(0, -1, 0), ZkVector3(0.6, 0.8, 0),
         ZkVector3(1, 0, 0)},
        {ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), ZkVector3(0, 1, 0), ZkVector3(1, 1, 0), ZkVector3(0.5, 0.5, 0)},
    };
    const double expected[] = {0, 0, std::sqrt(27.0) / 2, 1, std::sqrt(0.5)};
    for (size_t k = 0; k < sets.size(); ++k) {
        for (unsigned seed = 1; seed <= 5; ++seed) {
            ZkRandomStaticSeed(seed);
            const MinSphere sphere(sets[k].data(), static_cast<int>(sets[k].size()));
            ASSERT_TRUE(sphere.isValid()) << k;
            EXPECT_NEAR(sphere.getRadius(), expected[k], 1e-12) << k;
        }
    }
}

TEST(MinSphere, FourPointsOnAUnitCircleGiveItsCentreAndRadius)
{
    const ZkVector3 c(3, -1, 2);
    const std::vector<ZkVector3> pts = {c + ZkVector3(1, 0, 0), c + ZkVector3(0, 0, 1), c + ZkVector3(-0.6, 0, -0.8),
                                        c + ZkVector3(0.8, 0, -0.6)};
    const MinSphere sphere(pts.data(), 4);
    ASSERT_TRUE(sphere.isValid());
    EXPECT_NEAR(sphere.getRadius(), 1, 1e-12);
    EXPECT_NEAR((sphere.getCentre() - c).length(), 0, 1e-12);
}

TEST(MinSphere, NoPointsWarnAndFail)
{
    Capture capture;
    const MinSphere none(nullptr, 0);
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(capture.hasWarning("MinSphere::MinSphere: insufficient number of input points.\n"));
    // Coordinates whose squared distances overflow leave an infinite sphere.
    const ZkVector3 huge[] = {ZkVector3(1e300, 0, 0), ZkVector3(-1e300, 0, 0)};
    const MinSphere overflow(huge, 2);
    EXPECT_FALSE(overflow.isValid());
    EXPECT_TRUE(capture.hasWarning("MinSphere::MinSphere: minimal sphere's computed squared radius is infinity.\n"));
}

} // namespace test_minsphere
