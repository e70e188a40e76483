#include "api/collision/zkcontactmaterial.h"

namespace Zk {

ZkContactMaterial::ZkContactMaterial() : ZkMaterialBase(&mOwn.values), mOwn(), mData(&mOwn)
{
    KdtContactMaterialInit(&mOwn);
}

ZkContactMaterial::ZkContactMaterial(LokdContactMaterial *record)
    : ZkMaterialBase(record ? &record->values : &mOwn.values), mOwn(), mData(record ? record : &mOwn)
{
    KdtContactMaterialInit(&mOwn);
}

ZkContactMaterial::ZkContactMaterial(const ZkContactMaterial &other)
    : ZkMaterialBase(&mOwn.values, other), mOwn(*other.mData), mData(&mOwn)
{
    mOwn.locked = true;
    mOwn.automaticLocking = false;
}

ZkContactMaterial &ZkContactMaterial::operator=(const ZkContactMaterial &other)
{
    KdtContactMaterialAssign(mData, other.mData);
    return *this;
}

ZkContactMaterial::~ZkContactMaterial() = default;

void ZkContactMaterial::updateValue()
{
    if (mData->automaticLocking)
        setLocked(true);
}

void ZkContactMaterial::update(bool force)
{
    // Merging needs both source materials, which only the material table
    // gives; a contact material without them keeps its values.
    (void)force;
}

void ZkContactMaterial::setLocked(bool locked)
{
    if (mData->locked && !locked)
        update(true);
    mData->locked = locked;
}

void ZkContactMaterial::setIntegratedSlipDisplacement(bool on)
{
    mData->integratedSlipDisplacement = on;
    updateValue();
}

} // namespace Zk

const char *LokdContactSetParams(LokdContactID contact, const Zk::ZkContactMaterial &material)
{
    return LokdContactSetParams(contact, material.getData(), material.getName());
}
