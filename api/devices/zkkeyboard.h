#ifndef ZKKEYBOARD_H
#define ZKKEYBOARD_H

#include "api/devices/zkdevice.h"
#include "api/foundation/zkarray.h"

namespace Zk {

// A keyboard: 286 key states and a modifiers word, all kept by the host's
// derived device (the library gives keys, kinds and modifiers no meaning).
// Notifications are the base device's; they change no key state.
class Keyboard : public ZkDevice {
public:
    enum { kKeyCount = 286 };

    Keyboard();
    // Copies keys and modifiers; see ZkDevice for the subscriptions.
    Keyboard(const Keyboard &other);
    Keyboard &operator=(const Keyboard &other);
    ~Keyboard() override;

    eDeviceType getType() const override { return kKeyboard; }
    // State of key i (0 to 285). Another index warns "Keyboard::getKey:
    // Invalid key index %d \n" and returns false.
    virtual bool getKey(int i) const;
    virtual int getModifiers() const { return mModifiers; }

protected:
    ZkArray<bool> mKeys;
    int mModifiers = 0;
};

} // namespace Zk

#endif
