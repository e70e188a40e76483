/*
 * Stores a terrain's two horizontal axes and derives the up axis from them.
 */
#include "api/terrain/zkterrainparameters.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

void ZkTerrainParameters::setAxis(int first, int second)
{
    const bool valid = first != second && first >= 0 && first <= 2 && second >= 0 && second <= 2;
#ifdef ZK_DEBUG
    if (!valid)
        ZkWarning(0, "ZkTerrainParameters::setAxis wrong axis indices");
#endif
    mFirstAxis = first;
    mSecondAxis = second;
    // With valid indices the three sum to 3: axes 0 and 2 give up axis 1.
    if (valid)
        mUpAxis = 3 - first - second;
    else if (first == 0)
        mUpAxis = second == 1 ? 2 : 1;
    else if (first == 1)
        mUpAxis = second == 0 ? 2 : 0;
    else
        mUpAxis = second == 0 ? 1 : 0;
}

} // namespace Zk
