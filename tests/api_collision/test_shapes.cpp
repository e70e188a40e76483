/*
 * Checks the box, sphere, cylinder, capsule and plane shapes through their public calls. It covers
 * sizes that are kept or refused, volumes computed again after a resize, what a clone carries
 * over, exact type identities, the bounds of the material map, and bounds under a placement.
 * Refused sizes are counted through a Capture made before the calls whose reports it counts. The
 * suite makes the frame once before its first test and releases it after its last, so every shape
 * is built with the collision module already set up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "api/collision/zkbox.h"
#include "api/collision/zkcapsule.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkplane.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkframe.h"
#include "api_simulation/entity_fixture.h"

namespace {

using entity_fixture::Capture;
using entity_fixture::kDebug;
using namespace Zk;

// The frame sets the collision module up (geometry types registered).
class ShapeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ZkFrame::instance(); }
    static void TearDownTestSuite() { ZkFrame::release(); }
};

// A refused size is a fatal error in the debug configuration and a warning
// in the release one.
size_t reports(const Capture &c) { return kDebug ? c.fatals.size() : c.warnings.size(); }
bool reported(const Capture &c, const char *text) { return kDebug ? c.hasFatal(text) : c.hasWarning(text); }

TEST_F(ShapeTest, BoxKeepsFullSideLengthsAndRefusesBadSizes)
{
    Capture capture;
    // Dimensions are full side lengths, so 1, 2, 3 come back unchanged rather than halved.
    ZkBox box(1, 2, 3);
    double d[3];
    box.getDimensions(d);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 2);
    EXPECT_EQ(d[2], 3);
    // Zero and NaN sizes are both refused, so the sides stay 1, 2, 3 and exactly two reports are
    // raised.
    box.setDimensions(0, 1, 1);
    box.setDimensions(1, std::nan(""), 1);
    box.getDimensions(d);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(reports(capture), 2u);
    EXPECT_TRUE(reported(capture, "ZkBox::setDimensions:size must be positive.\n"));

    // The clone carries the sides over; it is held with ref and handed back with unref instead of
    // being deleted.
    ZkGeometry *copy = box.clone();
    static_cast<ZkBox *>(copy)->getDimensions(d);
    EXPECT_EQ(d[2], 3);
    copy->ref();
    copy->unref();

    // A box given a zero, negative or non-finite size has no geometry of the
    // collision module: nothing downstream sees the bad size.
    const double bad[][3] = {{0, 1, 1}, {1, -2, 1}, {1, 1, INFINITY}, {NAN, 1, 1}};
    // Each of the four bad sizes raises one report from the constructor, taking the count from 2
    // to 6.
    for (const auto &dims : bad) {
        ZkBox refused(dims);
        EXPECT_EQ(refused.getLokcGeometry(), nullptr);
        // A shape built without a geometry also does not answer to its own box type.
        EXPECT_FALSE(refused.isOfType(ZkBox::getStaticClassType()));
    }
    EXPECT_EQ(reports(capture), 6u);
    EXPECT_TRUE(reported(capture, "ZkBox::ZkBox:size must be positive.\n"));
}

TEST_F(ShapeTest, SphereVolumeFollowsItsRadius)
{
    ZkSphere sphere(1);
    // Radius 1 gives 4/3 pi; radius 2 gives eight times that, 32/3 pi, which shows the volume is
    // taken again after setRadius.
    EXPECT_NEAR(sphere.getVolume(), 4.0 / 3.0 * M_PI, 1e-12);
    EXPECT_EQ(sphere.getCOM(), ZkVector3(0, 0, 0));
    // A resized shape computes its volume again.
    sphere.setRadius(2);
    EXPECT_NEAR(sphere.getVolume(), 32.0 / 3.0 * M_PI, 1e-12);

    ZkBox box(1, 2, 3);
    // A 1 x 2 x 3 box has volume 6, and volume 8 once it is made 2 x 2 x 2.
    EXPECT_NEAR(box.getVolume(), 6, 1e-12);
    box.setDimensions(2, 2, 2);
    EXPECT_NEAR(box.getVolume(), 8, 1e-12);

    Capture capture;
    // A negative radius is refused, and the radius stays at the 2 set above.
    sphere.setRadius(-1);
    EXPECT_EQ(sphere.getRadius(), 2);
    EXPECT_TRUE(reported(capture, "ZkSphere::setRadius:radius must be positive.\n"));
}

TEST_F(ShapeTest, CylinderEdgeCosineAndCullFlagTakeTheirDefaultsOnClone)
{
    // Radius 0.5 and height 2 give a volume of pi * 0.25 * 2, which the clone reproduces.
    ZkCylinder cylinder(0.5, 2);
    EXPECT_EQ(cylinder.getMaxEdgeCosForEdgeContact(), 0.9800000190734863);
    EXPECT_TRUE(cylinder.getCullContactAtFlatEdge());
    EXPECT_EQ(cylinder.getHeight(), 2);
    cylinder.setMaxEdgeCosForEdgeContact(0.5);
    cylinder.setCullContactAtFlatEdge(false);
    EXPECT_FALSE(cylinder.getCullContactAtFlatEdge());
    // The clone takes the radius and height but not the edge cosine or cull flag set just before;
    // it gets the values a new cylinder starts with.
    ZkGeometry *copy = cylinder.clone();
    copy->ref();
    auto *c = static_cast<ZkCylinder *>(copy);
    EXPECT_EQ(c->getMaxEdgeCosForEdgeContact(), 0.9800000190734863);
    EXPECT_TRUE(c->getCullContactAtFlatEdge());
    EXPECT_EQ(c->getRadius(), 0.5);
    EXPECT_NEAR(c->getVolume(), M_PI * 0.25 * 2, 1e-12);
    copy->unref();
}

TEST_F(ShapeTest, CapsuleAcceptsZeroLengthAndRefusesBadSizes)
{
    Capture capture;
    // A length of zero is accepted: the capsule is then a sphere of radius 0.5, whose volume is
    // 4/3 pi * 0.5^3 = 4/3 pi * 0.125.
    ZkCapsule capsule(0.5, 0);
    ASSERT_NE(capsule.getLokcGeometry(), nullptr);
    EXPECT_EQ(capsule.getLength(), 0);
    EXPECT_NEAR(capsule.getVolume(), 4.0 / 3.0 * M_PI * 0.125, 1e-12);
    // The vector's first entry becomes the radius and its second the length.
    capsule.setDimensions(ZkVector3(0.25, 3, 0));
    EXPECT_EQ(capsule.getRadius(), 0.25);
    EXPECT_EQ(capsule.getLength(), 3);
    EXPECT_EQ(reports(capture), 0u);

    // Three refused sizes, each raising one report, leave radius 0.25 and length 3; the five bad
    // constructions below take the count from 3 to 8.
    capsule.setRadius(0);
    capsule.setLength(-1);
    capsule.setLength(std::nan(""));
    EXPECT_EQ(capsule.getRadius(), 0.25);
    EXPECT_EQ(capsule.getLength(), 3);
    EXPECT_TRUE(reported(capture, "ZkCapsule::setRadius:size must be positive.\n"));
    EXPECT_EQ(reports(capture), 3u);
    for (auto size : {std::pair<double, double>(0, 1), {-1, 1}, {1, -1}, {NAN, 1}, {1, INFINITY}}) {
        ZkCapsule refused(size.first, size.second);
        EXPECT_EQ(refused.getLokcGeometry(), nullptr);
    }
    EXPECT_EQ(reports(capture), 8u);
}

TEST_F(ShapeTest, PlaneCloneIsThePlaneAndItsNormalFollowsThePlacement)
{
    ZkPlane plane;
    // A plane's clone is the plane itself, not a new object.
    EXPECT_EQ(plane.clone(), &plane);
    const ZkTransform t = ZkTransform::createFromTranslationAndEulerAngles(ZkVector3(0, 0, 1), ZkVector3(M_PI / 2, 0, 0),
                                                                           ZkEulerAngles::kXYZs);
    double tm[4][4], n[3], d = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            tm[i][j] = t[i][j];
    // The normal returned is row 2 of the placement, the local z axis after the pi/2 turn about x.
    plane.getNormal(tm, n);
    const ZkVector3 expected = t.getRow(2);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(n[i], expected[i], 1e-15);
    // The point lies 2 along the normal from the placement's origin (0, 0, 1), so its distance is
    // 2.
    const double p[3] = {expected[0] * 2, expected[1] * 2, 1 + expected[2] * 2};
    plane.getDistanceToPoint(tm, p, &d);
    EXPECT_NEAR(d, 2, 1e-14);
}

TEST_F(ShapeTest, TypesAreExact)
{
    ZkSphere sphere(1);
    ZkBox box(1, 1, 1);
    ZkCapsule capsule(1, 1);
    ZkCylinder cylinder(1, 1);
    ZkPlane plane;
    const ZkGeometry *shapes[] = {&box, &capsule, &cylinder, &plane, &sphere};
    // Each shape answers isOfType true only for its own entry; 266 never holds as an exact type
    // for any shape, yet 266 and 408 both hold as class types for every shape.
    const int ids[] = {299, 300, 302, 304, 305};
    const char *names[] = {"ZkBox", "ZkCapsule", "ZkCylinder", "ZkPlane", "ZkSphere"};
    for (int s = 0; s < 5; ++s) {
        EXPECT_STREQ(shapes[s]->getClassName(), names[s]);
        for (int id : ids)
            EXPECT_EQ(shapes[s]->isOfType(id), id == ids[s]) << names[s] << " " << id;
        EXPECT_FALSE(shapes[s]->isOfType(266));
        EXPECT_TRUE(shapes[s]->isOfClassType(266));
        EXPECT_TRUE(shapes[s]->isOfClassType(408));
    }
}

TEST_F(ShapeTest, MaterialMapWritesOnlyInsideIt)
{
    ZkSphere sphere(1);
    auto *m = reinterpret_cast<ZkMaterial *>(&sphere);   // only compared, never read
    // The map has five slots, 0 to 4. Indices 5 and -1 are refused; slot 4 takes the pointer and
    // slot 0 stays null.
    EXPECT_EQ(sphere.createMaterialMap(5, nullptr).size(), 5u);
    EXPECT_FALSE(sphere.setMaterial(5, m));
    EXPECT_FALSE(sphere.setMaterial(-1, m));
    EXPECT_TRUE(sphere.setMaterial(4, m));
    EXPECT_EQ(sphere.getMaterialMap()[4], m);
    EXPECT_EQ(sphere.getMaterialMap()[0], nullptr);
}

TEST_F(ShapeTest, BoundsUnderAPlacement)
{
    ZkBox box(2, 4, 6);
    ZkTransform t;
    // A 2 x 4 x 6 box moved 10 along x spans 9 to 11 in x and -3 to 3 in z. Its bounding sphere
    // reaches the corner (1, 2, 3), giving a radius of sqrt(14).
    t.setTranslation(10, 0, 0);
    double tm[4][4], lo[3], hi[3];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            tm[i][j] = t[i][j];
    box.getBoundingBox(tm, lo, hi);
    EXPECT_NEAR(lo[0], 9, 1e-12);
    EXPECT_NEAR(hi[2], 3, 1e-12);
    EXPECT_NEAR(box.getBoundingSphereRadius(), std::sqrt(1 + 4 + 9), 1e-12);

    Capture capture;
    // A refused box answers -1 for both its sphere radius and its volume, and it leaves the bounds
    // arrays untouched, which the 42 placed in lo[0] shows.
    ZkBox refused(0, 1, 1);
    EXPECT_EQ(refused.getBoundingSphereRadius(), -1);
    lo[0] = 42;
    refused.getBoundingBox(tm, lo, hi);
    EXPECT_EQ(lo[0], 42);
    EXPECT_EQ(refused.getVolume(), -1);
    EXPECT_TRUE(capture.hasWarning("ZkGeometry::_computeMassProperties: an error occurred"));
}

} // namespace
