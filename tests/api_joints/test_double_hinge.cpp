// A double hinge keeps its pins the distance apart at which they were placed,
// whichever call placed them: the constructor that takes the pins, or a
// default-constructed joint given its parts and pins through any of the
// placing setters, in any order.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "api/constraints/zkdoublehinge.h"
#include "joint_fixture.h"
#include "joint_scene.h"

using namespace joints;
using namespace Zk;

namespace test_double_hinge {

namespace {

// TwoParts puts part a at the origin and part b at (0.5, 0, 0); the pins lie
// between them, 0.3 m apart, with the hinge axes along z.
const ZkReal kPin0[3] = {0.1, 0, 0}, kPin1[3] = {0.4, 0, 0};
const ZkReal kPin0Rel[3] = {0.1, 0, 0}, kPin1Rel[3] = {-0.1, 0, 0};
const ZkReal kZ[3] = {0, 0, 1}, kX[3] = {1, 0, 0};
const double kLink = 0.3;

double pinDistance(const ZkConstraint &joint)
{
    ZkReal p0[3], p1[3];
    joint.getPartAttachmentPosition(0, p0);
    joint.getPartAttachmentPosition(1, p1);
    return std::sqrt((p0[0] - p1[0]) * (p0[0] - p1[0]) + (p0[1] - p1[1]) * (p0[1] - p1[1]) +
                     (p0[2] - p1[2]) * (p0[2] - p1[2]));
}

ZkConstraintAttachment absoluteAttachment(ZkPart *part, const ZkReal pin[3])
{
    ZkConstraintAttachment a(ZkConstraintAttachment::kAttachmentAbsolute);
    a.setPart(part);
    a.setPosition(ZkVector3(pin[0], pin[1], pin[2]));
    a.setAxis(ZkVector3(kZ[0], kZ[1], kZ[2]), ZkVector3(kX[0], kX[1], kX[2]));
    return a;
}

struct Placing {
    const char *name;
    std::function<ZkDoubleHinge *(TwoParts &)> build;
};

} // namespace

using DoubleHinge = FrameTest;

TEST_F(DoubleHinge, EveryWayOfPlacingThePinsKeepsTheirDistance)
{
    const std::vector<Placing> ways = {
        {"constructor with the pins",
         [](TwoParts &s) { return new ZkDoubleHinge(s.a, s.b, kPin0, kPin1, kZ, kX); }},
        {"setParts, then world axes and pins",
         [](TwoParts &s) {
             ZkDoubleHinge *j = new ZkDoubleHinge();
             j->setParts(s.a, s.b);
             j->setPartAttachmentAxes(0, kZ, kX);
             j->setPartAttachmentAxes(1, kZ, kX);
             j->setPartAttachmentPosition(0, kPin0);
             j->setPartAttachmentPosition(1, kPin1);
             return j;
         }},
        {"world pins (x, y, z) and axes first, parts last",
         [](TwoParts &s) {
             ZkDoubleHinge *j = new ZkDoubleHinge();
             j->setPartAttachmentPosition(0, kPin0[0], kPin0[1], kPin0[2]);
             j->setPartAttachmentPosition(1, kPin1[0], kPin1[1], kPin1[2]);
             j->setPartAttachmentAxis(0, kZ);
             j->setPartAttachmentAxis(1, kZ);
             j->setParts(s.a, s.b);
             return j;
         }},
        {"part-relative pins and axes",
         [](TwoParts &s) {
             ZkDoubleHinge *j = new ZkDoubleHinge();
             j->setParts(s.a, s.b);
             j->setPartAttachmentAxesRel(0, kZ, kX);
             j->setPartAttachmentAxisRel(1, kZ);
             j->setPartAttachmentPositionRel(0, kPin0Rel);
             j->setPartAttachmentPositionRel(1, kPin1Rel[0], kPin1Rel[1], kPin1Rel[2]);
             return j;
         }},
        {"centre-of-mass-relative pins",
         [](TwoParts &s) {
             ZkDoubleHinge *j = new ZkDoubleHinge();
             j->setParts(s.a, s.b);
             j->setPartAttachmentAxes(0, kZ, kX);
             j->setPartAttachmentAxes(1, kZ, kX);
             j->setPartAttachmentPositionCOMRel(0, kPin0Rel);
             j->setPartAttachmentPositionCOMRel(1, kPin1Rel[0], kPin1Rel[1], kPin1Rel[2]);
             return j;
         }},
        {"setPartAndAttachment",
         [](TwoParts &s) {
             ZkDoubleHinge *j = new ZkDoubleHinge();
             j->setPartAndAttachment(0, s.a, kPin0, kZ, kX);
             j->setPartAndAttachment(1, s.b, kPin1, kZ, kX);
             return j;
         }},
        {"setPartAndAttachmentRel",
         [](TwoParts &s) {
             ZkDoubleHinge *j = new ZkDoubleHinge();
             j->setPartAndAttachmentRel(0, s.a, kPin0Rel, kZ, kX);
             j->setPartAndAttachmentRel(1, s.b, kPin1Rel, kZ, kX);
             return j;
         }},
        {"stored attachments",
         [](TwoParts &s) {
             ZkDoubleHinge *j = new ZkDoubleHinge();
             j->setAttachment(0, absoluteAttachment(s.a, kPin0));
             j->setAttachment(1, absoluteAttachment(s.b, kPin1));
             return j;
         }},
        {"part-slot handles",
         [](TwoParts &s) {
             ZkDoubleHinge *j = new ZkDoubleHinge();
             ConstraintPartAttachment *slot0 = j->getPartAttachments()[0];
             ConstraintPartAttachment *slot1 = j->getPartAttachments()[1];
             slot0->setPart(s.a);
             slot1->setPart(s.b);
             slot0->setPrimaryAxisRel(ZkVector3(0, 0, 1));
             slot1->setPrimaryAxisRel(ZkVector3(0, 0, 1));
             slot0->setPositionRel(ZkVector3(kPin0Rel[0], kPin0Rel[1], kPin0Rel[2]));
             slot1->setPositionRel(ZkVector3(kPin1Rel[0], kPin1Rel[1], kPin1Rel[2]));
             return j;
         }},
    };
    for (const Placing &way : ways) {
        SCOPED_TRACE(way.name);
        TwoParts scene;
        ZkDoubleHinge *joint = way.build(scene);
        scene.add(joint);
        ASSERT_NEAR(pinDistance(*joint), kLink, 1e-12);
        EXPECT_NEAR(joint->getLockPosition(ZkDoubleHinge::kDistanceCoordinate), kLink, 1e-12);
        // Both parts fall freely side by side: a link of the wrong length
        // would pull them together or apart.
        double worst = 0;
        for (int i = 0; i < 100; ++i) {
            scene.step();
            worst = std::max(worst, std::fabs(pinDistance(*joint) - kLink));
        }
        EXPECT_LT(worst, 1e-6);
    }
}

// A pin placed again later gives the link the new distance; an offset of the
// distance coordinate is kept in the lock position, which the row compares
// with the measured distance plus that offset.
TEST_F(DoubleHinge, PlacingAPinAgainTakesTheNewDistance)
{
    ZkDoubleHinge joint(nullptr, nullptr, kPin0, kPin1, kZ, kX);
    EXPECT_NEAR(joint.getLockPosition(ZkDoubleHinge::kDistanceCoordinate), kLink, 1e-12);
    const ZkReal further[3] = {0.6, 0, 0};
    joint.setPartAttachmentPosition(1, further);
    EXPECT_NEAR(joint.getLockPosition(ZkDoubleHinge::kDistanceCoordinate), 0.5, 1e-12);
    joint.setCoordinateOffset(ZkDoubleHinge::kDistanceCoordinate, 0.25);
    joint.setPartAttachmentPosition(1, kPin1);
    EXPECT_NEAR(joint.getLockPosition(ZkDoubleHinge::kDistanceCoordinate), kLink + 0.25, 1e-12);
}

} // namespace test_double_hinge
