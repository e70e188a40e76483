#ifndef ZKJOYSTICK_H
#define ZKJOYSTICK_H

#include "api/devices/zkdevice.h"
#include "api/foundation/zkarray.h"

namespace Zk {

// A joystick: 6 axes, 14 buttons and a hat. Its notifications give the kind
// and code fixed meanings (see notifySubscribers); subscribers see axis codes
// 0 to 5, button codes 16 to 29 and hat codes 64 to 72.
class Joystick : public ZkDevice {
public:
    enum { kAxisCount = 6, kButtonCount = 14 };
    // Kinds of joystick events.
    enum { kAxisMotion = 73, kHatMotion = 75, kButtonDown = 76, kButtonUp = 77 };
    // The code a button's subscribers see is its index + kButtonCodeOffset.
    enum { kButtonCodeOffset = 16 };
    // Hat codes: centred 72, then up 64, right 66, up-right 65, down 67,
    // down-right 68, left 71, up-left 70, down-left 69.

    Joystick();
    // Copies axes, buttons and hat; see ZkDevice for the subscriptions.
    Joystick(const Joystick &other);
    Joystick &operator=(const Joystick &other);
    ~Joystick() override;

    eDeviceType getType() const override { return kJoystick; }

    // The state first: kind 73 sets axis C to V, 75 sets the hat to C, 76
    // and 77 set button C pressed when V > 0 and released otherwise. Then the
    // base notification with the code subscribers see: C + 16 for buttons;
    // axes 2 and 3 exchanged; for the hat the value truncated toward zero
    // (0: 72, 1: 64, 2: 66, 3: 65, 4: 67, 6: 68, 8: 71, 9: 70, 12: 69, any
    // other value keeps C). Other kinds change nothing and keep C.
    // An axis event with C outside 0-5, or a button event with C outside
    // 0-13, warns "Joystick::notifySubscribers: Invalid axis index %d; event
    // ignored.\n" (or "... button index ...") and returns false: the joystick
    // has no such control, and its code would alias another control's.
    // A NaN value is refused as by the base device.
    bool notifySubscribers(int source, int kind, int code, float value) override;

    // Axis i (0-5); another index warns "Joystick::getAxis: Invalid axis
    // index %d \n" and returns 0.
    virtual double getAxis(int i) const;
    virtual const ZkArray<double> &getAxes() const { return mAxes; }
    // The button of subscriber code `code` (16-29); another code warns
    // "Joystick::getButton: Invalid button index %d \n" with code - 16 and
    // returns false.
    virtual bool getButton(int code) const;
    virtual const ZkArray<bool> &getButtons() const { return mButtons; }
    virtual int getHat() const { return mHat; }

protected:
    ZkArray<double> mAxes;
    ZkArray<bool> mButtons;
    int mHat = 72;
};

} // namespace Zk

#endif
