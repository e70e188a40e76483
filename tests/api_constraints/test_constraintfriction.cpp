#include <gtest/gtest.h>

#include "api/constraints/zkconstraintfriction.h"
#include "kaglobals/include/kapool.h"
#include "kdt/src/kdtconstrainttypes.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_constraintfriction {

namespace {

using Zk::ZkConstraintFriction;

TEST(ConstraintFrictionTest, DefaultConstructedFrictionIsOffWithUnitStaticScale)
{
    ZkConstraintFriction f;
    EXPECT_FALSE(f.getEnabled());
    EXPECT_FALSE(f.getProportional());
    EXPECT_EQ(f.getPartReferenceIndex(), 0);
    EXPECT_EQ(f.getMaxForce(), 0);
    EXPECT_EQ(f.getLoss(), 0);
    EXPECT_EQ(f.getCoefficient(), 0);
    EXPECT_EQ(f.getStaticFrictionScale(), 1);
    EXPECT_EQ(f.getLastStepRow(), 0);
    EXPECT_EQ(f.getData()->proportionalFlag, nullptr);
}

// A proportional member marks its record so that the unpacking recomputes the
// friction limit; the mark is never taken back by the member.
TEST(ConstraintFrictionTest, ProportionalMemberMarksTheRecordAndDisablingKeepsTheMark)
{
    bool flag = false;
    ZkConstraintFriction f;
    f.setConstraintProportionalFlag(&flag);
    f.setEnabled(true);
    EXPECT_FALSE(flag); // not proportional yet
    f.setProportional(true);
    EXPECT_TRUE(flag);
    flag = false;
    f.setEnabled(false);
    EXPECT_TRUE(flag);
    f.setProportional(false);
    EXPECT_TRUE(flag);
}

TEST(ConstraintFrictionTest, ResetGoesThroughTheVirtualSetters)
{
    struct Counting : ZkConstraintFriction {
        int calls = 0;
        void setEnabled(bool b) override { ++calls, ZkConstraintFriction::setEnabled(b); }
        void setMaxForce(double v) override { ++calls, ZkConstraintFriction::setMaxForce(v); }
        void setLoss(double v) override { ++calls, ZkConstraintFriction::setLoss(v); }
        void setCoefficient(double v) override { ++calls, ZkConstraintFriction::setCoefficient(v); }
        void setStaticFrictionScale(double v) override { ++calls, ZkConstraintFriction::setStaticFrictionScale(v); }
        void setProportional(bool b) override { ++calls, ZkConstraintFriction::setProportional(b); }
        void setPartReferenceIndex(int i) override { ++calls, ZkConstraintFriction::setPartReferenceIndex(i); }
    } f;
    f.setMaxForce(3);
    f.setLastStepRow(4);
    f.calls = 0;
    f.reset();
    EXPECT_EQ(f.calls, 7);
    EXPECT_EQ(f.getMaxForce(), 0);
    EXPECT_EQ(f.getLastStepRow(), 0);
}

TEST(ConstraintFrictionTest, BoundFrictionReadsAndWritesTheConstraintRecord)
{
    LokPool pool{};
    LokPoolInitDefault(&pool, 1, getLokdConstraintUnionSize(), 0);
    LokdConstraintID hinge = KdtHingeCreateInPool(&pool);
    ASSERT_NE(hinge, nullptr);
    ZkConstraintFriction angular(&hinge->bclH.friction[3]);
    EXPECT_EQ(angular.getPartReferenceIndex(), 1); // the hinge's own default
    angular.setMaxForce(12);
    angular.setProportional(true);
    EXPECT_EQ(hinge->bclH.friction[3].maxForce, 12);
    EXPECT_TRUE(hinge->bclH.proportionalFriction);

    // A copy holds its own values, the flag pointer included.
    ZkConstraintFriction copy(angular);
    copy.setMaxForce(1);
    EXPECT_EQ(hinge->bclH.friction[3].maxForce, 12);
    EXPECT_EQ(copy.getData()->proportionalFlag, &hinge->bclH.proportionalFriction);
    // Assigning into a bound member writes the record.
    ZkConstraintFriction linear(&hinge->bclH.friction[0]);
    linear = copy;
    EXPECT_EQ(hinge->bclH.friction[0].maxForce, 1);

    KdtHingeReset(hinge);
    EXPECT_EQ(angular.getMaxForce(), 0);
    EXPECT_FALSE(angular.getProportional());
    EXPECT_EQ(angular.getPartReferenceIndex(), 1);
    LokPoolDestroy(&pool);
}

} // namespace

} // namespace test_constraintfriction
