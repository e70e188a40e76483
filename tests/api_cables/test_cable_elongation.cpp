// The elongation coordinate's three modes (locked at a velocity, motorized,
// free under a driver), the tension read from the constraint forces, and
// the refusals of bad requests.

#include <cmath>

#include "api/constraints/zkgearratio.h"
#include "api/constraints/zkspring.h"
#include "api_cables/cable_step_fixture.h"

namespace test_cable_elongation {

using cable_fixture::Capture;
using cable_step_fixture::CableRecipe;
using cable_step_fixture::StepScene;
using Zk::ZkConstraint;
using Zk::ZkVector3;

// The suite runs on the step fixture, whose make, step, first, cable and universe the tests below
// use.
typedef StepScene CableElongation;

// The info the cable logs when a velocity or motor request meets an active driver; the driver test
// counts it once per refused call.
const char *const kDriverRefusal = "Cable is connected to a driver part, elongation motor not allowed";

// A heavy drum beside the cable's start, turning about z.
Zk::ZkPart *addDrum(Zk::ZkUniverse *universe, double omega)
{
    // The drum sits at (0, 1, 0) and spins about z at omega; its mass of 1e6 matches the comment's
    // heavy drum.
    Zk::ZkPart *drum = new Zk::ZkPart(1e6);
    const double at[3] = {0, 1, 0}, w[3] = {0, 0, omega};
    drum->setPosition(at);
    universe->addEntity(drum);
    drum->setAngularVelocity(w);
    return drum;
}

// A motor request turns the first segment's coordinate motorized with its limits on; a velocity
// request turns it locked with the limits off.
TEST_F(CableElongation, VelocityLocksWithoutStopsMotorDrivesWithStops)
{
    make(CableRecipe());
    ZkConstraint *f = first();
    cable->setElongationMotor(0.2, -50, 50, 0);
    EXPECT_EQ(f->getControl(0), ZkConstraint::kControlMotorized);
    EXPECT_TRUE(f->getLimitsActive(0));
    EXPECT_DOUBLE_EQ(f->getMotorDesiredVelocity(0), 0.2);
    EXPECT_DOUBLE_EQ(f->getMotorMaximumForce(0), 50);

    // Three motor steps move the coordinate first, so the lock below is seen to start where the
    // motor left it rather than at the start.
    step(3);
    cable->setElongationVelocity(0.3);
    EXPECT_EQ(f->getControl(0), ZkConstraint::kControlLocked);
    EXPECT_FALSE(f->getLimitsActive(0));
    EXPECT_DOUBLE_EQ(f->getLockVelocity(0), 0.3);
    EXPECT_DOUBLE_EQ(cable->getElongationLockVelocity(), 0.3);
    // Locked from where the motor had taken it.
    EXPECT_NEAR(f->getLockPosition(0), f->getCoordinateCurrentPosition(0), 1e-12);

    // The same velocity again leaves the moving target where it is.
    step(2);
    // After two locked steps at 0.3 m/s the target has moved on; asking for the same velocity must
    // not pull it back to the current position.
    const double target = f->getLockPosition(0);
    cable->setElongationVelocity(0.3);
    EXPECT_DOUBLE_EQ(f->getLockPosition(0), target);
    EXPECT_DOUBLE_EQ(f->getLockVelocity(0), 0.3);
    EXPECT_EQ(f->getControl(0), ZkConstraint::kControlLocked);

    // resetVelocity clears both the constraint's lock velocity and the cable's stored one.
    cable->resetVelocity();
    EXPECT_DOUBLE_EQ(f->getLockVelocity(0), 0.0);
    EXPECT_DOUBLE_EQ(cable->getElongationLockVelocity(), 0.0);
}

TEST_F(CableElongation, TwoPartCableWithNothingPaidOutDoesNotReelIn)
{
    CableRecipe s;
    s.parts = 2;
    s.length = 0.3;
    make(s);
    // One millimetre paid out on a cable that already has only two parts: the reel-in request
    // leaves the lock velocity at 0.
    first()->setLockPosition(0, 0.001);
    cable->setElongationVelocity(-0.5);
    EXPECT_DOUBLE_EQ(first()->getLockVelocity(0), 0.0);
}

TEST_F(CableElongation, DriverFreesTheCoordinateAndRefusesOtherRequests)
{
    make(CableRecipe());
    Zk::ZkPart *drum = addDrum(universe, 0);
    Capture capture;
    // A ratio of 0.25 becomes a gear ratio of 4 (1 / 0.25), coupling the drum's turning (part 0,
    // angular) to the movement between cable parts 1 and 0 (parts 1 and 3, linear).
    cable->setElongationDriver(drum, nullptr, ZkVector3(0, 0, 1), true, 0.25);
    ASSERT_TRUE(cable->getElongationDriverActive());
    Zk::ZkGearRatio *g = cable->getElongationDriverGearRatio();
    EXPECT_DOUBLE_EQ(g->getGearRatio(), 4.0);
    EXPECT_EQ(g->getPart(0), drum);
    EXPECT_EQ(g->getPart(1), cable->getCablePart(0, 1));
    EXPECT_EQ(g->getPart(3), cable->getCablePart(0, 0));
    EXPECT_TRUE(g->getMotionAngular(0));
    EXPECT_FALSE(g->getMotionAngular(1));
    // The driver frees the coordinate so that only the gear moves it.
    EXPECT_EQ(first()->getControl(0), ZkConstraint::kControlFree);

    // Both requests are refused with the info above, so the coordinate stays free and the motor
    // velocity stays 0.
    cable->setElongationVelocity(1.0);
    cable->setElongationMotor(1.0, -10, 10, 0);
    EXPECT_EQ(Capture::count(capture.infos, kDriverRefusal), 2);
    EXPECT_EQ(first()->getControl(0), ZkConstraint::kControlFree);
    EXPECT_DOUBLE_EQ(cable->getElongationMotorVelocity(), 0.0);

    // A null driver lets go: the coordinate is locked again, at rest.
    cable->setElongationDriver(nullptr, nullptr, ZkVector3(0, 0, 1), true, 0.25);
    EXPECT_FALSE(cable->getElongationDriverActive());
    EXPECT_EQ(first()->getControl(0), ZkConstraint::kControlLocked);
    // The gear object outlives the release, so g can still be read; only its parts are cleared.
    EXPECT_EQ(g->getPart(0), nullptr);
}

TEST_F(CableElongation, BadDriverAndMotorRequestsChangeNothing)
{
    make(CableRecipe());
    Zk::ZkPart *drum = addDrum(universe, 0);
    const double nan = std::nan("");
    Capture capture;
    // Refused requests: a zero ratio, a NaN ratio and a zero axis each warn once and create no
    // gear.
    cable->setElongationDriver(drum, nullptr, ZkVector3(0, 0, 1), true, 0.0);
    cable->setElongationDriver(drum, nullptr, ZkVector3(0, 0, 1), true, nan);
    cable->setElongationDriver(drum, nullptr, ZkVector3(0, 0, 0), true, 1.0);
    EXPECT_EQ(cable->getElongationDriverGearRatio(), nullptr);
    EXPECT_EQ(Capture::count(capture.warnings, "ZkCable::setElongationDriver"), 3);

    // A NaN velocity, a motor whose lower bound 0 exceeds its upper bound -5, and a NaN motor
    // velocity add three warnings, six in all; the coordinate stays locked at rest.
    cable->setElongationVelocity(nan);
    cable->setElongationMotor(0.1, 0, -5, 0);
    cable->setElongationMotor(nan, -5, 5, 0);
    EXPECT_EQ(first()->getControl(0), ZkConstraint::kControlLocked);
    EXPECT_DOUBLE_EQ(first()->getLockVelocity(0), 0.0);
    EXPECT_EQ(capture.warnings.size(), 6u);
}

TEST_F(CableElongation, TensionReadsTheSegmentForceAndTheDrivenSegmentOne)
{
    CableRecipe s;
    s.parts = 5;
    s.length = 1.2;
    make(s);
    // Gravity along x, with the animated first part holding the cable, makes each segment carry
    // the parts beyond it, so segment 0 pulls harder than segment 3.
    universe->setGravity(9.81, 0, 0);
    cable->getCablePart(0, 0)->setControl(Zk::ZkEntity::kControlAnimated);
    step(20);
    // Five parts give four segments, indices 0 to 3; each tension is the absolute coordinate force
    // of that segment's constraint.
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(cable->getTension(i), std::fabs(cable->getCableConstraint(0, i)->getCoordinateForce(0)));
    EXPECT_GT(cable->getTension(0), cable->getTension(3));

    // Driven, segment 0 is free: its tension is segment 1's.
    Zk::ZkPart *drum = addDrum(universe, 0);
    cable->setElongationDriver(drum, nullptr, ZkVector3(0, 0, 1), true, 0.25);
    step(1);
    EXPECT_DOUBLE_EQ(cable->getTension(0), std::fabs(cable->getCableConstraint(0, 1)->getCoordinateForce(0)));

    // Outside the segments: refused, 0.
    Capture capture;
    // Index 4 is one past the last segment and -1 is below the first; both return 0 and report.
    EXPECT_EQ(cable->getTension(4), 0.0);
    EXPECT_EQ(cable->getTension(-1), 0.0);
    EXPECT_TRUE(capture.hasReport("ZkCableBase::getTension: segmentIndex is out of bounds."));
}

TEST_F(CableElongation, DrivenTwoPartCableReportsNoTension)
{
    CableRecipe s;
    s.parts = 2;
    s.length = 0.3;
    make(s);
    // With two parts the only segment is the free driven one and there is no segment 1 to read
    // instead, so the tension is 0 with a request for more parts.
    cable->setElongationDriver(addDrum(universe, 0), nullptr, ZkVector3(0, 0, 1), true, 0.25);
    Capture capture;
    EXPECT_EQ(cable->getTension(0), 0.0);
    EXPECT_TRUE(capture.has("Please use a minimum part count > 2 with elongation driver"));
}

TEST_F(CableElongation, DistanceJointFollowsTheModesAndTheRestLength)
{
    CableRecipe s;
    s.distanceJoint = true;
    make(s);
    ZkConstraint *j = cable->getDistanceJoint();
    ASSERT_NE(j, nullptr);
    ASSERT_TRUE(j->isOfExactClassType(Zk::ZkSpring::getStaticClassType()));
    EXPECT_EQ(j->getPart(0), cable->getCablePart(0, 0));
    EXPECT_EQ(j->getPart(1), cable->getCableLastPart(0));
    EXPECT_TRUE(j->getLimitsActive(0));
    const double rest = cable->getRestLength();
    // The joint is a spring from the first to the last part whose upper limit sits at the rest
    // length.
    EXPECT_NEAR(j->getLimitPosition(0, ZkConstraint::kLimitUpper), rest, 1e-12);
    // Stiffness and damping per unit length over the length.
    EXPECT_NEAR(j->getLimitStiffness(0, ZkConstraint::kLimitUpper),
                cable->getProperties()->getUnitElongationStiffness() / rest, 1e-9);

    // A scale of 3 triples the limit stiffness, unit elongation stiffness over rest length.
    cable->setDistanceJointStiffnessScale(3);
    EXPECT_NEAR(j->getLimitStiffness(0, ZkConstraint::kLimitUpper),
                3 * cable->getProperties()->getUnitElongationStiffness() / rest, 1e-9);

    // A motor switches the joint off, a velocity on again.
    cable->setElongationMotor(0.1, -10, 10, 0);
    EXPECT_FALSE(j->isEnabled());
    cable->setElongationVelocity(0.2);
    EXPECT_TRUE(j->isEnabled());
    // The upper limit moves at the lock velocity, so the joint follows the rest length as it pays
    // out.
    EXPECT_DOUBLE_EQ(j->getLimitVelocity(0, ZkConstraint::kLimitUpper), 0.2);

    Capture capture;
    // Zero and NaN lengths are refused with a warning each, leaving the limit at the rest length.
    cable->setDistanceJointLength(0);
    cable->setDistanceJointLength(std::nan(""));
    EXPECT_EQ(Capture::count(capture.warnings, "ZkCableBase::setDistanceJointLength"), 2);
    EXPECT_NEAR(j->getLimitPosition(0, ZkConstraint::kLimitUpper), cable->getRestLength(), 1e-12);

    // Disabling also detaches the joint's parts; substituting attaches new ones even while it
    // stays disabled.
    cable->enableDistanceJoint(false);
    EXPECT_FALSE(j->isEnabled());
    EXPECT_FALSE(cable->getDistanceJointEnabled());
    EXPECT_EQ(j->getPart(0), nullptr);
    cable->substituteDistanceJointParts(cable->getCablePart(0, 1), cable->getCablePart(0, 2));
    EXPECT_EQ(j->getPart(0), cable->getCablePart(0, 1));
}

TEST_F(CableElongation, SubstitutingWithoutAJointWarns)
{
    make(CableRecipe());
    Capture capture;
    // The default recipe builds no distance joint, so substituting only warns.
    cable->substituteDistanceJointParts(cable->getCablePart(0, 0), cable->getCablePart(0, 1));
    EXPECT_TRUE(capture.has("ZkCable::substituteDistanceJointParts: the distance joint doen't exist."));
}

} // namespace test_cable_elongation
