/*
 * Writes a table of Magic Formula tire forces to a file for a wheel carrying a given mass. It
 * checks the parameters and the mass, then opens the file through the dump helper. It builds a
 * scratch subscriber whose load is the mass times the gravity of the current universe, or 9.8 when
 * there is none. Each row sweeps the slip one step and records the traction force, the cornering
 * force and the aligning moment.
 */
#include "api/foundation/zkmessages.h"
#include "api/recording/dumpfilehelper.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"
#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"

#include <cmath>
#include <cstdio>

namespace Zk {

void ZkWheelTireModelSubscriber::dump(const ZkTireModelParamsMagicFormula *params, double massPerWheel,
                                      const char *fileName, double start, double end, double step)
{
    if (!params) {
        ZkWarning(0, "ZkWheelTireModelSubscriber::dump: no tire parameters; nothing written.\n");
        return;
    }
    if (!std::isfinite(massPerWheel)) {
        ZkWarning(0, "ZkWheelTireModelSubscriber::dump: the mass per wheel %g is not finite; nothing written.\n",
                  massPerWheel);
        return;
    }
    DumpFileHelper helper(fileName);
    // The helper has warned when the file could not be opened.
    FILE *file = static_cast<FILE *>(helper.getFilePtr());
    if (!file)
        return;

    // The scratch subscriber has no wheel and no motor; only the fields the force model reads are
    // set below.
    ZkWheelTireModelSubscriber scratch;
    scratch.mTireParams = params;
    // The gravity of the scene the tire is used in, when there is one.
    double g = 9.8;
    ZkFrame *frame = ZkFrame::currentInstance();
    if (ZkUniverse *universe = frame ? frame->getUniverse(0) : nullptr)
        g = universe->getGravity().length();
    // For example, 250 kg at g = 9.8 gives 2450 N, which the magic formula reads as 2.45 kN.
    const double weight = massPerWheel * g;
    scratch.mLoad = weight;

    std::fprintf(file, "------> Magic Formula Params <------\n\n");
    std::fprintf(file, "TC: Slip ( weight per wheel: %f )\n", weight);
    std::fprintf(file, "TG: magic formula , Tractive Force , Cornering Force , Alignment Moment \n");
    scratch.mCamber = 0;
    scratch.mPreviousTractionForce = scratch.mPreviousCorneringForce = scratch.mAligningMoment = 0;
    // Slip and slip angle advance together, so each row's value serves both as a slip fraction and
    // as an angle in radians.
    scratch.mSlip = scratch.mSlipAngle = start;
    // A step of 0 (or one that cannot move the slip) ends at 500 rows.
    for (int row = 0; row < 500 && scratch.mSlip <= end; ++row) {
        // Zeroes the three outputs for a load near 0 or for results that are not finite.
        scratch.calculateTireForces();
        std::fprintf(file, "%f, %f, %f, %f\n", scratch.mSlip, scratch.mPreviousTractionForce,
                     scratch.mPreviousCorneringForce, scratch.mAligningMoment);
        scratch.mSlip += step;
        scratch.mSlipAngle += step;
    }
}

} // namespace Zk
