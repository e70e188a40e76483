#include "api/foundation/zkvector3.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

void ZkVector3::reportCrossAliasing()
{
    ZkFatalError(0, "ZkVector3::cross: can't use this as a parameter\n");
}

void ZkVector3::computeOrthogonalAxes(ZkVector3 &a, ZkVector3 &b) const
{
    const ZkReal x = mV[0], y = mV[1], z = mV[2];
    ZkVector3 first;
    // hypot rather than √(·² + ·²): the squares of a tiny vector underflow to 0.
    if (std::fabs(y) < std::fabs(x) + std::fabs(z)) {
        const ZkReal s = std::hypot(x, z);
        first.set(z / s, 0.0, -x / s);
    } else {
        const ZkReal s = std::hypot(y, z);
        if (s == 0.0) { // only the zero vector reaches here
            a.set(0.0, 0.0, 1.0);
            b.set(1.0, 0.0, 0.0);
            return;
        }
        first.set(0.0, -z / s, y / s);
    }
    ZkVector3 second;
    second.cross(*this, first);
    a = first;
    b = second;
}

} // namespace Zk
