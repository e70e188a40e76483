/*
 * Tests that a ZkStateConstraint captured from a constraint puts its values back. The fixture
 * joins two unit boxes with a prismatic slider in the universe. Each test captures a state,
 * changes the constraint, then calls restore, restoreKinematic or restoreWithOptions and checks
 * the getters. The cases cover limit, lock, motor and offset values, spring, distance and winch
 * lengths, and reattaching a part re-created under the name of a deleted one. They also cover
 * restoring onto a constraint of another kind, null arguments, and reconnecting to a constraint by
 * its name.
 */
#include <gtest/gtest.h>

#include "api/constraints/zkhinge.h"
#include "api/constraints/zkprismatic.h"
#include "api/constraints/zkspring.h"
#include "api/constraints/zkwinch.h"
#include "api/recording/zkstateconstraint.h"
#include "recording_fixture.h"

namespace test_stateconstraint {

using namespace Zk;
using recording_fixture::Messages;
using recording_fixture::Scene;

// Shorthands for the limit-side argument of the slider's limit getters and setters.
const ZkConstraint::LimitEnum kLower = ZkConstraint::kLimitLower;
const ZkConstraint::LimitEnum kUpper = ZkConstraint::kLimitUpper;

struct StateConstraint : Scene {
    ZkPart *a = nullptr, *b = nullptr;
    ZkPrismatic *slider = nullptr;

    void SetUp() override
    {
        Scene::SetUp();
        a = box("a", 1, 0, 0, 0, false);
        b = box("b", 1, 2, 0, 0);
        universe->addEntity(a);
        universe->addEntity(b);
        const ZkReal p[3] = {1, 0, 0}, axis[3] = {1, 0, 0};
        // The slider runs along x and is anchored at (1,0,0), between a at x=0 and b at x=2.
        slider = new ZkPrismatic(a, b, p, axis);
        slider->setName("slider");
        universe->addConstraint(slider);
    }

    // Sets every limit and lock value of coordinate 0 and turns its limits on; the tests call it
    // once for the captured values and again to overwrite them.
    void setCoordinate(double lower, double upper, double lowerV, double upperV, double lock, double lockV)
    {
        slider->setLimitsActive(0, true);
        slider->setLimitPosition(0, kLower, lower);
        slider->setLimitPosition(0, kUpper, upper);
        slider->setLimitVelocity(0, kLower, lowerV);
        slider->setLimitVelocity(0, kUpper, upperV);
        slider->setLockPosition(0, lock);
        slider->setLockVelocity(0, lockV);
    }
};

TEST_F(StateConstraint, FullRestorePutsEveryCoordinateValueBackAndInactiveLimitsStayOff)
{
    // The captured values are all distinct, so each getter below can only pass by reading back its
    // own field.
    setCoordinate(-1, 2, 0.5, -0.25, 0.75, 0.1);
    // The 0.3 passed here is read back after the restore as the motor's desired velocity.
    slider->setMotorParameters(0, 0.3, 100, 0);
    slider->setControl(0, ZkConstraint::kControlMotorized);
    slider->setCoordinateOffset(0, 0.2);
    ZkStateConstraint state(slider);

    // Overwrites every captured value so that each check after the restore shows something came
    // back.
    setCoordinate(-3, 4, 0, 0, 0, 0);
    slider->setMotorDesiredVelocity(0, 0);
    slider->setControl(0, ZkConstraint::kControlFree);
    slider->setCoordinateOffset(0, 0);
    state.restore(false);
    EXPECT_TRUE(slider->getLimitsActive(0));
    EXPECT_EQ(slider->getLimitPosition(0, kLower), -1);
    EXPECT_EQ(slider->getLimitPosition(0, kUpper), 2);
    EXPECT_EQ(slider->getLimitVelocity(0, kLower), 0.5);
    EXPECT_EQ(slider->getLimitVelocity(0, kUpper), -0.25);
    EXPECT_EQ(slider->getControl(0), ZkConstraint::kControlMotorized);
    EXPECT_EQ(slider->getMotorDesiredVelocity(0), 0.3);
    EXPECT_EQ(slider->getLockPosition(0), 0.75);
    EXPECT_EQ(slider->getLockVelocity(0), 0.1);
    EXPECT_EQ(slider->getCoordinateOffset(0), 0.2);

    // With limits off at capture, the restore turns them off and leaves the present limit
    // positions as they are.
    slider->setLimitsActive(0, false);
    ZkStateConstraint off(slider);
    setCoordinate(-5, 5, 0, 0, 0, 0);
    off.restore(false);
    EXPECT_FALSE(slider->getLimitsActive(0));
    EXPECT_EQ(slider->getLimitPosition(0, kLower), -5); // values ignored
}

// Kinematically only what moves comes back: a limit or lock whose saved
// velocity is 0 keeps its present position; offsets always come back;
// control and the enable flag stay.
TEST_F(StateConstraint, KinematicRestoreMovesOnlyMovingLimitsAndLocks)
{
    // Lower limit and lock have velocity 0 and the upper limit 0.5, so a kinematic restore from
    // this state brings back only the upper limit.
    setCoordinate(-1, 2, 0, 0.5, 0.75, 0);
    slider->setCoordinateOffset(0, 0.2);
    ZkStateConstraint still(slider);
    // Same values, but the lock now has velocity 0.1, so this state also brings back the lock
    // position.
    setCoordinate(-1, 2, 0, 0.5, 0.75, 0.1);
    ZkStateConstraint moving(slider);

    // Lower -3 stays because its captured velocity is 0; upper 4 goes back to 2; lock 9 stays.
    setCoordinate(-3, 4, 0, 0, 9, 0);
    slider->setCoordinateOffset(0, 0);
    slider->setControl(0, ZkConstraint::kControlLocked);
    slider->enable(false);
    still.restoreKinematic(false);
    EXPECT_EQ(slider->getLimitPosition(0, kLower), -3);
    EXPECT_EQ(slider->getLimitPosition(0, kUpper), 2);
    EXPECT_EQ(slider->getLockPosition(0), 9);
    EXPECT_EQ(slider->getCoordinateOffset(0), 0.2);
    EXPECT_EQ(slider->getControl(0), ZkConstraint::kControlLocked);
    EXPECT_FALSE(slider->isEnabled());
    // Passing kStateKinematic acts as restoreKinematic, and the lock velocity of 0.1 brings the
    // lock back to 0.75.
    moving.restoreWithOptions(ZkAssemblyBase::kStateKinematic, false);
    EXPECT_EQ(slider->getLockPosition(0), 0.75);

    // A disabled constraint comes back disabled with the full restore.
    ZkStateConstraint disabled(slider);
    // Re-enabling first shows that the kinematic restore leaves the enable flag alone, while the
    // full restore disables it again.
    slider->enable(true);
    disabled.restoreKinematic(false);
    EXPECT_TRUE(slider->isEnabled());
    disabled.restore(false);
    EXPECT_FALSE(slider->isEnabled());
    // A root-position-only restore changes nothing on a constraint, not even the enable flag.
    moving.restoreWithOptions(ZkAssemblyBase::kStateRootPositionOnly, false); // nothing
    EXPECT_FALSE(slider->isEnabled());
}

// Lengths: the full restore puts back a spring's natural length and the
// distance of a distance joint or winch; the kinematic one only the winch's.
TEST_F(StateConstraint, LengthsOfSpringsDistanceJointsAndWinches)
{
    ZkPart *c = box("c", 1, 0, 3, 0);
    universe->addEntity(c);
    const ZkReal axis[3] = {0, 0, 1}, origin[3] = {0, 0, 0};
    // Spring natural length 1.5 and rope distance 2.5 are the values that the states should
    // report.
    ZkSpring *spring = new ZkSpring(a, b, 1.5, 100, 1);
    ZkDistanceJoint *rope = new ZkDistanceJoint(a, c, 2.5);
    ZkWinch *winch = new ZkWinch(a, b, c, 0.1, axis, origin, origin);
    for (ZkConstraint *k : {static_cast<ZkConstraint *>(spring), static_cast<ZkConstraint *>(rope),
                            static_cast<ZkConstraint *>(winch)})
        universe->addConstraint(k);
    // The winch's distance comes from its constructed geometry, so the test reads it instead of
    // passing one.
    const double winchLength = winch->getDistance();
    ZkStateConstraint ss(spring), sr(rope), sw(winch);
    EXPECT_EQ(ss.getLength(), 1.5);
    EXPECT_EQ(sr.getLength(), 2.5);
    EXPECT_EQ(sw.getLength(), winchLength);
    // A constraint with no length, such as the slider, reports -1.
    EXPECT_EQ(ZkStateConstraint(slider).getLength(), -1);

    auto change = [&] {
        spring->setNaturalLength(7);
        rope->setDistance(7);
        winch->setDistance(7);
    };
    change();
    // The kinematic restore brings back only the winch's length; the spring and the rope keep 7.
    for (const ZkStateConstraint *s : {&ss, &sr, &sw})
        s->restoreKinematic(false);
    EXPECT_EQ(spring->getNaturalLength(), 7);
    EXPECT_EQ(rope->getDistance(), 7);
    EXPECT_EQ(winch->getDistance(), winchLength);
    change();
    for (const ZkStateConstraint *s : {&ss, &sr, &sw})
        s->restore(false);
    EXPECT_EQ(spring->getNaturalLength(), 1.5);
    EXPECT_EQ(rope->getDistance(), 2.5);
    EXPECT_EQ(winch->getDistance(), winchLength);
}

// An attached part that was destroyed (the saved pointer is watched and
// cleared) and re-created under its name is found by name and attached again.
TEST_F(StateConstraint, ReCreatedPartIsFoundByNameAndAttachedAgain)
{
    ZkStateConstraint state(slider);
    // One attachment is recorded per part slot of the slider, a first and b second.
    ASSERT_EQ(state.getAttachments().size(), 2u);
    EXPECT_EQ(state.getAttachments()[1].part.get(), b);
    universe->removeEntity(b);
    // Deleting b clears both the watched pointer in the state and the slider's slot.
    delete b;
    EXPECT_EQ(state.getAttachments()[1].part.get(), nullptr);
    EXPECT_EQ(slider->getPart(1), nullptr);

    state.restore(false); // no part of that name yet: the slot stays empty
    EXPECT_EQ(slider->getPart(1), nullptr);
    // A new part named "b" is found by name on the next restore and put into the empty slot.
    ZkPart *again = box("b", 1, 2, 0, 0);
    universe->addEntity(again);
    state.restore(false);
    EXPECT_EQ(slider->getPart(1), again);
    EXPECT_EQ(slider->getPart(0), a);
    EXPECT_EQ(state.getAttachments()[1].part.get(), again);
}

// A state captured from another kind of constraint restores its values but
// leaves the attachments of a constraint with another slot count alone.
TEST_F(StateConstraint, StateOfAnotherKindLeavesTheAttachments)
{
    ZkPart *c = box("c", 1, 0, 3, 0);
    universe->addEntity(c);
    const ZkReal axis[3] = {0, 0, 1}, origin[3] = {0, 0, 0};
    ZkWinch *winch = new ZkWinch(a, b, c, 0.1, axis, origin, origin);
    universe->addConstraint(winch);
    slider->enable(false);
    ZkStateConstraint state(slider);
    // The winch has three part slots and the slider two, so its parts stay, while the disabled
    // flag still carries over.
    state.restoreState(winch, false);
    EXPECT_FALSE(winch->isEnabled());
    EXPECT_EQ(winch->getPart(0), a);
    EXPECT_EQ(winch->getPart(1), b);
    EXPECT_EQ(winch->getPart(2), c);
}

TEST_F(StateConstraint, NullArgumentsWarnAndReconnectionLooksInTheSavedAssembly)
{
    // Collects the warnings printed while it is alive, for the has() checks.
    Messages messages;
    ZkStateConstraint state(slider);
    state.restoreState(nullptr, false);
    EXPECT_TRUE(messages.has("ZkStateConstraint::restore : constraint is NULL"));
    state.restoreKinematicState(nullptr, false);
    EXPECT_TRUE(messages.has("ZkStateConstraint::restoreKinematic : constraint is NULL"));
    // The state keeps the name of the assembly it found the constraint in, here the root assembly.
    EXPECT_STREQ(state.getAssemblyName(), universe->getRootAssembly()->getName());

    universe->removeConstraint(slider);
    delete slider;
    slider = nullptr;
    messages.lines.clear();
    // No constraint named "slider" exists now, so reconnection only warns; after one is re-created
    // under that name, it binds to it.
    state.reconnectBaseObject();
    EXPECT_TRUE(messages.has("ZkStateConstraint::reconnectBaseObject : cannot find constraint named 'slider'"));
    const ZkReal p[3] = {1, 0, 0}, axis[3] = {1, 0, 0};
    ZkPrismatic *again = new ZkPrismatic(a, b, p, axis);
    again->setName("slider");
    universe->addConstraint(again);
    state.reconnectBaseObject();
    EXPECT_EQ(state.getBaseObject(), again);
}

} // namespace test_stateconstraint
