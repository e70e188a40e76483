/*
 * Tests of one device's dispatch through notifySubscribers, driven at once with send. An input
 * (source, kind, code, value) is looked up under several keys. Event subscribers receive either
 * the code or their own event number, plus the value; device subscribers receive the device,
 * source, code and value. The answer tells whether a counted key heard the input. Joysticks first
 * rewrite codes (buttons plus 16, axes 2 and 3 exchanged, hat codes from the value) and refuse
 * controls they lack or NaN values. Further tests cover range checks, keyboard keys, changes made
 * from callbacks, copies and DeviceHandler dispatch.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "devices_support.h"

namespace test_devices {

using namespace Zk;
using namespace devices_support;
typedef EventLog::Call Call;

const int S = 3; // the source number of the scripted devices

TEST(Device, NoSubscribersAndSourceWildcardAloneGiveFalse)
{
    ScriptedKeyboard keyboard;
    EXPECT_FALSE(keyboard.send(S, 10, 20, 1.0f));

    // (S, -1) hears every event of the source, but never counts as a hit.
    EventLog log;
    // Registered under the source wildcard (S, -1) with event number 99. It receives each code
    // instead of 99, and it does not hear an input from another source.
    keyboard.addSubscriber(&log, S, -1, 99);
    EXPECT_FALSE(keyboard.send(S, 10, 20, 1.5f));
    EXPECT_FALSE(keyboard.send(S, 11, 21, 2.5f));
    EXPECT_FALSE(keyboard.send(S + 1, 10, 20, 1.0f));
    EXPECT_EQ(log.calls, (std::vector<Call>{{20, 1.5}, {21, 2.5}}));
}

// Who hears an event (S, K, C, V) = (3, 10, 20, 0.5) under which key, with
// which event, and whether it counts: a key by kind hears the code, a key by
// code hears its own event number (7).
struct RouteCase {
    // Label shown by SCOPED_TRACE.
    const char *name;
    // Source and second key part passed to addSubscriber; the second part acts as a kind or as a
    // code.
    int first, second;
    // The input sent, always with the value 0.5.
    int source, kind, code;
    // Expected (event, value) calls in lookup order, followed by the expected answer of send.
    std::vector<Call> heard;
    bool result;
};

TEST(Device, EventSubscribersAreRoutedByKindAndByCode)
{
    const std::vector<RouteCase> cases = {
        {"source and kind", S, 10, S, 10, 20, {{20, 0.5}}, true},
        {"any source, kind", -1, 10, S, 10, 20, {{20, 0.5}}, true},
        {"source and code", S, 20, S, 10, 20, {{7, 0.5}}, true},
        {"any source, code", -1, 20, S, 10, 20, {{7, 0.5}}, true},
        {"another source", S + 1, 10, S, 10, 20, {}, false},
        {"another kind", S, 11, S, 10, 20, {}, false},
        // Keys that equal two looked-up keys are called once per lookup.
        {"source -1 makes (S, K) and (-1, K) one key", -1, 10, -1, 10, 20, {{20, 0.5}, {20, 0.5}}, true},
        {"kind -1 only meets the source wildcard", S, -1, S, -1, 20, {{20, 0.5}, {20, 0.5}}, false},
        {"code -1 never counts", -1, -1, S, 10, -1, {{7, 0.5}}, false},
    };
    for (const RouteCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedKeyboard keyboard;
        EventLog log;
        // A fresh keyboard for each case, so registrations never carry over. Event number 7
        // appears only for keys matched by code.
        keyboard.addSubscriber(&log, c.first, c.second, 7);
        EXPECT_EQ(keyboard.send(c.source, c.kind, c.code, 0.5f), c.result);
        EXPECT_EQ(log.calls, c.heard);
    }
}

TEST(Device, DeviceSubscribersHearSourceCodeAndValueInLookupOrder)
{
    ScriptedNavigation nav;
    std::vector<DeviceLog::Call> log;
    // Registered in reverse of the lookup order (S, K), (S, -1), (-1, K), (-1, C), (S, C).
    DeviceLog sc(&log, 5), anyC(&log, 4), anyK(&log, 3), sAny(&log, 2), sk(&log, 1);
    nav.addSubscriber(&sc, S, 20);
    nav.addSubscriber(&anyC, -1, 20);
    nav.addSubscriber(&anyK, -1, 10);
    nav.addSubscriber(&sAny, S, -1);
    nav.addSubscriber(&sk, S, 10);
    // True, and every subscriber gets the code 20, not the kind, with the value.
    EXPECT_TRUE(nav.send(S, 10, 20, 0.25f));
    ASSERT_EQ(log.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // Tags 1 to 5 show that the calls follow lookup order, not registration order.
        EXPECT_EQ(log[i].tag, i + 1);
        EXPECT_EQ(log[i].device, &nav);
        EXPECT_EQ(log[i].source, S);
        EXPECT_EQ(log[i].code, 20);
        EXPECT_EQ(log[i].value, 0.25f);
    }
    // Only the source wildcard: no hit.
    log.clear();
    nav.removeSubscriber(&sc);
    nav.removeSubscriber(&anyC);
    nav.removeSubscriber(&anyK);
    nav.removeSubscriber(&sk);
    // sAny still hears the input once, yet send returns false.
    EXPECT_FALSE(nav.send(S, 10, 20, 0.25f));
    EXPECT_EQ(log.size(), 1u);
}

TEST(Device, DoubleRegistrationIsCalledTwiceAndRemovedOnce)
{
    ScriptedKeyboard keyboard;
    EventLog log;
    keyboard.addSubscriber(&log, S, 10, 1);
    keyboard.addSubscriber(&log, S, 10, 2);
    keyboard.send(S, 10, 20, 1.0f);
    // Two registrations of one subscriber under one key give two calls.
    EXPECT_EQ(log.calls.size(), 2u);

    // The event number is not compared: the first registration goes.
    log.calls.clear();
    keyboard.removeSubscriber(&log, S, 10, 99);
    keyboard.send(S, 10, 20, 1.0f);
    // One call is left after removing one registration.
    EXPECT_EQ(log.calls.size(), 1u);
    // Under a key it is not registered with: nothing.
    keyboard.removeSubscriber(&log, S, 11, 1);
    // Removing by subscriber alone drops the remaining registration.
    keyboard.removeSubscriber(&log);
    log.calls.clear();
    EXPECT_FALSE(keyboard.send(S, 10, 20, 1.0f));
    EXPECT_TRUE(log.calls.empty());

    // By code: the registration's own event numbers, in order.
    keyboard.addSubscriber(&log, S, 20, 1);
    keyboard.addSubscriber(&log, S, 20, 2);
    keyboard.removeSubscriber(&log, S, 20, 2); // removes the first (event 1)
    keyboard.send(S, 10, 20, 1.0f);
    // The surviving registration is the one with event 2.
    EXPECT_EQ(log.calls, (std::vector<Call>{{2, 1.0}}));

    // Device subscribers the same way.
    DeviceLog d;
    keyboard.addSubscriber(&d, S, 10);
    keyboard.addSubscriber(&d, S, 10);
    keyboard.send(S, 10, 20, 1.0f);
    EXPECT_EQ(d.own.size(), 2u);
    keyboard.removeSubscriber(&d, S, 10);
    keyboard.send(S, 10, 20, 1.0f);
    // Two calls before the removal plus one after it: the removal took only one registration.
    EXPECT_EQ(d.own.size(), 3u);
}

TEST(Joystick, ButtonsAreReportedAsCodePlus16ForBothKinds)
{
    ScriptedJoystick joystick;
    EventLog byKind, byCode;
    joystick.addSubscriber(&byKind, -1, Joystick::kButtonDown, 0);
    // byKind hears button-downs from any source, reported as the code plus 16. byCode is keyed by
    // code 16, which is button 0, on source S only.
    joystick.addSubscriber(&byCode, S, 16, 0);
    EXPECT_TRUE(joystick.send(S, Joystick::kButtonDown, 0, 1.0f));
    EXPECT_TRUE(joystick.getButton(16));
    EXPECT_TRUE(joystick.send(7, Joystick::kButtonDown, 5, 1.0f));
    EXPECT_TRUE(joystick.getButton(21));
    EXPECT_TRUE(joystick.send(S, Joystick::kButtonUp, 0, 0.0f));
    EXPECT_FALSE(joystick.getButton(16));
    // byKind heard no button-up, since it is keyed by the button-down kind. byCode heard both the
    // down and the up of button 0 with its event 0, and did not hear button 5 from source 7.
    EXPECT_EQ(byKind.calls, (std::vector<Call>{{16, 1.0}, {21, 1.0}}));
    EXPECT_EQ(byCode.calls, (std::vector<Call>{{0, 1.0}, {0, 0.0}}));
    // getButton takes codes 16 to 29, and the state holds 14 buttons.
    EXPECT_EQ(joystick.getButtons().size(), 14u);
}

TEST(Joystick, AxesTwoAndThreeAreExchangedForSubscribersOnly)
{
    ScriptedJoystick joystick;
    EventLog log;
    joystick.addSubscriber(&log, S, Joystick::kAxisMotion, 0);
    joystick.send(S, Joystick::kAxisMotion, 2, 0.75f);
    joystick.send(S, Joystick::kAxisMotion, 3, -0.5f);
    joystick.send(S, Joystick::kAxisMotion, 5, 0.25f);
    EXPECT_EQ(joystick.getAxis(2), 0.75);
    EXPECT_EQ(joystick.getAxis(3), -0.5);
    EXPECT_EQ(joystick.getAxes()[5], 0.25);
    // The stored axes keep the sent index. Only the event numbers subscribers see for axes 2 and 3
    // are swapped, and axis 5 passes unchanged.
    EXPECT_EQ(log.calls, (std::vector<Call>{{3, 0.75}, {2, -0.5}, {5, 0.25}}));
}

TEST(Joystick, HatCodeComesFromTheTruncatedValueAndTheStoredHatFromTheCode)
{
    struct HatCase {
        float value;
        int code;
    };
    // Every hat input has code 11, which becomes the stored hat. The event comes from the value
    // truncated toward zero, so 0.0 and -0.5 both give 72. The values 5, 13, -1 and 1e30 give the
    // code 11 itself.
    const HatCase cases[] = {{0.0f, 72}, {-0.5f, 72}, {1.0f, 64}, {2.0f, 66}, {3.9f, 65}, {4.0f, 67},
                             {6.5f, 68}, {8.0f, 71},  {9.0f, 70}, {12.9f, 69}, {5.0f, 11}, {13.0f, 11},
                             {-1.0f, 11}, {1e30f, 11}};
    for (const HatCase &c : cases) {
        SCOPED_TRACE(c.value);
        ScriptedJoystick joystick;
        // A new joystick's hat reads 72.
        EXPECT_EQ(joystick.getHat(), 72);
        EventLog log;
        joystick.addSubscriber(&log, S, Joystick::kHatMotion, 0);
        joystick.send(S, Joystick::kHatMotion, 11, c.value);
        EXPECT_EQ(joystick.getHat(), 11);
        ASSERT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(log.calls[0].event, c.code);
    }
}

TEST(Joystick, AccessorsOutOfRangeWarnAndAnswerZero)
{
    ScriptedJoystick joystick;
    // Button 13 is code 29, the highest code getButton accepts.
    joystick.send(S, Joystick::kButtonDown, 13, 1.0f);
    Capture capture;
    // Code 15 is button index -1, below the range, so the warning names -1.
    EXPECT_FALSE(joystick.getButton(15));
    EXPECT_TRUE(joystick.getButton(29));
    EXPECT_FALSE(joystick.getButton(30));
    EXPECT_FALSE(joystick.getButton(-2147483647 - 1)); // code - 16 must not overflow
    // Valid axes run from 0 to 5.
    EXPECT_EQ(joystick.getAxis(6), 0.0);
    EXPECT_EQ(joystick.getAxis(-1), 0.0);
    EXPECT_EQ(capture.warnings,
              (std::vector<std::string>{"Joystick::getButton: Invalid button index -1 \n",
                                        "Joystick::getButton: Invalid button index 14 \n",
                                        "Joystick::getButton: Invalid button index -2147483664 \n",
                                        "Joystick::getAxis: Invalid axis index 6 \n",
                                        "Joystick::getAxis: Invalid axis index -1 \n"}));
}

// A joystick has no control for these codes, and passing them on would alias
// another control's code (button -16 would be axis 0, axis 64 the hat's up):
// the event is refused whole.
TEST(Joystick, EventsForControlsItDoesNotHaveAreRefused)
{
    struct BadCase {
        int kind, code;
        const char *warning;
    };
    const BadCase cases[] = {
        {Joystick::kAxisMotion, 6, "Joystick::notifySubscribers: Invalid axis index 6; event ignored.\n"},
        {Joystick::kAxisMotion, 64, "Joystick::notifySubscribers: Invalid axis index 64; event ignored.\n"},
        {Joystick::kAxisMotion, -1, "Joystick::notifySubscribers: Invalid axis index -1; event ignored.\n"},
        {Joystick::kButtonDown, 14, "Joystick::notifySubscribers: Invalid button index 14; event ignored.\n"},
        {Joystick::kButtonUp, -16, "Joystick::notifySubscribers: Invalid button index -16; event ignored.\n"},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.warning);
        ScriptedJoystick joystick;
        EventLog log;
        // Subscribed under the input's kind, under the source wildcard, and under the key (-1, 0),
        // which an aliased code 0 would match. None of them may hear the refused input.
        joystick.addSubscriber(&log, -1, c.kind, 0);
        joystick.addSubscriber(&log, S, -1, 0);
        joystick.addSubscriber(&log, -1, 0, 0);
        Capture capture;
        EXPECT_FALSE(joystick.send(S, c.kind, c.code, 1.0f));
        EXPECT_TRUE(log.calls.empty());
        EXPECT_EQ(capture.warnings, std::vector<std::string>{c.warning});
        // A refused input also leaves every axis and every button unchanged.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(joystick.getAxis(i), 0.0);
        for (bool b : joystick.getButtons())
            EXPECT_FALSE(b);
    }
    // Codes of kinds the joystick gives no meaning pass unchanged.
    ScriptedJoystick joystick;
    EventLog log;
    // Kind 99 is not one the joystick rewrites, so code 1000 reaches the subscriber as is.
    joystick.addSubscriber(&log, S, 99, 0);
    EXPECT_TRUE(joystick.send(S, 99, 1000, 1.0f));
    EXPECT_EQ(log.calls, (std::vector<Call>{{1000, 1.0}}));
}

TEST(Device, NaNValuesAreRefusedAndNullSubscribersIgnored)
{
    ScriptedJoystick joystick;
    ScriptedKeyboard keyboard;
    EventLog log;
    joystick.addSubscriber(&log, -1, Joystick::kAxisMotion, 0);
    keyboard.addSubscriber(&log, S, 10, 0);
    Capture capture;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The joystick refuses a NaN before storing its axis, and the base device refuses it for the
    // keyboard. Each warns once.
    EXPECT_FALSE(joystick.send(S, Joystick::kAxisMotion, 0, nan));
    EXPECT_FALSE(keyboard.send(S, 10, 0, nan));
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(joystick.getAxis(0), 0.0);
    EXPECT_EQ(capture.warnings,
              (std::vector<std::string>{"Joystick::notifySubscribers: the value is not a number; event ignored.\n",
                                        "ZkDevice::notifySubscribers: the value is not a number; event ignored.\n"}));

    // Null subscribers are neither added nor removed, and they add no warning. The valid
    // registration still answers true and the warning count stays at two.
    keyboard.addSubscriber(static_cast<ZkEventSubscriber *>(nullptr), S, 10, 0);
    keyboard.addSubscriber(static_cast<ZkDeviceSubscriber *>(nullptr), S, 10);
    keyboard.removeSubscriber(static_cast<ZkEventSubscriber *>(nullptr));
    keyboard.removeSubscriber(static_cast<ZkDeviceSubscriber *>(nullptr), S, 10);
    EXPECT_TRUE(keyboard.send(S, 10, 0, 1.0f));
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(capture.warnings.size(), 2u);
}

TEST(Keyboard, KeysOutsideItsArrayWarnAndAnswerFalse)
{
    ScriptedKeyboard keyboard;
    // setKey writes the key array directly, bypassing getKey's checks; 285 is the last index
    // getKey accepts.
    keyboard.setKey(285, true);
    keyboard.setKey(0, true);
    Capture capture;
    EXPECT_TRUE(keyboard.getKey(0));
    EXPECT_TRUE(keyboard.getKey(285));
    EXPECT_FALSE(keyboard.getKey(286));
    EXPECT_FALSE(keyboard.getKey(-1));
    EXPECT_EQ(keyboard.getModifiers(), 0);
    EXPECT_EQ(capture.warnings, (std::vector<std::string>{"Keyboard::getKey: Invalid key index 286 \n",
                                                          "Keyboard::getKey: Invalid key index -1 \n"}));
    // Notifications change no key state.
    keyboard.send(S, 1, 5, 1.0f);
    EXPECT_FALSE(keyboard.getKey(5));
}

// Changing the subscriptions of the notifying device is forbidden; should a
// subscriber do it, a removed subscriber is not called again, an added one
// from the next event, and the device says so.
TEST(Device, SubscribersChangingSubscriptionsFromTheirCallbackAreSafe)
{
    ScriptedJoystick joystick;
    EventLog first, second, added;
    joystick.addSubscriber(&first, S, Joystick::kButtonDown, 0);
    joystick.addSubscriber(&second, -1, Joystick::kButtonDown, 0);
    joystick.addSubscriber(&second, S, 16, 5);
    // During its first call, first removes both subscribers and then adds 40 registrations.
    first.action = [&] {
        joystick.removeSubscriber(&second);
        joystick.removeSubscriber(&first);
        for (int i = 0; i < 40; ++i) // enough to move the table's storage
            joystick.addSubscriber(&added, S, 16, i);
    };
    Capture capture;
    // Still true, because first heard the input before the removal.
    EXPECT_TRUE(joystick.send(S, Joystick::kButtonDown, 0, 1.0f));
    EXPECT_EQ(first.calls.size(), 1u);
    // second was removed before its turn came, and none of the added registrations hears this
    // input.
    EXPECT_TRUE(second.calls.empty());
    EXPECT_TRUE(added.calls.empty());
    // One warning per change: two removals and forty additions.
    EXPECT_EQ(capture.warnings.size(), 42u);
    EXPECT_NE(capture.warnings[0].find("ZkDevice::removeSubscriber: subscriptions changed while the device notifies"),
              std::string::npos);

    first.action = nullptr;
    // On the next input, first stays gone and second stays gone. All 40 added registrations are
    // called in order, the last with event 39.
    EXPECT_TRUE(joystick.send(S, Joystick::kButtonDown, 0, 1.0f));
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_TRUE(second.calls.empty());
    EXPECT_EQ(added.calls.size(), 40u);
    EXPECT_EQ(added.calls.back(), (Call{39, 1.0}));
}

TEST(Device, CopiesCopyTheStateButNeverTheSubscriptions)
{
    ScriptedJoystick joystick;
    EventLog log;
    // Registered under the full wildcard and also by source and kind.
    joystick.addSubscriber(&log, -1, -1, 0);
    joystick.addSubscriber(&log, S, Joystick::kAxisMotion, 0);
    joystick.send(S, Joystick::kAxisMotion, 1, 0.5f);
    joystick.send(S, Joystick::kButtonDown, 4, 1.0f);
    joystick.send(S, Joystick::kHatMotion, 9, 1.0f);
    log.calls.clear();

    ScriptedJoystick copy(joystick);
    EXPECT_EQ(copy.getAxis(1), 0.5);
    EXPECT_TRUE(copy.getButton(20));
    EXPECT_EQ(copy.getHat(), 9);
    // False, because the copy has no subscribers. It still stores axis 1 as 0.25, which the
    // assignment below carries over.
    EXPECT_FALSE(copy.send(S, Joystick::kAxisMotion, 1, 0.25f));
    EXPECT_TRUE(log.calls.empty());

    // Assignment takes the state and keeps the target's own subscriptions.
    ScriptedJoystick other;
    EventLog otherLog;
    other.addSubscriber(&otherLog, S, Joystick::kAxisMotion, 0);
    other = copy;
    EXPECT_EQ(other.getAxis(1), 0.25);
    // other's own axis subscription survived the assignment.
    EXPECT_TRUE(other.send(S, Joystick::kAxisMotion, 0, 1.0f));
    EXPECT_EQ(otherLog.calls.size(), 1u);
    EXPECT_TRUE(log.calls.empty());

    ScriptedKeyboard keyboard;
    keyboard.setKey(7, true);
    ScriptedKeyboard keyboardCopy(keyboard);
    EXPECT_TRUE(keyboardCopy.getKey(7));
    ScriptedNavigation nav;
    nav.setTranslation(1, 2, 3);
    ScriptedNavigation navCopy;
    navCopy = nav;
    EXPECT_EQ(navCopy.getTranslation()[2], 3.0);
    // Assigning a navigation device carries over the translation and keeps the type.
    EXPECT_EQ(navCopy.getType(), ZkDevice::kNavigation3D);
}

// Overrides update with an empty body, so only notify drives this handler.
struct TestHandler : DeviceHandler {
    void update() override {}
};

struct HandlerLog : DeviceHandlerSubscriber {
    std::vector<std::vector<int>> calls;
    void notify(int id, int source, int code, float value) override
    {
        // Records the id, source and code, and the value truncated to int.
        calls.push_back({id, source, code, static_cast<int>(value)});
    }
};

// A handler looks up (S, K), (-1, K), (S, C), (-1, C), and has no source
// wildcard.
TEST(DeviceHandler, DispatchesLikeADeviceWithoutTheSourceWildcard)
{
    TestHandler handler;
    HandlerLog h;
    EventLog byKind, byCode, sourceOnly;
    handler.addSubscriber(&h, S, 10);
    handler.addSubscriber(&h, -1, 20);
    handler.addSubscriber(&byKind, -1, 10, 0);
    handler.addSubscriber(&byCode, S, 20, 6);
    handler.addSubscriber(&sourceOnly, S, -1, 0);
    // notify takes an id, then the source, kind, code and value.
    EXPECT_TRUE(handler.notify(42, S, 10, 20, 2.0f));
    // h is called twice, once through (S, 10) by kind and once through (-1, 20) by code, each time
    // with the code 20. byKind hears the code, byCode hears its own event 6, and the source-only
    // key is never looked up.
    EXPECT_EQ(h.calls, (std::vector<std::vector<int>>{{42, S, 20, 2}, {42, S, 20, 2}}));
    EXPECT_EQ(byKind.calls, (std::vector<Call>{{20, 2.0}}));
    EXPECT_EQ(byCode.calls, (std::vector<Call>{{6, 2.0}}));
    EXPECT_TRUE(sourceOnly.calls.empty());

    handler.removeSubscriber(&h, S, 10);
    handler.removeSubscriber(&h, -1, 20);
    handler.removeSubscriber(&byKind);
    handler.removeSubscriber(&byCode, S, 20);
    // False once only the source-only registration is left; h's call count stays at two.
    EXPECT_FALSE(handler.notify(42, S, 10, 20, 2.0f));
    EXPECT_EQ(h.calls.size(), 2u);
}

} // namespace test_devices
