// Values that are not finite (NaN, plus and minus infinity) given to the
// setters of coordinates (stops, motor, lock), equations (relaxation) and a
// part's automatic sleep: each is refused with exactly one warning, in both
// configurations, and the record behind it keeps every byte. The force bounds
// of stops, motor and lock are the exception: ±infinity there means
// "unbounded" (the largest double), and only NaN is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "api/simulation/zkpart.h"
#include "constraint_fixture.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace test_nonfinite {

using namespace Zk;
using constraint_fixture::Capture;
using constraint_fixture::FrameTest;
using constraint_fixture::TestJoint;

namespace {

// A quiet NaN compares unequal to everything, itself included, so the checks below compare raw
// bytes rather than values read back.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Copies n bytes starting at p into a vector, so a snapshot taken before a call can be compared
// with one taken after using ==; a NaN written anywhere into the record then shows as a change.
std::vector<char> bytes(const void *p, size_t n)
{
    const char *c = static_cast<const char *>(p);
    return std::vector<char>(c, c + n);
}

// One row of the table below: name labels failures and is also the prefix, followed by ": ", that
// the single warning must carry.
struct Setter {
    const char *name;
    // Takes both a joint and a part so one table can hold constraint setters and part setters;
    // each lambda places the bad value in exactly one argument and keeps the others finite.
    std::function<void(TestJoint &, ZkPart &, double)> call;
};

// Short names for the two ends of a stop, used as arguments in the table rows.
const ZkConstraint::LimitEnum kLower = ZkConstraint::kLimitLower, kUpper = ZkConstraint::kLimitUpper;

} // namespace

struct NonFiniteTest : FrameTest {};

TEST_F(NonFiniteTest, SettersRefuseNaNAndInfinitiesWithOneWarningAndChangeNothing)
{
    TestJoint joint;
    ZkPart part(1.0);
    // Both pointers must be valid, because the loop copies bytes from them before and after every
    // call.
    ASSERT_NE(joint.getLokConstraint(), nullptr);
    ASSERT_NE(part.getLokdBody(), nullptr);
    // Values a host would have set, so that a change would show.
    joint.setLowerLimit(0, -1.0, 0.1, 0.5, 300.0, 2.0);
    // Upper stop values, mirroring the lower stop set just above, so both ends hold known values
    // before the bad calls.
    joint.setUpperLimit(0, 1.0, 0.1, 0.5, 300.0, 2.0);
    joint.setMotorParameters(0, 2.0, 40.0, 0.5);
    joint.setLockParameters(0, 0.25, 50.0, 1000.0, 3.0, 0.0);
    joint.setRelaxationParameters(0, 1000.0, 5.0, 0.01, true);
    joint.setRelaxationMinMaxForce(0, -4.0, 4.0);

    // Some setters appear twice, each time with the bad value in a different argument;
    // setLowerLimit, for example, gets it first as the position and then as the fifth argument.
    // The auto-sleep rows are named after the Kdt functions, because those names are the prefixes
    // their warnings are expected to carry.
    const std::vector<Setter> setters = {
        // coordinates: positions
        {"setCoordinateCurrentPosition", [](TestJoint &j, ZkPart &, double v) { j.setCoordinateCurrentPosition(0, v); }},
        {"setCoordinateInternalPosition",
         [](TestJoint &j, ZkPart &, double v) { j.setCoordinateInternalPosition(0, v); }},
        {"setCoordinateOffset", [](TestJoint &j, ZkPart &, double v) { j.setCoordinateOffset(0, v); }},
        // stops
        {"setLowerLimit", [](TestJoint &j, ZkPart &, double v) { j.setLowerLimit(0, v, 0, 0, 1, 0); }},
        {"setLowerLimit", [](TestJoint &j, ZkPart &, double v) { j.setLowerLimit(0, -1, 0, 0, v, 0); }},
        {"setUpperLimit", [](TestJoint &j, ZkPart &, double v) { j.setUpperLimit(0, 1, 0, 0, 1, v); }},
        {"setLimitPositions", [](TestJoint &j, ZkPart &, double v) { j.setLimitPositions(0, v, 2); }},
        {"setLimitPositions", [](TestJoint &j, ZkPart &, double v) { j.setLimitPositions(0, -2, v); }},
        {"setLimitPosition", [](TestJoint &j, ZkPart &, double v) { j.setLimitPosition(0, kLower, v); }},
        {"setLimitPosition", [](TestJoint &j, ZkPart &, double v) { j.setLimitPosition(0, kUpper, v); }},
        {"setLimitVelocity", [](TestJoint &j, ZkPart &, double v) { j.setLimitVelocity(0, kLower, v); }},
        {"setLimitRestitution", [](TestJoint &j, ZkPart &, double v) { j.setLimitRestitution(0, kUpper, v); }},
        {"setLimitStiffness", [](TestJoint &j, ZkPart &, double v) { j.setLimitStiffness(0, kLower, v); }},
        {"setLimitDamping", [](TestJoint &j, ZkPart &, double v) { j.setLimitDamping(0, kLower, v); }},
        // motor (a hinge's motor velocity and force among them)
        {"setMotorParameters", [](TestJoint &j, ZkPart &, double v) { j.setMotorParameters(0, v, 10, 0); }},
        {"setMotorParameters", [](TestJoint &j, ZkPart &, double v) { j.setMotorParameters(0, 1, 10, v); }},
        {"setMotorDesiredVelocity", [](TestJoint &j, ZkPart &, double v) { j.setMotorDesiredVelocity(0, v); }},
        {"setMotorLoss", [](TestJoint &j, ZkPart &, double v) { j.setMotorLoss(0, v); }},
        // lock
        {"setLockParameters", [](TestJoint &j, ZkPart &, double v) { j.setLockParameters(0, v, 1, 1, 0, 0); }},
        {"setLockParameters", [](TestJoint &j, ZkPart &, double v) { j.setLockParameters(0, 0, 1, v, 0, 0); }},
        {"setLockPosition", [](TestJoint &j, ZkPart &, double v) { j.setLockPosition(0, v); }},
        {"setLockVelocity", [](TestJoint &j, ZkPart &, double v) { j.setLockVelocity(0, v); }},
        {"setLockStiffnessAndDamping", [](TestJoint &j, ZkPart &, double v) { j.setLockStiffnessAndDamping(0, v, 1); }},
        {"setLockStiffnessAndDamping", [](TestJoint &j, ZkPart &, double v) { j.setLockStiffnessAndDamping(0, 1, v); }},
        {"setLockStiffness", [](TestJoint &j, ZkPart &, double v) { j.setLockStiffness(0, v); }},
        {"setLockDamping", [](TestJoint &j, ZkPart &, double v) { j.setLockDamping(0, v); }},
        // relaxation
        {"setRelaxationParameters", [](TestJoint &j, ZkPart &, double v) { j.setRelaxationParameters(0, v, 1, 0, true); }},
        {"setRelaxationParameters", [](TestJoint &j, ZkPart &, double v) { j.setRelaxationParameters(0, 1, 1, v, true); }},
        {"setRelaxationStiffnessAndDamping",
         [](TestJoint &j, ZkPart &, double v) { j.setRelaxationStiffnessAndDamping(0, 1, v); }},
        {"setRelaxationStiffness", [](TestJoint &j, ZkPart &, double v) { j.setRelaxationStiffness(0, v); }},
        {"setRelaxationDamping", [](TestJoint &j, ZkPart &, double v) { j.setRelaxationDamping(0, v); }},
        {"setRelaxationLoss", [](TestJoint &j, ZkPart &, double v) { j.setRelaxationLoss(0, v); }},
        {"setRelaxationMinMaxForce", [](TestJoint &j, ZkPart &, double v) { j.setRelaxationMinMaxForce(0, v, 5); }},
        {"setRelaxationMinMaxForce", [](TestJoint &j, ZkPart &, double v) { j.setRelaxationMinMaxForce(0, -5, v); }},
        // a part's automatic sleep (all four thresholds or none)
        {"setAutoSleepThreshold", [](TestJoint &, ZkPart &p, double v) { p.setAutoSleepThreshold(0.1, 0.1, v, 0.1, 5); }},
        {"KdtBodySetAutoDisableVelocityThreshold",
         [](TestJoint &, ZkPart &p, double v) { p.setAutoSleepLinearSpeedThreshold(v); }},
        {"KdtBodySetAutoDisableAccelerationThreshold",
         [](TestJoint &, ZkPart &p, double v) { p.setAutoSleepLinearAccelerationThreshold(v); }},
        {"KdtBodySetAutoDisableAngularVelocityThreshold",
         [](TestJoint &, ZkPart &p, double v) { p.setAutoSleepAngularSpeedThreshold(v); }},
        {"KdtBodySetAutoDisableAngularAccelerationThreshold",
         [](TestJoint &, ZkPart &p, double v) { p.setAutoSleepAngularAccelerationThreshold(v); }},
    };
    // Uses the size of the whole constraint union, not of one kind of record, so any byte of the
    // record that changes is caught.
    const size_t recordSize = static_cast<size_t>(getLokdConstraintUnionSize());
    for (const Setter &s : setters) {
        // 39 rows times 3 values gives 117 calls, and each one is checked on its own.
        for (double bad : {kNaN, kInf, -kInf}) {
            // The snapshots are retaken on each pass, so every call is compared with the state
            // just before it, not with the state before the first call.
            const std::vector<char> record = bytes(joint.getLokConstraint(), recordSize);
            const std::vector<char> body = bytes(part.getLokdBody(), sizeof(LokdBody));
            // Created inside the loop, so it holds only the reports from this one call.
            Capture capture;
            s.call(joint, part, bad);
            const std::string what = std::string(s.name) + "(" + std::to_string(bad) + ")";
            EXPECT_TRUE(bytes(joint.getLokConstraint(), recordSize) == record) << what << " changed the record";
            EXPECT_TRUE(bytes(part.getLokdBody(), sizeof(LokdBody)) == body) << what << " changed the body";
            // The call must produce exactly one warning in total, and that warning must both name
            // the setter and say "not finite"; a second warning or a missing phrase fails the
            // call.
            EXPECT_EQ(capture.warnings.size(), 1u) << what;
            EXPECT_EQ(Capture::count(capture.warnings, std::string(s.name) + ": "), 1) << what;
            EXPECT_EQ(Capture::count(capture.warnings, "not finite"), 1) << what;
            // The conditional keeps the message from indexing an empty vector when there are no
            // fatals.
            EXPECT_TRUE(capture.fatals.empty()) << what << ": " << (capture.fatals.empty() ? "" : capture.fatals[0]);
        }
    }
}

// Hosts write ±infinity for a force bound that bounds nothing: the bound
// becomes ±the largest double, which the solver already reads as unbounded.
// NaN bounds nothing either way and is refused with one warning, the record
// keeping every byte.
TEST_F(NonFiniteTest, ForceBoundsTakeInfinityAsUnboundedAndRefuseNaN)
{
    // ±infinity given as a force bound is expected to be stored as exactly ±this value, so exact
    // equality is used below.
    const double big = std::numeric_limits<double>::max();
    struct Bound {
        const char *name;
        std::function<void(TestJoint &, double)> set; // v is an upper bound (its negation a lower one)
        // Read the bound back after a set; the stop row uses the same getter for both because only
        // its upper bound is set.
        std::function<double(TestJoint &)> lower, upper;
        bool symmetric; // the setter sets -v and v
    };
    // The getter fills both sides through pointers; this lambda and the next each return one side
    // so that they fit the Bound signature.
    auto lockMin = [](TestJoint &j) { ZkReal a = 0, b = 0; j.getLockMinimumAndMaximumForce(0, &a, &b); return a; };
    auto lockMax = [](TestJoint &j) { ZkReal a = 0, b = 0; j.getLockMinimumAndMaximumForce(0, &a, &b); return b; };
    auto motorMin = [](TestJoint &j) { return j.getMotorMinimumForce(0); };
    auto motorMax = [](TestJoint &j) { return j.getMotorMaximumForce(0); };
    auto stopMax = [](TestJoint &j) { return j.getLimitMaximumForce(0, kUpper); };
    // Seven setters: one for a stop, three for the motor and three for the lock; every row except
    // the stop row also sets the lower bound to -v.
    const std::vector<Bound> bounds = {
        {"setLimitMaximumForce", [](TestJoint &j, double v) { j.setLimitMaximumForce(0, kUpper, v); }, stopMax, stopMax,
         false},
        {"setMotorParameters", [](TestJoint &j, double v) { j.setMotorParameters(0, 1, v, 0); }, motorMin, motorMax, true},
        {"setMotorMaximumForce", [](TestJoint &j, double v) { j.setMotorMaximumForce(0, v); }, motorMin, motorMax, true},
        {"setMotorMinimumAndMaximumForce", [](TestJoint &j, double v) { j.setMotorMinimumAndMaximumForce(0, -v, v); },
         motorMin, motorMax, true},
        {"setLockParameters", [](TestJoint &j, double v) { j.setLockParameters(0, 0.25, v, 1000, 3, 0); }, lockMin,
         lockMax, true},
        {"setLockMaximumForce", [](TestJoint &j, double v) { j.setLockMaximumForce(0, v); }, lockMin, lockMax, true},
        {"setLockMinimumAndMaximumForce", [](TestJoint &j, double v) { j.setLockMinimumAndMaximumForce(0, -v, v); },
         lockMin, lockMax, true},
    };
    const size_t recordSize = static_cast<size_t>(getLokdConstraintUnionSize());
    // A fresh joint for each row, so a bound made unbounded by an earlier row cannot carry into a
    // later one.
    for (const Bound &b : bounds) {
        TestJoint joint;
        ASSERT_NE(joint.getLokConstraint(), nullptr);
        // Finite motor and lock values, so the infinity step below visibly changes a configured
        // record.
        joint.setMotorParameters(0, 2.0, 40.0, 0.5);
        joint.setLockParameters(0, 0.25, 50.0, 1000.0, 3.0, 0.0);
        {
            Capture capture;
            // For the symmetric rows, -v passes -infinity as the lower bound, which must become
            // -big.
            b.set(joint, kInf);
            // An infinite force bound is accepted without any warning; the conditional avoids
            // indexing an empty vector.
            EXPECT_TRUE(capture.warnings.empty()) << b.name << ": " << (capture.warnings.empty() ? "" : capture.warnings[0]);
            EXPECT_EQ(b.upper(joint), big) << b.name;
            if (b.symmetric) {
                EXPECT_EQ(b.lower(joint), -big) << b.name;
            }
        }
        // -kNaN differs from kNaN only in its sign bit; both must be refused.
        for (double nan : {kNaN, -kNaN}) {
            // Taken after the infinity step, so the record already holds ±big, and a refused NaN
            // must leave those bounds in place.
            const std::vector<char> record = bytes(joint.getLokConstraint(), recordSize);
            Capture capture;
            b.set(joint, nan);
            EXPECT_TRUE(bytes(joint.getLokConstraint(), recordSize) == record) << b.name << " changed the record";
            EXPECT_EQ(capture.warnings.size(), 1u) << b.name;
            EXPECT_EQ(Capture::count(capture.warnings, std::string(b.name) + ": "), 1) << b.name;
            // Force-bound setters report "not a number" rather than the "not finite" of the other
            // setters, since infinity is valid here.
            EXPECT_EQ(Capture::count(capture.warnings, "not a number"), 1) << b.name;
        }
    }
    // One infinite side and one finite: the finite side stays as given.
    TestJoint joint;
    // Only the infinite lower side is mapped to -big; the finite upper side of 7.0 must be stored
    // as given.
    joint.setLockMinimumAndMaximumForce(0, -kInf, 7.0);
    ZkReal a = 0, c = 0;
    // Both outputs start at 0, so a getter that wrote nothing would fail the checks below.
    joint.getLockMinimumAndMaximumForce(0, &a, &c);
    EXPECT_EQ(a, -big);
    EXPECT_EQ(c, 7.0);
}

} // namespace test_nonfinite
