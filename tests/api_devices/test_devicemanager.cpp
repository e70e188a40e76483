/*
 * Tests of the process-wide device manager, which ManagerTest resets before and after each test.
 * Scripted devices are added and removed by kind and either send inputs at once or replay scripts
 * when update polls them. Event and device subscribers registered through the manager are applied
 * to the devices it already holds and remembered for devices of that kind added later. Subscribers
 * can be removed by subscriber alone or by kind and key. The logs then show which registration
 * heard which event.
 */
#include <gtest/gtest.h>

#include <vector>

#include "devices_support.h"

namespace test_devicemanager {

using namespace Zk;
using namespace devices_support;
typedef EventLog::Call Call;

// Source number of every input the tests send and of every keyed registration.
const int S = 1;

TEST_F(ManagerTest, ADeviceAddedTwiceKeepsOneIndexAndOneSetOfSubscriptions)
{
    EventLog log;
    DeviceLog raw;
    // Registered before any device exists, by source and kind. A key by kind hears the code, and a
    // joystick reports a button as its number plus 16, so button 2 below arrives as event 18.
    manager.addSubscriber(&log, ZkDevice::kJoystick, S, Joystick::kButtonDown, 0);
    manager.addSubscriber(&raw, ZkDevice::kJoystick, S, Joystick::kButtonDown);
    ScriptedJoystick a, b;
    EXPECT_EQ(manager.addDevice(&a), 0);
    EXPECT_EQ(manager.addDevice(&b), 1);
    // Adding a registered device again returns its old index, and the single raw call shows its
    // subscriptions are not applied twice. A null device returns -1.
    EXPECT_EQ(manager.addDevice(&a), 0);
    EXPECT_EQ(manager.addDevice(nullptr), -1);
    a.send(S, Joystick::kButtonDown, 2, 1.0f);
    EXPECT_EQ(log.calls, (std::vector<Call>{{18, 1.0}}));
    EXPECT_EQ(raw.own.size(), 1u);

    // Removing index 0 moves the next device down; the count answers null.
    manager.removeDevice(&a);
    EXPECT_EQ(manager.getDevice(ZkDevice::kJoystick, 0), &b);
    EXPECT_EQ(manager.getDevice(ZkDevice::kJoystick, 1), nullptr);
    // ... and takes the manager's subscriptions off it.
    log.calls.clear();
    // False, because no subscriber of the removed device heard the input.
    EXPECT_FALSE(a.send(S, Joystick::kButtonDown, 2, 1.0f));
    EXPECT_TRUE(log.calls.empty());
    manager.removeDevice(&a); // not registered: nothing
    manager.removeDevice(nullptr);
    EXPECT_EQ(manager.getDevice(ZkDevice::kJoystick, 0), &b);
}

TEST_F(ManagerTest, ASubscriptionByKindReachesLaterDevicesOfThatKindOnly)
{
    EventLog joystickLog, keyboardLog;
    // Source -1 registrations made before any device exists. Each reaches only later devices of
    // the kind it was made for.
    manager.addSubscriber(&joystickLog, ZkDevice::kJoystick, -1, Joystick::kAxisMotion, 0);
    manager.addSubscriber(&keyboardLog, ZkDevice::kKeyboard, -1, Joystick::kAxisMotion, 0);
    ScriptedJoystick joystick;
    ScriptedKeyboard keyboard;
    manager.addDevice(&joystick);
    manager.addDevice(&keyboard);
    EXPECT_EQ(manager.getDevice(ZkDevice::kKeyboard, 0), &keyboard);
    joystick.send(S, Joystick::kAxisMotion, 2, 0.5f);
    // The joystick reports axis 2 to subscribers as 3, while the keyboard passes code 2 unchanged.
    EXPECT_EQ(joystickLog.calls, (std::vector<Call>{{3, 0.5}}));
    EXPECT_TRUE(keyboardLog.calls.empty());
    keyboard.send(S, Joystick::kAxisMotion, 2, 0.5f);
    EXPECT_EQ(keyboardLog.calls, (std::vector<Call>{{2, 0.5}}));
    EXPECT_EQ(joystickLog.calls.size(), 1u);
}

// Event registrations equal but for an event number of -1 are remembered
// once; device registrations are remembered as often as they are made.
TEST_F(ManagerTest, RegistrationsAreRememberedByTheirEqualityRules)
{
    ScriptedJoystick early;
    manager.addDevice(&early);
    EventLog log;
    // Event -1 and event 5 under one key (S, 16). A joystick's button 0 matches this key by code,
    // so the subscriber receives its own event numbers.
    manager.addSubscriber(&log, ZkDevice::kJoystick, S, 16, -1);
    manager.addSubscriber(&log, ZkDevice::kJoystick, S, 16, 5);
    DeviceLog raw;
    manager.addSubscriber(&raw, ZkDevice::kJoystick, S, 16);
    manager.addSubscriber(&raw, ZkDevice::kJoystick, S, 16);

    early.send(S, Joystick::kButtonDown, 0, 1.0f);
    // On a device present when the registrations were made, both are applied and heard in order.
    EXPECT_EQ(log.calls, (std::vector<Call>{{-1, 1.0}, {5, 1.0}}));
    EXPECT_EQ(raw.own.size(), 2u);

    ScriptedJoystick late;
    manager.addDevice(&late);
    log.calls.clear();
    raw.own.clear();
    late.send(S, Joystick::kButtonDown, 0, 1.0f);
    // A device added later gets only the -1 registration, because the one with 5 compared equal to
    // it. Both device registrations still reach it.
    EXPECT_EQ(log.calls, (std::vector<Call>{{-1, 1.0}}));
    EXPECT_EQ(raw.own.size(), 2u);

    // Removing by kind and key: from every device, and one remembered
    // registration (here by the wildcard rule: event 7 matches -1).
    manager.removeSubscriber(&log, ZkDevice::kJoystick, S, 16, 7);
    manager.removeSubscriber(&raw, ZkDevice::kJoystick, S, 16);
    ScriptedJoystick third;
    manager.addDevice(&third);
    log.calls.clear();
    raw.own.clear();
    // True, because the raw subscriber still has one remembered registration for new devices.
    EXPECT_TRUE(third.send(S, Joystick::kButtonDown, 0, 1.0f));
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(raw.own.size(), 1u);
    early.send(S, Joystick::kButtonDown, 0, 1.0f);
    // On the early device only the -1 registration went; the one with event 5 still hears.
    EXPECT_EQ(log.calls, (std::vector<Call>{{5, 1.0}}));
}

TEST_F(ManagerTest, RemovingASubscriberEverywhere)
{
    ScriptedJoystick joystick;
    ScriptedKeyboard keyboard;
    manager.addDevice(&joystick);
    manager.addDevice(&keyboard);
    EventLog log;
    DeviceLog raw;
    manager.addSubscriber(&log, ZkDevice::kJoystick, S, Joystick::kAxisMotion, 0);
    manager.addSubscriber(&log, ZkDevice::kKeyboard, S, 1, 0);
    manager.addSubscriber(&raw, ZkDevice::kKeyboard, S, 1);
    // Removing by subscriber alone clears it from every device and from the remembered
    // registrations. A null subscriber is ignored.
    manager.removeSubscriber(&log);
    manager.removeSubscriber(&raw);
    manager.removeSubscriber(static_cast<ZkEventSubscriber *>(nullptr));
    EXPECT_FALSE(joystick.send(S, Joystick::kAxisMotion, 0, 1.0f));
    EXPECT_FALSE(keyboard.send(S, 1, 0, 1.0f));
    ScriptedKeyboard later;
    manager.addDevice(&later);
    // A device added after the removal gets nothing from either subscriber.
    EXPECT_FALSE(later.send(S, 1, 0, 1.0f));
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(raw.own.empty());
}

TEST_F(ManagerTest, UpdatePollsJoysticksThenNavigationDevicesAndNothingAfterReset)
{
    ScriptedJoystick j0, j1;
    ScriptedNavigation nav;
    ScriptedKeyboard keyboard;
    // Each device reports its own source when polled.
    j0.script.frames = {{{10, 1, 0, 0.0f}}};
    j1.script.frames = {{{11, 1, 0, 0.0f}}};
    nav.script.frames = {{{12, 1, 0, 0.0f}}};
    keyboard.script.frames = {{{13, 1, 0, 0.0f}}};
    DeviceLog raw;
    manager.addDevice(&nav);
    manager.addDevice(&keyboard);
    manager.addDevice(&j0);
    manager.addDevice(&j1);
    // Keyed by any source and by kind 1, which every scripted input uses, once for each of the
    // three device kinds.
    for (ZkDevice::eDeviceType kind : {ZkDevice::kJoystick, ZkDevice::kNavigation3D, ZkDevice::kKeyboard})
        manager.addSubscriber(&raw, kind, -1, 1);
    manager.update();
    // Three calls, in the order j0, j1, then the navigation device, although it was added first.
    // The keyboard is never polled.
    ASSERT_EQ(raw.own.size(), 3u);
    EXPECT_EQ(raw.own[0].source, 10);
    EXPECT_EQ(raw.own[1].source, 11);
    EXPECT_EQ(raw.own[2].source, 12);
    EXPECT_EQ(keyboard.script.updates, 0);

    manager.reset();
    // After reset, update polls nothing: each count stays at one and no device of any kind is
    // listed.
    manager.update();
    EXPECT_EQ(j0.script.updates, 1);
    EXPECT_EQ(nav.script.updates, 1);
    for (ZkDevice::eDeviceType kind : {ZkDevice::kJoystick, ZkDevice::kNavigation3D, ZkDevice::kKeyboard})
        EXPECT_EQ(manager.getDevice(kind, 0), nullptr);
    // The devices keep what was applied to them.
    EXPECT_TRUE(j0.send(10, 1, 0, 0.0f));
}

// A device that takes itself out of the manager while it is polled, and adds
// another: the walk stays on the lists as they are.
TEST_F(ManagerTest, DevicesChangingTheManagerFromTheirUpdateAreSafe)
{
    // Removes itself from the manager and adds another joystick, both from inside its own update.
    struct SelfRemoving : ScriptedJoystick {
        ZkDevice *add = nullptr;
        void update() override
        {
            ScriptedJoystick::update();
            ZkDeviceManager::instance().removeDevice(this);
            ZkDeviceManager::instance().addDevice(add);
        }
    };
    SelfRemoving first;
    ScriptedJoystick second, third;
    first.add = &third;
    manager.addDevice(&first);
    manager.addDevice(&second);
    // First is polled once. Afterwards second has moved down to index 0 and third is appended at
    // index 1.
    manager.update();
    EXPECT_EQ(first.script.updates, 1);
    EXPECT_EQ(manager.getDevice(ZkDevice::kJoystick, 0), &second);
    EXPECT_EQ(manager.getDevice(ZkDevice::kJoystick, 1), &third);
    EXPECT_EQ(manager.getDevice(ZkDevice::kJoystick, 2), nullptr);
}

} // namespace test_devicemanager
