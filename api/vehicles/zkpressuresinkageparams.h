#ifndef ZKPRESSURESINKAGEPARAMS_H
#define ZKPRESSURESINKAGEPARAMS_H

#include "api/foundation/zkclasstype.h"
#include "api/foundation/zkmemory.h"

namespace Zk {

// Pressure-sinkage laws of a soft soil: how the normal pressure under a wheel
// grows with its sinkage. The kind of the object a soft-terrain tire set holds
// selects the law; its public fields are the law's coefficients. Pressures and
// cohesions are in kilopascals, the soil lengths in centimetres, angles in
// degrees; the soft-soil model converts them.
//
// The root names no law and holds nothing: its assignment does nothing and its
// clone is null. Every kind copies and assigns its own values; clone gives a
// new object of the same kind, owned by the caller (null when memory runs
// out). There is no equality: the soft-terrain set compares kind by kind.
class ZkPressureSinkageParams {
    ZK_DECLARE_ROOT_CLASS_TYPE(ZkPressureSinkageParams, 360)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkPressureSinkageParams() = default;
    ZkPressureSinkageParams(const ZkPressureSinkageParams &) = default;
    ZkPressureSinkageParams &operator=(const ZkPressureSinkageParams &) { return *this; }
    virtual ~ZkPressureSinkageParams();

    virtual ZkPressureSinkageParams *clone() const;
};

// Bekker: p = (kc / b + kphi) · z^n, b the contact width, z the sinkage.
class ZkPressureSinkageParamsBekker : public ZkPressureSinkageParams {
    ZK_DECLARE_CLASS_TYPE(ZkPressureSinkageParamsBekker, 361, ZkPressureSinkageParams)

public:
    ZkPressureSinkageParamsBekker() = default;
    ZkPressureSinkageParamsBekker(const ZkPressureSinkageParamsBekker &) = default;
    ZkPressureSinkageParamsBekker &operator=(const ZkPressureSinkageParamsBekker &) = default;
    ~ZkPressureSinkageParamsBekker() override;
    ZkPressureSinkageParams *clone() const override;

    double kc = 5.7;     // modulus divided by the contact width
    double kphi = 2293.0; // modulus
    double n = 1.0;      // sinkage exponent
};

// Muskeg: a pressure linear plus quadratic in the sinkage.
class ZkPressureSinkageParamsMuskeg : public ZkPressureSinkageParams {
    ZK_DECLARE_CLASS_TYPE(ZkPressureSinkageParamsMuskeg, 362, ZkPressureSinkageParams)

public:
    ZkPressureSinkageParamsMuskeg() = default;
    ZkPressureSinkageParamsMuskeg(const ZkPressureSinkageParamsMuskeg &) = default;
    ZkPressureSinkageParamsMuskeg &operator=(const ZkPressureSinkageParamsMuskeg &) = default;
    ~ZkPressureSinkageParamsMuskeg() override;
    ZkPressureSinkageParams *clone() const override;

    double kp = 954.0; // term linear in the sinkage
    double mm = 99.0;  // term quadratic in the sinkage
};

// Snow: a pressure that saturates at a sinkage limit.
class ZkPressureSinkageParamsSnow : public ZkPressureSinkageParams {
    ZK_DECLARE_CLASS_TYPE(ZkPressureSinkageParamsSnow, 363, ZkPressureSinkageParams)

public:
    ZkPressureSinkageParamsSnow() = default;
    ZkPressureSinkageParamsSnow(const ZkPressureSinkageParamsSnow &) = default;
    ZkPressureSinkageParamsSnow &operator=(const ZkPressureSinkageParamsSnow &) = default;
    ~ZkPressureSinkageParamsSnow() override;
    ZkPressureSinkageParams *clone() const override;

    double k1 = 16.3;    // pressure scale
    double k2 = 0.0;     // pressure scale per unit contact width
    double zmax1 = 24.8; // sinkage limit (cm)
    double zmax2 = 0.0;  // sinkage limit term divided by the contact width
};

// Wong: Bekker's three values (it is not a Bekker set) and the place of the
// maximum pressure, at (c1 + c2·|slip|) times the entry angle.
class ZkPressureSinkageParamsWong : public ZkPressureSinkageParams {
    ZK_DECLARE_CLASS_TYPE(ZkPressureSinkageParamsWong, 406, ZkPressureSinkageParams)

public:
    ZkPressureSinkageParamsWong() = default;
    ZkPressureSinkageParamsWong(const ZkPressureSinkageParamsWong &) = default;
    ZkPressureSinkageParamsWong &operator=(const ZkPressureSinkageParamsWong &) = default;
    ~ZkPressureSinkageParamsWong() override;
    ZkPressureSinkageParams *clone() const override;

    double kc = 5.7;
    double kphi = 2293.0;
    double n = 1.0;
    double c1 = 0.4;
    double c2 = 0.15;
};

// Reece: the Wong values with the soil's own cohesion and weight density and
// the exit angle's ratio to the entry angle (neither a Wong nor a Bekker set).
class ZkPressureSinkageParamsReece : public ZkPressureSinkageParams {
    ZK_DECLARE_CLASS_TYPE(ZkPressureSinkageParamsReece, 410, ZkPressureSinkageParams)

public:
    ZkPressureSinkageParamsReece() = default;
    ZkPressureSinkageParamsReece(const ZkPressureSinkageParamsReece &) = default;
    ZkPressureSinkageParamsReece &operator=(const ZkPressureSinkageParamsReece &) = default;
    ~ZkPressureSinkageParamsReece() override;
    ZkPressureSinkageParams *clone() const override;

    double kc = 4.96;
    double kphi = 191.1;
    double n = 1.0;
    double c1 = 0.4;
    double c2 = 0.15;
    double exitRatio = 0.1;    // exit angle over entry angle
    double cohesion = 1.15;    // kPa
    double weightDensity = 12.0; // kN/m³
};

} // namespace Zk

#endif
