#include <gtest/gtest.h>

#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api_constraints/constraint_fixture.h"
#include "kdt/src/kdtconstraint.h"
#include "part_fixture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_part_constraints {

using namespace Zk;
using constraint_fixture::TestJoint;
using part_fixture::PartScene;

struct PartConstraintTest : PartScene {};

// Moving a part's centre of mass keeps the attachments of its constraints
// where they are on the part, whether the constraint runs or not: disabled,
// out of the universe, or with the part outside one.
TEST_F(PartConstraintTest, AttachmentsOfIdleConstraintsFollowACentreOfMassMove)
{
    enum Case { kDisabled, kNotInUniverse, kPartOutside, kRunning };
    for (int c : {kDisabled, kNotInUniverse, kPartOutside, kRunning}) {
        ZkPart *a = new ZkPart(1.0);
        a->setPosition(2, 0, 0);
        TestJoint joint;
        if (c != kPartOutside) {
            ASSERT_TRUE(universe->addEntity(a));
        }
        if (c != kNotInUniverse) {
            ASSERT_TRUE(universe->addConstraint(&joint));
        }
        joint.setPart(0, a);
        joint.setPartAttachmentPositionRel(0, 1, 0, 0);
        if (c == kDisabled)
            joint.enable(false);
        EXPECT_EQ(KdtConstraintIsEnabled(joint.getLokConstraint()) != 0, c == kRunning) << c;

        a->setCOMOffset(0.5, -0.25, 0);
        a->setCOMOffset(0.75, 0.5, 0.25); // twice: each move starts from the last
        ZkReal rel[3], world[3], com[3];
        joint.getPartAttachmentPositionRel(0, rel);
        joint.getPartAttachmentPosition(0, world);
        joint.getPartAttachmentPositionCOMRel(0, com);
        EXPECT_NEAR(rel[0], 1, 1e-12) << c;
        EXPECT_NEAR(rel[1], 0, 1e-12) << c;
        EXPECT_NEAR(world[0], 3, 1e-12) << c;
        EXPECT_NEAR(com[0], 0.25, 1e-12) << c;
        EXPECT_NEAR(com[1], -0.5, 1e-12) << c;
        EXPECT_NEAR(com[2], -0.25, 1e-12) << c;

        joint.setPart(0, nullptr);
        if (c != kNotInUniverse)
            universe->removeConstraint(&joint);
        if (c != kPartOutside) {
            ASSERT_TRUE(universe->removeEntity(a));
        }
        delete a;
    }
}

} // namespace test_part_constraints
