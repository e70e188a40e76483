#include <gtest/gtest.h>

#include <cmath>

#include "api/constraints/zkconstraintattachment.h"
#include "api/simulation/zkpart.h"
#include "constraint_fixture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_attachment {

using namespace Zk;
using constraint_fixture::FrameTest;
using constraint_fixture::TestJoint;

namespace {

void expectNear(const ZkTransform &a, const ZkTransform &b, double tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << r << "," << c;
}

ZkTransform someFrame(double a, double b, double c, double x, double y, double z)
{
    ZkTransform tm;
    tm.setRotationFromEulerAngles(a, b, c, ZkEulerAngles::kXYZs);
    tm.setTranslation(x, y, z);
    return tm;
}

} // namespace

struct AttachmentTest : FrameTest {};

TEST_F(AttachmentTest, AxesAreKeptOrthonormalAroundThePrimaryAxis)
{
    ZkConstraintAttachment a;
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.getType(), ZkConstraintAttachment::kAttachmentRelativePart);
    a.setPrimaryAxis(ZkVector3(0, 0, 2));
    EXPECT_TRUE(a.isValid());
    EXPECT_NEAR(a.getPrimaryAxis().length(), 1, 1e-15);
    EXPECT_NEAR(a.getPrimaryAxis()[2], 1, 1e-15);

    // Not perpendicular: the secondary axis is turned, the primary kept.
    a.setAxis(ZkVector3(1, 1, 0), ZkVector3(1, 0, 0));
    const ZkVector3 &p = a.getPrimaryAxis(), &s = a.getSecondaryAxis();
    EXPECT_NEAR(p[0], std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(p[1], std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(s.length(), 1, 1e-15);
    EXPECT_NEAR(p.dot(s), 0, 1e-15);
    EXPECT_GT(s[0], 0); // still on the side of the secondary axis given
}

// A world frame stored in an attachment comes back as given; type 4 stores
// it exactly as type 0, type 2 stores the world frame itself.
TEST_F(AttachmentTest, WorldFramesRoundTripOnEveryPartType)
{
    ZkPart *part = new ZkPart(1.0);
    part->setTransform(someFrame(0.4, -0.3, 1.2, 3, -2, 1));
    const ZkTransform world = someFrame(-0.7, 0.5, 0.1, 0.5, 0.25, -4);

    ZkConstraintAttachment relative(ZkConstraintAttachment::kAttachmentRelativePart);
    ZkConstraintAttachment alternative(ZkConstraintAttachment::kAttachmentRelativePartAlt);
    ZkConstraintAttachment absolute(ZkConstraintAttachment::kAttachmentAbsolute);
    relative.setPart(part);
    alternative.setPart(part);
    absolute.setPart(part);
    ZkTransform out;
    for (ZkConstraintAttachment *a : {&relative, &alternative, &absolute}) {
        a->setTransform(world);
        expectNear(a->getTransform(out), world, 1e-12);
    }
    ZkTransform r0, r4, r2;
    relative.getRelativeTransform(r0);
    alternative.getRelativeTransform(r4);
    absolute.getRelativeTransform(r2);
    expectNear(r4, r0, 0);
    expectNear(r2, world, 1e-12);
    // A part-relative frame does move with its part.
    part->setTransform(someFrame(0, 0, 0, 0, 0, 0));
    EXPECT_GT(std::fabs(relative.getTransform(out)[3][0] - world[3][0]), 0.1);

    // A copy shares the part and frame.
    ZkConstraintAttachment copy(relative);
    copy.getRelativeTransform(r2);
    expectNear(r2, r0, 0);
    EXPECT_EQ(copy.getPart(), part);
    copy.reset();
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(copy.getPart(), nullptr);
    delete part;
}

// Through the part-slot handle: a new primary axis keeps a perpendicular
// secondary axis, and turns one that is not in the plane of the old axes.
TEST_F(AttachmentTest, SlotHandleKeepsTheOtherAxisInItsPlane)
{
    ZkPart *part = new ZkPart(1.0);
    TestJoint joint;
    AttachmentInterface *slot = joint.getPartAttachments()[0];
    slot->setPart(part);
    EXPECT_EQ(joint.getPart(0), part);
    EXPECT_EQ(slot->getIndex(), 0);
    slot->setPositionRel(ZkVector3(1, 2, 3));
    EXPECT_NEAR(slot->getPositionRel()[2], 3, 1e-12);
    const ZkReal x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    joint.setPartAttachmentAxesRel(0, x, y);

    slot->setPrimaryAxisRel(ZkVector3(0, 0, 1)); // perpendicular to y
    EXPECT_NEAR(slot->getSecondaryAxisRel()[1], 1, 1e-12);
    EXPECT_NEAR(slot->getPrimaryAxisRel()[2], 1, 1e-12);

    // Primary z, secondary y; a new primary (0, 1, 1)/√2 is not perpendicular
    // to y: the secondary becomes (z × y) × a, normalised.
    const double s = std::sqrt(0.5);
    slot->setPrimaryAxisRel(ZkVector3(0, s, s));
    const ZkVector3 secondary = slot->getSecondaryAxisRel();
    EXPECT_NEAR(secondary.dot(ZkVector3(0, s, s)), 0, 1e-12);
    EXPECT_NEAR(secondary[0], 0, 1e-12);
    EXPECT_NEAR(secondary.length(), 1, 1e-12);
    slot->setPart(nullptr);
    delete part;
}

} // namespace test_attachment
