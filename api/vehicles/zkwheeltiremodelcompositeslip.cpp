#include "api/vehicles/zktiremodelparamscompositeslip.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"

#include <cmath>

namespace Zk {

namespace {

const double kCompositeSlipPi = 3.141592653589793;
// Pound-force per newton as the model takes it (2.2 / 9.8).
const double kPoundsPerNewton = 0.22448979591836735;
// Feet to metres, for the aligning moment.
const double kMetresPerFoot = 0.3048;

} // namespace

// The composite slip model works in pound-force and inches. Longitudinal slip
// S and slip angle α combine into one composite slip σ; a saturation function
// f(σ) (slope 4/π at 0) scales the friction force μFz, which is shared between
// the two directions in proportion to the stiffnesses times the slips. The
// slip is kept short of 1, where S / (1 − S) would be infinite.
void ZkWheelTireModelSubscriber::useCompositeSlipModel()
{
    const ZkTireModelParamsCompositeSlip &p = *static_cast<const ZkTireModelParamsCompositeSlip *>(mTireParams);
    const double Fz = mLoad * kPoundsPerNewton;
    const double alpha = mSlipAngle, gamma = mCamber;
    const double limit = 1 - 1e-14;
    const double S = mSlip < -limit ? -limit : (mSlip > limit ? limit : mSlip);
    mPreviousTractionForce = 0;

    // Contact length from the rated load, the inflation pressure and the
    // tread width (the contact length factor enters multiplied by zero).
    const double ap = 0.0768 * std::sqrt(Fz * p.ratedLoad) / ((p.inflationPressure + 5) * p.treadWidth);
    const double ap2 = ap * ap;
    const double Ks = (2 / ap2) * (p.a1 * Fz + p.a0 - p.a1 * Fz * Fz / p.a2);
    const double Kc = (2 / ap2) * Fz * p.longitudinalStiffnessRatio;
    const double mu0 = (p.b1 * Fz * Fz + p.b3 * Fz + p.b4) * (p.surfaceFriction * 1.1765);

    const double ca = std::cos(alpha), sa = std::sin(alpha), ta = std::tan(alpha);
    const double r = std::sqrt(ca * ca * S * S + sa * sa);
    const double mu = (1 - p.frictionReduction * r) * mu0;
    const double Kcp = r * (Ks - Kc) + Kc;

    const double q = S / (1 - S);
    const double sigma = (kCompositeSlipPi * ap2 / (8 * mu0 * Fz)) * std::sqrt(Ks * Ks * ta * ta + Kc * Kc * q * q);
    const double s2 = sigma * sigma, s3 = s2 * sigma;
    const double f = (p.c1 * s3 + p.c2 * s2 + 1.2732395447351628 * sigma) / (p.c1 * s3 + p.c3 * s2 + p.c4 * sigma + 1);

    double Fy = 0, Fx = 0, Mz = 0;
    if (std::fabs(alpha) > 1e-10)
        Fy = ((ta * f * Ks) / std::sqrt(Ks * Ks * ta * ta + Kcp * Kcp * S * S) -
              (1 - f) * (p.a3 * Fz - p.a3 * Fz * Fz / p.a4) * gamma) *
             mu * Fz;
    if (std::fabs(S) > 1e-10)
        Fx = (S <= 0 ? -1.0 : 1.0) *
             std::fabs(mu * Fz * f * Kcp * S / std::sqrt(Kcp * Kcp * S * S + Ks * Ks * ta * ta));
    if (std::fabs(alpha) > 1e-10) {
        const double decay = 1 + p.aligningSaturation * s2;
        Mz = (0.5 * Ks - (s2 + 2) * p.aligningLongitudinalCoupling * Kcp * q) *
             (ta * ap2 * p.aligningStiffness * Fz / (decay * decay));
    }

    const double s = mRelativeVelocity[0] < 0 ? -1.0 : 1.0;
    mPreviousTractionForce = Fx * s / kPoundsPerNewton;
    mPreviousCorneringForce = Fy * (-1 / kPoundsPerNewton);
    mAligningMoment = Mz * (-1 / kPoundsPerNewton) * kMetresPerFoot;
}

} // namespace Zk
