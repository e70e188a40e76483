/*
 * Implements a contact material whose values live in an owned record or in a caller's record,
 * reached in both cases through mData, so every edit and check goes through mData. Materials built
 * from two sources are merged by the material table in update. Value setters call updateValue,
 * which locks the material while automatic locking is on, and setLocked(false) re-merges before
 * unlocking. Tire parameters are held as a clone that mOwnsTireParams marks as owned, and
 * releaseTireParams lets them go. The free LokdContactSetParams overload passes the record and the
 * name on to the record-level call.
 */
#include "api/collision/zkcontactmaterial.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "api/collision/zkcontactproperties.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/recording/dumpfilehelper.h"
#include "api/foundation/zkmessages.h"
#include "api/vehicles/zktiremodelparamscheck.h"
#include "api/vehicles/zktiremodelparams.h"

namespace Zk {

// Both the base and mData point at the owned record, which KdtContactMaterialInit fills once the
// members are built.
ZkContactMaterial::ZkContactMaterial() : ZkMaterialBase(&mOwn.values), mOwn(), mData(&mOwn)
{
    KdtContactMaterialInit(&mOwn);
}

ZkContactMaterial::ZkContactMaterial(ZkMaterial *m1, ZkMaterial *m2)
    : ZkMaterialBase(&mOwn.values), mOwn(), mData(&mOwn), mSource1(m1), mSource2(m2)
{
    KdtContactMaterialInit(&mOwn);
    // Merges at once; a fresh record is unlocked, so update(false) goes ahead.
    update(false);
}

// A null record falls back to the owned one, so mData is never null; with a record given, mOwn is
// still initialised but nothing points at it.
ZkContactMaterial::ZkContactMaterial(LokdContactMaterial *record)
    : ZkMaterialBase(record ? &record->values : &mOwn.values), mOwn(), mData(record ? record : &mOwn)
{
    KdtContactMaterialInit(&mOwn);
}

ZkContactMaterial::ZkContactMaterial(const ZkContactMaterial &other)
    : ZkMaterialBase(&mOwn.values, other), mOwn(*other.mData), mData(&mOwn),
      mRollingResistance(other.mRollingResistance)
{
    // The copy takes the other's record by value, lock flags included, then forces locked and no
    // automatic locking; its sources stay null, so update never merges it.
    mOwn.locked = true;
    mOwn.automaticLocking = false;
    // A copy owns a clone: sharing the other's parameters would leave the
    // copy pointing at freed memory once the other is deleted.
    if (other.mTireParams) {
        mTireParams = other.mTireParams->clone();
        // A failed clone leaves a null pointer, which is then not marked as owned.
        mOwnsTireParams = mTireParams != nullptr;
    }
}

ZkContactMaterial &ZkContactMaterial::operator=(const ZkContactMaterial &other)
{
    // Self-assignment copies nothing but still leaves the material locked, as an assignment does.
    if (this == &other) {
        mData->locked = true;
        return *this;
    }
    KdtContactMaterialAssign(mData, other.mData);
    mRollingResistance = other.mRollingResistance;
    // The held parameters are dropped first (deleted only if owned), so when other has none, this
    // ends with none.
    releaseTireParams();
    if (other.mTireParams) {
        mTireParams = other.mTireParams->clone();
        mOwnsTireParams = mTireParams != nullptr;
    }
    return *this;
}

ZkContactMaterial &ZkContactMaterial::operator=(const ZkContactProperties &properties)
{
    // A facade wrapping this very material makes this the self-assignment case.
    return *this = *properties.getContactMaterial();
}

ZkContactMaterial::~ZkContactMaterial() { releaseTireParams(); }

void ZkContactMaterial::releaseTireParams()
{
    if (mOwnsTireParams)
        delete mTireParams;
    mTireParams = nullptr;
    mOwnsTireParams = false;
}

void ZkContactMaterial::updateValue()
{
    if (mData->automaticLocking)
        setLocked(true);
}

void ZkContactMaterial::update(bool force)
{
    // Defaults, record views and copies have no sources and are never merged.
    if (!mSource1 || !mSource2)
        return;
    if (mData->locked && !force)
        return;
    const bool automatic = mData->automaticLocking;
    // Cleared for the merge so that any updateValue it reaches does not lock the material; the
    // saved flag is put back afterwards.
    mData->automaticLocking = false;
    // Sources named steel and rubber, for example, give "steel/rubber".
    const std::string name = std::string(mSource1->getName()) + "/" + mSource2->getName();
    if (name != getName())   // contacts keep a pointer to the name's text
        setName(name.c_str());
    ZkMaterialTable::updateContactMaterial(mSource1, mSource2, this);
    mData->automaticLocking = automatic;
}

void ZkContactMaterial::setLocked(bool locked)
{
    // The merge runs while the material is still locked, with force, so it is not skipped; the
    // flag is written afterwards and ends as requested.
    if (mData->locked && !locked)
        update(true);
    mData->locked = locked;
}

void ZkContactMaterial::setIntegratedSlipDisplacement(bool on)
{
    mData->integratedSlipDisplacement = on;
    updateValue();
}

namespace {

bool rollingResistanceAccepted(const char *setter, double value)
{
    // NaN fails the comparison and infinity fails isfinite; zero is accepted.
    if (value >= 0.0 && std::isfinite(value))
        return true;
    ZkWarning(0, "ZkContactMaterial::%s: %g is not a finite value of 0 or more; rolling resistance unchanged.\n",
              setter, value);
    return false;
}

} // namespace

void ZkContactMaterial::setRollingResistanceBaseCoeff(double coeff)
{
    if (rollingResistanceAccepted("setRollingResistanceBaseCoeff", coeff))
        mRollingResistance.baseCoeff = coeff;
}

void ZkContactMaterial::setRollingResistanceSpeedFactor(double factor)
{
    if (rollingResistanceAccepted("setRollingResistanceSpeedFactor", factor))
        mRollingResistance.speedFactor = factor;
}

void ZkContactMaterial::setRollingResistanceCoeffTable(int n, const double *x, const double *y)
{
    // Every point is checked before anything is stored, so one bad point leaves the table as it
    // was; null x or y skip the checks.
    for (int i = 0; x && y && i < n; ++i) {
        if (!std::isfinite(x[i])) {
            ZkWarning(0, "ZkContactMaterial::setRollingResistanceCoeffTable: speed %d is not finite; rolling "
                         "resistance unchanged.\n", i);
            return;
        }
        if (!rollingResistanceAccepted("setRollingResistanceCoeffTable", y[i]))
            return;
    }
    mRollingResistance.coeffTable.set(n, x, y);
}

void ZkContactMaterial::setTireModelParams(const ZkTireModelParams *params)
{
    if (params) {
        // Checked before the identity test below, so even the pointer already held is validated.
        if (const char *member = ZkTireModelParamsFirstNonFinite(*params)) {
            ZkWarning(0, "ZkContactMaterial::setTireModelParams: %s of the tire model parameters is not a finite "
                         "number; parameters unchanged.\n", member);
            return;
        }
    }
    // The same pointer again is a no-op when it is owned or null; a borrowed one is replaced by an
    // owned clone without being released.
    if (params == mTireParams) {
        if (!params || mOwnsTireParams)
            return;
        mTireParams = params->clone();
        mOwnsTireParams = mTireParams != nullptr;
        return;
    }
    releaseTireParams();
    if (params) {
        mTireParams = params->clone();
        mOwnsTireParams = mTireParams != nullptr;
    }
}

void ZkContactMaterial::dump(const char *file) const
{
    DumpFileHelper helper(file);
    ZkMaterialBase::dump(file);
    // The base dump writes first; without a file pointer nothing more is written.
    FILE *out = static_cast<FILE *>(helper.getFilePtr());
    if (!out)
        return;
    std::fprintf(out, "This material is : %s\n", mData->locked ? "Locked" : "Not Locked");
    std::fprintf(out, "This material is : %s\n", mData->automaticLocking ? "Automat Locking" : "Not Automat Locking");
    std::fprintf(out, "Integrated Slip Displacement : %s\n",
                 mData->integratedSlipDisplacement ? "Activated" : "Not Activated");
    std::fputs(mTireParams ? "This material has a tire model\n" : "This material doesn't have a tire model\n", out);
    std::fputs("\n", out);
}

} // namespace Zk

const char *LokdContactSetParams(LokdContactID contact, const Zk::ZkContactMaterial &material)
{
    return LokdContactSetParams(contact, material.getData(), material.getName());
}
