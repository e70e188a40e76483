#ifndef ZKTIREMODELPARAMSCHECK_H
#define ZKTIREMODELPARAMSCHECK_H

namespace Zk {

class ZkPressureSinkageParams;
class ZkShearingParams;
class ZkTireModelParams;

// The checks of the parameter sets that a contact material takes (the soft-
// terrain set's laws included): each returns the name of the first member that is not a
// finite number (an infinite stiffness or a NaN exponent gives forces without
// meaning, or silently none), or null when every member is finite. A set of a
// kind these checks do not know (a host's law) is not inspected: null.
const char *ZkTireModelParamsFirstNonFinite(const ZkTireModelParams &params);
const char *ZkPressureSinkageParamsFirstNonFinite(const ZkPressureSinkageParams &params);
const char *ZkShearingParamsFirstNonFinite(const ZkShearingParams &params);

} // namespace Zk

#endif
