#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcapsule.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkorientedbox.h"
#include "api/collision/zksphere.h"
#include "api/foundation/zkrandom.h"
#include "api/simulation/zkframe.h"
#include "api_collision/enclosing_clouds.h"
#include "api_simulation/entity_fixture.h"

namespace test_smallestenclosingproperties {

using entity_fixture::Capture;
using entity_fixture::kDebug;
using namespace Zk;
using namespace enclosing_clouds;

class SmallestEnclosingPropertyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ZkFrame::instance(); }
    static void TearDownTestSuite() { ZkFrame::release(); }
};

ZkGeometry::eSmallestEnclosingLockedAxes lock(int l) { return static_cast<ZkGeometry::eSmallestEnclosingLockedAxes>(l); }

// The box measure of the fit a search starts from: principal axes when free,
// the given placement otherwise.
double startingMeasure(const std::vector<ZkVector3> &pts, const ZkTransform &start, int locked, bool keepCentre)
{
    const double unit[3] = {1, 1, 1};
    OrientedBox box(start, unit);
    if (locked == -1)
        box.computeSmallestEnclosingPCA(pts.data(), static_cast<int>(pts.size()), keepCentre);
    else
        box.fitInOrientation(pts.data(), static_cast<int>(pts.size()), keepCentre);
    // The fit ends by raising sides below 1e-14 to 1e-14.
    double d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = std::fmax(box.getDimensions()[i], 1e-14);
    return d[0] * d[1] + d[1] * d[2] + d[0] * d[2];
}

// Every fit of every seeded cloud, for every shape and each lock it accepts,
// with and without a kept centre: all points inside (1e-9 of the cloud's
// size), sizes at least 1e-14, a rigid right-handed placement, and a box no
// larger in measure than the fit its search started from.
TEST_F(SmallestEnclosingPropertyTest, FitsEncloseEveryPointWithRigidPlacements)
{
    std::mt19937 g(1972);
    ZkRandomStaticSeed(1972);
    const int rounds = kDebug ? 3 : 24;
    int fits = 0;
    for (Kind kind : kAllKinds)
        for (int round = 0; round < rounds; ++round) {
            const int n = 1 + static_cast<int>(g() % 60);
            const std::vector<ZkVector3> pts = makeCloud(kind, n, g);
            const double tol = 1e-9 * cloudSize(pts);
            const ZkTransform start = randomPlacement(g);
            const bool keepCentre = round % 2 == 1;
            Capture capture; // the degenerate sets warn of minimum sizes
            auto where = [&](const char *shape, int l) {
                return ::testing::Message() << shape << " " << kindName(kind) << " n=" << n << " round " << round
                                            << " lock " << l << " keepCentre " << keepCentre;
            };
            for (int l = -1; l <= 3; ++l) {
                ZkBox box(1, 1, 1);
                ZkTransform tm = start;
                box.computeSmallestEnclosing(pts.data(), n, &tm, lock(l), keepCentre);
                double d[3];
                box.getDimensions(d);
                EXPECT_LE(outsideBox(pts, tm, d), tol) << where("box", l);
                EXPECT_GE(std::min({d[0], d[1], d[2]}), 1e-14) << where("box", l);
                EXPECT_LE(rotationError(tm), 1e-9) << where("box", l);
                EXPECT_LE(d[0] * d[1] + d[1] * d[2] + d[0] * d[2],
                          startingMeasure(pts, start, l == 3 ? 0 : l, keepCentre) + 1e-20)
                    << where("box", l);
                ++fits;
            }
            for (int l : {-1, 2, 3}) {
                ZkCylinder cylinder(1, 1);
                ZkTransform tm = start;
                cylinder.computeSmallestEnclosing(pts.data(), n, &tm, lock(l), keepCentre);
                EXPECT_LE(outsideCylinder(pts, tm, cylinder.getRadius(), cylinder.getHeight()), tol)
                    << where("cylinder", l);
                EXPECT_GE(std::min(cylinder.getRadius(), cylinder.getHeight()), 1e-14) << where("cylinder", l);
                EXPECT_LE(rotationError(tm), 1e-9) << where("cylinder", l);

                ZkCapsule capsule(1, 1);
                tm = start;
                capsule.computeSmallestEnclosing(pts.data(), n, &tm, lock(l), keepCentre);
                EXPECT_LE(outsideCapsule(pts, tm, capsule.getRadius(), capsule.getLength()), tol)
                    << where("capsule", l);
                EXPECT_GE(std::min(capsule.getRadius(), capsule.getLength()), 1e-14) << where("capsule", l);
                EXPECT_LE(rotationError(tm), 1e-9) << where("capsule", l);
                fits += 2;
            }
            ZkSphere sphere(1);
            ZkTransform tm = start;
            sphere.computeSmallestEnclosing(pts.data(), n, &tm, keepCentre);
            EXPECT_LE(outsideSphere(pts, tm.getTranslation(), sphere.getRadius()), tol) << where("sphere", -1);
            EXPECT_GE(sphere.getRadius(), 1e-14) << where("sphere", -1);
            EXPECT_LE(rotationError(tm), 1e-9) << where("sphere", -1);
            ++fits;
            EXPECT_TRUE(capture.fatals.empty());
            for (const std::string &w : capture.warnings)
                EXPECT_NE(w.find("enforcing minimum"), std::string::npos) << w << where("any", 0);
        }
    std::printf("[ measured ] %d fits checked\n", fits);
}

// The same seed of the library's generator repeats a fit bit for bit (the
// sphere's shuffle and the box's random turns draw from it).
TEST_F(SmallestEnclosingPropertyTest, TheSameSeedRepeatsAFitExactly)
{
    std::mt19937 g(3);
    const std::vector<ZkVector3> pts = makeCloud(Kind::Ellipsoid, 50, g);
    const ZkTransform start = randomPlacement(g);
    auto fit = [&](double dims[4], ZkTransform &box, ZkTransform &sphere) {
        ZkRandomStaticSeed(99);
        ZkBox b(1, 1, 1);
        box = start;
        b.computeSmallestEnclosing(pts.data(), 50, &box, ZkGeometry::kSmallestEnclosingNoAxisLocked, false);
        b.getDimensions(dims);
        ZkSphere s(1);
        sphere = start;
        s.computeSmallestEnclosing(pts.data(), 50, &sphere, false);
        dims[3] = s.getRadius();
    };
    double a[4], b[4];
    ZkTransform boxA, boxB, sphereA, sphereB;
    fit(a, boxA, sphereA);
    fit(b, boxB, sphereB);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a[i], b[i]);
    EXPECT_TRUE(boxA == boxB);
    EXPECT_TRUE(sphereA == sphereB);
}

struct AxialShape {
    bool capsule;
    double radius, length;
};

// Points on the surface of an axial shape in its own frame (axis z): evenly
// spaced rings over the side and the ends (flat discs or hemispheres, poles
// included), or as many points drawn at random over the same parts, rims
// always included.
std::vector<ZkVector3> surfaceSamples(const AxialShape &s, bool regular, int count, std::mt19937 &g)
{
    std::vector<ZkVector3> pts;
    const double half = 0.5 * s.length, r = s.radius;
    auto ring = [&](double radius, double z, int n, double phase) {
        for (int k = 0; k < n; ++k) {
            const double a = phase + 2 * M_PI * k / n;
            pts.emplace_back(radius * std::cos(a), radius * std::sin(a), z);
        }
    };
    if (regular) {
        const int perRing = 24;
        for (int i = 0; i <= 6; ++i)
            ring(r, -half + s.length * i / 6, perRing, 0);
        for (int j = 1; j <= 4; ++j)
            for (double sign : {-1.0, 1.0}) {
                if (s.capsule) {
                    const double polar = 0.5 * M_PI * j / 5; // from the rim toward the pole
                    ring(r * std::cos(polar), sign * (half + r * std::sin(polar)), perRing, 0);
                } else {
                    ring(r * (4 - j) / 4, sign * half, perRing, 0);
                }
            }
        for (double sign : {-1.0, 1.0})
            pts.emplace_back(0, 0, sign * (s.capsule ? half + r : half));
        return pts;
    }
    ring(r, half, 12, uniform(g, 0, 1));
    ring(r, -half, 12, uniform(g, 0, 1));
    while (static_cast<int>(pts.size()) < count) {
        const double a = uniform(g, 0, 2 * M_PI), sign = (pts.size() % 2) ? 1 : -1;
        switch (pts.size() % 3) {
        case 0: pts.emplace_back(r * std::cos(a), r * std::sin(a), uniform(g, -half, half)); break;
        default:
            if (s.capsule) {
                ZkVector3 u = inBall(g);
                u.normalize();
                u[2] = sign * std::fabs(u[2]);
                pts.push_back(u * r + ZkVector3(0, 0, sign * half));
            } else {
                const double rr = r * std::sqrt(uniform(g, 0, 1));
                pts.emplace_back(rr * std::cos(a), rr * std::sin(a), sign * half);
            }
        }
    }
    return pts;
}

// Points on a known cylinder or capsule, turned at random, give back its
// radius and length. Evenly spaced samples have the shape's own principal
// axes, so the fit is near exact; random samples tilt the principal axes by
// their sampling noise, which the axial search, stepping by a tenth of its
// unnormalised rotation axis without a shrinking step, corrects only in
// part. Both largest relative deviations are printed.
TEST_F(SmallestEnclosingPropertyTest, SurfaceSamplesGiveBackTheirCylinderAndCapsule)
{
    const AxialShape shapes[] = {{false, 0.5, 3}, {false, 1.5, 0.5}, {true, 0.5, 2}, {true, 1, 1}};
    std::mt19937 g(72);
    ZkRandomStaticSeed(72);
    const int turns = kDebug ? 2 : 12;
    const int samples = kDebug ? 120 : 400;
    for (const AxialShape &s : shapes)
        for (bool regular : {true, false}) {
            double worstRadius = 0, worstLength = 0;
            for (int t = 0; t < turns; ++t) {
                const ZkTransform place = randomPlacement(g);
                std::vector<ZkVector3> pts = surfaceSamples(s, regular, samples, g);
                for (ZkVector3 &p : pts)
                    p = place.transform(p);
                const int n = static_cast<int>(pts.size());
                ZkTransform tm = randomPlacement(g);
                double radius, length;
                if (s.capsule) {
                    ZkCapsule capsule(1, 1);
                    capsule.computeSmallestEnclosing(pts.data(), n, &tm, false, false);
                    radius = capsule.getRadius();
                    length = capsule.getLength();
                } else {
                    ZkCylinder cylinder(1, 1);
                    cylinder.computeSmallestEnclosing(pts.data(), n, &tm, false, false);
                    radius = cylinder.getRadius();
                    length = cylinder.getHeight();
                }
                worstRadius = std::max(worstRadius, std::fabs(radius / s.radius - 1));
                worstLength = std::max(worstLength, std::fabs(length / s.length - 1));
            }
            std::printf("[ measured ] %s r %.2g l %.2g, %s samples: largest relative deviation of the radius %.3g, "
                        "of the length %.3g over %d turns\n",
                        s.capsule ? "capsule" : "cylinder", s.radius, s.length, regular ? "regular" : "random",
                        worstRadius, worstLength, turns);
            const double bound = regular ? 1e-9 : 0.25;
            EXPECT_LT(worstRadius, bound);
            EXPECT_LT(worstLength, bound);
        }
}

// The principal axes come from a Jacobi decomposition that stops at an
// absolute off-diagonal norm of 0.001: a cloud whose covariances are of that
// order keeps a rough orientation, which the box's searches must make good
// and the cylinder's search can make good only in part. The same evenly
// sampled shapes, turned the same way, are fitted at shrinking scales; the
// fits stay enclosing and at least as large as the shape, and the relative
// excess of each scale is printed.
TEST_F(SmallestEnclosingPropertyTest, SmallCloudsKeepARoughPrincipalOrientation)
{
    std::mt19937 g(5);
    ZkRandomStaticSeed(5);
    const ZkTransform turn = randomPlacement(g);
    const AxialShape cylinderShape{false, 0.5, 3};
    const std::vector<ZkVector3> cylinderLocal = surfaceSamples(cylinderShape, true, 0, g);
    std::vector<ZkVector3> boxLocal; // corners and face centres of a 1 x 2 x 3 box
    for (int i = 0; i < 8; ++i)
        boxLocal.emplace_back((i & 1) ? 0.5 : -0.5, (i & 2) ? 1 : -1, (i & 4) ? 1.5 : -1.5);
    for (int i = 0; i < 3; ++i)
        for (double sign : {-1.0, 1.0}) {
            ZkVector3 p;
            p[i] = sign * 0.5 * (i + 1);
            boxLocal.push_back(p);
        }
    for (double scale : {1.0, 0.1, 0.03, 0.01, 0.003}) {
        auto placed = [&](const std::vector<ZkVector3> &local) {
            std::vector<ZkVector3> out;
            for (const ZkVector3 &p : local)
                out.push_back(turn.transform(p * scale));
            return out;
        };
        const std::vector<ZkVector3> boxPts = placed(boxLocal), cylinderPts = placed(cylinderLocal);
        ZkBox box(1, 1, 1);
        ZkTransform tm;
        box.computeSmallestEnclosing(boxPts.data(), static_cast<int>(boxPts.size()), &tm,
                                     ZkGeometry::kSmallestEnclosingNoAxisLocked, false);
        double d[3];
        box.getDimensions(d);
        const double trueMeasure = 11 * scale * scale; // 1*2 + 2*3 + 1*3
        const double boxExcess = (d[0] * d[1] + d[1] * d[2] + d[0] * d[2]) / trueMeasure - 1;
        EXPECT_GE(boxExcess, -1e-12) << scale;
        EXPECT_LE(outsideBox(boxPts, tm, d), 1e-9 * scale) << scale;

        ZkCylinder cylinder(1, 1);
        tm = ZkTransform();
        cylinder.computeSmallestEnclosing(cylinderPts.data(), static_cast<int>(cylinderPts.size()), &tm, false, false);
        const double trueVolume = M_PI * 0.25 * 3 * scale * scale * scale;
        const double cylinderExcess =
            M_PI * cylinder.getRadius() * cylinder.getRadius() * cylinder.getHeight() / trueVolume - 1;
        EXPECT_GE(cylinderExcess, -1e-9) << scale;
        EXPECT_LE(outsideCylinder(cylinderPts, tm, cylinder.getRadius(), cylinder.getHeight()), 1e-9 * scale) << scale;
        std::printf("[ measured ] scale %g: box measure excess %.3g, cylinder volume excess %.3g\n", scale, boxExcess,
                    cylinderExcess);
        if (scale == 1.0) {
            // Even here the decomposition may stop up to 0.001 short of
            // diagonal, and the box's golden section resolves angles only to
            // its 0.05 bracket.
            EXPECT_LT(boxExcess, 1e-4);
            EXPECT_LT(cylinderExcess, 1e-9);
        }
    }
}

} // namespace test_smallestenclosingproperties
