/*
 * Tests of the per-coordinate interface of the constraint base, exercised through TestJoint:
 * control modes and their encoding in the record, motor, lock, limit, relaxation and friction
 * parameters, and the reports for bad arguments, bad indices and a missing record. A default
 * TestJoint holds a hinge record; the other constructor takes a pool creation function and a part
 * count. Each test calls setters, then reads the values back through the getters or straight from
 * the record or its LokdcLimit. A Capture gathers the reports raised while it lives, so one is
 * opened just before the calls whose reports are counted. Some report texts and severities differ
 * between the ZK_DEBUG build and the release build.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "constraint_fixture.h"
#include "kdt/src/kdtlimit.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_coordinates {

using namespace Zk;
using constraint_fixture::Capture;
using constraint_fixture::FrameTest;
using constraint_fixture::TestJoint;

namespace {

// Fed to setters that must refuse values that are not finite; those refusals warn in both
// configurations.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Adds nothing to FrameTest; it only gives these tests their own fixture name.
struct CoordinateTest : FrameTest {};

// The class numbers control modes 0 free, 1 motorized, 2 locked; the record
// 0 free, 1 locked, 2 motorized.
TEST_F(CoordinateTest, ControlModesAreTranslatedBothWays)
{
    TestJoint joint;
    // Exposes the raw limit of coordinate 0, so the test can read and write the record's control
    // number directly.
    LokdcLimit *limit = joint._getLimit(0);
    ASSERT_NE(limit, nullptr);
    // Each row pairs a class mode with the record number it must encode to. Ending on free leaves
    // the coordinate neither motorized nor locked, which the last check relies on.
    const struct {
        ZkConstraint::CoordinateControlEnum mode;
        int record;
    } table[] = {{ZkConstraint::kControlMotorized, 2}, {ZkConstraint::kControlLocked, 1}, {ZkConstraint::kControlFree, 0}};
    for (const auto &row : table) {
        joint.setControl(0, row.mode);
        EXPECT_EQ(limit->control, row.record) << row.mode;
        // Writing the record by hand and then calling getControl checks the reverse translation on
        // its own, apart from setControl.
        limit->control = row.record;
        EXPECT_EQ(joint.getControl(0), row.mode) << row.record;
    }
    EXPECT_TRUE(joint.isMotorized(0) == false && joint.isLocked(0) == false);
}

TEST_F(CoordinateTest, MotorizingNeedsAForceRangeAndReportsWhetherTheModeChanged)
{
    TestJoint joint;
    // A fresh coordinate's motor may push from minus to plus the largest double.
    EXPECT_TRUE(joint.setControl(0, ZkConstraint::kControlMotorized));
    EXPECT_TRUE(joint.isMotorized(0));
    // setControl returns whether the mode changed, so asking for the current mode again gives
    // false.
    EXPECT_FALSE(joint.setControl(0, ZkConstraint::kControlMotorized)); // same state

    // New motor values leave the mode as it was.
    joint.setMotorParameters(0, 2.0, 40.0, 0.5);
    EXPECT_EQ(joint.getControl(0), ZkConstraint::kControlMotorized);
    EXPECT_EQ(joint.getMotorDesiredVelocity(0), 2.0);
    // The minimum force mirrors the maximum given to setMotorParameters: a maximum of 40 gives
    // -40.
    EXPECT_EQ(joint.getMotorMinimumForce(0), -40.0);
    EXPECT_EQ(joint.getMotorLoss(0), 0.5);

    // A maximum of 0 pulls the minimum to 0 too, leaving an empty force range in which no motor
    // can act.
    joint.setMotorMaximumForce(0, 0);
    EXPECT_EQ(joint.getMotorMaximumForce(0), 0);
    EXPECT_EQ(joint.getMotorMinimumForce(0), 0);
    // Opened here so that only the report of the following setControl is counted.
    Capture capture;
    EXPECT_TRUE(joint.setControl(0, ZkConstraint::kControlMotorized)); // fell back to free: changed
    EXPECT_EQ(joint.getControl(0), ZkConstraint::kControlFree);
#if defined(ZK_DEBUG)
    // Only the debug build warns about the empty range; the release build falls back to free
    // silently.
    EXPECT_EQ(Capture::count(capture.warnings, "motorized requires motor max force > motor min force"), 1);
#else
    EXPECT_TRUE(capture.warnings.empty());
#endif
    // The coordinate is already free and ends free again, so nothing changed and the call returns
    // false.
    EXPECT_FALSE(joint.setControl(0, ZkConstraint::kControlMotorized));
}

TEST_F(CoordinateTest, LocksKeepTheirForcesOrderedAndAcceptZeroDamping)
{
    TestJoint joint;
    // The arguments are position, maximum force, stiffness, damping and velocity, in the order
    // their getters check them; stiffness is compared within 1e-9 rather than exactly.
    joint.setLockParameters(0, 0.3, 12.0, 500.0, 4.0, 0.1);
    EXPECT_EQ(joint.getLockPosition(0), 0.3);
    EXPECT_EQ(joint.getLockMaximumForce(0), 12.0);
    EXPECT_NEAR(joint.getLockStiffness(0), 500.0, 1e-9);
    EXPECT_EQ(joint.getLockDamping(0), 4.0);
    EXPECT_EQ(joint.getLockVelocity(0), 0.1);
    // The forces are given in the wrong order, and the setter sorts them: 5 and -3 read back as -3
    // and 5.
    joint.setLockMinimumAndMaximumForce(0, 5.0, -3.0);
    ZkReal lo = 0, hi = 0;
    joint.getLockMinimumAndMaximumForce(0, &lo, &hi);
    EXPECT_EQ(lo, -3.0);
    EXPECT_EQ(hi, 5.0);
    Capture capture;
    // Zero damping is a legal value: it is stored and raises no report of any kind.
    joint.setLockDamping(0, 0);
    EXPECT_EQ(joint.getLockDamping(0), 0);
    EXPECT_EQ(capture.total(), 0u);
    // Returns true because the coordinate was free before this call.
    EXPECT_TRUE(joint.setControl(0, ZkConstraint::kControlLocked));
    EXPECT_TRUE(joint.isLocked(0));
}

TEST_F(CoordinateTest, LimitIsReachedOnlyWhileTheLimitsAreActive)
{
    TestJoint joint;
    // Stored, but the limits are still inactive, so the stops are ignored until setLimitsActive.
    joint.setLimitPositions(0, -0.5, 0.5);
    EXPECT_EQ(joint.getLimitPosition(0, ZkConstraint::kLimitLower), -0.5);
    // The coordinate reads 0, within 1 of both stops.
    EXPECT_FALSE(joint.isLimitReached(0, ZkConstraint::kLimitLower, 1.0));
    EXPECT_FALSE(joint.isLimitReached(0, ZkConstraint::kLimitUpper, 1.0));
    joint.setLimitsActive(0, true);
    EXPECT_TRUE(joint.getLimitsActive(0));
    // With the coordinate at 0, the lower stop at -0.5 lies within the tolerance 1.0, so it counts
    // as reached; with tolerance 0.25 the distance of 0.5 is too large.
    EXPECT_TRUE(joint.isLimitReached(0, ZkConstraint::kLimitLower, 1.0));
    EXPECT_FALSE(joint.isLimitReached(0, ZkConstraint::kLimitLower, 0.25));
    // The coordinate at 0 lies between the stops at -0.5 and 0.5, so no limit is exceeded.
    EXPECT_FALSE(joint.isLimitExceeded(0));
}

TEST_F(CoordinateTest, CoordinateFrictionFollowsTheCoordinateType)
{
    // Angular: the friction slot is the axis + 3; the reference part stays.
    TestJoint hinge;
    ASSERT_EQ(hinge.getCoordinateType(0), ZkConstraint::kCoordinateAngular);
    // Angular axis 0 of the coordinate is the same friction object as angular friction 0, stored
    // in record slot 3.
    EXPECT_EQ(hinge.getCoordinateFriction(0), hinge.getFriction(0, false));
    EXPECT_EQ(hinge.getCoordinateReferencePartIndex(0), 1);
    {
        Capture capture;
        // The reference part is only settable on a linear coordinate, so the call leaves 1 in
        // place; only the debug build warns.
        hinge.setCoordinateReferencePartIndex(0, 0);
        EXPECT_EQ(hinge.getCoordinateReferencePartIndex(0), 1);
#if defined(ZK_DEBUG)
        EXPECT_EQ(Capture::count(capture.warnings, "coordinate must be linear"), 1);
#endif
    }

    // Linear: the slot is the axis; the reference part moves the friction's too.
    TestJoint prismatic(KdtPrismaticCreateInPool, 2, {});
    ASSERT_EQ(prismatic.getCoordinateType(0), ZkConstraint::kCoordinateLinear);
    ASSERT_EQ(prismatic.getCoordinateFriction(0), prismatic.getFriction(0, true));
    // On a linear coordinate the new reference index is passed on to its friction member as well,
    // as the following check shows.
    prismatic.setCoordinateReferencePartIndex(0, 1);
    EXPECT_EQ(prismatic.getCoordinateReferencePartIndex(0), 1);
    EXPECT_EQ(prismatic.getFriction(0, true)->getPartReferenceIndex(), 1);

    // Other (a distance): no friction, and its force query warns and gives 0.
    TestJoint doubleHinge(KdtDoubleHingeCreateInPool, 2, {});
    ASSERT_EQ(doubleHinge.getCoordinateType(0), ZkConstraint::kCoordinateOther);
    EXPECT_FALSE(doubleHinge.getCoordinateFrictionAvailable(0));
    EXPECT_EQ(doubleHinge.getCoordinateFriction(0), nullptr);
    Capture capture;
    // A coordinate of the other type has no friction, so the force query reports and returns 0
    // instead of reading a slot.
    EXPECT_EQ(doubleHinge.getCoordinateFrictionForceLastFrame(0), 0);
    EXPECT_EQ(Capture::count(capture.warnings, "FrictionForceLastFrame: invalid coordinate"), 1);
}

TEST_F(CoordinateTest, EquationFrictionAndItsLastForceComeFromTheRecord)
{
    TestJoint joint;
    LokdConstraintID record = joint.getLokConstraint();
    // Row 3 of the hinge uses angular slot 5, row 4 slot 4.
    EXPECT_EQ(joint.getConstraintEquationFriction(3), joint.getFriction(2, false));
    EXPECT_EQ(joint.getConstraintEquationFriction(4), joint.getFriction(1, false));
    EXPECT_EQ(joint.getConstraintEquationCount(), 5);

    ZkConstraintFriction *f = joint.getConstraintEquationFriction(3);
    f->setMaxForce(7.0);
    EXPECT_EQ(record->bclH.friction[5].maxForce, 7.0);
    // The friction's last step row selects which entry of the record's row forces is read as its
    // last force.
    f->setLastStepRow(6);
    // Written straight into the record, it stands in for the force a solve would have left in row
    // 6.
    record->bclH.rowForce[6] = -2.5;
    EXPECT_EQ(joint.getConstraintEquationFrictionForceLastFrame(3), -2.5);
    EXPECT_EQ(joint.getFrictionForceLastFrame(2, false), -2.5);
    f->setMaxForce(0); // a friction without force bound did not act
    EXPECT_EQ(joint.getFrictionForceLastFrame(2, false), 0);

    Capture capture;
    // Linear friction 3 and equation 9 are beyond their ranges and give null or 0; the Capture
    // only swallows their reports.
    EXPECT_EQ(joint.getFriction(3, true), nullptr);
    EXPECT_EQ(joint.getConstraintEquationFriction(9), nullptr);
    EXPECT_EQ(joint.getConstraintEquationFrictionForceLastFrame(9), 0);
}

TEST_F(CoordinateTest, RelaxationRoundTrips)
{
    TestJoint joint;
    // Arguments are equation row, stiffness, damping, loss and enabled; the stiffness is read back
    // within 1e-9 rather than exactly.
    joint.setRelaxationParameters(2, 1000.0, 5.0, 0.01, true);
    ZkReal k = 0, d = 0, loss = 0;
    bool on = false;
    joint.getRelaxationParameters(2, &k, &d, &loss, &on);
    EXPECT_NEAR(k, 1000.0, 1e-9);
    EXPECT_EQ(d, 5.0);
    EXPECT_EQ(loss, 0.01);
    EXPECT_TRUE(on);
    joint.setRelaxationMinMaxForce(2, -4.0, 4.0);
    ZkReal lo = 0, hi = 0;
    joint.getRelaxationMinMaxForce(2, &lo, &hi);
    EXPECT_EQ(lo, -4.0);
    EXPECT_EQ(hi, 4.0);
    joint.enableRelaxation(2, false);
    EXPECT_FALSE(joint.getRelaxationEnabled(2));
}

// Bad arguments are reported (fatal in the debug configuration, a warning in
// the release one) and change nothing.
TEST_F(CoordinateTest, BadArgumentsAreReportedAndChangeNothing)
{
    TestJoint joint;
    // These four setters give the baselines that every refused call in the table must leave
    // standing.
    joint.setLimitStiffness(0, ZkConstraint::kLimitLower, 300.0);
    joint.setLockStiffnessAndDamping(0, 200.0, 2.0);
    joint.setRelaxationStiffnessAndDamping(0, 100.0, 1.0);
    joint.setMotorLoss(0, 0.25);
    // Each row holds a report text, the bad call, a getter and the value that getter must still
    // give; rows whose setter was never called expect the default, such as 0 for relaxation loss
    // and DBL_MAX for motor maximum force and upper limit.
    const struct {
        const char *report;
        std::function<void()> call;
        std::function<double()> value;
        double expected;
    } table[] = {
        {"Stiffness must be larger than 0. The limit", [&] { joint.setLimitStiffness(0, ZkConstraint::kLimitLower, 0); },
         [&] { return joint.getLimitStiffness(0, ZkConstraint::kLimitLower); }, 300.0},
        {"setLimitStiffness: refused a value that is not finite",
         [&] { joint.setLimitStiffness(0, ZkConstraint::kLimitLower, kNaN); },
         [&] { return joint.getLimitStiffness(0, ZkConstraint::kLimitLower); }, 300.0},
        {"setLockStiffness: Stiffness", [&] { joint.setLockStiffness(0, -1); }, [&] { return joint.getLockStiffness(0); },
         200.0},
        {"setLockDamping: refused a value that is not finite", [&] { joint.setLockDamping(0, kNaN); }, [&] { return joint.getLockDamping(0); }, 2.0},
        {"setRelaxationStiffness: Stiffness", [&] { joint.setRelaxationStiffness(0, 0); },
         [&] { return joint.getRelaxationStiffness(0); }, 100.0},
        {"setRelaxationLoss: Loss", [&] { joint.setRelaxationLoss(0, -1); }, [&] { return joint.getRelaxationLoss(0); },
         0.0},
        {"setRelaxationDamping: refused a value that is not finite", [&] { joint.setRelaxationDamping(0, kNaN); },
         [&] { return joint.getRelaxationDamping(0); }, 1.0},
        {"setMotorLoss: loss", [&] { joint.setMotorLoss(0, -0.5); }, [&] { return joint.getMotorLoss(0); }, 0.25},
        {"minForce must be lower than maxForce", [&] { joint.setMotorMinimumAndMaximumForce(0, 3, 3); },
         [&] { return joint.getMotorMaximumForce(0); }, DBL_MAX},
        {"Lower limit must be smaller than upper limit", [&] { joint.setLimitPositions(0, 1, -1); },
         [&] { return joint.getLimitPosition(0, ZkConstraint::kLimitUpper); }, DBL_MAX},
        {"setLockPosition: refused a value that is not finite", [&] { joint.setLockPosition(0, kNaN); }, [&] { return joint.getLockPosition(0); }, 0.0},
    };
    for (const auto &row : table) {
        // A fresh Capture per row keeps one row's reports from counting for the next.
        Capture capture;
        row.call();
        // A value that is not finite is a warning in both configurations.
        if (std::string(row.report).find("not finite") != std::string::npos)
            EXPECT_EQ(Capture::count(capture.warnings, row.report), 1) << row.report;
        else
            EXPECT_TRUE(capture.hasReport(row.report)) << row.report;
        // The tolerance scales with the expected value, with a floor of 1e-9, so the DBL_MAX rows
        // compare with a relative bound.
        EXPECT_NEAR(row.value(), row.expected, 1e-9 * std::max(1.0, std::fabs(row.expected))) << row.report;
    }
    // A maximum force that is not positive only warns, in both configurations.
    Capture capture;
    // A maximum force of 0 is refused with a warning, not a fatal report, and the upper limit
    // keeps its default DBL_MAX.
    joint.setLimitMaximumForce(0, ZkConstraint::kLimitUpper, 0);
    EXPECT_EQ(Capture::count(capture.warnings, "max force must be > 0"), 1);
    EXPECT_EQ(joint.getLimitMaximumForce(0, ZkConstraint::kLimitUpper), DBL_MAX);
}

// Part-slot, coordinate and equation indices outside their ranges are
// reported and reach no memory outside the record (the sanitized debug run
// checks the second half).
TEST_F(CoordinateTest, BadIndicesAreReportedAndChangeNothing)
{
    TestJoint joint;
    // Used both as input and as output buffer; the final check shows the refused getters wrote
    // nothing into it.
    ZkReal v[3] = {1, 2, 3};
    const struct {
        const char *report;
        std::function<void()> call;
    } table[] = {
        {"setPart: Invalid part Id", [&] { joint.setPart(2, nullptr); }},
        {"getPartAttachmentPosition: Invalid part Id", [&] { joint.setPartAttachmentPosition(-1, v); }},
        {"getPartAttachmentPosition: Invalid part Id", [&] { joint.getPartAttachmentPosition(7, v); }},
        {"getPartAttachmentPositionRel: Invalid part Id", [&] { joint.setPartAttachmentPositionRel(2, v); }},
        {"getPartAttachmentPositionCOMRel: Invalid part Id", [&] { joint.getPartAttachmentPositionCOMRel(2, v); }},
        {"setPartAttachmentAxes: Invalid part Id", [&] { joint.setPartAttachmentAxes(3, v, nullptr); }},
        {"getPartAttachmentAxesRel: Invalid part Id", [&] { joint.getPartAttachmentAxesRel(-4, v, v); }},
        {"setPartAttachmentAxisRel: Invalid part Id", [&] { joint.setPartAttachmentAxis(2, v); }},
        {"getPartAttachmentAxes: Invalid part Id", [&] { joint.getPartAttachmentAxes(2, v, v); }},
        {"updateAttachmentFromPart: Invalid part Id", [&] { joint.updateAttachmentFromPart(2); }},
        {"_getLimit: coordinate not valid", [&] { joint.setLimitPosition(1, ZkConstraint::kLimitLower, 0); }},
        {"_getLimit: coordinate not valid", [&] { joint.setControl(-1, ZkConstraint::kControlLocked); }},
        {"_getLimit: coordinate not valid", [&] { joint.setLockStiffness(5, 10); }},
        {"setCoordinateOffsetPosition: coordinate not valid", [&] { joint.setCoordinateCurrentPosition(1, 0); }},
        {"getCoordinateOffset: coordinate not valid", [&] { joint.getCoordinateOffset(1); }},
        {"_getLimit: coordinate not valid", [&] { joint.getLockPosition(1); }},
#if defined(ZK_DEBUG)
        {"Invalid row index 16", [&] { joint.setRelaxationParameters(16, 1, 1, 0, true); }},
#else
        {"equation index 16 is not between 0 and 15", [&] { joint.setRelaxationParameters(16, 1, 1, 0, true); }},
#endif
    };
    for (const auto &row : table) {
        Capture capture;
        row.call();
        EXPECT_TRUE(capture.hasReport(row.report)) << row.report;
    }
    Capture capture;
    // Getters called with bad indices return neutral values: no part, 0 and free; this Capture
    // swallows their reports.
    EXPECT_EQ(joint.getPart(2), nullptr);
    EXPECT_EQ(joint.getCoordinateCurrentPosition(3), 0);
    EXPECT_EQ(joint.getConstraintEquationForce(-1), 0);
    EXPECT_EQ(joint.getControl(1), ZkConstraint::kControlFree);
    EXPECT_EQ(v[0], 1); // outputs untouched
}

// Zero and parallel axes would make a singular frame: refused in both
// configurations, the slot's frame unchanged.
TEST_F(CoordinateTest, ZeroOrParallelAttachmentAxesAreRefused)
{
    TestJoint joint;
    // x2 points along -x at length 3, so it is parallel to x and must be refused like the zero
    // vector.
    const ZkReal x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, zero[3] = {0, 0, 0}, x2[3] = {-3, 0, 0};
    // A valid frame, primary y and secondary x, which the refused calls must leave in place, as
    // the last two checks show.
    joint.setPartAttachmentAxes(0, y, x);
    for (const ZkReal *bad : {zero, x2}) {
        Capture capture;
        joint.setPartAttachmentAxes(0, x, bad);
        EXPECT_EQ(Capture::count(capture.warnings, "zero or parallel"), 1);
    }
    Capture capture;
    // Both calls give a zero primary axis and each warns once, through the axes form and the
    // single-axis form.
    joint.setPartAttachmentAxes(0, zero, y);
    joint.setPartAttachmentAxis(0, zero);
    EXPECT_EQ(Capture::count(capture.warnings, "the primary axis is zero"), 2);
    ZkReal p[3], s[3];
    joint.getPartAttachmentAxes(0, p, s);
    EXPECT_EQ(p[1], 1.0);
    EXPECT_EQ(s[0], 1.0);
}

// A joint whose record the pool could not supply says so once; every
// operation of the base then does nothing.
TEST_F(CoordinateTest, WithoutARecordEveryOperationDoesNothing)
{
    Capture capture;
    // A creation function that returns null stands for a pool with no record left; the constructor
    // warns once.
    TestJoint joint([](LokPool *) -> LokdConstraintID { return nullptr; }, 2, {});
    EXPECT_EQ(Capture::count(capture.warnings, "no constraint record"), 1);
    ZkReal v[3] = {1, 2, 3};
    joint.setPartAttachmentPosition(0, v);
    joint.getPartAttachmentAxes(1, v, v);
    joint.setPartAttachmentPositionRel(0, v);
    joint.getPartForce(0, v);
    joint.enable(true);
    joint.lockAll(true);
    joint.setWeak(true);
    // setWeak has no record to write, so the joint still reads as not weak.
    EXPECT_FALSE(joint.getWeak());
    EXPECT_EQ(joint.getCoordinateCount(), 0);
    EXPECT_FALSE(joint.setControl(0, ZkConstraint::kControlLocked));
    joint.setRelaxationParameters(0, 1, 1, 0, true);
    EXPECT_FALSE(joint.getRelaxationEnabled(0));
    EXPECT_EQ(joint.getFriction(0, true), nullptr);
    EXPECT_EQ(joint.getConstraintEquationForce(0), 0);
    EXPECT_EQ(v[0], 1);
    // The single report is the one from construction: every later call on the missing record stays
    // silent as well as inert.
    EXPECT_EQ(capture.total(), 1u);
}

} // namespace test_coordinates
