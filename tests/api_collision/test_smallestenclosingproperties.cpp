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

// Points on the surface of a known cylinder or capsule, rims and poles
// included, turned at random: the fit gives back its radius and length. The
// searches stop on step counts, so the recovery is close, not exact; the
// largest relative deviations are printed.
TEST_F(SmallestEnclosingPropertyTest, SurfaceSamplesGiveBackTheirCylinderAndCapsule)
{
    struct Shape {
        bool capsule;
        double radius, length;
    };
    const Shape shapes[] = {{false, 0.5, 3}, {false, 1.5, 0.5}, {true, 0.5, 2}, {true, 1, 1}};
    std::mt19937 g(72);
    ZkRandomStaticSeed(72);
    const int turns = kDebug ? 2 : 12;
    const int samples = kDebug ? 120 : 400;
    for (const Shape &s : shapes) {
        double worstRadius = 0, worstLength = 0;
        for (int t = 0; t < turns; ++t) {
            const ZkTransform place = randomPlacement(g);
            std::vector<ZkVector3> pts;
            const double half = 0.5 * s.length;
            for (int i = 0; i < samples; ++i) {
                const double a = uniform(g, 0, 2 * M_PI);
                const ZkVector3 ring(s.radius * std::cos(a), s.radius * std::sin(a), 0);
                switch (i % 4) {
                case 0: // the side
                    pts.push_back(place.transform(ring + ZkVector3(0, 0, uniform(g, -half, half))));
                    break;
                case 1: // the rims
                    pts.push_back(place.transform(ring + ZkVector3(0, 0, (i % 8 == 1) ? half : -half)));
                    break;
                default: { // the ends: flat discs, or hemispheres
                    const double sign = (i % 4 == 2) ? 1 : -1;
                    if (s.capsule) {
                        ZkVector3 u = inBall(g);
                        u.normalize();
                        u[2] = sign * std::fabs(u[2]);
                        pts.push_back(place.transform(u * s.radius + ZkVector3(0, 0, sign * half)));
                    } else {
                        const double r = s.radius * std::sqrt(uniform(g, 0, 1));
                        pts.push_back(place.transform(ZkVector3(r * std::cos(a), r * std::sin(a), sign * half)));
                    }
                }
                }
            }
            ZkTransform tm = randomPlacement(g);
            double radius, length;
            if (s.capsule) {
                ZkCapsule capsule(1, 1);
                capsule.computeSmallestEnclosing(pts.data(), samples, &tm, false, false);
                radius = capsule.getRadius();
                length = capsule.getLength();
            } else {
                ZkCylinder cylinder(1, 1);
                cylinder.computeSmallestEnclosing(pts.data(), samples, &tm, false, false);
                radius = cylinder.getRadius();
                length = cylinder.getHeight();
            }
            worstRadius = std::max(worstRadius, std::fabs(radius / s.radius - 1));
            worstLength = std::max(worstLength, std::fabs(length / s.length - 1));
        }
        std::printf("[ measured ] %s r %.2g l %.2g: largest relative deviation of the radius %.3g, of the length "
                    "%.3g over %d turns\n",
                    s.capsule ? "capsule" : "cylinder", s.radius, s.length, worstRadius, worstLength, turns);
        EXPECT_LT(worstRadius, 0.05);
        EXPECT_LT(worstLength, 0.05);
    }
}

} // namespace test_smallestenclosingproperties
