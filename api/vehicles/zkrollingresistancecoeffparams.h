#ifndef ZKROLLINGRESISTANCECOEFFPARAMS_H
#define ZKROLLINGRESISTANCECOEFFPARAMS_H

#include "api/foundation/zkmemory.h"
#include "api/foundation/zktable1d.h"

namespace Zk {

// How a wheel's rolling-resistance coefficient depends on its speed v (m/s)
// on a pair of materials: base + factor·v, base + factor·v², or a table of
// the coefficient against v. Copies copy all four members.
struct ZkRollingResistanceCoeffParams {
    ZK_DECLARE_MEMORY_OPERATORS

    enum RollingResistanceCoeffType {
        kRollingResistanceLinear = 0,      // base + speed factor·v
        kRollingResistanceQuadratic = 1,   // base + speed factor·v²
        kRollingResistanceTable = 2,       // coefficient table at v
    };

    int coeffType = kRollingResistanceQuadratic;
    double baseCoeff = 0;
    double speedFactor = 0;
    ZkTable1D coeffTable;
};

} // namespace Zk

#endif
