#ifndef ZKTIREMODELPARAMSMAGICFORMULA_H
#define ZKTIREMODELPARAMSMAGICFORMULA_H

#include "api/vehicles/zktiremodelparams.h"

namespace Zk {

// The magic formula's coefficients for a wheel on rigid ground: 16 of the
// lateral force (a...), 11 of the longitudinal force (b...) and 18 of the
// aligning moment (c...), the load in kilonewtons. Copies and assignment copy
// all 45; equality compares all 45 exactly (a NaN makes two sets unequal).
//
// a11 is not an input: every evaluation of the formula overwrites it with
// a111·Fz + a112 for the load Fz at hand, through the const set the contact
// material holds, so it is mutable. A copy taken before an evaluation may
// therefore compare unequal after it.
class ZkTireModelParamsMagicFormula : public ZkTireModelParams {
    ZK_DECLARE_CLASS_TYPE(ZkTireModelParamsMagicFormula, 356, ZkTireModelParams)

public:
    ZkTireModelParamsMagicFormula() = default;
    ZkTireModelParamsMagicFormula(const ZkTireModelParamsMagicFormula &) = default;
    ZkTireModelParamsMagicFormula &operator=(const ZkTireModelParamsMagicFormula &) = default;
    ~ZkTireModelParamsMagicFormula() override;
    // A copy owned by the caller; null when memory runs out.
    ZkTireModelParams *clone() const override;
    bool operator==(const ZkTireModelParamsMagicFormula &other) const;

    // Lateral force.
    double a0 = 1.6929, a1 = -55.2084, a2 = 1271.28, a3 = 1601.8, a4 = 6.4946, a5 = 0.0047966, a6 = -0.3875,
           a7 = 1.0, a8 = -0.045399, a9 = 0.0042832, a10 = 0.086536;
    mutable double a11 = 0.0;
    double a12 = 7.668, a13 = 45.8764, a111 = -7.973, a112 = -0.2231;
    // Longitudinal force.
    double b0 = 1.65, b1 = -7.6118, b2 = 1122.6, b3 = -0.00736, b4 = 144.82, b5 = -0.076614, b6 = -0.00386,
           b7 = 0.085055, b8 = 0.075719, b9 = 0.023655, b10 = 0.023655;
    // Aligning moment.
    double c0 = 2.2264, c1 = -3.0428, c2 = -9.2284, c3 = 0.500088, c4 = -5.56696, c5 = -0.25964,
           c6 = -0.00129724, c7 = -0.358348, c8 = 3.74476, c9 = -15.1566, c10 = 0.0021156, c11 = 0.000346,
           c12 = 0.00913952, c13 = -0.244556, c14 = 0.100695, c15 = -1.398, c16 = 0.44441, c17 = -0.998344;
};

} // namespace Zk

#endif
