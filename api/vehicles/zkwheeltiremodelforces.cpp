#include "api/foundation/zkmessages.h"
#include "api/vehicles/zktiremodelparamscompositeslip.h"
#include "api/vehicles/zktiremodelparamsfiala.h"
#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"

#include <cmath>

namespace Zk {

// The rigid-ground tire force models. Their inputs are the per-contact fields
// the subscriber fills (load, slip, slip angle, camber, the sign of the
// relative velocity's x component); their outputs the traction (previous
// traction force field), the cornering force (previous cornering force field)
// and the aligning moment. The models themselves are in
// zkwheeltiremodelmagicformula.cpp, zkwheeltiremodelfiala.cpp and
// zkwheeltiremodelcompositeslip.cpp.

void ZkWheelTireModelSubscriber::calculateTireForces()
{
    mPreviousTractionForce = mPreviousCorneringForce = mAligningMoment = 0;
    if (std::fabs(mLoad) < 1e-14)
        return;
    if (mTireParams && mTireParams->isOfExactClassType(ZkTireModelParamsMagicFormula::getStaticClassType()))
        useMagicFormulaModel();
    else if (mTireParams && mTireParams->isOfExactClassType(ZkTireModelParamsFiala::getStaticClassType()))
        useFialaModel();
    else if (mTireParams && mTireParams->isOfExactClassType(ZkTireModelParamsCompositeSlip::getStaticClassType()))
        useCompositeSlipModel();
#if defined(ZK_DEBUG)
    else
        ZkFatalError(0, "ZkWheelTireModelSubscriber::calculateTireForces: Invalid tire model type. \n");
#endif
    // Coefficients or inputs that are not numbers (or overflow) would become
    // friction limits and torques that are not numbers: no tire force instead.
    if (!std::isfinite(mPreviousTractionForce) || !std::isfinite(mPreviousCorneringForce) ||
        !std::isfinite(mAligningMoment)) {
        warnOnce(kWarnedTireForces, "ZkWheelTireModelSubscriber::calculateTireForces: the tire model gives forces "
                                    "that are not finite (check its parameters and the load); such contacts get no "
                                    "tire force.\n");
        mPreviousTractionForce = mPreviousCorneringForce = mAligningMoment = 0;
    }
}

} // namespace Zk
