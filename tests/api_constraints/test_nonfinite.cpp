// Values that are not finite (NaN, plus and minus infinity) given to the
// setters of coordinates (stops, motor, lock), equations (relaxation) and a
// part's automatic sleep: each is refused with exactly one warning, in both
// configurations, and the record behind it keeps every byte.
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

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::vector<char> bytes(const void *p, size_t n)
{
    const char *c = static_cast<const char *>(p);
    return std::vector<char>(c, c + n);
}

struct Setter {
    const char *name;
    std::function<void(TestJoint &, ZkPart &, double)> call;
};

const ZkConstraint::LimitEnum kLower = ZkConstraint::kLimitLower, kUpper = ZkConstraint::kLimitUpper;

} // namespace

struct NonFiniteTest : FrameTest {};

TEST_F(NonFiniteTest, SettersRefuseNaNAndInfinitiesWithOneWarningAndChangeNothing)
{
    TestJoint joint;
    ZkPart part(1.0);
    ASSERT_NE(joint.getLokConstraint(), nullptr);
    ASSERT_NE(part.getLokdBody(), nullptr);
    // Values a host would have set, so that a change would show.
    joint.setLowerLimit(0, -1.0, 0.1, 0.5, 300.0, 2.0);
    joint.setUpperLimit(0, 1.0, 0.1, 0.5, 300.0, 2.0);
    joint.setMotorParameters(0, 2.0, 40.0, 0.5);
    joint.setLockParameters(0, 0.25, 50.0, 1000.0, 3.0, 0.0);
    joint.setRelaxationParameters(0, 1000.0, 5.0, 0.01, true);
    joint.setRelaxationMinMaxForce(0, -4.0, 4.0);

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
        {"setLimitMaximumForce", [](TestJoint &j, ZkPart &, double v) { j.setLimitMaximumForce(0, kUpper, v); }},
        {"setLimitStiffness", [](TestJoint &j, ZkPart &, double v) { j.setLimitStiffness(0, kLower, v); }},
        {"setLimitDamping", [](TestJoint &j, ZkPart &, double v) { j.setLimitDamping(0, kLower, v); }},
        // motor (a hinge's motor velocity and force among them)
        {"setMotorParameters", [](TestJoint &j, ZkPart &, double v) { j.setMotorParameters(0, v, 10, 0); }},
        {"setMotorParameters", [](TestJoint &j, ZkPart &, double v) { j.setMotorParameters(0, 1, v, 0); }},
        {"setMotorParameters", [](TestJoint &j, ZkPart &, double v) { j.setMotorParameters(0, 1, 10, v); }},
        {"setMotorDesiredVelocity", [](TestJoint &j, ZkPart &, double v) { j.setMotorDesiredVelocity(0, v); }},
        {"setMotorMaximumForce", [](TestJoint &j, ZkPart &, double v) { j.setMotorMaximumForce(0, v); }},
        {"setMotorMinimumAndMaximumForce",
         [](TestJoint &j, ZkPart &, double v) { j.setMotorMinimumAndMaximumForce(0, v, 10); }},
        {"setMotorMinimumAndMaximumForce",
         [](TestJoint &j, ZkPart &, double v) { j.setMotorMinimumAndMaximumForce(0, -10, v); }},
        {"setMotorLoss", [](TestJoint &j, ZkPart &, double v) { j.setMotorLoss(0, v); }},
        // lock
        {"setLockParameters", [](TestJoint &j, ZkPart &, double v) { j.setLockParameters(0, v, 1, 1, 0, 0); }},
        {"setLockParameters", [](TestJoint &j, ZkPart &, double v) { j.setLockParameters(0, 0, 1, v, 0, 0); }},
        {"setLockPosition", [](TestJoint &j, ZkPart &, double v) { j.setLockPosition(0, v); }},
        {"setLockVelocity", [](TestJoint &j, ZkPart &, double v) { j.setLockVelocity(0, v); }},
        {"setLockMaximumForce", [](TestJoint &j, ZkPart &, double v) { j.setLockMaximumForce(0, v); }},
        {"setLockMinimumAndMaximumForce",
         [](TestJoint &j, ZkPart &, double v) { j.setLockMinimumAndMaximumForce(0, v, 1); }},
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
    const size_t recordSize = static_cast<size_t>(getLokdConstraintUnionSize());
    for (const Setter &s : setters) {
        for (double bad : {kNaN, kInf, -kInf}) {
            const std::vector<char> record = bytes(joint.getLokConstraint(), recordSize);
            const std::vector<char> body = bytes(part.getLokdBody(), sizeof(LokdBody));
            Capture capture;
            s.call(joint, part, bad);
            const std::string what = std::string(s.name) + "(" + std::to_string(bad) + ")";
            EXPECT_TRUE(bytes(joint.getLokConstraint(), recordSize) == record) << what << " changed the record";
            EXPECT_TRUE(bytes(part.getLokdBody(), sizeof(LokdBody)) == body) << what << " changed the body";
            EXPECT_EQ(capture.warnings.size(), 1u) << what;
            EXPECT_EQ(Capture::count(capture.warnings, std::string(s.name) + ": "), 1) << what;
            EXPECT_EQ(Capture::count(capture.warnings, "not finite"), 1) << what;
            EXPECT_TRUE(capture.fatals.empty()) << what << ": " << (capture.fatals.empty() ? "" : capture.fatals[0]);
        }
    }
}

} // namespace test_nonfinite
