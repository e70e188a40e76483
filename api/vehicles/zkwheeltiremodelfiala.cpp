#include "api/vehicles/zktiremodelparamsfiala.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"

#include <cmath>

namespace Zk {

namespace {

double fialaSignOf(double x) { return x < 0 ? -1.0 : 1.0; }

} // namespace

// The Fiala model: a brush tire with one friction coefficient μ, the mean of
// the two given. Longitudinally the force grows as Cs·s until the contact
// patch starts sliding at |s| = μFz / (2Cs), then approaches μFz. Laterally
// the adhesion region shrinks with H = 1 − Cα|tan α| / (3μFz): the force is
// μFz(1 − H³) and the aligning moment, from the pneumatic trail, is
// 0.6 μFz L (1 − H) H³; past atan(3μFz / Cα) the whole patch slides.
void ZkWheelTireModelSubscriber::useFialaModel()
{
    const ZkTireModelParamsFiala &p = *static_cast<const ZkTireModelParamsFiala *>(mTireParams);
    const double mu = (p.frictionMax + p.frictionMin) / 2;
    const double Fz = mLoad, s = mSlip, alpha = mSlipAngle;
    const double Cs = p.longitudinalStiffness, Ca = p.corneringStiffness;
    const double muFz = mu * Fz;

    double Fx;
    if (std::fabs(s) < std::fabs(muFz / (2 * Cs)))
        Fx = Cs * s;
    else
        Fx = fialaSignOf(s) * (muFz - muFz * muFz / (4 * std::fabs(s) * Cs));
    mPreviousTractionForce = mRelativeVelocity[0] < 0 ? -Fx : Fx;

    if (std::fabs(alpha) < std::atan(3 * muFz / Ca)) {
        const double H = 1 - Ca * std::fabs(std::tan(alpha)) / (3 * muFz);
        const double H3 = H * H * H;
        mPreviousCorneringForce = -muFz * (1 - H3) * fialaSignOf(alpha);
        mAligningMoment = 0.6 * muFz * p.aligningLength * (1 - H) * H3 * fialaSignOf(alpha);
    } else {
        mPreviousCorneringForce = -muFz * fialaSignOf(alpha);
        mAligningMoment = 0;
    }
}

} // namespace Zk
