#include "api/collision/zkcontactmaterial.h"
#include "api/foundation/zkmessages.h"
#include "api/vehicles/zktiremodelparamssoftterrain.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"

#include <cmath>

namespace Zk {

// The soft-soil tire model. A wheel of radius R and width w sunk by z touches
// the soil along the arc from the exit angle θ2 (0, or behind the bottom for a
// Reece soil) to the entry angle θ1, with sin θ1 = c / R for the half chord
// c = sqrt(z (2R − z)). At rim angle θ the soil pushes with the normal
// pressure σ(θ) of its pressure-sinkage law and shears with τ(θ) of its
// shearing law; integrating their components over the arc (times R w) gives
// the wheel's vertical load, traction, motion resistance, lateral force,
// aligning moment and resistance torque. The rim is split into lugs (share ρ
// of the contact) and a carcass of radius R − h, which carries load only once
// it sinks itself (z > h).

namespace {

const double kSoftTerrainPi = 3.141592653589793;
// e as the Wong shearing law takes it.
const double kWongE = 2.718281828459;

double softTerrainSignOf(double x) { return x < 0 ? -1.0 : 1.0; }

const ZkTireModelParamsSoftTerrain *softTerrainOf(const ZkTireModelParams *params)
{
    if (!params || !params->isOfExactClassType(ZkTireModelParamsSoftTerrain::getStaticClassType()))
        return nullptr;
    return static_cast<const ZkTireModelParamsSoftTerrain *>(params);
}

} // namespace

void ZkWheelTireModelSubscriber::clearSoftTerrainForces()
{
    mPreviousTractionForce = mPreviousCorneringForce = mAligningMoment = 0;
    mMotionResistanceForce = mResistanceTorque = mSoilResistanceTorque = 0;
}

double ZkWheelTireModelSubscriber::intf(double lower, double upper, Integrand f)
{
    // A left-point sum of 30 equal steps: the upper end (the entry angle,
    // where the pressure falls to 0) is never evaluated.
    const double delta = (upper - lower) / 30;
    double sum = 0;
    for (int k = 0; k < 30; ++k)
        sum += (this->*f)(lower + (upper - lower) * k / 30) * delta;
    return sum;
}

void ZkWheelTireModelSubscriber::calculateSoftTerrainTireForces(ZkContactMaterial *contactMaterial)
{
    const ZkTireModelParamsSoftTerrain *p = softTerrainOf(mTireParams);
    if (!p || std::fabs(mLoad) < 1e-14 || std::fabs(mSinkage) < 1e-14) {
        clearSoftTerrainForces();
        return;
    }
    const double z = mSinkage, R = mWheelRadius, w = mWheelWidth;
    // Without an arc of contact (a sinkage outside (0, 2R), no radius or no
    // width) the chord, the contact width and the pressures would not be
    // numbers or be infinite.
    if (!(z > 0 && z < 2 * R) || !(w > 0)) {
        warnOnce(kWarnedSoilArc, "ZkWheelTireModelSubscriber::calculateSoftTerrainTireForces: the sinkage is not "
                                 "between 0 and the wheel's diameter, or the wheel has no width; such contacts get "
                                 "no tire force.\n");
        clearSoftTerrainForces();
        return;
    }
    const double h = p->getLugHeight();
    const double c = std::sqrt(z * (2 * R - z));
    mContactWidth = w < c ? w : c;
    if (std::fabs(h) >= 1e-14) {
        const double lug = p->getLugCarcassWidthRatio() * w;
        if (lug < mContactWidth)
            mContactWidth = lug;
    }
    mEntryAngle = std::asin(c / R);
    mCarcassRadius = R - h;
    mCarcassSinkage = z - h;
    const double zc = mCarcassSinkage, Rc = mCarcassRadius;
    const double cc = zc > 0 ? std::sqrt(zc * (2 * Rc - zc)) : 0;
    mCarcassEntryAngle = std::asin(cc / Rc);

    double exitAngle = 0;
    const ZkPressureSinkageParams *law = p->getPressureSinkageParams();
    if (law && law->isOfExactClassType(ZkPressureSinkageParamsReece::getStaticClassType())) {
        const double ratio = static_cast<const ZkPressureSinkageParamsReece *>(law)->exitRatio;
        exitAngle = -std::acos(1 - (1 - std::cos(mEntryAngle)) * ratio);
    }
    // The six integrals intf(θ2, θ1, f) of verticalLoad, tractionStress,
    // resistanceStress, lateralForce, aligningTorque and resistanceTorque,
    // summed in one pass: they share their 30 abscissae, so the pressure and
    // the shear at each are computed once instead of four and three times.
    // Each term and each running sum is the one intf would form, in the same
    // order, so the results are the same to the bit.
    const double lo = exitAngle, hi = mEntryAngle;
    const double delta = (hi - lo) / 30;
    const ZkLateralForceParams &lateral = p->getLateralForce();
    const double buildUp = 1 - std::exp(-lateral.slipAngleRate * std::fabs(mSlipAngle));
    const double side = softTerrainSignOf(mSlipAngle);
    double sumW = 0, sumTraction = 0, sumResistance = 0, sumLateral = 0, sumAligning = 0, sumTorque = 0;
    for (int k = 0; k < 30; ++k) {
        const double theta = lo + (hi - lo) * k / 30;
        const double sigma = normalPressure(theta), tau = shearStress(theta);
        const double cosine = std::cos(theta), sine = std::sin(theta);
        const double lateralStress = lateral.forceCoefficient * sigma * buildUp * side;
        sumW += (sigma * cosine + tau * sine) * delta;
        sumTraction += tau * cosine * delta;
        sumResistance += -sigma * sine * delta;
        sumLateral += lateralStress * delta;
        sumAligning += -lateralStress * R * sine * delta;
        sumTorque += tau * R * delta;
    }
    const double W = sumW * R * w;
    const double traction = std::fabs(sumTraction * R * w);
    const double resistance = std::fabs(sumResistance * R * w);
    const double cornering = std::fabs(sumLateral * R * w);
    const double aligning = sumAligning * R * w;
    const double torque = std::fabs(sumTorque) * R * w;
    const double soilTorque = torque - traction * R;

    // Laws that carry no load at this sinkage (or give no numbers: a negative
    // base under a fractional exponent, a zero shear modulus) would make the
    // contact infinitely soft or not a number.
    if (!(W > 0) || !std::isfinite(W) || !std::isfinite(traction) || !std::isfinite(resistance) ||
        !std::isfinite(cornering) || !std::isfinite(aligning) || !std::isfinite(torque) ||
        !std::isfinite(soilTorque)) {
        warnOnce(kWarnedSoilLoad, "ZkWheelTireModelSubscriber::calculateSoftTerrainTireForces: the soil laws give "
                                  "no finite, positive load at this sinkage (check the soil parameters); such "
                                  "contacts get no tire force.\n");
        clearSoftTerrainForces();
        return;
    }

    // The contact's normal stiffness 1 / k is the soil's load per unit sinkage
    // for the whole wheel. Each of a pair's n contacts already has the surface
    // 1 / n, which scales its stiffness, so together they carry W at this
    // sinkage whatever the number of contacts the pair test makes.
    const double k = z / W;
    if (contactMaterial) {
        contactMaterial->setCompliance(k);
        contactMaterial->setDamping((1 / k) * mNormalForceDampingRatio);
    }
    mPreviousTractionForce = traction;
    mMotionResistanceForce = resistance;
    mPreviousCorneringForce = cornering;
    mAligningMoment = aligning;
    mResistanceTorque = torque;
    mSoilResistanceTorque = soilTorque;
}

// Integrands, per unit R·w.

double ZkWheelTireModelSubscriber::verticalLoad(double theta)
{
    return normalPressure(theta) * std::cos(theta) + shearStress(theta) * std::sin(theta);
}

double ZkWheelTireModelSubscriber::tractionStress(double theta) { return shearStress(theta) * std::cos(theta); }

double ZkWheelTireModelSubscriber::resistanceStress(double theta) { return -normalPressure(theta) * std::sin(theta); }

// The lateral stress builds up with the slip angle towards forceCoefficient
// times the normal pressure.
double ZkWheelTireModelSubscriber::lateralForce(double theta)
{
    const ZkTireModelParamsSoftTerrain *p = softTerrainOf(mTireParams);
    if (!p)
        return 0;
    const ZkLateralForceParams &lateral = p->getLateralForce();
    return lateral.forceCoefficient * normalPressure(theta) *
           (1 - std::exp(-lateral.slipAngleRate * std::fabs(mSlipAngle))) * softTerrainSignOf(mSlipAngle);
}

double ZkWheelTireModelSubscriber::aligningTorque(double theta)
{
    return -lateralForce(theta) * mWheelRadius * std::sin(theta);
}

double ZkWheelTireModelSubscriber::resistanceTorque(double theta) { return shearStress(theta) * mWheelRadius; }

// Stresses.

double ZkWheelTireModelSubscriber::normalPressure(double theta)
{
    const ZkTireModelParamsSoftTerrain *p = softTerrainOf(mTireParams);
    const double rho = p ? p->getLugCarcassAreaRatio() : 1.0;
    double sigma = rho * normalPressureLug(theta);
    if (mCarcassSinkage > 0)
        sigma += (1 - rho) * normalPressureCarcass(theta);
    return sigma;
}

double ZkWheelTireModelSubscriber::normalPressureLug(double theta)
{
    return pressureAtSinkage(mSinkage - (1 - std::cos(theta)) * mWheelRadius, theta);
}

double ZkWheelTireModelSubscriber::normalPressureCarcass(double theta)
{
    if (theta > mCarcassEntryAngle)
        return 0;
    return pressureAtSinkage(mCarcassSinkage - (1 - std::cos(theta)) * mCarcassRadius, theta);
}

// The shear displacement of the rim point at θ since it entered at θ1: the
// arc it turned through less the distance the wheel moved, (1 − i) times the
// chord's horizontal share.
double ZkWheelTireModelSubscriber::shearStress(double theta)
{
    const ZkTireModelParamsSoftTerrain *p = softTerrainOf(mTireParams);
    const double rho = p ? p->getLugCarcassAreaRatio() : 1.0;
    const double j =
        ((mEntryAngle - theta) - (std::sin(mEntryAngle) - std::sin(theta)) * (1 - mSlip)) * mWheelRadius;
    double tau = rho * shearStressLug(theta, j);
    if (mCarcassSinkage > 0)
        tau += (1 - rho) * shearStressCarcass(theta, j);
    return tau;
}

double ZkWheelTireModelSubscriber::shearStressLug(double theta, double j)
{
    const ZkTireModelParamsSoftTerrain *p = softTerrainOf(mTireParams);
    mCurrentShearingParams = p ? p->getExternalShearingParams() : nullptr;
    return softTerrainSignOf(j) * shearAtPressure(normalPressureLug(theta), std::fabs(j));
}

// The carcass shears with the internal law: the shear at zero pressure (the
// cohesion's share) plus the pressure's share, which is the law's value.
double ZkWheelTireModelSubscriber::shearStressCarcass(double theta, double j)
{
    const ZkTireModelParamsSoftTerrain *p = softTerrainOf(mTireParams);
    mCurrentShearingParams = p ? p->getInternalShearingParams() : nullptr;
#if defined(ZK_DEBUG)
    const ZkShearingParams *law = mCurrentShearingParams;
    if (!law || !(law->isOfExactClassType(ZkShearingParamsExponential::getStaticClassType()) ||
                  law->isOfExactClassType(ZkShearingParamsHump::getStaticClassType()) ||
                  law->isOfExactClassType(ZkShearingParamsWong::getStaticClassType())))
        ZkFatalError(0, "ZkWheelTireModelSubscriber::shearStressCarcass: Invalid shearing type.\n");
#endif
    return softTerrainSignOf(j) * shearAtPressure(normalPressureCarcass(theta), std::fabs(j));
}

// Soil laws. Pressures and cohesions are given in kilopascals (× 1000 here),
// shear moduli and the snow sinkage limits in centimetres (× 0.01), friction
// angles in degrees; the wheel's lengths are metres.

double ZkWheelTireModelSubscriber::pressureAtSinkage(double sinkage, double theta) const
{
    const ZkTireModelParamsSoftTerrain *p = softTerrainOf(mTireParams);
    if (!p) {
#if defined(ZK_DEBUG)
        ZkFatalError(0, "ZkWheelTireModelSubscriber::pressureAtSinkage: tire model not of type soft terrain.\n");
#endif
        return 0;
    }
    const ZkPressureSinkageParams *law = p->getPressureSinkageParams();
    if (!law)
        return 0;
    const double b = mContactWidth, R = mWheelRadius, t1 = mEntryAngle;
    double z = sinkage;
    if (law->isOfExactClassType(ZkPressureSinkageParamsBekker::getStaticClassType())) {
        const ZkPressureSinkageParamsBekker &q = *static_cast<const ZkPressureSinkageParamsBekker *>(law);
        return (q.kc / b + q.kphi) * std::pow(z, q.n) * 1000;
    }
    if (law->isOfExactClassType(ZkPressureSinkageParamsWong::getStaticClassType())) {
        // Behind the angle of maximum pressure θm the pressure falls back as
        // the sinkage would at the angle mapped from [0, θm] onto [θ1, θm].
        const ZkPressureSinkageParamsWong &q = *static_cast<const ZkPressureSinkageParamsWong *>(law);
        const double tm = (q.c1 + q.c2 * std::fabs(mSlip)) * t1;
        if (theta < tm)
            z = R * (std::cos(t1 - (theta / tm) * (t1 - tm)) - std::cos(t1));
        return (q.kc / b + q.kphi) * std::pow(z, q.n) * 1000;
    }
    if (law->isOfExactClassType(ZkPressureSinkageParamsMuskeg::getStaticClassType())) {
        const ZkPressureSinkageParamsMuskeg &q = *static_cast<const ZkPressureSinkageParamsMuskeg *>(law);
        return (q.kp * z + 4 * q.mm * z * z / b) * 1000;
    }
    if (law->isOfExactClassType(ZkPressureSinkageParamsSnow::getStaticClassType())) {
        // The pressure would grow without bound at the sinkage limit: from
        // 0.999 of it on it continues along a steep line instead.
        const ZkPressureSinkageParamsSnow &q = *static_cast<const ZkPressureSinkageParamsSnow *>(law);
        const double r = z / (0.01 * q.zmax1 + 0.0001 * q.zmax2 / b);
        const double K = q.k1 + 100 * b * q.k2;
        if (r < 0.999)
            return -K * std::log(1 - r) * 1000;
        return (-K * std::log(1 - 0.999) + (r - 0.999) * 100000) * 1000;
    }
    if (law->isOfExactClassType(ZkPressureSinkageParamsReece::getStaticClassType())) {
        // As Wong's, with the rear region running from the exit angle θ2.
        const ZkPressureSinkageParamsReece &q = *static_cast<const ZkPressureSinkageParamsReece *>(law);
        const double tm = (q.c1 + q.c2 * std::fabs(mSlip)) * t1;
        const double t2 = -std::acos(1 - (1 - std::cos(t1)) * q.exitRatio);
        if (theta < tm)
            z = R * (std::cos(t1 - ((theta - t2) / (tm - t2)) * (t1 - tm)) - std::cos(t1));
        return std::pow(z / b, q.n) * (q.cohesion * q.kc + b * q.weightDensity * q.kphi) * 1000;
    }
    return 0;
}

double ZkWheelTireModelSubscriber::shearAtPressure(double pressure, double j) const
{
    const ZkShearingParams *law = mCurrentShearingParams;
    j = std::fabs(j);
    if (law && law->isOfExactClassType(ZkShearingParamsExponential::getStaticClassType())) {
        const ZkShearingParamsExponential &q = *static_cast<const ZkShearingParamsExponential *>(law);
        const double tmax = pressure * std::tan(q.frictionAngle * kSoftTerrainPi / 180) + 1000 * q.cohesion;
        return tmax * (1 - std::exp(-j / (0.01 * q.shearModulus)));
    }
    if (law && law->isOfExactClassType(ZkShearingParamsHump::getStaticClassType())) {
        // Peaks at j = K, then falls away.
        const ZkShearingParamsHump &q = *static_cast<const ZkShearingParamsHump *>(law);
        const double tmax = pressure * std::tan(q.frictionAngle * kSoftTerrainPi / 180) + 1000 * q.cohesion;
        const double K = 0.01 * q.shearModulus;
        return tmax * (j / K) * std::exp(1 - j / K);
    }
    if (law && law->isOfExactClassType(ZkShearingParamsWong::getStaticClassType())) {
        // A hump that settles at the residual share of the maximum.
        const ZkShearingParamsWong &q = *static_cast<const ZkShearingParamsWong *>(law);
        const double tmax = pressure * std::tan(q.frictionAngle * kSoftTerrainPi / 180) + 1000 * q.cohesion;
        const double K = 0.01 * q.shearModulus, kr = q.residualRatio;
        return tmax * (1 - std::exp(-j / K)) * kr * (1 + (1 / (kr * (1 - 1 / kWongE)) - 1) * std::exp(1 - j / K));
    }
#if defined(ZK_DEBUG)
    ZkFatalError(0, "ZkWheelTireModelSubscriber::shearAtPressure: Invalid shearing type.\n");
#endif
    return 0;
}

} // namespace Zk
