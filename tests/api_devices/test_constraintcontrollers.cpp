#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/constraints/zkhinge.h"
#include "api/devices/zkconstraintcontroller.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "devices_support.h"

namespace test_constraintcontrollers {

using namespace Zk;
using namespace devices_support;

const int S = 0; // the scripted joystick's source

// A 1 kg box turning on a hinge about the world's z axis (no gravity),
// driven by a scripted joystick that the device manager polls before each
// frame step: press(b, v) presses button b with value v, axis(a, v) moves
// axis a, then one frame runs.
struct Driven : ManagerTest {
    ZkFrame *frame = nullptr;
    ZkPart *wheel = nullptr;
    ZkHinge *hinge = nullptr;
    ScriptedJoystick joystick;

    void SetUp() override
    {
        ManagerTest::SetUp();
        ASSERT_EQ(ZkFrame::currentInstance(), nullptr);
        frame = ZkFrame::instance();
        frame->setTimeStep(0.01);
        ZkUniverse *universe = new ZkUniverse();
        frame->addUniverse(universe);
        universe->setGravity(0, 0, 0);
        wheel = new ZkPart(1);
        wheel->addGeometry(new ZkBox(1, 1, 0.2), nullptr, nullptr, 1);
        universe->addEntity(wheel);
        const ZkReal pivot[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
        hinge = new ZkHinge(wheel, nullptr, pivot, axis);
        universe->addConstraint(hinge);
        ASSERT_EQ(manager.addDevice(&joystick), 0);
    }
    void TearDown() override
    {
        ZkFrame::release();
        ManagerTest::TearDown();
    }

    void run(std::vector<Input> inputs)
    {
        joystick.script.frames.push_back(inputs);
        manager.update();
        frame->step();
    }
    void press(int button, float value) { run({{S, Joystick::kButtonDown, button, value}}); }
    void axis(int a, float value) { run({{S, Joystick::kAxisMotion, a, value}}); }
    // Buttons 0, 1 and 3 send events 0, 1 and 3, axis 0 event 2.
    void subscribe(ZkEventSubscriber *c)
    {
        manager.addSubscriber(c, ZkDevice::kJoystick, S, 16, 0);
        manager.addSubscriber(c, ZkDevice::kJoystick, S, 17, 1);
        manager.addSubscriber(c, ZkDevice::kJoystick, S, 19, 3);
        manager.addSubscriber(c, ZkDevice::kJoystick, S, 0, 2);
    }
    double velocity() const { return hinge->getCoordinateVelocity(0); }
    double spin() const
    {
        ZkReal w[3];
        wheel->getAngularVelocity(w);
        return w[2];
    }
};

TEST(ConstraintControllers, ClassIdsEndInTheReferenceCountsId)
{
    struct IdCase {
        int id;
        const ZkArray<int> &vector;
        std::vector<int> expected;
    };
    const IdCase cases[] = {
        {ZkConstraintController::getStaticClassType(), ZkConstraintController::getIDVector(), {268, 258}},
        {ZkMotorController::getStaticClassType(), ZkMotorController::getIDVector(), {269, 268, 258}},
        {ZkLockController::getStaticClassType(), ZkLockController::getIDVector(), {270, 268, 258}},
        {ZkLockVelocityController::getStaticClassType(), ZkLockVelocityController::getIDVector(), {271, 268, 258}},
        {ZkLimitMotorController::getStaticClassType(), ZkLimitMotorController::getIDVector(), {272, 268, 258}},
        {ZkMotorForceController::getStaticClassType(), ZkMotorForceController::getIDVector(), {409, 268, 258}},
    };
    for (const IdCase &c : cases) {
        EXPECT_EQ(c.id, c.expected[0]);
        EXPECT_EQ(std::vector<int>(c.vector.begin(), c.vector.end()), c.expected);
    }
    ZkLockController lock;
    const ZkConstraintController &base = lock;
    EXPECT_TRUE(base.isOfClassType(258));
    EXPECT_TRUE(base.isOfClassType(268));
    EXPECT_TRUE(base.isOfExactClassType(270));
    EXPECT_FALSE(base.isOfExactClassType(268));
    EXPECT_FALSE(base.isOfClassType(269));
}

// At 1 with step 0.5 in [0, 1]: event 0 stays at 1, event 1 gives 0.5, event
// 2 with 7 gives 1, event 3 gives 0; each time the limit's velocity follows.
TEST_F(Driven, LimitMotorDrivesTheStopVelocity)
{
    hinge->setLimitsActive(0, true);
    hinge->setLimitPositions(0, -1, 1);
    hinge->setLimitVelocity(0, ZkConstraint::kLimitUpper, 1);
    ZkLimitMotorController c;
    EXPECT_EQ(c.getLimit(), ZkConstraint::kLimitLower); // before the six-argument init
    c.init(hinge, 0.5, 0, 1, ZkConstraint::kLimitUpper, 0);
    EXPECT_EQ(c.getValue(), 1.0);
    subscribe(&c);
    const struct {
        std::function<void()> input;
        double expected;
    } table[] = {{[&] { press(0, 1); }, 1.0}, {[&] { press(1, 1); }, 0.5}, {[&] { axis(0, 7); }, 1.0},
                 {[&] { press(3, 1); }, 0.0}};
    for (const auto &row : table) {
        row.input();
        EXPECT_EQ(c.getValue(), row.expected);
        EXPECT_EQ(hinge->getLimitVelocity(0, ZkConstraint::kLimitUpper), row.expected);
        EXPECT_EQ(hinge->getLimitVelocity(0, ZkConstraint::kLimitLower), 0.0);
    }
    // The five-argument init keeps the limit.
    c.init(hinge, 1, 0, 2, 0);
    EXPECT_EQ(c.getLimit(), ZkConstraint::kLimitUpper);
}

// A force below 1e-7 locks where the coordinate is (or frees it); a force of
// -3 drives at the negative velocity with bounds (-3, 0).
TEST_F(Driven, MotorForceLocksNearZeroAndDrivesOneSided)
{
    for (bool lockAtZero : {true, false}) {
        SCOPED_TRACE(lockAtZero);
        ZkMotorForceController c(9, lockAtZero);
        c.init(hinge, 1, -2, 2, 0);
        EXPECT_EQ(c.getNegativeVelocity(), -2.0);
        EXPECT_EQ(c.getPositiveVelocity(), 2.0);
        subscribe(&c);
        const double start = hinge->getCoordinateCurrentPosition(0);
        axis(0, 5);
        for (int i = 0; i < 10; ++i)
            run({});
        EXPECT_NEAR(velocity(), 2.0, 2e-3);
        const double turned = hinge->getCoordinateCurrentPosition(0);
        EXPECT_GT(turned - start, 0.15);
        axis(0, 5e-8f);
        if (lockAtZero) {
            EXPECT_EQ(hinge->getControl(0), ZkConstraint::kControlLocked);
            // Locked where it stood when the event came (one step of 2 rad/s earlier).
            EXPECT_NEAR(hinge->getLockPosition(0), turned, 0.021);
        } else {
            EXPECT_EQ(hinge->getControl(0), ZkConstraint::kControlFree);
        }
        axis(0, -3);
        EXPECT_EQ(hinge->getControl(0), ZkConstraint::kControlMotorized);
        EXPECT_EQ(hinge->getMotorDesiredVelocity(0), -2.0);
        EXPECT_EQ(hinge->getMotorMinimumForce(0), -3.0);
        EXPECT_EQ(hinge->getMotorMaximumForce(0), 0.0);
        for (int i = 0; i < 100; ++i)
            run({});
        EXPECT_NEAR(velocity(), -2.0, 2e-3);
        manager.removeSubscriber(&c);
        hinge->setControl(0, ZkConstraint::kControlFree);
        wheel->resetDynamics(); // the next round starts at rest
    }
}

// With lock at zero and step 1: event 3 and event 2 with 0.5 lock where the
// coordinate is; event 2 with 1.5 drives at 1.5.
TEST_F(Driven, MotorLocksAtZeroAndDrivesTheValueAsVelocity)
{
    ZkMotorController c(50, true);
    c.init(hinge, 1, -10, 10, 0);
    subscribe(&c);
    axis(0, 1.5f);
    EXPECT_EQ(hinge->getControl(0), ZkConstraint::kControlMotorized);
    EXPECT_EQ(hinge->getMotorDesiredVelocity(0), 1.5);
    EXPECT_EQ(hinge->getMotorMaximumForce(0), 50.0);
    EXPECT_EQ(hinge->getMotorMinimumForce(0), -50.0);
    for (int i = 0; i < 20; ++i)
        run({});
    // Event 0 starts from the desired velocity: 2.5.
    press(0, 1);
    EXPECT_EQ(hinge->getMotorDesiredVelocity(0), 2.5);

    const double before = hinge->getCoordinateCurrentPosition(0);
    press(3, 1);
    EXPECT_EQ(hinge->getControl(0), ZkConstraint::kControlLocked);
    EXPECT_NEAR(hinge->getLockPosition(0), before, 0.03);
    for (int i = 0; i < 20; ++i)
        run({});
    EXPECT_NEAR(velocity(), 0.0, 1e-6);

    axis(0, 0.5f);
    EXPECT_EQ(hinge->getControl(0), ZkConstraint::kControlLocked);
    axis(0, -1.5f);
    EXPECT_EQ(hinge->getControl(0), ZkConstraint::kControlMotorized);
    EXPECT_EQ(hinge->getMotorDesiredVelocity(0), -1.5);
}

// A button drives a hinge motor: the wheel reaches the speed the button sets
// within 1 % (a motor of 50 N m accelerates the box's 0.087 kg m^2 in one
// step), and releasing the button locks it where it is.
TEST_F(Driven, AButtonDrivenHingeMotorReachesItsSpeed)
{
    ZkMotorController c(50, true);
    c.init(hinge, 1, -10, 10, 0);
    manager.addSubscriber(&c, ZkDevice::kJoystick, S, 20, 2); // button 4: set
    run({{S, Joystick::kButtonDown, 4, 3.0f}});
    EXPECT_TRUE(joystick.getButton(20));
    for (int i = 0; i < 30; ++i)
        run({});
    EXPECT_NEAR(velocity(), 3.0, 0.03);
    EXPECT_NEAR(std::fabs(spin()), 3.0, 0.03);
    run({{S, Joystick::kButtonUp, 4, 0.0f}});
    EXPECT_EQ(hinge->getControl(0), ZkConstraint::kControlLocked);
    for (int i = 0; i < 10; ++i)
        run({});
    EXPECT_NEAR(spin(), 0.0, 1e-6);
}

// A locked coordinate keeps its lock position when the lock-velocity
// controller takes it over; a free one is locked where it is.
TEST_F(Driven, LockVelocityKeepsALockedPosition)
{
    ZkLockVelocityController c(40);
    c.init(hinge, 1, -5, 5, 0);
    subscribe(&c);
    hinge->setLockPosition(0, 0.3);
    hinge->setControl(0, ZkConstraint::kControlLocked);
    axis(0, 0.2f);
    EXPECT_NEAR(hinge->getLockPosition(0), 0.3 + 0.2 * 0.01, 1e-9); // moved by the one step since (0.2f)
    EXPECT_NEAR(hinge->getLockVelocity(0), 0.2, 1e-7);
    ZkReal lo = 0, hi = 0;
    hinge->getLockMinimumAndMaximumForce(0, &lo, &hi);
    EXPECT_EQ(lo, -40.0);
    EXPECT_EQ(hi, 40.0);

    hinge->setControl(0, ZkConstraint::kControlFree);
    hinge->setLockPosition(0, 0.3);
    const double here = hinge->getCoordinateCurrentPosition(0);
    axis(0, 0.2f);
    EXPECT_NEAR(hinge->getLockPosition(0), here + 0.2 * 0.01, 1e-6);
    EXPECT_EQ(hinge->getControl(0), ZkConstraint::kControlLocked);
}

TEST_F(Driven, LockHoldsTheValueWithItsMaximumForce)
{
    ZkLockController c(25);
    hinge->setLockPosition(0, 0.4);
    c.init(hinge, 0.1, -1, 1, 0);
    EXPECT_EQ(c.getValue(), 0.4);
    subscribe(&c);
    press(0, 1);
    EXPECT_NEAR(hinge->getLockPosition(0), 0.5, 1e-12);
    EXPECT_EQ(hinge->getControl(0), ZkConstraint::kControlLocked);
    EXPECT_EQ(hinge->getLockMaximumForce(0), 25.0);
    for (int i = 0; i < 100; ++i)
        run({});
    EXPECT_NEAR(hinge->getCoordinateCurrentPosition(0), 0.5, 1e-3);
    // An event the rule does not know re-locks at the value.
    hinge->setControl(0, ZkConstraint::kControlFree);
    c.notifyEvent(9, 0);
    EXPECT_EQ(hinge->getControl(0), ZkConstraint::kControlLocked);
    EXPECT_NEAR(hinge->getLockPosition(0), 0.5, 1e-12);
}

// min 2 and max 1 are switched (the debug configuration reports it first).
TEST_F(Driven, InitWithMinAboveMaxClampsIntoTheSwitchedRange)
{
    ZkLimitMotorController c;
    Capture capture;
    c.init(hinge, 1, 2, 1, ZkConstraint::kLimitLower, 0);
#if defined(ZK_DEBUG)
    EXPECT_EQ(capture.fatals, (std::vector<std::string>{"ZkConstraintController::init: min value cannot be larger "
                                                        "than max value. Values are switched.\n"}));
#else
    EXPECT_TRUE(capture.fatals.empty());
#endif
    EXPECT_EQ(c.getMin(), 1.0);
    EXPECT_EQ(c.getMax(), 2.0);
    subscribe(&c);
    axis(0, 5);
    EXPECT_EQ(hinge->getLimitVelocity(0, ZkConstraint::kLimitLower), 2.0);
    axis(0, 0);
    EXPECT_EQ(hinge->getLimitVelocity(0, ZkConstraint::kLimitLower), 1.0);
}

// Before init there is no constraint: every controller warns and changes
// nothing. A NaN set value is ignored.
TEST(ConstraintControllers, EventsBeforeInitAndNaNValuesAreIgnored)
{
    ZkMotorForceController force(1, true);
    ZkMotorController motor(1, true);
    ZkLockController lock(1);
    ZkLockVelocityController lockVelocity(1);
    ZkLimitMotorController limit;
    const struct {
        ZkConstraintController *c;
        const char *name;
    } table[] = {{&force, "ZkMotorForceController"},
                 {&motor, "ZkMotorController"},
                 {&lock, "ZkLockController"},
                 {&lockVelocity, "ZkLockVelocityController"},
                 {&limit, "ZkLimitMotorController"}};
    for (const auto &row : table) {
        Capture capture;
        row.c->reset(0.25);
        for (int event = 0; event < 4; ++event)
            row.c->notifyEvent(event, 9);
        EXPECT_EQ(row.c->getValue(), 0.25);
        ASSERT_EQ(capture.warnings.size(), 4u);
        EXPECT_EQ(capture.warnings[0], std::string(row.name) + "::notifyEvent: no constraint; call init first. Event "
                                                               "ignored.\n");
    }
}

// A coordinate the hinge does not have: stored, and every event refused
// (the constraint would take the index for a fatal error in the debug
// configuration).
TEST_F(Driven, ACoordinateTheConstraintDoesNotHaveIsNeverDriven)
{
    ZkLockController lock(1);
    ZkLimitMotorController limit;
    Capture capture;
    lock.init(hinge, 1, -1, 1, 3);
    limit.init(hinge, 1, -1, 1, ZkConstraint::kLimitUpper, -1);
    EXPECT_EQ(lock.getCoordinate(), 3);
    EXPECT_EQ(lock.getValue(), 0.0);
    lock.notifyEvent(2, 0.5);
    limit.notifyEvent(0, 0);
    EXPECT_EQ(lock.getValue(), 0.0);
    EXPECT_EQ(hinge->getControl(0), ZkConstraint::kControlFree);
    EXPECT_EQ(capture.warnings,
              (std::vector<std::string>{"ZkLockController::notifyEvent: the constraint has no coordinate 3. Event "
                                        "ignored.\n",
                                        "ZkLimitMotorController::notifyEvent: the constraint has no coordinate -1. "
                                        "Event ignored.\n"}));
    EXPECT_TRUE(capture.fatals.empty());
}

TEST_F(Driven, NaNSetValuesAreIgnored)
{
    ZkLimitMotorController c;
    c.init(hinge, 1, -5, 5, ZkConstraint::kLimitLower, 0);
    c.notifyEvent(2, 1.5);
    Capture capture;
    c.notifyEvent(2, std::nan(""));
    EXPECT_EQ(c.getValue(), 1.5);
    EXPECT_EQ(hinge->getLimitVelocity(0, ZkConstraint::kLimitLower), 1.5);
    EXPECT_EQ(capture.warnings, (std::vector<std::string>{
                                    "ZkConstraintController::notifyEvent: the value is not a number; it is ignored.\n"}));
    // Infinite values are clamped into the range like any other.
    c.notifyEvent(2, HUGE_VAL);
    EXPECT_EQ(c.getValue(), 5.0);
}

} // namespace test_constraintcontrollers
