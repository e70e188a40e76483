#include "api/devices/zkkeyboard.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

Keyboard::Keyboard() : mKeys(kKeyCount, false) {}

// Member by member, after the device's own copy.
Keyboard::Keyboard(const Keyboard &other) = default;
Keyboard &Keyboard::operator=(const Keyboard &other) = default;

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
