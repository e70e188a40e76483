/*
 * Keeps a material's values in a record of its own, handed to the base as the record its setters
 * edit, and adds an integrated slip displacement setting. After each change of a value, the name
 * or that setting, updateValue passes the change on to the dependent contact materials. Copying
 * takes the values and the setting but never the dependents.
 */
#include "api/collision/zkmaterial.h"

#include <cstdio>

#include "api/collision/zkcontactmaterial.h"
#include "api/recording/dumpfilehelper.h"

namespace Zk {

// Only the pointer to mOwnValues reaches the base here; the record is reset in the body, once it
// exists.
ZkMaterial::ZkMaterial() : ZkMaterialBase(&mOwnValues) { KdtMaterialValuesReset(&mOwnValues); }

// The base copy only stores the pointer, so the record itself is copied by the member initializer;
// mDependents starts empty.
ZkMaterial::ZkMaterial(const ZkMaterial &other)
    : ZkMaterialBase(&mOwnValues, other), mOwnValues(other.mOwnValues),
      mIntegratedSlipDisplacement(other.mIntegratedSlipDisplacement)
{
}

ZkMaterial &ZkMaterial::operator=(const ZkMaterial &other)
{
    if (this != &other) {
        // Copies the other material's value record into mOwnValues; the name is not taken.
        ZkMaterialBase::operator=(other);
        mIntegratedSlipDisplacement = other.mIntegratedSlipDisplacement;
        // Dependents built from the old values are re-merged, since the record changed under them.
        updateValue();
    }
    return *this;
}

ZkMaterial::~ZkMaterial() = default;

void ZkMaterial::setName(const char *name)
{
    ZkMaterialBase::setName(name);
    updateValue();
}

void ZkMaterial::updateValue()
{
    // A contact material re-merges only while unlocked (update(false)).
    for (size_t i = 0; i < mDependents.size(); ++i)
        mDependents[i]->update(false);
}

void ZkMaterial::setIntegratedSlipDisplacement(IntegratedSlipDisplacement value)
{
    mIntegratedSlipDisplacement = value;
    updateValue();
}

void ZkMaterial::dump(const char *file) const
{
    static const char *const kText[4] = {
        "integrated displacement: \t Neutral \n", "integrated displacement: \t Deactivated \n",
        "integrated displacement: \t Activated \n", "integrated displacement: \t Never \n"};
    DumpFileHelper helper(file);
    ZkMaterialBase::dump(file);
    FILE *out = static_cast<FILE *>(helper.getFilePtr());
    if (!out)
        return;
    // The enum is read as an int so that a stored value outside 0 to 3 fails the range check and
    // skips the line instead of indexing past kText; the blank line is written either way.
    const int slip = mIntegratedSlipDisplacement;
    if (slip >= kNeutral && slip <= kNever)
        std::fputs(kText[slip], out);
    std::fputs("\n", out);
}

} // namespace Zk
