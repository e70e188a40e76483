#ifndef ZKTIREMODELPARAMSFIALA_H
#define ZKTIREMODELPARAMSFIALA_H

#include "api/vehicles/zktiremodelparams.h"

namespace Zk {

// The Fiala model's coefficients for a wheel on rigid ground. Copies and
// assignment copy all 5; equality compares all 5 exactly (a NaN makes two sets
// unequal).
class ZkTireModelParamsFiala : public ZkTireModelParams {
    ZK_DECLARE_CLASS_TYPE(ZkTireModelParamsFiala, 358, ZkTireModelParams)

public:
    ZkTireModelParamsFiala() = default;
    ZkTireModelParamsFiala(const ZkTireModelParamsFiala &) = default;
    ZkTireModelParamsFiala &operator=(const ZkTireModelParamsFiala &) = default;
    ~ZkTireModelParamsFiala() override;
    // A copy owned by the caller; null when memory runs out.
    ZkTireModelParams *clone() const override;
    bool operator==(const ZkTireModelParamsFiala &other) const;

    double longitudinalStiffness = 110000.0; // force per unit slip
    double corneringStiffness = 51560.0;     // force per radian
    double frictionMax = 1.05;               // the model uses the mean of the two
    double frictionMin = 1.05;
    double aligningLength = 0.0975;          // length scaling the aligning moment
};

} // namespace Zk

#endif
