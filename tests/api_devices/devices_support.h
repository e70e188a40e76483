#ifndef TESTS_API_DEVICES_DEVICES_SUPPORT_H
#define TESTS_API_DEVICES_DEVICES_SUPPORT_H

// Scripted fake devices (the library reads no hardware: a device's update
// replays a script through notifySubscribers, as a host's device reports its
// input) and receivers that log what they hear.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "api/devices/zkdevice.h"
#include "api/devices/zkdevicehandler.h"
#include "api/devices/zkdevicemanager.h"
#include "api/devices/zkjoystick.h"
#include "api/devices/zkkeyboard.h"
#include "api/devices/zknavigation3d.h"
#include "api_constraints/constraint_fixture.h"

namespace devices_support {

// One input change as a host's device reports it.
struct Input {
    int source, kind, code;
    float value;
};

// The script of a device: one list of inputs per update, replayed in order;
// an update past the end reports nothing. Counts its updates.
struct Script {
    std::vector<std::vector<Input>> frames;
    size_t next = 0;
    int updates = 0;
    std::vector<bool> results; // notifySubscribers' answer per input

    template <typename Notify>
    void replay(Notify notify)
    {
        ++updates;
        if (next >= frames.size())
            return;
        const std::vector<Input> frame = frames[next++];
        for (const Input &in : frame)
            results.push_back(notify(in));
    }
};

template <typename Device>
class Scripted : public Device {
public:
    Script script;

    void update() override
    {
        script.replay([this](const Input &in) {
            return this->notifySubscribers(in.source, in.kind, in.code, in.value);
        });
    }
    // Reports one input at once, as the next update would.
    bool send(int source, int kind, int code, float value)
    {
        return this->notifySubscribers(source, kind, code, value);
    }
    // State the host's device writes.
    void setKey(int i, bool down) { this->mKeys[static_cast<size_t>(i)] = down; }
    void setTranslation(double x, double y, double z) { this->mTranslation = Zk::ZkVector3(x, y, z); }
};

typedef Scripted<Zk::Keyboard> ScriptedKeyboard;
typedef Scripted<Zk::Joystick> ScriptedJoystick;
typedef Scripted<Zk::Navigation3D> ScriptedNavigation;

// An event receiver that logs (event, value) and may run an action from its
// callback.
struct EventLog : Zk::ZkEventSubscriber {
    struct Call {
        int event;
        double value;
        bool operator==(const Call &o) const { return event == o.event && value == o.value; }
    };
    std::vector<Call> calls;
    std::function<void()> action;

    void notifyEvent(int event, double value) override
    {
        calls.push_back({event, value});
        if (action)
            action();
    }
};

inline std::ostream &operator<<(std::ostream &os, const EventLog::Call &c)
{
    return os << "(" << c.event << ", " << c.value << ")";
}

// A device receiver that logs (device, source, code, value) and a tag, into a
// log it may share with others.
struct DeviceLog : Zk::ZkDeviceSubscriber {
    struct Call {
        Zk::ZkDevice *device;
        int source, code;
        float value;
        int tag;
    };
    explicit DeviceLog(std::vector<Call> *shared = nullptr, int tag = 0) : log(shared ? shared : &own), tag(tag) {}
    void notify(Zk::ZkDevice *device, int source, int code, float value) override
    {
        log->push_back({device, source, code, value, tag});
    }
    std::vector<Call> own;
    std::vector<Call> *log;
    int tag;
};

// Every test starts and ends with an empty device manager (it is the
// process's one).
struct ManagerTest : ::testing::Test {
    Zk::ZkDeviceManager &manager = Zk::ZkDeviceManager::instance();
    void SetUp() override { manager.reset(); }
    void TearDown() override { manager.reset(); }
};

using constraint_fixture::Capture;

} // namespace devices_support

#endif
