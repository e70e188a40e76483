/*
 * Checks computeSmallestEnclosing on box, cylinder, capsule and sphere. It covers exact fits of
 * known corners and circle points, locked and free axes, a kept centre, minimum sizes for a single
 * point, refusal of bad input with the shape and placement left as they were, and a fit made
 * through a collision geometry attached to a part. Each fit writes its sizes into the shape, read
 * back through its getters, and its pose into the transform passed in. The searches draw from the
 * library's generator, so each test seeds it with ZkRandomStaticSeed before any fit whose result
 * it compares. The point clouds and the outside measures come from enclosing_clouds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcapsule.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkplane.h"
#include "api/collision/zksphere.h"
#include "api/foundation/zkrandom.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api_collision/enclosing_clouds.h"
#include "api_simulation/entity_fixture.h"

namespace test_smallestenclosing {

using entity_fixture::Capture;
using entity_fixture::kDebug;
using namespace Zk;
using namespace enclosing_clouds;

class SmallestEnclosingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ZkFrame::instance(); }
    static void TearDownTestSuite() { ZkFrame::release(); }
};

// The eight corners of the 2 x 4 x 6 box centred on (1, 2, 3), turned by
// angle about z around that centre.
std::vector<ZkVector3> corners(double angle)
{
    // Bit 0 of i picks the x side, bit 1 the y side and bit 2 the z side, so the eight values of i
    // cover every corner once. Only x and y are rotated before the centre is added; for example, i
    // = 6 at angle 0 gives (-1, 2, 3) locally and (0, 4, 6) placed.
    std::vector<ZkVector3> pts;
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 8; ++i) {
        const double x = (i & 1) ? 1 : -1, y = (i & 2) ? 2 : -2, z = (i & 4) ? 3 : -3;
        pts.emplace_back(1 + c * x - s * y, 2 + s * x + c * y, 3 + z);
    }
    return pts;
}

ZkTransform translation(double x, double y, double z)
{
    ZkTransform t;
    t.setTranslation(x, y, z);
    return t;
}

TEST_F(SmallestEnclosingTest, BoxCornersLockedFitExactlyAboutTheirCentreOrAKeptOne)
{
    const std::vector<ZkVector3> pts = corners(0);
    ZkBox box(1, 1, 1);
    ZkTransform tm = translation(-7, 0, 5);
    // With all axes locked and no kept centre, the orientation of tm stays and the box spans the
    // points' extremes along its axes: x 0 to 2, y 0 to 4, z 0 to 6. That makes the sides 2, 4, 6
    // and the centre (1, 2, 3).
    box.computeSmallestEnclosing(pts.data(), 8, &tm, ZkGeometry::kSmallestEnclosingAllAxesLocked, false);
    double d[3];
    box.getDimensions(d);
    EXPECT_EQ(d[0], 2);
    EXPECT_EQ(d[1], 4);
    EXPECT_EQ(d[2], 6);
    EXPECT_TRUE(tm == translation(1, 2, 3)); // the orientation kept, the centre the corners

    // Kept at the origin: the corners reach 2, 4 and 6 from it.
    tm = translation(0, 0, 0);
    // Keeping the origin as the centre makes each side twice the farthest reach from it: 2 * 2, 2
    // * 4 and 2 * 6.
    box.computeSmallestEnclosing(pts.data(), 8, &tm, ZkGeometry::kSmallestEnclosingAllAxesLocked, true);
    box.getDimensions(d);
    EXPECT_EQ(d[0], 4);
    EXPECT_EQ(d[1], 8);
    EXPECT_EQ(d[2], 12);
    EXPECT_TRUE(tm.isIdentity(0));
}

// The turned corners, unlocked: the principal axes and the searches find the
// turn. The searches stop on step counts, not on a tolerance, so the sides
// come back close to 2, 4, 6 but not exactly; the deviation is printed.
TEST_F(SmallestEnclosingTest, TurnedBoxCornersUnlockedFollowTheTurn)
{
    // The turn is pi/6 about z, so the expected axes are the turned x and y and the unchanged z.
    const double turn = M_PI / 6;
    const std::vector<ZkVector3> pts = corners(turn);
    const ZkVector3 expectedAxes[3] = {ZkVector3(std::cos(turn), std::sin(turn), 0),
                                       ZkVector3(-std::sin(turn), std::cos(turn), 0), ZkVector3(0, 0, 1)};
    const double expectedDims[3] = {2, 4, 6};
    for (bool keepCentre : {false, true}) {
        // Reseeding on each pass keeps the random turns of the search from depending on the pass
        // before.
        ZkRandomStaticSeed(5);
        ZkBox box(1, 1, 1);
        ZkTransform tm = translation(1, 2, 3);
        box.computeSmallestEnclosing(pts.data(), 8, &tm, ZkGeometry::kSmallestEnclosingNoAxisLocked, keepCentre);
        double d[3];
        box.getDimensions(d);
        // A box holding another has at least its surface.
        EXPECT_GE(d[0] * d[1] + d[1] * d[2] + d[0] * d[2], 44 - 1e-9);
        double worstDim = 0, worstAxis = 0;
        for (int i = 0; i < 3; ++i) {
            worstDim = std::max(worstDim, std::fabs(d[i] - expectedDims[i]));
            // 1 - |cos| is zero when a fitted row is parallel or antiparallel to its expected
            // axis, so a flipped axis still counts as a match.
            worstAxis = std::max(worstAxis, 1 - std::fabs(tm.getRow(i).dot(expectedAxes[i])));
        }
        std::printf("[ measured ] turned 2x4x6 corners, keepCentre %d: sides %.9g %.9g %.9g, largest side deviation "
                    "%.3g, largest 1 - |cos| of an axis %.3g\n",
                    keepCentre, d[0], d[1], d[2], worstDim, worstAxis);
        EXPECT_LT(worstDim, 0.05);
        EXPECT_LT(worstAxis, 1e-3);
        EXPECT_LE(outsideBox(pts, tm, d), 1e-9 * 8);
    }
}

TEST_F(SmallestEnclosingTest, OnePointGivesMinimumSizesWithTheWarning)
{
    const ZkVector3 p(1, 2, 3);
    Capture capture;
    ZkBox box(1, 1, 1);
    ZkTransform tm;
    // One point has no extent, so every side falls below the minimum and is raised to 1e-14; the
    // placement moves onto the point.
    box.computeSmallestEnclosing(&p, 1, &tm, ZkGeometry::kSmallestEnclosingNoAxisLocked, false);
    double d[3];
    box.getDimensions(d);
    for (double v : d)
        EXPECT_EQ(v, 1e-14);
    EXPECT_EQ(tm.getTranslation(), p);
    EXPECT_TRUE(capture.hasWarning(
        "ZkBox::computeSmallestEnclosing: computed box dimensions invalid. enforcing minimum dimensions.\n"));

    ZkCylinder cylinder(1, 1);
    tm = ZkTransform();
    cylinder.computeSmallestEnclosing(&p, 1, &tm, ZkGeometry::kSmallestEnclosingNoAxisLocked, false);
    EXPECT_EQ(cylinder.getRadius(), 1e-14);
    EXPECT_EQ(cylinder.getHeight(), 1e-14);
    EXPECT_EQ(tm.getTranslation(), p);
    EXPECT_TRUE(capture.hasWarning("ZkCylinder::computeSmallestEnclosing: computed cylinder dimensions invalid. "
                                   "enforcing minimum dimensions.\n"));

    ZkCapsule capsule(1, 1);
    tm = ZkTransform();
    capsule.computeSmallestEnclosing(&p, 1, &tm, ZkGeometry::kSmallestEnclosingNoAxisLocked, false);
    EXPECT_EQ(capsule.getRadius(), 1e-14);
    EXPECT_EQ(capsule.getLength(), 1e-14);
    EXPECT_EQ(tm.getTranslation(), p);
    EXPECT_TRUE(capture.hasWarning("ZkCapsule::computeSmallestEnclosing: computed capsule dimensions invalid. "
                                   "enforcing minimum dimensions.\n"));

    ZkSphere sphere(1);
    tm = ZkTransform();
    // The sphere overload takes no lock. With a kept centre the warning comes from the radius step
    // instead, which makes five warnings in all, one for each fit.
    sphere.computeSmallestEnclosing(&p, 1, &tm, false);
    EXPECT_EQ(sphere.getRadius(), 1e-14);
    EXPECT_EQ(tm.getTranslation(), p);
    EXPECT_TRUE(capture.hasWarning(
        "ZkSphere::computeSmallestEnclosing: computed sphere radius invalid. enforcing minimum radius.\n"));
    sphere.computeSmallestEnclosing(&p, 1, &tm, true);
    EXPECT_TRUE(capture.hasWarning("ZkSphere::_computeSmallestEnclosingRadius: computed sphere radius invalid. "
                                   "enforcing minimum radius.\n"));
    EXPECT_EQ(capture.warnings.size(), 5u);
}

TEST_F(SmallestEnclosingTest, SphereOnFourCirclePointsAndAboutAKeptCentre)
{
    const ZkVector3 c(2, 0, -1);
    // The four angles leave no gap wider than half a turn, so the smallest sphere around these
    // unit-circle points is the circle's own: centre c, radius 1.
    const ZkArray<ZkVector3> pts = [&] {
        ZkArray<ZkVector3> a;
        for (double t : {0.3, 1.9, 3.5, 5.0})
            a.push_back(c + ZkVector3(std::cos(t), std::sin(t), 0));
        return a;
    }();
    ZkSphere sphere(5);
    ZkTransform tm = ZkTransform::createRotationFromEulerAngles(0.1, 0.2, 0.3, ZkEulerAngles::kXYZs);
    const ZkTransform rotation = tm;
    // This overload takes the ZkArray directly, with a lock argument.
    sphere.computeSmallestEnclosing(pts, &tm, ZkGeometry::kSmallestEnclosingNoAxisLocked, false);
    EXPECT_NEAR(sphere.getRadius(), 1, 1e-12);
    EXPECT_NEAR((tm.getTranslation() - c).length(), 0, 1e-12);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tm.getRow(i), rotation.getRow(i)); // the rotation is left alone

    // About a kept centre 3 away along z: every point lies sqrt(10) away.
    tm.setTranslation(c + ZkVector3(0, 0, 3));
    sphere.computeSmallestEnclosing(pts, &tm, true);
    EXPECT_NEAR(sphere.getRadius(), std::sqrt(10.0), 1e-12);
    EXPECT_EQ(tm.getTranslation(), c + ZkVector3(0, 0, 3));
}

// What each fitting shape does with input it cannot fit: a warning, and the
// shape and the placement as they were.
TEST_F(SmallestEnclosingTest, BadInputWarnsAndChangesNeitherShapeNorPlacement)
{
    const std::vector<ZkVector3> good = corners(0.2);
    std::vector<ZkVector3> withNaN = good, huge = good;
    withNaN[3][1] = std::nan("");
    // Finite coordinates whose ranges overflow.
    for (ZkVector3 &p : huge)
        p = (p - ZkVector3(1, 2, 3)) * (1.5e308 / 3);
    ZkTransform scaled = translation(1, 1, 1);
    // Setting scaled[0][0] to 2 stretches the x axis, so the placement is no longer a pure
    // rotation and translation.
    scaled[0][0] = 2;
    struct Case {
        const char *name;
        const ZkVector3 *points;
        int count;
        // The lock is held as an int and cast at the call, so values outside the enumeration such
        // as 4 and -2 can be passed.
        int locked;
        bool nullPlacement;
        const ZkTransform *start;
    };
    const ZkTransform plain = translation(0.5, 0, 0);
    const Case cases[] = {
        {"no points", good.data(), 0, -1, false, &plain},
        {"negative count", good.data(), -3, -1, false, &plain},
        {"null array", nullptr, 8, -1, false, &plain},
        {"null placement", good.data(), 8, -1, true, &plain},
        {"NaN coordinate", withNaN.data(), 8, -1, false, &plain},
        {"overflowing coordinates", huge.data(), 8, -1, false, &plain},
        {"scaled placement", good.data(), 8, -1, false, &scaled},
        {"locked axes 4", good.data(), 8, 4, false, &plain},
        {"locked axes -2", good.data(), 8, -2, false, &plain},
    };
    for (const Case &c : cases) {
        ZkBox box(1, 2, 3);
        ZkSphere sphere(4);
        ZkCylinder cylinder(1, 2);
        ZkCapsule capsule(1, 2);
        ZkGeometry *shapes[] = {&box, &sphere, &cylinder, &capsule};
        for (ZkGeometry *shape : shapes) {
            Capture capture;
            // Each shape starts from the case's own placement. Under nullPlacement, tm is never
            // handed over, so it stays equal without being checked by the fit.
            ZkTransform tm = *c.start;
            shape->computeSmallestEnclosing(c.points, c.count, c.nullPlacement ? nullptr : &tm,
                                            static_cast<ZkGeometry::eSmallestEnclosingLockedAxes>(c.locked), false);
            EXPECT_GE(capture.warnings.size(), 1u) << c.name << " " << shape->getClassName();
            EXPECT_TRUE(capture.fatals.empty()) << c.name << " " << shape->getClassName();
            EXPECT_TRUE(tm == *c.start) << c.name << " " << shape->getClassName();
        }
        double d[3];
        box.getDimensions(d);
        // The sizes are checked only after all four shapes have run; each must still hold the
        // value it was built with.
        EXPECT_TRUE(d[0] == 1 && d[1] == 2 && d[2] == 3) << c.name;
        EXPECT_EQ(sphere.getRadius(), 4) << c.name;
        EXPECT_TRUE(cylinder.getRadius() == 1 && cylinder.getHeight() == 2) << c.name;
        EXPECT_TRUE(capsule.getRadius() == 1 && capsule.getLength() == 2) << c.name;
    }

    // The texts of the refused locks.
    Capture capture;
    ZkTransform tm;
    ZkBox box(1, 1, 1);
    // The messages spell out the refused lock value or the refused point count.
    box.computeSmallestEnclosing(good.data(), 8, &tm, static_cast<ZkGeometry::eSmallestEnclosingLockedAxes>(4), false);
    EXPECT_TRUE(capture.hasWarning("ZkBox::computeSmallestEnclosing: setting lockedAxes to 4 is not allowed.\n"));
    box.computeSmallestEnclosing(good.data(), 0, &tm, ZkGeometry::kSmallestEnclosingNoAxisLocked, false);
    EXPECT_TRUE(capture.hasWarning("ZkBox::computeSmallestEnclosing: insufficient number of points (0) specified.\n"));
    ZkCylinder cylinder(1, 2);
    // The cylinder refuses the x lock (axis 0) and the capsule the y lock (axis 1), and each keeps
    // its size.
    cylinder.computeSmallestEnclosing(good.data(), 8, &tm, ZkGeometry::kSmallestEnclosingXAxisLocked, false);
    EXPECT_TRUE(capture.hasWarning("ZkCylinder::computeSmallestEnclosing: locking axis 0 is not supported.\n"));
    EXPECT_EQ(cylinder.getRadius(), 1);
    ZkCapsule capsule(1, 2);
    capsule.computeSmallestEnclosing(good.data(), 8, &tm, ZkGeometry::kSmallestEnclosingYAxisLocked, false);
    EXPECT_TRUE(capture.hasWarning("ZkCapsule::computeSmallestEnclosing: locking axis 1 is not supported.\n"));
    ZkSphere sphere(1);
    sphere.computeSmallestEnclosing(good.data(), 8, &tm, ZkGeometry::kSmallestEnclosingAllAxesLocked, false);
    EXPECT_TRUE(capture.hasWarning("ZkSphere::computeSmallestEnclosing: locking axes is not supported.\n"));
    EXPECT_EQ(sphere.getRadius(), 1);
    // tm stays the identity through every refused call here, as each refusal leaves the placement
    // alone.
    EXPECT_TRUE(tm.isIdentity(0));
    // Shapes without a fit of their own keep the base's warning.
    ZkPlane plane;
    plane.computeSmallestEnclosing(good.data(), 8, &tm, ZkGeometry::kSmallestEnclosingNoAxisLocked, false);
    EXPECT_TRUE(capture.hasWarning("ZkGeometry::computeSmallestEnclosing: not implemented.\n"));
    // Six calls give six warnings, one for each refusal.
    EXPECT_EQ(capture.warnings.size(), 6u);
}

// The collision geometry fits its shape from its world transform and keeps
// the fitted pose relative to its part, whose mass follows the new size; the
// library generator's seed repeats a fit exactly.
TEST_F(SmallestEnclosingTest, CollisionGeometryTakesTheFittedPoseRelativeToItsPart)
{
    // g only shapes the cloud; the fit's own randomness comes from the library generator seeded
    // below.
    std::mt19937 g(9);
    const std::vector<ZkVector3> pts = makeCloud(Kind::Box, 40, g);
    ZkPart *part = new ZkPart();
    part->setControl(ZkEntity::kControlDynamic);
    const ZkTransform world = ZkTransform::createFromTranslationAndEulerAngles(ZkVector3(1, -2, 0.5),
                                                                               ZkVector3(0.4, -0.3, 1.2),
                                                                               ZkEulerAngles::kXYZs);
    part->setTransform(world);
    // The translation sits in the last row, so the geometry is placed 0.25 along the part's x
    // axis.
    const ZkReal offset[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.25, 0, 0, 1}};
    // The check at the end treats the last argument as mass per unit volume: the part's mass
    // becomes 2.0 times the fitted box's volume.
    ZkCollisionGeometry *cg = part->addGeometry(new ZkBox(1, 1, 1), nullptr, offset, 2.0);
    ASSERT_NE(cg, nullptr);
    // start is the geometry's world pose before fitting; the lone box below fits from the same
    // pose.
    const ZkTransform start = cg->getTransform();

    ZkRandomStaticSeed(11);
    // The fit uses the geometry's current world transform as its starting placement and writes the
    // result back into the geometry.
    cg->computeSmallestEnclosing(pts.data(), 40, ZkGeometry::kSmallestEnclosingNoAxisLocked, false);

    // The same fit done on a lone box from the same world transform.
    ZkRandomStaticSeed(11);
    ZkBox lone(1, 1, 1);
    ZkTransform fitted = start;
    lone.computeSmallestEnclosing(pts.data(), 40, &fitted, ZkGeometry::kSmallestEnclosingNoAxisLocked, false);
    double a[3], b[3];
    lone.getDimensions(a);
    static_cast<const ZkBox *>(cg->getGeometry())->getDimensions(b);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a[i], b[i]); // same seed, same fit, bit for bit

    ZkTransform relative, expected;
    ASSERT_TRUE(cg->getRelativeTransform(&relative));
    // expected is built from fitted and world with compoundFirstThenInverseSecond, the pose the
    // geometry must keep relative to its part.
    expected.compoundFirstThenInverseSecond(fitted, world);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(relative[r][c], expected[r][c], 1e-12);
            EXPECT_NEAR(cg->getTransform()[r][c], fitted[r][c], 1e-12);
        }
    EXPECT_LE(outsideBox(pts, cg->getTransform(), b), 1e-9 * cloudSize(pts));
    EXPECT_NEAR(part->getMass(), 2.0 * b[0] * b[1] * b[2], 1e-12 * part->getMass());
    // The geometry is removed from the part before either is deleted.
    EXPECT_TRUE(part->removeCollisionGeometry(cg));
    delete cg;
    delete part;

    // A geometry over a shape without a fit keeps its place.
    Capture capture;
    // This geometry has no part; after the refused fit it still has no relative transform.
    ZkCollisionGeometry planeGeometry(new ZkPlane());
    planeGeometry.computeSmallestEnclosing(pts.data(), 40, ZkGeometry::kSmallestEnclosingNoAxisLocked, false);
    EXPECT_EQ(planeGeometry.getRelativeTransformPtr(), nullptr);
    EXPECT_TRUE(capture.hasWarning("ZkGeometry::computeSmallestEnclosing: not implemented.\n"));
}

} // namespace test_smallestenclosing
