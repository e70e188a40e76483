#include "api/foundation/zkmessages.h"
#include "api/vehicles/zktiremodelparamscompositeslip.h"
#include "api/vehicles/zktiremodelparamsfiala.h"
#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"

#include <cmath>

namespace Zk {

// The tire force models. Their inputs are the per-contact fields the
// subscriber fills (load, slip, slip angle, camber); their outputs the traction
// (previous traction force field), the cornering force (previous cornering
// force field) and the aligning moment.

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
}

// The rigid-ground and soft-soil force laws are not in this build yet: they
// give no force, so the contacts of a tire wheel get no friction on the tire's
// axes and the soil resistance motor stays off.
void ZkWheelTireModelSubscriber::useMagicFormulaModel() {}
void ZkWheelTireModelSubscriber::useFialaModel() {}
void ZkWheelTireModelSubscriber::useCompositeSlipModel() {}
void ZkWheelTireModelSubscriber::calculateSoftTerrainTireForces(ZkContactMaterial *) {}

} // namespace Zk
