#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"

#include <cmath>

namespace Zk {

namespace {

const double kMagicFormulaPi = 3.141592653589793;

// One curve of the magic formula,
//   y = D sin(C atan((1 − E) B (x + Sh) + E atan(B (x + Sh)))) + Sv,
// with the stiffness factor B = BCD / (C D) from the slope BCD at the origin.
// A peak D of zero or a shape factor C of zero leaves no curve: the sine term
// then vanishes (its limit as C or D goes to zero with BCD fixed), where the
// quotient would give an infinite B and 0 × ∞ a NaN.
double curve(double x, double BCD, double C, double D, double E, double Sh, double Sv)
{
    if (C * D == 0)
        return Sv;
    const double B = BCD / (C * D);
    const double bx = B * (x + Sh);
    return D * std::sin(C * std::atan((1 - E) * bx + E * std::atan(bx))) + Sv;
}

} // namespace

// The load in kilonewtons, the slip in percent, the angles in degrees.
void ZkWheelTireModelSubscriber::useMagicFormulaModel()
{
    const ZkTireModelParamsMagicFormula &p = *static_cast<const ZkTireModelParamsMagicFormula *>(mTireParams);
    const double Fz = mLoad / 1000;
    const double kappa = mSlip * 100;
    const double alpha = mSlipAngle * 180 / kMagicFormulaPi;
    const double gamma = mCamber * 180 / kMagicFormulaPi;
    const double absGamma = std::fabs(gamma);
    // The load-dependent camber coefficient is not an input: it is written
    // back into the set for the load at hand.
    p.a11 = p.a111 * Fz + p.a112;

    const double Dx = Fz * (p.b1 * Fz + p.b2);
    const double Fx = curve(kappa, (p.b3 * Fz * Fz + p.b4 * Fz) * std::exp(-p.b5 * Fz), p.b0, Dx,
                            p.b6 * Fz * Fz + p.b7 * Fz + p.b8, p.b9 * Fz + p.b10, 0);

    const double Dy = Fz * (p.a1 * Fz + p.a2);
    const double Svy = p.a11 * gamma * Fz + p.a12 * Fz + p.a13;
    double Fy = curve(alpha, p.a3 * std::sin(2 * std::atan(Fz / p.a4)) * (1 - p.a5 * absGamma), p.a0, Dy,
                      p.a6 * Fz + p.a7, p.a8 * gamma + p.a9 * Fz + p.a10, Svy);

    const double Dz = Fz * (p.c1 * Fz + p.c2);
    const double Svz = (p.c14 * Fz * Fz + p.c15 * Fz) * gamma + p.c16 * Fz + p.c17;
    const double Mz = curve(alpha, (p.c3 * Fz * Fz + p.c4 * Fz) * (1 - p.c6 * absGamma) * std::exp(-p.c5 * Fz), p.c0,
                            Dz, (p.c7 * Fz * Fz + p.c8 * Fz + p.c9) * (1 - p.c10 * absGamma),
                            p.c11 * gamma + p.c12 * Fz + p.c13, Svz);

    // Friction ellipse: the longitudinal force uses up part of the grip, so
    // the lateral force is bounded by what is left of the lateral peak. Only
    // the lateral force is bounded. |Fx| ≤ |Dx| in exact arithmetic; rounding
    // at the peak must not take the root below zero.
    if (std::fabs(Dx) >= 1e-14) {
        const double r = Fx / Dx;
        const double left = 1 - r * r;
        const double limit = std::fabs(std::sqrt(left > 0 ? left : 0) * (Dy + Svy));
        if (std::fabs(Fy) > limit)
            Fy = Fy < 0 ? -limit : limit;
    }
    mPreviousTractionForce = mRelativeVelocity[0] < 0 ? -Fx : Fx;
    mPreviousCorneringForce = -Fy;
    mAligningMoment = -Mz;
}

} // namespace Zk
