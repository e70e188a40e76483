/*
 * Implements the soft-soil set, which owns one pressure-sinkage law and two shearing laws by
 * pointer. The setters pick a law's kind by testing params against the known classes in turn. A
 * held law of the same kind is overwritten in place, other cases swap in a new object, and a
 * failed allocation keeps the held law and warns. clone builds a deep copy and discards it if any
 * law failed to copy; equality compares the laws kind by kind, then the scalars.
 */
#include "api/vehicles/zktiremodelparamssoftterrain.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

const char *const kOutOfMemory = "ZkTireModelParamsSoftTerrain::%s: out of memory; the parameters held are kept.\n";

// Reports a law the constructor or a copy could not allocate.
template <typename T>
T *reportIfNull(T *law, const char *caller)
{
    // Passes the pointer through unchanged so the call can sit in a member initializer; a null
    // only warns and leaves that slot empty.
    if (!law)
        ZkWarning(0, "ZkTireModelParamsSoftTerrain::%s: out of memory; a soil law is missing.\n", caller);
    return law;
}

template <typename T>
T *cloneOrNull(const T *law)
{
    // A null source slot copies as null, which clone then accepts, since the source had no law
    // there either.
    return law ? law->clone() : nullptr;
}

// Same kind K on both sides: copy K's values in place. Answers whether the
// held law was of kind K.
template <typename K, typename Root>
bool assignInPlace(Root *held, const Root &params)
{
    // A held law of another kind, or none, returns false so the caller replaces it. On a match,
    // K's copy assignment overwrites the held object, which keeps its address.
    if (!held || !held->isOfClassType(K::getStaticClassType()))
        return false;
    *static_cast<K *>(held) = static_cast<const K &>(params);
    return true;
}

template <typename K, typename Root>
bool isKind(const Root &params)
{
    return params.isOfClassType(K::getStaticClassType());
}

// The values of kind K of two laws known to be of kind K.
template <typename K, typename Root, typename Equal>
bool equalAs(const Root &a, const Root &b, Equal equal)
{
    return equal(static_cast<const K &>(a), static_cast<const K &>(b));
}

bool sameKindEqual(const ZkPressureSinkageParams *a, const ZkPressureSinkageParams *b)
{
    // Two empty slots are equal; one empty slot and one filled slot are not.
    if (!a || !b)
        return !a && !b;
    // The kind of a decides which values are read; b must pass the same kind test, or the two
    // differ.
    if (isKind<ZkPressureSinkageParamsBekker>(*a))
        return isKind<ZkPressureSinkageParamsBekker>(*b) &&
               equalAs<ZkPressureSinkageParamsBekker>(*a, *b, [](const auto &x, const auto &y) {
                   return x.kc == y.kc && x.kphi == y.kphi && x.n == y.n;
               });
    if (isKind<ZkPressureSinkageParamsReece>(*a))
        return isKind<ZkPressureSinkageParamsReece>(*b) &&
               equalAs<ZkPressureSinkageParamsReece>(*a, *b, [](const auto &x, const auto &y) {
                   return x.kc == y.kc && x.kphi == y.kphi && x.n == y.n && x.c1 == y.c1 && x.c2 == y.c2 &&
                          x.exitRatio == y.exitRatio && x.cohesion == y.cohesion && x.weightDensity == y.weightDensity;
               });
    if (isKind<ZkPressureSinkageParamsWong>(*a))
        return isKind<ZkPressureSinkageParamsWong>(*b) &&
               equalAs<ZkPressureSinkageParamsWong>(*a, *b, [](const auto &x, const auto &y) {
                   return x.kc == y.kc && x.kphi == y.kphi && x.n == y.n && x.c1 == y.c1 && x.c2 == y.c2;
               });
    if (isKind<ZkPressureSinkageParamsMuskeg>(*a))
        return isKind<ZkPressureSinkageParamsMuskeg>(*b) &&
               equalAs<ZkPressureSinkageParamsMuskeg>(
                   *a, *b, [](const auto &x, const auto &y) { return x.kp == y.kp && x.mm == y.mm; });
    if (isKind<ZkPressureSinkageParamsSnow>(*a))
        return isKind<ZkPressureSinkageParamsSnow>(*b) &&
               equalAs<ZkPressureSinkageParamsSnow>(*a, *b, [](const auto &x, const auto &y) {
                   return x.k1 == y.k1 && x.k2 == y.k2 && x.zmax1 == y.zmax1 && x.zmax2 == y.zmax2;
               });
    // A kind of the host's: same kind, no values to compare.
    return !isKind<ZkPressureSinkageParamsBekker>(*b) && !isKind<ZkPressureSinkageParamsReece>(*b) &&
           !isKind<ZkPressureSinkageParamsWong>(*b) && !isKind<ZkPressureSinkageParamsMuskeg>(*b) &&
           !isKind<ZkPressureSinkageParamsSnow>(*b);
}

bool sameKindEqual(const ZkShearingParams *a, const ZkShearingParams *b)
{
    if (!a || !b)
        return !a && !b;
    // Exponential and hump laws compare the same three members; the Wong case reuses this lambda
    // and adds residualRatio.
    auto three = [](const auto &x, const auto &y) {
        return x.frictionAngle == y.frictionAngle && x.cohesion == y.cohesion && x.shearModulus == y.shearModulus;
    };
    if (isKind<ZkShearingParamsExponential>(*a))
        return isKind<ZkShearingParamsExponential>(*b) && equalAs<ZkShearingParamsExponential>(*a, *b, three);
    if (isKind<ZkShearingParamsHump>(*a))
        return isKind<ZkShearingParamsHump>(*b) && equalAs<ZkShearingParamsHump>(*a, *b, three);
    if (isKind<ZkShearingParamsWong>(*a))
        return isKind<ZkShearingParamsWong>(*b) &&
               equalAs<ZkShearingParamsWong>(*a, *b, [&three](const auto &x, const auto &y) {
                   return three(x, y) && x.residualRatio == y.residualRatio;
               });
    // When a is of no known kind, b must be of none either, and then any two such laws count as
    // equal.
    return !isKind<ZkShearingParamsExponential>(*b) && !isKind<ZkShearingParamsHump>(*b) &&
           !isKind<ZkShearingParamsWong>(*b);
}

// The new law replaces the held one; when it could not be allocated the held
// one stays, since the soft-soil model reads the slot at every evaluation.
template <typename Root>
void softTerrainParamsReplace(Root **slot, Root *law, const char *caller)
{
    // Returning before the delete keeps the held law alive and the slot non-null.
    if (!law) {
        ZkWarning(0, kOutOfMemory, caller);
        return;
    }
    // The clone was made by the caller before this delete, so params may be the law deleted here.
    delete *slot;
    *slot = law;
}

} // namespace

// Each law is allocated separately, so one failed allocation leaves only that slot null; the
// scalar members take their in-class defaults.
ZkTireModelParamsSoftTerrain::ZkTireModelParamsSoftTerrain()
    : mPressureSinkage(reportIfNull(new ZkPressureSinkageParamsBekker, "ZkTireModelParamsSoftTerrain")),
      mExternalShearing(reportIfNull(new ZkShearingParamsExponential, "ZkTireModelParamsSoftTerrain")),
      mInternalShearing(reportIfNull(new ZkShearingParamsExponential, "ZkTireModelParamsSoftTerrain"))
{
}

// Used by clone. The laws are cloned rather than shared, so the copy and the source are destroyed
// independently; a failed clone leaves a null slot that clone detects.
ZkTireModelParamsSoftTerrain::ZkTireModelParamsSoftTerrain(const ZkTireModelParamsSoftTerrain &other)
    : ZkTireModelParams(other), mPressureSinkage(cloneOrNull(other.mPressureSinkage)),
      mExternalShearing(cloneOrNull(other.mExternalShearing)), mInternalShearing(cloneOrNull(other.mInternalShearing)),
      mLugHeight(other.mLugHeight), mLugCarcassWidthRatio(other.mLugCarcassWidthRatio),
      mLugCarcassAreaRatio(other.mLugCarcassAreaRatio), mLateralForce(other.mLateralForce)
{
}

ZkTireModelParamsSoftTerrain::~ZkTireModelParamsSoftTerrain()
{
    delete mPressureSinkage;
    delete mExternalShearing;
    delete mInternalShearing;
}

ZkTireModelParams *ZkTireModelParamsSoftTerrain::clone() const
{
    // For example, if the source holds all three laws and the internal shearing clone fails, the
    // copy has a null internal slot; the test below deletes the copy and returns null.
    ZkTireModelParamsSoftTerrain *copy = new ZkTireModelParamsSoftTerrain(*this);
    // A copy missing a law that the source holds would be read by the model
    // as a valid set: give none instead.
    if (copy && ((mPressureSinkage && !copy->mPressureSinkage) || (mExternalShearing && !copy->mExternalShearing) ||
                 (mInternalShearing && !copy->mInternalShearing))) {
        // Deleting the partial copy frees, through the destructor, whatever laws it did get.
        delete copy;
        copy = nullptr;
    }
    if (!copy)
        ZkWarning(0, "ZkTireModelParamsSoftTerrain::clone: out of memory; no copy made.\n");
    return copy;
}

void ZkTireModelParamsSoftTerrain::setPressureSinkageParams(const ZkPressureSinkageParams &params)
{
    const char *caller = "setPressureSinkageParams";
    ZkPressureSinkageParams *held = mPressureSinkage;
    // Only the first matching kind is tried. If params is a Reece law but held is Bekker, the
    // in-place copy fails and control falls through to the clone.
    if (isKind<ZkPressureSinkageParamsBekker>(params)) {
        if (assignInPlace<ZkPressureSinkageParamsBekker>(held, params))
            return;
    } else if (isKind<ZkPressureSinkageParamsReece>(params)) {
        if (assignInPlace<ZkPressureSinkageParamsReece>(held, params))
            return;
    } else if (isKind<ZkPressureSinkageParamsWong>(params)) {
        if (assignInPlace<ZkPressureSinkageParamsWong>(held, params))
            return;
    } else if (isKind<ZkPressureSinkageParamsMuskeg>(params)) {
        if (assignInPlace<ZkPressureSinkageParamsMuskeg>(held, params))
            return;
    } else if (isKind<ZkPressureSinkageParamsSnow>(params)) {
        if (assignInPlace<ZkPressureSinkageParamsSnow>(held, params))
            return;
    }
    // The clone is taken before the held law goes, so params may be it.
    softTerrainParamsReplace(&mPressureSinkage, params.clone(), caller);
}

void ZkTireModelParamsSoftTerrain::setExternalShearingParams(const ZkShearingParams &params)
{
    // Both slots share one helper; the slot's address lets it swap the pointer, and the name goes
    // into any warning.
    _setShearingParams(params, &mExternalShearing, "setExternalShearingParams");
}

void ZkTireModelParamsSoftTerrain::setInternalShearingParams(const ZkShearingParams &params)
{
    _setShearingParams(params, &mInternalShearing, "setInternalShearingParams");
}

namespace {

// A slot that is empty or of another kind gets a new default law of kind K,
// then params's values of kind K. False when memory ran out (slot unchanged).
template <typename K>
bool setShearingKind(const ZkShearingParams &params, ZkShearingParams **slot)
{
    // If params is the held law itself, the slot is already of kind K, so this branch never
    // deletes params.
    if (!*slot || !(*slot)->isOfClassType(K::getStaticClassType())) {
        K *law = new K;
        if (!law)
            return false;
        // The old law is deleted only after the new one exists, so a failed allocation leaves the
        // slot untouched.
        delete *slot;
        *slot = law;
    }
    *static_cast<K *>(*slot) = static_cast<const K &>(params);
    return true;
}

} // namespace

void ZkTireModelParamsSoftTerrain::_setShearingParams(const ZkShearingParams &params, ZkShearingParams **slot,
                                                      const char *caller)
{
    bool done;
    // Known kinds copy values into a kept or new object of that kind; a host's kind is taken whole
    // through its own clone.
    if (isKind<ZkShearingParamsExponential>(params))
        done = setShearingKind<ZkShearingParamsExponential>(params, slot);
    else if (isKind<ZkShearingParamsHump>(params))
        done = setShearingKind<ZkShearingParamsHump>(params, slot);
    else if (isKind<ZkShearingParamsWong>(params))
        done = setShearingKind<ZkShearingParamsWong>(params, slot);
    else {
        // A host's kind: clone before deleting, so params may be the held law.
        ZkShearingParams *law = params.clone();
        // A null clone keeps the held law, as the known kinds do when allocation fails.
        if (law) {
            delete *slot;
            *slot = law;
        }
        done = law != nullptr;
    }
    if (!done)
        ZkWarning(0, kOutOfMemory, caller);
}

bool ZkTireModelParamsSoftTerrain::operator==(const ZkTireModelParamsSoftTerrain &o) const
{
    // The laws are compared first, then the lug values and the two lateral force members with
    // plain ==, so a NaN in any of them makes the sets unequal.
    return sameKindEqual(mPressureSinkage, o.mPressureSinkage) && sameKindEqual(mExternalShearing, o.mExternalShearing) &&
           sameKindEqual(mInternalShearing, o.mInternalShearing) && mLugHeight == o.mLugHeight &&
           mLugCarcassWidthRatio == o.mLugCarcassWidthRatio && mLugCarcassAreaRatio == o.mLugCarcassAreaRatio &&
           mLateralForce.forceCoefficient == o.mLateralForce.forceCoefficient &&
           mLateralForce.slipAngleRate == o.mLateralForce.slipAngleRate;
}

} // namespace Zk
