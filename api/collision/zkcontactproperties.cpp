/*
 * Implements the facade by turning friction types and per-axis friction calls into calls on the
 * contact material's friction axes. The facade either owns a material it created or points at the
 * caller's, and deletes only the one it owns. A macro generates the per-axis accessors, so each
 * named property gets a setter for both linear axes plus primary and secondary setters and
 * getters.
 */
#include "api/collision/zkcontactproperties.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

// Shorthands for the two linear friction axes the facade exposes.
enum { kPrimary = ZkMaterialBase::kFrictionAxisLinearPrimary, kSecondary = ZkMaterialBase::kFrictionAxisLinearSecondary };

const int kContactPropertiesNone = ZkMaterialBase::kFrictionModelNone;

} // namespace

ZkContactProperties::ZkContactProperties() : mMaterial(new ZkContactMaterial), mOwnsMaterial(true) {}

ZkContactProperties::ZkContactProperties(ZkContactMaterial *material) : mMaterial(material), mOwnsMaterial(false) {}

ZkContactProperties::~ZkContactProperties()
{
    if (mOwnsMaterial)
        delete mMaterial;
}

ZkContactProperties &ZkContactProperties::operator=(const ZkContactProperties &other)
{
    // For distinct materials this is the material's own assignment, which locks the target.
    if (mMaterial != other.mMaterial)
        *mMaterial = *other.mMaterial;
    return *this;
}

void ZkContactProperties::setFrictionType(int type)
{
    ZkContactMaterial &m = *mMaterial;
    switch (type) {
    case kFrictionTypeNone:
        m.setFrictionModel(kPrimary, kContactPropertiesNone);
        m.setFrictionModel(kSecondary, kContactPropertiesNone);
        break;
    case kFrictionTypeOneDirection:
        m.setFrictionModel(kSecondary, kContactPropertiesNone);
        // A primary axis that already has a model keeps it; only none is replaced by box.
        if (m.getFrictionModel(kPrimary) == kContactPropertiesNone)
            m.setFrictionModel(kPrimary, ZkMaterialBase::kFrictionModelBox);
        break;
    case kFrictionTypeTwoDirections:
        for (int axis : {int(kPrimary), int(kSecondary)})
            if (m.getFrictionModel(axis) == kContactPropertiesNone)
                m.setFrictionModel(axis, ZkMaterialBase::kFrictionModelBox);
        break;
    default:
        break;
    }
    // Runs for every type, unknown ones included, so the angular axes always end with no friction.
    m.setFrictionModel(ZkMaterialBase::kFrictionAxisAngularNormal, kContactPropertiesNone);
    m.setFrictionModel(ZkMaterialBase::kFrictionAxisAngularPrimary, kContactPropertiesNone);
    m.setFrictionModel(ZkMaterialBase::kFrictionAxisAngularSecondary, kContactPropertiesNone);
}

int ZkContactProperties::getFrictionType() const
{
    const bool primary = mMaterial->getFrictionModel(kPrimary) != kContactPropertiesNone;
    const bool secondary = mMaterial->getFrictionModel(kSecondary) != kContactPropertiesNone;
    if (!primary && !secondary)
        return kFrictionTypeNone;
    if (primary && secondary)
        return kFrictionTypeTwoDirections;
    // Primary-only and secondary-only both report one direction; only the secondary case warns.
    if (secondary)
        ZkWarning(0, "ZkContactProperties::getFrictionType: The one direction is along the secondary axis\n");
    return kFrictionTypeOneDirection;
}

// Both linear axes, the primary and the secondary one, and the two getters.
#define ZK_CONTACT_PROPERTIES_AXIS(Name, type)                                                           \
    void ZkContactProperties::set##Name(type value) { mMaterial->set##Name(ZkMaterialBase::kFrictionAxisLinear, value); } \
    void ZkContactProperties::set##Name##Primary(type value) { mMaterial->set##Name(kPrimary, value); }  \
    void ZkContactProperties::set##Name##Secondary(type value) { mMaterial->set##Name(kSecondary, value); } \
    type ZkContactProperties::get##Name##Primary() const { return mMaterial->get##Name(kPrimary); }      \
    type ZkContactProperties::get##Name##Secondary() const { return mMaterial->get##Name(kSecondary); }

// FrictionModel, for example, yields setFrictionModel on the combined linear axis,
// setFrictionModelPrimary and setFrictionModelSecondary with their two getters; no getter for both
// axes is made.
ZK_CONTACT_PROPERTIES_AXIS(FrictionModel, int)
ZK_CONTACT_PROPERTIES_AXIS(BoxFrictionForce, double)
ZK_CONTACT_PROPERTIES_AXIS(FrictionCoefficient, double)
ZK_CONTACT_PROPERTIES_AXIS(Slip, double)
ZK_CONTACT_PROPERTIES_AXIS(Slide, double)

#undef ZK_CONTACT_PROPERTIES_AXIS

} // namespace Zk
