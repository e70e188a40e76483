#ifndef ZKTIREMODELPARAMSCOMPOSITESLIP_H
#define ZKTIREMODELPARAMSCOMPOSITESLIP_H

#include "api/vehicles/zktiremodelparams.h"

namespace Zk {

// The composite slip model's coefficients for a wheel on rigid ground. The
// model works in pound-force, pounds per square inch and inches internally
// and converts its results. Copies and assignment copy all 23; equality
// compares all 23 exactly (a NaN makes two sets unequal).
class ZkTireModelParamsCompositeSlip : public ZkTireModelParams {
    ZK_DECLARE_CLASS_TYPE(ZkTireModelParamsCompositeSlip, 357, ZkTireModelParams)

public:
    ZkTireModelParamsCompositeSlip() = default;
    ZkTireModelParamsCompositeSlip(const ZkTireModelParamsCompositeSlip &) = default;
    ZkTireModelParamsCompositeSlip &operator=(const ZkTireModelParamsCompositeSlip &) = default;
    ~ZkTireModelParamsCompositeSlip() override;
    // A copy owned by the caller; null when memory runs out.
    ZkTireModelParams *clone() const override;
    bool operator==(const ZkTireModelParamsCompositeSlip &other) const;

    double a0 = 1817.0;   // lateral stiffness, constant term
    double a1 = 7.48;     // lateral stiffness, load term
    double a2 = 2455.0;   // lateral stiffness, divisor of the load-squared term
    double a3 = 1.857;    // camber stiffness, load term
    double a4 = 3634.0;   // camber stiffness, divisor of the load-squared term
    double b3 = -0.000257; // friction, load term
    double b4 = 1.19;     // friction, constant term
    double b1 = 2.64e-8;  // friction, load-squared term
    double c1 = 0.535;    // saturation function, cubic term
    double c2 = 1.05;     // saturation function, numerator quadratic term
    double c3 = 1.15;     // saturation function, denominator quadratic term
    double c4 = 0.8;      // saturation function, denominator linear term
    double extraCoefficient = 1.27; // kept with the set; no part in the forces
    double longitudinalStiffnessRatio = 15.22; // longitudinal stiffness per unit load
    double ratedLoad = 900.0;                  // load rating (contact length)
    double aligningSaturation = 1.0;           // aligning moment decay with composite slip
    double aligningLongitudinalCoupling = 1.0; // aligning moment term of longitudinal slip
    double surfaceFriction = 0.85;             // scale of the friction coefficient
    double inflationPressure = 32.0;           // contact length
    double treadWidth = 6.0;                   // contact length
    double contactLengthFactor = 0.2;          // multiplied by zero in the contact length
    double frictionReduction = 0.234;          // friction reduction with composite slip
    double aligningStiffness = -0.000195;      // aligning moment scale
};

} // namespace Zk

#endif
