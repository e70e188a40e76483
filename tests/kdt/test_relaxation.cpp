/*
 * Tests the per-row relaxation of a hinge: relaxing a row stores its stiffness as a compliance,
 * with its damping and loss, and marks the row relaxed. The single setters, force bounds, reset,
 * row flags and row index checks are tested one by one, as is locking, which swaps only the row
 * builder. Each test gets a fresh pool of four records, each the size of the constraint union, and
 * one hinge taken from it. SetUp makes both, and TearDown releases them together by destroying the
 * pool.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtrelaxation.h"
#include "kdt/src/kdtrowbuilders.h"
#include "test_constraint_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_relaxation {

namespace {

class RelaxationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Four records of the union size fit any constraint type, so the gear ratio in the last
        // test can be taken from this same pool.
        LokPoolInitDefault(&pool, 4, getLokdConstraintUnionSize(), 0);
        hinge = KdtHingeCreateInPool(&pool);
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs
        // with a null hinge.
        ASSERT_NE(hinge, nullptr);
    }
    void TearDown() override { LokPoolDestroy(&pool); }
    LokPool pool{};
    LokdConstraintID hinge = nullptr;
};

TEST_F(RelaxationTest, RelaxingARowStoresComplianceAndMarksItRelaxed)
{
    // Stiffness 400 is kept as compliance 1/400 = 0.0025, while the getter still returns the
    // stiffness 400.
    KdtConstraintRelaxConstraint(hinge, 3, 400, 2, 0.5);
    EXPECT_TRUE(KdtConstraintIsRelaxConstraintEnabled(hinge, 3));
    EXPECT_DOUBLE_EQ(hinge->bclH.rowCompliance[3], 1 / 400.0);
    KaReal k, b, l;
    KdtConstraintGetRelaxConstraint(hinge, 3, &k, &b, &l);
    EXPECT_DOUBLE_EQ(k, 400);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(l, 0.5);
    // Row 2 was never relaxed: the flag is kept per row.
    EXPECT_FALSE(KdtConstraintIsRelaxConstraintEnabled(hinge, 2));
}

TEST_F(RelaxationTest, InfiniteStiffnessIsRigidButStillRelaxedSoItsBoundsApply)
{
    // Stiffness DBL_MAX is stored as compliance 0, not as 1/DBL_MAX, yet the getter gives DBL_MAX
    // back and the row still counts as relaxed.
    KdtConstraintRelaxConstraint(hinge, 2, DBL_MAX, 0, 0);
    EXPECT_EQ(hinge->bclH.rowCompliance[2], 0);
    EXPECT_EQ(KdtConstraintGetRelaxConstraintStiffness(hinge, 2), DBL_MAX);
    EXPECT_TRUE(KdtConstraintIsRelaxConstraintEnabled(hinge, 2));
}

TEST_F(RelaxationTest, ZeroStiffnessIsRefusedWithAWarningInBothConfigurations)
{
    MessageCapture capture;
    // A valid setting first, so the refused calls below can be shown to leave 100, 3 and 4 in
    // place.
    KdtConstraintRelaxConstraint(hinge, 1, 100, 3, 4);
    // Zero stiffness refuses the whole call: damping 9 and loss 9 are not stored either.
    KdtConstraintRelaxConstraint(hinge, 1, 0, 9, 9);
    KdtConstraintSetRelaxConstraintStiffness(hinge, 1, 0);
    EXPECT_NE(capture.warnings().find(
                  "KdtConstraintRelaxConstraint: A constraint can't be relaxed with zero stiffess.\n"),
              std::string::npos);
    EXPECT_NE(capture.warnings().find(
                  "KdtConstraintSetRelaxConstraintStiffness: A constraint can't be relaxed with zero stiffess.\n"),
              std::string::npos);
    EXPECT_DOUBLE_EQ(KdtConstraintGetRelaxConstraintStiffness(hinge, 1), 100);
    EXPECT_EQ(KdtConstraintGetRelaxConstraintDamping(hinge, 1), 3);
    EXPECT_EQ(KdtConstraintGetRelaxConstraintLoss(hinge, 1), 4);
}

TEST_F(RelaxationTest, SingleSettersDoNotRelaxTheRow)
{
    // Each single setter stores its value but leaves the relaxed flag off; only the enable and
    // disable calls below change the flag.
    KdtConstraintSetRelaxConstraintStiffness(hinge, 4, 50);
    KdtConstraintSetRelaxConstraintDamping(hinge, 4, 6);
    KdtConstraintSetRelaxConstraintLoss(hinge, 4, 7);
    EXPECT_FALSE(KdtConstraintIsRelaxConstraintEnabled(hinge, 4));
    EXPECT_DOUBLE_EQ(KdtConstraintGetRelaxConstraintStiffness(hinge, 4), 50);
    KdtConstraintEnableRelaxConstraint(hinge, 4);
    EXPECT_TRUE(KdtConstraintIsRelaxConstraintEnabled(hinge, 4));
    KdtConstraintDisableRelaxConstraint(hinge, 4);
    EXPECT_FALSE(KdtConstraintIsRelaxConstraintEnabled(hinge, 4));
}

TEST_F(RelaxationTest, ForceBoundsAreStoredAsGivenEvenWhenReversed)
{
    // Min 10 and max -10 are neither swapped nor rejected.
    KdtConstraintSetRelaxConstraintMinMaxForce(hinge, 0, 10, -10);
    KaReal lo, hi;
    KdtConstraintGetRelaxConstraintMinMaxForce(hinge, 0, &lo, &hi);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, -10);
}

TEST_F(RelaxationTest, ResetMakesEveryRowRigidAndUnboundedAgain)
{
    KdtConstraintRelaxConstraint(hinge, 15, 3, 1, 1);
    KdtConstraintSetRelaxConstraintMinMaxForce(hinge, 15, -1, 1);
    KdtHingeReset(hinge);
    // After a reset, every row up to kLokdConstraintMaxRows is back to stiffness DBL_MAX with
    // bounds of plus and minus DBL_MAX, not only row 15.
    for (int r = 0; r < kLokdConstraintMaxRows; ++r) {
        EXPECT_FALSE(KdtConstraintIsRelaxConstraintEnabled(hinge, r));
        EXPECT_EQ(KdtConstraintGetRelaxConstraintStiffness(hinge, r), DBL_MAX);
        KaReal lo, hi;
        KdtConstraintGetRelaxConstraintMinMaxForce(hinge, r, &lo, &hi);
        EXPECT_EQ(lo, -DBL_MAX);
        EXPECT_EQ(hi, DBL_MAX);
    }
}

TEST_F(RelaxationTest, RowFlagsReportBoundsAndSoftnessOverrides)
{
    const struct {
        int flags, limitReached, complianceOverride;
    } cases[] = {{0, 0, 0}, {3, 1, 0}, {5, -1, 0}, {8, 0, 1}, {16, 0, 1}, {32, 0, -1}, {3 | 8, 1, 1}};
    for (const auto &c : cases) {
        hinge->bclH.rowFlags[6] = c.flags;
        EXPECT_EQ(KdtConstraintRowForceLimitReached(hinge, 6), c.limitReached) << c.flags;
        EXPECT_EQ(KdtConstraintRowComplianceOverride(hinge, 6), c.complianceOverride) << c.flags;
    }
    hinge->bclH.rowForce[6] = 12.5;
    hinge->bclH.rowError[6] = -0.01;
    EXPECT_EQ(KdtConstraintGetRowForce(hinge, 6), 12.5);
    EXPECT_EQ(KdtConstraintGetRowError(hinge, 6), -0.01);
    // Resetting the dynamics clears the row's force and its limit flags.
    KdtConstraintResetDynamics(hinge);
    EXPECT_EQ(KdtConstraintGetRowForce(hinge, 6), 0);
    EXPECT_EQ(KdtConstraintRowForceLimitReached(hinge, 6), 0);
}

TEST_F(RelaxationTest, RowIndexOutsideTheArraysIsRefused)
{
    MessageCapture capture;
    // Index kLokdConstraintMaxRows is one past the last row, and -1 is before the first; both
    // calls are refused.
    KdtConstraintRelaxConstraint(hinge, kLokdConstraintMaxRows, 5, 5, 5);
    KdtConstraintSetRelaxConstraintMinMaxForce(hinge, -1, 1, 2);
    EXPECT_EQ(KdtConstraintGetRowForce(hinge, kLokdConstraintMaxRows), 0); // would read the end marker
    // rowForce has one extra entry after the rows that holds the end marker. The refused calls
    // must not write over it, and the getter must not read it.
    EXPECT_EQ(hinge->bclH.rowForce[kLokdConstraintMaxRows], kLokdRowForceEndMarker);
#if KA_DEBUG
    const std::string text = "Invalid row index " + std::to_string(kLokdConstraintMaxRows) +
                             " detected in \"KdtConstraintRelaxConstraint\"().";
    EXPECT_NE(capture.fatals().find(text), std::string::npos);
#endif
}

TEST_F(RelaxationTest, LockingKeepsEverythingButTheBuilder)
{
    KdtConstraintRelaxConstraint(hinge, 0, 10, 1, 0);
    // A successful lock returns 1 and puts KdtBclAddLock in place of the hinge's builder, while
    // the relaxed row stays relaxed.
    ASSERT_EQ(KdtConstraintLockConstraint(hinge), 1);
    EXPECT_TRUE(KdtConstraintIsConstraintLocked(hinge));
    EXPECT_EQ(hinge->rowBuilder, KdtBclAddLock);
    EXPECT_TRUE(KdtConstraintIsRelaxConstraintEnabled(hinge, 0));
    KdtConstraintUnlockConstraint(hinge);
    EXPECT_EQ(hinge->rowBuilder, KdtBclAddHinge);
    KdtConstraintUnlockConstraint(hinge); // not locked: nothing
    EXPECT_EQ(hinge->rowBuilder, KdtBclAddHinge);
    KdtConstraintLockConstraint(hinge);
    // Reset also unlocks and restores the hinge's own builder.
    KdtHingeReset(hinge);
    EXPECT_FALSE(KdtConstraintIsConstraintLocked(hinge));
    EXPECT_EQ(hinge->rowBuilder, KdtBclAddHinge);
}

TEST_F(RelaxationTest, LockingAGearRatioIsRefusedWithAWarning)
{
    MessageCapture capture;
    LokdConstraintID gear = KdtGearRatioCreateInPool(&pool);
    ASSERT_NE(gear, nullptr);
    // The name given here is the one the warning quotes.
    gear->name = "gear";
    EXPECT_EQ(KdtConstraintIsLockSupported(gear), 0);
    // The refused lock returns 0 and leaves the gear's own builder.
    EXPECT_EQ(KdtConstraintLockConstraint(gear), 0);
    EXPECT_FALSE(KdtConstraintIsConstraintLocked(gear));
    EXPECT_EQ(gear->rowBuilder, KdtBclAddGearRatio);
    EXPECT_NE(capture.warnings().find("KdtConstraintLockConstraint: gear not supported on this constraint\n"),
              std::string::npos);
}

} // namespace

} // namespace test_relaxation
