#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "api/foundation/zkboundingbox.h"
#include "api/foundation/zkboundingsphere.h"
#include "mathtestutil.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_boundingvolumes {

using namespace mathtest;
using Zk::ZkBoundingBox;
using Zk::ZkBoundingSphere;

namespace {

TEST(ZkBoundingBox, EmptyBoxIsReplacedByAnyExpansion)
{
    ZkBoundingBox box;
    EXPECT_FALSE(box.isValid());
    EXPECT_EQ(box.getMin(), ZkVector3(DBL_MAX, DBL_MAX, DBL_MAX));
    EXPECT_EQ(box.getMax(), ZkVector3(-DBL_MAX, -DBL_MAX, -DBL_MAX));
    box.expandBy(ZkBoundingBox());
    EXPECT_FALSE(box.isValid());
    box.expandBy(ZkBoundingSphere());
    EXPECT_FALSE(box.isValid());

    box.expandBy(ZkVector3(1, 2, 3));
    EXPECT_TRUE(box.isValid());
    EXPECT_EQ(box.getMin(), ZkVector3(1, 2, 3));
    EXPECT_EQ(box.getMax(), ZkVector3(1, 2, 3));
    EXPECT_TRUE(box.getBBSize().isZero());
    box.expandBy(ZkVector3(std::nan(""), 0, 9));
    EXPECT_EQ(box.getMin(), ZkVector3(1, 0, 3));
    EXPECT_EQ(box.getMax(), ZkVector3(1, 2, 9));

    ZkBoundingBox copy(box);
    copy.expandBy(ZkBoundingBox());
    EXPECT_EQ(copy.getMin(), box.getMin());
    EXPECT_EQ(copy.getMax(), box.getMax());
}

TEST(ZkBoundingBox, CornersCentreAndRadius)
{
    const ZkBoundingBox box(ZkVector3(0, 0, 0), ZkVector3(1, 2, 3));
    EXPECT_EQ(box.corner(5), ZkVector3(1, 0, 3));
    EXPECT_EQ(box.corner(0), ZkVector3(0, 0, 0));
    EXPECT_EQ(box.corner(6), ZkVector3(0, 2, 3));
    EXPECT_EQ(box.getBBSize(), ZkVector3(1, 2, 3));
    EXPECT_EQ(box.center(), ZkVector3(0.5, 1, 1.5));
    EXPECT_EQ(box.radius2(), 3.5);
    EXPECT_DOUBLE_EQ(box.radius(), std::sqrt(3.5));
}

TEST(ZkBoundingBox, SphereAddsItsExtentButAnEmptySphereNothing)
{
    ZkBoundingBox box(ZkVector3(0, 0, 0), ZkVector3(1, 1, 1));
    box.expandBy(ZkBoundingSphere(ZkVector3(5, 0, 0), 1));
    EXPECT_EQ(box.getMin(), ZkVector3(0, -1, -1));
    EXPECT_EQ(box.getMax(), ZkVector3(6, 1, 1));
    // An empty sphere far away would otherwise pull the sides to c ∓ r and
    // claim space the box never held.
    box.expandBy(ZkBoundingSphere(ZkVector3(20, 20, 20), -1));
    EXPECT_EQ(box.getMax(), ZkVector3(6, 1, 1));
}

void expectSphere(const ZkBoundingSphere &s, const ZkVector3 &center, ZkReal radius)
{
    expectNear(s.getCenter(), center, 1e-15);
    EXPECT_NEAR(s.getRadius(), radius, 1e-15);
}

TEST(ZkBoundingSphere, PointsAndSpheres)
{
    ZkBoundingSphere s;
    EXPECT_FALSE(s.isValid());
    EXPECT_EQ(s.getRadius(), -1.0);
    s.expandBy(ZkVector3(1, 1, 1));
    expectSphere(s, ZkVector3(1, 1, 1), 0);

    s.set(ZkVector3(), 1);
    s.expandBy(ZkVector3(3, 0, 0)); // the far side, (−1, 0, 0), stays on the sphere
    expectSphere(s, ZkVector3(1, 0, 0), 2);
    s.expandBy(ZkVector3(2, 1, 0)); // inside
    expectSphere(s, ZkVector3(1, 0, 0), 2);
    s.expandRadiusBy(ZkVector3(1, 0, 5));
    expectSphere(s, ZkVector3(1, 0, 0), 5);
    ZkBoundingSphere e;
    e.expandRadiusBy(ZkVector3(4, 0, 0));
    expectSphere(e, ZkVector3(4, 0, 0), 0);

    const ZkBoundingSphere unit(ZkVector3(), 1);
    const struct {
        ZkBoundingSphere other;
        ZkVector3 center;
        ZkReal radius;  // expandBy
        ZkReal reach;   // expandRadiusBy
    } cases[] = {
        {ZkBoundingSphere(ZkVector3(0.2, 0, 0), 0.5), ZkVector3(), 1, 1},           // inside: unchanged
        {ZkBoundingSphere(ZkVector3(0, 0.5, 0), 3), ZkVector3(0, 0.5, 0), 3, 3.5},  // holds it: taken over
        {ZkBoundingSphere(ZkVector3(4, 0, 0), 1), ZkVector3(2, 0, 0), 3, 5},        // apart
        {ZkBoundingSphere(ZkVector3(), 1), ZkVector3(), 1, 1},                      // the same
        {ZkBoundingSphere(ZkVector3(9, 9, 9), -1), ZkVector3(), 1, 1},              // empty: nothing
    };
    for (const auto &c : cases) {
        ZkBoundingSphere grown = unit;
        grown.expandBy(c.other);
        expectSphere(grown, c.center, c.radius);
        ZkBoundingSphere reached = unit;
        reached.expandRadiusBy(c.other);
        expectSphere(reached, ZkVector3(), c.reach);
        // An empty sphere becomes a copy of a valid other and stays empty otherwise.
        ZkBoundingSphere empty;
        empty.expandBy(c.other);
        EXPECT_EQ(empty.getRadius(), c.other.isValid() ? c.other.getRadius() : -1.0);
        empty = ZkBoundingSphere();
        empty.expandRadiusBy(c.other);
        EXPECT_EQ(empty.getCenter(), c.other.isValid() ? c.other.getCenter() : ZkVector3());
    }
}

TEST(ZkBoundingSphere, Boxes)
{
    const ZkBoundingBox box(ZkVector3(0, 0, 0), ZkVector3(2, 2, 2));
    ZkBoundingSphere s;
    s.expandBy(box);
    expectSphere(s, ZkVector3(1, 1, 1), std::sqrt(3.0));
    s = ZkBoundingSphere();
    s.expandRadiusBy(box);
    expectSphere(s, ZkVector3(1, 1, 1), std::sqrt(3.0));
    s.expandBy(ZkBoundingBox());
    s.expandRadiusBy(ZkBoundingBox());
    expectSphere(s, ZkVector3(1, 1, 1), std::sqrt(3.0));

    // The box reaching past the sphere on one side: the grown box runs from
    // the point opposite the corners to the box's far side.
    s.set(ZkVector3(), 1);
    s.expandBy(ZkBoundingBox(ZkVector3(3, -1e-9, -1e-9), ZkVector3(5, 1e-9, 1e-9)));
    expectNear(s.getCenter(), ZkVector3(2, 0, 0), 1e-8);
    EXPECT_NEAR(s.getRadius(), 3, 1e-8);

    // A corner at the centre has no opposite point; the result is still finite
    // and holds both.
    s.set(ZkVector3(), 1);
    s.expandBy(ZkBoundingBox(ZkVector3(0, 0, 0), ZkVector3(3, 3, 3)));
    EXPECT_TRUE(s.getCenter().isFinite());
    EXPECT_TRUE(std::isfinite(s.getRadius()));
    EXPECT_LE(s.getCenter().distance(ZkVector3()) + 1, s.getRadius() * (1 + 1e-15));
    EXPECT_LE(s.getCenter().distance(ZkVector3(3, 3, 3)), s.getRadius() * (1 + 1e-15));

    // A small box inside the sphere, off its centre: all eight opposite points
    // lie near (−1, 0, 0), and the sphere through the grown box's corners
    // (centre near (−0.24, 0, 0), radius near 0.76) would lose most of the old
    // sphere. The old sphere is kept, grown only by what that sphere pokes out.
    s.set(ZkVector3(), 1);
    s.expandBy(ZkBoundingBox(ZkVector3(0.5, -0.01, -0.01), ZkVector3(0.52, 0.01, 0.01)));
    EXPECT_LE(s.getCenter().length() + 1, s.getRadius() * (1 + 1e-15));
    EXPECT_LT(s.getRadius(), 1.0001);

    s.set(ZkVector3(), 1);
    s.expandRadiusBy(box);
    expectSphere(s, ZkVector3(), std::sqrt(12.0));
}

// |p − c| <= r, within a relative rounding margin.
bool holds(const ZkBoundingSphere &s, const ZkVector3 &p, ZkReal extra = 0)
{
    return s.getCenter().distance(p) + extra <= s.getRadius() * (1 + 1e-12) + 1e-12;
}

bool holds(const ZkBoundingBox &b, const ZkVector3 &p)
{
    for (int i = 0; i < 3; ++i)
        if (p[i] < b.getMin()[i] || p[i] > b.getMax()[i])
            return false;
    return true;
}

TEST(ZkBoundingVolumes, ExpansionsHoldEveryInput)
{
    Random random(2122);
    for (int run = 0; run < 50; ++run) {
        ZkBoundingBox box;
        ZkBoundingSphere moving, fixed;
        std::vector<ZkVector3> points;
        std::vector<ZkBoundingSphere> spheres;
        std::vector<ZkBoundingBox> boxes;
        for (int n = 0; n < 30; ++n) {
            const ZkVector3 c = random.vector(10.0);
            switch (static_cast<int>(random.uniform(0, 3))) {
            case 0:
                points.push_back(c);
                box.expandBy(c);
                moving.expandBy(c);
                fixed.expandRadiusBy(c);
                break;
            case 1: {
                const ZkBoundingSphere s(c, random.uniform(0, 3));
                spheres.push_back(s);
                box.expandBy(s);
                moving.expandBy(s);
                fixed.expandRadiusBy(s);
                break;
            }
            default: {
                ZkBoundingBox b;
                b.expandBy(c);
                b.expandBy(c + random.vector(2.0));
                boxes.push_back(b);
                box.expandBy(b);
                moving.expandBy(b);
                fixed.expandRadiusBy(b);
                break;
            }
            }
            for (const ZkVector3 &p : points) {
                ASSERT_TRUE(holds(box, p));
                ASSERT_TRUE(holds(moving, p)) << "run " << run << " step " << n;
                ASSERT_TRUE(holds(fixed, p));
            }
            for (const ZkBoundingSphere &s : spheres) {
                ASSERT_TRUE(holds(box, s.getCenter() + ZkVector3(s.getRadius(), s.getRadius(), s.getRadius())));
                ASSERT_TRUE(holds(box, s.getCenter() - ZkVector3(s.getRadius(), s.getRadius(), s.getRadius())));
                ASSERT_TRUE(holds(moving, s.getCenter(), s.getRadius())) << "run " << run << " step " << n;
                ASSERT_TRUE(holds(fixed, s.getCenter(), s.getRadius()));
            }
            for (const ZkBoundingBox &b : boxes) {
                for (unsigned i = 0; i < 8; ++i) {
                    ASSERT_TRUE(holds(box, b.corner(i)));
                    ASSERT_TRUE(holds(moving, b.corner(i))) << "run " << run << " step " << n;
                    ASSERT_TRUE(holds(fixed, b.corner(i)));
                }
            }
        }
    }
}

} // namespace

} // namespace test_boundingvolumes
