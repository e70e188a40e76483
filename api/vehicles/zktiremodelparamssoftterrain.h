#ifndef ZKTIREMODELPARAMSSOFTTERRAIN_H
#define ZKTIREMODELPARAMSSOFTTERRAIN_H

#include "api/vehicles/zkpressuresinkageparams.h"
#include "api/vehicles/zkshearingparams.h"
#include "api/vehicles/zktiremodelparams.h"

namespace Zk {

// The soft-soil tire model's parameters: the soil's pressure-sinkage law, the
// shearing laws under the lugs (external) and under the carcass (internal),
// the lug geometry and the lateral force build-up. The set owns its three law
// objects; the kind of each selects the law.
//
// A set is copied with clone (through the root), which is deep: the three law
// objects are cloned, the other values copied. Destruction deletes the three.
class ZkTireModelParamsSoftTerrain : public ZkTireModelParams {
    ZK_DECLARE_CLASS_TYPE(ZkTireModelParamsSoftTerrain, 359, ZkTireModelParams)

public:
    // A default Bekker law and two default exponential shearing laws, lug
    // height 0, both lug-carcass ratios 1, default lateral force values. When
    // memory runs out for a law, a warning names it and its slot stays null.
    ZkTireModelParamsSoftTerrain();
    ~ZkTireModelParamsSoftTerrain() override;
    ZkTireModelParamsSoftTerrain &operator=(const ZkTireModelParamsSoftTerrain &) = delete;

    // The law of params's kind (tested in the order Bekker, Reece, Wong,
    // Muskeg, Snow): when the held law is of that kind, params's values of
    // that kind are copied into it in place; otherwise it is replaced by a
    // clone of params. A kind the set does not know (a host's class) always
    // replaces the held law by its clone. The set never holds params itself.
    // When memory for the replacement runs out, the held law stays and a
    // warning says so.
    void setPressureSinkageParams(const ZkPressureSinkageParams &params);
    // The held law; the set owns it (valid until the next set of this slot).
    ZkPressureSinkageParams *getPressureSinkageParams() const { return mPressureSinkage; }

    // The shearing law of either slot, by params's kind (tested in the order
    // Exponential, Hump, Wong): a slot that is empty or holds another kind gets
    // a new default law of that kind; then params's values of that kind are
    // copied into it. A kind the set does not know replaces the held law by its
    // clone. When memory runs out, the held law stays and a warning says so.
    void setExternalShearingParams(const ZkShearingParams &params);
    void setInternalShearingParams(const ZkShearingParams &params);
    ZkShearingParams *getExternalShearingParams() const { return mExternalShearing; }
    ZkShearingParams *getInternalShearingParams() const { return mInternalShearing; }

    // Plain stores, no checks. The lug height is in the unit of the wheel
    // radius; the area ratio is the share of the contact under the lugs.
    void setLugHeight(double height) { mLugHeight = height; }
    double getLugHeight() const { return mLugHeight; }
    void setLugCarcassWidthRatio(double ratio) { mLugCarcassWidthRatio = ratio; }
    double getLugCarcassWidthRatio() const { return mLugCarcassWidthRatio; }
    void setLugCarcassAreaRatio(double ratio) { mLugCarcassAreaRatio = ratio; }
    double getLugCarcassAreaRatio() const { return mLugCarcassAreaRatio; }

    void setLateralForce(const ZkLateralForceParams &params) { mLateralForce = params; }
    ZkLateralForceParams &getLateralForce() { return mLateralForce; }
    const ZkLateralForceParams &getLateralForce() const { return mLateralForce; }

    // Equal when both laws of each slot are absent, or of the same kind with
    // equal values of that kind (exactly; a NaN makes them unequal), and the
    // lug values, ratios and lateral force values are equal. Two laws of a kind
    // the set does not know compare no values.
    bool operator==(const ZkTireModelParamsSoftTerrain &other) const;

protected:
    // A deep copy owned by the caller; null (with a warning) when memory runs
    // out for it or any of its laws.
    ZkTireModelParams *clone() const override;

private:
    ZkTireModelParamsSoftTerrain(const ZkTireModelParamsSoftTerrain &other);
    void _setShearingParams(const ZkShearingParams &params, ZkShearingParams **slot, const char *caller);

    ZkPressureSinkageParams *mPressureSinkage = nullptr;
    ZkShearingParams *mExternalShearing = nullptr;
    ZkShearingParams *mInternalShearing = nullptr;
    double mLugHeight = 0.0;
    double mLugCarcassWidthRatio = 1.0;
    double mLugCarcassAreaRatio = 1.0;
    ZkLateralForceParams mLateralForce;
};

} // namespace Zk

#endif
