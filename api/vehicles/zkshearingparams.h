#ifndef ZKSHEARINGPARAMS_H
#define ZKSHEARINGPARAMS_H

#include "api/foundation/zkclasstype.h"
#include "api/foundation/zkmemory.h"

namespace Zk {

// Shearing laws of a soft soil: how the shear stress under a wheel grows with
// the shear displacement. Friction angles are in degrees, cohesions in
// kilopascals, shear deformation moduli in centimetres. Same conventions as
// the pressure-sinkage sets: the root names no law (assignment does nothing,
// clone null); each kind copies its own values and clones itself (null when
// memory runs out).
class ZkShearingParams {
    ZK_DECLARE_ROOT_CLASS_TYPE(ZkShearingParams, 364)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkShearingParams() = default;
    ZkShearingParams(const ZkShearingParams &) = default;
    ZkShearingParams &operator=(const ZkShearingParams &) { return *this; }
    virtual ~ZkShearingParams();

    virtual ZkShearingParams *clone() const;
};

// Exponential build-up of the shear stress to its Mohr-Coulomb maximum.
class ZkShearingParamsExponential : public ZkShearingParams {
    ZK_DECLARE_CLASS_TYPE(ZkShearingParamsExponential, 365, ZkShearingParams)

public:
    ZkShearingParamsExponential() = default;
    ZkShearingParamsExponential(const ZkShearingParamsExponential &) = default;
    ZkShearingParamsExponential &operator=(const ZkShearingParamsExponential &) = default;
    ~ZkShearingParamsExponential() override;
    ZkShearingParams *clone() const override;

    double frictionAngle = 31.5; // degrees
    double cohesion = 1.15;      // kPa
    double shearModulus = 1.15;  // cm
};

// A shear stress with a hump: a peak, then a fall towards a residual value.
class ZkShearingParamsHump : public ZkShearingParams {
    ZK_DECLARE_CLASS_TYPE(ZkShearingParamsHump, 366, ZkShearingParams)

public:
    ZkShearingParamsHump() = default;
    ZkShearingParamsHump(const ZkShearingParamsHump &) = default;
    ZkShearingParamsHump &operator=(const ZkShearingParamsHump &) = default;
    ~ZkShearingParamsHump() override;
    ZkShearingParams *clone() const override;

    double frictionAngle = 39.4;
    double cohesion = 2.2;
    double shearModulus = 6.1;
};

// Wong's law: a peak and a residual stress at residualRatio of the maximum.
class ZkShearingParamsWong : public ZkShearingParams {
    ZK_DECLARE_CLASS_TYPE(ZkShearingParamsWong, 367, ZkShearingParams)

public:
    ZkShearingParamsWong() = default;
    ZkShearingParamsWong(const ZkShearingParamsWong &) = default;
    ZkShearingParamsWong &operator=(const ZkShearingParamsWong &) = default;
    ~ZkShearingParamsWong() override;
    ZkShearingParams *clone() const override;

    double frictionAngle = 33.7;
    double cohesion = 3.3;
    double shearModulus = 9.3;
    double residualRatio = 0.835; // residual over maximum shear stress
};

// The lateral force build-up of a soft soil: a plain value. The lateral stress
// reaches forceCoefficient times the normal pressure, building up at
// slipAngleRate per radian of slip angle.
struct ZkLateralForceParams {
    double forceCoefficient = 1.5;
    double slipAngleRate = 0.2;
};

} // namespace Zk

#endif
