#include "api/devices/zkjoystick.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

// Slot of an index into an array, or -1; against the array's own size, so
// that an array memory could not give has no slots.
template <typename T>
long slot(const ZkArray<T> &array, long i)
{
    return i >= 0 && static_cast<unsigned long>(i) < array.size() ? i : -1;
}

// The hat's code from its value, truncated toward zero; -1 keeps the code.
int hatCode(float value)
{
    if (!(value > -1.0f && value < 13.0f)) // also NaN
        return -1;
    switch (static_cast<int>(value)) {
    case 0: return 72;
    case 1: return 64;
    case 2: return 66;
    case 3: return 65;
    case 4: return 67;
    case 6: return 68;
    case 8: return 71;
    case 9: return 70;
    case 12: return 69;
    default: return -1;
    }
}

} // namespace

Joystick::Joystick() : mAxes(kAxisCount, 0.0), mButtons(kButtonCount, false) {}

// Member by member, after the device's own copy.
Joystick::Joystick(const Joystick &other) = default;
Joystick &Joystick::operator=(const Joystick &other) = default;

Joystick::~Joystick() {}

bool Joystick::notifySubscribers(int source, int kind, int code, float value)
{
    if (value != value)
        return refuseNaN("Joystick::notifySubscribers");
    int seen = code;
    switch (kind) {
    case kAxisMotion: {
        const long i = slot(mAxes, code);
        if (i < 0) {
            ZkWarning(0, "Joystick::notifySubscribers: Invalid axis index %d; event ignored.\n", code);
            return false;
        }
        mAxes[static_cast<size_t>(i)] = value;
        // Subscribers see axes 2 and 3 exchanged.
        if (code == 2)
            seen = 3;
        else if (code == 3)
            seen = 2;
        break;
    }
    case kHatMotion: {
        mHat = code;
        const int h = hatCode(value);
        if (h >= 0)
            seen = h;
        break;
    }
    case kButtonDown:
    case kButtonUp: {
        const long i = slot(mButtons, code);
        if (i < 0) {
            ZkWarning(0, "Joystick::notifySubscribers: Invalid button index %d; event ignored.\n", code);
            return false;
        }
        mButtons[static_cast<size_t>(i)] = value > 0;
        seen = code + kButtonCodeOffset;
        break;
    }
    default:
        break;
    }
    return notifyTables(source, kind, seen, value);
}

double Joystick::getAxis(int i) const
{
    const long s = slot(mAxes, i);
    if (s < 0) {
        ZkWarning(0, "Joystick::getAxis: Invalid axis index %d \n", i);
        return 0.0;
    }
    return mAxes[static_cast<size_t>(s)];
}

bool Joystick::getButton(int code) const
{
    // 64-bit, so that code - 16 cannot overflow.
    const long i = static_cast<long>(code) - kButtonCodeOffset;
    const long s = slot(mButtons, i);
    if (s < 0) {
        ZkWarning(0, "Joystick::getButton: Invalid button index %ld \n", i);
        return false;
    }
    return mButtons[static_cast<size_t>(s)];
}

} // namespace Zk
