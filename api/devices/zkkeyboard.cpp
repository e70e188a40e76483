#include "api/devices/zkkeyboard.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

Keyboard::Keyboard() : mKeys(kKeyCount, false) {}

Keyboard::Keyboard(const Keyboard &other) : ZkDevice(other), mKeys(other.mKeys), mModifiers(other.mModifiers) {}

Keyboard &Keyboard::operator=(const Keyboard &other)
{
    ZkDevice::operator=(other);
    mKeys = other.mKeys;
    mModifiers = other.mModifiers;
    return *this;
}

Keyboard::~Keyboard() {}

bool Keyboard::getKey(int i) const
{
    // Against the array's own size: an array that memory could not give
    // has no slots at all.
    if (i < 0 || static_cast<size_t>(i) >= mKeys.size()) {
        ZkWarning(0, "Keyboard::getKey: Invalid key index %d \n", i);
        return false;
    }
    return mKeys[static_cast<size_t>(i)];
}

} // namespace Zk
